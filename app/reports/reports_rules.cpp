/*
 * Turns the JSON of orders, stock plans, sales and AI reports into the texts, numbers, date ranges
 * and queries that the dashboard and report views need. The functions are free of widgets and keep
 * no data between calls; where the current time matters the caller passes it in, while
 * translations and the currency come from the app-wide core helpers. JSON fields are mostly read
 * through textOf and numOf, so a missing field becomes an empty text instead of an error. Statuses
 * steer the report half: isPending, reportPreview, openReportIndex and insightLine compare the
 * same literal status words, so a renamed status has to change in each of them.
 */
#include "reports/reports_rules.h"

#include "analytics/analytics_values.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store_worker.h"
#include "core/translations.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace reports {

namespace {

using core::t;

// Kept in 64 bits because multiples of it leave the int range: 30 days are already 2,592,000,000
// ms.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// A missing key gives an undefined JSON value, which asText turns into an empty string, so callers
// test isEmpty() and not the key's presence.
QString textOf(const QJsonObject& o, const char* key) { return asText(o.value(QLatin1String(key))); }
double numOf(const QJsonObject& o, const char* key) { return core::asNum(o.value(QLatin1String(key))); }

}  // namespace

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
int asInt(const QJsonValue& value)
{
    const double n = std::trunc(core::asNum(value));
    // NaN and infinity have no int value, and clamp would let NaN through to the cast, so they are
    // turned into 0 first.
    if (!std::isfinite(n)) return 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined; 3e9 becomes 2147483647.
    return int(std::clamp(n, -2147483648.0, 2147483647.0));
}

