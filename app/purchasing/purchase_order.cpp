/*
 * Turns order JSON and the form's typed texts into display texts, amounts, request bodies and list
 * queries, keeping no state between calls beyond a few constant tables. For an existing order,
 * orderMoney settles once whether it can be converted, and the money texts and MoneySum build on
 * that answer. A PurchaseDraft keeps its fields as text and parses them afresh on each call, so
 * its totals and creationBody read the same input through the same parsers. Quantities pass
 * through readWhole both when an order is created and when it is received.
 */
#include "purchasing/purchase_order.h"

#include "core/currency_rates.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/store_json.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace purchasing {

namespace {

QString text(const QJsonObject& o, const char* key) { return core::jsonText(o.value(QLatin1String(key))); }
double num(const QJsonObject& o, const char* key) { return core::asNum(o.value(QLatin1String(key))); }

}  // namespace

// ---- Statuses ---------------------------------------------------------------

const QStringList& statuses()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList list{QStringLiteral("draft"), QStringLiteral("sent"), QStringLiteral("partial"),
                                  QStringLiteral("received"), QStringLiteral("canceled")};
    return list;
}

QString statusKey(const QString& status) { return QStringLiteral("po_") + status; }

QRgb statusColor(const QString& status)
{
    if (status == QLatin1String("partial")) return 0xFFEF6C00;
    if (status == QLatin1String("received")) return 0xFF388E3C;
    if (status == QLatin1String("canceled")) return 0xFFD32F2F;
    // Draft, sent and any unknown status share this grey; statusTone, by contrast, gives sent a
    // tone of its own.
    return 0xFF667085;
}

StatusTone statusTone(const QString& status)
{
    if (status == QLatin1String("sent")) return StatusTone::info;
    if (status == QLatin1String("partial")) return StatusTone::warning;
    if (status == QLatin1String("received")) return StatusTone::success;
    if (status == QLatin1String("canceled")) return StatusTone::danger;
    return StatusTone::neutral;
}

StatusActions actionsFor(const QString& status)
{
    // Fields not named here keep their default of false, so a draft offers no unpost. Designated
    // initializers must follow the declaration order of StatusActions.
    if (status == QLatin1String("draft")) return {.receive = true, .cancel = true, .remove = true};
    if (status == QLatin1String("sent") || status == QLatin1String("partial")) return {.receive = true, .cancel = true};
    if (status == QLatin1String("received")) return {.unpost = true};
    // A canceled order, like a status not known here, offers nothing.
    return {};
}

// ---- Reading an order -------------------------------------------------------

QString itemName(const QJsonObject& line)
{
    const QJsonValue variant = line.value(QLatin1String("variant"));
    if (!variant.isObject()) return core::jsonText(line.value(QLatin1String("newProductName")));
    const QJsonObject v = variant.toObject();
    QString name = core::jsonText(v.value(QLatin1String("product")).toObject().value(QLatin1String("name")));
    const QJsonValue own = v.value(QLatin1String("name"));
    // A null or absent own name adds nothing, so the product's name stands without a trailing
    // comma.
    if (!own.isNull() && !own.isUndefined()) name += QStringLiteral(", ") + core::jsonText(own);
    return name;
}

double grandTotal(const QJsonObject& order) { return num(order, "total") + num(order, "extraCostsTotal"); }

QString orderCurrency(const QJsonObject& order, const QString& base)
{
    const QString code = text(order, "currency");
    return code.isEmpty() ? base : code;
}

OrderMoney orderMoney(const QJsonObject& order, const QString& base)
{
    OrderMoney m;
    m.currency = orderCurrency(order, base);
    m.rate = num(order, "exchangeRate");
    // Another currency alone is not enough: without a rate above 0 the order counts as not
    // foreign, converted and rateLine stay empty, and MoneySum keeps its amount apart.
    m.foreign = m.currency != base && m.rate > 0;
    return m;
}

QString OrderMoney::money(double amount) const { return core::formatMoney(amount, currency); }

// The rate is applied before rounding: 10.5 at a rate of 12650 gives 132825. When the order is not
// foreign the factor is 1, so the amount is only rounded, whatever its currency.
qint64 OrderMoney::baseAmount(double amount) const { return core::wholeMoney(amount * (foreign ? rate : 1.0)); }

QString OrderMoney::converted(double amount, const QString& base) const
{
    if (!foreign) return {};
    return QStringLiteral("= ") + core::formatMoney(double(baseAmount(amount)), base);
}

QString OrderMoney::rateLine(const QString& base) const
{
    if (!foreign) return {};
    return QStringLiteral("1 ") + currency + QStringLiteral(" = ") + rateText(rate) + QLatin1Char(' ') + base;
}

