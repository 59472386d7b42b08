/*
 * Turns a sale's JSON into receipt data and lays that data out as text rows of a fixed width.
 * fromSale fills the fields in one pass, with fallbacks for absent keys; toLines then builds the
 * page from top to bottom, leaving the measuring to wrap, pair and center. roundingOf decides on
 * one optional row between the lines and the figure below them.
 */
#include "till/receipt.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "till/receipt_printer.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace till {

namespace {

// An absent key is undefined and a key sent without a value is null. Both count as not given,
// while an empty string or 0 counts as given.
bool missing(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

std::optional<QString> nameOf(const QJsonValue& map)
{
    if (!map.isObject()) return std::nullopt;
    const QJsonValue name = map.toObject().value(QStringLiteral("name"));
    if (missing(name)) return std::nullopt;
    return core::jsonText(name);
}

QDateTime parseMoment(const QJsonValue& value)
{
    // The ISO form with milliseconds is tried before the plain one. An absent or unreadable moment
    // comes back as an invalid QDateTime, which fromSale checks for.
    if (missing(value)) return {};
    QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(value.toString(), Qt::ISODate);
    return moment.isValid() ? moment.toLocalTime() : QDateTime();
}

}  // namespace

QString saleItemTitle(const QJsonObject& item)
{
    // The flat productName wins over the nested product object, even as empty text, and the
    // variant follows the same order. Rose with variant Red gives "Rose, Red"; Rose with variant
    // Rose stays "Rose".
    QString name;
    const QJsonValue productName = item.value(QStringLiteral("productName"));
    if (!missing(productName))
        name = core::jsonText(productName);
    else if (const auto productMapName = nameOf(item.value(QStringLiteral("product"))))
        name = *productMapName;

    std::optional<QString> variant;
    const QJsonValue variantName = item.value(QStringLiteral("variantName"));
    if (!missing(variantName))
        variant = core::jsonText(variantName);
    else
        variant = nameOf(item.value(QStringLiteral("variant")));

    if (variant && !variant->isEmpty() && *variant != name) return name + QStringLiteral(", ") + *variant;
    return name;
}

ReceiptData ReceiptData::fromSale(const QJsonObject& sale, const QString& shopName)
{
    ReceiptData r;
    r.shopName = shopName;
    for (const QJsonValue& value : sale.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        r.lines.append(ReceiptLine{saleItemTitle(item), core::asNum(item.value(QStringLiteral("quantity"))),
                                   core::asNum(item.value(QStringLiteral("unitPrice"))),
                                   core::asNum(item.value(QStringLiteral("total")))});
    }
    for (const QJsonValue& value : sale.value(QStringLiteral("payments")).toArray()) {
        const QJsonObject payment = value.toObject();
        ReceiptPayment p;
        const QJsonValue method = payment.value(QStringLiteral("paymentMethod"));
        p.name = method.isObject() ? core::jsonText(method.toObject().value(QStringLiteral("name")))
                                   : core::tr(QStringLiteral("payment"));
        p.amount = core::asNum(payment.value(QStringLiteral("amount")));
        const QJsonValue tendered = payment.value(QStringLiteral("tenderedAmount"));
        // Left unset unless the sale gives it: toLines takes a set value as the sum to print and
        // works out the change from it.
        if (!missing(tendered)) p.tenderedAmount = core::asNum(tendered);
        r.payments.append(p);
    }
    for (const QJsonValue& value : sale.value(QStringLiteral("returns")).toArray())
        r.returned += core::asNum(value.toObject().value(QStringLiteral("total")));

    const QJsonValue number = sale.value(QStringLiteral("number"));
    if (!missing(number)) r.number = core::jsonText(number);

    const QJsonValue closedAt = sale.value(QStringLiteral("closedAt"));
    // createdAt stands in only when closedAt is absent or null. A closedAt that cannot be read
    // leads to the current time below.
    r.date = parseMoment(missing(closedAt) ? sale.value(QStringLiteral("createdAt")) : closedAt);
    if (!r.date.isValid()) r.date = QDateTime::currentDateTime();

    r.cashier = nameOf(sale.value(QStringLiteral("cashier")));
    r.customer = nameOf(sale.value(QStringLiteral("customer")));
    if (!r.customer) {
        const QJsonValue customerName = sale.value(QStringLiteral("customerName"));
        if (!missing(customerName)) r.customer = core::jsonText(customerName);
    }
    r.subtotal = core::asNum(sale.value(QStringLiteral("subtotal")));
    r.discount = core::asNum(sale.value(QStringLiteral("discount")));
    r.total = core::asNum(sale.value(QStringLiteral("total")));
    return r;
}

QStringList ReceiptData::wrap(const QString& text, int width)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList out;
    QString current;
    for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
        // The 1 is the space between the words: at width 10 "red roses" fits with 3 + 1 + 5 = 9,
        // and a following "bouquet" starts a new line.
        if (!current.isEmpty() && current.size() + 1 + word.size() <= width) {
            current += QLatin1Char(' ') + word;
        } else {
            if (!current.isEmpty()) out.append(current);
            current = word;
        }
        // A word of 10 at width 4 becomes pieces of 4, 4 and 2, and the last piece stays open for
        // the next word. Width 0 must skip this loop, since mid(0) takes nothing off and it would
        // never end.
        while (width > 0 && current.size() > width) {
            out.append(current.left(width));
            current = current.mid(width);
        }
    }
    if (!current.isEmpty()) out.append(current);
    return out;
}

