#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace purchasing {

// One payment from the shop to a supplier: amount, method, day, note and,
// for cash, the open till shift whose cash paid it. Closes with true after
// a save.
class PaymentDialog : public QWidget {
    Q_OBJECT
public:
    explicit PaymentDialog(QString supplierId, QWidget* parent = nullptr);

    QLineEdit* amountField() const { return amount_; }
    QComboBox* methodBox() const { return method_; }
    QComboBox* shiftBox() const { return shift_; }
    QWidget* tillChoice() const { return till_; }
    // Why no till is offered for a cash payment, where none can be.
    QLabel* noTillLine() const { return noTill_; }
    QPushButton* dayButton() const { return day_; }
    QLineEdit* noteField() const { return note_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool saving() const { return saving_; }
    // (shift id, location name) of the open shifts found that this till may
    // pay from (see payableFrom).
    const QList<QPair<QString, QString>>& openShifts() const { return shifts_; }
    bool shiftsLoaded() const { return shiftsLoaded_; }
    QString method() const { return methodCode_; }
    QString chosenShift() const { return shiftId_; }
    QDate paidAt() const { return paidAt_; }

    void setMethod(const QString& code);
    void setShift(const QString& shiftId);
    void setPaidAt(const QDate& day);
    QCoro::Task<> pickDay();
    QCoro::Task<> save();

Q_SIGNALS:
    void shiftsReady();
    void saveFailed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> loadShifts();
    void refreshTill();
    void setSaving(bool saving);

    QString supplierId_;
    QString methodCode_ = QStringLiteral("cash");
    QString shiftId_;
    QDate paidAt_ = QDate::currentDate();
    QList<QPair<QString, QString>> shifts_;
    bool shiftsLoaded_ = false;
    const char* noTillKey_ = nullptr;  // why no shift is offered, once looked for
    bool saving_ = false;

    QLineEdit* amount_ = nullptr;
    QComboBox* method_ = nullptr;
    QWidget* till_ = nullptr;
    QComboBox* shift_ = nullptr;
    QLabel* noTill_ = nullptr;
    QPushButton* day_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Shows the payment dialog for the supplier; true exactly when a payment was saved.
QCoro::Task<bool> showSupplierPayment(QWidget* context, QString supplierId);

}  // namespace purchasing