// Null, undefined, arrays and objects all give an empty string, which callers treat as "no value".
QString asText(const QJsonValue& value)
{
    // Fifteen significant digits keep whole numbers of up to 15 digits out of exponent form, so a
    // numeric id such as 1234567 stays comparable as text, and 0.1 prints as 0.1.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Replaces every {name} in the text by its value, pair after pair. A placeholder without a pair
// stays in the text as it is.
QString fill(QString text, const QList<QPair<QString, QString>>& values)
{
    for (const auto& [name, value] : values) text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

// ---- Home dashboard ----

QString dateLine(const QDate& date)
{
    const QStringList months = t("home_months").split(QLatin1Char(','));
    // The translation has to hold exactly twelve comma-separated names; with any other count the
    // month is shown as a number. The date must be valid, since month() of an invalid QDate is 0
    // and would index before the list.
    const QString month = months.size() == 12 ? months.at(date.month() - 1).trimmed() : QString::number(date.month());
    return QString::number(date.day()) + QLatin1Char(' ') + month + QLatin1Char(' ') + QString::number(date.year());
}

// Rounded to a whole amount: 1000 over 3 sales gives 333. With no completed sale the result is 0,
// which also avoids dividing by zero.
double averageSale(double revenue, int completed)
{
    if (completed < 1) return 0;
    return std::round(revenue / completed);
}

// Each bound belongs to the later greeting: 4 is night, 5 morning, 12 day, 18 evening. Hour 23 is
// still evening, and night starts again at 0.
QString greetingKey(int hour)
{
    if (hour < 5) return QStringLiteral("v4_hi_night");
    if (hour < 12) return QStringLiteral("v4_hi_morning");
    if (hour < 18) return QStringLiteral("v4_hi_day");
    return QStringLiteral("v4_hi_evening");
}

QString greeting(int hour, const QString& userName)
{
    const QString hello = core::tr(greetingKey(hour));
    // Trimming first matters: a leading space would make the first section empty and drop the name
    // from the greeting.
    const QString first = userName.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).trimmed();
    return first.isEmpty() ? hello : hello + QStringLiteral(", ") + first;
}

// Gives nothing unless the value is a finite JSON number, so a null or textual change shows no
// pill instead of a false 0%.
std::optional<Change> changePill(const QJsonValue& change)
{
    if (!change.isDouble()) return std::nullopt;
    const double c = change.toDouble();
    if (!std::isfinite(c)) return std::nullopt;
    // The size is rounded without its sign, which is added by hand below; 12.6 gives "▲ +13%" and
    // -12.6 gives "▼ −13%".
    const QString n = QString::number(std::round(std::fabs(c)), 'f', 0);
    // The direction comes from the unrounded value: 0 counts as up, while -0.4 is still drawn as
    // down although it reads 0%.
    if (c >= 0) return Change{QStringLiteral("▲ +") + n + QLatin1Char('%'), true};
    return Change{QStringLiteral("▼ ") + QChar(0x2212) + n + QLatin1Char('%'), false};
}

// Lists the dashboard's requests, each with a key that names its answer. The first three are
// always asked for; the others depend on which tabs are in the list.
QList<PcRequest> pcRequests(const QStringList& tabs, const QDateTime& now)
{
    using analytics::atLocal;
    using analytics::isoUtc;
    const QString startOfToday = isoUtc(atLocal(now.date(), QTime(0, 0), now));
    // Deliveries need the whole day, including hours still to come, whereas today's overview stops
    // at the present moment.
    const QString endOfToday = isoUtc(atLocal(now.date(), QTime(23, 59, 59), now));
    // The week's overview and the chart share this one range, so their totals cover the same days.
    const QVariantMap week = analytics::lastDays(7, {}, now);
    QList<PcRequest> out{
        {QStringLiteral("today"), QStringLiteral("/analytics/overview"),
         {{QStringLiteral("from"), startOfToday}, {QStringLiteral("to"), isoUtc(now)}}},
        {QStringLiteral("week"), QStringLiteral("/analytics/overview"), week},
        {QStringLiteral("chart"), QStringLiteral("/analytics/chart"), week},
    };
    if (tabs.contains(QLatin1String("orders"))) {
        out.append({QStringLiteral("deliveries"), QStringLiteral("/orders"),
                    {{QStringLiteral("deliveryDateFrom"), startOfToday},
                     {QStringLiteral("deliveryDateTo"), endOfToday},
                     {QStringLiteral("limit"), 5}}});
        out.append({QStringLiteral("open"), QStringLiteral("/orders"),
                    {{QStringLiteral("openOnly"), QStringLiteral("true")}, {QStringLiteral("limit"), 100}}});
    }
    if (tabs.contains(QLatin1String("inquiries")))
        out.append({QStringLiteral("inquiries"), QStringLiteral("/inquiries/unread-count"), {}});
    // The plan the analytics planning tab opens with (30 days back, 3 safety
    // days, the server's lead time, every location), so both count the same.
    if (tabs.contains(QLatin1String("inventory")))
        out.append({QStringLiteral("planning"), QStringLiteral("/analytics/inventory-planning"),
                    {{QStringLiteral("lookbackDays"), 30}, {QStringLiteral("safetyDays"), 3}}});
    return out;
}

// Names the first item and counts the rest: two items, the first being 3 of "Tea", give "Tea × 3
// +1". An order without items gives "-".
QString orderItems(const QJsonObject& order)
{
    const QList<QJsonObject> items = analytics::asList(order.value(QLatin1String("items")));
    if (items.isEmpty()) return QStringLiteral("-");
    const QJsonObject& first = items.first();
    QString name = textOf(first, "productName");
    // The nested product's name is used only when productName is absent or null; an empty
    // productName is kept as it is.
    if (!first.contains(QLatin1String("productName")) || first.value(QLatin1String("productName")).isNull())
        name = textOf(analytics::asMap(first.value(QLatin1String("product"))), "name");
    const double qty = numOf(first, "quantity");
    if (qty > 1) name += QStringLiteral(" × ") + core::formatQty(qty);
    if (items.size() >= 2) name += QStringLiteral(" +") + QString::number(items.size() - 1);
    return name;
}

// The word for today is added without looking at the date, so the caller must pass orders due
// today, such as those the "deliveries" request filters for. A written time slot wins over the
// time in deliveryDate.
QString deliveryTime(const QJsonObject& order)
{
    const QString slot = textOf(order, "deliveryTimeSlot");
    if (!slot.isEmpty()) return t("v4_today") + QStringLiteral(", ") + slot;
    const QDateTime at = analytics::parseMoment(textOf(order, "deliveryDate"));
    if (at.isValid()) return t("v4_today") + QStringLiteral(", ") + at.toLocalTime().toString(QStringLiteral("HH:mm"));
    return QStringLiteral("-");
}

// Counts the orders that still have something to pay and sums what is left. A total of 100 with
// payments of 30 accepted and 50 failed adds 1 to the count and 70 to the sum.
Unpaid unpaidOrders(const QList<QJsonObject>& orders)
{
    Unpaid out;
    for (const QJsonObject& order : orders) {
        if (textOf(order, "paymentStatus") == QLatin1String("paid")) continue;
        double paid = 0;
        for (const QJsonObject& p : analytics::asList(order.value(QLatin1String("payments")))) {
            const QString status = textOf(p, "status");
            // Only these two statuses are left out; a payment with another status, or none, counts
            // toward the paid amount.
            if (status == QLatin1String("refunded") || status == QLatin1String("failed")) continue;
            paid += numOf(p, "amount");
        }
        const double due = numOf(order, "total") - paid;
        // Orders paid in full or overpaid are skipped, so an overpayment never lowers what other
        // orders owe.
        if (due > 0) {
            ++out.count;
            out.due += due;
        }
    }
    return out;
}

// Uses the count in the plan's summary rather than counting its items, so it does not depend on
// how many items came along.
int lowStockCount(const QJsonObject& planning)
{
    const QJsonObject summary = analytics::asMap(planning.value(QLatin1String("summary")));
    return asInt(summary.value(QLatin1String("belowReorder")));
}

// ---- AI reports ----

LocalRange periodRange(const QString& period, const std::optional<QPair<QDate, QDate>>& custom, const QDateTime& now)
{
    using analytics::atLocal;
    if (period == QLatin1String("custom") && custom)
        return {atLocal(custom->first, QTime(0, 0), now), atLocal(custom->second, QTime(23, 59, 59), now)};
    // Also serves "30d", an unknown period, and "custom" while no dates are chosen.
    int days = 30;
    if (period == QLatin1String("7d")) days = 7;
    else if (period == QLatin1String("90d")) days = 90;
    else if (period == QLatin1String("1y")) days = 365;
    // Steps back from now and then widens to whole days: "7d" on 10 March runs from 3 March 00:00
    // to 10 March 23:59:59, both end dates included.
    const QDate first = now.addMSecs(-qint64(days) * kDayMs).date();
    return {atLocal(first, QTime(0, 0), now), atLocal(now.date(), QTime(23, 59, 59), now)};
}

QJsonObject rangeBody(const LocalRange& range)
{
    return {{QStringLiteral("from"), analytics::isoUtc(range.from)}, {QStringLiteral("to"), analytics::isoUtc(range.to)}};
}

QString customRangeText(const QPair<QDate, QDate>& range)
{
    return core::dottedDay(range.first) + QStringLiteral(" - ") + core::dottedDay(range.second);
}

// These keys must match the names periodRange compares with and the endings periodLabel looks up;
// an unmatched key would silently mean 30 days.
QStringList periodKeys()
{
    return {QStringLiteral("7d"), QStringLiteral("30d"), QStringLiteral("90d"), QStringLiteral("1y"), QStringLiteral("custom")};
}

bool isPending(const QJsonObject& report)
{
    const QString status = textOf(report, "status");
    return status == QLatin1String("pending") || status == QLatin1String("processing");
}

bool anyPending(const QList<QJsonObject>& reports)
{
    return std::any_of(reports.begin(), reports.end(), isPending);
}

// A failed report shows its error, a pending one the "generating" text, and any other status one
// line made from its Markdown content.
QString reportPreview(const QJsonObject& report)
{
    const QString status = textOf(report, "status");
    if (status == QLatin1String("failed")) {
        const QString message = textOf(report, "errorMessage");
        return message.isEmpty() ? t("report_failed") : message;
    }
    if (isPending(report)) return t("report_generating");
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"));
    static const QRegularExpression marks(QStringLiteral("[#*_>`]"));
    QString text = textOf(report, "content");
    // Links are reduced to their text before the marks go: in "[a](#)" removing the # first would
    // leave empty brackets, which the link pattern does not match.
    text.replace(link, QStringLiteral("\\1"));
    text.remove(marks);
    // Windows line ends go first as a pair, otherwise each would leave two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    // Cut after trimming, so outer blanks do not use up the limit. A text of 131 characters
    // becomes 130 and an ellipsis.
    if (text.size() > 130) text = text.left(130) + QStringLiteral("…");
    return text;
}

// Finds two dd.mm.yy dates in a period's text: "01.02.25 - 28.02.25" gives 1 February 2025 00:00
// to 28 February 23:59:59. A four-digit year in the first date does not match, because a non-digit
// must follow its two digits.
std::optional<LocalRange> reportSpan(const QString& period)
{
    static const QRegularExpression dates(
        QStringLiteral("(\\d{2})\\.(\\d{2})\\.(\\d{2})\\D+(\\d{2})\\.(\\d{2})\\.(\\d{2})"));
    const QRegularExpressionMatch m = dates.match(period);
    if (!m.hasMatch()) return std::nullopt;
    const QDate first(2000 + m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QDate last(2000 + m.captured(6).toInt(), m.captured(5).toInt(), m.captured(4).toInt());
    // Dates that do not exist (32.01.25) give no span rather than a broken range.
    if (!first.isValid() || !last.isValid()) return std::nullopt;
    return LocalRange{QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59))};
}

