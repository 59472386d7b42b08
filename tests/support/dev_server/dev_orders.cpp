// The development server's customer orders and storefront inquiries: lists
// with their filters and pages, creation from the till's cart, changes of
// status with their history, payments, couriers, and the inquiries' status,
// outcome and notes. An open order holds its ready bouquets (see
// reservedStock()); delivered, they leave the stock.

#include "dev_api.h"
#include "dev_ledger.h"
#include "dev_values.h"

#include <QDate>
#include <QJsonArray>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <memory>

namespace testsupport {

namespace {

const QString kOrders = QStringLiteral("orders");
const QString kInquiries = QStringLiteral("inquiries");

// Reads a JSON value as text so that ids compare equal whether a row holds them as text or as
// numbers: 12 gives "12" and 12.5 gives "12.5". Booleans, null, objects and missing keys all give
// an empty string, which the callers treat as "not set".
QString str(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers go through an integer because the 'g' format turns large ones into
        // exponents: with 15 digits, 1e15 would read "1e+15" and no longer match its id.
        return d == std::floor(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    return {};
}

// Finds the first row with this id by walking the list, or gives null. The pointer leads into the
// list itself, so writing through it changes the stored row, and it must not be kept across an
// append or a removal on that list.
QJsonObject* findRow(QList<QJsonObject>& rows, const QString& id)
{
    for (QJsonObject& r : rows)
        if (str(r.value(QLatin1String("id"))) == id) return &r;
    return nullptr;
}

// "data/total/page/limit" of the rows, from "page" (1 by default) and "limit" (50).
FakeReply page(const DevApi::Call& c, const QList<QJsonObject>& rows)
{
    // Text that is no number reads as 0, so a missing, zero, negative or unreadable page becomes
    // page 1.
    const int pageNo = std::max(1, c.query(QStringLiteral("page")).toInt());
    // Only an absent limit means 50. One that is given but zero, negative or unreadable becomes 1,
    // which keeps every page at least one row long.
    const int limit = c.query(QStringLiteral("limit")).isEmpty() ? 50 : std::max(1, c.query(QStringLiteral("limit")).toInt());
    QJsonArray data;
    // The place is worked out in qsizetype so that a large page number times the limit does not
    // overflow an int. Page 3 with a limit of 50 covers the places 100 to 149. A page past the end
    // gives an empty "data", while "total" still counts all the filtered rows.
    for (qsizetype i = qsizetype(pageNo - 1) * limit; i < rows.size() && i < qsizetype(pageNo) * limit; ++i) data.append(rows.at(i));
    return FakeReply::json(QJsonObject{{QStringLiteral("data"), data},
                                       {QStringLiteral("total"), int(rows.size())},
                                       {QStringLiteral("page"), pageNo},
                                       {QStringLiteral("limit"), limit}});
}

// What the order and inquiry routes share: which shops were made ready and the last order number
// given out. The rows themselves stay in the DevApi. Handlers reach them through rows(), so that
// seeded times and derived fields are in place before anything is filtered, sorted or changed.
class Orders {
public:
    explicit Orders(DevApi& api) : api_(api) {}

    // Seed rows give their days relative to today: "deliveryInDays" with an
    // optional local "deliveryTime" ("14:30"), "createdDaysAgo" (fractions
    // allowed), and for inquiries "createdHoursAgo". They become instants
    // once, at first use.
    void prepare(const QString& orgId)
    {
        // A shop is marked before its rows are worked on and is never gone through again. Orders
        // added later must therefore bring their own times, events and totals, as the POST route
        // sees to.
        if (prepared_.contains(orgId)) return;
        prepared_.insert(orgId);
        const QDateTime now = api_.now();
        const QDate today = now.toLocalTime().date();
        // The customers by id (the last row of an id, as settle() finds it).
        QHash<QString, qsizetype> customerAt;
        const QList<QJsonObject> customers = api_.rows(orgId, QStringLiteral("customers"));
        for (qsizetype i = 0; i < customers.size(); ++i) customerAt.insert(str(customers.at(i).value(QLatin1String("id"))), i);
        for (QJsonObject& o : api_.rowsOf(orgId, kOrders)) {
            // take() reads the seed field and removes it in one step, so answers hold only the
            // resulting "deliveryDate". A negative number of days lies in the past, and a fraction
            // of a day is cut off.
            if (o.contains(QLatin1String("deliveryInDays"))) {
                const QDate day = today.addDays(qint64(numberOf(o.take(QStringLiteral("deliveryInDays")))));
                // A missing or malformed time parses as invalid, and the delivery then falls on
                // local midnight.
                const QTime time = QTime::fromString(str(o.take(QStringLiteral("deliveryTime"))), QStringLiteral("HH:mm"));
                // The day and time are put together in local time and only then turned into UTC,
                // so "14:30" stays half past two on the shop's clock whatever the offset is on
                // that day.
                const QDateTime at(day, time.isValid() ? time : QTime(0, 0));
                o.insert(QStringLiteral("deliveryDate"), at.toUTC().toString(Qt::ISODateWithMs));
            }
            // The days are multiplied into seconds before the cut to a whole number, which is what
            // lets fractions count: 0.5 becomes 43200 seconds, or twelve hours ago.
            if (o.contains(QLatin1String("createdDaysAgo")))
                o.insert(QStringLiteral("createdAt"),
                         now.addSecs(-qint64(numberOf(o.take(QStringLiteral("createdDaysAgo"))) * 86400)).toUTC().toString(Qt::ISODateWithMs));
            // Every order needs a creation time, since the list is sorted by it and the "created"
            // event below copies it.
            if (!o.contains(QLatin1String("createdAt"))) o.insert(QStringLiteral("createdAt"), now.toUTC().toString(Qt::ISODateWithMs));
            // Seeded orders need not spell out totals, payment state or names; they are worked out
            // here. Handing over the index spares a walk through all customers for each order.
            settle(orgId, o, &customerAt);
            // Runs after "createdAt" is settled, so that the first event carries the order's own
            // creation time. Seeded orders that bring a history keep it.
            if (!o.contains(QLatin1String("events")))
                o.insert(QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("id"), api_.newId(QStringLiteral("ev"))},
                                                                         {QStringLiteral("eventType"), QStringLiteral("created")},
                                                                         {QStringLiteral("createdAt"), o.value(QLatin1String("createdAt"))}}});
        }
        for (QJsonObject& i : api_.rowsOf(orgId, kInquiries)) {
            // Here the hours are cut to a whole number before they become seconds, so the seed
            // gives whole hours: 5 becomes 18000 seconds ago.
            if (i.contains(QLatin1String("createdHoursAgo")))
                i.insert(QStringLiteral("createdAt"),
                         now.addSecs(-3600 * qint64(numberOf(i.take(QStringLiteral("createdHoursAgo"))))).toUTC().toString(Qt::ISODateWithMs));
        }
    }

