#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace till {

// One part of a payment: a method and what the cashier typed.
struct PayPart {
    QJsonObject method;
    QString amount;    // the amount field's text
    QString received;  // the cash handed over (cash parts)

    QString id() const;
    QString type() const;
    qint64 value() const;
    qint64 receivedValue() const;
    bool isCash() const { return type() == QLatin1String("cash"); }
    bool isLoyalty() const { return type() == QLatin1String("loyalty"); }
};

// The rules of the payment sheet, free of widgets: the parts over the shop's
// payment methods, the keypad, the loyalty cap, the trimming of the other
// parts, readiness and the result.
class PaymentModel {
public:
    // Where the keypad types.
    struct Target {
        int part = -1;  // none when below 0
        bool received = false;
        bool operator==(const Target&) const = default;
    };

    PaymentModel(qint64 due, const QList<QJsonObject>& activeMethods, const std::optional<QString>& prefer,
                 double loyaltyCap, std::optional<double> loyaltyBalance);

    qint64 due() const { return due_; }
    double loyaltyCap() const { return cap_; }
    std::optional<double> loyaltyBalance() const { return balance_; }
    // Non-loyalty methods first, then loyalty ones, each in the store's order.
    const QList<QJsonObject>& methods() const { return methods_; }
    const QList<PayPart>& parts() const { return parts_; }
    Target target() const { return target_; }
    void setTarget(Target target)
    {
        target_ = target;
        selected_ = false;
    }
    // The target's text shown selected, as a field reached without a click
    // on it: the next key typed at the keyboard replaces it.
    bool targetSelected() const { return selected_; }
    void selectTarget() { selected_ = true; }

    qint64 paid() const;
    qint64 left() const { return due_ - paid(); }
    bool ready() const { return left() == 0 && (!parts_.isEmpty() || due_ == 0); }
    // The first cash part, or -1.
    int cashIndex() const;
    int indexOfMethod(const QString& id) const;
    // The change of a cash part: received less its value, 0 below 1.
    qint64 change(int part) const;

    void tapMethod(const QJsonObject& method);
    void remove(int part);
    void setAmountText(int part, const QString& text);
    void setReceivedText(int part, const QString& text);
    // A quick-cash amount into the part's received field.
    void quick(int part, qint64 amount);
    // A keypad key: "0".."9", "00", "back" or "clear".
    void key(const QString& label);
    // A key typed at the keyboard: as the keypad's, except that a selected
    // text is replaced by a digit and emptied by "back".
    void typeKey(const QString& label);

    // One map per part above 0: paymentMethodId, amount and, for cash handed
    // over above the amount, tenderedAmount.
    QJsonArray result() const;

    // The quick-cash amounts of an amount (up to five; the sheet shows three).
    static QList<qint64> quickCash(qint64 amount);
    static constexpr int kQuickShown = 3;
    // The first cash part whose cash handed over is far beyond anything a
    // customer hands over for this sale (more than 100 times the amount due
    // and above the largest quick sum shown), or -1: it is asked about
    // before it is accepted.
    int outsizedCash() const;

private:
    void addPart(const QJsonObject& method, qint64 amount);
    void trimOthers(int loyaltyPart);
    void clampLoyalty();
    QString& targetText();

    qint64 due_;
    double cap_;
    std::optional<double> balance_;
    QList<QJsonObject> methods_;
    QList<PayPart> parts_;
    Target target_;
    bool selected_ = false;
};

// Tells a barcode scanner from a person at the keyboard: a scanner types the
// digits of a code faster than anyone types and ends them with Enter.
class ScanBurst {
public:
    static constexpr qint64 kGapMs = 50;   // at most this between two keys of a scan
    static constexpr int kMinDigits = 6;   // the shortest code taken for a scan

    // A digit typed at the time (ms); true when it starts a new run.
    bool digit(qint64 ms);
    // Any other key ends the run.
    void other() { length_ = 0; }
    // Enter at the time ends a scanner's code of at least `minLength` keys.
    bool isScan(qint64 enterMs, int minLength = kMinDigits) const;
    int length() const { return length_; }

private:
    qint64 last_ = 0;
    int length_ = 0;
};

}  // namespace till