// 12650 is written without decimals, 12650.5 with four.
QString rateText(double rate) { return core::fixedMoney(rate, rate == std::floor(rate) ? 0 : 4); }

// With UZS as the shop's currency, 50000 UZS, then 10 USD at 12650, then 5 EUR without a rate
// leave base at 176500 and one entry of 5 under EUR.
void MoneySum::add(const QJsonObject& order, double amount, const QString& baseCode)
{
    const OrderMoney m = orderMoney(order, baseCode);
    if (m.currency == baseCode) {
        base += amount;
    } else if (m.foreign) {
        // Each order is rounded before it is added, so the sum matches the converted amounts shown
        // for the single orders.
        base += double(m.baseAmount(amount));
    } else {
        // A plain search keeps the first-seen order. Returning on a match is what holds each code
        // to one entry, since the append below runs only for a new code.
        for (auto& entry : others)
            if (entry.first == m.currency) {
                entry.second += amount;
                return;
            }
        others.append({m.currency, amount});
    }
}

QString MoneySum::text(const QString& baseCode) const
{
    // The shop's sum comes first even when it is 0, so the text is never empty of parts.
    QStringList parts{core::formatMoney(base, baseCode)};
    for (const auto& entry : others) parts << core::formatMoney(entry.second, entry.first);
    return parts.join(QStringLiteral(" · "));
}

// ---- Whole numbers -------------------------------------------------------------

qint64 readWhole(const QString& typed)
{
    // Fifteen digits at most fit a qint64 and also convert to double exactly, which total relies
    // on. "12.5", "1 000" and a number of sixteen digits all read as 0. A minus sign is accepted,
    // so callers that need a positive quantity check for it themselves.
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d{1,15}$"));
    const QString t = typed.trimmed();
    if (!whole.match(t).hasMatch()) return 0;
    return t.toLongLong();
}

QString wholeQtyText(double qty)
{
    // Infinity and NaN must be caught before the cast to qint64 below, which is undefined for
    // them.
    if (!std::isfinite(qty) || qty <= 0) return QStringLiteral("0");
    // A suggestion such as 2.0000001 from a division is still 2.
    qty = core::boundedQuantity(qty);
    const double nearest = std::round(qty);
    // A value within 1e-9 of a whole number snaps to it, because ceil alone would lift a tiny
    // excess to the next unit. 2.3 is 0.3 away from 2, so it goes up to 3.
    const double whole = std::abs(qty - nearest) < 1e-9 ? nearest : std::ceil(qty);
    return QString::number(qint64(whole));
}

// ---- The form ----------------------------------------------------------------

double PurchaseDraft::rateValue() const { return core::parseQtyInput(rate).value_or(0.0); }

// Lines that creationBody would leave out still count here: a new product without a name, with
// quantity 2 and cost 5000, adds 10000. The products are taken in double, so large inputs lose
// precision instead of overflowing an integer.
double PurchaseDraft::total() const
{
    double sum = 0;
    for (const CatalogLine& l : lines) sum += double(readWhole(l.qty)) * double(core::parseMoneyInput(l.cost));
    for (const NewProductLine& l : newLines) sum += double(readWhole(l.qty)) * double(core::parseMoneyInput(l.cost));
    return sum;
}

double PurchaseDraft::extraTotal() const
{
    double sum = 0;
    for (const ExtraCost& e : extras) sum += double(core::parseMoneyInput(e.amount));
    return sum;
}

qint64 PurchaseDraft::baseTotal(const QString& base) const
{
    // A foreign draft whose rate does not read has a factor of 0, so its total shows 0 until a
    // rate is typed. With lines of 100, extras of 5 and a rate of 12650 the result is 1328250.
    const double factor = foreign(base) ? rateValue() : 1.0;
    return core::wholeMoney((total() + extraTotal()) * factor);
}

// A repeated variant leaves the existing line and its quantity untouched; the caller learns of it
// only from the result. A new line starts with an empty cost.
bool PurchaseDraft::addLine(const QString& variantId, const QString& title, const QString& qty)
{
    for (const CatalogLine& l : std::as_const(lines))
        if (l.variantId == variantId) return false;
    lines.append({variantId, title, qty, QString()});
    return true;
}

