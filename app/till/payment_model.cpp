/*
 * Splits one sum due over payment parts, keeping each part as the texts of its fields and parsing
 * numbers from them whenever they are needed. The constructor orders the methods and opens a first
 * part for the whole sum; after that, taps add, swap or drop parts and keys edit the text the
 * target points at. Because paid() is summed afresh from those texts, what is left and whether the
 * sheet is ready follow every edit. Parts are addressed by index, so removing one must also move
 * the target. ScanBurst stands apart and only judges the timing of keys.
 */
#include "till/payment_model.h"

#include "core/formatting.h"
#include "core/store_json.h"

#include <algorithm>
#include <cmath>

namespace till {

namespace {

// An amount of 0 or less gives an empty text, so a part with nothing on it shows a blank field.
QString amountText(qint64 amount) { return amount > 0 ? core::groupDigits(double(amount)) : QString(); }

QString digitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

}  // namespace

QString PayPart::id() const { return core::jsonText(method.value(QStringLiteral("id"))); }
QString PayPart::type() const { return core::jsonText(method.value(QStringLiteral("type"))); }
qint64 PayPart::value() const { return core::parseMoneyInput(amount); }
qint64 PayPart::receivedValue() const { return core::parseMoneyInput(received); }

PaymentModel::PaymentModel(qint64 due, const QList<QJsonObject>& activeMethods, const std::optional<QString>& prefer,
                           double loyaltyCap, std::optional<double> loyaltyBalance)
    : due_(due), cap_(loyaltyCap), balance_(loyaltyBalance)
{
    auto typeOf = [](const QJsonObject& m) { return core::jsonText(m.value(QStringLiteral("type"))); };
    for (const QJsonObject& m : activeMethods)
        if (typeOf(m) != QLatin1String("loyalty")) methods_ << m;
    for (const QJsonObject& m : activeMethods)
        if (typeOf(m) == QLatin1String("loyalty")) methods_ << m;

    // The passes all run, but the !first test keeps the earliest hit: the wanted type, then cash,
    // then the first method that is not loyalty. With no hit there is no part and the target stays
    // at -1.
    const QString wanted = prefer.value_or(QStringLiteral("cash"));
    std::optional<QJsonObject> first;
    for (const QJsonObject& m : std::as_const(methods_))
        if (!first && typeOf(m) == wanted) first = m;
    for (const QJsonObject& m : std::as_const(methods_))
        if (!first && typeOf(m) == QLatin1String("cash")) first = m;
    for (const QJsonObject& m : std::as_const(methods_))
        if (!first && typeOf(m) != QLatin1String("loyalty")) first = m;
    if (first) addPart(*first, due_);
}

qint64 PaymentModel::paid() const
{
    // Each part reads at most the business's largest amount, so the sum of
    // a sheet's few parts stays far from the 64-bit limit.
    qint64 sum = 0;
    for (const PayPart& p : parts_) sum += p.value();
    return sum;
}

int PaymentModel::cashIndex() const
{
    for (int i = 0; i < parts_.size(); ++i)
        if (parts_.at(i).isCash()) return i;
    return -1;
}

int PaymentModel::indexOfMethod(const QString& id) const
{
    for (int i = 0; i < parts_.size(); ++i)
        if (parts_.at(i).id() == id) return i;
    return -1;
}

qint64 PaymentModel::change(int part) const
{
    if (part < 0 || part >= parts_.size()) return 0;
    const qint64 c = parts_.at(part).receivedValue() - parts_.at(part).value();
    return c >= 1 ? c : 0;
}

void PaymentModel::addPart(const QJsonObject& method, qint64 amount)
{
    PayPart part{method, amountText(amount), QString()};
    parts_ << part;
    // The new part becomes the target: the received field for cash, the amount for other methods.
    setTarget(Target{int(parts_.size()) - 1, part.isCash()});
}

void PaymentModel::tapMethod(const QJsonObject& method)
{
    const QString id = core::jsonText(method.value(QStringLiteral("id")));
    if (const int i = indexOfMethod(id); i >= 0) {
        // A second tap on a method takes its part out again, but the last remaining part stays.
        if (parts_.size() > 1) remove(i);
        return;
    }
    if (core::jsonText(method.value(QStringLiteral("type"))) == QLatin1String("loyalty")) {
        addPart(method, core::wholeMoney(std::floor(cap_)));
        trimOthers(int(parts_.size()) - 1);
        clampLoyalty();
        return;
    }
    // A single part that covers the sum is swapped, not split. With 50000 due and cash at 50000,
    // tapping card drops cash and card gets 50000; had cash been edited to 30000, it would stay
    // and card would get 20000.
    if (parts_.size() == 1 && left() == 0) remove(0);
    const qint64 rest = left();
    addPart(method, rest > 0 ? rest : 0);
}

void PaymentModel::trimOthers(int loyaltyPart)
{
    // Takes the overshoot from the largest parts first. With 100000 due, cash 70000, card 30000
    // and loyalty 80000, the excess is 80000: cash falls to 0 and is removed, card falls to 20000.
    qint64 excess = paid() - due_;
    QList<int> order;
    for (int i = 0; i < parts_.size(); ++i)
        if (i != loyaltyPart) order << i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return parts_.at(a).value() > parts_.at(b).value(); });
    for (int i : std::as_const(order)) {
        if (excess <= 0) break;
        const qint64 value = parts_.at(i).value();
        const qint64 cut = std::min(excess, value);
        parts_[i].amount = amountText(value - cut);
        excess -= cut;
    }
    // Going from the end keeps the indexes still to visit valid; a removal before the loyalty part
    // moves its index down by one.
    for (int i = int(parts_.size()) - 1; i >= 0; --i) {
        if (i == loyaltyPart) continue;
        if (parts_.at(i).value() == 0 && !parts_.at(i).isLoyalty()) {
            parts_.removeAt(i);
            if (i < loyaltyPart) --loyaltyPart;
        }
    }
    setTarget(Target{loyaltyPart, false});
}

