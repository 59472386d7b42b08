// Benchmark of the development server on the big shop: the time its logic
// takes to answer each request the application makes (the handlers called
// directly, no socket), on the demo shop grown big (see dev_big_shop.h).
//
// For every path: the first answer (the very first request of all also
// readies the shop: its year of sales), the same request again, and the
// same request after a sale was posted (what a write costs the readers that
// keep figures). Then the writes themselves: a sale, an order, a stock
// adjustment.
//
// Run by hand, from an optimised build:
//   build-bench/bench/bench_dev_server [file]
// where the optional file lists requests, one "GET /path?query" a line, in
// place of the list below ("{today}", "{monthAgoIso}" ... are put in as
// dates of today). The server's clock stands at noon of the day;
// KESTROVA_BENCH_DUMP=<file> writes every answer there, to compare builds.

#include "dev_api.h"
#include "dev_big_shop.h"
#include "fake_api_server.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>

namespace {

// What the application asks for on its screens (from a trace of the
// screens' benchmark over every tab, one of each kind, its dates made
// relative).
const char* const kDevBenchRequests[] = {
    "GET /auth/me",
    "GET /invitations/mine",
    "GET /organizations/me",
    "GET /locations?limit=200&page=1",
    "GET /payment-methods?limit=200&page=1",
    "GET /categories?limit=200&page=1",
    "GET /products?limit=200&page=1",
    "GET /products?limit=200&page=50",
    "GET /products?limit=200&page=100",
    "GET /customers?limit=200&page=1",
    "GET /customers?limit=200&page=25",
    "GET /customers?limit=30&page=1&search=a",
    "GET /customers/cus-b00827",
    "GET /customers/cus-b00827/sales?limit=20&page=1",
    "GET /customers/events/upcoming",
    "GET /shifts/current?locationId=loc-main",
    "GET /shifts?limit=30&locationId=loc-main&page=1",
    "GET /organizations/me/dashboard",
    "GET /orders/stats",
    "GET /orders/stats?deliveryDateFrom={quarterAgoIso}&deliveryDateTo={todayEndIso}",
    "GET /inquiries/unread-count",
    "GET /inquiries?limit=30&page=1&status=new",
    "GET /notifications/unread-count",
    "GET /notifications?limit=30",
    "GET /inventory/sold-out-count",
    "GET /inventory/summary?locationId=loc-main",
    "GET /inventory?limit=1000&locationId=loc-main&page=1",
    "GET /inventory?limit=50&locationId=loc-main&page=1&search=rose",
    "GET /inventory/movements?limit=40&locationId=loc-main&page=1",
    "GET /stocktakes?limit=50&locationId=loc-main",
    "GET /stocktakes/stk-b002",
    "GET /sales?limit=50&locationId=loc-main",
    "GET /sales/sale-b00012",
    "GET /held-sales?locationId=loc-main",
    "GET /expenses?limit=40&locationId=loc-main&page=1&type=expense",
    "GET /expenses/summary?from={monthStart}&locationId=loc-main",
    "GET /orders?limit=200",
    "GET /orders?limit=30&openOnly=true&page=1&q=a",
    "GET /orders?deliveryDateFrom={weekAgoIso}&deliveryDateTo={weekAheadIso}&limit=100",
    "GET /orders/ord-b01534",
    "GET /purchase-orders?limit=30&locationId=loc-main&page=1",
    "GET /purchase-orders?from={monthStart}&limit=200&locationId=loc-main&page=1&search=a",
    "GET /purchase-orders/po-b0002",
    "GET /suppliers?limit=200&page=1",
    "GET /suppliers/sup-b001/ledger?from=2020-01-01&to={today}T23%3A59%3A59",
    "GET /bouquet-listings?limit=200&page=1",
    "GET /composites?status=available",
    "GET /composites/flower-usage",
    "GET /analytics/overview?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/overview?from={quarterAgoIso}&to={todayEndIso}",
    "GET /analytics/chart?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/products?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/categories?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/payment-methods?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/hourly?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/channels?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/basket?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/geo?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/funnel?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/concentration?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/rfm",
    "GET /analytics/abc?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/abc-full?from={quarterAgoIso}&to={todayEndIso}",
    "GET /analytics/profit?from={quarterAgoIso}&to={todayEndIso}",
    "GET /analytics/turnover?from={quarterAgoIso}&to={todayEndIso}",
    "GET /analytics/dead-stock",
    "GET /analytics/ltv",
    "GET /analytics/churn?days=30",
    "GET /analytics/inventory-planning?lookbackDays=30&safetyDays=3",
    "GET /analytics/forecast?months=3",
    "GET /analytics/operations?from={quarterAgoIso}&to={todayEndIso}",
    "GET /analytics/employees?from={quarterAgoIso}&to={todayEndIso}",
    "GET /analytics/pnl?from={halfYearAgoIso}&to={todayEndIso}",
    "GET /analytics/inquiries?from={monthAgoIso}&to={todayEndIso}",
    "GET /analytics/uz-calendar?lang=ru",
    "GET /analytics/ai-report?limit=200&page=1",
    "GET /roles?limit=200&page=1",
    "GET /users?limit=200&page=1",
    "GET /loyalty/program",
    "GET /org-currencies?limit=200&page=1",
    "GET /currencies?limit=200&page=1",
};

// One clock for the whole program, started at the top of `main`. Durations are differences of two
// readings, so it must be running before the first reading.
QElapsedTimer devBenchClock;
double devBenchMs() { return double(devBenchClock.nsecsElapsed()) / 1e6; }

// Puts real dates in place of the markers in a request. A marker is matched together with its
// braces, so "{today}" does not hit the start of "{todayEndIso}" and the order of the replacements
// is free.
QString devBenchDates(QString target)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // Turns a local time into UTC with milliseconds and escapes it for a query: the colons become
    // %3A, as in 2025-03-01T00%3A00%3A00.000Z.
    const auto iso = [](const QDateTime& t) { return QString::fromLatin1(QUrl::toPercentEncoding(t.toUTC().toString(Qt::ISODateWithMs))); };
    target.replace(QLatin1String("{todayEndIso}"), iso(QDateTime(today, QTime(23, 59, 59, 999))));
    // Counts back from today to local midnight. Together with the end of today this spans 31
    // calendar days, and the quarter and half year below span 91 and 181 in the same way.
    target.replace(QLatin1String("{monthAgoIso}"), iso(QDateTime(today.addDays(-30), QTime(0, 0))));
    target.replace(QLatin1String("{weekAgoIso}"), iso(QDateTime(today.addDays(-7), QTime(0, 0))));
    target.replace(QLatin1String("{weekAheadIso}"), iso(QDateTime(today.addDays(7), QTime(23, 59, 59))));
    target.replace(QLatin1String("{quarterAgoIso}"), iso(QDateTime(today.addDays(-90), QTime(0, 0))));
    target.replace(QLatin1String("{halfYearAgoIso}"), iso(QDateTime(today.addDays(-180), QTime(0, 0))));
    target.replace(QLatin1String("{today}"), today.toString(Qt::ISODate));
    // The two plain markers give a date with no time, so there is nothing in them to escape.
    target.replace(QLatin1String("{monthStart}"), QDate(today.year(), today.month(), 1).toString(Qt::ISODate));
    return target;
}