    // Gives the live list, not a copy: what is appended or changed through the reference is what
    // later requests see. The first call for a shop makes both its orders and its inquiries ready,
    // whichever collection is asked for.
    QList<QJsonObject>& rows(const QString& orgId, const QString& collection)
    {
        prepare(orgId);
        return api_.rowsOf(orgId, collection);
    }

    // The derived fields: line totals, the order total, the payment state,
    // the courier and the customer objects (`customerAt`: the shop's
    // customers by id, when the caller has them). The total is counted as
    // the order form counts it, again whenever the lines change: a group
    // whose price was pinned counts that price instead of its lines, a price
    // set by hand replaces the lines', and the discount comes off.
    void settle(const QString& orgId, QJsonObject& o, const QHash<QString, qsizetype>* customerAt = nullptr)
    {
        // Arrays taken out of a JSON object are copies. The line totals are written into this one,
        // and it has to be put back into the order below to take effect.
        QJsonArray items = o.value(QLatin1String("items")).toArray();
        const QJsonObject pins = o.value(QLatin1String("groupPrices")).toObject();
        // For example, two at 300 in group "A" pinned at 500, plus one at 200 without a group and
        // a discount of 50: the group counts 500 instead of 600, the sum is 700 and the total 650.
        // With a "customTotal" of 600 the total is 550.
        double sum = 0;
        QHash<QString, double> groups;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject item = items.at(i).toObject();
            const double line = numberOf(item.value(QLatin1String("unitPrice"))) * numberOf(item.value(QLatin1String("quantity")));
            item.insert(QStringLiteral("total"), line);
            // Lines of a group are summed apart, because whether a pinned price replaces them can
            // be told only for the group as a whole.
            const QJsonValue group = item.value(QLatin1String("groupLabel"));
            if (group.isString())
                groups[group.toString()] += line;
            else
                sum += line;
            items.replace(i, item);
        }
        // Only groups that still have lines are gone through, so a pin left behind by a group
        // whose lines are gone adds nothing.
        for (auto g = groups.constBegin(); g != groups.constEnd(); ++g)
            sum += pins.contains(g.key()) ? numberOf(pins.value(g.key())) : g.value();
        o.insert(QStringLiteral("items"), items);
        const double discount = numberOf(o.value(QLatin1String("discount")));
        // A discount larger than the sum gives 0, not a negative total. The same floor holds for a
        // price set by hand, from which the discount comes off too.
        double total = std::max(0.0, sum - discount);
        if (o.contains(QLatin1String("customTotal"))) total = std::max(0.0, numberOf(o.value(QLatin1String("customTotal"))) - discount);
        // The stored total is rounded to a whole unit of money.
        o.insert(QStringLiteral("total"), std::round(total));
        double paid = 0;
        for (const QJsonValue& p : o.value(QLatin1String("payments")).toArray()) {
            const QString status = str(p.toObject().value(QLatin1String("status")));
            // Refunded and failed payments are left out; any other status counts, and so does a
            // payment without one.
            if (status != QLatin1String("refunded") && status != QLatin1String("failed")) paid += numberOf(p.toObject().value(QLatin1String("amount")));
        }
        // With a total of 650, payments of 650 make it "paid" and 300 "partial"; if those 300 are
        // refunded it is "unpaid" again. The check on the total keeps an order that costs nothing
        // and has no payments from showing as paid.
        o.insert(QStringLiteral("paymentStatus"), paid >= total && total > 0 ? QStringLiteral("paid")
                                                  : paid > 0                  ? QStringLiteral("partial")
                                                                              : QStringLiteral("unpaid"));
        const QString courierId = str(o.value(QLatin1String("courierId")));
        // The old courier object goes first, so an order whose courier was taken off or is no
        // longer known does not keep showing the previous one.
        o.remove(QStringLiteral("courierRef"));
        if (!courierId.isEmpty())
            for (const QJsonObject& c : api_.rows(orgId, QStringLiteral("couriers")))
                if (str(c.value(QLatin1String("id"))) == courierId) {
                    QJsonObject ref{{QStringLiteral("id"), courierId}, {QStringLiteral("name"), c.value(QLatin1String("name"))}};
                    // The phone is copied only when the courier has one, so the key is absent
                    // rather than null.
                    if (c.contains(QLatin1String("phone"))) ref.insert(QStringLiteral("phone"), c.value(QLatin1String("phone")));
                    o.insert(QStringLiteral("courierRef"), ref);
                }
        const QString customerId = str(o.value(QLatin1String("customerId")));
        // Copies the name and phone into the order, so they are as fresh as the last settle(). A
        // later change to the customer shows on the order only once it is settled again.
        const auto customerRef = [&o, &customerId](const QJsonObject& c) {
            o.insert(QStringLiteral("customer"), QJsonObject{{QStringLiteral("id"), customerId},
                                                             {QStringLiteral("name"), c.value(QLatin1String("name"))},
                                                             {QStringLiteral("phone"), c.value(QLatin1String("phone"))}});
        };
        if (customerId.isEmpty()) return;
        const QList<QJsonObject> customers = api_.rows(orgId, QStringLiteral("customers"));
        if (customerAt) {
            // The index holds places in the customers list, so it is good only as long as that
            // list keeps its order. An id it does not know gives -1 and leaves the order's
            // customer as it is.
            const qsizetype at = customerAt->value(customerId, -1);
            if (at >= 0) customerRef(customers.at(at));
            return;
        }
        // The loop runs on after a match, so the last row of an id wins, just as in the index that
        // prepare() builds.
        for (const QJsonObject& c : customers)
            if (str(c.value(QLatin1String("id"))) == customerId) customerRef(c);
    }

    // A payment as the server stores it: with its method's name and a time.
    QJsonObject payment(const QString& orgId, const QJsonObject& p)
    {
        // Starts from everything the till sent and then sets the status and time over it, so a
        // payment is stored as completed now whatever it claimed. An unknown method id adds no
        // method name but does not stop the payment.
        QJsonObject out = p;
        const QString method = str(p.value(QLatin1String("paymentMethodId")));
        for (const QJsonObject& m : api_.rows(orgId, QStringLiteral("paymentMethods")))
            if (str(m.value(QLatin1String("id"))) == method)
                out.insert(QStringLiteral("paymentMethod"), QJsonObject{{QStringLiteral("id"), method}, {QStringLiteral("name"), m.value(QLatin1String("name"))}});
        out.insert(QStringLiteral("status"), QStringLiteral("completed"));
        out.insert(QStringLiteral("createdAt"), api_.stamp());
        return out;
    }

    // An order as the routes answer it. It works on its own copy, so dropping the history and the
    // hand-over mark leaves the stored row whole; the history has its own route.
    static QJsonObject view(QJsonObject o)
    {
        o.remove(QStringLiteral("events"));
        o.remove(QStringLiteral("handedOver"));
        return o;
    }

    // A delivered order's ready bouquets leave the stock of its point (once:
    // the order keeps that they were handed over).
    void handOver(const DevApi::Call& c, QJsonObject& o)
    {
        // The mark outlasts the status: an order moved away from "delivered" and back again does
        // not take its bouquets out of the stock a second time.
        if (o.value(QLatin1String("handedOver")).toBool()) return;
        o.insert(QStringLiteral("handedOver"), true);
        const QString location = str(o.value(QLatin1String("locationId")));
        // Stock is counted per location, so without one there is nothing to take the pieces from.
        if (location.isEmpty()) return;
        // The pieces come summed per variant, so each variant gets a single movement even when
        // several lines of the order hold it.
        const QHash<QString, double> bouquets = orderReadyBouquets(api_, c.orgId, o);
        for (auto it = bouquets.constBegin(); it != bouquets.constEnd(); ++it) {
            LedgerMove move;
            move.variantId = it.key();
            move.locationId = location;
            move.type = QStringLiteral("sale");
            // Goods going out are a negative change: three bouquets handed over move the stock by
            // -3.
            move.delta = -it.value();
            move.userName = api_.userName(c.userId);
            move.referenceType = QStringLiteral("order");
            move.referenceName = str(o.value(QLatin1String("number")));
            moveStockRecorded(api_, c.orgId, move);
        }
    }

    // Expects the query already trimmed and in lower case, as the list route passes it, since only
    // the order's own text is lowered here.
    static bool matches(const QJsonObject& o, const QString& q)
    {
        if (q.isEmpty()) return true;
        QString hay;
        // The fields are joined with a space between them, so the end of one and the start of the
        // next do not run together into a false match.
        for (const char* f : {"number", "customerName", "customerPhone", "recipientName", "recipientPhone", "deliveryAddress"})
            hay += str(o.value(QLatin1String(f))).toLower() + u' ';
        hay += str(o.value(QLatin1String("customer")).toObject().value(QLatin1String("name"))).toLower();
        return hay.contains(q);
    }

    DevApi& api_;
    QSet<QString> prepared_;
    // The last number given out, shared by all shops. It is raised before use, so the first new
    // order is ORD-001201.
    int nextNumber_ = 1200;
};

}  // namespace

