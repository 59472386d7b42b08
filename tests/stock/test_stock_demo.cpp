#include "test_registry.h"
#include "core/api_client.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store.h"
#include "core/ui_language.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/toolbar.h"
#include "stock/adjust_sheet.h"
#include "stock/inventory_screen.h"
#include "stock/stock_pc.h"
#include "stock/stock_widgets.h"
#include "stock/stocktake_doc.h"
#include "stock/stocktake_screen.h"
#include "stock/stocktakes_screen.h"

#include "demo_env.h"
#include "dev_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "shell_fixture.h"
#include "stock_env.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>

using namespace stock;
using testsupport::runTask;

// The seeded flower shop on the development server: the stock view, an
// adjustment, and a stocktake counted by scanning and posted.
class StockDemoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> platform;
    std::unique_ptr<testsupport::DevServer> server;

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        platform = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<testsupport::DevServer>(
            testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()));
        QVERIFY(server->start());
        core::Api::instance().setBaseUrl(server->baseUrl());
        testsupport::signInAsDemo(server->api());
        QVERIFY(core::Api::instance().hasToken());
        core::Store::SyncAnswers answers;
        answers.products = runTask(core::Api::instance().all("/products"));
        answers.locations = runTask(core::Api::instance().all("/locations"));
        runTask(core::Store::instance().adoptSyncAnswers(answers));
    }
    void cleanup()
    {
        runTask(core::Session::instance().signOut());
        server.reset();
        platform.reset();
    }

    void adjustOnTheDesktop()
    {
        const QString org = core::Session::instance().orgId();
        auto* view = new StockPc;
        stocktest::Host host(view, 1280, 820);
        QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), 5000);
        QVERIFY(view->model().rows().size() > 20);
        QVERIFY(view->model().outCount() >= 1);
        QTRY_VERIFY(view->sideCard());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_demo_desktop", 1280, 820).isEmpty());

        const PcRow row = view->model().rows().first();
        const QString variant = row.row.value("variantId").toString();
        const QString location = row.row.value("locationId").toString();
        const double before = server->api().stockOf(org, variant, location);
        auto adjusting = view->adjust(row.id, AdjustMode::add);
        QTest::qWait(50);
        auto* sheet = host.window->findChild<AdjustSheet*>();
        QVERIFY(sheet);
        sheet->qtyField()->setText("7");
        QTest::keyClick(sheet->qtyField(), Qt::Key_Return);
        runTask(std::move(adjusting));
        QCOMPARE(server->api().stockOf(org, variant, location), before + 7);
        QTRY_COMPARE(view->model().row(row.id)->row.value("quantity").toDouble(), before + 7);
    }

    // The kind of movement the sheet saves is the tab lit when Save is
    // pressed, whatever it opened on and however often the tabs were
    // clicked: the mode sent, the movement logged and the new on-hand.
    void adjustSavesTheLitMode_data()
    {
        QTest::addColumn<int>("opening");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("movement");
        QTest::addColumn<bool>("absolute");  // the quantity is the new on-hand, not a change
        QTest::addColumn<double>("change");
        const int add = int(AdjustMode::add), writeOff = int(AdjustMode::writeOff), set = int(AdjustMode::set);
        QTest::newRow("write off, as opened") << writeOff << QList<int>{} << "2" << writeOff << "write_off" << false << -2.0;
        QTest::newRow("write off, Set") << writeOff << QList<int>{set} << "3" << set << "adjustment" << true << 3.0;
        QTest::newRow("write off, Set, Add") << writeOff << QList<int>{set, add} << "5" << add << "adjustment" << false << 5.0;
        QTest::newRow("set, Write off, Add") << set << QList<int>{writeOff, add} << "38" << add << "adjustment" << false << 38.0;
        QTest::newRow("set, Set again") << set << QList<int>{set} << "4" << set << "adjustment" << true << 4.0;
        QTest::newRow("add, Write off") << add << QList<int>{writeOff} << "2" << writeOff << "write_off" << false << -2.0;
        QTest::newRow("add, Set, Write off") << add << QList<int>{set, writeOff} << "1" << writeOff << "write_off" << false << -1.0;
    }
    void adjustSavesTheLitMode()
    {
        QFETCH(int, opening);
        QFETCH(QList<int>, clicks);
        QFETCH(QString, qty);
        QFETCH(int, lit);
        QFETCH(QString, movement);
        QFETCH(bool, absolute);
        QFETCH(double, change);
        const QString org = core::Session::instance().orgId();
        auto* view = new StockPc;
        stocktest::Host host(view, 1280, 820);
        QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), 5000);
        std::optional<PcRow> row;
        for (const PcRow& r : view->model().rows())
            if (!row && r.row.value("quantity").toDouble() >= 5) row = r;
        QVERIFY(row);
        const QString variant = row->row.value("variantId").toString();
        const QString location = row->row.value("locationId").toString();
        const double before = server->api().stockOf(org, variant, location);

        auto adjusting = view->adjust(row->id, AdjustMode(opening));
        QTest::qWait(50);
        auto* sheet = host.window->findChild<AdjustSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->modes()->index(), opening);
        for (int i : clicks) {
            QTest::mouseClick(sheet->modes(), Qt::LeftButton, {}, sheet->modes()->partRect(i).center());
            QCOMPARE(sheet->modes()->index(), i);
        }
        QCOMPARE(sheet->modes()->index(), lit);
        QTRY_COMPARE(sheet->modes()->fillOf(lit), 1.0);
        QTest::keyClicks(sheet->qtyField(), qty);
        QTest::keyClicks(sheet->notesField(), "Wilted");
        QTest::mouseClick(sheet->saveButton()->button(), Qt::LeftButton);
        runTask(std::move(adjusting));

        const double after = absolute ? change : before + change;
        QCOMPARE(server->api().stockOf(org, variant, location), after);
        const QJsonObject logged = server->api().rowsOf(org, "inventoryMovements").first();
        QCOMPARE(logged.value("variantId").toString(), variant);
        QCOMPARE(logged.value("type").toString(), movement);
        QCOMPARE(logged.value("quantity").toDouble(), after - before);
        QCOMPARE(logged.value("notes").toString(), QStringLiteral("Wilted"));
    }

    // Beside the side card, in Russian, the filters and the two buttons need
    // more than the column has: the buttons go under the filters, whole, and
    // one under the other in a window narrower still; the counters likewise
    // under the location.
    void filterRowButtonsShowTheirLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("en, 1280") << "en" << 1280;
        QTest::newRow("ru, 1280") << "ru" << 1280;
        QTest::newRow("ru, 1030") << "ru" << 1030;
    }
    void filterRowButtonsShowTheirLabels()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        core::setUiLanguage(language);
        auto* view = new StockPc;
        testsupport::BesideMenuHost host(view, width, 760);
        QTRY_VERIFY_WITH_TIMEOUT(!view->loading(), 5000);
        QTRY_VERIFY(view->sideCard());
        const auto place = [view](const QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
        // Whole, clear of what leads its line, and left of the side card.
        const auto standsWhole = [&](const QWidget* w, const QWidget* lead) {
            return w && w->isVisible() && w->width() >= w->sizeHint().width() && !place(w).intersects(place(lead))
                   && place(w).right() < place(view->sideCard()).left();
        };
        // The layout settles as the counts and the side card arrive.
        auto* tabs = view->filterTabs();
        for (const char* name : {"stockPcMove", "stockPcHistory"})
            QTRY_VERIFY2(standsWhole(view->findChild<QWidget*>(QLatin1String(name)), tabs), name);
        // The counters stand on one line, under the location if need be.
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY2(standsWhole(view->counter(i), view->locationDropdown())
                             && place(view->counter(i)).top() == place(view->counter(0)).top(),
                         qPrintable(QString::number(i)));
        // On a wide enough line every filter stands on one row.
        QTRY_COMPARE(tabs->height(), tabs->chip(0)->height());
        testsupport::grabToPng(host.window.get(), QStringLiteral("stock_filters_%1_%2").arg(language).arg(width));
        core::setUiLanguage(QStringLiteral("en"));
    }

    void countAndPostAStocktake()
    {
        const QString org = core::Session::instance().orgId();
        auto* screen = new StocktakeScreen("stk-seed-3");
        stocktest::Host host(screen, 1280, 820);
        QTRY_VERIFY_WITH_TIMEOUT(screen->doc()->record(), 5000);
        QVERIFY(screen->isDesktopLayout());
        const int lines = screen->doc()->lines().size();
        // Scanning the barcode of a line that is not counted yet counts one.
        screen->codeField()->setText("4780001000008");
        QTest::keyClick(screen->codeField(), Qt::Key_Return);
        QTRY_VERIFY(screen->codeField()->text().isEmpty());
        QCOMPARE(screen->doc()->lines().size(), lines);
        QString tulip;
        for (const QJsonValue& v : screen->doc()->lines())
            if (v.toObject().value("variantId").toString() == "var-004-1") tulip = v.toObject().value("id").toString();
        QCOMPARE(screen->doc()->line(tulip)->value("countedQty").toDouble(), 1.0);
        screen->step(tulip, +1);
        QTRY_VERIFY(!screen->doc()->sending(tulip));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_demo_desktop", 1280, 820).isEmpty());

        // Post, setting the uncounted lines to zero.
        runTask(screen->doc()->post(true));
        QCOMPARE(screen->doc()->record()->value("status").toString(), QStringLiteral("posted"));
        QCOMPARE(server->api().stockOf(org, "var-004-1", "loc-main"), 2.0);
        QCOMPARE(server->api().stockOf(org, "var-004-2", "loc-main"), 0.0);
    }

    // A phone counts three times with the server stopped: each count is kept
    // at once; the program is closed and started again with the server up:
    // the counts arrive in the order they were made and the stocktake posts
    // after them (the post pressed before closing, or after the start).
    void offlineCountsSurviveARestart_data()
    {
        QTest::addColumn<bool>("postBeforeClosing");
        QTest::newRow("post pressed offline") << true;
        QTest::newRow("post pressed after the start") << false;
    }
    void offlineCountsSurviveARestart()
    {
        QFETCH(bool, postBeforeClosing);
        // The test's queues stand for the program's own one, put back at the end.
        core::Offline::instance();
        core::Store::instance().setOfflineLink({});
        QStringList writes;
        server->trace = [&writes](const QByteArray& method, const QString& path, int) {
            if (method != "GET") writes << QString::fromLatin1(method) + QLatin1Char(' ') + path.mid(7);
        };
        const QString doc = "/stocktakes/stk-seed-3";
        auto queue = std::make_unique<core::Offline>();
        core::installOfflineHooks(queue.get());
        runTask(queue->load());

        auto* screen = new StocktakeScreen("stk-seed-3");
        auto host = std::make_unique<stocktest::Host>(screen, 420, 820);
        QTRY_VERIFY_WITH_TIMEOUT(screen->doc()->record(), 5000);
        QVERIFY(!screen->isDesktopLayout());
        const QJsonArray lines = screen->doc()->lines();
        QVERIFY(lines.size() >= 2);
        const QString a = lines.at(0).toObject().value("id").toString();
        const QString b = lines.at(1).toObject().value("id").toString();

        server->setDown(true);
        const auto countInDialog = [&](const QString& itemId, const QString& typed) {
            auto counting = screen->count(itemId);
            QTest::qWait(50);
            CountDialog* dialog = nullptr;
            for (CountDialog* d : host->window->findChildren<CountDialog*>())
                if (d->isVisible()) dialog = d;
            QVERIFY(dialog);
            dialog->field()->setText(typed);
            dialog->save();
            // Kept in the queue, the dialog's step ends without the server.
            QVERIFY(testsupport::outcomeOf(std::move(counting), 10000).ok());
            QVERIFY(!screen->doc()->busy());
        };
        countInDialog(a, "2");
        countInDialog(b, "3");
        countInDialog(a, "5");
        QCOMPARE(screen->doc()->line(a)->value("countedQty").toDouble(), 5.0);
        QCOMPARE(screen->doc()->line(b)->value("countedQty").toDouble(), 3.0);
        QStringList kept;
        for (const QJsonObject& e : queue->ownQueue()) kept << e.value("path").toString();
        QCOMPARE(kept, (QStringList{doc + "/items/" + a, doc + "/items/" + b, doc + "/items/" + a}));
        if (postBeforeClosing) {
            QVERIFY(testsupport::outcomeOf(screen->doc()->post(true), 10000).ok());
            QCOMPARE(queue->ownQueue().size(), 4);
            QCOMPARE(queue->ownQueue().last().value("path").toString(), doc + "/post");
        }
        QVERIFY(writes.isEmpty());

        // Closed, and started again with the server up: a new queue over the
        // same data folder, and a new screen.
        host.reset();
        queue.reset();
        server->setDown(false);
        queue = std::make_unique<core::Offline>();
        core::installOfflineHooks(queue.get());
        runTask(queue->load());
        QCOMPARE(queue->ownQueue().size(), postBeforeClosing ? 4 : 3);
        screen = new StocktakeScreen("stk-seed-3");
        host = std::make_unique<stocktest::Host>(screen, 420, 820);
        QTRY_VERIFY_WITH_TIMEOUT(screen->doc()->record(), 5000);
        // The counts still queued are shown over the server's record.
        QCOMPARE(screen->doc()->line(a)->value("countedQty").toDouble(), 5.0);
        if (postBeforeClosing)
            runTask(queue->flush());  // as the program's first sync does
        else
            runTask(screen->doc()->post(true));
        QTRY_VERIFY_WITH_TIMEOUT(queue->ownQueue().isEmpty(), 5000);
        QCOMPARE(writes, (QStringList{"PATCH " + doc + "/items/" + a, "PATCH " + doc + "/items/" + b,
                                      "PATCH " + doc + "/items/" + a, "POST " + doc + "/post"}));
        QVERIFY(queue->ownRejected().isEmpty());
        QTRY_COMPARE(screen->doc()->record()->value("status").toString(), QStringLiteral("posted"));
        QCOMPARE(screen->doc()->line(a)->value("countedQty").toDouble(), 5.0);
        QCOMPARE(screen->doc()->line(b)->value("countedQty").toDouble(), 3.0);

        host.reset();
        queue.reset();
        server->trace = nullptr;
        core::installOfflineHooks(&core::Offline::instance());
        core::Store::instance().setOfflineLink(core::OfflineLink{
            .load = [] { return core::Offline::instance().load(); },
            .startFlush = [] { core::Offline::instance().flush(); },
            .clearCache = [] { return core::Offline::instance().clearCache(); },
            .startWarmUp = [](bool flowerShop, QString locationId) { core::Offline::instance().warmUp(flowerShop, locationId); },
        });
    }

    // Lines scanned (so added and counted) while the server answers, then
    // counted with it stopped: the copy kept of the stocktake is older than
    // what the screen shows, and the count's reload never replaces the
    // record by it. Every line stays shown and countable, in both layouts,
    // and each count reaches the server once it is back.
    void offlineCountKeepsTheLines_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1280;
        QTest::newRow("phone") << 420;
    }
    void offlineCountKeepsTheLines()
    {
        QFETCH(int, width);
        core::Offline& queue = core::Offline::instance();
        // Copies kept by an earlier test of another server are not this one's.
        runTask(queue.clearCache());
        const QJsonObject made = runTask(core::Api::instance().post(
            "/stocktakes", QJsonObject{{"locationId", "loc-main"}, {"fill", "none"}, {"blind", false}})).toObject();
        const QString id = made.value("id").toString();
        auto* screen = new StocktakeScreen(id);
        stocktest::Host host(screen, width, 820);
        QTRY_VERIFY_WITH_TIMEOUT(screen->doc()->record(), 5000);
        QCOMPARE(screen->isDesktopLayout(), width > 1000);
        QVERIFY(screen->doc()->lines().isEmpty());
        for (const char* code : {"4780001000008", "4780001000009"}) runTask(screen->scanCode(code));
        const QJsonArray scanned = screen->doc()->lines();
        QCOMPARE(scanned.size(), 2);
        const QString a = scanned.at(0).toObject().value("id").toString();
        const QString b = scanned.at(1).toObject().value("id").toString();

        // The count shown on the line's row, in either layout.
        const auto shownCount = [screen](const QString& itemId, int row) -> QString {
            QWidget* content = screen->content();
            if (screen->isDesktopLayout()) {
                QWidget* line = content->findChild<QWidget*>("line_" + itemId);
                return line ? line->findChild<QPushButton*>("countBox")->text() : QString();
            }
            auto* list = content->findChild<RowsView*>("stocktakeLines");
            if (!list || list->rowsModel()->rowCount() <= row || !list->rowsModel()->row(row).tappable) return {};
            return list->rowsModel()->row(row).trailing;
        };
        const auto countInDialog = [&](const QString& itemId, const QString& typed) {
            auto counting = screen->count(itemId);
            QTest::qWait(50);
            CountDialog* dialog = nullptr;
            for (CountDialog* d : host.window->findChildren<CountDialog*>())
                if (d->isVisible()) dialog = d;
            QVERIFY(dialog);
            dialog->field()->setText(typed);
            dialog->save();
            QVERIFY(testsupport::outcomeOf(std::move(counting), 10000).ok());
            QVERIFY(!screen->doc()->busy());
        };

        server->setDown(true);
        countInDialog(a, "40");
        QCOMPARE(screen->doc()->lines().size(), 2);
        QCOMPARE(screen->doc()->line(a)->value("countedQty").toDouble(), 40.0);
        QCOMPARE(screen->doc()->line(b)->value("countedQty").toDouble(), 1.0);
        QCOMPARE(screen->listed().size(), 2);
        QCOMPARE(shownCount(a, 0), QStringLiteral("40"));
        QCOMPARE(shownCount(b, 1), QStringLiteral("1"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_offline_count_" + QString::number(width), width, 820)
                     .isEmpty());
        // The other line is counted offline as well.
        countInDialog(b, "30");
        QCOMPARE(screen->doc()->lines().size(), 2);
        QCOMPARE(shownCount(a, 0), QStringLiteral("40"));
        QCOMPARE(shownCount(b, 1), QStringLiteral("30"));
        QCOMPARE(queue.ownQueue().size(), 2);

        server->setDown(false);
        runTask(queue.flush());
        QVERIFY(queue.ownQueue().isEmpty());
        QVERIFY(queue.ownRejected().isEmpty());
        const QJsonObject held = runTask(core::Api::instance().get("/stocktakes/" + id, {}, false)).toObject();
        QHash<QString, double> counts;
        for (const QJsonValue& v : held.value("items").toArray())
            counts.insert(v.toObject().value("id").toString(), v.toObject().value("countedQty").toDouble());
        QCOMPARE(counts, (QHash<QString, double>{{a, 40.0}, {b, 30.0}}));
        QTRY_COMPARE(shownCount(b, 1), QStringLiteral("30"));
    }

    void stocktakesListFromTheSeed()
    {
        auto* screen = new StocktakesScreen;
        stocktest::Host host(screen, 1280, 820);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->loading(), 5000);
        QVERIFY(screen->rows().size() >= 2);
        QTRY_VERIFY(screen->hasDoc(screen->selected()->value("id").toString()));
        stocktest::StockEnv::setLanguage("ar");
        screen->setFilter("all");
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_demo_desktop_ar", 1280, 820).isEmpty());
        stocktest::StockEnv::setLanguage("ru");
    }
};

KESTROVA_TEST(StockDemoTest)
#include "test_stock_demo.moc"