// Splits Markdown at its "## " headings into title and body pairs. "Intro", "## 1. Sales", "Up",
// "---", "## Stock" on separate lines give ("", "Intro"), ("Sales", "Up") and ("Stock", "").
QList<QPair<QString, QString>> reportSections(const QString& content)
{
    static const QRegularExpression number(QStringLiteral("^\\d+\\.\\s*"));
    static const QRegularExpression rule(QStringLiteral("^-{3,}\\s*$"), QRegularExpression::MultilineOption);
    QList<QPair<QString, QString>> out;
    std::optional<QString> title;
    QString buffer;
    // Closes the section collected so far, so it must run before title is overwritten and once
    // more after the last line. Text before the first heading is kept only if it is not blank; a
    // section with a heading is kept even when empty.
    const auto end = [&] {
        QString body = buffer.trimmed();
        body.replace(rule, QString());
        // Trimmed again because a removed rule line leaves its line break behind.
        body = body.trimmed();
        if (title || !body.isEmpty()) out.append({title.value_or(QString()), body});
        buffer.clear();
    };
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        // The space is part of the test, so "### " subheadings stay in the body.
        if (line.startsWith(QLatin1String("## "))) {
            end();
            QString heading = line.mid(3);
            heading.remove(number);
            title = heading.trimmed();
        } else {
            buffer += line + QLatin1Char('\n');
        }
    }
    end();
    return out;
}

