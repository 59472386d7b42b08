/*
 * Reads a sale's JSON and works out what the sales screens show and what the return, exchange and
 * undo requests send; it performs no request itself. The free functions compute afresh from the
 * record on each call. The three forms copy their lines once, on construction, and from then on
 * change only quantities, ticks and choices, so a sale that has changed needs a new form. Units
 * already returned are subtracted from or listed against the items by id, with ids compared as
 * text. A form's intent() is the request without its client id, that id is derived from it, and
 * body() joins the two.
 */
#include "sales/sale_rules.h"

#include "core/api_client.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/dates.h"
#include "till/receipt.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sales {

namespace {

// Gives the key itself, not a translated text: saleStatus passes keys on for the caller to look
// up.
QString key(const char* k) { return QString::fromLatin1(k); }
using core::t;

// An absent key reads as undefined and an explicit null as null; both count as missing. An empty
// text or a 0 does not.
bool missing(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// A number truncated toward zero, within the range of an int.
int truncated(double value)
{
    // Converting a double outside the range of an int is undefined behaviour, so NaN, infinities
    // and both ends are dealt with before the cast. For example -2.7 gives -2, 3e9 gives the
    // largest int and NaN gives 0.
    if (!std::isfinite(value)) return 0;
    const double whole = std::trunc(value);
    if (whole >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (whole <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(whole);
}

// The text of a value that is read as a date: a text as it is, anything
// else its JSON text.
QString textForm(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    // The empty text is what lets pendingRow leave out the line of an entry without an error.
    if (missing(v)) return {};
    return core::jsonText(v);
}

// None stands both for a missing value and for one that does not parse. The fallback is the
// caller's choice: the current time, another field or nothing.
std::optional<QDateTime> localMoment(const QJsonValue& v)
{
    if (missing(v)) return std::nullopt;
    const std::optional<QDateTime> at = kit::parseDate(textForm(v));
    if (!at) return std::nullopt;
    return at->toLocalTime();
}

// A value of another type becomes an empty object, so a lookup chained onto the result finds
// undefined and needs no check of its own.
QJsonObject objectAt(const QJsonObject& o, const char* k)
{
    const QJsonValue v = o.value(QLatin1String(k));
    return v.isObject() ? v.toObject() : QJsonObject();
}

QString paymentMethodIdOf(const QJsonObject& method) { return idText(method.value(QLatin1String("id"))); }

// Units returned so far per order item id.
QHash<QString, int> returnedSoFar(const QJsonObject& sale)
{
    QHash<QString, int> out;
    for (const QJsonObject& ret : core::objectsOf(sale.value(QLatin1String("returns"))))
        for (const QJsonObject& entry : core::objectsOf(ret.value(QLatin1String("items")))) {
            const QString id = idText(entry.value(QLatin1String("orderItemId")));
            // An item can occur in several returns, so its units are added up: entries of 1 and 2
            // for one id give 3. The operator[] starts a new id at 0.
            out[id] += truncated(core::boundedQuantity(core::asNum(entry.value(QLatin1String("quantity")))));
        }
    return out;
}

}  // namespace

// Used for both the item's id and the return entry's orderItemId, so that the two meet under the
// same hash key whatever JSON type they came in.
QString idText(const QJsonValue& value)
{
    if (missing(value)) return QStringLiteral("null");
    if (value.isString()) return value.toString();
    return core::jsonText(value);
}

// ---- Sales list ------------------------------------------------------------

bool isReturnedSale(const QJsonObject& sale)
{
    // A status that is absent or not a text reads as "" here, so such a sale counts as not
    // returned.
    const QString status = sale.value(QLatin1String("status")).toString();
    return status == QLatin1String("returned") || status == QLatin1String("partial_return");
}

SaleStatus saleStatus(const QString& status)
{
    if (status == QLatin1String("completed") || status == QLatin1String("delivered"))
        return {key("home_st_completed"), StatusTone::success};
    if (status == QLatin1String("returned")) return {key("home_st_returned"), StatusTone::danger};
    if (status == QLatin1String("partial_return")) return {key("home_st_partial_return"), StatusTone::warning};
    if (status == QLatin1String("canceled") || status == QLatin1String("cancelled"))
        return {key("home_st_canceled"), StatusTone::neutral};
    if (status == QLatin1String("draft")) return {key("home_st_draft"), StatusTone::neutral};
    // Any status not named above, the empty one included, takes the pending look, so a caller
    // always gets a usable key and tone.
    return {key("home_st_pending"), StatusTone::info};
}

QString salePaymentLabel(const QJsonObject& sale)
{
    const QList<QJsonObject> payments = core::objectsOf(sale.value(QLatin1String("payments")));
    // Whether there are payments, and whether there are several, is decided on the raw array. The
    // list of records is tested separately, since first() must not be called on an empty list.
    const QJsonArray raw = sale.value(QLatin1String("payments")).toArray();
    if (raw.isEmpty()) return {};
    if (raw.size() > 1) return t("pm_mixed");
    const QJsonObject method = payments.isEmpty() ? QJsonObject() : objectAt(payments.first(), "paymentMethod");
    const QString type = method.value(QLatin1String("type")).toString();
    // Just these three types have a text key built from their name; for another type the method's
    // own name is shown.
    if (type == QLatin1String("cash") || type == QLatin1String("card") || type == QLatin1String("transfer"))
        return core::tr(QStringLiteral("pm_") + type);
    return core::jsonText(method.value(QLatin1String("name")));
}

SalesCounts salesCounts(const QList<QJsonObject>& sales)
{
    SalesCounts c;
    c.all = int(sales.size());
    for (const QJsonObject& s : sales)
        if (isReturnedSale(s)) ++c.returns;
    // Paid means "not returned" here, whatever else the status is, so drafts and canceled sales
    // are in it too. With 10 sales of which 3 are returned or partly returned, it is 7. shownSales
    // splits the same way, which keeps the chips equal to the rows.
    c.paid = c.all - c.returns;
    return c;
}

QList<QJsonObject> shownSales(const QList<QJsonObject>& sales, const QString& filter, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject& s : sales) {
        const bool returned = isReturnedSale(s);
        // Only "returns" and "paid" hold anything back; "all", or any other filter text, lets
        // every sale through to the search.
        if (filter == QLatin1String("returns") && !returned) continue;
        if (filter == QLatin1String("paid") && returned) continue;
        if (!needle.isEmpty()) {
            // The fields are joined with spaces into one lower-case text, so a search can also
            // span the number and the name that follows it. The needle was lower-cased as well,
            // which makes the match ignore case.
            const QString hay = (core::jsonText(s.value(QLatin1String("number"))) + QLatin1Char(' ') +
                                 core::jsonText(s.value(QLatin1String("customerName"))) + QLatin1Char(' ') +
                                 core::jsonText(objectAt(s, "customer").value(QLatin1String("name"))))
                                    .toLower();
            if (!hay.contains(needle)) continue;
        }
        out << s;
    }
    return out;
}

QList<QJsonObject> salesOfAnswer(const QJsonValue& answer)
{
    // A bare array is accepted as well as the object with "data".
    if (answer.isArray()) return core::objectsOf(answer);
    return core::objectsOf(answer.toObject().value(QLatin1String("data")));
}

QList<QJsonObject> queuedSales(const QList<QJsonObject>& outbox)
{
    QList<QJsonObject> out;
    // The mere presence of "_kind" excludes an entry, whatever its value.
    for (const QJsonObject& e : outbox)
        if (!e.contains(QLatin1String("_kind"))) out << e;
    return out;
}

PendingRow pendingRow(const QJsonObject& entry, const QString& currency, const QDateTime& now)
{
    PendingRow row;
    row.clientId = core::jsonText(entry.value(QLatin1String("clientId")));
    const QJsonObject meta = objectAt(entry, "_meta");
    // This title is for a sale; a non-empty kind below replaces it, as shift entries take their
    // cash from the entry and not from "_meta".
    row.title = core::formatMoney(core::asNum(meta.value(QLatin1String("total"))), currency);
    // A refused shift opening or closing: what it was and its cash.
    const QString kind = entry.value(QLatin1String("_kind")).toString();
    // Only "shift_open" is compared. Every other non-empty kind is shown as a closing with its
    // counted cash, so a new kind of entry would need its own branch here.
    if (kind == QLatin1String("shift_open"))
        row.title = core::tr(QStringLiteral("open_shift")) + QStringLiteral(" · ")
                    + core::formatMoney(core::asNum(entry.value(QLatin1String("openingCash"))), currency);
    else if (!kind.isEmpty())
        row.title = core::tr(QStringLiteral("st_shift_close")) + QStringLiteral(" · ")
                    + core::formatMoney(core::asNum(entry.value(QLatin1String("countedCash"))), currency);
    const std::optional<QDateTime> at = localMoment(entry.value(QLatin1String("occurredAt")));
    // The moment is always the first line, with the current time standing in when it does not
    // read. The goods and the error follow only when not empty, so a row has one to three lines.
    row.lines << core::formatDateTime(at.value_or(now));
    QStringList what;
    for (const QJsonValue& v : meta.value(QLatin1String("lines")).toArray()) {
        const QString line = v.isString() ? v.toString() : core::jsonText(v);
        if (!line.isEmpty()) what << line;
    }
    if (!what.isEmpty()) row.lines << what.join(QStringLiteral(", "));
    const QString error = textForm(entry.value(QLatin1String("_error")));
    if (!error.isEmpty()) row.lines << error;
    return row;
}

QString dismissNoteKey(const QList<QJsonObject>& rejected, const QString& clientId)
{
    // The warning about lost cash needs both the same client id and the closing kind. An id that
    // is not in the list gets the general question.
    for (const QJsonObject& entry : rejected)
        if (core::jsonText(entry.value(QLatin1String("clientId"))) == clientId
            && entry.value(QLatin1String("_kind")).toString() == QLatin1String("shift_close"))
            return QStringLiteral("rejected_close_dismiss");
    return QStringLiteral("fl_held_device_only");
}

SaleRow saleRow(const QJsonObject& sale, const QDateTime& now)
{
    SaleRow row;
    row.title = core::jsonText(sale.value(QLatin1String("number")));
    const QString customer = core::jsonText(sale.value(QLatin1String("customerName")));
    if (!customer.isEmpty()) row.title += QStringLiteral(" · ") + customer;
    row.subtitle = core::formatDateTime(saleMoment(sale).value_or(now));
    // Only a complete return greys the total; "partial_return" leaves it as it is, although
    // isReturnedSale counts both.
    row.greyTotal = sale.value(QLatin1String("status")).toString() == QLatin1String("returned");
    return row;
}

QString saleCustomerName(const QJsonObject& sale)
{
    // The nested customer record wins over the flat name here, while saleRow reads the flat name
    // alone.
    const QString name = core::jsonText(objectAt(sale, "customer").value(QLatin1String("name")));
    if (!name.isEmpty()) return name;
    return core::jsonText(sale.value(QLatin1String("customerName")));
}

std::optional<QDateTime> saleMoment(const QJsonObject& sale)
{
    // An unreadable closedAt falls through to createdAt just like a missing one; saleDateOf is
    // stricter.
    if (auto closed = localMoment(sale.value(QLatin1String("closedAt")))) return closed;
    return localMoment(sale.value(QLatin1String("createdAt")));
}

// ---- Sale detail -----------------------------------------------------------

DetailLayout detailLayout(bool loaded, bool isPc, int width)
{
    // The order of the tests matters. A desktop-wide window with 650 for the screen gives the
    // card, 700 to 899 gives the phone layout, and from 900 the page is used whether or not the
    // window is desktop-wide.
    if (!loaded) return DetailLayout::phone;
    if (isPc && width < 700) return DetailLayout::card;
    if (width >= 900) return DetailLayout::page;
    return DetailLayout::phone;
}

QList<SaleReturnEntry> saleReturns(const QJsonObject& sale, const QDateTime& now)
{
    QList<SaleReturnEntry> out;
    for (const QJsonObject& r : core::objectsOf(sale.value(QLatin1String("returns"))))
        out << SaleReturnEntry{localMoment(r.value(QLatin1String("createdAt"))).value_or(now),
                               core::asNum(r.value(QLatin1String("total")))};
    return out;
}

bool isReturnable(const QJsonObject& sale)
{
    // The status is tested first, so a sale marked "returned" is refused even when its quantities
    // would leave units over.
    return sale.value(QLatin1String("status")).toString() != QLatin1String("returned") && !returnableLines(sale).isEmpty();
}

bool hasReturns(const QJsonObject& sale) { return !sale.value(QLatin1String("returns")).toArray().isEmpty(); }

bool saleWriteWaiting(const QList<QJsonObject>& queue, const QString& saleId)
{
    // Without an id the prefix would be "/sales//", which names no sale.
    if (saleId.isEmpty()) return false;
    // The closing slash keeps sale 12 from matching "/sales/123/return". The id goes through
    // pathSegment as in the forms' path(), so both sides are encoded alike.
    const QString below = QStringLiteral("/sales/") + core::pathSegment(saleId) + QLatin1Char('/');
    for (const QJsonObject& entry : queue)
        if (entry.value(QLatin1String("path")).toString().startsWith(below)) return true;
    return false;
}

QSet<QString> salesWithWritesWaiting(const QList<QJsonObject>& queue)
{
    const QString prefix = QStringLiteral("/sales/");
    QSet<QString> out;
    for (const QJsonObject& entry : queue) {
        const QString path = entry.value(QLatin1String("path")).toString();
        if (!path.startsWith(prefix)) continue;
        const qsizetype end = path.indexOf(QLatin1Char('/'), prefix.size());
        // Covers two cases at once: no further slash (-1) and an empty id (the slash directly
        // after the prefix). For "/sales/12/return" the prefix is 7 long and the slash is at 9,
        // which leaves "12".
        if (end <= prefix.size()) continue;
        // Decoded, so that the set can be asked with plain ids and not with their path form.
        out.insert(QUrl::fromPercentEncoding(path.mid(prefix.size(), end - prefix.size()).toUtf8()));
    }
    return out;
}

double paidSum(const QJsonObject& sale)
{
    double sum = 0;
    for (const QJsonObject& p : core::objectsOf(sale.value(QLatin1String("payments")))) {
        // A tendered amount of 0 is used as 0; only a missing or null one gives way to the amount.
        const QJsonValue tendered = p.value(QLatin1String("tenderedAmount"));
        sum += core::asNum(missing(tendered) ? p.value(QLatin1String("amount")) : tendered);
    }
    return sum;
}

bool isBouquetItem(const QJsonObject& item)
{
    const QJsonValue product = item.value(QLatin1String("product"));
    if (!product.isObject()) return false;
    const QJsonObject p = product.toObject();
    return p.value(QLatin1String("productType")).toString() == QLatin1String("composite") && !missing(p.value(QLatin1String("id")));
}

QList<QJsonObject> saleItems(const QJsonObject& sale)
{
    // Every entry keeps its place, also one that is not a record.
    QList<QJsonObject> out;
    for (const QJsonValue& v : sale.value(QLatin1String("items")).toArray()) out << v.toObject();
    return out;
}

// ---- Returns ---------------------------------------------------------------

QList<ReturnableLine> returnableLines(const QJsonObject& sale)
{
    const QHash<QString, int> returned = returnedSoFar(sale);
    QList<ReturnableLine> out;
    for (const QJsonValue& value : sale.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const QJsonValue variant = item.value(QLatin1String("variantId"));
        // The return and exchange requests name a variant for each line, so an item without one is
        // not offered.
        if (missing(variant)) continue;
        const double quantity = core::asNum(item.value(QLatin1String("quantity")));
        const QString id = idText(item.value(QLatin1String("id")));
        // Computed in 64 bits because the subtraction could leave the range of an int if the
        // returned count were negative. With 5 sold and 2 returned, 3 are left; an item with
        // nothing left gets no line, so maxQty is at least 1.
        const qint64 left = qint64(truncated(core::boundedQuantity(quantity))) - returned.value(id, 0);
        if (left <= 0) continue;
        ReturnableLine line;
        line.orderItemId = id;
        line.variantId = idText(variant);
        line.title = till::saleItemTitle(item);
        line.maxQty = int(std::min<qint64>(left, std::numeric_limits<int>::max()));
        // Divides by the quantity sold, not by what is left, so earlier returns do not change the
        // price per unit. A total of 90 for 3 units gives 30 each, also when one of them is
        // already back. The test avoids dividing by zero.
        line.unitRefund = quantity == 0 ? 0.0 : core::asNum(item.value(QLatin1String("total"))) / quantity;
        out << line;
    }
    return out;
}

QList<ReturnedLine> returnedLines(const QJsonObject& sale)
{
    const QHash<QString, int> returned = returnedSoFar(sale);
    QList<ReturnedLine> out;
    for (const QJsonValue& value : sale.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString id = idText(item.value(QLatin1String("id")));
        // Walks the items and not the returns, which gives item order and one line per item
        // however many returns it had. A returned id that matches no item is left out.
        const int qty = returned.value(id, 0);
        if (qty > 0) out << ReturnedLine{id, till::saleItemTitle(item), qty};
    }
    return out;
}

const QStringList& returnReasons()
{
    // These texts go into the request as they are, and setReason accepts no others.
    static const QStringList reasons{QStringLiteral("not_satisfied"), QStringLiteral("defective"),
                                     QStringLiteral("wrong_item"), QStringLiteral("other")};
    return reasons;
}

std::optional<QString> initialRefundMethod(const QJsonObject& sale, const QList<QJsonObject>& methods)
{
    const QJsonArray payments = sale.value(QLatin1String("payments")).toArray();
    if (!payments.isEmpty()) {
        const QJsonValue id = payments.first().toObject().value(QLatin1String("paymentMethodId"));
        // Once the sale has a payment, only the first one counts: without a method id the result
        // is none, and the shop's methods are not tried.
        if (missing(id)) return std::nullopt;
        return idText(id);
    }
    if (!methods.isEmpty()) return paymentMethodIdOf(methods.first());
    return std::nullopt;
}

ReturnForm::ReturnForm(const QJsonObject& sale, const QList<QJsonObject>& methods, Kind kind)
    : kind_(kind), saleId_(idText(sale.value(QLatin1String("id")))), lines_(returnableLines(sale)),
      refundMethodId_(initialRefundMethod(sale, methods))
{
    // The page can start at the maximum because nothing counts until it is ticked; the dialog has
    // no ticks, so there a quantity of 0 is what keeps a line out.
    for (const ReturnableLine& line : lines_) qty_.insert(line.orderItemId, kind_ == Kind::page ? line.maxQty : 0);
    if (kind_ == Kind::page && lines_.size() == 1) picked_.insert(lines_.first().orderItemId);
}

void ReturnForm::setQty(const QString& orderItemId, int qty)
{
    // An unknown id matches no line and changes nothing. std::clamp needs its lower bound not
    // above the upper one, which holds as maxQty is at least 1. On the page, with a maximum of 3,
    // 0 becomes 1 and 5 becomes 3.
    for (const ReturnableLine& line : lines_)
        if (line.orderItemId == orderItemId) qty_.insert(orderItemId, std::clamp(qty, minQty(), line.maxQty));
}

bool ReturnForm::isPicked(const QString& orderItemId) const { return picked_.contains(orderItemId); }

void ReturnForm::setPicked(const QString& orderItemId, bool picked)
{
    // The id is not checked against the lines. A foreign one has no effect on the refund or the
    // request, since those walk the lines and ask for each.
    if (picked)
        picked_.insert(orderItemId);
    else
        picked_.remove(orderItemId);
}

std::optional<bool> ReturnForm::allPicked() const
{
    int n = 0;
    for (const ReturnableLine& line : lines_)
        if (picked_.contains(line.orderItemId)) ++n;
    // Tested before the comparison with the size, so a form without lines reads as unticked and
    // not as all ticked. Two of three lines ticked gives none, the mixed state.
    if (n == 0) return false;
    if (n == lines_.size()) return true;
    return std::nullopt;
}

void ReturnForm::toggleAll()
{
    // Compared with a filled optional on purpose: a plain test of the optional would also pass for
    // a contained false. The mixed state goes on to tick everything.
    if (allPicked() == std::optional<bool>(true)) {
        picked_.clear();
        return;
    }
    for (const ReturnableLine& line : lines_) picked_.insert(line.orderItemId);
}

void ReturnForm::setReason(const QString& reason)
{
    if (returnReasons().contains(reason)) reason_ = reason;
}

bool ReturnForm::counts(const ReturnableLine& line) const
{
    // The refund and the request both ask this, so the money shown and the lines sent cover the
    // same selection.
    return kind_ == Kind::dialog || picked_.contains(line.orderItemId);
}

double ReturnForm::refund() const
{
    double sum = 0;
    // Rounding is left out so that errors do not add up: 2 of 3 units from a line of 100 give
    // 66.666…, not twice a rounded 33.33.
    for (const ReturnableLine& line : lines_)
        if (counts(line)) sum += line.unitRefund * qty(line.orderItemId);
    return sum;
}

QString ReturnForm::path() const { return QStringLiteral("/sales/") + core::pathSegment(saleId_) + QStringLiteral("/return"); }

QJsonObject ReturnForm::body() const
{
    QJsonObject body = intent();
    // Added last and outside intent(), because the id is derived from the intent and must not be
    // part of its own input.
    body.insert(QStringLiteral("clientId"), clientId());
    return body;
}

QJsonObject ReturnForm::intent() const
{
    QJsonArray items;
    for (const ReturnableLine& line : lines_) {
        const int q = qty(line.orderItemId);
        // Drops the page's unticked lines and the dialog's lines at 0, so each item sent has a
        // quantity of at least 1.
        if (!counts(line) || q <= 0) continue;
        items.append(QJsonObject{{QStringLiteral("orderItemId"), line.orderItemId},
                                 {QStringLiteral("variantId"), line.variantId},
                                 {QStringLiteral("quantity"), q}});
    }
    QJsonObject body{{QStringLiteral("reason"), reason_}, {QStringLiteral("items"), items}};
    // Without a method the field is left out, not sent as null.
    if (refundMethodId_) body.insert(QStringLiteral("refundMethodId"), *refundMethodId_);
    return body;
}

ReturnCalc returnCalc(const QJsonObject& sale, double refund)
{
    ReturnCalc c;
    c.refund = refund;
    c.saleTotal = core::asNum(sale.value(QLatin1String("total")));
    for (const QJsonObject& r : core::objectsOf(sale.value(QLatin1String("returns"))))
        c.returnedBefore += core::asNum(r.value(QLatin1String("total")));
    const double left = c.saleTotal - c.returnedBefore - refund;
    // With a total of 100, 30 returned before and a refund of 50, 20 is left; a refund of 80 would
    // give -10 and shows 0. The inner maximum keeps the upper bound from falling below 0 for a
    // negative total.
    c.left = std::min(std::max(left, 0.0), std::max(c.saleTotal, 0.0));
    return c;
}

std::optional<QDateTime> saleDateOf(const QJsonObject& sale)
{
    const QJsonValue saleDate = sale.value(QLatin1String("saleDate"));
    // The field is chosen before it is parsed, so a saleDate that is present but unreadable gives
    // none and createdAt is not tried.
    return localMoment(missing(saleDate) ? sale.value(QLatin1String("createdAt")) : saleDate);
}

// ---- Exchange --------------------------------------------------------------

ExchangeForm::ExchangeForm(const QJsonObject& sale, const QList<QJsonObject>& methods)
    : saleId_(idText(sale.value(QLatin1String("id")))), lines_(returnableLines(sale))
{
    for (const ReturnableLine& line : lines_) back_.insert(line.orderItemId, 0);
    // Both directions start at the shop's first method; the sale's own payment is not considered,
    // unlike for a plain return. Without methods both stay none.
    if (!methods.isEmpty()) payMethodId_ = refundMethodId_ = paymentMethodIdOf(methods.first());
}

void ExchangeForm::setBack(const QString& orderItemId, int qty)
{
    for (const ReturnableLine& line : lines_)
        if (line.orderItemId == orderItemId) back_.insert(orderItemId, std::clamp(qty, 0, line.maxQty));
}

void ExchangeForm::add(const core::ItemPtr& item)
{
    // A null item is refused here, which is why newTotal and intent can use the pointers of the
    // entries without a check.
    if (!item) return;
    // Entries are merged by variant, so the list holds at most one per variant.
    for (NewItem& entry : new_)
        if (entry.item->variantId == item->variantId) {
            // At the largest int the count stays as it is, because signed overflow is undefined
            // behaviour.
            if (entry.qty < std::numeric_limits<int>::max()) ++entry.qty;
            return;
        }
    new_ << NewItem{item, 1};
}

void ExchangeForm::setNewQty(int index, int qty)
{
    if (index < 0 || index >= new_.size()) return;
    if (qty <= 0) {
        // Later entries move up by one, so an index the caller kept from before may now name
        // another entry.
        new_.removeAt(index);
        return;
    }
    // The stepper stops at 999; an entry picked past it may only come down.
    const int cap = std::max(kMaxNewQty, new_[index].qty);
    // The cap follows the present quantity: at 1200, a request for 1300 stays at 1200, and 1100 is
    // taken and becomes the new cap. Once the entry is at or below 999, the usual limit applies
    // again.
    new_[index].qty = std::min(qty, cap);
}

double ExchangeForm::backTotal() const
{
    double sum = 0;
    for (const ReturnableLine& line : lines_) sum += line.unitRefund * back(line.orderItemId);
    return sum;
}

double ExchangeForm::newTotal() const
{
    double sum = 0;
    for (const NewItem& entry : new_) sum += entry.item->price * entry.qty;
    return sum;
}

bool ExchangeForm::canSubmit() const
{
    // An exchange needs both sides, something new and something given back. The amounts play no
    // part, so an even swap can be submitted.
    if (new_.isEmpty()) return false;
    for (const ReturnableLine& line : lines_)
        if (back(line.orderItemId) > 0) return true;
    return false;
}

void ExchangeForm::chooseMethod(const QString& id)
{
    // A difference of exactly 0 falls on the refund side, as in shownMethodId, so the choice made
    // is the one then shown.
    if (diff() > 0)
        payMethodId_ = id;
    else
        refundMethodId_ = id;
}

QString ExchangeForm::path() const { return QStringLiteral("/sales/") + core::pathSegment(saleId_) + QStringLiteral("/exchange"); }

QJsonObject ExchangeForm::body() const
{
    QJsonObject body = intent();
    body.insert(QStringLiteral("clientId"), clientId());
    return body;
}

QJsonObject ExchangeForm::intent() const
{
    QJsonArray returnItems;
    for (const ReturnableLine& line : lines_) {
        const int q = back(line.orderItemId);
        if (q <= 0) continue;
        returnItems.append(QJsonObject{{QStringLiteral("orderItemId"), line.orderItemId},
                                       {QStringLiteral("variantId"), line.variantId},
                                       {QStringLiteral("quantity"), q}});
    }
    QJsonArray newItems;
    for (const NewItem& entry : new_)
        newItems.append(QJsonObject{{QStringLiteral("variantId"), entry.item->variantId},
                                    {QStringLiteral("quantity"), entry.qty},
                                    {QStringLiteral("unitPrice"), entry.item->price}});
    QJsonObject body{{QStringLiteral("returnItems"), returnItems}, {QStringLiteral("newItems"), newItems}};
    // At most one method is sent, the one for the direction the money goes. With 50 given back and
    // 80 taken, d is 30 and the pay method goes along; an even exchange names none.
    const double d = diff();
    if (d > 0 && payMethodId_) body.insert(QStringLiteral("paymentMethodId"), *payMethodId_);
    if (d < 0 && refundMethodId_) body.insert(QStringLiteral("refundMethodId"), *refundMethodId_);
    return body;
}

QList<core::ItemPtr> pickerMatches(const QList<core::ItemPtr>& items, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    QList<core::ItemPtr> out;
    for (const core::ItemPtr& item : items) {
        if (!item->matches(needle)) continue;
        out << item;
        // Checked after the append, so the list ends at exactly 60 and the remaining items are not
        // examined.
        if (out.size() == 60) break;
    }
    return out;
}

// ---- Undo return -----------------------------------------------------------

UndoForm::UndoForm(const QJsonObject& sale)
    : saleId_(idText(sale.value(QLatin1String("id")))), lines_(returnedLines(sale))
{
    // Starts at everything returned, so a form with lines can be submitted at once and undoes the
    // whole return unless quantities are lowered.
    for (const ReturnedLine& line : lines_) qty_.insert(line.orderItemId, line.quantity);
}

void UndoForm::setQty(const QString& orderItemId, int qty)
{
    // The upper bound is what was returned over all returns of the sale, so an undo cannot ask for
    // more than came back.
    for (const ReturnedLine& line : lines_)
        if (line.orderItemId == orderItemId) qty_.insert(orderItemId, std::clamp(qty, 0, line.quantity));
}

bool UndoForm::canSubmit() const
{
    for (const ReturnedLine& line : lines_)
        if (qty(line.orderItemId) > 0) return true;
    return false;
}

QString UndoForm::path() const { return QStringLiteral("/sales/") + core::pathSegment(saleId_) + QStringLiteral("/undo-return"); }

QJsonObject UndoForm::body() const
{
    QJsonObject body = intent();
    body.insert(QStringLiteral("clientId"), clientId());
    return body;
}

QJsonObject UndoForm::intent() const
{
    QJsonArray items;
    for (const ReturnedLine& line : lines_) {
        const int q = qty(line.orderItemId);
        // Lines lowered to 0 are left out. The item id and quantity are enough here; unlike a
        // return, an undo sends no variant.
        if (q > 0)
            items.append(QJsonObject{{QStringLiteral("orderItemId"), line.orderItemId}, {QStringLiteral("quantity"), q}});
    }
    return QJsonObject{{QStringLiteral("items"), items}};
}

}  // namespace sales
