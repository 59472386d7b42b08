#include "test_registry.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/pills.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "kit/settings_kit.h"
#include "stock/stock_widgets.h"
#include "stock/stocktake_doc.h"
#include "stock/stocktake_screen.h"
#include "stock/stocktakes_screen.h"

#include "shell_fixture.h"
#include "screens.h"
#include "stock_env.h"
#include "core/offline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace stocktest;
using namespace stock;

namespace {

const char* kDoc = R"({"id":"st1","number":7,"status":"draft","blind":false,"hideExpected":false,
  "createdAt":"2024-05-02T10:00:00Z","createdBy":{"name":"Aziza"},"location":{"name":"Main shop"},
  "items":[
    {"id":"a","name":"Rose Red","sku":"RR-1","barcode":"4600001","expectedQty":5,"countedQty":5,"difference":0,"differenceValue":0},
    {"id":"b","name":"Tulip","sku":"TL-1","expectedQty":4,"countedQty":3,"difference":-1,"differenceValue":-12000,"reason":"theft"},
    {"id":"c","name":"Peony","expectedQty":2,"countedQty":null,"difference":null,"differenceValue":0}]})";

QString toastText(QWidget* window)
{
    kit::ToastBar* bar = kit::currentToast(window);
    return bar ? bar->text() : QString();
}

// The counts of a line of st1 kept in the offline queue, oldest first.
QList<double> keptCounts(const QString& itemId)
{
    QList<double> out;
    for (const QJsonObject& e : core::Offline::instance().ownQueue())
        if (e.value("path").toString() == "/stocktakes/st1/items/" + itemId)
            out << e.value("body").toObject().value("countedQty").toDouble();
    return out;
}

template <typename T>
T* visible(QWidget* root)
{
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

}  // namespace

class StocktakesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StockEnv> env;

    void serveDoc(const QJsonObject& doc = obj(kDoc))
    {
        env->server.on("GET", "/api/v1/stocktakes/st1", FakeReply::json(doc));
    }

    // The tests of the order of counts count requests, so they get the real
    // 20 s limit: on a loaded machine a count can outlive the env's shortened
    // one (1 s), go to the offline queue and be sent again from there
    // (queuedCountKeepsItsPlace covers that road).
    static void answersInTime() { core::Api::instance().setTimeLimitScale(1.0); }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        // Copies of answers kept by an earlier test (the same addresses,
        // the same shop and user) are not this test's data.
        runTask(core::Offline::instance().clearCache());
        env = std::make_unique<StockEnv>();
        env->signIn();
        fillStore({product("a", "Rose", "RS-1"), product("b", "Tulip", "TL-1")},
                  {QJsonObject{{"id", "L1"}, {"name", "Main shop"}}});
    }
    void cleanup()
    {
        // No count of one test reaches the next one's server.
        QTRY_VERIFY_WITH_TIMEOUT(!CountQueue::instance().sending("st1"), 5000);
        env.reset();
    }

    // The list: phone rows, the desktop table, filters, search and the side card.
    void listLayouts()
    {
        env->server.on("GET", "/api/v1/stocktakes", FakeReply::json(obj(R"({"items":[
            {"id":"st1","number":7,"status":"draft","note":"Cut flowers","createdAt":"2024-05-02T10:00:00Z",
             "createdBy":{"name":"Aziza"},"location":{"name":"Main shop"},"itemsCount":12,"countedCount":5},
            {"id":"st2","number":6,"status":"posted","createdAt":"not a date","createdBy":{"name":"Bekzod"},
             "location":{"name":"Kiosk"},"itemsCount":3,"countedCount":3,"surplusQty":2,"shortageQty":5},
            {"id":"st3","number":5,"status":"cancelled","createdAt":"2024-04-01T10:00:00Z","itemsCount":0}]})")));
        env->server.on("GET", "/api/v1/stocktakes/st1", FakeReply::json(obj(R"({"items":[]})")).after(200));
        env->server.on("GET", "/api/v1/stocktakes/st2", FakeReply::error(500, "Broken"));
        auto* screen = new StocktakesScreen;
        Host host(screen, 420, 760);
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(env->server.requests("GET", "/api/v1/stocktakes").first().query.queryItemValue("limit"), QStringLiteral("50"));
        QCOMPARE(env->server.requests("GET", "/api/v1/stocktakes").first().query.queryItemValue("locationId"), QStringLiteral("L1"));
        auto* list = screen->content()->findChild<RowsView*>("stocktakesList");
        QVERIFY(list);
        QCOMPARE(QString(list->rowsModel()->row(0).title).remove(QChar(0x2066)).remove(QChar(0x2069)), QStringLiteral("№7 · Cut flowers"));
        QCOMPARE(list->rowsModel()->row(0).subtitle, QStringList{"02.05.2024"});
        QCOMPARE(list->rowsModel()->row(1).subtitle, QStringList{""});
        QCOMPARE(list->rowsModel()->row(1).trailing, core::tr("st_posted"));
        QVERIFY(screen->content()->findChild<QWidget*>("stocktakesCreate"));
        QCOMPARE(env->server.count("GET", "/api/v1/stocktakes/st1"), 0);  // the phone fetches no records
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_phone", 420, 760).isEmpty());

        host.window->resize(1280, 760);
        QTRY_VERIFY(screen->isDesktopLayout());
        QCOMPARE(screen->selected()->value("id").toString(), QStringLiteral("st1"));
        // Header figures until the record comes: 5 of 12, 42 %, 7 not checked, "-" differences.
        auto* card = screen->content()->findChild<QWidget*>("stocktakesCard");
        QVERIFY(card);
        QVERIFY(screen->content()->findChild<QLabel*>("stocktakesPercent")->text() == "42%");
        QVERIFY(screen->content()->findChild<QLabel*>("stocktakesProgress")->text().contains("5"));
        QTRY_VERIFY(screen->hasDoc("st1"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_desktop", 1280, 760).isEmpty());

        // The table shows the rows that pass, the selection and the count,
        // whether it was built for them or kept across searches and filters.
        const auto tableShows = [screen](const QStringList& ids, const QString& selectedId) {
            QStringList visibleIds;
            QString selectedTile;
            for (auto* tile : screen->content()->findChildren<kit::TableRowTile*>()) {
                if (!tile->isVisibleTo(screen->content())) continue;
                const QString id = tile->objectName().mid(QStringLiteral("stocktakeRow_").size());
                visibleIds << id;
                if (tile->isSelected()) selectedTile = id;
            }
            visibleIds.sort();
            QStringList expected = ids;
            expected.sort();
            const auto* footer = screen->content()->findChild<kit::PagerFooter*>("stocktakesFooter");
            const auto* card = screen->content()->findChild<QLabel*>("stocktakesProgress");
            return visibleIds == expected && selectedTile == selectedId
                   && footer->label()->text() == core::tr("sk_st_count").replace("{n}", QString::number(ids.size()))
                   && (selectedId.isEmpty() ? !card : card != nullptr);
        };
        QVERIFY(tableShows({"st1", "st2", "st3"}, "st1"));
        screen->setFilter("done");
        QCOMPARE(screen->shown().size(), 2);
        QCOMPARE(screen->selected()->value("id").toString(), QStringLiteral("st2"));
        QVERIFY(tableShows({"st2", "st3"}, "st2"));
        QTest::qWait(150);
        // A failed record is asked for once until the next load.
        screen->setQuery("bek");
        screen->setQuery("BEKZOD");
        QTest::qWait(150);
        QCOMPARE(env->server.count("GET", "/api/v1/stocktakes/st2"), 1);
        screen->setFilter("work");
        QCOMPARE(screen->shown().size(), 0);
        QVERIFY(tableShows({}, QString()));
        screen->setQuery(QString());
        QCOMPARE(screen->shown().size(), 1);
        QVERIFY(tableShows({"st1"}, "st1"));
        runTask(screen->load());
        screen->setFilter("all");
        screen->select("st2");
        QTRY_COMPARE(env->server.count("GET", "/api/v1/stocktakes/st2"), 2);
    }

    // The desktop table makes tiles for the rows that fill the view, in the
    // loaded order; a filter that hides some and a scroll make more, and
    // every tile shows its own stocktake.
    void desktopTableMakesRowsInView()
    {
        QJsonArray items;
        for (int i = 0; i < 40; ++i)
            items.append(QJsonObject{{"id", QStringLiteral("st%1").arg(i)}, {"number", 100 - i},
                                     {"status", i % 4 == 0 ? "draft" : "posted"}, {"createdAt", "2024-05-02T10:00:00Z"},
                                     {"createdBy", QJsonObject{{"name", "Aziza"}}}, {"location", QJsonObject{{"name", "Main shop"}}},
                                     {"itemsCount", i}});
        env->server.on("GET", "/api/v1/stocktakes", FakeReply::json(QJsonObject{{"items", items}}));
        env->server.on("GET", "/api/v1/stocktakes/*", FakeReply::json(obj(R"({"items":[]})")));
        auto* screen = new StocktakesScreen;
        QVERIFY(!screen->content());  // nothing is made before the screen has its width
        Host host(screen, 1280, 760);
        // Until the answer of this test is shown (a copy kept from an earlier
        // test may show first).
        QTRY_VERIFY(!screen->loading() && screen->isDesktopLayout() && screen->madeRows() > 0
                    && screen->shown().size() == 40);
        // The tiles shown, in order, with the number each one shows.
        const auto tableShows = [screen] {
            QStringList shown;
            for (auto* tile : screen->content()->findChildren<kit::TableRowTile*>()) {
                if (!tile->isVisibleTo(screen->content())) continue;
                const QString number = qobject_cast<kit::TextLine*>(tile->cellWidget(0))->text();
                shown << tile->objectName().mid(QStringLiteral("stocktakeRow_").size()) + QLatin1Char(' ')
                             + QString(number).remove(QChar(0x2066)).remove(QChar(0x2069));
            }
            return shown;
        };
        const auto expected = [screen](int count) {
            QStringList out;
            for (const QJsonObject& r : screen->shown().mid(0, count))
                out << r.value("id").toString() + QStringLiteral(" №") + QString::number(r.value("number").toInt());
            return out;
        };
        const int made = screen->madeRows();
        QVERIFY(made >= 8);
        QVERIFY(made < 40);
        QCOMPARE(tableShows(), expected(made));

        // One in four is a draft: the filter makes tiles further down until
        // the drafts fill the view (here: all ten of them).
        screen->setFilter("work");
        QCOMPARE(screen->shown().size(), 10);
        // Made as the table learns its height, before anything is painted.
        QTRY_COMPARE(tableShows(), expected(10));

        screen->setFilter("all");
        auto* scroll = screen->content()->findChild<QScrollArea*>();
        for (int i = 0; i < 20 && screen->madeRows() < 40; ++i) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTest::qWait(20);
        }
        QCOMPARE(screen->madeRows(), 40);
        QCOMPARE(tableShows(), expected(40));
    }

    // The sheet's choices go to the server and the new stocktake opens.
    void createOpensDocument()
    {
        env->server.on("GET", "/api/v1/stocktakes", FakeReply::json(obj(R"({"items":[]})")));
        env->server.on("POST", "/api/v1/stocktakes", FakeReply::json(obj(R"({"id":"st1","number":7})"), 201));
        serveDoc();
        auto* screen = new StocktakesScreen;
        Host host(screen, 420, 760);
        QTRY_VERIFY(!screen->loading());
        auto creating = screen->create();
        QTest::qWait(50);
        auto* sheet = visible<NewStocktakeSheet>(host.window.get());
        QVERIFY(sheet);
        QTest::mouseClick(sheet->modes(), Qt::LeftButton, {}, sheet->modes()->partRect(2).center());
        sheet->blindRow()->toggle()->click();
        sheet->confirm();
        QTRY_VERIFY(visible<StocktakeScreen>(host.window.get()));
        QCOMPARE(env->server.requests("POST", "/api/v1/stocktakes").first().json().toObject(),
                 obj(R"({"locationId":"L1","fill":"none","blind":true})"));
        kit::Navigator::popFrom(visible<StocktakeScreen>(host.window.get()));
        runTask(std::move(creating));
        QTRY_VERIFY(env->server.count("GET", "/api/v1/stocktakes") >= 2);
    }

    // The fill the sheet sends is the one lit when Create is pressed, after
    // any number of taps on the fill tabs.
    void newStocktakeSendsTheLitFill_data()
    {
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("fill");
        QTest::newRow("as opened") << QList<int>{} << 0 << "in_stock";
        QTest::newRow("all items") << QList<int>{1} << 1 << "all";
        QTest::newRow("none") << QList<int>{2} << 2 << "none";
        QTest::newRow("none, then in stock") << QList<int>{2, 0} << 0 << "in_stock";
        QTest::newRow("all items, then none") << QList<int>{1, 2} << 2 << "none";
        QTest::newRow("all items twice") << QList<int>{1, 1} << 1 << "all";
    }
    void newStocktakeSendsTheLitFill()
    {
        QFETCH(QList<int>, taps);
        QFETCH(int, lit);
        QFETCH(QString, fill);
        env->server.on("GET", "/api/v1/stocktakes", FakeReply::json(obj(R"({"items":[]})")));
        env->server.on("POST", "/api/v1/stocktakes", FakeReply::json(obj(R"({"id":"st1","number":7})"), 201));
        serveDoc();
        auto* screen = new StocktakesScreen;
        Host host(screen, 420, 760);
        QTRY_VERIFY(!screen->loading());
        auto creating = screen->create();
        QTest::qWait(50);
        auto* sheet = visible<NewStocktakeSheet>(host.window.get());
        QVERIFY(sheet);
        kit::SegmentTabs* modes = sheet->modes();
        QCOMPARE(modes->index(), 0);
        for (int i : taps) {
            QTest::mouseClick(modes, Qt::LeftButton, {}, modes->partRect(i).center());
            QCOMPARE(modes->index(), i);
        }
        QCOMPARE(modes->index(), lit);
        QTRY_COMPARE(modes->fillOf(lit), 1.0);
        for (int i = 0; i < modes->count(); ++i)
            if (i != lit) QCOMPARE(modes->fillOf(i), 0.0);
        QTest::mouseClick(sheet->findChild<QAbstractButton*>("newStocktakeCreate"), Qt::LeftButton);
        QTRY_VERIFY(visible<StocktakeScreen>(host.window.get()));
        QCOMPARE(env->server.requests("POST", "/api/v1/stocktakes").first().json().toObject(),
                 (QJsonObject{{"locationId", "L1"}, {"fill", fill}, {"blind", false}}));
        kit::Navigator::popFrom(visible<StocktakeScreen>(host.window.get()));
        runTask(std::move(creating));
    }

    // Phone document: status line, totals, filters, the count dialog.
    void phoneDocument()
    {
        serveDoc();
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", FakeReply::json(obj("{}")));
        env->server.on("DELETE", "/api/v1/stocktakes/st1/items/a", FakeReply::json(obj("{}")));
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 420, 800);
        QTRY_VERIFY(screen->doc()->record());
        QVERIFY(!screen->isDesktopLayout());
        auto* status = screen->content()->findChild<QLabel*>("stocktakeStatus");
        QCOMPARE(status->text(), core::tr("st_draft") + " · " + core::tr("counted") + ": 2 / 3");
        QVERIFY(screen->content()->findChild<QLabel*>("stocktakeTotals")->text().contains("12 000"));
        QVERIFY(screen->content()->findChild<QWidget*>("stocktakeBlind"));
        auto* lines = screen->content()->findChild<RowsView*>("stocktakeLines");
        QCOMPARE(lines->rowsModel()->rowCount(), 3);
        QCOMPARE(lines->rowsModel()->row(1).trailingSub, QStringLiteral("-1"));
        QVERIFY(lines->rowsModel()->row(1).subtitle.first().endsWith(core::tr("st_reason_theft")));
        QCOMPARE(lines->rowsModel()->row(2).trailing, QStringLiteral("-"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_phone", 420, 800).isEmpty());
        screen->setFilter("uncounted");
        QCOMPARE(screen->listed(), QList<int>{2});
        screen->setFilter("all");
        screen->setQuery("4600001");
        QCOMPARE(screen->listed(), QList<int>{0});
        screen->setQuery(QString());

        // An uncounted line opens empty; a typed count is sent with the reason unchanged.
        auto counting = screen->count("c");
        QTest::qWait(50);
        auto* dialog = visible<CountDialog>(host.window.get());
        QVERIFY(dialog);
        QVERIFY(dialog->field()->text().isEmpty());
        QVERIFY(dialog->reasonOffered());
        dialog->field()->setText("1,5");
        dialog->save();
        runTask(std::move(counting));
        QCOMPARE(env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/c").first().json().toObject(),
                 obj(R"({"countedQty":1.5})"));

        // The same count again sends nothing; text that is no number sends nothing.
        env->server.clearLog();
        auto same = screen->count("a");
        QTest::qWait(50);
        visible<CountDialog>(host.window.get())->save();
        runTask(std::move(same));
        auto junk = screen->count("a");
        QTest::qWait(50);
        visible<CountDialog>(host.window.get())->field()->setText("abc");
        visible<CountDialog>(host.window.get())->save();
        runTask(std::move(junk));
        QCOMPARE(env->writes(), QStringList());

        // Removing asks nothing.
        auto removing = screen->count("a");
        QTest::qWait(50);
        visible<CountDialog>(host.window.get())->findChild<QPushButton*>("countRemove")->click();
        runTask(std::move(removing));
        QCOMPARE(env->writes(), QStringList{"DELETE /stocktakes/st1/items/a"});
    }

    // Lines expecting 1 200 and -3: the phone lines (expected, counted and
    // the difference), the count dialog's "expected" and the desktop's
    // figures and count boxes read each number in its order in Arabic as in
    // Russian (once "200 1" and "3-").
    void numbersReadInOrder_data() { testsupport::languageRows(); }
    void numbersReadInOrder()
    {
        QFETCH(QString, lang);
        StockEnv::setLanguage(lang);
        QJsonObject doc = obj(kDoc);
        doc.insert("items", QJsonArray{obj(R"({"id":"a","name":"Rose Red","expectedQty":1200,"countedQty":1197,"difference":-3})"),
                                       obj(R"({"id":"b","name":"Tulip","expectedQty":-3,"countedQty":1200,"difference":1203})")});
        serveDoc(doc);
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 420, 800);
        QTRY_VERIFY(screen->doc()->record());
        auto* lines = screen->content()->findChild<RowsView*>("stocktakeLines");
        QVERIFY(lines);
        QCOMPARE(lines->layoutDirection(), lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        QStringList texts;
        for (int i = 0; i < lines->rowsModel()->rowCount(); ++i) {
            const ListRow& r = lines->rowsModel()->row(i);
            texts << r.subtitle << r.trailing << r.trailingSub;
        }
        QCOMPARE(texts.filter("-3").size(), 2);
        const QStringList painted = testsupport::paintedLines(lines->viewport());
        QStringList problems;
        for (const QString& text : std::as_const(texts))
            for (const QString& n : testsupport::numbersOutOfOrder(painted, text)) problems << n + " in " + painted.join(" / ");
        QVERIFY2(problems.isEmpty(), qPrintable("lines: " + problems.join("\n")));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_phone_numbers_" + lang, 420, 800).isEmpty());

        auto counting = screen->count("a");
        CountDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = visible<CountDialog>(host.window.get())));
        QTest::qWait(50);
        int numbers = 0;
        problems = testsupport::numbersOutOfOrderOn(dialog, &numbers);
        QVERIFY2(problems.isEmpty(), qPrintable("count dialog: " + problems.join("\n")));
        QVERIFY(numbers > 0);  // expected
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_count_numbers_" + lang, 420, 800).isEmpty());
        kit::Navigator::popFrom(dialog);
        runTask(std::move(counting));

        host.window->resize(1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        QTest::qWait(50);
        problems = testsupport::numbersOutOfOrderOn(screen->content(), &numbers);
        QVERIFY2(problems.isEmpty(), qPrintable("desktop: " + problems.join("\n")));
        QVERIFY(numbers >= 4);  // the expected figures and the count boxes
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_desktop_numbers_" + lang, 1280, 800).isEmpty());
    }

    // Blind mode for staff: nothing expected is shown and no reason is offered.
    void blindForStaff()
    {
        env->signIn("cashier");
        QJsonObject doc = obj(kDoc);
        doc.insert("blind", true);
        doc.insert("hideExpected", true);
        QJsonArray items = doc.value("items").toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject l = items.at(i).toObject();
            l.remove("expectedQty");
            l.insert("difference", QJsonValue());
            items.replace(i, l);
        }
        doc.insert("items", items);
        serveDoc(doc);
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 420, 800);
        QTRY_VERIFY(screen->doc()->record());
        QVERIFY(!screen->content()->findChild<QLabel*>("stocktakeTotals"));
        QVERIFY(!screen->content()->findChild<QWidget*>("stocktakeBlind"));
        QVERIFY(!screen->content()->findChild<QWidget*>("stocktakePost"));
        QVERIFY(screen->content()->findChild<QWidget*>("stocktakeCancel"));
        auto* lines = screen->content()->findChild<RowsView*>("stocktakeLines");
        QVERIFY(lines->rowsModel()->row(0).subtitle.isEmpty());
        auto* chips = screen->content()->findChild<kit::FilterChips*>("stocktakeFilters");
        QCOMPARE(chips->chipCount(), 2);
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_phone_blind", 420, 800).isEmpty());
        auto counting = screen->count("a");
        QTest::qWait(50);
        QVERIFY(!visible<CountDialog>(host.window.get())->reasonOffered());
        kit::Navigator::popFrom(visible<CountDialog>(host.window.get()));
        runTask(std::move(counting));

        host.window->resize(1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_desktop_blind", 1280, 800).isEmpty());
    }

    // Desktop steps: quick taps are sent one after another, the latest wins,
    // and the line is taken from the last answer.
    void desktopStepsInOrder()
    {
        answersInTime();
        serveDoc();
        int answered = 0;
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", [&](const testsupport::RecordedRequest& r) {
            ++answered;
            QJsonObject line = obj(R"({"id":"c","name":"Peony","expectedQty":2,"differenceValue":40000})");
            line.insert("countedQty", r.json().toObject().value("countedQty"));
            line.insert("difference", r.json().toObject().value("countedQty").toDouble() - 2);
            return FakeReply::json(line).after(150);
        });
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        QCOMPARE(screen->content()->findChild<QLabel*>("stocktakePercent")->text(), QStringLiteral("67%"));
        screen->step("c", +1);  // not counted, expects 2: 3
        screen->step("c", +1);  // 4
        screen->step("c", +1);  // 5
        QCOMPARE(screen->doc()->line("c")->value("countedQty").toDouble(), 5.0);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->doc()->sending("c"), 3000);
        const auto sent = env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/c");
        QCOMPARE(sent.size(), 2);  // 3 first, then the latest: 5
        QCOMPARE(sent.first().json().toObject().value("countedQty").toDouble(), 3.0);
        QCOMPARE(sent.last().json().toObject().value("countedQty").toDouble(), 5.0);
        QCOMPARE(screen->doc()->line("c")->value("differenceValue").toDouble(), 40000.0);

        // The check box: ticked takes the expected quantity, cleared sends null.
        screen->tick("a", false);
        QTRY_VERIFY(!screen->doc()->sending("a"));
        QVERIFY(env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/a").last().json().toObject().value("countedQty").isNull());
        // A refused step is undone by the reload.
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/b", FakeReply::error(400, "Closed"));
        screen->step("b", -1);
        QTRY_COMPARE(toastText(host.window.get()), QStringLiteral("Closed"));
        QTRY_COMPARE(screen->doc()->line("b")->value("countedQty").toDouble(), 3.0);
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_desktop", 1280, 800).isEmpty());
    }

    // Counts still on their way: they go before the post (the latest last),
    // survive the screen that made them, and a count typed in the dialog
    // follows the steps waiting for its line.
    void countsGoFirstAndOutliveTheScreen()
    {
        answersInTime();
        serveDoc();
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", [](const testsupport::RecordedRequest& r) {
            QJsonObject line = obj(R"({"id":"c","name":"Peony","expectedQty":2})");
            line.insert("countedQty", r.json().toObject().value("countedQty"));
            return FakeReply::json(line).after(120);
        });
        env->server.on("POST", "/api/v1/stocktakes/st1/post", FakeReply::json(obj("{}")));
        auto countsSent = [this] {
            QList<double> out;
            for (const auto& r : env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/c"))
                out << r.json().toObject().value("countedQty").toDouble();
            return out;
        };

        // A post right after two steps.
        {
            auto* screen = new StocktakeScreen("st1");
            Host host(screen, 1280, 800);
            QTRY_VERIFY(screen->doc()->record());
            screen->step("c", +1);  // expects 2: 3
            screen->step("c", +1);  // 4
            runTask(screen->doc()->post(false));
            QCOMPARE(env->writes(), (QStringList{"PATCH /stocktakes/st1/items/c", "PATCH /stocktakes/st1/items/c",
                                                 "POST /stocktakes/st1/post"}));
            QCOMPARE(countsSent(), (QList<double>{3, 4}));
        }

        // Three taps, then the screen is closed ("save draft").
        env->server.clearLog();
        {
            auto* screen = new StocktakeScreen("st1");
            Host host(screen, 1280, 800);
            QTRY_VERIFY(screen->doc()->record());
            screen->step("c", +1);
            screen->step("c", +1);
            screen->step("c", +1);
        }  // the screen closes
        QTRY_VERIFY_WITH_TIMEOUT(!CountQueue::instance().sending("st1"), 3000);
        QCOMPARE(countsSent(), (QList<double>{3, 5}));

        // Steps waiting for a line, then the dialog: the typed value is the last word.
        env->server.clearLog();
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->doc()->record());
        screen->step("c", +1);  // 3, under way
        screen->step("c", +1);  // 4, waiting
        runTask(screen->doc()->saveCount("c", 7.0, false, QJsonValue()));
        QCOMPARE(countsSent(), (QList<double>{3, 7}));
    }

    // A count that got no answer is kept in the offline queue and ends there;
    // the stocktake's counts after it go into the queue behind it, and so
    // does a post while the server cannot be reached. A post while it
    // answers again sends the kept counts first, and one refused stops it.
    void queuedCountKeepsItsPlace()
    {
        answersInTime();  // a dropped connection fails at once
        core::Offline& queue = core::Offline::instance();  // takes the writes that get no answer
        serveDoc();
        bool cut = true;
        QList<double> applied;
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", [&](const testsupport::RecordedRequest& r) {
            if (cut) return FakeReply::close();
            applied << r.json().toObject().value("countedQty").toDouble();
            QJsonObject line = obj(R"({"id":"c","name":"Peony","expectedQty":2})");
            line.insert("countedQty", r.json().toObject().value("countedQty"));
            return FakeReply::json(line);
        });
        env->server.on("POST", "/api/v1/stocktakes/st1/post", FakeReply::json(obj("{}")));
        const auto queuedCounts = [] { return keptCounts("c"); };
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->doc()->record());

        screen->step("c", +1);  // 3: the connection drops, the queue keeps it
        QTRY_COMPARE(queuedCounts(), QList<double>{3});
        QVERIFY(!screen->doc()->sending("c"));
        cut = false;  // the server could answer, but the queue has not sent it yet
        screen->step("c", +1);  // 4
        screen->step("c", +1);  // 5
        QTRY_COMPARE(queuedCounts(), (QList<double>{3, 4, 5}));
        QCOMPARE(screen->doc()->line("c")->value("countedQty").toDouble(), 5.0);
        runTask(screen->doc()->post(false));
        QCOMPARE(queue.ownQueue().last().value("path").toString(), QStringLiteral("/stocktakes/st1/post"));
        QCOMPARE(toastText(host.window.get()), core::tr("kept_queued"));
        QVERIFY(!screen->doc()->busy());
        // While it waits the post is neither offered nor queued again.
        QVERIFY(screen->doc()->closingWaits());
        QVERIFY(!screen->content()->findChild<kit::KitButton*>("stocktakePost"));
        runTask(screen->doc()->post(false));
        runTask(screen->doc()->cancel());
        const QList<QJsonObject> waiting = queue.ownQueue();
        QCOMPARE(std::count_if(waiting.cbegin(), waiting.cend(), [](const QJsonObject& e) {
                     return e.value("path").toString().startsWith("/stocktakes/st1/") && !e.value("path").toString().contains("/items/");
                 }),
                 1);
        runTask(queue.flush());
        QVERIFY(!screen->doc()->closingWaits());
        QCOMPARE(env->server.count("POST", "/api/v1/stocktakes/st1/post"), 1);
        QCOMPARE(applied, (QList<double>{3, 4, 5}));
        QVERIFY(queue.ownQueue().isEmpty());
        QCOMPARE(env->writes().last(), QStringLiteral("POST /stocktakes/st1/post"));
        // The queue sent the dropped count again under its own key.
        const auto sent = env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/c");
        QVERIFY(sent.size() >= 4);  // a dropped connection may be tried twice by the network layer
        QCOMPARE(sent.at(sent.size() - 3).header("Idempotency-Key"), sent.first().header("Idempotency-Key"));

        // Kept, then refused when the server answers again and the queue
        // sends it: the post stops and the error is shown.
        env->server.clearLog();
        cut = true;
        screen->step("c", +1);
        QTRY_COMPARE(queuedCounts().size(), 1);
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", FakeReply::error(400, "Closed"));
        queue.markReachable(true);  // starts sending the queue
        runTask(screen->doc()->post(false));
        QVERIFY(!env->writes().contains("POST /stocktakes/st1/post"));
        QTRY_COMPARE(toastText(host.window.get()), QStringLiteral("Closed"));
        QVERIFY(queuedCounts().isEmpty());
        for (const QJsonObject& e : queue.ownRejected()) runTask(queue.dismissRejected(e.value("id").toString()));
    }

    // A scan adds one to the count the server holds, so the stocktake's
    // counts kept in the offline queue go first; while they cannot be sent,
    // the scan is refused and its code stays in the field.
    void scanFollowsKeptCounts()
    {
        answersInTime();
        core::Offline& queue = core::Offline::instance();
        // The server's side, shared with its handlers: a late request may
        // come after this scope.
        struct Server {
            bool cut = true;  // the counts' connections drop
            QJsonValue held;  // line c's count
            QJsonObject record() const
            {
                QJsonObject doc = obj(kDoc);
                QJsonArray items = doc.value("items").toArray();
                QJsonObject c = items.at(2).toObject();
                c.insert("countedQty", held);
                items.replace(2, c);
                doc.insert("items", items);
                return doc;
            }
        };
        const auto server = std::make_shared<Server>();
        bool& cut = server->cut;
        const QJsonValue& held = server->held;
        env->server.on("GET", "/api/v1/stocktakes/st1",
                       [server](const testsupport::RecordedRequest&) { return FakeReply::json(server->record()); });
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", [server](const testsupport::RecordedRequest& r) {
            if (server->cut) return FakeReply::close();
            server->held = r.json().toObject().value("countedQty");
            return FakeReply::json(obj("{}"));
        });
        env->server.on("POST", "/api/v1/stocktakes/st1/scan", [server](const testsupport::RecordedRequest&) {
            server->held = server->held.toDouble() + 1;
            return FakeReply::json(QJsonObject{{"doc", server->record()}});
        });
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        const auto scanC = [&] {
            screen->codeField()->setText("4600003");
            QTest::keyClick(screen->codeField(), Qt::Key_Return);
        };

        // Kept while the server was away; it answers again: the count, then the scan.
        screen->step("c", +1);  // expects 2: 3
        QTRY_COMPARE(keptCounts("c"), QList<double>{3});
        QTRY_VERIFY(!queue.flushing());
        cut = false;
        scanC();
        QTRY_VERIFY(screen->codeField()->text().isEmpty());
        runTask(queue.flush());
        QCOMPARE(held.toDouble(), 4.0);
        QCOMPARE(screen->doc()->line("c")->value("countedQty").toDouble(), 4.0);

        // Kept while the server stays away: no scan is sent.
        cut = true;
        screen->step("c", +1);  // 5
        QTRY_COMPARE(keptCounts("c"), QList<double>{5});
        scanC();
        QTRY_COMPARE(toastText(host.window.get()), core::tr("need_online"));
        QTRY_VERIFY(!screen->doc()->busy());
        QCOMPARE(screen->codeField()->text(), QStringLiteral("4600003"));
        QCOMPARE(env->server.count("POST", "/api/v1/stocktakes/st1/scan"), 1);
        QCOMPARE(keptCounts("c"), QList<double>{5});
        QTRY_VERIFY(!queue.flushing());
        cut = false;
        runTask(queue.flush());
        QCOMPARE(held.toDouble(), 5.0);
        scanC();
        QTRY_VERIFY(screen->codeField()->text().isEmpty());
        QCOMPARE(held.toDouble(), 6.0);
    }

    // A post or cancel kept in the offline queue closes the stocktake for
    // editing in both layouts: it says that it waits, and nothing counts,
    // scans or adds a line until the queue has sent it.
    void keptClosingLocksEditing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("width");
        QTest::newRow("post, desktop") << "post" << 1280;
        QTest::newRow("post, phone") << "post" << 420;
        QTest::newRow("cancel, desktop") << "cancel" << 1280;
        QTest::newRow("cancel, phone") << "cancel" << 420;
    }
    void keptClosingLocksEditing()
    {
        QFETCH(QString, action);
        QFETCH(int, width);
        answersInTime();
        core::Offline& queue = core::Offline::instance();
        // Shared with the handlers: a late request may come after this scope.
        const auto cut = std::make_shared<bool>(true);
        const auto closed = std::make_shared<bool>(false);
        env->server.on("GET", "/api/v1/stocktakes/st1", [closed, action](const testsupport::RecordedRequest&) {
            QJsonObject doc = obj(kDoc);
            if (*closed) doc.insert("status", action == "post" ? "posted" : "cancelled");
            return FakeReply::json(doc);
        });
        env->server.on("POST", "/api/v1/stocktakes/st1/" + action, [cut, closed](const testsupport::RecordedRequest&) {
            if (*cut) return FakeReply::close();
            *closed = true;
            return FakeReply::json(obj("{}"));
        });
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", FakeReply::json(obj("{}")));
        env->server.on("POST", "/api/v1/stocktakes/st1/scan", FakeReply::json(QJsonObject{{"doc", obj(kDoc)}}));
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, width, 800);
        QTRY_VERIFY(screen->doc()->record());
        QCOMPARE(screen->isDesktopLayout(), width > 1000);
        runTask(action == "post" ? screen->doc()->post(false) : screen->doc()->cancel());
        QVERIFY(screen->doc()->closingWaits());
        QVERIFY(screen->doc()->draft());  // the server has not closed it yet

        // It says that it waits, not that it is a draft.
        QWidget* content = screen->content();
        QStringList statuses;
        for (auto* pill : content->findChildren<kit::Pill*>()) statuses << pill->text();
        if (auto* line = content->findChild<QLabel*>("stocktakeStatus")) statuses << line->text().section(" · ", 0, 0);
        QVERIFY2(statuses.contains(core::tr("queued")) && !statuses.contains(core::tr("st_draft")),
                 qPrintable(statuses.join(" | ")));
        // Nothing that changes it is offered.
        for (const char* name : {"stocktakeMenu", "stocktakeAdd", "stocktakeFill", "stocktakeBlind", "stocktakePost",
                                 "stocktakeCancel", "stocktakeSaveDraft"})
            QVERIFY2(!content->findChild<QWidget*>(name), name);
        for (QCheckBox* box : content->findChildren<QCheckBox*>()) QVERIFY(!box->isEnabled());
        for (QToolButton* plus : content->findChildren<QToolButton*>("plus")) QVERIFY(!plus->isEnabled());
        for (QPushButton* box : content->findChildren<QPushButton*>("countBox")) QVERIFY(!box->isEnabled());
        if (auto* lines = content->findChild<RowsView*>("stocktakeLines"))
            QVERIFY(!lines->rowsModel()->row(2).tappable);
        QTRY_COMPARE(screen->codeField()->isVisible(), screen->isDesktopLayout());  // the desktop's search stays
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_closing_kept_" + action + "_" + QString::number(width),
                                        width, 800).isEmpty());
        // Nor does a step, a tick, the count dialog or a code change it.
        screen->step("c", +1);
        screen->tick("c", true);
        auto counting = screen->count("c");
        QVERIFY(counting.isReady());
        screen->codeField()->setText("4600003");
        QTest::keyClick(screen->codeField(), Qt::Key_Return);
        runTask(screen->scanCode("4600003"));
        QCOMPARE(screen->doc()->line("c")->value("countedQty"), QJsonValue());
        QCOMPARE(env->server.count("PATCH", "/api/v1/stocktakes/st1/items/c"), 0);
        QCOMPARE(env->server.count("POST", "/api/v1/stocktakes/st1/scan"), 0);
        QVERIFY(!CountQueue::instance().sending("st1"));

        // Once it is sent, the stocktake comes back closed.
        QTRY_VERIFY(!queue.flushing());
        *cut = false;
        runTask(queue.flush());
        QVERIFY(queue.ownQueue().isEmpty());
        QTRY_VERIFY(!screen->doc()->draft());
        QVERIFY(!screen->doc()->closingWaits());
    }

    // The list agrees with the document: a stocktake whose post or cancel
    // waits in the offline queue says so on its row in both layouts and in
    // the side card, which no longer offers to go on counting; once the
    // queue has sent it, the list loads the closed stocktake.
    void listShowsKeptClosing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("closedStatus");
        QTest::newRow("post queued") << "post" << "posted";
        QTest::newRow("cancel queued") << "cancel" << "cancelled";
        QTest::newRow("nothing queued") << "" << "draft";
    }
    void listShowsKeptClosing()
    {
        QFETCH(QString, action);
        QFETCH(QString, closedStatus);
        answersInTime();
        core::Offline& queue = core::Offline::instance();
        // Shared with the handlers: a late request may come after this scope.
        const auto cut = std::make_shared<bool>(true);
        const auto closed = std::make_shared<bool>(false);
        env->server.on("GET", "/api/v1/stocktakes", [closed, closedStatus](const testsupport::RecordedRequest&) {
            QJsonObject list = obj(R"({"items":[
                {"id":"st1","number":7,"status":"draft","createdAt":"2024-05-02T10:00:00Z","createdBy":{"name":"Aziza"},
                 "location":{"name":"Main shop"},"itemsCount":3,"countedCount":2},
                {"id":"st2","number":6,"status":"draft","createdAt":"2024-05-01T10:00:00Z","createdBy":{"name":"Bekzod"},
                 "location":{"name":"Kiosk"},"itemsCount":4,"countedCount":0}]})");
            if (*closed) {
                QJsonArray items = list.value("items").toArray();
                QJsonObject first = items.at(0).toObject();
                first.insert("status", closedStatus);
                items.replace(0, first);
                list.insert("items", items);
            }
            return FakeReply::json(list);
        });
        env->server.on("GET", "/api/v1/stocktakes/*", FakeReply::json(obj(kDoc)));
        if (!action.isEmpty())
            env->server.on("POST", "/api/v1/stocktakes/st1/" + action, [cut, closed](const testsupport::RecordedRequest&) {
                if (*cut) return FakeReply::close();
                *closed = true;
                return FakeReply::json(obj("{}"));
            });
        auto* screen = new StocktakesScreen;
        Host host(screen, 420, 800);
        QTRY_VERIFY(!screen->loading() && screen->content() && screen->rows().size() == 2);

        // The post or cancel is made in the document and kept in the queue
        // while the list is shown.
        if (!action.isEmpty()) {
            StocktakeDoc doc("st1");
            runTask(doc.load());
            QVERIFY(doc.record());
            runTask(action == "post" ? doc.post(false) : doc.cancel());
            QVERIFY(doc.closingWaits());
        }
        const QString st1 = action.isEmpty() ? core::tr("st_draft") : core::tr("queued");
        const QString st2 = core::tr("st_draft");

        // The phone list's trailing status of each row.
        const auto phoneStatuses = [screen] {
            QStringList out;
            if (auto* list = screen->content()->findChild<RowsView*>("stocktakesList"))
                for (int i = 0; i < list->rowsModel()->rowCount(); ++i) out << list->rowsModel()->row(i).trailing;
            return out;
        };
        QTRY_COMPARE(phoneStatuses(), (QStringList{st1, st2}));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_kept_" + (action.isEmpty() ? "none" : action) + "_phone",
                                        420, 800).isEmpty());

        // The desktop row's pill, the card's pill and the card's button.
        const auto pillOf = [screen](const QString& name) {
            auto* holder = screen->content()->findChild<QWidget*>(name);
            auto* pill = holder ? holder->findChild<kit::Pill*>() : nullptr;
            return pill ? pill->text() : QString();
        };
        const auto cardButton = [screen] {
            auto* actions = screen->content()->findChild<kit::CardActions*>("stocktakesOpen");
            return actions ? actions->primaryButton()->text() : QString();
        };
        host.window->resize(1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        screen->select("st1");
        QTRY_COMPARE(pillOf("stocktakeRow_st1"), st1);
        QCOMPARE(pillOf("stocktakeRow_st2"), st2);
        QCOMPARE(pillOf("stocktakesCard"), st1);
        QCOMPARE(cardButton(), core::tr(action.isEmpty() ? "sk_continue" : "sk_open_btn"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_kept_" + (action.isEmpty() ? "none" : action) + "_desktop",
                                        1280, 800).isEmpty());
        screen->select("st2");
        QTRY_COMPARE(cardButton(), core::tr("sk_continue"));

        if (action == "post") {
            // Right to left, once: the waiting status in Arabic, both layouts.
            StockEnv::setLanguage("ar");
            host.window->resize(420, 800);
            QTRY_VERIFY(!screen->isDesktopLayout());
            QTRY_COMPARE(phoneStatuses(), (QStringList{core::tr("queued"), core::tr("st_draft")}));
            QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_kept_post_phone_ar", 420, 800).isEmpty());
            host.window->resize(1280, 800);
            QTRY_VERIFY(screen->isDesktopLayout());
            screen->select("st1");
            QTRY_COMPARE(pillOf("stocktakeRow_st1"), core::tr("queued"));
            QCOMPARE(cardButton(), core::tr("sk_open_btn"));
            QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktakes_kept_post_desktop_ar", 1280, 800).isEmpty());
            StockEnv::setLanguage("ru");
        }
        if (action.isEmpty()) return;

        // Once the queue has sent it, the list loads the stocktake closed.
        QTRY_VERIFY(!queue.flushing());
        *cut = false;
        runTask(queue.flush());
        QVERIFY(queue.ownQueue().isEmpty());
        QTRY_COMPARE(pillOf("stocktakeRow_st1"), core::tr("st_" + closedStatus));
        screen->select("st1");
        QTRY_COMPARE(cardButton(), core::tr("sk_open_btn"));
    }

    // Fill and blind-mode answers hold the record without the counts kept in
    // the offline queue: those are laid over them, and a step goes on from
    // the kept count.
    void answersKeepKeptCounts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("fill") << "fill";
        QTest::newRow("blind mode") << "blind";
    }
    void answersKeepKeptCounts()
    {
        QFETCH(QString, action);
        answersInTime();
        core::Offline& queue = core::Offline::instance();
        serveDoc();
        const auto cut = std::make_shared<bool>(true);  // shared: a late request may come after this scope
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", [cut](const testsupport::RecordedRequest&) {
            return *cut ? FakeReply::close() : FakeReply::json(obj("{}"));
        });
        env->server.on("POST", "/api/v1/stocktakes/st1/fill", FakeReply::json(obj(kDoc)));
        env->server.on("PATCH", "/api/v1/stocktakes/st1", FakeReply::json(obj(kDoc)));
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        screen->step("c", +1);  // expects 2: 3
        QTRY_COMPARE(keptCounts("c"), QList<double>{3});

        const int loads = env->server.count("GET", "/api/v1/stocktakes/st1");
        runTask(action == "fill" ? screen->doc()->fill("all") : screen->doc()->setBlind(true));
        QCOMPARE(env->server.count("GET", "/api/v1/stocktakes/st1"), loads);  // the answer was taken
        QCOMPARE(screen->doc()->line("c")->value("countedQty").toDouble(), 3.0);
        QCOMPARE(screen->content()->findChild<QWidget*>("line_c")->findChild<QPushButton*>("countBox")->text(),
                 QStringLiteral("3"));
        screen->step("c", +1);
        QTRY_COMPARE(keptCounts("c"), (QList<double>{3, 4}));

        QTRY_VERIFY(!queue.flushing());
        *cut = false;
        runTask(queue.flush());
        QVERIFY(queue.ownQueue().isEmpty());
    }

    // Counts of several lines answered together, then a post: the post goes
    // after every one of them (waiting for them crashed when they ended in
    // one turn of the event loop).
    void postWaitsForEveryLine()
    {
        answersInTime();
        serveDoc();
        for (const char* id : {"a", "b", "c"})
            env->server.on("PATCH", QStringLiteral("/api/v1/stocktakes/st1/items/") + id, FakeReply::json(obj("{}")).after(100));
        env->server.on("POST", "/api/v1/stocktakes/st1/post", FakeReply::json(obj("{}")));
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->doc()->record());
        for (int round = 0; round < 5; ++round) {
            env->server.clearLog();
            for (const char* id : {"a", "b", "c"}) screen->step(id, +1);
            runTask(screen->doc()->post(false));
            QCOMPARE(env->writes().size(), 4);
            QCOMPARE(env->writes().last(), QStringLiteral("POST /stocktakes/st1/post"));
        }
    }

    // Steps keep 3 decimals and stop at 0; the dialog refuses a count below 0.
    void stepsAndNegativeCounts()
    {
        QJsonObject doc = obj(kDoc);
        QJsonArray items = doc.value("items").toArray();
        items.replace(0, obj(R"({"id":"a","name":"Rose Red","expectedQty":1,"countedQty":1.3,"difference":0.3})"));
        items.replace(1, obj(R"({"id":"b","name":"Tulip","expectedQty":4,"countedQty":0.5,"difference":-3.5})"));
        doc.insert("items", items);
        serveDoc(doc);
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/a", FakeReply::json(obj("{}")));
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/b", FakeReply::json(obj("{}")));
        env->server.on("PATCH", "/api/v1/stocktakes/st1/items/c", FakeReply::json(obj("{}")));
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        // The steps count from this test's document, not from a copy kept
        // from an earlier test.
        QTRY_VERIFY(screen->doc() && screen->doc()->line("a")
                    && screen->doc()->line("a")->value("countedQty").toDouble() == 1.3);
        screen->step("a", -1);
        screen->step("b", -1);
        QTRY_VERIFY(!CountQueue::instance().sending("st1"));
        const QByteArray sentA = env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/a").last().body;
        QVERIFY2(sentA.contains("0.3") && !sentA.contains("0.30000"), sentA.constData());
        QCOMPARE(env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/b").last().json().toObject(),
                 obj(R"({"countedQty":0})"));
        QCOMPARE(screen->doc()->line("b")->value("countedQty").toDouble(), 0.0);

        env->server.clearLog();
        auto counting = screen->count("c");
        QTest::qWait(50);
        auto* dialog = visible<CountDialog>(host.window.get());
        QVERIFY(dialog);
        dialog->field()->setText("-2");
        dialog->save();
        QTest::qWait(50);
        QVERIFY(visible<CountDialog>(host.window.get()));
        dialog->field()->setText("2");
        dialog->save();
        runTask(std::move(counting));
        QCOMPARE(env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/c").size(), 1);
        QCOMPARE(env->server.requests("PATCH", "/api/v1/stocktakes/st1/items/c").first().json().toObject(),
                 obj(R"({"countedQty":2})"));
    }

    // Scanning: never queued; offline it says so and keeps the code.
    void scanning()
    {
        serveDoc();
        QJsonObject after = obj(kDoc);
        QJsonArray items = after.value("items").toArray();
        QJsonObject c = items.at(2).toObject();
        c.insert("countedQty", 1);
        items.replace(2, c);
        after.insert("items", items);
        env->server.on("POST", "/api/v1/stocktakes/st1/scan", FakeReply::json(QJsonObject{{"doc", after}}));
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        screen->codeField()->setText(" 4600003 ");
        QTest::keyClick(screen->codeField(), Qt::Key_Return);
        QTRY_VERIFY(screen->codeField()->text().isEmpty());
        QCOMPARE(env->server.requests("POST", "/api/v1/stocktakes/st1/scan").first().json().toObject(),
                 obj(R"({"code":"4600003"})"));
        QCOMPARE(screen->doc()->line("c")->value("countedQty").toDouble(), 1.0);

        // A blank code sends nothing.
        env->server.clearLog();
        runTask(screen->scanCode("   "));
        QCOMPARE(env->writes(), QStringList());

        // A refused code stays in the field.
        env->server.on("POST", "/api/v1/stocktakes/st1/scan", FakeReply::error(404, "Unknown code"));
        screen->codeField()->setText("999");
        QTest::keyClick(screen->codeField(), Qt::Key_Return);
        QTRY_COMPARE(toastText(host.window.get()), QStringLiteral("Unknown code"));
        QCOMPARE(screen->codeField()->text(), QStringLiteral("999"));

        // Without an answer: not queued, "need_online", the record stays.
        env->server.on("POST", "/api/v1/stocktakes/st1/scan", FakeReply::never());
        core::Api::instance().setTimeLimitScale(0.05);  // 20 s -> 1 s
        runTask(screen->scanCode("4600001"));
        QTRY_COMPARE(toastText(host.window.get()), core::tr("need_online"));
        answersInTime();
        QVERIFY(screen->doc()->record());
        QCOMPARE(screen->doc()->lines().size(), 3);
        QVERIFY(!screen->doc()->busy());

        // An answer without a record keeps ours and reloads.
        env->server.on("POST", "/api/v1/stocktakes/st1/scan", FakeReply::json(obj(R"({"_queued":true})")));
        const int loads = env->server.count("GET", "/api/v1/stocktakes/st1");
        runTask(screen->scanCode("4600001"));
        QCOMPARE(screen->doc()->lines().size(), 3);
        QVERIFY(env->server.count("GET", "/api/v1/stocktakes/st1") > loads);
    }

    // Fill, blind mode, posting with and without uncounted lines, cancelling.
    void wholeDocumentActions()
    {
        serveDoc();
        env->server.on("POST", "/api/v1/stocktakes/st1/fill", FakeReply::json(obj(R"({"ok":true})")));
        env->server.on("PATCH", "/api/v1/stocktakes/st1", FakeReply::json(obj(kDoc)));
        env->server.on("POST", "/api/v1/stocktakes/st1/post", FakeReply::json(obj("{}")));
        env->server.on("POST", "/api/v1/stocktakes/st1/cancel", FakeReply::json(obj("{}")));
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 420, 800);
        QTRY_VERIFY(screen->doc()->record());

        // Fill: an answer without lines is followed by a reload.
        auto filling = screen->fillDoc();
        QTest::qWait(50);
        host.window->findChild<QPushButton*>("choice_all")->click();
        const int loads = env->server.count("GET", "/api/v1/stocktakes/st1");
        runTask(std::move(filling));
        QCOMPARE(env->server.requests("POST", "/api/v1/stocktakes/st1/fill").first().json().toObject(), obj(R"({"mode":"all"})"));
        QVERIFY(env->server.count("GET", "/api/v1/stocktakes/st1") > loads);

        runTask(screen->doc()->setBlind(true));
        QCOMPARE(env->server.requests("PATCH", "/api/v1/stocktakes/st1").first().json().toObject(), obj(R"({"blind":true})"));

        // One uncounted line: cancel sends nothing, zero sends true, skip false.
        for (const char* choice : {"", "zero", "skip"}) {
            auto posting = screen->postDoc();
            QTest::qWait(50);
            auto* dialog = visible<QWidget>(host.window.get());
            Q_UNUSED(dialog);
            if (QString::fromLatin1(choice).isEmpty()) {
                auto dialogs = host.window->findChildren<QPushButton*>("choice_");
                QVERIFY(!dialogs.isEmpty());
                dialogs.last()->click();
            } else {
                host.window->findChild<QPushButton*>(QStringLiteral("choice_") + choice)->click();
            }
            runTask(std::move(posting));
            QTest::qWait(30);
        }
        const auto posts = env->server.requests("POST", "/api/v1/stocktakes/st1/post");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(0).json().toObject(), obj(R"({"zeroUncounted":true})"));
        QCOMPARE(posts.at(1).json().toObject(), obj(R"({"zeroUncounted":false})"));

        // Cancelling asks first.
        auto cancelling = screen->cancelDoc();
        QTest::qWait(50);
        auto* confirm = visible<kit::ConfirmDialog>(host.window.get());
        QVERIFY(confirm);
        confirm->confirmButton()->click();
        runTask(std::move(cancelling));
        QCOMPARE(env->server.requests("POST", "/api/v1/stocktakes/st1/cancel").first().json().toObject(), QJsonObject());
    }

    // A posted stocktake: nothing that changes it is offered; Enter only searches.
    void postedIsReadOnly()
    {
        QJsonObject doc = obj(kDoc);
        doc.insert("status", "posted");
        serveDoc(doc);
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, 1280, 800);
        QTRY_VERIFY(screen->isDesktopLayout() && screen->doc() && !screen->doc()->draft());
        QVERIFY(!screen->content()->findChild<QWidget*>("stocktakeMenu"));
        QVERIFY(!screen->content()->findChild<QWidget*>("stocktakePost"));
        QVERIFY(!screen->content()->findChild<QWidget*>("stocktakeAdd"));
        for (QCheckBox* box : screen->content()->findChildren<QCheckBox*>()) QVERIFY(!box->isEnabled());
        screen->codeField()->setText("tulip");
        QCOMPARE(screen->listed(), QList<int>{1});
        QTest::keyClick(screen->codeField(), Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(env->server.count("POST", "/api/v1/stocktakes/st1/scan"), 0);
        env->setLanguage("ar");
        screen->setFilter("all");
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_desktop_posted_ar", 1280, 800).isEmpty());
    }

    // The desktop header keeps its title, progress and status whole at the
    // widths a desktop has beside the menu: short of room, the progress goes
    // under the title instead of breaking words or cutting the status.
    void desktopHeaderKeepsItsWordsWhole_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("ru 1000") << "ru" << 1000 << false;
        QTest::newRow("ru 1048") << "ru" << 1048 << false;
        QTest::newRow("ar 1000") << "ar" << 1000 << false;
        QTest::newRow("en 1000") << "en" << 1000 << false;
        QTest::newRow("ru 1600") << "ru" << 1600 << true;
    }
    void desktopHeaderKeepsItsWordsWhole()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        StockEnv::setLanguage(lang);
        serveDoc();
        auto* screen = new StocktakeScreen("st1");
        Host host(screen, width, 800);
        QTRY_VERIFY(screen->isDesktopLayout());
        QWidget* content = screen->content();
        auto* title = content->findChild<QLabel*>("stocktakeTitle");
        auto* progress = content->findChild<QLabel*>("stocktakeProgress");
        auto* percent = content->findChild<QLabel*>("stocktakePercent");
        auto* status = content->findChild<kit::Pill*>();
        QVERIFY(title && progress && percent && status);
        QTRY_VERIFY(title->isVisible() && title->width() > 0);
        for (QWidget* w : QList<QWidget*>{title, progress, percent, status})
            QVERIFY2(w->width() >= w->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(w->objectName()).arg(w->width()).arg(w->sizeHint().width())));
        QCOMPARE(status->shownText(), status->text());
        // Nothing of the headline runs under the status.
        const QRect pill(status->mapTo(content, QPoint(0, 0)), status->size());
        for (QWidget* w : QList<QWidget*>{title, progress, percent})
            QVERIFY(!QRect(w->mapTo(content, QPoint(0, 0)), w->size()).intersects(pill));
        if (oneRow) QVERIFY(progress->mapTo(content, QPoint(0, 0)).y() < title->mapTo(content, QPoint(0, title->height())).y());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stocktake_desktop_header_" + lang + "_" + QString::number(width), width, 800).isEmpty());
        StockEnv::setLanguage("ru");
    }
};

KESTROVA_TEST(StocktakesTest)
#include "test_stocktakes.moc"
