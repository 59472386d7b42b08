#pragma once

// The transfer tab: moves stock of several variants from the current
// location to another location of the shop in one request.

#include "stock/stock_rules.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;
class QLineEdit;
class QVBoxLayout;

namespace stock {

class BusyButton;

class TransferTab : public QWidget {
    Q_OBJECT
public:
    explicit TransferTab(QWidget* parent = nullptr);

    // Adds a line through the item picker.
    QCoro::Task<> addLine();
    // Adds a line for a variant unless one holds it (what the picker's choice does).
    bool addItem(const QString& variantId, const QString& title);
    QCoro::Task<> send();

    QList<TransferLine> lines() const;
    QComboBox* destination() const { return to_; }
    QLineEdit* notesField() const { return notes_; }
    QLineEdit* qtyField(int line) const;
    void removeLine(int line);
    BusyButton* sendButton() const { return send_; }
    bool busy() const { return busy_; }
    // Only the "one location" text is shown.
    bool showsOneLocation() const { return oneLocation_; }

private:
    // Fills the destinations and the origin from the store's locations.
    void followLocations();

    struct Line {
        QString variantId;
        QString title;
        QWidget* row = nullptr;
        QLineEdit* qty = nullptr;
    };
    QList<Line> lines_;
    bool busy_ = false;
    bool oneLocation_ = false;
    QLabel* oneLocationText_ = nullptr;
    QScrollArea* form_ = nullptr;
    QLabel* from_ = nullptr;
    QComboBox* to_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QVBoxLayout* linesBox_ = nullptr;
    BusyButton* send_ = nullptr;
};

}  // namespace stock
