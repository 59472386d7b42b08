#pragma once

#include "till/receipt_printer.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kit {
class KitButton;
class Pill;
class ReceiptPreview;
class SwitchRow;
class ToolbarDropdown;
}

namespace till {

// The receipt printer's settings: address and port, paper width, automatic
// printing after each sale, a test print with the values on the screen
// (saved or not), and a preview of a receipt at the chosen width. Embedded
// in the settings panel, or a page of its own with a bar.
class PrinterSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrinterSettingsScreen(bool embedded, QWidget* parent = nullptr);

    // The settings as edited: the host as typed, the port (9100 when the
    // text is not a port), the width and automatic printing.
    PrinterSettings current() const;

    // Saves what is on the screen; tells "saved".
    void save();
    // Prints the test receipt with what is on the screen.
    QCoro::Task<> testPrint();
    void setPaperWidth(int width);
    void setAutoPrint(bool on);

    bool loaded() const { return loaded_; }
    bool testing() const { return testing_; }
    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    kit::Pill* statusPill() const { return pill_; }
    kit::KitButton* testButton() const { return test_; }
    kit::KitButton* saveButton() const { return save_; }
    kit::ReceiptPreview* preview() const { return preview_; }
    int paperWidth() const { return width_; }

private:
    void load();
    void updateStatus();
    void updatePreview();
    void setTesting(bool on);

    bool embedded_;
    bool loaded_ = false;
    bool testing_ = false;
    int width_ = PrinterSettings::kDefaultWidth;
    bool autoPrint_ = false;

    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    kit::ToolbarDropdown* widthPicker_ = nullptr;
    kit::SwitchRow* autoPrintRow_ = nullptr;
    QWidget* statusSlot_ = nullptr;
    kit::Pill* pill_ = nullptr;
    kit::KitButton* test_ = nullptr;
    kit::KitButton* save_ = nullptr;
    QVBoxLayout* previewBox_ = nullptr;
    kit::ReceiptPreview* preview_ = nullptr;
};

}  // namespace till
