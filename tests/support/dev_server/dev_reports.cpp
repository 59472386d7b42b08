// The home dashboard and the AI endpoints of the development server. The
// dashboard's figures come from the analytics answers of the same server;
// the AI answers are template sentences filled from the shop's own numbers
// and products: a report stays pending for a few seconds, then
// "processing", then completed with a Markdown text (headings, a table, a list); the chat answers by the
// question's subject; the stock and purchase insights read the planning.

#include "dev_api.h"
#include "dev_ledger.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

// Numbers are written with up to 15 significant digits, so 12.0 becomes "12" and 0.1 + 0.2 becomes
// "0.3" without a rounding tail. Null and missing values give an empty string, which the callers
// use as their test for "not given".
QString textOf(const QJsonValue& v)
{
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return v.toVariant().toString();
}

// Accepts numbers stored as text too: " 12.5 " gives 12.5. Null, missing, unreadable text and
// "inf" give 0, so a figure that could not be had prints as 0 and never as NaN.
double numberOf(const QJsonValue& v)
{
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = v.toVariant().toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// UTC with milliseconds has a fixed width, so two of these strings compare as text in the same
// order as their times. The report list sorts on that.
QString iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// An answer of this server's own route, asked as the caller.
QJsonValue ask(DevApi& api, const DevApi::Call& c, const QString& path, const QList<QPair<QString, QString>>& query = {})
{
    // The request is built in memory and handled synchronously while the outer handler is still
    // running, so a route asked here must not lead back to the route that asks.
    RecordedRequest r;
    r.method = "GET";
    r.path = QStringLiteral("/api/v1") + path;
    QUrlQuery q;
    for (const auto& [k, v] : query) q.addQueryItem(k, v);
    r.query = q;
    // The caller's own token is passed on, so the inner route answers for the same caller. No
    // other header is copied, x-lang included.
    r.headers.insert("authorization", "Bearer " + c.token.toUtf8());
    const FakeReply reply = api.handle(r);
    // A refused or failed answer becomes an undefined value. The callers' toObject() and toArray()
    // turn that into an empty object or list, so the text comes out with zeros and empty tables
    // instead of an error.
    if (reply.status != 200) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return {};
}

QList<QPair<QString, QString>> rangeQuery(const QDateTime& from, const QDateTime& to)
{
    return {{QStringLiteral("from"), iso(from)}, {QStringLiteral("to"), iso(to)}};
}

// "1 234 567 UZS"
QString sum(double v, const QString& currency)
{
    QString digits = QString::number(std::llround(v));
    // Spaces go in from the right, every three digits: "1234567" gets one at 4, then at 1, giving
    // "1 234 567". The lower limit is 1 for a negative number, so "-123456" becomes "-123 456" and
    // not "- 123 456".
    for (int i = digits.size() - 3; i > (digits.startsWith(QLatin1Char('-')) ? 1 : 0); i -= 3) digits.insert(i, QLatin1Char(' '));
    return digits + QLatin1Char(' ') + currency;
}

// An unknown organization and one without a currency both fall back to UZS, so the sums keep a
// unit.
QString currencyOf(DevApi& api, const QString& orgId)
{
    const auto org = api.org(orgId);
    const QString c = org ? textOf(org->value(QLatin1String("currency"))) : QString();
    return c.isEmpty() ? QStringLiteral("UZS") : c;
}

// A prefix test, so "ru" and "ru-RU" both count. It is case-sensitive, and other languages get the
// English texts.
bool russian(const DevApi::Call& c)
{
    return c.request.header("x-lang").startsWith("ru");
}

// The report's text for a range, from the overview and the best sellers.
QString reportText(DevApi& api, const DevApi::Call& c, const QDateTime& from, const QDateTime& to)
{
    const QString cur = currencyOf(api, c.orgId);
    const QJsonObject ov = ask(api, c, QStringLiteral("/analytics/overview"), rangeQuery(from, to)).toObject();
    // The order of this list matters: the table takes its first five rows, and the advice further
    // down names the first one as the product that earned the most.
    const QJsonArray products = ask(api, c, QStringLiteral("/analytics/products"), rangeQuery(from, to)).toArray();
    const QJsonObject changes = ov.value(QLatin1String("changes")).toObject();
    const double revenue = numberOf(ov.value(QLatin1String("revenue")));
    // The change is used as a percentage that is already worked out. Its sign goes into the word
    // and its size into the number: -12.34 reads "down 12.3%", and 0 reads "up 0.0%".
    const double change = numberOf(changes.value(QLatin1String("revenue")));
    QString md;
    md += QStringLiteral("## 1. Summary\n\n");
    md += QStringLiteral("Revenue reached **%1** over %2 sales — %3 %4% against the period before. The average bouquet sold for %5.\n\n")
              .arg(sum(revenue, cur))
              .arg(int(numberOf(ov.value(QLatin1String("orderCount")))))
              .arg(change >= 0 ? QStringLiteral("up") : QStringLiteral("down"))
              .arg(QString::number(std::fabs(change), 'f', 1))
              .arg(sum(numberOf(ov.value(QLatin1String("aov"))), cur));
    md += QStringLiteral("---\n\n## 2. Best sellers\n\n| Product | Sold | Revenue |\n|---|---:|---:|\n");
    int shown = 0;
    for (const QJsonValue& v : products) {
        const QJsonObject p = v.toObject();
        // The three texts are given to one arg() call, which fills the places in a single pass.
        // With chained calls a product name containing "%2" would be filled in by the next call.
        md += QStringLiteral("| %1 | %2 | %3 |\n")
                  .arg(textOf(p.value(QLatin1String("name"))), textOf(p.value(QLatin1String("quantity"))),
                       sum(numberOf(p.value(QLatin1String("revenue"))), cur));
        // The count ends the table after five rows and also tells the line below the loop whether
        // there were any.
        if (++shown == 5) break;
    }
    // A row of dashes keeps the table from being a bare header when nothing was sold.
    if (shown == 0) md += QStringLiteral("| — | — | — |\n");
    // Asked without a range, unlike the overview, so the share of returning customers is not tied
    // to the report's period. The share is printed as it comes with a percent sign: 25 reads
    // "25.0%".
    const QJsonObject ltv = ask(api, c, QStringLiteral("/analytics/ltv")).toObject();
    // The 30 days belong to the words "over a month" in the sentence below and stay the same
    // whatever the report's length. Change the two together.
    const QJsonObject churn = ask(api, c, QStringLiteral("/analytics/churn"), {{QStringLiteral("days"), QStringLiteral("30")}}).toObject();
    md += QStringLiteral("\n## 3. Customers\n\n%1 new customers bought in the period. %2% of all customers came back for more; "
                         "%3 regulars have not been back for over a month.\n")
              .arg(int(numberOf(ov.value(QLatin1String("newCustomers")))))
              .arg(QString::number(numberOf(ltv.value(QLatin1String("repeatShare"))), 'f', 1))
              .arg(int(numberOf(churn.value(QLatin1String("churnedCount")))));
    md += QStringLiteral("\n## 4. What to do next\n\n");
    const QJsonObject insight = ask(api, c, QStringLiteral("/analytics/operations"), rangeQuery(from, to)).toObject()
                                    .value(QLatin1String("insight")).toObject();
    if (!products.isEmpty())
        md += QStringLiteral("- Keep **%1** in stock: it brought the most money in the period.\n")
                  .arg(textOf(products.first().toObject().value(QLatin1String("name"))));
    // Without this test a period with no peak would read as Monday around 0:00, because missing
    // numbers count as 0.
    if (insight.contains(QLatin1String("peakDow"))) {
        // Days run from 1 for Monday to 7 for Sunday, as QLocale counts them; 5 with hour 17 gives
        // "Friday around 17:00". The clamp keeps a value outside that range from yielding an empty
        // day name.
        const int dow = int(numberOf(insight.value(QLatin1String("peakDow"))));
        md += QStringLiteral("- %1 around %2:00 is the busiest time (%3 sales): have bouquets ready before it.\n")
                  .arg(QLocale(QLocale::English).dayName(std::clamp(dow, 1, 7)))
                  .arg(int(numberOf(insight.value(QLatin1String("peakHour")))))
                  .arg(int(numberOf(insight.value(QLatin1String("peakCount")))));
    }
    // No period is sent, so the "six weeks" in the sentence is fixed text that has to agree with
    // what the dead-stock route counts as idle.
    const QJsonArray idle = ask(api, c, QStringLiteral("/analytics/dead-stock")).toObject().value(QLatin1String("items")).toArray();
    if (!idle.isEmpty())
        md += QStringLiteral("- **%1** has not sold for six weeks (%2 in stock): use it in ready bouquets.\n")
                  .arg(textOf(idle.first().toObject().value(QLatin1String("name"))), textOf(idle.first().toObject().value(QLatin1String("qty"))));
    const int returns = int(numberOf(ov.value(QLatin1String("returnCount"))));
    if (returns > 0) md += QStringLiteral("- %1 returns in the period: check what they had in common.\n").arg(returns);
    md += QStringLiteral("\n> Figures come from completed sales; returns are taken off.\n");
    return md;
}

// Seeded reports may give their period relative to today ("fromDaysAgo",
// "toDaysAgo"; the report was made an hour after its end, or now for a
// period ending today) or only their age ("createdDaysAgo"): they get their
// times, title and period, and a completed one without a text gets the text
// of its period's figures.
void settleReport(DevApi& api, const DevApi::Call& c, QJsonObject& report)
{
    // take() removes the relative keys while reading them, so this block runs once per report.
    // Later readings find the fixed dates and do not shift the period as days go by.
    if (report.contains(QLatin1String("fromDaysAgo"))) {
        const QDateTime now = api.now().toLocalTime();
        // The period starts at local midnight, while the stored value is converted to UTC by
        // iso().
        const QDateTime from(now.date().addDays(-qint64(numberOf(report.take(QStringLiteral("fromDaysAgo"))))), QTime(0, 0));
        // A missing "toDaysAgo" reads as 0, which means a period ending today.
        const qint64 back = qint64(numberOf(report.take(QStringLiteral("toDaysAgo"))));
        // A period ending today stops an hour before now, so that adding the hour below lands on
        // now. A past one runs to the last second of its day.
        const QDateTime to = back <= 0 ? now.addSecs(-3600) : QDateTime(now.date().addDays(-back), QTime(23, 59, 59));
        const QString period = from.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral(" - ") + to.toString(QStringLiteral("dd.MM.yy"));
        report.insert(QStringLiteral("from"), iso(from));
        report.insert(QStringLiteral("to"), iso(to));
        report.insert(QStringLiteral("period"), period);
        report.insert(QStringLiteral("title"), QStringLiteral("Sales report ") + period);
        // The cap keeps a report from being made in the future. A period that ended yesterday
        // would give 00:59:59 today, which is still ahead when the server is asked at 00:30.
        report.insert(QStringLiteral("createdAt"), iso(std::min(to.addSecs(3600), api.now())));
    }
    // Comes after the block above, so it wins when a report carries both forms. The product is
    // taken before the cast to whole seconds, so 0.5 days is 43200 seconds and not 0.
    if (report.contains(QLatin1String("createdDaysAgo")))
        report.insert(QStringLiteral("createdAt"),
                      iso(api.now().addSecs(-qint64(numberOf(report.take(QStringLiteral("createdDaysAgo"))) * 86400))));
    // Once a text is stored it is kept, so a completed report does not change when later sales
    // alter the figures.
    if (textOf(report.value(QLatin1String("status"))) == QLatin1String("completed") && !report.contains(QLatin1String("content"))) {
        QDateTime from = QDateTime::fromString(textOf(report.value(QLatin1String("from"))), Qt::ISODateWithMs);
        QDateTime to = QDateTime::fromString(textOf(report.value(QLatin1String("to"))), Qt::ISODateWithMs);
        if (!from.isValid() || !to.isValid()) {
            // A report named by its length only ("30d") covers the days before it was made.
            to = QDateTime::fromString(textOf(report.value(QLatin1String("createdAt"))), Qt::ISODateWithMs);
            // The last character is the unit and is cut off: "30d" gives 30 days. A period that
            // does not read as a number gives 0, which is raised to 1 so the range is not empty.
            // The dates found here serve the text and are not written back to the report.
            from = to.addDays(-qMax(1, textOf(report.value(QLatin1String("period"))).chopped(1).toInt()));
        }
        report.insert(QStringLiteral("content"), reportText(api, c, from, to));
    }
}

// Moves a report along pending → processing → completed by its age.
void advance(DevApi& api, const DevApi::Call& c, QJsonObject& report)
{
    const QString status = textOf(report.value(QLatin1String("status")));
    // Reports in other states are left alone, so a finished text is not written again.
    if (status != QLatin1String("pending") && status != QLatin1String("processing")) return;
    const QDateTime created = QDateTime::fromString(textOf(report.value(QLatin1String("createdAt"))), Qt::ISODateWithMs);
    // A report whose creation time cannot be read counts as a minute old and completes at once;
    // otherwise it would stay pending for good.
    const qint64 age = created.isValid() ? created.msecsTo(api.now()) : 60000;
    // The oldest stage is tested first. At 1999 ms a report is still pending, from 2000 to 5999
    // processing, from 6000 completed. There is no timer: the state moves when the list is read,
    // so a report first read after 10 seconds goes straight from pending to completed.
    if (age >= 6000) {
        const QDateTime from = QDateTime::fromString(textOf(report.value(QLatin1String("from"))), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(textOf(report.value(QLatin1String("to"))), Qt::ISODateWithMs);
        report.insert(QStringLiteral("status"), QStringLiteral("completed"));
        report.insert(QStringLiteral("content"), reportText(api, c, from, to));
    } else if (age >= 2000) {
        report.insert(QStringLiteral("status"), QStringLiteral("processing"));
    }
}

// Picks the answer by pieces of words in the question, sales before stock before the general
// figures. The language comes from the request's header and not from the question, so a question
// in Arabic is recognised but answered in English.
QString chatAnswer(DevApi& api, const DevApi::Call& c, const QString& question, const QDateTime& from, const QDateTime& to)
{
    const QString q = question.toLower();
    const QString cur = currencyOf(api, c.orgId);
    const bool ru = russian(c);
    // These are substring tests and the first match wins: "Is the best rose in stock?" gets the
    // best sellers, not the stock list. A new subject has to be placed with that order in mind.
    if (q.contains(QLatin1String("sell")) || q.contains(QLatin1String("best")) || q.contains(QLatin1String("top"))
        || q.contains(QStringLiteral("прода")) || q.contains(QStringLiteral("лучш")) || q.contains(QStringLiteral("مبيع"))) {
        const QJsonArray products = ask(api, c, QStringLiteral("/analytics/products"), rangeQuery(from, to)).toArray();
        QString md = ru ? QStringLiteral("Лучше всего продавались:\n\n| Товар | Продано | Выручка |\n|---|---:|---:|\n")
                        : QStringLiteral("Your best sellers in this period:\n\n| Product | Sold | Revenue |\n|---|---:|---:|\n");
        int n = 0;
        for (const QJsonValue& v : products) {
            const QJsonObject p = v.toObject();
            md += QStringLiteral("| %1 | %2 | %3 |\n")
                      .arg(textOf(p.value(QLatin1String("name"))), textOf(p.value(QLatin1String("quantity"))),
                           sum(numberOf(p.value(QLatin1String("revenue"))), cur));
            if (++n == 3) break;
        }
        md += ru ? QStringLiteral("\nДержите их в наличии к выходным.") : QStringLiteral("\nKeep them in stock before the weekend.");
        return md;
    }
    if (q.contains(QLatin1String("stock")) || q.contains(QLatin1String("order")) || q.contains(QStringLiteral("остат"))
        || q.contains(QStringLiteral("заказ")) || q.contains(QStringLiteral("مخزون"))) {
        // The planning looks back a fixed 30 days; the period chosen in the chat has no effect on
        // this answer.
        const QJsonObject planning = ask(api, c, QStringLiteral("/analytics/inventory-planning"), {{QStringLiteral("lookbackDays"), QStringLiteral("30")}}).toObject();
        QString md = ru ? QStringLiteral("Скоро закончатся:\n\n") : QStringLiteral("These will run out soon:\n\n");
        int n = 0;
        for (const QJsonValue& v : planning.value(QLatin1String("items")).toArray()) {
            const QJsonObject i = v.toObject();
            // Skipped before the count, so the limit of five applies to the lines printed and n
            // stays 0 when nothing is below its reorder point.
            if (!i.value(QLatin1String("belowReorder")).toBool()) continue;
            md += QStringLiteral("- **%1**: %2 → %3\n")
                      .arg(textOf(i.value(QLatin1String("name"))), textOf(i.value(QLatin1String("stock"))),
                           textOf(i.value(QLatin1String("suggestedQty"))));
            if (++n == 5) break;
        }
        if (n == 0) md += ru ? QStringLiteral("- ничего срочного\n") : QStringLiteral("- nothing urgent\n");
        return md;
    }
    // Questions that match neither subject end here, so the chat has an answer for whatever text
    // it is sent.
    const QJsonObject ov = ask(api, c, QStringLiteral("/analytics/overview"), rangeQuery(from, to)).toObject();
    if (ru)
        return QStringLiteral("За выбранный период выручка **%1**, продаж: %2, средний чек %3.\n\nСпросите о лучших товарах или остатках — покажу подробнее.")
            .arg(sum(numberOf(ov.value(QLatin1String("revenue"))), cur))
            .arg(int(numberOf(ov.value(QLatin1String("orderCount")))))
            .arg(sum(numberOf(ov.value(QLatin1String("aov"))), cur));
    return QStringLiteral("In the chosen period revenue was **%1** from %2 sales, with an average sale of %3.\n\nAsk about best sellers or stock for more detail.")
        .arg(sum(numberOf(ov.value(QLatin1String("revenue"))), cur))
        .arg(int(numberOf(ov.value(QLatin1String("orderCount")))))
        .arg(sum(numberOf(ov.value(QLatin1String("aov"))), cur));
}

}  // namespace

// Registers the handlers. They hold a reference to the server object, so it has to outlive them.
// What they keep between calls lies in the organization's "aiReports" and "aiChat" rows.
void installReportsRoutes(DevApi& api)
{
    // ---- The home dashboard ----
    api.route("GET", QStringLiteral("/organizations/me/dashboard"), [&api](DevApi::Call& c) {
        const QDateTime now = api.now().toLocalTime();
        // Today begins at local midnight, not at midnight UTC, so sales made early in the local
        // day count towards it.
        const QDateTime dayStart(now.date(), QTime(0, 0));
        const QJsonObject today = ask(api, c, QStringLiteral("/analytics/overview"), rangeQuery(dayStart, now)).toObject();
        const QJsonArray month = ask(api, c, QStringLiteral("/analytics/products"),
                                     rangeQuery(QDateTime(now.date().addDays(-30), QTime(0, 0)), now))
                                     .toArray();
        QJsonArray top;
        // Keeps the order of the products answer and renames its fields to the ones used in the
        // dashboard's reply; the first five are enough.
        for (const QJsonValue& v : month) {
            const QJsonObject p = v.toObject();
            top.append(QJsonObject{{"productName", p.value(QLatin1String("name"))}, {"variantName", p.value(QLatin1String("variantName"))},
                                   {"variantId", p.value(QLatin1String("variantId"))}, {"quantity", p.value(QLatin1String("quantity"))},
                                   {"revenue", p.value(QLatin1String("revenue"))}});
            if (top.size() == 5) break;
        }
        // The latest sales as the sales list shows them.
        const QJsonArray latest = ask(api, c, QStringLiteral("/sales"), {{QStringLiteral("limit"), QStringLiteral("5")}})
                                      .toObject().value(QLatin1String("data")).toArray();
        QJsonArray recent;
        for (const QJsonValue& v : latest) {
            const QJsonObject s = v.toObject();
            // The customer key is present even for a sale without one, as null. The number is sent
            // as text and the total as a number, whichever way the sale holds them.
            recent.append(QJsonObject{{"id", s.value(QLatin1String("id"))}, {"number", textOf(s.value(QLatin1String("number")))},
                                      {"createdAt", s.value(QLatin1String("createdAt"))}, {"customer", s.contains(QLatin1String("customer")) ? s.value(QLatin1String("customer")) : QJsonValue(QJsonValue::Null)},
                                      {"status", s.value(QLatin1String("status"))}, {"total", numberOf(s.value(QLatin1String("total")))}});
        }
        // Today's order count fills two fields of the reply, so completed_sales_count and
        // today_sales are equal.
        const int completed = int(numberOf(today.value(QLatin1String("orderCount"))));
        return FakeReply::json(QJsonObject{{"today_revenue", numberOf(today.value(QLatin1String("revenue")))},
                                           {"completed_sales_count", completed},
                                           {"today_sales", completed},
                                           {"sold_out_count", stockShortage(api, c.orgId, {}).out},
                                           {"total_customers", int(api.rows(c.orgId, QStringLiteral("customers")).size())},
                                           {"recent_sales", recent},
                                           {"top_products", top}});
    });

    // ---- AI reports ----
    api.route("GET", QStringLiteral("/analytics/ai-report"), [&api](DevApi::Call& c) {
        // A reference and not a copy: the dates, states and texts worked out below must stay in
        // the stored rows, or each reading would start again from the seed.
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("aiReports"));
        for (QJsonObject& r : rows) {
            // Settling goes first because it sets the creation time from which advance() reads the
            // age.
            settleReport(api, c, r);
            advance(api, c, r);
        }
        // Sorting works on a copy, so the stored rows keep the order in which they were added.
        QList<QJsonObject> sorted = rows;
        // Newest first. The times are compared as text, which works because they share the form
        // iso() writes. Reports with equal times keep their stored order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return textOf(a.value(QLatin1String("createdAt"))) > textOf(b.value(QLatin1String("createdAt")));
        });
        return api.paged(c, sorted);
    });
    api.route("POST", QStringLiteral("/analytics/ai-report"), [&api](DevApi::Call& c) {
        const QDateTime from = QDateTime::fromString(textOf(c.body.value(QLatin1String("from"))), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(textOf(c.body.value(QLatin1String("to"))), Qt::ISODateWithMs);
        // A range whose ends are equal is accepted; one that runs backwards is refused before
        // anything is stored.
        if (!from.isValid() || !to.isValid() || to < from) return DevApi::error(400, QStringLiteral("from and to must be valid dates"));
        // The label shows local dates while the report keeps UTC, so a range starting at local
        // midnight is named by the day the user picked.
        const QString period = from.toLocalTime().toString(QStringLiteral("dd.MM.yy")) + QStringLiteral(" - ")
            + to.toLocalTime().toString(QStringLiteral("dd.MM.yy"));
        // The report is stored and returned without a "content" key. The text is written by a
        // later reading of the list, once the report is six seconds old.
        QJsonObject report{{"id", api.newId(QStringLiteral("air"))},
                           {"title", QStringLiteral("Sales report ") + period},
                           {"period", period},
                           {"status", "pending"},
                           {"from", iso(from)},
                           {"to", iso(to)},
                           {"createdAt", iso(api.now())}};
        api.rowsOf(c.orgId, QStringLiteral("aiReports")).append(report);
        return FakeReply::json(report, 201);
    });
    api.route("DELETE", QStringLiteral("/analytics/ai-report/:id"), [&api](DevApi::Call& c) {
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("aiReports"));
        // The size before and after tells whether the id was found. The search covers the caller's
        // organization alone, so another organization's id gives 404.
        const qsizetype before = rows.size();
        rows.removeIf([&](const QJsonObject& r) { return textOf(r.value(QLatin1String("id"))) == c.params.value(QStringLiteral("id")); });
        if (rows.size() == before) return DevApi::error(404, QStringLiteral("Report not found"));
        return FakeReply::json(QJsonObject{{"ok", true}});
    });

    // ---- AI chat ----
    // The conversation oldest first, as one list.
    api.route("GET", QStringLiteral("/analytics/ai-chat"), [&api](DevApi::Call& c) {
        QJsonArray out;
        for (const QJsonObject& m : api.rows(c.orgId, QStringLiteral("aiChat"))) out.append(m);
        return FakeReply::json(out);
    });
    api.route("POST", QStringLiteral("/analytics/ai-chat"), [&api](DevApi::Call& c) {
        // Trimmed before the test, so a message of spaces is refused and leaves no trace in the
        // conversation.
        const QString message = textOf(c.body.value(QLatin1String("message"))).trimmed();
        if (message.isEmpty()) return DevApi::error(400, QStringLiteral("message is required"));
        QDateTime from = QDateTime::fromString(textOf(c.body.value(QLatin1String("from"))), Qt::ISODateWithMs);
        QDateTime to = QDateTime::fromString(textOf(c.body.value(QLatin1String("to"))), Qt::ISODateWithMs);
        // The end is settled first because a missing start is counted back from it: with neither
        // given, the answer covers the last 30 days.
        if (!to.isValid()) to = api.now();
        if (!from.isValid()) from = to.addDays(-30);
        // This reference is used again after chatAnswer() has asked other routes, so it relies on
        // the list staying in place meanwhile.
        QList<QJsonObject>& chat = api.rowsOf(c.orgId, QStringLiteral("aiChat"));
        // The question is stored before its answer, which gives the oldest-first order that the
        // GET route returns without sorting.
        chat.append(QJsonObject{{"id", api.newId(QStringLiteral("msg"))}, {"role", "user"}, {"content", message}, {"createdAt", iso(api.now())}});
        const QJsonObject answer{{"id", api.newId(QStringLiteral("msg"))}, {"role", "assistant"},
                                 {"content", chatAnswer(api, c, message, from, to)}, {"createdAt", iso(api.now())}};
        chat.append(answer);
        // Only the answer is returned; the stored question, with its id, comes with the next
        // reading of the conversation.
        return FakeReply::json(answer, 201);
    });
    api.route("DELETE", QStringLiteral("/analytics/ai-chat"), [&api](DevApi::Call& c) {
        api.rowsOf(c.orgId, QStringLiteral("aiChat")).clear();
        return FakeReply::json(QJsonObject{{"ok", true}});
    });

    // ---- AI insights (the customers' one is answered with the customers) ----
    const auto planned = [&api](DevApi::Call& c) {
        QList<QPair<QString, QString>> q{{QStringLiteral("lookbackDays"), QStringLiteral("30")}};
        const QString location = c.query(QStringLiteral("locationId"));
        if (!location.isEmpty()) q.append({QStringLiteral("locationId"), location});
        QList<QJsonObject> below;
        for (const QJsonValue& v : ask(api, c, QStringLiteral("/analytics/inventory-planning"), q).toObject().value(QLatin1String("items")).toArray())
            if (v.toObject().value(QLatin1String("belowReorder")).toBool()) below.append(v.toObject());
        // Soonest to run out first, and sorted before the cut so that the most urgent eight
        // remain. A missing number of days counts as 0 and goes to the front.
        std::stable_sort(below.begin(), below.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return numberOf(a.value(QLatin1String("daysUntilStockout"))) < numberOf(b.value(QLatin1String("daysUntilStockout")));
        });
        return below.mid(0, 8);
    };
    // The helper is captured by copy because it is a local of the installing function and is gone
    // by the time a request comes in.
    api.route("GET", QStringLiteral("/ai/inventory-forecast"), [planned](DevApi::Call& c) {
        QJsonArray items;
        for (const QJsonObject& i : planned(c)) {
            const QString variant = textOf(i.value(QLatin1String("variantName")));
            const QString name = textOf(i.value(QLatin1String("name")));
            // The variant is added only when it says something new: "Rose" with "60 cm" gives
            // "Rose · 60 cm", while an empty variant or one equal to the name leaves "Rose".
            items.append(QJsonObject{{"name", variant.isEmpty() || variant == name ? name : name + QStringLiteral(" · ") + variant},
                                     {"quantity", i.value(QLatin1String("stock"))},
                                     {"daysLeft", i.value(QLatin1String("daysUntilStockout"))},
                                     {"suggestedReorder", i.value(QLatin1String("suggestedQty"))}});
        }
        // The number in the sentence is the length of the list already cut to eight, so it matches
        // the items sent and not the full count of low stock.
        const QString prose = items.isEmpty()
            ? QStringLiteral("Stock covers the next two weeks at the current pace of sales.")
            : QStringLiteral("At the pace of the last 30 days, %1 items will run out within a week.\n\n"
                             "Weekends sell a third more than weekdays, so order before Friday.")
                  .arg(items.size());
        return FakeReply::json(QJsonObject{{"forecast", prose}, {"items", items}});
    });
    api.route("GET", QStringLiteral("/ai/purchase-recommendations"), [planned](DevApi::Call& c) {
        QJsonArray items;
        for (const QJsonObject& i : planned(c))
            items.append(QJsonObject{{"name", i.value(QLatin1String("name"))},
                                     {"currentStock", i.value(QLatin1String("stock"))},
                                     {"daysLeft", i.value(QLatin1String("daysUntilStockout"))},
                                     {"suggestedQty", i.value(QLatin1String("suggestedQty"))}});
        // The text depends on the same list that is sent with it, so "Nothing needs ordering" goes
        // out exactly when the items are empty.
        const QString prose = items.isEmpty()
            ? QStringLiteral("Nothing needs ordering right now.")
            : QStringLiteral("Order the items below with your next delivery; the red ones will be gone within a week.\n\n"
                             "Quantities cover a week of sales on top of the reorder point.");
        return FakeReply::json(QJsonObject{{"recommendations", prose}, {"items", items}});
    });
}

}  // namespace testsupport