// Incomplete rows are dropped without a message, and only then is the draft judged as a whole. On
// a problem the body is empty, so check the problem before sending.
PurchaseDraft::Body PurchaseDraft::creationBody(const QString& locationId, const QString& base) const
{
    QJsonArray items;
    for (const CatalogLine& l : lines) {
        const qint64 qty = readWhole(l.qty);
        if (qty < 1) continue;
        items.append(QJsonObject{{QStringLiteral("variantId"), l.variantId},
                                 {QStringLiteral("quantityOrdered"), qty},
                                 {QStringLiteral("costPrice"), core::parseMoneyInput(l.cost)}});
    }
    for (const NewProductLine& l : newLines) {
        const qint64 qty = readWhole(l.qty);
        const QString name = l.name.trimmed();
        // A new product has no variant to identify it, so it needs a name as well as a quantity.
        if (qty < 1 || name.isEmpty()) continue;
        QJsonObject line{{QStringLiteral("newProductName"), name},
                         {QStringLiteral("newProductPrice"), core::parseMoneyInput(l.price)},
                         {QStringLiteral("quantityOrdered"), qty},
                         {QStringLiteral("costPrice"), core::parseMoneyInput(l.cost)}};
        if (!l.sku.trimmed().isEmpty()) line.insert(QStringLiteral("newProductSku"), l.sku.trimmed());
        items.append(line);
    }
    QJsonArray costs;
    for (const ExtraCost& e : extras) {
        const qint64 amount = core::parseMoneyInput(e.amount);
        if (e.label.trimmed().isEmpty() || amount <= 0) continue;
        costs.append(QJsonObject{{QStringLiteral("label"), e.label.trimmed()},
                                 {QStringLiteral("amount"), amount},
                                 {QStringLiteral("mode"), e.mode}});
    }
    // Tests the rows that survived, not those on the form: lines that all have quantity 0 end
    // here, and extra costs alone do not make an order. It precedes the rate check, so a draft
    // failing both reports the items.
    if (items.isEmpty()) return {{}, QStringLiteral("add_items_first")};
    // Written as a negation so that NaN is refused along with 0 and negative rates.
    if (foreign(base) && !(rateValue() > 0)) return {{}, QStringLiteral("cu_rate_required")};

    // An empty location is sent as an explicit null, whereas the optional fields below are left
    // out altogether.
    QJsonObject body{{QStringLiteral("locationId"), locationId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(locationId)},
                     {QStringLiteral("currency"), currency},
                     {QStringLiteral("items"), items}};
    if (!supplierId.isEmpty()) body.insert(QStringLiteral("supplierId"), supplierId);
    if (!notes.trimmed().isEmpty()) body.insert(QStringLiteral("notes"), notes.trimmed());
    if (expected) body.insert(QStringLiteral("expectedAt"), expectedAtText(*expected));
    if (foreign(base)) body.insert(QStringLiteral("exchangeRate"), rateValue());
    if (!costs.isEmpty()) body.insert(QStringLiteral("extraCosts"), costs);
    return {body, {}};
}

QString expectedAtText(const QDate& day) { return core::localStamp(QDateTime(day, QTime(0, 0))); }

QString suggestedRate(const QString& code, const QString& base, std::optional<double> knownRate)
{
    if (code == base) return QStringLiteral("1");
    if (base != QLatin1String("UZS") || !knownRate || !(*knownRate > 0)) return {};
    const double r = *knownRate;
    // The upper bound keeps the cast to qint64 in range and also turns away infinity, which equals
    // its own floor.
    if (r == std::floor(r) && r <= core::kMaxWhole) return QString::number(qint64(r));
    // Fifteen significant digits hide binary noise and drop trailing zeros, so 12650.5 stays
    // "12650.5".
    return QString::number(r, 'g', 15);
}

QList<QJsonObject> currencyChoices(const QList<QJsonObject>& currencies, const QString& base, const QString& search)
{
    QList<QJsonObject> all = currencies;
    if (all.isEmpty()) all.append(QJsonObject{{QStringLiteral("code"), base}, {QStringLiteral("name"), base}});
    const QString needle = search.trimmed().toLower();
    QList<QJsonObject> first, rest;
    for (const QJsonObject& c : std::as_const(all)) {
        const QString code = text(c, "code");
        if (!needle.isEmpty() && !code.toLower().contains(needle) && !text(c, "name").toLower().contains(needle)) continue;
        (code == base ? first : rest).append(c);
    }
    // Within each part the incoming order is kept.
    return first + rest;
}

QString regroupedMoney(const QString& typed)
{
    const qint64 value = core::parseMoneyInput(typed);
    return value == 0 ? QString() : core::groupDigits(double(value));
}

// ---- Receiving ------------------------------------------------------------------

double outstanding(const QJsonObject& line)
{
    const double left = core::boundedQuantity(num(line, "quantityOrdered")) - core::boundedQuantity(num(line, "quantityReceived"));
    // Receiving more than was ordered leaves nothing outstanding: 5 ordered and 7 received gives
    // 0, not -2.
    return std::max(0.0, core::boundedQuantity(left));
}