// Makes the record that the server would have got from a socket, so that the handlers can be
// called directly. An empty token leaves out the authorization header, which the sign-in relies
// on, and an empty body leaves out the body and its content type, as for the reads.
testsupport::RecordedRequest devBenchRequest(const QByteArray& method, const QString& target, const QByteArray& token,
                                             const QJsonObject& body = {})
{
    testsupport::RecordedRequest r;
    r.method = method;
    // A target may come with or without the prefix, so a request file can hold either form.
    const QString full = target.startsWith(QLatin1String("/api/v1")) ? target : QStringLiteral("/api/v1") + target;
    r.rawTarget = full.toUtf8();
    const qsizetype q = full.indexOf(QLatin1Char('?'));
    // `q` is −1 when there is no query, and then the whole target is the path. The path is decoded
    // here, while the query goes to `QUrlQuery` still escaped; decoding it first could turn an
    // escaped "&" into a separator.
    r.path = QUrl::fromPercentEncoding(full.left(q < 0 ? full.size() : q).toUtf8());
    if (q >= 0) r.query = QUrlQuery(full.mid(q + 1));
    if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token);
    if (!body.isEmpty()) {
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        r.headers.insert("content-type", "application/json");
    }
    return r;
}

// One line of the final table. The three times, in milliseconds, are filled by three separate
// passes over the list; the status and size come from the first pass.
struct DevBenchRow {
    QString target;
    double first = 0, again = 0, afterSale = 0;
    int status = 0;
    qsizetype bytes = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    devBenchClock.start();