QString cleanDashes(QString text)
{
    // Matches a table cell holding only a dash. The closing bar is looked at but not consumed, so
    // it can open the next match and neighbouring cells are all replaced.
    static const QRegularExpression lone(QStringLiteral("\\|\\s*—\\s*(?=\\|)"));
    // Must come before the next step, which would turn "| — |" into "|, |".
    text.replace(lone, QStringLiteral("| - "));
    text.replace(QStringLiteral(" — "), QStringLiteral(", "));
    text.replace(QStringLiteral("—"), QStringLiteral("-"));
    return text;
}

QString periodLabel(const QString& period)
{
    const QString key = QStringLiteral("period_") + period;
    const QString label = core::tr(key);
    // A label equal to its key is taken as untranslated, and the period's own text is shown
    // instead.
    return label == key ? period : label;
}

// Picks the selected report if it is completed, else the first completed one in the list's order,
// else -1. A selected report that is still pending or has failed therefore falls back to the first
// completed one.
int openReportIndex(const QList<QJsonObject>& reports, const QString& selectedId)
{
    int first = -1;
    for (int i = 0; i < reports.size(); ++i) {
        if (textOf(reports[i], "status") != QLatin1String("completed")) continue;
        if (!selectedId.isEmpty() && textOf(reports[i], "id") == selectedId) return i;
        if (first < 0) first = i;
    }
    return first;
}