QJsonObject receiveBody(const QList<QJsonObject>& lines, const QStringList& quantities, const QString& markup)
{
    QJsonArray items;
    // Quantities pair with lines by position, so both lists must be in the same order. A line
    // beyond the end of the quantities is still sent, with 0.
    for (qsizetype i = 0; i < lines.size(); ++i)
        items.append(QJsonObject{{QStringLiteral("itemId"), text(lines.at(i), "id")},
                                 {QStringLiteral("quantityReceived"), readWhole(i < quantities.size() ? quantities.at(i) : QString())}});
    QJsonObject body{{QStringLiteral("items"), items}};
    bool ok = false;
    const double pct = markup.trimmed().toDouble(&ok);
    if (ok && std::isfinite(pct) && pct > 0) body.insert(QStringLiteral("marginPct"), pct / 100.0);
    return body;
}

// ---- Export ---------------------------------------------------------------------

QString exportFileName(const QString& number)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString base = number.isEmpty() ? QStringLiteral("purchase") : number;
    // "PO 12/3" becomes "PO_12_3".
    base.replace(other, QStringLiteral("_"));
    static const QSet<QString> reserved = [] {
        QSet<QString> names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 0; i <= 9; ++i) {
            names.insert(QStringLiteral("COM%1").arg(i));
            names.insert(QStringLiteral("LPT%1").arg(i));
        }
        return names;
    }();
    // Compared after the replacement, on the name that will be used, and in upper case because
    // Windows ignores case here. The prefix goes in front because adding an extension does not
    // free a device name: "con" becomes "purchase_con.xlsx".
    if (reserved.contains(base.toUpper())) base.prepend(QStringLiteral("purchase_"));
    return base + QStringLiteral(".xlsx");
}

// ---- Lists ----------------------------------------------------------------------

QString periodKey(Period period)
{
    switch (period) {
    case Period::month: return QStringLiteral("sk_period_month");
    case Period::prev: return QStringLiteral("sk_period_prev");
    case Period::quarter: return QStringLiteral("sk_period_3m");
    case Period::all: return QStringLiteral("sk_period_all");
    }
    return {};
}

DayRange periodRange(Period period, const QDate& today)
{
    // Counting from the first of the month keeps addMonths from clipping a day such as the 31st.
    // For 14 March 2025, month starts on 1 March, prev runs from 1 to 28 February, and quarter
    // starts on 1 January, covering the current month and the two before it.
    const QDate first(today.year(), today.month(), 1);
    switch (period) {
    case Period::month: return {core::isoDay(first), {}};
    // The time is appended so that the bound names the end of the last day, not its start.
    case Period::prev: return {core::isoDay(first.addMonths(-1)), core::isoDay(first.addDays(-1)) + QStringLiteral("T23:59:59")};
    case Period::quarter: return {core::isoDay(first.addMonths(-2)), {}};
    case Period::all: return {};
    }
    return {};
}

QVariantMap phoneQuery(const QString& locationId, int page, const QString& status)
{
    QVariantMap q{{QStringLiteral("page"), page}, {QStringLiteral("limit"), 30}};
    if (!locationId.isEmpty()) q.insert(QStringLiteral("locationId"), locationId);
    if (!status.isEmpty()) q.insert(QStringLiteral("status"), status);
    return q;
}

QVariantMap desktopQuery(const QString& locationId, const QString& status, const QString& supplierId,
                         const QString& search, Period period, const QDate& today)
{
    QVariantMap q{{QStringLiteral("page"), 1}, {QStringLiteral("limit"), 200}};
    if (!locationId.isEmpty()) q.insert(QStringLiteral("locationId"), locationId);
    if (!status.isEmpty()) q.insert(QStringLiteral("status"), status);
    if (!supplierId.isEmpty()) q.insert(QStringLiteral("supplierId"), supplierId);
    if (!search.trimmed().isEmpty()) q.insert(QStringLiteral("search"), search.trimmed());
    // An open bound comes back as an empty text and adds no key, so Period::all puts no date limit
    // on the query.
    const DayRange range = periodRange(period, today);
    if (!range.from.isEmpty()) q.insert(QStringLiteral("from"), range.from);
    if (!range.to.isEmpty()) q.insert(QStringLiteral("to"), range.to);
    return q;
}

QString dayOf(const QJsonValue& value)
{
    const QString t = core::jsonText(value);
    // Formats are tried in turn, from a stamp with milliseconds down to a bare date, which is
    // shown as it is with no zone conversion.
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
    if (!at.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid()) return {};
        return core::dottedDay(d);
    }
    // Converting to local time first can change the day: 2025-03-14T20:30:00Z is already
    // 15.03.2025 at UTC+5.
    return core::dottedDay(at.toLocalTime().date());
}

}  // namespace purchasing
