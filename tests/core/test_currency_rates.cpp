/*
 * Drives CurrencyRates against a fake HTTP server and a clock the tests move by hand, then checks
 * the texts, colours, request counts and changed signals that come out. The server starts once for
 * the whole class, while the routes, the request log, the clock and the rates object are set up
 * afresh before each test. A loading test registers answers for the three GET paths, runs load()
 * to its end and then looks at the object. Tests with a _data twin run once for each row of it.
 * The last test puts the same object behind two price widgets to check what they show.
 */
#include "test_registry.h"
#include "core/api_client.h"
#include "kit/converted_price.h"
#include "core/currency_rates.h"

#include "core/session.h"

#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace core;
using testsupport::FakeApiServer;
using testsupport::FakeReply;

namespace {

// The server sees the full path under the base address.
const QString kLatest = QStringLiteral("/api/v1/exchange-rates/latest");
const QString kCurrencies = QStringLiteral("/api/v1/currencies");
const QString kOrgCurrencies = QStringLiteral("/api/v1/org-currencies");

QJsonArray usdEurRates()
{
    // One rate is a number and the other is text, so both forms have to be read. With 1000000 sums
    // they give 1000000 / 12650 = 79.05 and 1000000 / 13700.5 = 72.99.
    return {QJsonObject{{"code", "USD"}, {"rateToUzs", 12650}},
            QJsonObject{{"code", "EUR"}, {"rateToUzs", "13700.5"}}};
}
QJsonArray usdEurCurrencies()
{
    // The precision of 0 for EUR turns 72.99 into "73 €", with no comma.
    return {QJsonObject{{"code", "USD"}, {"precision", 2}, {"symbol", "$"}},
            QJsonObject{{"code", "EUR"}, {"precision", 0}, {"symbol", QStringLiteral("€")}}};
}
QJsonArray usdEurColors()
{
    // The null colour means that EUR has a record but no colour, which must come out as none and
    // not as grey.
    return {QJsonObject{{"code", "USD"}, {"color", "#2563eb"}}, QJsonObject{{"code", "EUR"}, {"color", QJsonValue()}}};
}

QStringList texts(const QList<ConvertedAmount>& list)
{
    QStringList out;
    for (const auto& c : list)
        out << c.text;
    return out;
}

}  // namespace

class CurrencyRatesTest : public QObject {
    Q_OBJECT

    FakeApiServer server;
    QDateTime now;
    std::unique_ptr<CurrencyRates> rates;