// Takes the first prose line of the first completed report and splits it after its first sentence.
// Both parts are empty when there is no such line.
InsightLine insightLine(const QJsonArray& reports)
{
    QString text;
    for (const QJsonValue& v : reports) {
        const QJsonObject r = v.toObject();
        if (textOf(r, "status") == QLatin1String("completed")) {
            text = textOf(r, "content");
            break;
        }
    }
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"));
    static const QRegularExpression marks(QStringLiteral("[*_>`|]"));
    // Skips a bare numbered title such as "1. Sales", while "1. Sales grew fast" has more words
    // and passes.
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s*\\S+$"));
    QString line;
    for (QString l : text.split(QLatin1Char('\n'))) {
        l.replace(link, QStringLiteral("\\1"));
        // Marks go before the tests below, so "**1. Sales**" is seen as a title and a table's
        // "|---|" row as a line starting with a dash. The # is left in place because it identifies
        // headings.
        l.remove(marks);
        l = l.trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')) || l.startsWith(QLatin1Char('-')) || numbered.match(l).hasMatch())
            continue;
        line = l;
        break;
    }
    line.replace(QStringLiteral(" — "), QStringLiteral(", "));
    line.replace(QStringLiteral("—"), QStringLiteral(", "));
    // The sentence mark must be followed by a space or the line's end, so "Up 3.5% today. Order
    // tea." splits after "today." and not inside 3.5.
    static const QRegularExpression stop(QStringLiteral("[.!?](\\s|$)"));
    const QRegularExpressionMatch m = stop.match(line);
    if (!m.hasMatch()) return {line, {}};
    const int cut = m.capturedStart() + 1;
    return {line.left(cut), line.mid(cut).trimmed()};
}

// ---- AI insights ----

QStringList proseParagraphs(const QString& text)
{
    static const QRegularExpression blank(QStringLiteral("\\n{2,}"));
    QStringList out;
    for (const QString& piece : text.split(blank)) {
        const QString p = piece.trimmed();
        if (!p.isEmpty()) out << p;
    }
    return out;
}

// A lower level means less time left: 2.9 days is 0, 3 is 1, and 7 or more is 2.
int inventoryDaysLevel(double days)
{
    if (days < 3) return 0;
    if (days < 7) return 1;
    return 2;
}

// Has two levels only, so 1 here means 7 days or more, unlike the 1 of inventoryDaysLevel.
int purchaseDaysLevel(double days)
{
    return days < 7 ? 0 : 1;
}

// Rounds to tenths and drops a zero tenth: 4.04 gives "4" and 4.26 gives "4.3". NaN and infinity
// read "0".
QString numberText(double value)
{
    if (!std::isfinite(value)) return QStringLiteral("0");
    const double tenths = std::round(value * 10) / 10;
    if (tenths == std::trunc(tenths)) return QString::number(tenths, 'f', 0);
    return QString::number(tenths, 'f', 1);
}

namespace {

QString withUnit(double value) { return numberText(value) + QLatin1Char(' ') + t("pcs"); }

}  // namespace

