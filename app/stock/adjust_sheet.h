#pragma once

// The adjustment sheet of one stock row: add stock, write it off or set it
// to a counted value, and change the row's low-stock threshold in the same
// step. Closes its route with true after a save.

#include "stock/stock_rules.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QWidget>

class QLineEdit;

namespace kit {
class SegmentTabs;
}

namespace stock {

class BusyButton;

class AdjustSheet : public QWidget {
    Q_OBJECT
public:
    AdjustSheet(const QJsonObject& row, AdjustMode mode, QWidget* parent = nullptr);

    QCoro::Task<> save();

    AdjustMode mode() const { return mode_; }
    void setMode(AdjustMode mode);
    QLineEdit* qtyField() const { return qty_; }
    QLineEdit* notesField() const { return notes_; }
    QLineEdit* thresholdField() const { return threshold_; }
    kit::SegmentTabs* modes() const { return modes_; }
    BusyButton* saveButton() const { return save_; }
    bool busy() const { return busy_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QJsonObject row_;
    AdjustMode mode_;
    bool busy_ = false;
    kit::SegmentTabs* modes_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QLineEdit* threshold_ = nullptr;
    BusyButton* save_ = nullptr;
};

}  // namespace stock