    QStringList targets;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        // Lines that do not begin with "GET " are passed over, so a file may hold blank lines and
        // notes. Trimming also removes the carriage return of a file with Windows line ends.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("GET ")) targets << QString::fromUtf8(line.mid(4).trimmed());
    } else {
        // The 4 skips "GET ", so the entries of the built-in list must begin with exactly that.
        for (const char* line : kDevBenchRequests) targets << QString::fromLatin1(line + 4);
    }

    double t = devBenchMs();
    // Growing the fixture and seeding the server from it are timed apart, so that the cost of the
    // test data is not taken for the server's.
    const QJsonObject fixture = testsupport::bigShopFixture(testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()));
    std::printf("big shop fixture made in %.0f ms\n", devBenchMs() - t);
    t = devBenchMs();
    testsupport::DevApi api(fixture);
    std::printf("server seeded in %.0f ms\n", devBenchMs() - t);
    // One clock for every run of a day, so that two builds' answers can be compared.
    const QDateTime pinned(QDate::currentDate(), QTime(12, 0));
    // Set before the first request, so that nothing is answered by the real clock. The lambda
    // holds its own copy of the time, which is local noon given out as UTC.
    api.now = [pinned] { return pinned.toUTC(); };
    // With the variable unset the file has no name and is not opened; `timed` then sees a closed
    // file and writes nothing.
    QFile dump(qEnvironmentVariable("KESTROVA_BENCH_DUMP"));
    if (!dump.fileName().isEmpty() && !dump.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(dump.fileName()));
        return 1;
    }

    // The first demo login is used for the whole run, and its token goes with the requests that
    // follow.
    const auto owner = api.demoLogins().first();
    t = devBenchMs();
    const testsupport::FakeReply signIn = api.handle(devBenchRequest("POST", QStringLiteral("/auth/login"), {},
                                                                     QJsonObject{{"email", owner.email}, {"password", owner.password}}));
    std::printf("sign-in (the first request: the shop readied) %.0f ms\n", devBenchMs() - t);
    const QJsonObject session = QJsonDocument::fromJson(signIn.body).object();
    const QByteArray token = session.value(QLatin1String("token")).toString().toUtf8();
    // The location that came with the sign-in is used by the sale and the stock adjustment below,
    // so both go to a location this user works in.
    const QString location = session.value(QLatin1String("location")).toObject().value(QLatin1String("id")).toString();

    // Sends one request and returns its time in milliseconds. The time includes building the
    // request record, which is the same work in each pass.
    const auto timed = [&](const QByteArray& method, const QString& target, const QJsonObject& body, DevBenchRow* row) {
        const double start = devBenchMs();
        const testsupport::FakeReply reply = api.handle(devBenchRequest(method, target, token, body));
        // The time is taken before the answer is dumped or its row filled, so writing the file
        // does not change the figures.
        const double took = devBenchMs() - start;
        // One line per request, in the order of the run: method, target, status and body. A read
        // therefore appears three times, once for each pass.
        if (dump.isOpen()) dump.write(method + ' ' + target.toUtf8() + ' ' + QByteArray::number(reply.status) + ' ' + reply.body + '\n');
        if (row) {
            row->status = reply.status;
            row->bytes = reply.body.size();
        }
        return took;
    };

    QList<DevBenchRow> rows;
    for (const QString& raw : std::as_const(targets)) {
        DevBenchRow row;
        // The dates are put in once and the finished target is kept in the row, so the later
        // passes ask for exactly the same thing.
        row.target = devBenchDates(raw);
        row.first = timed("GET", row.target, {}, &row);
        rows << row;
    }
    // A pass of its own over the whole list: between the first and second answer to a request, the
    // other requests have been answered too. Repeating it at once would hide figures pushed out by
    // another path.
    for (DevBenchRow& row : rows) row.again = timed("GET", row.target, {}, nullptr);

    // A sale of two lines, as the till posts it: goods from the end of the
    // catalog (what a look-up that walks the products finds last).
    QJsonArray lines;
    QList<QJsonObject> products = api.rows(QStringLiteral("org-demo"), QStringLiteral("products"));
    // The order is turned round so that the search below begins with the last products and stops
    // after a few of them.
    std::reverse(products.begin(), products.end());
    for (const QJsonObject& p : std::as_const(products)) {
        // Services are left out, so the sale is made of goods.
        if (p.value(QLatin1String("isService")).toBool()) continue;
        // The first variant stands for the product, so a product that is not a service must have
        // at least one.
        const QJsonObject v = p.value(QLatin1String("variants")).toArray().first().toObject();
        // A missing price reads as 0 and is skipped along with real zeros, so the sale has a total
        // above zero.
        if (v.value(QLatin1String("price")).toDouble() <= 0) continue;
        lines.append(QJsonObject{{"variantId", v.value(QLatin1String("id"))},
                                 {"quantity", 1},
                                 {"unitPrice", v.value(QLatin1String("price"))},
                                 {"discount", 0}});
        if (lines.size() == 2) break;
    }
    // Builds the body of a sale. `n` goes into the client id, so the two sales posted below do not
    // share one.
    const auto saleBody = [&](int n) {
        double total = 0;
        // Adding up the unit prices is enough because the lines have a quantity of 1 and no
        // discount. If those change, this sum must change too, as it is both the total and the
        // amount paid.
        for (const QJsonValue& l : std::as_const(lines)) total += l.toObject().value(QLatin1String("unitPrice")).toDouble();
        return QJsonObject{{"clientId", QStringLiteral("bench-sale-%1").arg(n)},
                           {"locationId", location},
                           {"items", lines},
                           {"total", total},
                           {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", total}}}}};
    };
    QList<QPair<QString, double>> writes;
    // The sale comes after both reading passes and just before the third, so that the third shows
    // what a single write costs the readers. Another write placed between them would be counted in
    // it.
    writes << qMakePair(QStringLiteral("POST /sales (first)"), timed("POST", QStringLiteral("/sales"), saleBody(1), nullptr));
    for (DevBenchRow& row : rows) row.afterSale = timed("GET", row.target, {}, nullptr);
    // The second sale follows a full pass of reads, so it meets a server that has answered the
    // whole list since the first sale. The writes pass no row, so their status shows up just in
    // the dump.
    writes << qMakePair(QStringLiteral("POST /sales (second)"), timed("POST", QStringLiteral("/sales"), saleBody(2), nullptr));
    // Sends a quantity of 3 for the first variant of the sale above, so the search for sale lines
    // must have found at least one.
    writes << qMakePair(QStringLiteral("PATCH /inventory (one line)"),
                        timed("PATCH", QStringLiteral("/inventory"),
                              QJsonObject{{"items", QJsonArray{QJsonObject{{"variantId", lines.first().toObject().value(QLatin1String("variantId"))},
                                                                           {"locationId", location},
                                                                           {"quantity", 3}}}}},
                              nullptr));
    writes << qMakePair(QStringLiteral("POST /orders"),
                        timed("POST", QStringLiteral("/orders"),
                              QJsonObject{{"customerName", "Bench"},
                                          {"items", QJsonArray{QJsonObject{{"productName", "Rose"}, {"unitPrice", 1000}, {"quantity", 3}}}}},
                              nullptr));

    std::printf("\n%-100s %6s %9s %9s %9s %9s\n", "request", "status", "KB", "first ms", "again ms", "after sale");
    double worst = 0;
    for (const DevBenchRow& row : std::as_const(rows)) {
        // The target is cut to 100 characters, the width of its column, so that long queries do
        // not push the figures out of line. The mark at the end appears when the slowest of the
        // three times is above 100 ms; exactly 100 does not count.
        std::printf("%-100s %6d %9.1f %9.1f %9.1f %9.1f%s\n", qPrintable(row.target.left(100)), row.status, row.bytes / 1024.0,
                    row.first, row.again, row.afterSale,
                    std::max({row.first, row.again, row.afterSale}) > 100 ? "  OVER" : "");
        // Covers the three passes of reads. The sign-in and the writes are not part of it, so a
        // slow write shows in its own line and not in the last one.
        worst = std::max({worst, row.first, row.again, row.afterSale});
    }
    // The two empty strings fill the status and size columns, so the time of a write stands under
    // "first ms". The limit of 100 ms is the same as for the reads.
    for (const auto& [name, ms] : std::as_const(writes)) std::printf("%-100s %6s %9s %9.1f%s\n", qPrintable(name), "", "", ms, ms > 100 ? "  OVER" : "");
    std::printf("\nslowest read: %.1f ms\n", worst);
    return 0;
}