// Builds at most seven cards in a fixed order: up to three items running out, two growing products
// and two idle ones. An empty input simply adds no cards of its kind.
QList<Insight> buildInsights(const QJsonObject& planning, const QList<QJsonObject>& thisWeek,
                             const QList<QJsonObject>& previousWeek, const QJsonObject& deadStock)
{
    QList<Insight> out;

    // The three that run out first, equals in the plan's order. A big shop's
    // plan has an item per variant: each item's days are read once, and only
    // the first three are put in order.
    struct Running {
        double days;
        qsizetype at;
    };
    const QJsonArray items = planning.value(QLatin1String("items")).toArray();
    // Read on several threads; NaN for an item that is not running out.
    std::vector<double> daysLeft(size_t(items.size()), std::nan(""));
    // Each call writes only the slot of its own index, so the threads need no lock; keep it that
    // way when adding to this body.
    core::forEachInParts(items.size(), [&](qsizetype i) {
        const QJsonValue value = items.at(i);
        if (!value.isObject()) return;
        const QJsonObject item = value.toObject();
        // An item that does not sell cannot run out. Written as a negation so that NaN is rejected
        // too.
        if (!(numOf(item, "avgDailySales") > 0)) return;
        const bool below = item.value(QLatin1String("belowReorder")) == QJsonValue(true);
        const double days = numOf(item, "daysUntilStockout");
        // An item below its reorder point is taken however many days it has left; others need 7
        // days or fewer.
        if (below || days <= 7) daysLeft[size_t(i)] = days;
    });
    std::vector<Running> running;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!std::isnan(daysLeft[size_t(i)])) running.push_back({daysLeft[size_t(i)], i});
    // The sort's middle must not pass the end, so with fewer than three items it is the end
    // itself.
    const auto firstThree = running.begin() + qsizetype(std::min<size_t>(3, running.size()));
    std::partial_sort(running.begin(), firstThree, running.end(), [](const Running& a, const Running& b) {
        // partial_sort does not keep equals in order, so the position decides between equal days.
        return a.days < b.days || (a.days == b.days && a.at < b.at);
    });
    for (auto it = running.begin(); it != firstThree; ++it) {
        const QJsonObject item = items.at(it->at).toObject();
        const double d = numOf(item, "daysUntilStockout");
        const double q = numOf(item, "suggestedQty");
        Insight f;
        f.kind = Insight::Kind::runsOut;
        f.tone = d <= 2 ? 2 : 1;
        f.icon = d <= 2 ? 0xE077 : 0xE193;
        f.title = fill(t("v4_ai_runs_out"), {{QStringLiteral("name"), textOf(item, "name")}});
        f.text = fill(t("v4_ai_runs_out_text"), {{QStringLiteral("d"), numberText(d)}});
        f.facts = {{t("v4_ai_stock"), withUnit(numOf(item, "stock"))},
                   {t("v4_ai_demand"), withUnit(numOf(item, "avgDailySales"))},
                   {t("v4_ai_reorder_point"), withUnit(numOf(item, "reorderPoint"))},
                   {t("v4_ai_days_left"), QStringLiteral("≈ ") + numberText(d)}};
        f.advice = q > 0 ? fill(t("v4_ai_advice_order"), {{QStringLiteral("q"), numberText(q)}}) : t("v4_ai_advice_watch");
        f.actionLabel = t("v4_ai_open_stock");
        f.tab = QStringLiteral("inventory");
        out.append(f);
    }

    QHash<QString, double> before;
    for (const QJsonObject& row : previousWeek) before.insert(textOf(row, "productId"), numOf(row, "quantity"));
    struct Candidate {
        QJsonObject row;
        double prev;
        double growth;
    };
    QList<Candidate> growing;
    for (const QJsonObject& row : thisWeek) {
        // A product missing from last week gets 0 and is passed over below, since growth from
        // nothing has no percentage.
        const double prev = before.value(textOf(row, "productId"), 0);
        const double qty = numOf(row, "quantity");
        // From 4 to 6 pieces is (6 - 4) / 4 * 100 = 50. At least 2 must be sold this week, so a
        // single sale never counts as growth.
        if (prev > 0 && qty >= 2) growing.append({row, prev, (qty - prev) / prev * 100});
    }
    std::stable_sort(growing.begin(), growing.end(), [](const Candidate& a, const Candidate& b) { return a.growth > b.growth; });
    int grows = 0;
    for (const Candidate& c : growing) {
        // Tested on the unrounded growth, so 19.6 is left out although it would read 20%. The list
        // is sorted by falling growth, so the first two that pass are the strongest.
        if (c.growth < 20 || grows == 2) continue;
        ++grows;
        const QString p = QString::number(std::round(c.growth), 'f', 0);
        Insight f;
        f.kind = Insight::Kind::grows;
        f.tone = 0;
        f.icon = 0xE191;
        f.title = fill(t("v4_ai_grows"), {{QStringLiteral("name"), textOf(c.row, "name")}});
        f.text = fill(t("v4_ai_grows_text"), {{QStringLiteral("pct"), p}});
        f.facts = {{t("v4_ai_sold_week"), withUnit(numOf(c.row, "quantity"))},
                   {t("v4_ai_was"), withUnit(c.prev)},
                   {t("v4_ai_growth"), QLatin1Char('+') + p + QLatin1Char('%')}};
        f.advice = t("v4_ai_advice_grow");
        f.actionLabel = t("v4_ai_open_products");
        f.tab = QStringLiteral("products");
        out.append(f);
    }

    // The two idle items in stock that hold the most money, equals in the
    // answer's order; each item's figures are read once.
    const QList<QJsonObject> idle = analytics::asList(deadStock.value(QLatin1String("items")));
    struct Idle {
        double frozen;
        qsizetype at;
    };
    std::vector<Idle> stocked;
    for (qsizetype i = 0; i < idle.size(); ++i)
        if (numOf(idle.at(i), "qty") > 0) stocked.push_back({numOf(idle.at(i), "frozenSum"), i});
    const auto firstTwo = stocked.begin() + qsizetype(std::min<size_t>(2, stocked.size()));
    std::partial_sort(stocked.begin(), firstTwo, stocked.end(), [](const Idle& a, const Idle& b) {
        return a.frozen > b.frozen || (a.frozen == b.frozen && a.at < b.at);
    });
    for (auto it = stocked.begin(); it != firstTwo; ++it) {
        const QJsonObject& item = idle.at(it->at);
        Insight f;
        f.kind = Insight::Kind::idle;
        f.tone = 3;
        f.icon = 0xE26A;
        f.title = fill(t("v4_ai_idle"), {{QStringLiteral("name"), textOf(item, "name")}});
        f.text = t("v4_ai_idle_text");
        f.facts = {{t("v4_ai_stock"), withUnit(numOf(item, "qty"))}};
        // An item with no frozen sum can still be among the two; it is then shown without this
        // line.
        if (numOf(item, "frozenSum") > 0)
            f.facts.append({t("v4_ai_frozen"), core::formatMoney(numOf(item, "frozenSum"), core::Session::instance().currency())});
        if (item.contains(QLatin1String("daysIdle")) && !item.value(QLatin1String("daysIdle")).isNull())
            f.facts.append({t("v4_ai_idle_days"), textOf(item, "daysIdle")});
        f.advice = t("v4_ai_advice_idle");
        f.actionLabel = t("v4_ai_open_products");
        f.tab = QStringLiteral("products");
        out.append(f);
    }
    return out;
}

// Covers seven whole days, from 14 to 8 days back: on 20 March that is 6 March 00:00 to 12 March
// 23:59:59.
QVariantMap previousWeekQuery(const QDateTime& now)
{
    using analytics::atLocal;
    const QDate first = now.addMSecs(-14 * kDayMs).date();
    const QDate last = now.addMSecs(-8 * kDayMs).date();
    return {{QStringLiteral("from"), analytics::isoUtc(atLocal(first, QTime(0, 0), now))},
            {QStringLiteral("to"), analytics::isoUtc(atLocal(last, QTime(23, 59, 59), now))}};
}

}  // namespace reports
