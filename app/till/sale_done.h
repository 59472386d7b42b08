#pragma once

#include "till/payment_model.h"
#include "till/receipt.h"

#include <QElapsedTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QPushButton;

namespace core {
class Store;
}

namespace kit {
class KitButton;
}

namespace till {

// What follows a sale at the till: whether it was accepted or waits to be
// sent, the total and payments with the change, the receipt as on paper,
// and "new receipt", print and share. Enter closes it; a scanner's code
// (fast digits and Enter) closes it too and goes on to the next sale.
class SaleDoneScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideLayout = 900;

    SaleDoneScreen(ReceiptData receipt, bool queued, QWidget* parent = nullptr);

    const ReceiptData& receipt() const { return receipt_; }
    bool queued() const { return queued_; }
    double received() const;
    double change() const { return received() - receipt_.total; }
    kit::KitButton* newReceiptButton() const { return newReceipt_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* shareButton() const { return share_; }
    bool wide() const { return wide_; }

    QCoro::Task<> print();
    void share();
    // The text handed to the share sheet: 40 columns, no bold markers.
    QString shareText() const;

    // A dialog from a window 900 wide, else a full page; ends when closed.
    // A code scanned while it is open closes it and is handed to onScan
    // (without one, Enter only closes it).
    static QCoro::Task<> show(QWidget* context, ReceiptData receipt, bool queued,
                              std::function<void(const QString& code)> onScan = {});

Q_SIGNALS:
    void printed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();

    ReceiptData receipt_;
    bool queued_;
    bool wide_ = true;
    bool built_ = false;
    kit::KitButton* newReceipt_ = nullptr;
    std::function<void(const QString&)> onScan_;
    QString typed_;  // what was typed since the last other key
    ScanBurst burst_;
    QElapsedTimer clock_;
    QPushButton* print_ = nullptr;
    QPushButton* share_ = nullptr;
};

// The sale waits in the outbox: the store's last attempt got no answer.
bool saleWasQueued(const core::Store& store);

}  // namespace till