void PaymentModel::remove(int part)
{
    if (part < 0 || part >= parts_.size()) return;
    const bool wasTarget = target_.part == part;
    parts_.removeAt(part);
    // When the target is removed or its index now lies past the end, the last part takes over.
    // Otherwise a target behind the removed part moves down one and keeps its field.
    if (wasTarget || target_.part >= parts_.size()) {
        if (parts_.isEmpty()) setTarget(Target{});
        else setTarget(Target{int(parts_.size()) - 1, parts_.last().isCash()});
    } else if (target_.part > part) {
        --target_.part;
    }
}

void PaymentModel::clampLoyalty()
{
    for (PayPart& p : parts_)
        if (p.isLoyalty() && double(p.value()) > cap_) p.amount = amountText(core::wholeMoney(std::floor(cap_)));
}

void PaymentModel::setAmountText(int part, const QString& text)
{
    if (part < 0 || part >= parts_.size()) return;
    parts_[part].amount = text;
    clampLoyalty();
}

void PaymentModel::setReceivedText(int part, const QString& text)
{
    if (part < 0 || part >= parts_.size()) return;
    parts_[part].received = text;
}

void PaymentModel::quick(int part, qint64 amount)
{
    if (part < 0 || part >= parts_.size()) return;
    parts_[part].received = core::groupDigits(double(amount));
    setTarget(Target{part, true});
}

QString& PaymentModel::targetText()
{
    PayPart& p = parts_[target_.part];
    return target_.received ? p.received : p.amount;
}

void PaymentModel::key(const QString& label)
{
    if (target_.part < 0 || target_.part >= parts_.size()) return;
    QString& text = targetText();
    QString digits = digitsOf(text);
    if (label == QLatin1String("back")) {
        if (digits.isEmpty()) return;
        digits.chop(1);
    } else if (label == QLatin1String("clear")) {
        digits.clear();
    } else {
        // The limit of 12 digits keeps toLongLong() from overflowing. "00" counts as two, so it is
        // refused whole when 11 digits are there.
        if (digits.size() + label.size() > 12) return;
        digits += label;
    }
    text = digits.isEmpty() ? QString() : core::groupDigits(double(digits.toLongLong()));
    selected_ = false;
    clampLoyalty();
}

void PaymentModel::typeKey(const QString& label)
{
    if (selected_ && label != QLatin1String("clear")) {
        // Clearing also drops the selection, so the digit that follows starts a new text; for
        // "back" the clearing is all that happens.
        key(QStringLiteral("clear"));
        if (label == QLatin1String("back")) return;
    }
    key(label);
}

QJsonArray PaymentModel::result() const
{
    QJsonArray out;
    for (const PayPart& p : parts_) {
        if (p.value() <= 0) continue;
        QJsonObject map{{QStringLiteral("paymentMethodId"), p.method.value(QStringLiteral("id"))},
                        {QStringLiteral("amount"), double(p.value())}};
        if (p.isCash() && p.receivedValue() > p.value()) map.insert(QStringLiteral("tenderedAmount"), double(p.receivedValue()));
        out.append(map);
    }
    return out;
}

QList<qint64> PaymentModel::quickCash(qint64 amount)
{
    if (amount < 1) return {};
    QList<qint64> out{amount};
    for (const qint64 step : {1000LL, 5000LL, 10000LL, 50000LL, 100000LL, 200000LL, 500000LL, 1000000LL}) {
        // Rounds up to the next multiple of the step and keeps only sums above the last one. 12300
        // gives 12300, 13000, 15000, 20000 and 50000.
        const qint64 v = step * ((amount + step - 1) / step);
        if (v > out.last() && out.size() < 5) out << v;
    }
    return out;
}

int PaymentModel::outsizedCash() const
{
    for (int i = 0; i < parts_.size(); ++i) {
        const PayPart& part = parts_.at(i);
        if (!part.isCash()) continue;
        const qint64 received = part.receivedValue();
        // The sums on show are exempt, which matters for tiny sales: for 5 due they are 5, 1000
        // and 5000, so 5000 passes although it is 1000 times the sum.
        const QList<qint64> quick = quickCash(part.value()).mid(0, kQuickShown);
        const qint64 largest = quick.isEmpty() ? 0 : quick.last();
        if (received > largest && double(received) > 100.0 * double(due_)) return i;
    }
    return -1;
}

bool ScanBurst::digit(qint64 ms)
{
    // A gap of exactly kGapMs still continues the run; one millisecond more starts a new run at
    // length 1.
    const bool fresh = length_ == 0 || ms - last_ > kGapMs;
    length_ = fresh ? 1 : length_ + 1;
    last_ = ms;
    return fresh;
}

bool ScanBurst::isScan(qint64 enterMs, int minLength) const { return length_ >= minLength && enterMs - last_ <= kGapMs; }

}  // namespace till
