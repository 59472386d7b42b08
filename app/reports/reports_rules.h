#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The rules of the home dashboards, the AI reports and the AI insights: what
// they read from the server's answers, the texts and figures they derive and
// the queries they send. No widgets here.
namespace reports {

// ---- Reading answers ----

// A number truncated toward zero (counts sent as numbers or numeric texts).
int asInt(const QJsonValue& value);
// A value as text: numbers without a trailing ".0", texts as they are, null
// and missing as "".
QString asText(const QJsonValue& value);
// Replaces every "{name}" of the map in the text.
QString fill(QString text, const QList<QPair<QString, QString>>& values);

// ---- Home dashboard ----

// The day's date as "7 March 2025" with the month names of "home_months";
// the month's number when that text does not hold exactly 12 names.
QString dateLine(const QDate& date);
// The average sale: revenue over completed sales, halves away from zero; 0
// without a completed sale.
double averageSale(double revenue, int completed);

// The greeting's translation key for a local hour.
QString greetingKey(int hour);
// The greeting, with ", " and the first word of the user's name when it has one.
QString greeting(int hour, const QString& userName);

// The change against the previous period as a pill: "▲ +13%" rising (0 too),
// "▼ −0%" falling; none when the change is not a JSON number.
struct Change {
    QString text;
    bool rising = true;
};
std::optional<Change> changePill(const QJsonValue& change);

// The requests of the desktop dashboard for the user's tabs, in their order:
// overview of today, overview of the week, the week's chart, and, with the
// tabs, today's deliveries, open orders, unread inquiries and stock planning.
struct PcRequest {
    QString key;   // "today", "week", "chart", "deliveries", "open", "inquiries", "planning"
    QString path;
    QVariantMap query;
};
QList<PcRequest> pcRequests(const QStringList& tabs, const QDateTime& now = QDateTime::currentDateTime());

// An order's items as "name × 3 +2"; "-" without items.
QString orderItems(const QJsonObject& order);
// When an order is due today: "Today, 14:00-16:00", "Today, 09:05" or "-".
QString deliveryTime(const QJsonObject& order);
// The open orders still owed money, and how much.
struct Unpaid {
    int count = 0;
    double due = 0;
};
Unpaid unpaidOrders(const QList<QJsonObject>& orders);
// Items below their reorder point (a sold-out item is one of them, so the
// plan's count of sold-out items is not added again).
int lowStockCount(const QJsonObject& planning);

// ---- AI reports ----

struct LocalRange {
    QDateTime from;
    QDateTime to;
};
// The range a period stands for: from the start of the day n × 24 h before
// now ("7d", "30d", "90d", "1y") or of the custom range's first day, to
// 23:59:59 of today or of its last day. An unknown period counts as "30d".
LocalRange periodRange(const QString& period, const std::optional<QPair<QDate, QDate>>& custom,
                       const QDateTime& now = QDateTime::currentDateTime());
// {"from", "to"} as UTC ISO-8601 texts with milliseconds and "Z".
QJsonObject rangeBody(const LocalRange& range);
// "01.03.2025 - 05.03.2025"
QString customRangeText(const QPair<QDate, QDate>& range);
// The periods in the order of chips and menus.
QStringList periodKeys();

// Whether a report is still being written.
bool isPending(const QJsonObject& report);
bool anyPending(const QList<QJsonObject>& reports);
// The list row's preview of a report.
QString reportPreview(const QJsonObject& report);

// The dates of a report's period text ("01.03.25 - 31.03.25"), from 00:00
// of the first to 23:59:59 of the second (local time); none without them.
std::optional<LocalRange> reportSpan(const QString& period);
// The report cut at its "## " headings into (title, body) pairs.
QList<QPair<QString, QString>> reportSections(const QString& content);
// Table cells of a lone em dash become "-", " — " becomes ", ", other em
// dashes "-".
QString cleanDashes(QString text);
// The name of a report's period: its label for a period key, else the text.
QString periodLabel(const QString& period);
// The completed report with the id, else the first completed one; -1 for none.
int openReportIndex(const QList<QJsonObject>& reports, const QString& selectedId);

// The opening sentence of the shop's first completed report, and the rest of
// its first line (the analytics overview's insight card).
struct InsightLine {
    QString head;
    QString rest;
};
InsightLine insightLine(const QJsonArray& reports);

// ---- AI insights ----

// The prose of an answer split at blank lines into trimmed paragraphs.
QStringList proseParagraphs(const QString& text);
// Colours of the days-left column: 0 red, 1 amber, 2 plain.
int inventoryDaysLevel(double days);
int purchaseDaysLevel(double days);

// A quantity as a whole number or with one decimal, without grouping.
QString numberText(double value);

// One finding of the desktop insights page.
struct Insight {
    enum class Kind { runsOut, grows, idle };
    Kind kind = Kind::runsOut;
    int tone = 0;  // kit tone: 0 success, 1 warning, 2 danger, 3 info
    char32_t icon = 0;
    QString title;
    QString text;
    QString advice;
    QString actionLabel;
    QString tab;
    QList<QPair<QString, QString>> facts;
};
QList<Insight> buildInsights(const QJsonObject& planning, const QList<QJsonObject>& thisWeek,
                             const QList<QJsonObject>& previousWeek, const QJsonObject& deadStock);
// The previous week's range: from 00:00 of the day 14 × 24 h before now to
// 23:59:59 of the day 8 × 24 h before now.
QVariantMap previousWeekQuery(const QDateTime& now = QDateTime::currentDateTime());

}  // namespace reports