    // Clears the routes first, so a second call within one test replaces all three answers. A test
    // that wants one path to fail registers the failure after this call.
    void serve(const QJsonValue& latest, const QJsonValue& currencies, const QJsonValue& colors)
    {
        server.clearRoutes();
        server.on("GET", kLatest, FakeReply::json(latest));
        server.on("GET", kCurrencies, FakeReply::json(currencies));
        server.on("GET", kOrgCurrencies, FakeReply::json(colors));
    }
    // Runs the event loop until the load has ended. An exception from load() would come out here
    // and fail the test, so tests that use it on failing answers also check that such failures are
    // not thrown.
    void load() { QCoro::waitFor(rates->load()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        Api::instance().setBaseUrl(server.baseUrl());
    }
    void init()
    {
        server.clearRoutes();
        server.clearLog();
        now = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
        // The clock reads the member each time it is called, so changing now moves the time for
        // the object that already exists, without any real waiting.
        rates = std::make_unique<CurrencyRates>([this] { return now; });
    }
    // Runs after a failed test as well, so no rates object reaches the next one.
    void cleanup() { rates.reset(); }

    void fixedMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("expected");
        // Rounding comes with grouping by threes and a decimal comma: 1234.5678 becomes 1234.57
        // and then "1 234,57".
        QTest::newRow("grouped, rounded") << 1234.5678 << 2 << "1 234,57";
        QTest::newRow("two decimals") << 79.0514 << 2 << "79,05";
        QTest::newRow("no decimals, no comma") << 12.6 << 0 << "13";
        // Precision is held within 0 to 6: here 9 acts as 6, and in the next row -3 acts as 0.
        QTest::newRow("precision above 6") << 5.0 << 9 << "5,000000";
        QTest::newRow("negative precision") << 12.4 << -3 << "12";
        // The value rounds to zero at two decimals, yet the minus sign stays.
        QTest::newRow("negative rounds to zero keeps sign") << -0.001 << 2 << "-0,00";
        QTest::newRow("negative grouped") << -1234567.891 << 2 << "-1 234 567,89";
        QTest::newRow("zero") << 0.0 << 2 << "0,00";
        QTest::newRow("fraction only") << 0.05 << 2 << "0,05";
        // Both halves are exact in binary, so these two rows tell the rounding rules apart:
        // rounding half to even would give 0 and -2 instead of 1 and -3.
        QTest::newRow("half away from zero") << 0.5 << 0 << "1";
        QTest::newRow("negative half away from zero") << -2.5 << 0 << "-3";
        // The value must be rounded before it is grouped: 999.999 becomes 1000.00, which has a
        // fourth digit and so needs a separator.
        QTest::newRow("carry into next group") << 999.999 << 2 << "1 000,00";
        QTest::newRow("six decimals") << 0.001 << 6 << "0,001000";
    }
    void fixedMoney()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(QString, expected);
        // Qualified because inside the class the plain name finds this test method and not the
        // function under test.
        QCOMPARE(core::fixedMoney(value, precision), expected);
    }

    void conversion_data()
    {
        QTest::addColumn<QJsonArray>("rateRows");
        // Currencies and colours are plain JSON values and not arrays, so that a row can also
        // serve an answer that is not a list.
        QTest::addColumn<QJsonValue>("currencyRows");
        QTest::addColumn<QJsonValue>("colorRows");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("colors");  // "" where the record has no colour

        QTest::newRow("precision, symbol, colour")
            << usdEurRates() << QJsonValue(usdEurCurrencies()) << QJsonValue(usdEurColors()) << 1000000.0
            << QStringList{"79,05 $", QStringLiteral("73 €")} << QStringList{"#2563eb", ""};
        QTest::newRow("negative amount")
            << usdEurRates() << QJsonValue(usdEurCurrencies()) << QJsonValue(usdEurColors()) << -1000000.0
            << QStringList{"-79,05 $", QStringLiteral("-73 €")} << QStringList{"#2563eb", ""};
        QTest::newRow("zero amount gives nothing")
            << usdEurRates() << QJsonValue(usdEurCurrencies()) << QJsonValue(usdEurColors()) << 0.0 << QStringList{}
            << QStringList{};
        // 1000 / 140 = 7.1428, shown with the default of two decimals. With no currency record the
        // code takes the place of the symbol.
        QTest::newRow("unknown currency: 2 decimals, code as symbol")
            << QJsonArray{QJsonObject{{"code", "RUB"}, {"rateToUzs", 140}}} << QJsonValue(QJsonArray{})
            << QJsonValue(QJsonArray{}) << 1000.0 << QStringList{"7,14 RUB"} << QStringList{""};
        // 1000000 / 1e9 = 0.001, and precision 8 is held to 6, giving "0,001000". The text "1.9"
        // is cut to 1, so 79.0514 shows as "79,1"; the null symbol falls back to the code.
        QTest::newRow("precision 8 shows 6, precision cut to integer")
            << QJsonArray{QJsonObject{{"code", "BTC"}, {"rateToUzs", 1e9}},
                          QJsonObject{{"code", "USD"}, {"rateToUzs", 12650}}}
            << QJsonValue(QJsonArray{QJsonObject{{"code", "BTC"}, {"precision", 8}, {"symbol", "B"}},
                                     QJsonObject{{"code", "USD"}, {"precision", "1.9"}, {"symbol", QJsonValue()}}})
            << QJsonValue(QJsonArray{}) << 1000000.0 << QStringList{"0,001000 B", "79,1 USD"} << QStringList{"", ""};
        // A null precision must not be read as 0, which would show "79 $".
        QTest::newRow("missing precision is 2")
            << QJsonArray{QJsonObject{{"code", "USD"}, {"rateToUzs", 12650}}}
            << QJsonValue(QJsonArray{QJsonObject{{"code", "USD"}, {"precision", QJsonValue()}, {"symbol", "$"}}})
            << QJsonValue(QJsonArray{}) << 1000000.0 << QStringList{"79,05 $"} << QStringList{""};
        // Zero, negative, non-numeric, missing and null rates each drop their row, so no amount is
        // divided by them. Only USD is left, with its rate given as text.
        QTest::newRow("rows without a positive rate are skipped")
            << QJsonArray{QJsonObject{{"code", "A"}, {"rateToUzs", 0}}, QJsonObject{{"code", "B"}, {"rateToUzs", -5}},
                          QJsonObject{{"code", "C"}, {"rateToUzs", "abc"}}, QJsonObject{{"code", "D"}},
                          QJsonObject{{"code", "E"}, {"rateToUzs", QJsonValue()}},
                          QJsonObject{{"code", "USD"}, {"rateToUzs", "12650"}}}
            << QJsonValue(usdEurCurrencies()) << QJsonValue(QJsonArray{}) << 1000000.0 << QStringList{"79,05 $"}
            << QStringList{""};
        // A colour that is present but malformed gives grey, while a missing or null one gives no
        // colour at all.
        QTest::newRow("colour that is not hex is grey")
            << QJsonArray{QJsonObject{{"code", "USD"}, {"rateToUzs", 12650}}} << QJsonValue(usdEurCurrencies())
            << QJsonValue(QJsonArray{QJsonObject{{"code", "USD"}, {"color", "#zzzzzz"}}}) << 1000000.0
            << QStringList{"79,05 $"} << QStringList{"#9e9e9e"};
        // QColor itself would take "#FFF" as white, so this row holds the check to the six-digit
        // form.
        QTest::newRow("short colour text is grey")
            << QJsonArray{QJsonObject{{"code", "USD"}, {"rateToUzs", 12650}}} << QJsonValue(usdEurCurrencies())
            << QJsonValue(QJsonArray{QJsonObject{{"code", "USD"}, {"color", "#FFF"}}}) << 1000000.0
            << QStringList{"79,05 $"} << QStringList{"#9e9e9e"};
        QTest::newRow("a sum row is converted like any other")
            << QJsonArray{QJsonObject{{"code", "UZS"}, {"rateToUzs", 1}}}
            << QJsonValue(QJsonArray{QJsonObject{{"code", "UZS"}, {"precision", 0}, {"symbol", QStringLiteral("сум")}}})
            << QJsonValue(QJsonArray{}) << 1234567.0 << QStringList{QStringLiteral("1 234 567 сум")} << QStringList{""};
        // The lists inside "data" are not unwrapped. Both maps stay empty, so USD falls back to
        // two decimals, its code as the symbol and no colour.
        QTest::newRow("answers that are not lists give empty maps")
            << QJsonArray{QJsonObject{{"code", "USD"}, {"rateToUzs", 12650}}}
            << QJsonValue(QJsonObject{{"data", usdEurCurrencies()}})
            << QJsonValue(QJsonObject{{"data", usdEurColors()}}) << 1000000.0 << QStringList{"79,05 USD"}
            << QStringList{""};
    }
    void conversion()
    {
        QFETCH(QJsonArray, rateRows);
        QFETCH(QJsonValue, currencyRows);
        QFETCH(QJsonValue, colorRows);
        QFETCH(double, amount);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, colors);
        serve(rateRows, currencyRows, colorRows);
        load();
        const auto converted = rates->convert(amount);
        // The lists are compared in order, so the converted amounts must follow the order of the
        // rate rows.
        QCOMPARE(texts(converted), expected);
        QStringList gotColors;
        // An entry without a colour adds a null string, which Qt compares as equal to the "" in
        // the expected list.
        for (const auto& c : converted)
            gotColors << (c.color ? c.color->name() : QString());
        QCOMPARE(gotColors, colors);
    }

    void rateOf()
    {
        // EUR comes twice, first with a zero rate: the unusable first row decides, and the later
        // 13700 is not used in its place. 12650.5 is exact in binary, so comparing for equality
        // holds.
        serve(QJsonArray{QJsonObject{{"code", "USD"}, {"rateToUzs", "12650.5"}},
                         QJsonObject{{"code", "EUR"}, {"rateToUzs", 0}},
                         QJsonObject{{"code", "EUR"}, {"rateToUzs", 13700}},
                         QJsonObject{{"code", "RUB"}, {"rateToUzs", "n/a"}}},
              QJsonArray{}, QJsonArray{});
        load();
        QCOMPARE(rates->rateOf(QStringLiteral("USD")), std::optional<double>(12650.5));
        QCOMPARE(rates->rateOf(QStringLiteral("EUR")), std::nullopt);  // the first EUR row counts
        QCOMPARE(rates->rateOf(QStringLiteral("RUB")), std::nullopt);
        QCOMPARE(rates->rateOf(QStringLiteral("GBP")), std::nullopt);
    }

    void callsDuringALoadShareIt()
    {
        // The delay keeps the first load waiting for its rates while the second call is made.
        server.on("GET", kLatest, FakeReply::json(usdEurRates()).after(150));
        server.on("GET", kCurrencies, FakeReply::json(usdEurCurrencies()));
        server.on("GET", kOrgCurrencies, FakeReply::json(usdEurColors()));
        QSignalSpy changed(rates.get(), &CurrencyRates::changed);
        // A QCoro task runs at once up to its first suspension, so the load is already under way
        // when the next line calls again.
        auto first = rates->load();
        auto second = rates->load();
        QVERIFY(rates->isLoading());
        // The joined call is awaited first, so it has to finish by itself and not because its
        // starter was awaited.
        QCoro::waitFor(second);
        QCoro::waitFor(first);
        QVERIFY(!rates->isLoading());
        QCOMPARE(server.count("GET", kLatest), 1);
        QCOMPARE(server.count("GET", kCurrencies), 1);
        QCOMPARE(server.count("GET", kOrgCurrencies), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rates->loadedAt(), now);
    }

    // A load that fails: every caller that joined it hears of the failure,
    // not only the one that started it.
    void joinedCallersGetTheFailure()
    {
        // The failure comes from the clock and not from the server, because failed answers do not
        // leave load() as exceptions.
        bool clockFails = true;
        rates = std::make_unique<CurrencyRates>([&]() -> QDateTime {
            if (clockFails) throw std::runtime_error("clock stopped");
            return now;
        });
        server.on("GET", kLatest, FakeReply::json(usdEurRates()).after(150));
        server.on("GET", kCurrencies, FakeReply::json(usdEurCurrencies()));
        server.on("GET", kOrgCurrencies, FakeReply::json(usdEurColors()));
        int failures = 0;
        // The lambda has a name because a coroutine reads its captures through the closure object
        // after it resumes; a temporary closure would be gone by then.
        auto call = [&]() -> QCoro::Task<> {
            try {
                co_await rates->load();
            } catch (const std::runtime_error&) {
                ++failures;
            }
        };
        auto first = call();
        auto second = call();
        // Nothing awaits the two tasks, so this check runs the event loop until both have caught
        // the exception.
        QTRY_COMPARE(failures, 2);
        QCOMPARE(server.count("GET", kLatest), 1);
        clockFails = false;
        // The clock refers to locals of this test, so the object goes here and not in cleanup(),
        // which runs when those locals are gone.
        rates.reset();
    }

    // The colours are the shop's own: a switch to another shop forgets them
    // at once and the next load asks the new shop for its own.
    void coloursResetOnShopSwitch()
    {
        testsupport::FakePlatform platform;
        // The user stays "u1" and only the shop and its token differ, so the reset cannot depend
        // on a change of user.
        const auto signIn = [](const QString& org) {
            testsupport::runTask(Session::instance().signIn(
                QJsonObject{{"token", "t-" + org}, {"user", QJsonObject{{"id", "u1"}}}, {"org", QJsonObject{{"id", org}}}}));
        };
        signIn("o1");
        serve(usdEurRates(), usdEurCurrencies(), usdEurColors());
        load();
        QCOMPARE(rates->colors().value("USD"), QString("#2563eb"));
        QVERIFY(rates->convert(12650).first().color);

        // Created after the first load, so it counts only the signal caused by the switch.
        QSignalSpy changed(rates.get(), &CurrencyRates::changed);
        signIn("o2");
        QVERIFY(rates->colors().isEmpty());
        // The rates themselves outlive the switch: an entry is still there, and only its colour is
        // gone.
        QVERIFY(!rates->convert(12650).first().color);
        QCOMPARE(changed.count(), 1);
        load();  // within five minutes, yet for another shop
        QCOMPARE(server.count("GET", kOrgCurrencies), 2);
        // Session and Api are shared by the whole process, so the sign-in and the token are
        // cleared here to keep them from later tests.
        testsupport::runTask(Session::instance().signOut());
        Api::instance().setToken(QString());
    }

    void freshForFiveMinutes()
    {
        serve(usdEurRates(), usdEurCurrencies(), usdEurColors());
        load();
        load();
        // The age counts from the load that fetched data, and the calls in between do not extend
        // it. At 299 seconds nothing is sent; at exactly 300 the rates are stale.
        now = now.addSecs(299);
        load();
        QCOMPARE(server.count("GET", kLatest), 1);
        now = now.addSecs(1);
        load();
        QCOMPARE(server.count("GET", kLatest), 2);
        QCOMPARE(rates->loadedAt(), now);
    }

    void failedLoadKeepsDataAndRetries_data()
    {
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<FakeReply>("failure");
        // In each row one path fails while the other two answer well, so a partly successful load
        // is covered for all three.
        QTest::newRow("rates 500") << kLatest << FakeReply::error(500, "down");
        QTest::newRow("currencies 404") << kCurrencies << FakeReply::error(404, "gone");
        QTest::newRow("colours unreachable") << kOrgCurrencies << FakeReply::close();
    }
    void failedLoadKeepsDataAndRetries()
    {
        QFETCH(QString, failingPath);
        QFETCH(FakeReply, failure);
        serve(usdEurRates(), usdEurCurrencies(), usdEurColors());
        load();
        const QDateTime firstLoad = now;
        QSignalSpy changed(rates.get(), &CurrencyRates::changed);

        now = now.addSecs(600);
        // The new answers differ from the old in everything. If any part of them were applied
        // before all three had arrived, GBP would appear or the symbols and colours would vanish
        // below.
        serve(QJsonArray{QJsonObject{{"code", "GBP"}, {"rateToUzs", 16000}}}, QJsonArray{}, QJsonArray{});
        server.on("GET", failingPath, failure);
        const int before = server.count("GET", kLatest);
        load();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rates->loadedAt(), firstLoad);
        QCOMPARE(texts(rates->convert(1000000)), (QStringList{"79,05 $", QStringLiteral("73 €")}));
        QCOMPARE(rates->convert(1000000).first().color->name(), QStringLiteral("#2563eb"));

        load();  // tries again at once
        // The clock has not moved since the failure. A failed load leaves loadedAt alone, so the
        // data is still stale and both calls ask the server.
        QCOMPARE(server.count("GET", kLatest), before + 2);
    }

    void emptyRatesKeepCurrenciesAndColours_data()
    {
        QTest::addColumn<QJsonValue>("latest");
        QTest::newRow("empty list") << QJsonValue(QJsonArray{});
        QTest::newRow("not a list") << QJsonValue(QJsonObject{{"data", usdEurRates()}});
    }
    void emptyRatesKeepCurrenciesAndColours()
    {
        QFETCH(QJsonValue, latest);
        serve(usdEurRates(), usdEurCurrencies(), usdEurColors());
        load();
        QSignalSpy changed(rates.get(), &CurrencyRates::changed);

        now = now.addSecs(301);
        // The empty lists for currencies and colours would wipe both maps if they were fetched.
        // The zero counts below show that they are not requested when the rates come back empty.
        serve(latest, QJsonArray{}, QJsonArray{});
        server.clearLog();
        load();
        QCOMPARE(server.count("GET", kLatest), 1);
        QCOMPARE(server.count("GET", kCurrencies), 0);
        QCOMPARE(server.count("GET", kOrgCurrencies), 0);
        // Unlike a failed load, an empty answer counts as a load: it signals, moves loadedAt and
        // clears the rates.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rates->loadedAt(), now);
        QVERIFY(rates->rates().isEmpty());
        QVERIFY(rates->convert(1000).isEmpty());
        QCOMPARE(rates->currencies().size(), 2);
        QCOMPARE(rates->colors().value(QStringLiteral("USD")), QStringLiteral("#2563eb"));
    }

    void convertedPriceShowsLineOrNothing()
    {
        serve(usdEurRates(), usdEurCurrencies(), usdEurColors());
        // The widgets hold a plain pointer to the rates object. The page is local, so it takes
        // them down before cleanup() destroys that object.
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* amount = new kit::ConvertedPrice(1000000, 14, Qt::AlignLeading, &page, rates.get());
        auto* zero = new kit::ConvertedPrice(0, 11, Qt::AlignTrailing, &page, rates.get());
        layout->addWidget(amount);
        layout->addWidget(zero);
        layout->addStretch();
        // Set up before show(), because showing the widgets is what starts the load.
        QSignalSpy changed(rates.get(), &CurrencyRates::changed);
        page.resize(320, 80);
        page.show();
        QVERIFY(changed.wait(KESTROVA_TRY_TIMEOUT));  // shown: the rates load
        // Two price widgets are on the page, but they share one request.
        QCOMPARE(server.count("GET", kLatest), 1);

        QVERIFY(amount->text().contains(QStringLiteral("<span style=\"color:#2563eb\">79,05 $</span>")));
        // EUR has no colour, so its text follows the separator without a span.
        QVERIFY(amount->text().contains(QStringLiteral(" \u00B7 73 €")));
        QCOMPARE(amount->font().pixelSize(), 14);
        QTRY_VERIFY(amount->height() > 0);  // laid out again once it has a line
        QVERIFY(zero->text().isEmpty());
        QCOMPARE(zero->height(), 0);
        QCOMPARE(zero->sizeHint(), QSize(0, 0));

        // -500000 / 12650 = -39.5257, shown as "-39,53 $". The rates are already loaded, so the
        // text is there at once, without another request.
        zero->setAmount(-500000);  // gains a line once there is something to show
        QVERIFY(zero->text().contains(QStringLiteral("-39,53 $")));
        QVERIFY(zero->sizeHint().height() > 0);
        zero->setAmount(0);

        page.hide();
        page.show();  // shown again: no second load
        // The clock stands still, so the rates are fresh when the page is shown again.
        QCOMPARE(server.count("GET", kLatest), 1);
        testsupport::grabToPng(&page, QStringLiteral("core_converted_price"), 320, 80);
    }
};

KESTROVA_TEST(CurrencyRatesTest)
#include "test_currency_rates.moc"
