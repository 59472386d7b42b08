// Cash-register shifts and the shop's expenses and incomes on the
// development server: the shift list and detail with their cash figures
// worked out from the shop's records (sales and their refunds, payments
// taken on orders, expenses and incomes booked on the shift, suppliers paid
// from it), closing with a count, and the expense records with their month
// summary and categories.
//
// Seeded rows may give their times relative to now, so the demo always has
// recent history: a shift's "openedHoursAgo"/"closedHoursAgo" and an
// expense's "daysAgo" become "openedAt"/"closedAt" and "date" on first use.

#include "dev_api.h"
#include "dev_ledger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace testsupport {

namespace {

// Ids and codes are compared as text throughout, so a number becomes its shortest form within 15
// significant digits: 12.5 gives "12.5" and 7 gives "7". Null, booleans and missing fields give an
// empty string, which callers treat as not set.
QString text(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// Takes an amount sent either as a JSON number or as text such as " 12.5 ". Missing, null or
// unparsable values, "12,5" among them, come out as 0.
double number(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : v.toString().trimmed().toDouble(); }

// Just the exact status "open" counts; a row with no status or any other one is treated as closed.
bool isOpen(const QJsonObject& shift) { return text(shift.value(QLatin1String("status"))) == QLatin1String("open"); }

// One fixed-width UTC form with milliseconds, so that comparing two such strings as text also
// compares them in time.
QString utc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Turns the seeded relative times of a shop's rows into real ones (a row
// loses its relative field once converted).
void settle(DevApi& api, const QString& orgId)
{
    // Read once, so that rows seeded relative to each other keep their distances exactly.
    const QDateTime now = api.now();
    for (QJsonObject& s : api.rowsOf(orgId, QStringLiteral("shifts"))) {
        for (const auto& [from, to] : {std::pair{"openedHoursAgo", "openedAt"}, std::pair{"closedHoursAgo", "closedAt"}}) {
            // Rows already converted, and rows created by the routes, lack the relative field and
            // pass through untouched, which makes repeated calls harmless.
            if (!s.contains(QLatin1String(from))) continue;
            // Fractions of an hour count, since the product is cut to whole seconds only at the
            // end: 2.5 hours ago is -9000 seconds from now.
            s.insert(QLatin1String(to), utc(now.addSecs(qint64(-number(s.value(QLatin1String(from))) * 3600))));
            s.remove(QLatin1String(from));
        }
        // Must come after the conversion above, because "minutesIn" is counted from the opening
        // time and a freshly seeded shift has no "openedAt" until then.
        const QDateTime opened = QDateTime::fromString(text(s.value(QLatin1String("openedAt"))), Qt::ISODateWithMs);
        for (const char* list : {"orders", "expenseEntries"}) {
            QJsonArray entries = s.value(QLatin1String(list)).toArray();
            bool changed = false;
            // The array is a copy of the one in the shift. Assigning through the reference changes
            // that copy only, so it has to be put back into the shift afterwards.
            for (QJsonValueRef ref : entries) {
                QJsonObject entry = ref.toObject();
                if (!entry.contains(QLatin1String("minutesIn"))) continue;
                // Minutes are cut to whole ones before the multiplication, unlike the hours above:
                // 7.9 becomes 7 minutes, so 420 seconds after opening.
                entry.insert(QStringLiteral("createdAt"), utc(opened.addSecs(qint64(number(entry.value(QLatin1String("minutesIn")))) * 60)));
                entry.remove(QStringLiteral("minutesIn"));
                ref = entry;
                changed = true;
            }
            if (changed) s.insert(QLatin1String(list), entries);
        }
    }
    for (QJsonObject& e : api.rowsOf(orgId, QStringLiteral("expenses"))) {
        if (!e.contains(QLatin1String("daysAgo"))) continue;
        // Counted in local calendar days, so an expense with "daysAgo" 0 falls on the date the
        // shop's clock shows, even when the UTC date differs.
        const QDate day = now.toLocalTime().date().addDays(-qint64(number(e.value(QLatin1String("daysAgo")))));
        e.insert(QStringLiteral("date"), day.toString(Qt::ISODate));
        e.remove(QStringLiteral("daysAgo"));
    }
}

// The caller as {id, name}, read through the profile route.
QJsonObject whoCalls(DevApi& api, const DevApi::Call& c)
{
    // Runs a nested request through the same server while the calling handler is still at work.
    // The caller's own token is passed on, so the profile that answers is theirs.
    RecordedRequest me;
    me.method = "GET";
    me.path = QStringLiteral("/api/v1/auth/me");
    me.headers.insert("authorization", "Bearer " + c.token.toUtf8());
    const QJsonObject user = QJsonDocument::fromJson(api.handle(me).body).object();
    // The id comes from the call itself and only the name from the reply. If the reply has no
    // name, the key is left out, since inserting an undefined value into a QJsonObject adds
    // nothing.
    return {{QStringLiteral("id"), c.userId}, {QStringLiteral("name"), user.value(QLatin1String("name"))}};
}

// Builds the short {id, name} form that replies carry. An unknown id gives an empty object, which
// callers can test for.
QJsonObject locationRef(DevApi& api, const QString& orgId, const QString& locationId)
{
    for (const QJsonObject& l : api.rows(orgId, QStringLiteral("locations")))
        if (text(l.value(QLatin1String("id"))) == locationId)
            return {{QStringLiteral("id"), locationId}, {QStringLiteral("name"), l.value(QLatin1String("name"))}};
    return {};
}

// Shifts with their figures, all worked out from the records in one pass
// over the sales and the orders: the sales that arrived at the shift's
// location while it was open (paid in cash and otherwise), the cash taken
// there on orders, the refunds paid back in that time, the cash incomes and expenses
// booked on the shift and the suppliers paid from it, each a figure of its
// own with the entries it adds up. The expected cash is what the drawer
// should hold: opening cash, cash sales and cash taken on orders, less the
// cash refunds, expenses and supplier payments (plus cash incomes booked on
// the shift).
void withFigures(DevApi& api, const QString& orgId, QList<QJsonObject>& shifts)
{
    // What is gathered for one shift. An empty "until" means there is no upper bound, which is how
    // a shift that is still open takes in everything since its opening.
    struct Window {
        QString location, from, until, id;
        double cash = 0, other = 0, orderCash = 0, refundCash = 0, paidOut = 0, paidIn = 0, suppliers = 0;
        QJsonArray orders, entries, refunds;
    };
    // Kept in step with the shifts: one window for each, in the same order. The last loop pairs
    // them by index, so no shift may be skipped here.
    QList<Window> windows;
    for (QJsonObject& shift : shifts) {
        Window w;
        w.location = text(shift.value(QLatin1String("locationId")));
        if (!w.location.isEmpty()) shift.insert(QStringLiteral("location"), locationRef(api, orgId, w.location));
        w.from = text(shift.value(QLatin1String("openedAt")));
        // For an open shift a "closedAt" that happens to be in the row is ignored.
        w.until = isOpen(shift) ? QString() : text(shift.value(QLatin1String("closedAt")));
        w.id = text(shift.value(QLatin1String("id")));
        windows << w;
    }
    // Both ends are included, and times are compared as text, which needs them all in the same ISO
    // form. The location must match as well, so shifts running side by side at two points don't
    // share sales.
    const auto inWindow = [](const Window& w, const QString& location, const QString& at) {
        return location == w.location && at >= w.from && (w.until.isEmpty() || at <= w.until);
    };
    // Fetched once and used for sales, refunds and order payments alike, so that all three agree
    // on what counts as cash.
    const QSet<QString> cashIds = cashMethodIds(api, orgId);
    // Sales not marked "seeded" are numbered on from the sales history. With 40 history rows, sale
    // number 3 is shown as 43, while a seeded sale keeps the number it has.
    const int offset = int(api.rowsOf(orgId, QStringLiteral("salesHistory")).size());
    for (const QJsonObject& sale : saleRecords(api, orgId)) {
        const QString location = text(sale.value(QLatin1String("locationId")));
        // The time shown in the list: when the sale was rung up, or when it was recorded if that
        // is not given.
        QString at = text(sale.value(QLatin1String("occurredAt")));
        if (at.isEmpty()) at = text(sale.value(QLatin1String("createdAt")));
        // Booked on the shift open when it arrived: a sale rung up while the
        // server was away arrives after the openings and closings made before
        // it, whenever it was rung up.
        QString arrived = text(sale.value(QLatin1String("createdAt")));
        // Without a recorded arrival, the time it was rung up decides the shift.
        if (arrived.isEmpty()) arrived = at;
        // Worked out for each sale before looking at the windows, because a refund may fall in a
        // shift other than the one that took the sale.
        const QList<LedgerRefund> refunds = refundsOf(sale, cashIds);
        const int shown = int(number(sale.value(QLatin1String("number")))) + (sale.contains(QLatin1String("seeded")) ? 0 : offset);
        for (Window& w : windows) {
            if (inWindow(w, location, arrived)) {
                const LedgerTake take = takeOf(sale, cashIds);
                w.cash += take.cash;
                w.other += take.other;
                // The listed time may lie before the opening. A sale rung up at 09:50 that arrives
                // at 10:05 counts in the shift opened at 10:00, yet is listed at 09:50.
                w.orders.append(QJsonObject{{QStringLiteral("number"), shown},
                                            {QStringLiteral("cash"), take.cash},
                                            {QStringLiteral("total"), take.cash + take.other},
                                            {QStringLiteral("createdAt"), at}});
            }
            // A refund is booked on the shift open when it was paid back,
            // whenever its sale was made.
            for (const LedgerRefund& r : refunds) {
                // The location tested is that of the sale, while the time is that of the refund.
                if (!inWindow(w, location, r.at)) continue;
                // A refund not paid in cash is still listed, with 0 as its cash part, but leaves
                // the drawer figure alone.
                if (r.cash) w.refundCash += r.amount;
                w.refunds.append(QJsonObject{{QStringLiteral("number"), shown},
                                             {QStringLiteral("cash"), r.cash ? r.amount : 0.0},
                                             {QStringLiteral("amount"), r.amount},
                                             {QStringLiteral("createdAt"), r.at}});
            }
        }
    }
    // Payments taken on orders (an advance, the rest at completion) at the
    // order's point while its shift was open: listed with the order's
    // number beside the sales; what was paid in cash is in the drawer.
    for (const QJsonObject& order : api.rows(orgId, QStringLiteral("orders"))) {
        const QString location = text(order.value(QLatin1String("locationId")));
        // An order without a point belongs to no drawer. Left in, its empty location would equal
        // that of a shift that has none.
        if (location.isEmpty()) continue;
        for (const QJsonValue& value : order.value(QLatin1String("payments")).toArray()) {
            const QJsonObject payment = value.toObject();
            const QString status = text(payment.value(QLatin1String("status")));
            const QString at = text(payment.value(QLatin1String("createdAt")));
            // Payments without a time cannot be placed in a shift. A refunded payment is dropped
            // entirely instead of being listed and then taken off again.
            if (at.isEmpty() || status == QLatin1String("refunded") || status == QLatin1String("failed")) continue;
            const double amount = number(payment.value(QLatin1String("amount")));
            const bool cash = cashIds.contains(text(payment.value(QLatin1String("paymentMethodId"))));
            for (Window& w : windows) {
                if (!inWindow(w, location, at)) continue;
                // A payment by another method is listed with its full total but adds to no figure;
                // "nonCashSales" covers sales only.
                if (cash) w.orderCash += amount;
                w.orders.append(QJsonObject{{QStringLiteral("number"), order.value(QLatin1String("number"))},
                                            {QStringLiteral("cash"), cash ? amount : 0.0},
                                            {QStringLiteral("total"), amount},
                                            {QStringLiteral("createdAt"), at}});
            }
        }
    }
    for (const QJsonObject& e : api.rows(orgId, QStringLiteral("expenses"))) {
        const QString shiftId = text(e.value(QLatin1String("shiftId")));
        // Expenses are tied to a shift by its id and not by time. The empty check keeps unbooked
        // expenses from matching a shift row that has no id.
        if (shiftId.isEmpty()) continue;
        for (Window& w : windows) {
            if (w.id != shiftId) continue;
            // Any type other than "income", even a missing one, counts as money paid out. No
            // payment method is looked at: whatever is booked on a shift is taken to move its
            // cash.
            const bool income = text(e.value(QLatin1String("type"))) == QLatin1String("income");
            (income ? w.paidIn : w.paidOut) += number(e.value(QLatin1String("amount")));
            // Incomes raise the expected cash but get no entry, so "expenseEntries" adds up to the
            // expenses figure alone.
            if (income) continue;
            w.entries.append(QJsonObject{{QStringLiteral("category"), e.value(QLatin1String("category"))},
                                         {QStringLiteral("notes"), e.value(QLatin1String("notes"))},
                                         {QStringLiteral("amount"), e.value(QLatin1String("amount"))},
                                         {QStringLiteral("createdAt"), e.value(QLatin1String("createdAt"))}});
        }
    }
    // Only the sum is kept for suppliers; unlike expenses, their payments are not listed one by
    // one.
    for (const QJsonObject& p : api.rows(orgId, QStringLiteral("supplierPayments"))) {
        const QString shiftId = text(p.value(QLatin1String("shiftId")));
        for (Window& w : windows)
            if (!shiftId.isEmpty() && w.id == shiftId) w.suppliers += number(p.value(QLatin1String("amount")));
    }
    for (qsizetype i = 0; i < shifts.size(); ++i) {
        QJsonObject& shift = shifts[i];
        // Relies on the windows having been made in the order of the shifts.
        Window& w = windows[i];
        // Sales and order payments, and the refunds, in the order they were
        // taken or paid back.
        for (QJsonArray* list : {&w.orders, &w.refunds}) {
            // Sorted as a plain list of objects and then written back into the emptied array.
            QList<QJsonObject> taken;
            for (const QJsonValue& v : std::as_const(*list)) taken << v.toObject();
            // Stable, so entries with the same time stay as they were collected: sales before
            // order payments.
            std::stable_sort(taken.begin(), taken.end(), [](const QJsonObject& a, const QJsonObject& b) {
                return text(a.value(QLatin1String("createdAt"))) < text(b.value(QLatin1String("createdAt")));
            });
            *list = QJsonArray();
            for (const QJsonObject& t : std::as_const(taken)) list->append(t);
        }
        const double opening = number(shift.value(QLatin1String("openingCash")));
        // Each insert replaces what the row held, so the figures of a stored closed shift are
        // worked out afresh whenever it passes through here. Several figures go out under two
        // names with the same value.
        shift.insert(QStringLiteral("cashSales"), w.cash);
        shift.insert(QStringLiteral("cashSalesTotal"), w.cash);
        shift.insert(QStringLiteral("nonCashSales"), w.other);
        shift.insert(QStringLiteral("orderPaymentsTotal"), w.orderCash);
        shift.insert(QStringLiteral("refundsTotal"), w.refundCash);
        shift.insert(QStringLiteral("refundEntries"), w.refunds);
        shift.insert(QStringLiteral("expenses"), w.paidOut);
        shift.insert(QStringLiteral("expensesTotal"), w.paidOut);
        shift.insert(QStringLiteral("supplierPayments"), w.suppliers);
        shift.insert(QStringLiteral("supplierPaymentsTotal"), w.suppliers);
        // For example, opening 100, cash sales 250, order cash 40, refunds 30, income 20, expenses
        // 50 and suppliers 60 give 100 + 250 + 40 - 30 + 20 - 50 - 60 = 270.
        shift.insert(QStringLiteral("expectedCash"),
                     opening + w.cash + w.orderCash - w.refundCash + w.paidIn - w.paidOut - w.suppliers);
        // Counts list entries and not distinct orders: an order paid in two parts within the shift
        // adds 2.
        shift.insert(QStringLiteral("ordersCount"), w.orders.size());
        shift.insert(QStringLiteral("orders"), w.orders);
        shift.insert(QStringLiteral("expenseEntries"), w.entries);
        // A seeded closed shift is counted as its "countedOffset" says (a
        // shortage below 0, a surplus above), else exactly.
        if (!isOpen(shift) && !shift.contains(QLatin1String("countedCash")))
            shift.insert(QStringLiteral("countedCash"), number(shift.value(QLatin1String("expectedCash")))
                                                            + number(shift.value(QLatin1String("countedOffset"))));
        // Seeding detail that must not show in replies.
        shift.remove(QStringLiteral("countedOffset"));
    }
}

// Takes the shift by value, so the figures land on a copy and the stored row changes only if the
// caller writes the result back.
QJsonObject withFigures(DevApi& api, const QString& orgId, QJsonObject shift)
{
    QList<QJsonObject> one{shift};
    withFigures(api, orgId, one);
    return one.first();
}

// Points into the live list, so changes made through it are stored. The pointer holds only as long
// as nothing is added to or removed from that collection. Null means no row has the id.
QJsonObject* findRow(DevApi& api, const QString& orgId, const QString& collection, const QString& id)
{
    for (QJsonObject& row : api.rowsOf(orgId, collection))
        if (text(row.value(QLatin1String("id"))) == id) return &row;
    return nullptr;
}

// Rows newest first: by their day, then by when they were written.
void newestFirst(QList<QJsonObject>& rows, const char* dayKey)
{
    std::stable_sort(rows.begin(), rows.end(), [dayKey](const QJsonObject& a, const QJsonObject& b) {
        const QString da = text(a.value(QLatin1String(dayKey)));
        const QString db = text(b.value(QLatin1String(dayKey)));
        // For shifts the key is the full opening time, so the second test matters only when two
        // opened at the same instant. For expenses it orders the records of one day.
        if (da != db) return da > db;
        return text(a.value(QLatin1String("createdAt"))) > text(b.value(QLatin1String("createdAt")));
    });
}

QList<QJsonObject> pageOf(const DevApi::Call& c, const QList<QJsonObject>& rows)
{
    // Pages count from 1, and a missing, negative or unreadable page means the first.
    const int page = std::max(1, c.query(QStringLiteral("page")).toInt());
    int limit = c.query(QStringLiteral("limit")).toInt();
    if (limit <= 0) limit = 20;
    // Page 3 with a limit of 20 skips 40 rows and takes the next 20. A page past the end is empty,
    // not an error. The product is made in qsizetype so that large page numbers don't overflow an
    // int.
    return rows.mid(qsizetype(page - 1) * limit, limit);
}

QJsonArray arrayOf(const QList<QJsonObject>& rows)
{
    QJsonArray out;
    for (const QJsonObject& r : rows) out.append(r);
    return out;
}

// Expense records of a shop matching the query's location, type, category
// and day range ("from" and "to" as year-month-day, or longer ISO texts).
QList<QJsonObject> matchingExpenses(DevApi& api, const DevApi::Call& c)
{
    // A filter that is not given is empty and lets every row through; those given must all match.
    const QString location = c.query(QStringLiteral("locationId"));
    const QString type = c.query(QStringLiteral("type"));
    const QString category = c.query(QStringLiteral("category"));
    // Cut to the day, so "2024-05-01T08:00" filters as "2024-05-01".
    const QString from = c.query(QStringLiteral("from")).left(10);
    const QString to = c.query(QStringLiteral("to")).left(10);
    QList<QJsonObject> out;
    for (const QJsonObject& e : api.rows(c.orgId, QStringLiteral("expenses"))) {
        const QString day = text(e.value(QLatin1String("date"))).left(10);
        if (!location.isEmpty() && text(e.value(QLatin1String("locationId"))) != location) continue;
        if (!type.isEmpty() && text(e.value(QLatin1String("type"))) != type) continue;
        if (!category.isEmpty() && text(e.value(QLatin1String("category"))) != category) continue;
        // Both days are included, and year-month-day text sorts as dates do. A record without a
        // date fails any "from" but passes when only "to" is given.
        if ((!from.isEmpty() && day < from) || (!to.isEmpty() && day > to)) continue;
        QJsonObject row = e;
        const QJsonObject where = locationRef(api, c.orgId, text(e.value(QLatin1String("locationId"))));
        // Set on a copy of the record. Clients get null, never an empty object, when the location
        // is missing or unknown.
        row.insert(QStringLiteral("location"), where.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(where));
        out << row;
    }
    newestFirst(out, "date");
    return out;
}

}  // namespace

// Each handler keeps a reference to the server object, which must therefore outlive its routes.
// Handlers that work on shifts or read expenses settle the seeded times first, because figures,
// filters and sorting all depend on real ones.
void installShiftsRoutes(DevApi& api)
{
    // Later routes win over earlier ones: the reads of one record come first,
    // so "/shifts/current" and "/expenses/summary" are not taken for ids.
    api.route("GET", QStringLiteral("/shifts/:id"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        const QJsonObject* shift = findRow(api, c.orgId, QStringLiteral("shifts"), c.params.value(QStringLiteral("id")));
        if (!shift) return DevApi::error(404, QStringLiteral("Shift not found"));
        return FakeReply::json(withFigures(api, c.orgId, *shift));
    });

    api.route("GET", QStringLiteral("/expenses/:id"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        const QJsonObject* row = findRow(api, c.orgId, QStringLiteral("expenses"), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Expense not found"));
        // The record goes out as stored, without the resolved "location" that the list adds.
        return FakeReply::json(*row);
    });

    api.route("GET", QStringLiteral("/shifts"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        const QString location = c.query(QStringLiteral("locationId"));
        QList<QJsonObject> rows;
        for (const QJsonObject& s : api.rows(c.orgId, QStringLiteral("shifts")))
            if (location.isEmpty() || text(s.value(QLatin1String("locationId"))) == location) rows << s;
        newestFirst(rows, "openedAt");
        // Cut to one page before the figures are worked out, so that the pass over all sales and
        // orders serves only the shifts shown. The total still counts every matching shift.
        QList<QJsonObject> page = pageOf(c, rows);
        withFigures(api, c.orgId, page);
        return FakeReply::json(QJsonObject{{QStringLiteral("items"), arrayOf(page)}, {QStringLiteral("total"), rows.size()}});
    });

    api.route("GET", QStringLiteral("/shifts/current"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        const QString location = c.query(QStringLiteral("locationId"));
        // The first open shift in stored order wins. Without a location in the query, that may be
        // one at any point of the shop.
        for (const QJsonObject& s : api.rows(c.orgId, QStringLiteral("shifts")))
            if (isOpen(s) && (location.isEmpty() || text(s.value(QLatin1String("locationId"))) == location))
                return FakeReply::json(withFigures(api, c.orgId, s));
        // No open shift is a normal state, so the answer is a JSON null and not a 404.
        return FakeReply::json(QJsonValue(QJsonValue::Null));
    });

    api.route("POST", QStringLiteral("/shifts/open"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        const QString location = text(c.body.value(QLatin1String("locationId")));
        if (location.isEmpty()) return DevApi::error(400, QStringLiteral("locationId is required"));
        QList<QJsonObject>& shifts = api.rowsOf(c.orgId, QStringLiteral("shifts"));
        // Keeps the rule of one open shift per location; different locations may each have their
        // own.
        for (const QJsonObject& s : std::as_const(shifts))
            if (isOpen(s) && text(s.value(QLatin1String("locationId"))) == location)
                return DevApi::error(409, QStringLiteral("A shift is already open at this location"));
        // One stamp for both fields, so opening and creation never differ.
        const QString at = api.stamp();
        const QJsonObject shift{{QStringLiteral("id"), api.newId(QStringLiteral("shift"))},
                                {QStringLiteral("locationId"), location},
                                {QStringLiteral("openingCash"), number(c.body.value(QLatin1String("openingCash")))},
                                {QStringLiteral("openedAt"), at},
                                {QStringLiteral("createdAt"), at},
                                {QStringLiteral("openedBy"), whoCalls(api, c)},
                                {QStringLiteral("status"), QStringLiteral("open")}};
        shifts << shift;
        // The stored row holds no figures; they are added only to the copy that is sent.
        return FakeReply::json(withFigures(api, c.orgId, shift), 201);
    });

    api.route("POST", QStringLiteral("/shifts/:id/close"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        QJsonObject* shift = findRow(api, c.orgId, QStringLiteral("shifts"), c.params.value(QStringLiteral("id")));
        if (!shift) return DevApi::error(404, QStringLiteral("Shift not found"));
        if (!isOpen(*shift)) return DevApi::error(409, QStringLiteral("Shift is already closed"));
        // Only presence is tested, so a count of 0 for an empty drawer is accepted.
        if (!c.body.contains(QLatin1String("countedCash"))) return DevApi::error(400, QStringLiteral("countedCash is required"));
        // The figures are fixed at closing.
        QJsonObject closed = withFigures(api, c.orgId, *shift);
        closed.insert(QStringLiteral("status"), QStringLiteral("closed"));
        closed.insert(QStringLiteral("closedAt"), api.stamp());
        closed.insert(QStringLiteral("closedBy"), whoCalls(api, c));
        closed.insert(QStringLiteral("countedCash"), number(c.body.value(QLatin1String("countedCash"))));
        // The resolved location is not stored, since reads look it up again from "locationId" and
        // so show its current name.
        closed.remove(QStringLiteral("location"));
        *shift = closed;
        // Run again on the closed row, which puts the location back into the reply and keeps the
        // count just entered.
        return FakeReply::json(withFigures(api, c.orgId, closed));
    });

    api.route("POST", QStringLiteral("/shifts/:id/expense"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        QJsonObject* shift = findRow(api, c.orgId, QStringLiteral("shifts"), c.params.value(QStringLiteral("id")));
        if (!shift) return DevApi::error(404, QStringLiteral("Shift not found"));
        if (!isOpen(*shift)) return DevApi::error(409, QStringLiteral("Shift is closed"));
        // A missing or unreadable amount reads as 0 and is refused by the check that follows.
        const double amount = number(c.body.value(QLatin1String("amount")));
        if (amount <= 0) return DevApi::error(400, QStringLiteral("amount must be positive"));
        const QString category = text(c.body.value(QLatin1String("category")));
        // The expense is stored as an ordinary expense record, so it also shows in the expense
        // list and summary. Its "shiftId" is what ties it to the drawer.
        api.rowsOf(c.orgId, QStringLiteral("expenses"))
            << QJsonObject{{QStringLiteral("id"), api.newId(QStringLiteral("exp"))},
                           {QStringLiteral("type"), QStringLiteral("expense")},
                           {QStringLiteral("category"), category.isEmpty() ? QStringLiteral("Cash out") : category},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("date"), api.now().toLocalTime().date().toString(Qt::ISODate)},
                           {QStringLiteral("notes"), QJsonValue(QJsonValue::Null)},
                           {QStringLiteral("locationId"), shift->value(QLatin1String("locationId"))},
                           {QStringLiteral("shiftId"), shift->value(QLatin1String("id"))},
                           {QStringLiteral("createdAt"), api.stamp()}};
        // The shift row itself is not touched. The figures pick up the new record, so an expense
        // of 15 lowers the expected cash by 15.
        return FakeReply::json(withFigures(api, c.orgId, *shift), 201);
    });

    api.route("GET", QStringLiteral("/expenses"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        const QList<QJsonObject> rows = matchingExpenses(api, c);
        // "total" counts all matches, and "page" echoes the number after the same lower bound of 1
        // that the paging applies.
        return FakeReply::json(QJsonObject{{QStringLiteral("data"), arrayOf(pageOf(c, rows))},
                                           {QStringLiteral("total"), rows.size()},
                                           {QStringLiteral("page"), std::max(1, c.query(QStringLiteral("page")).toInt())}});
    });

    api.route("GET", QStringLiteral("/expenses/summary"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        double expenses = 0;
        double income = 0;
        // Uses the filters of the list but no paging, so the sums cover every match. Incomes of
        // 500 and expenses of 180 give a net of 320; filtering by type leaves the other sum at 0.
        for (const QJsonObject& e : matchingExpenses(api, c))
            (text(e.value(QLatin1String("type"))) == QLatin1String("income") ? income : expenses) += number(e.value(QLatin1String("amount")));
        return FakeReply::json(QJsonObject{{QStringLiteral("expenses"), expenses},
                                           {QStringLiteral("income"), income},
                                           {QStringLiteral("netProfit"), income - expenses}});
    });

    api.route("GET", QStringLiteral("/expenses/categories"), [&api](DevApi::Call& c) {
        settle(api, c.orgId);
        const QString type = c.query(QStringLiteral("type"));
        QStringList names;
        for (const char* collection : {"expenseCategories", "expenses"})
            for (const QJsonObject& row : api.rows(c.orgId, QLatin1String(collection))) {
                // With a type asked for, rows that carry no type are left out too.
                if (!type.isEmpty() && text(row.value(QLatin1String("type"))) != type) continue;
                // A row may hold its category under either key; "category" is preferred and "name"
                // is the fallback.
                QString name = text(row.value(QLatin1String("category")));
                if (name.isEmpty()) name = text(row.value(QLatin1String("name")));
                // The first occurrence keeps its place, so names from the category collection come
                // before those found only in expenses. The comparison is case-sensitive.
                if (!name.isEmpty() && !names.contains(name)) names << name;
            }
        QJsonArray out;
        for (const QString& n : names) out.append(QJsonObject{{QStringLiteral("category"), n}});
        return FakeReply::json(out);
    });

    api.route("POST", QStringLiteral("/expenses"), [&api](DevApi::Call& c) {
        const QString category = text(c.body.value(QLatin1String("category"))).trimmed();
        const double amount = number(c.body.value(QLatin1String("amount")));
        const QString type = text(c.body.value(QLatin1String("type")));
        if (category.isEmpty() || amount <= 0) return DevApi::error(400, QStringLiteral("category and a positive amount are required"));
        if (type != QLatin1String("expense") && type != QLatin1String("income"))
            return DevApi::error(400, QStringLiteral("type must be expense or income"));
        // Starts from the whole body, so fields not checked here, such as "shiftId" or "notes",
        // are stored as sent. The inserts below replace an id or creation time given by the
        // client.
        QJsonObject row = c.body;
        row.remove(QStringLiteral("_queued"));
        row.insert(QStringLiteral("id"), api.newId(QStringLiteral("exp")));
        row.insert(QStringLiteral("category"), category);
        // Defaults to today in local time, the same calendar the seeded dates use.
        if (!row.contains(QLatin1String("date"))) row.insert(QStringLiteral("date"), api.now().toLocalTime().date().toString(Qt::ISODate));
        if (!row.contains(QLatin1String("locationId"))) row.insert(QStringLiteral("locationId"), QJsonValue(QJsonValue::Null));
        row.insert(QStringLiteral("createdAt"), api.stamp());
        api.rowsOf(c.orgId, QStringLiteral("expenses")) << row;
        return FakeReply::json(row, 201);
    });

    api.route("PATCH", QStringLiteral("/expenses/:id"), [&api](DevApi::Call& c) {
        QJsonObject* row = findRow(api, c.orgId, QStringLiteral("expenses"), c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Expense not found"));
        // Checked only when sent, so a change to the notes alone needs no amount.
        if (c.body.contains(QLatin1String("amount")) && number(c.body.value(QLatin1String("amount"))) <= 0)
            return DevApi::error(400, QStringLiteral("amount must be positive"));
        // Merges the sent fields into the stored row: those not sent stay as they are, and a null
        // overwrites. The id must not change, as records are found by it.
        for (auto it = c.body.constBegin(); it != c.body.constEnd(); ++it)
            if (it.key() != QLatin1String("id") && it.key() != QLatin1String("_queued")) row->insert(it.key(), it.value());
        row->insert(QStringLiteral("updatedAt"), api.stamp());
        return FakeReply::json(*row);
    });

    api.route("DELETE", QStringLiteral("/expenses/:id"), [&api](DevApi::Call& c) {
        // Comes before the lookup, so others get a 403 whether or not the record exists.
        if (!api.isManager(c)) return DevApi::error(403, QStringLiteral("Only managers may delete records"));
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("expenses"));
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (text(rows.at(i).value(QLatin1String("id"))) == c.params.value(QStringLiteral("id"))) {
                // Returning straight away matters, as the removal shifts the later rows. If the
                // expense was booked on a shift, that shift's figures change at the next read.
                rows.removeAt(i);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        return DevApi::error(404, QStringLiteral("Expense not found"));
    });
}

}  // namespace testsupport