// Registers the routes on the server. Each handler that needs the shared state holds a pointer to
// it, which keeps it alive as long as the routes; the DevApi is held by reference and must outlive
// them. Where two patterns fit the same path the later one wins, so the order of registration
// matters.
void installOrdersRoutes(DevApi& api)
{
    auto state = std::make_shared<Orders>(api);

    // The filters add up: an order is listed only if it passes each one that was given. Paging
    // comes after the sort, so "total" counts every match and not just the page.
    api.route("GET", QStringLiteral("/orders"), [state](DevApi::Call& c) {
        QList<QJsonObject> out;
        const QString q = c.query(QStringLiteral("q")).trimmed().toLower();
        const QString status = c.query(QStringLiteral("status"));
        const bool openOnly = c.query(QStringLiteral("openOnly")) == QLatin1String("true");
        const bool noDate = c.query(QStringLiteral("noDate")) == QLatin1String("true");
        // A missing or unreadable bound gives an invalid time, which below means no limit on that
        // side.
        const QDateTime from = QDateTime::fromString(c.query(QStringLiteral("deliveryDateFrom")), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(c.query(QStringLiteral("deliveryDateTo")), Qt::ISODateWithMs);
        const QString customerId = c.query(QStringLiteral("customerId"));
        for (const QJsonObject& o : state->rows(c.orgId, kOrders)) {
            const QString s = str(o.value(QLatin1String("status")));
            if (!status.isEmpty() && s != status) continue;
            if (openOnly && !ledgerOrderOpen(s)) continue;
            const QString date = str(o.value(QLatin1String("deliveryDate")));
            if (noDate && !date.isEmpty()) continue;
            if (from.isValid() || to.isValid()) {
                const QDateTime at = QDateTime::fromString(date, Qt::ISODateWithMs);
                // Both ends belong to the span. As soon as one bound is given, orders without a
                // readable delivery date drop out, so "noDate" together with a span lists nothing.
                if (!at.isValid() || (from.isValid() && at < from) || (to.isValid() && at > to)) continue;
            }
            if (!customerId.isEmpty() && str(o.value(QLatin1String("customerId"))) != customerId) continue;
            if (!Orders::matches(o, q)) continue;
            out << Orders::view(o);
        }
        // Newest first. The times are compared as text, which for ISO times written in one form is
        // also their order in time. Orders with equal times keep the order in which they are
        // stored.
        std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return str(a.value(QLatin1String("createdAt"))) > str(b.value(QLatin1String("createdAt")));
        });
        return page(c, out);
    });

    api.route("POST", QStringLiteral("/orders"), [state, &api](DevApi::Call& c) {
        const QJsonArray items = c.body.value(QLatin1String("items")).toArray();
        if (items.isEmpty()) return DevApi::error(400, QStringLiteral("Order must have at least one item"));
        // The whole body is the starting point, so fields the server does not know are kept. Id,
        // number, status, time, payments and events are set afterwards and replace whatever was
        // sent under those names.
        QJsonObject o = c.body;
        o.remove(QStringLiteral("_queued"));
        o.insert(QStringLiteral("id"), api.newId(QStringLiteral("ord")));
        // The number is padded with zeros to six digits: 1201 becomes "ORD-001201".
        o.insert(QStringLiteral("number"), QStringLiteral("ORD-%1").arg(++state->nextNumber_, 6, 10, QLatin1Char('0')));
        o.insert(QStringLiteral("status"), QStringLiteral("pending"));
        o.insert(QStringLiteral("createdAt"), api.stamp());
        QJsonArray payments;
        // Each payment is rebuilt before settle() runs, because the payment state is counted from
        // the stored statuses and amounts.
        for (const QJsonValue& p : c.body.value(QLatin1String("payments")).toArray()) payments.append(state->payment(c.orgId, p.toObject()));
        o.insert(QStringLiteral("payments"), payments);
        o.insert(QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("id"), api.newId(QStringLiteral("ev"))},
                                                                 {QStringLiteral("eventType"), QStringLiteral("created")},
                                                                 {QStringLiteral("createdAt"), api.stamp()}}});
        // Has to come before the append, which stores a copy: fields derived afterwards would be
        // in the answer but not in the stored order.
        state->settle(c.orgId, o);
        state->rows(c.orgId, kOrders).append(o);
        return FakeReply::json(Orders::view(o), 201);
    });

    api.route("GET", QStringLiteral("/orders/:id"), [state](DevApi::Call& c) {
        QJsonObject* o = findRow(state->rows(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!o) return DevApi::error(404, QStringLiteral("Order not found"));
        return FakeReply::json(Orders::view(*o));
    });

    // Serves the history that view() leaves out of the order itself.
    api.route("GET", QStringLiteral("/orders/:id/events"), [state](DevApi::Call& c) {
        QJsonObject* o = findRow(state->rows(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!o) return DevApi::error(404, QStringLiteral("Order not found"));
        return FakeReply::json(o->value(QLatin1String("events")).toArray());
    });

    api.route("PATCH", QStringLiteral("/orders/:id"), [state, &api](DevApi::Call& c) {
        QJsonObject* o = findRow(state->rows(c.orgId, kOrders), c.params.value(QStringLiteral("id")));
        if (!o) return DevApi::error(404, QStringLiteral("Order not found"));
        // The history is set aside before the body is applied and put back at the end, so "events"
        // sent in the body cannot replace it.
        QJsonArray events = o->value(QLatin1String("events")).toArray();
        // Must be read before the loop below, which may overwrite the status; the comparison
        // afterwards decides whether the history gets an entry.
        const QString before = str(o->value(QLatin1String("status")));
        for (auto f = c.body.constBegin(); f != c.body.constEnd(); ++f) {
            const QString& key = f.key();
            if (key == QLatin1String("payments")) {
                QJsonArray payments = o->value(QLatin1String("payments")).toArray();
                // Payments in the body are new ones added to those already taken, not a
                // replacement for the list. Sending an old payment again would count it twice.
                for (const QJsonValue& p : f.value().toArray()) payments.append(state->payment(c.orgId, p.toObject()));
                o->insert(QStringLiteral("payments"), payments);
            } else if (key == QLatin1String("eventNote") || key == QLatin1String("_queued") || key == QLatin1String("id") ||
                       key == QLatin1String("number")) {
                // Id and number stay as they were given at creation, and the note belongs to the
                // status event, not to the order.
                continue;
            } else if (f.value().isNull()) {
                // A null takes the field off the order. For "customTotal" this matters, since
                // settle() goes by whether the key is there: removing it brings back the price
                // counted from the lines.
                o->remove(key);
            } else {
                o->insert(key, f.value());
            }
        }
        const QString after = str(o->value(QLatin1String("status")));
        // Reached on every change to an order that stands as delivered, not only when it becomes
        // so; the mark that handOver() sets keeps the stock from moving again.
        if (after == QLatin1String("delivered")) state->handOver(c, *o);
        // Only a real change of status is written to the history. Sending the same status again
        // adds no event, and a note sent along with it is not kept.
        if (after != before) {
            QJsonObject e{{QStringLiteral("id"), api.newId(QStringLiteral("ev"))}, {QStringLiteral("eventType"), QStringLiteral("status_changed")},
                          {QStringLiteral("fromStatus"), before}, {QStringLiteral("toStatus"), after}, {QStringLiteral("createdAt"), api.stamp()}};
            const QString note = str(c.body.value(QLatin1String("eventNote"))).trimmed();
            if (!note.isEmpty()) e.insert(QStringLiteral("note"), note);
            events.append(e);
        }
        o->insert(QStringLiteral("events"), events);
        // Comes last because any field in the body may bear on the derived ones: lines, pins,
        // discount, payments, courier or customer.
        state->settle(c.orgId, *o);
        return FakeReply::json(Orders::view(*o));
    });

    api.route("GET", QStringLiteral("/order-sources"), [&api](DevApi::Call& c) {
        QJsonArray out;
        for (const QJsonObject& s : api.rows(c.orgId, QStringLiteral("orderSources"))) out.append(s);
        return FakeReply::json(out);
    });

    // Orders by status; with "deliveryDateFrom"/"deliveryDateTo", those
    // delivered (or due) in that span.
    api.route("GET", QStringLiteral("/orders/stats"), [state](DevApi::Call& c) {
        // This route is registered after "/orders/:id", which would otherwise take "stats" for an
        // order's id.
        const QDateTime from = QDateTime::fromString(c.query(QStringLiteral("deliveryDateFrom")), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(c.query(QStringLiteral("deliveryDateTo")), Qt::ISODateWithMs);
        // The five keys are set to 0 up front, so a status without orders still appears. They also
        // serve as the list of what is counted: an order with any other status is passed over
        // below.
        QJsonObject out{{QStringLiteral("pending"), 0}, {QStringLiteral("confirmed"), 0}, {QStringLiteral("inDelivery"), 0},
                        {QStringLiteral("delivered"), 0}, {QStringLiteral("cancelled"), 0}};
        for (const QJsonObject& o : state->rows(c.orgId, kOrders)) {
            if (from.isValid() || to.isValid()) {
                const QDateTime at = QDateTime::fromString(str(o.value(QLatin1String("deliveryDate"))), Qt::ISODateWithMs);
                if (!at.isValid() || (from.isValid() && at < from) || (to.isValid() && at > to)) continue;
            }
            const QString status = str(o.value(QLatin1String("status")));
            // Orders spell this status with an underscore, while the answer's key is in camel
            // case; the others are the same in both.
            const QString key = status == QLatin1String("in_delivery") ? QStringLiteral("inDelivery") : status;
            if (out.contains(key)) out.insert(key, out.value(key).toInt() + 1);
        }
        return FakeReply::json(out);
    });

    // ---- Inquiries ---------------------------------------------------------------------------

    // The inquiries of a span: how many came, were resolved, and ended in a sale.
    api.route("GET", QStringLiteral("/analytics/inquiries"), [state, &api](DevApi::Call& c) {
        const QDateTime now = api.now();
        QDateTime from = QDateTime::fromString(c.query(QStringLiteral("from")), Qt::ISODateWithMs);
        QDateTime to = QDateTime::fromString(c.query(QStringLiteral("to")), Qt::ISODateWithMs);
        // Without usable bounds the span is the 30 days up to now.
        if (!to.isValid()) to = now;
        if (!from.isValid()) from = now.addDays(-30);
        int total = 0, resolved = 0, sold = 0;
        for (const QJsonObject& i : state->rows(c.orgId, kInquiries)) {
            const QDateTime at = QDateTime::fromString(str(i.value(QLatin1String("createdAt"))), Qt::ISODateWithMs);
            const QString status = str(i.value(QLatin1String("status")));
            // Spam does not count as an inquiry at all, so it does not lower the conversion rate
            // either. Both ends of the span are included.
            if (!at.isValid() || at < from || at > to || status == QLatin1String("spam")) continue;
            ++total;
            if (status == QLatin1String("resolved")) ++resolved;
            // Counted by the outcome, independently of the status, so an inquiry can count as sold
            // without being resolved.
            if (str(i.value(QLatin1String("outcome"))) == QLatin1String("sold")) ++sold;
        }
        // The rate is a percentage with one decimal: 1 sold of 3 gives 333.3, rounded to 333 and
        // divided to 33.3. With no inquiries it is 0, which avoids dividing by zero.
        return FakeReply::json(QJsonObject{{QStringLiteral("total"), total}, {QStringLiteral("resolved"), resolved}, {QStringLiteral("sold"), sold},
                                           {QStringLiteral("conversionRate"), total ? std::round(double(sold) / total * 1000) / 10 : 0.0}});
    });
    api.route("GET", QStringLiteral("/inquiries"), [state](DevApi::Call& c) {
        const QString status = c.query(QStringLiteral("status"));
        const bool spam = c.query(QStringLiteral("includeSpam")) == QLatin1String("true");
        QList<QJsonObject> out;
        for (const QJsonObject& i : state->rows(c.orgId, kInquiries)) {
            const QString s = str(i.value(QLatin1String("status")));
            if (!status.isEmpty() && s != status) continue;
            // Spam is hidden unless asked for, whatever the status filter says, so listing only
            // spam takes both status=spam and includeSpam=true.
            if (s == QLatin1String("spam") && !spam) continue;
            out << i;
        }
        std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return str(a.value(QLatin1String("createdAt"))) > str(b.value(QLatin1String("createdAt")));
        });
        return page(c, out);
    });

    api.route("GET", QStringLiteral("/inquiries/:id"), [state](DevApi::Call& c) {
        QJsonObject* i = findRow(state->rows(c.orgId, kInquiries), c.params.value(QStringLiteral("id")));
        if (!i) return DevApi::error(404, QStringLiteral("Inquiry not found"));
        // Opening an inquiry marks the stored row as read. The unread count below goes by the
        // status "new" and is not changed by this.
        i->insert(QStringLiteral("isRead"), true);
        return FakeReply::json(*i);
    });

    api.route("PATCH", QStringLiteral("/inquiries/:id"), [state](DevApi::Call& c) {
        QJsonObject* i = findRow(state->rows(c.orgId, kInquiries), c.params.value(QStringLiteral("id")));
        if (!i) return DevApi::error(404, QStringLiteral("Inquiry not found"));
        static const QSet<QString> statuses{QStringLiteral("new"), QStringLiteral("in_progress"), QStringLiteral("resolved"), QStringLiteral("spam")};
        const QString status = str(c.body.value(QLatin1String("status")));
        // An unknown status is refused before anything is written, so a rejected request leaves
        // the inquiry as it was. No status at all is fine: then only the outcome may change.
        if (!status.isEmpty() && !statuses.contains(status)) return DevApi::error(400, QStringLiteral("Unknown status"));
        if (!status.isEmpty()) i->insert(QStringLiteral("status"), status);
        // An outcome in the body always wins, even a null one. Without it, putting an inquiry back
        // in progress clears the outcome, so one that was sold and is taken up again no longer
        // counts as sold.
        if (c.body.contains(QLatin1String("outcome"))) i->insert(QStringLiteral("outcome"), c.body.value(QLatin1String("outcome")));
        else if (status == QLatin1String("in_progress")) i->insert(QStringLiteral("outcome"), QJsonValue::Null);
        return FakeReply::json(*i);
    });

    api.route("POST", QStringLiteral("/inquiries/:id/notes"), [state, &api](DevApi::Call& c) {
        QJsonObject* i = findRow(state->rows(c.orgId, kInquiries), c.params.value(QStringLiteral("id")));
        if (!i) return DevApi::error(404, QStringLiteral("Inquiry not found"));
        const QString body = str(c.body.value(QLatin1String("body"))).trimmed();
        if (body.isEmpty()) return DevApi::error(400, QStringLiteral("Note must not be empty"));
        // The author's id is stored beside the name because deleting a note compares that id with
        // the caller's. The name is the one held at the time of writing.
        const QJsonObject note{{QStringLiteral("id"), api.newId(QStringLiteral("note"))}, {QStringLiteral("body"), body},
                               {QStringLiteral("kind"), QStringLiteral("note")}, {QStringLiteral("authorId"), c.userId},
                               {QStringLiteral("author"), QJsonObject{{QStringLiteral("name"), api.userName(c.userId)}}},
                               {QStringLiteral("createdAt"), api.stamp()}};
        // The array is a copy, so it is put back after the append. An inquiry without notes starts
        // from an empty one.
        QJsonArray notes = i->value(QLatin1String("notes")).toArray();
        notes.append(note);
        i->insert(QStringLiteral("notes"), notes);
        return FakeReply::json(note, 201);
    });

    api.route("DELETE", QStringLiteral("/inquiries/notes/:id"), [state](DevApi::Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        // The path names only the note, not its inquiry, so all inquiries of the shop are searched
        // until the note turns up.
        for (QJsonObject& i : state->rows(c.orgId, kInquiries)) {
            QJsonArray notes = i.value(QLatin1String("notes")).toArray();
            for (qsizetype k = 0; k < notes.size(); ++k) {
                const QJsonObject n = notes.at(k).toObject();
                if (str(n.value(QLatin1String("id"))) != id) continue;
                // Only the author may delete a note. Anyone else gets 403, while an id found
                // nowhere gives 404 after the search.
                if (str(n.value(QLatin1String("authorId"))) != c.userId) return DevApi::error(403, QStringLiteral("Not your note"));
                notes.removeAt(k);
                i.insert(QStringLiteral("notes"), notes);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        }
        return DevApi::error(404, QStringLiteral("Note not found"));
    });

    // Unread are the new ones: what the inquiries screen lists as new. (After
    // "/inquiries/:id", which would take the name for an id: later routes win.)
    api.route("GET", QStringLiteral("/inquiries/unread-count"), [state](DevApi::Call& c) {
        int n = 0;
        for (const QJsonObject& i : state->rows(c.orgId, kInquiries))
            if (str(i.value(QLatin1String("status"))) == QLatin1String("new")) ++n;
        return FakeReply::json(QJsonObject{{QStringLiteral("count"), n}});
    });

    // ---- Notifications ---------------------------------------------------------------------
    // Raised from the records: an invitation waiting for an answer (sent by
    // the shop, or addressed to the caller), a new inquiry and, once a day,
    // the stock that runs low or is sold out. What was
    // read is kept per user in "notificationReads".
    const auto notifications = [state, &api](DevApi::Call& c) {
        // The notifications are built anew on each call and only the read marks are stored. Their
        // ids must therefore come out the same each time, which is why they are made from the id
        // of the row behind them.
        QSet<QString> read;
        for (const QJsonObject& r : api.rows(c.orgId, QStringLiteral("notificationReads")))
            if (str(r.value(QLatin1String("userId"))) == c.userId) read.insert(str(r.value(QLatin1String("id"))));
        QList<QJsonObject> out;
        const auto add = [&](const QString& id, const QString& type, const QString& title, const QString& body, const QJsonValue& at) {
            QJsonObject n{{QStringLiteral("id"), id}, {QStringLiteral("type"), type}, {QStringLiteral("title"), title},
                          {QStringLiteral("isRead"), read.contains(id)}, {QStringLiteral("createdAt"), at}};
            if (!body.isEmpty()) n.insert(QStringLiteral("body"), body);
            out << n;
        };
        for (const QJsonObject& inv : api.invitationsFor(c)) {
            // An invitation is shown by its email address, or by its phone number when it has
            // none.
            const QString to = str(inv.value(QLatin1String("email"))).isEmpty() ? str(inv.value(QLatin1String("phone")))
                                                                                : str(inv.value(QLatin1String("email")));
            const QString role = str(inv.value(QLatin1String("role")));
            // Tells the two sides apart: the person invited sees who invites them and where to,
            // while the shop sees whom it is still waiting for.
            if (inv.value(QLatin1String("mine")).toBool())
                add(QStringLiteral("ntf-") + str(inv.value(QLatin1String("id"))), QStringLiteral("invitation"),
                    QStringLiteral("%1 invites you to %2").arg(str(inv.value(QLatin1String("inviterName"))), str(inv.value(QLatin1String("orgName")))),
                    QStringLiteral("Role: %1").arg(role), inv.value(QLatin1String("createdAt")));
            else
                add(QStringLiteral("ntf-") + str(inv.value(QLatin1String("id"))), QStringLiteral("invitation"),
                    QStringLiteral("Invitation waiting: %1").arg(to), QStringLiteral("Role: %1, sent by %2").arg(role, str(inv.value(QLatin1String("inviterName")))),
                    inv.value(QLatin1String("createdAt")));
        }
        for (const QJsonObject& i : state->rows(c.orgId, kInquiries)) {
            // Nothing has to withdraw the notification: once the inquiry leaves the status "new",
            // the next call no longer builds it.
            if (str(i.value(QLatin1String("status"))) != QLatin1String("new")) continue;
            const QString product = str(i.value(QLatin1String("product")).toObject().value(QLatin1String("name")));
            add(QStringLiteral("ntf-") + str(i.value(QLatin1String("id"))), QStringLiteral("inquiry_new"),
                QStringLiteral("New inquiry from %1").arg(str(i.value(QLatin1String("customerName")))),
                product.isEmpty() ? str(i.value(QLatin1String("message"))) : product, i.value(QLatin1String("createdAt")));
        }
        const LedgerShortage shortage = stockShortage(api, c.orgId, {});
        if (shortage.low + shortage.out > 0) {
            const QDateTime now = api.now().toUTC();
            // Dated at 06:00 UTC so that it keeps its place in the list through the day, but never
            // in the future: at 04:30 it carries 04:30, at 15:00 it carries 06:00.
            const QDateTime morning(now.date(), QTime(6, 0), Qt::UTC);
            // The UTC date in the id makes it one notification a day: marked as read it stays so
            // until the date changes, and then a new id shows up as unread.
            add(QStringLiteral("ntf-low-stock-") + now.date().toString(Qt::ISODate), QStringLiteral("low_stock"),
                QStringLiteral("Stock running low"),
                QStringLiteral("%1 running low, %2 sold out").arg(shortage.low).arg(shortage.out),
                std::min(now, morning).toString(Qt::ISODateWithMs));
        }
        std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return str(a.value(QLatin1String("createdAt"))) > str(b.value(QLatin1String("createdAt")));
        });
        return out;
    };
    api.route("GET", QStringLiteral("/notifications"), [notifications](DevApi::Call& c) { return page(c, notifications(c)); });
    api.route("GET", QStringLiteral("/notifications/unread-count"), [notifications](DevApi::Call& c) {
        // Counts over the whole list rather than one page, so the figure does not depend on any
        // paging in the request.
        int n = 0;
        for (const QJsonObject& row : notifications(c))
            if (!row.value(QLatin1String("isRead")).toBool()) ++n;
        return FakeReply::json(QJsonObject{{QStringLiteral("count"), n}});
    });
    // Stores one row per user and notification. Marking the same one again finds that row and adds
    // nothing, and another user's mark does not count for the caller.
    const auto markRead = [&api](DevApi::Call& c, const QString& id) {
        QList<QJsonObject>& reads = api.rowsOf(c.orgId, QStringLiteral("notificationReads"));
        for (const QJsonObject& r : std::as_const(reads))
            if (str(r.value(QLatin1String("id"))) == id && str(r.value(QLatin1String("userId"))) == c.userId) return;
        reads << QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("userId"), c.userId}};
    };
    api.route("POST", QStringLiteral("/notifications/:id/read"), [markRead](DevApi::Call& c) {
        markRead(c, c.params.value(QStringLiteral("id")));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    api.route("POST", QStringLiteral("/notifications/read-all"), [notifications, markRead](DevApi::Call& c) {
        // The list is complete before the first mark is written, so adding marks while going
        // through it does not disturb the loop.
        for (const QJsonObject& row : notifications(c)) markRead(c, str(row.value(QLatin1String("id"))));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}

}  // namespace testsupport
