// The development server's customers: records with their tags, sources,
// dated events and figures from the shop's sales; birthdays and events that
// come up; purchase history; and the customer insights.

#include "dev_api.h"
#include "dev_ledger.h"
#include "dev_values.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <memory>

namespace testsupport {

namespace {

const QString kCustomers = QStringLiteral("customers");

// Text of a value that may be stored as a string or a number. Fifteen digits of precision keep a
// long number whole: 123456789012 stays as it is, where the default of six digits would give
// 1.23457e+11. Other kinds of value, null and missing included, give an empty string.
QString str(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// Takes a plain day or a full timestamp, since it reads the first ten characters:
// "2024-05-01T22:30:00.000Z" gives 1 May 2024, with no time zone conversion. Shorter or unreadable
// text gives an invalid QDate, so callers test isValid().
QDate dayOf(const QJsonValue& v)
{
    const QString t = str(v);
    return t.size() >= 10 ? QDate::fromString(t.left(10), Qt::ISODate) : QDate();
}

// Days from `today` to the next time the month and day of `date` come round
// (0 today); the last day of February counts on 28 February in other years.
int daysToNext(const QDate& date, const QDate& today)
{
    const auto in = [&date](int year) {
        // The day is capped at the length of the month in the year asked for, so 29 February
        // becomes 28 February 2025 but stays the 29th in 2028. Without the cap QDate would be
        // invalid. `date` itself must be valid; the callers check that.
        const int day = std::min(date.day(), QDate(year, date.month(), 1).daysInMonth());
        return QDate(year, date.month(), day);
    };
    // This year's occurrence is tried first and next year's is used if it has passed. On 10
    // December 2024, a 5 January birthday gives 5 January 2025, which is 26 days away. A date
    // equal to today is not "passed" and gives 0.
    QDate next = in(today.year());
    if (next < today) next = in(today.year() + 1);
    return int(today.daysTo(next));
}

// The customer operations the handlers share. The rows themselves stay in the server's
// collections; this class adds the one-time conversion of seed rows, the lookup and checks, and
// the building of the answered form. Handlers reach the customers through rows() or find(), which
// call prepare() first.
class Customers {
public:
    explicit Customers(DevApi& api) : api_(api) {}

    // The server's own clock turned into a local calendar day, because birthdays and events are
    // days, not instants.
    QDate today() const { return api_.now().toLocalTime().date(); }

    // Seed rows may give days relative to today ("birthdayInDays", an event's
    // "inDays", "createdDaysAgo"); they become dates once, at the first call.
    void prepare(const QString& orgId)
    {
        // Guards against a second pass for the same shop. The relative keys are removed as they
        // are converted, and rows created later through the API are not converted.
        if (prepared_.contains(orgId)) return;
        prepared_.insert(orgId);
        const QDate now = today();
        for (QJsonObject& c : api_.rowsOf(orgId, kCustomers)) {
            // An explicit personalDiscount wins; otherwise the value of "discount" is copied to
            // it, and the original key stays.
            if (!c.contains(QLatin1String("personalDiscount")) && c.contains(QLatin1String("discount")))
                c.insert(QStringLiteral("personalDiscount"), c.value(QLatin1String("discount")));
            if (c.contains(QLatin1String("birthdayInDays"))) {
                // take() reads and removes the relative key, so the stored row ends up with the
                // birthday alone.
                const QDate d = now.addDays(qint64(numberOf(c.take(QStringLiteral("birthdayInDays")))));
                const int year = int(numberOf(c.take(QStringLiteral("birthYear")))) ;
                // On 10 May, birthdayInDays 3 with birthYear 1985 gives 1985-05-13. A year that is
                // not positive is replaced by 1990. The cap at 28 keeps the date a real one in any
                // birth year, as 29 February 1990 would not exist; days 29 to 31 are therefore
                // stored as the 28th.
                c.insert(QStringLiteral("birthday"), QDate(year > 0 ? year : 1990, d.month(), std::min(d.day(), 28)).toString(Qt::ISODate));
            }
            if (c.contains(QLatin1String("createdDaysAgo")))
                c.insert(QStringLiteral("createdAt"),
                         api_.now().addDays(-qint64(numberOf(c.take(QStringLiteral("createdDaysAgo"))))).toString(Qt::ISODateWithMs));
            // The array and its objects are copies, so a changed event goes back into the array,
            // and the array into the row after the loop.
            QJsonArray events = c.value(QLatin1String("events")).toArray();
            for (qsizetype i = 0; i < events.size(); ++i) {
                QJsonObject e = events.at(i).toObject();
                if (e.contains(QLatin1String("inDays")))
                    e.insert(QStringLiteral("date"), now.addDays(qint64(numberOf(e.take(QStringLiteral("inDays"))))).toString(Qt::ISODate));
                events.replace(i, e);
            }
            // A row without events is not given an empty list here; view() adds one to the answer
            // instead.
            if (c.contains(QLatin1String("events"))) c.insert(QStringLiteral("events"), events);
        }
    }

    // A stored row as the API answers it: its tags as objects and its figures
    // from the shop's sales (`totals`, from customerTotals()).
    QJsonObject view(const QString& orgId, QJsonObject c, const QHash<QString, LedgerCustomerTotals>& totals) const
    {
        // `c` was passed by value, so the changes below shape the answer and leave the stored
        // customer alone.
        const QString id = str(c.value(QLatin1String("id")));
        QJsonArray tags;
        const QJsonArray tagIds = c.value(QLatin1String("tagIds")).toArray();
        // Tags come out in the order of the customer's tagIds. An id that no longer matches a tag
        // of the shop is left out of the answer, so a deleted tag needs no clean-up in the
        // customer rows.
        for (const QJsonValue& tid : tagIds)
            for (const QJsonObject& t : api_.rows(orgId, QStringLiteral("tags")))
                if (str(t.value(QLatin1String("id"))) == str(tid)) tags.append(t);
        c.insert(QStringLiteral("tags"), tags);
        c.remove(QStringLiteral("tagIds"));
        // A customer with no entry in the totals gets a default-constructed one, so the figures
        // are still written.
        const LedgerCustomerTotals t = totals.value(id);
        c.insert(QStringLiteral("visitCount"), t.visits);
        c.insert(QStringLiteral("totalSpent"), t.spent);
        // Figures come from the sales and not from the row, so a lastVisitAt stored there is
        // replaced, or removed when no sale backs it.
        if (!t.last.isEmpty()) c.insert(QStringLiteral("lastVisitAt"), t.last);
        else c.remove(QStringLiteral("lastVisitAt"));
        if (!c.contains(QLatin1String("events"))) c.insert(QStringLiteral("events"), QJsonArray());
        return c;
    }
    // For answers about a single customer. It works out the totals of the whole shop on each call,
    // so a handler that walks the list should call customerTotals() once and use the other
    // overload.
    QJsonObject view(const QString& orgId, const QJsonObject& c) const { return view(orgId, c, customerTotals(api_, orgId)); }

    // The way in to the stored list: it makes sure the seed rows are converted before anyone reads
    // them. The returned reference is the live list, so appending to it or removing from it is the
    // save.
    QList<QJsonObject>& rows(const QString& orgId)
    {
        prepare(orgId);
        return api_.rowsOf(orgId, kCustomers);
    }

    // Points into the live list, or is nullptr for an unknown id. Changes through the pointer are
    // stored at once; it must be dropped once customers are added or removed.
    QJsonObject* find(const QString& orgId, const QString& id)
    {
        for (QJsonObject& c : rows(orgId))
            if (str(c.value(QLatin1String("id"))) == id) return &c;
        return nullptr;
    }

    // Another customer of the shop with the same phone digits or e-mail.
    QString clash(const QString& orgId, const QJsonObject& body, const QString& self)
    {
        // Both sides are normalised the same way before comparing: the phone through digitsOf(),
        // the e-mail trimmed and in lower case. Otherwise the same number typed with other spacing
        // would pass as new.
        const QString phone = DevApi::digitsOf(str(body.value(QLatin1String("phone"))));
        const QString email = str(body.value(QLatin1String("email"))).trimmed().toLower();
        for (const QJsonObject& c : rows(orgId)) {
            // `self` is the customer being edited, who may of course keep their own phone and
            // e-mail. Creation passes an empty id.
            if (str(c.value(QLatin1String("id"))) == self) continue;
            // An empty phone or e-mail never clashes, so many customers may lack one. The result
            // is the message for a 409 answer, empty when there is no clash.
            if (!phone.isEmpty() && DevApi::digitsOf(str(c.value(QLatin1String("phone")))) == phone)
                return QStringLiteral("Customer with this phone already exists");
            if (!email.isEmpty() && str(c.value(QLatin1String("email"))).trimmed().toLower() == email)
                return QStringLiteral("Customer with this email already exists");
        }
        return {};
    }

    // Writes the body's fields into the row; null clears a field.
    static void apply(QJsonObject& row, const QJsonObject& body)
    {
        for (auto f = body.constBegin(); f != body.constEnd(); ++f) {
            const QString& key = f.key();
            // These keys are not the body's to write. Tags in an answer are built from tagIds,
            // which is the key to send for changing them; events have routes of their own; the id
            // must not change.
            if (key == QLatin1String("id") || key == QLatin1String("_queued") || key == QLatin1String("tags") ||
                key == QLatin1String("events") || key == QLatin1String("clientId"))
                continue;
            // A key missing from the body leaves its field alone, while an explicit null deletes
            // it.
            if (f.value().isNull())
                row.remove(key);
            else
                row.insert(key, f.value());
        }
    }

    // Returns the message for a 400 answer, or an empty string when the body is fine. The title is
    // measured after trimming. The date goes through dayOf(), so a full timestamp passes too.
    // Handlers call this before they store an event, as they format the date without checking it
    // again.
    static QString eventProblem(const QJsonObject& body)
    {
        const QString title = str(body.value(QLatin1String("title"))).trimmed();
        if (title.isEmpty() || title.size() > 120) return QStringLiteral("Title must be 1 to 120 characters");
        if (!dayOf(body.value(QLatin1String("date"))).isValid()) return QStringLiteral("Date must be a day (YYYY-MM-DD)");
        return {};
    }

    // Not owned: the server must outlive this object. The handlers also use it directly for ids,
    // time stamps and the other collections.
    DevApi& api_;
    // Ids of the shops whose seed rows prepare() has already converted.
    QSet<QString> prepared_;
};

}  // namespace

// Registers the customer, event, tag and insight routes. The order of registration is part of the
// behaviour, because a later route wins over an earlier one that matches the same path.
void installCustomersRoutes(DevApi& api)
{
    // The handlers each keep a copy of this pointer, so they share one Customers object and its
    // record of converted shops, and it lives as long as the routes do.
    auto state = std::make_shared<Customers>(api);
    using Call = DevApi::Call;

    api.route("GET", QStringLiteral("/customers"), [state](Call& c) {
        QList<QJsonObject> out;
        // Worked out once and handed to view() for each row, instead of going through the shop's
        // sales again for each customer.
        const auto totals = customerTotals(state->api_, c.orgId);
        for (const QJsonObject& row : state->rows(c.orgId)) out << state->view(c.orgId, row, totals);
        return state->api_.paged(c, out);
    });

    api.route("POST", QStringLiteral("/customers"), [state](Call& c) {
        const QString name = str(c.body.value(QLatin1String("name"))).trimmed();
        const QString phone = str(c.body.value(QLatin1String("phone"))).trimmed();
        // Either one is enough, so a customer known just by phone can be saved. Text made of
        // spaces counts as empty.
        if (name.isEmpty() && phone.isEmpty()) return DevApi::error(400, QStringLiteral("Enter a name or a phone"));
        const QString clash = state->clash(c.orgId, c.body, {});
        if (!clash.isEmpty()) return DevApi::error(409, clash);
        QJsonObject row;
        Customers::apply(row, c.body);
        // Set after apply(), so a createdAt in the body is replaced by the server's own; apply()
        // already skips an id.
        row.insert(QStringLiteral("id"), state->api_.newId(QStringLiteral("cus")));
        row.insert(QStringLiteral("createdAt"), state->api_.stamp());
        state->rows(c.orgId) << row;
        return FakeReply::json(state->view(c.orgId, row), 201);
    });

    // "/customers/:id" goes first: later routes win, so the named paths below stay theirs.
    api.route("GET", QStringLiteral("/customers/:id"), [state](Call& c) {
        const QJsonObject* row = state->find(c.orgId, c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Customer not found"));
        return FakeReply::json(state->view(c.orgId, *row));
    });

    api.route("GET", QStringLiteral("/customers/birthdays"), [state](Call& c) {
        // Each answer is kept beside its number of days, so that sorting needs no second look into
        // the JSON.
        QList<QPair<int, QJsonObject>> found;
        const QDate today = state->today();
        const auto totals = customerTotals(state->api_, c.orgId);
        for (const QJsonObject& row : state->rows(c.orgId)) {
            const QDate born = dayOf(row.value(QLatin1String("birthday")));
            if (!born.isValid()) continue;
            const int days = daysToNext(born, today);
            // The window runs from 0, a birthday today, to 30 days inclusive. The answer row is
            // built after this test, so customers outside the window cost little.
            if (days > 30) continue;
            QJsonObject view = state->view(c.orgId, row, totals);
            view.insert(QStringLiteral("daysUntilBirthday"), days);
            found.append({days, view});
        }
        // The sort is stable: customers with the same number of days keep their order in the
        // stored list.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QJsonArray out;
        for (const auto& f : found) out.append(f.second);
        return FakeReply::json(out);
    });

    api.route("GET", QStringLiteral("/customers/events/upcoming"), [state](Call& c) {
        QList<QPair<int, QJsonObject>> found;
        const QDate today = state->today();
        for (const QJsonObject& row : state->rows(c.orgId)) {
            for (const QJsonValue& ev : row.value(QLatin1String("events")).toArray()) {
                const QJsonObject e = ev.toObject();
                const QDate day = dayOf(e.value(QLatin1String("date")));
                // An event without a readable date is passed over; daysToNext() needs a valid one.
                if (!day.isValid()) continue;
                // A day still to come counts as it is; a past one comes round every year.
                const int days = day >= today ? int(today.daysTo(day)) : daysToNext(day, today);
                // On 1 June 2024, an event dated 15 June 2020 comes round in 14 days and is
                // listed. One dated 15 June 2025 is still to come for the first time, 379 days
                // away, and is left out, although its month and day are near.
                if (days > 30) continue;
                // The date answered is the stored one, with its original year, even when daysUntil
                // counts to a yearly return. The customer is reduced to the name and phone beside
                // its id.
                found.append({days, QJsonObject{{QStringLiteral("id"), e.value(QLatin1String("id"))},
                                                {QStringLiteral("title"), e.value(QLatin1String("title"))},
                                                {QStringLiteral("date"), e.value(QLatin1String("date"))},
                                                {QStringLiteral("daysUntil"), days},
                                                {QStringLiteral("customerId"), row.value(QLatin1String("id"))},
                                                {QStringLiteral("customer"),
                                                 QJsonObject{{QStringLiteral("name"), row.value(QLatin1String("name"))},
                                                             {QStringLiteral("phone"), row.value(QLatin1String("phone"))}}}}});
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QJsonArray out;
        for (const auto& f : found) out.append(f.second);
        return FakeReply::json(out);
    });

    api.route("PATCH", QStringLiteral("/customers/:id"), [state](Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        QJsonObject* row = state->find(c.orgId, id);
        if (!row) return DevApi::error(404, QStringLiteral("Customer not found"));
        // The customer's own id is passed so that an unchanged phone is not taken for a clash. The
        // check comes before apply(), so a refused edit leaves the row untouched. It adds and
        // removes no rows, which keeps `row` valid.
        const QString clash = state->clash(c.orgId, c.body, id);
        if (!clash.isEmpty()) return DevApi::error(409, clash);
        Customers::apply(*row, c.body);
        row->insert(QStringLiteral("updatedAt"), state->api_.stamp());
        return FakeReply::json(state->view(c.orgId, *row));
    });

    api.route("DELETE", QStringLiteral("/customers/:id"), [state](Call& c) {
        QList<QJsonObject>& rows = state->rows(c.orgId);
        const QString id = c.params.value(QStringLiteral("id"));
        // removeIf() works without a prior lookup, so an unchanged size is the sign that the id
        // was not there. The customer's sales are not touched.
        const qsizetype before = rows.size();
        rows.removeIf([&id](const QJsonObject& r) { return str(r.value(QLatin1String("id"))) == id; });
        if (rows.size() == before) return DevApi::error(404, QStringLiteral("Customer not found"));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    api.route("GET", QStringLiteral("/customers/:id/sales"), [state](Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        // The customer is not looked up here, so an unknown id gets an empty page instead of a
        // 404.
        state->prepare(c.orgId);
        QList<QJsonObject> sales;
        // The count of past sales, used below to shift the till's numbers.
        const int offset = int(state->api_.rowsOf(c.orgId, QStringLiteral("salesHistory")).size());
        // `s` is a copy, so the number, total and status written below stay in this answer.
        for (QJsonObject s : saleRecords(state->api_, c.orgId)) {
            if (str(s.value(QLatin1String("customerId"))) != id) continue;
            // The number the sales list shows: the till's come after the history.
            if (!s.take(QStringLiteral("seeded")).toBool())
                s.insert(QStringLiteral("number"), int(numberOf(s.value(QLatin1String("number")))) + offset);
            // A total already on the record is kept; it is worked out just for records that lack
            // one.
            if (!s.contains(QLatin1String("total"))) s.insert(QStringLiteral("total"), ledgerSaleTotal(s));
            // The status the sales list shows: it follows the returns.
            s.insert(QStringLiteral("status"), ledgerSaleStatus(s));
            sales << s;
        }
        // Newest first. The times are compared as text, which gives the order in time as long as
        // they are written in the same ISO form.
        std::stable_sort(sales.begin(), sales.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return str(a.value(QLatin1String("createdAt"))) > str(b.value(QLatin1String("createdAt")));
        });
        // A missing or unreadable page reads as 0 and becomes 1; a missing, zero or negative limit
        // becomes 20.
        const int page = std::max(1, c.query(QStringLiteral("page")).toInt());
        int limit = c.query(QStringLiteral("limit")).toInt();
        if (limit <= 0) limit = 20;
        QJsonArray data;
        // Page 2 with limit 20 covers positions 20 to 39. The products are computed as qsizetype,
        // since page and limit come from the request and could overflow an int. A page past the
        // end gives an empty list, and "total" still counts all of the customer's sales.
        for (qsizetype i = qsizetype(page - 1) * limit; i < sales.size() && i < qsizetype(page) * limit; ++i) data.append(sales.at(i));
        return FakeReply::json(QJsonObject{{QStringLiteral("data"), data},
                                           {QStringLiteral("total"), sales.size()},
                                           {QStringLiteral("page"), page},
                                           {QStringLiteral("limit"), limit}});
    });

    api.route("POST", QStringLiteral("/customers/:id/events"), [state](Call& c) {
        QJsonObject* row = state->find(c.orgId, c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Customer not found"));
        const QString problem = Customers::eventProblem(c.body);
        if (!problem.isEmpty()) return DevApi::error(400, problem);
        // Built from the checked fields alone, so other keys in the body are dropped. The date is
        // stored as a plain day even if a timestamp was sent.
        const QJsonObject event{{QStringLiteral("id"), state->api_.newId(QStringLiteral("evt"))},
                                {QStringLiteral("title"), str(c.body.value(QLatin1String("title"))).trimmed()},
                                {QStringLiteral("date"), dayOf(c.body.value(QLatin1String("date"))).toString(Qt::ISODate)}};
        // The array is a copy; without the insert below, the new event would be answered but not
        // stored.
        QJsonArray events = row->value(QLatin1String("events")).toArray();
        events.append(event);
        row->insert(QStringLiteral("events"), events);
        return FakeReply::json(event, 201);
    });

    // Shared by the edit and delete routes; `remove` picks the action once the event is found.
    const auto editEvent = [state](Call& c, bool remove) {
        QJsonObject* row = state->find(c.orgId, c.params.value(QStringLiteral("id")));
        if (!row) return DevApi::error(404, QStringLiteral("Customer not found"));
        // A delete carries no fields to check. For an edit the body is checked before the search,
        // so a bad one gets 400 even when the event does not exist.
        if (!remove) {
            const QString problem = Customers::eventProblem(c.body);
            if (!problem.isEmpty()) return DevApi::error(400, problem);
        }
        QJsonArray events = row->value(QLatin1String("events")).toArray();
        for (qsizetype i = 0; i < events.size(); ++i) {
            QJsonObject e = events.at(i).toObject();
            if (str(e.value(QLatin1String("id"))) != c.params.value(QStringLiteral("event"))) continue;
            if (remove) {
                events.removeAt(i);
            } else {
                // An edit replaces both title and date, so the client must send both;
                // eventProblem() has refused the request if either is missing. The event's id is
                // kept.
                e.insert(QStringLiteral("title"), str(c.body.value(QLatin1String("title"))).trimmed());
                e.insert(QStringLiteral("date"), dayOf(c.body.value(QLatin1String("date"))).toString(Qt::ISODate));
                events.replace(i, e);
            }
            // Puts the changed copy back into the stored customer, for the edit and the delete
            // alike.
            row->insert(QStringLiteral("events"), events);
            return FakeReply::json(remove ? QJsonObject{{QStringLiteral("ok"), true}} : e);
        }
        return DevApi::error(404, QStringLiteral("Event not found"));
    };
    api.route("PATCH", QStringLiteral("/customers/:id/events/:event"), [editEvent](Call& c) { return editEvent(c, false); });
    api.route("DELETE", QStringLiteral("/customers/:id/events/:event"), [editEvent](Call& c) { return editEvent(c, true); });

    api.route("POST", QStringLiteral("/tags"), [state](Call& c) {
        const QString name = str(c.body.value(QLatin1String("name"))).trimmed();
        if (name.isEmpty()) return DevApi::error(400, QStringLiteral("Name is required"));
        QList<QJsonObject>& tags = state->api_.rowsOf(c.orgId, QStringLiteral("tags"));
        // Names are compared without regard to case, so "VIP" and "vip" cannot both exist.
        // as_const keeps the loop from detaching the list, which is only read here.
        for (const QJsonObject& t : std::as_const(tags))
            if (str(t.value(QLatin1String("name"))).compare(name, Qt::CaseInsensitive) == 0)
                return DevApi::error(409, QStringLiteral("Tag already exists"));
        QString color = str(c.body.value(QLatin1String("color")));
        // Stands in when no colour was sent, so a new tag has one in any case.
        if (color.isEmpty()) color = QStringLiteral("#6B7280");
        const QJsonObject tag{{QStringLiteral("id"), state->api_.newId(QStringLiteral("tag"))},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("color"), color}};
        // Joins the list that view() searches, so customers can refer to the tag by its id from
        // the next request on.
        tags << tag;
        return FakeReply::json(tag, 201);
    });

    // The analysis a real server makes with a language model, told plainly.
    api.route("GET", QStringLiteral("/ai/customer-insights"), [state](Call& c) {
        // Read once, so all customers are measured against the same moment.
        const QDateTime now = state->api_.now();
        int fresh = 0;
        QList<QJsonObject> risk;
        const auto totals = customerTotals(state->api_, c.orgId);
        for (const QJsonObject& row : state->rows(c.orgId)) {
            const QJsonObject v = state->view(c.orgId, row, totals);
            const QDateTime created = QDateTime::fromString(str(v.value(QLatin1String("createdAt"))), Qt::ISODateWithMs);
            // New means created within the last 604800 seconds, seven full days, and not since the
            // start of the calendar week. A row without a readable createdAt is not counted.
            if (created.isValid() && created.secsTo(now) <= 7 * 86400) ++fresh;
            const QDateTime last = QDateTime::fromString(str(v.value(QLatin1String("lastVisitAt"))), Qt::ISODateWithMs);
            // At risk are customers who have bought at least once and whose last visit lies more
            // than 30 days back: 31 days counts, 30 does not. Someone who never bought is left
            // out, while a buyer whose last visit cannot be read is included.
            if (numberOf(v.value(QLatin1String("visitCount"))) > 0 && (!last.isValid() || last.daysTo(now) > 30)) risk << v;
        }
        // The biggest spenders come first; equal sums keep their stored order.
        std::stable_sort(risk.begin(), risk.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return numberOf(a.value(QLatin1String("totalSpent"))) > numberOf(b.value(QLatin1String("totalSpent")));
        });
        // The full rows served for sorting; the answer carries just what a list of people to
        // contact needs.
        QJsonArray atRisk;
        for (const QJsonObject& r : std::as_const(risk))
            atRisk.append(QJsonObject{{QStringLiteral("id"), r.value(QLatin1String("id"))},
                                      {QStringLiteral("name"), r.value(QLatin1String("name"))},
                                      {QStringLiteral("phone"), r.value(QLatin1String("phone"))},
                                      {QStringLiteral("visitCount"), r.value(QLatin1String("visitCount"))},
                                      {QStringLiteral("totalSpent"), r.value(QLatin1String("totalSpent"))}});
        // The first number is all customers of the shop, the second the length of the at-risk
        // list: 12 and 3 give "12 customers on record. 3 bought before but not in the last 30
        // days", followed by the advice.
        const QString summary = QStringLiteral(
            "%1 customers on record. %2 bought before but not in the last 30 days: a reminder or a small gift may bring them back.")
                                    .arg(state->rows(c.orgId).size())
                                    .arg(risk.size());
        return FakeReply::json(QJsonObject{{QStringLiteral("insights"), summary},
                                           {QStringLiteral("newThisWeek"), fresh},
                                           {QStringLiteral("atRisk"), atRisk}});
    });
}

}  // namespace testsupport
