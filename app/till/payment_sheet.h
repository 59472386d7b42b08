#pragma once

#include "till/payment_model.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace core {
class Store;
}

namespace kit {
class KitButton;
}

namespace till {

// The payment of an amount due over the shop's payment methods, with cash
// handed over and change, loyalty points up to their cap, quick cash sums
// and a keypad. Digits, Backspace (Delete clears), Tab to the next field,
// Enter when ready and Escape work from the keyboard alone.
class PaymentSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideLayout = 760;
    static constexpr int kInlineKeypadHeight = 640;

    PaymentSheet(PaymentModel model, QWidget* parent = nullptr);

    const PaymentModel& model() const { return model_; }
    PaymentModel& model() { return model_; }
    bool wide() const { return width() >= kWideLayout; }
    bool inlineKeypad() const { return !wide() && model_.cashIndex() >= 0 && height() >= kInlineKeypadHeight; }
    bool keypadShown() const;

    // The controls, for tests.
    QList<QPushButton*> methodTiles() const { return tiles_; }
    QList<QPushButton*> quickButtons() const { return quick_; }
    kit::KitButton* primaryButton() const { return primary_; }
    QLineEdit* amountField(int part) const;
    QLineEdit* receivedField(int part) const;
    QLabel* changeLabel() const { return change_; }
    QLabel* dueLabel() const { return dueLabel_; }

    // Keys as the keypad sends them, and the finish.
    void key(const QString& label);
    void tapMethod(int index);
    void done();

    // Opens the sheet over the context: a dialog 820 wide from a window 840
    // wide, else a full page. The payments, or none when dismissed.
    static QCoro::Task<std::optional<QJsonArray>> show(QWidget* context, qint64 due, std::optional<QString> prefer,
                                                     double loyaltyCap, std::optional<double> loyaltyBalance,
                                                     core::Store* store = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // A key at its moment (ms, for telling a scanner from a person).
    void handleKey(QKeyEvent* event, qint64 moment);
    // A key from the keypad, or typed at the keyboard (over a selected text).
    void apply(const QString& label, bool typed);
    void rebuild();
    QWidget* partBlock(int index);
    QWidget* keypad();
    void refreshFields();
    // Asks about cash handed over far beyond the sale before closing.
    QCoro::Task<> confirmOutsized();

    PaymentModel model_;
    bool lastWide_ = false;
    bool lastInline_ = false;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* listBox_ = nullptr;
    QWidget* right_ = nullptr;
    QVBoxLayout* rightLayout_ = nullptr;
    QWidget* bottomKeypad_ = nullptr;
    QLabel* dueLabel_ = nullptr;
    QLabel* change_ = nullptr;
    kit::KitButton* primary_ = nullptr;
    QList<QPushButton*> tiles_;
    QList<QPushButton*> quick_;
    QList<QLineEdit*> amountFields_;
    QMap<int, QLineEdit*> receivedFields_;  // by part
    QWidget* body_ = nullptr;
    // A scanner's code typed into the sheet is taken back, never paid with.
    ScanBurst burst_;
    std::optional<PaymentModel> beforeBurst_;
    QElapsedTimer clock_;
    qint64 handlingMs_ = 0;  // spent on keys since clock_ started
    bool asking_ = false;
};

}  // namespace till