QString ReceiptData::pair(const QString& left, const QString& right, int width)
{
    // One column is kept for the space between the sides. At width 32 with 9 on the right, room is
    // 22: a left of 5 gets a gap of 18, a left of 30 is cut to 22 and gets a gap of 1.
    const qsizetype room = width - right.size() - 1;
    if (room <= 0) return right;
    const QString l = left.size() > room ? left.left(room) : left;
    const qsizetype gap = std::max<qsizetype>(1, width - l.size() - right.size());
    return l + QString(gap, QLatin1Char(' ')) + right;
}

QString ReceiptData::center(const QString& text, int width)
{
    // An odd remainder falls to the right: 7 characters at width 32 get 25 / 2 = 12 spaces before
    // them.
    if (text.size() < width) return QString((width - text.size()) / 2, QLatin1Char(' ')) + text;
    return text.left(std::max(0, width));
}

double ReceiptData::roundingOf() const
{
    double shown = 0;
    double exact = 0;
    for (const ReceiptLine& line : lines) {
        shown += std::round(line.lineTotal);
        exact += line.lineTotal;
    }
    // Three lines of 10.4 print as 10 each, 30 together, while their sum of 31.2 prints as 31, so
    // the answer is 1. Two lines of 10.5 print as 11 each against 21 and give -1.
    const double under = std::round(discount > 0 ? subtotal : total);
    // Only rounding: a total set above the lines is not made up here.
    if (lines.isEmpty() || std::abs(under - exact) >= 1) return 0;
    return under - shown;
}

QStringList ReceiptData::toLines(int width, const QString& currency, ReceiptTarget target) const
{
    const int w = std::max(0, width);
    const bool printer = target == ReceiptTarget::Printer;
    // Every piece is made printable before it is measured.
    auto t = [printer](const QString& text) { return printer ? printableText(text) : text; };
    auto money = [&](double value) { return t(core::formatMoney(value, currency)); };
    auto label = [&](const char* key) { return t(core::tr(QString::fromLatin1(key))); };
    const QString rule(w, QLatin1Char('-'));

    QStringList out;
    // The bold marker goes round the finished row, after centring, so it takes no part in the
    // measuring.
    out << ReceiptPrinter::bold(center(t(shopName), w)) << rule;
    if (number) out << pair(QStringLiteral("№"), t(*number), w);
    out << pair(label("date"), core::formatDateTime(date), w);
    if (cashier && !cashier->isEmpty()) out << pair(label("cashier"), t(*cashier), w);
    if (customer && !customer->isEmpty()) out << pair(label("customer"), t(*customer), w);
    out << rule;
    for (const ReceiptLine& line : lines) {
        out << wrap(t(line.title), w);
        const QString detail = QStringLiteral("  ") + core::formatQty(line.quantity) + t(QStringLiteral(" × "))
                               + core::groupDigits(line.unitPrice);
        out << pair(detail, money(line.lineTotal), w);
    }
    out << rule;
    // The lines' totals are shown rounded one by one; when they no longer add
    // up to the figure under them, a rounding row makes up the difference.
    if (const double rounding = roundingOf(); rounding != 0) {
        const QString sign = rounding < 0 ? QStringLiteral("-") : QString();
        out << pair(t(core::tr(QStringLiteral("till_rounding"))), sign + money(std::abs(rounding)), w);
    }
    if (discount > 0) {
        out << pair(label("subtotal"), money(subtotal), w);
        out << pair(label("discount"), QStringLiteral("-") + money(discount), w);
    }
    out << ReceiptPrinter::bold(pair(label("total").toUpper(), money(total), w));
    for (const ReceiptPayment& payment : payments) {
        // With 100 handed over for an amount of 70, this row shows 100 and the next one 30 as
        // change.
        out << pair(t(payment.name), money(payment.tenderedAmount.value_or(payment.amount)), w);
        if (payment.tenderedAmount && *payment.tenderedAmount > payment.amount)
            out << pair(label("change"), money(*payment.tenderedAmount - payment.amount), w);
    }
    if (returned > 0) out << pair(label("returned"), QStringLiteral("-") + money(returned), w);
    out << rule << center(label("thanks"), w) << center(label("non_fiscal"), w);
    return out;
}

}  // namespace till
