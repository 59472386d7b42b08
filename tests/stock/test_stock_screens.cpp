/*
 * Drives the stock screens of a shop app against a fake server and checks both what they show and
 * what they send. A test registers canned answers on the environment's server, puts a tab, sheet
 * or dialog into a host window, waits until loading ends, then compares list rows, toasts and the
 * recorded requests. Answers must be registered before the widget is created, because the tabs
 * start loading without being told to. The signed-in environment and the store's locations are set
 * up afresh before a test and dropped after it, while the store, the API client and the offline
 * queue are reached as shared instances.
 */
#include "test_registry.h"
#include "core/offline.h"
#include "core/formatting.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/chip.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "stock/adjust_sheet.h"
#include "stock/inventory_screen.h"
#include "stock/movements_tab.h"
#include "stock/stock_pc.h"
#include "stock/stock_tab.h"
#include "stock/stock_widgets.h"
#include "stock/stocktake_screen.h"
#include "stock/transfer_tab.h"

#include "shell_fixture.h"
#include "screens.h"
#include "stock_env.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

#include <limits>
#include <optional>

using namespace stocktest;
using namespace stock;

namespace {

// Builds an inventory row whose ids and texts follow from i, so a test can foresee them. For i = 3
// that gives s3, v3, SK-3, barcode 46000003 (padded to five digits after 460), product "Item 003"
// and the variant name "Red". Where i is not a multiple of 3 the variant name is JSON null, which
// covers goods without a named variant. A name passed in replaces the product's name alone.
QJsonObject stockRow(int i, double qty, double reserved = 0, int threshold = 0, const QString& name = {})
{
    return QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                       {"variantId", QStringLiteral("v%1").arg(i)},
                       {"locationId", "L1"},
                       {"quantity", qty},
                       {"reserved", reserved},
                       {"lowStockThreshold", threshold},
                       {"variant", QJsonObject{{"name", i % 3 == 0 ? QJsonValue("Red") : QJsonValue()},
                                               {"sku", QStringLiteral("SK-%1").arg(i)},
                                               {"barcode", QStringLiteral("460%1").arg(i, 5, 10, QLatin1Char('0'))},
                                               {"product", QJsonObject{{"name", name.isEmpty() ? QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')) : name}}}}}};
}

// Wraps rows as a list answer without a "total", so a screen fed from it has to judge by the
// number of rows whether more pages may follow.
QJsonObject page(const QList<QJsonObject>& rows)
{
    QJsonArray data;
    for (const auto& r : rows) data.append(r);
    return QJsonObject{{"data", data}};
}

// Gives an empty string while no toast is up, which lets QTRY_COMPARE poll it until the expected
// message appears.
QString toastText(QWidget* window)
{
    kit::ToastBar* bar = kit::currentToast(window);
    return bar ? bar->text() : QString();
}

// L1 is the location the tests work at. L3 is explicitly inactive, whereas the other two carry no
// isActive key at all and are still expected to count as active.
const QList<QJsonObject> kLocations{QJsonObject{{"id", "L1"}, {"name", "Main shop"}},
                                    QJsonObject{{"id", "L2"}, {"name", "Kiosk"}},
                                    QJsonObject{{"id", "L3"}, {"name", "Closed"}, {"isActive", false}}};

}  // namespace

// Qt Test calls a _data function before init(), so data rows are made without an environment;
// init() and cleanup() then run around every single data row. A Host is a local of its test and is
// destroyed when the test returns, so the widgets are gone before cleanup() drops the server they
// talk to.
class StockScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StockEnv> env;

    // The same rows come back whatever the query says. Tests of search and filters that use this
    // must therefore look at the recorded request, not at the rows shown.
    void serveStock(const QList<QJsonObject>& rows)
    {
        env->server.on("GET", "/api/v1/inventory", FakeReply::json(page(rows)));
        env->server.on("GET", "/api/v1/inventory/summary",
                       FakeReply::json(obj(R"({"totalUnits":1234.5,"totalValueRetail":9876543})")));
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        env = std::make_unique<StockEnv>();
        env->signIn();
        // The second argument replaces the store's locations, so a test that shrinks them does not
        // affect the next one.
        fillStore({product("a", "Rose", "RS-1"), product("b", "Tulip", "TL-1")}, kLocations);
    }
    // Qt Test runs this after a failed test too, so the next init() does not start beside a
    // leftover environment.
    void cleanup() { env.reset(); }

    // The phone tab: location, summary, colours and subtitles of the rows.
    void stockTabShowsRows()
    {
        // One row per look: nothing in stock, a quantity equal to its threshold (5 of 5), some
        // reserved (2 of 7), and plenty with nothing to remark on.
        serveStock({stockRow(1, 0), stockRow(2, 5, 0, 5), stockRow(3, 7, 2), stockRow(4, 12)});
        auto* tab = new StockTab;
        Host host(tab, 420, 800);
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(tab->rows().size(), 4);
        const auto req = env->server.requests("GET", "/api/v1/inventory").first();
        QCOMPARE(req.query.queryItemValue("locationId"), QStringLiteral("L1"));
        QCOMPARE(req.query.queryItemValue("limit"), QStringLiteral("30"));
        // Unused parameters must be absent, not sent empty.
        QVERIFY(!req.query.hasQueryItem("search"));
        QVERIFY(!req.query.hasQueryItem("lowStock"));
        QCOMPARE(env->server.requests("GET", "/api/v1/inventory/summary").first().query.queryItemValue("locationId"),
                 QStringLiteral("L1"));
        // Only the end is compared, since a translated label stands in front of the number.
        QVERIFY(tab->summaryUnits()->text().endsWith(": 1234.5"));

        const auto& model = *tab->list()->rowsModel();
        QCOMPARE(model.row(0).trailingColor, red());
        QVERIFY(model.row(0).subtitle.join("").contains(core::tr("low_stock")));
        // The threshold is inclusive: 5 in stock with a threshold of 5 is already low.
        QCOMPARE(model.row(1).trailingColor, orange());
        QCOMPARE(model.row(2).subtitle, QStringList{core::tr("reserved") + ": 2"});
        QVERIFY(!model.row(2).trailingColor.isValid());
        QVERIFY(model.row(3).subtitle.isEmpty());
        // Row 3 is the one whose variant is named, so its title joins product and variant name
        // with a comma.
        QCOMPARE(model.row(2).title, QStringLiteral("Item 003, Red"));
        // Four rows are fewer than the 30 asked for, so no further page is expected.
        QVERIFY(!tab->hasMore());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_tab_phone", 420, 800).isEmpty());
    }

    void stockTabSearchAndChip()
    {
        serveStock({stockRow(1, 3)});
        auto* tab = new StockTab;
        Host host(tab, 420, 800);
        QTRY_VERIFY(!tab->loading());
        // Drops the requests of the first load, so the counts below cover the search alone.
        env->server.clearLog();
        QTest::keyClicks(tab->searchField(), "ros");
        // Waits past the typing delay. The three keystrokes must end in a single request carrying
        // "ros", not one request per letter.
        QTest::qWait(StockTab::kSearchDelayMs + 200);
        QTRY_VERIFY(!tab->loading());
        auto reqs = env->server.requests("GET", "/api/v1/inventory");
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs.first().query.queryItemValue("search"), QStringLiteral("ros"));
        env->server.clearLog();
        // Emptying the field is a search change as well: it asks again, once, this time without
        // the search parameter.
        tab->searchField()->clear();
        QTest::qWait(StockTab::kSearchDelayMs + 200);
        QTRY_VERIFY(!tab->loading());
        reqs = env->server.requests("GET", "/api/v1/inventory");
        QCOMPARE(reqs.size(), 1);
        QVERIFY(!reqs.first().query.hasQueryItem("search"));
        env->server.clearLog();
        tab->chips()->chip(0)->click();
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(env->server.requests("GET", "/api/v1/inventory").first().query.queryItemValue("lowStock"),
                 QStringLiteral("true"));
    }

    // Exactly 30 rows allow a second page; its rows are appended; 29 end paging.
    void stockTabPages()
    {
        QList<QJsonObject> first, second;
        // The first page is as long as the limit the tab sends (30), the second one short of it.
        // The numbers run on from 30, so the ids of the two pages do not overlap.
        for (int i = 0; i < 30; ++i) first << stockRow(i, 10);
        for (int i = 30; i < 59; ++i) second << stockRow(i, 10);
        // The lists are captured by reference. They are declared before the host, so they outlive
        // the tab that triggers these requests.
        env->server.on("GET", "/api/v1/inventory", [&](const testsupport::RecordedRequest& r) {
            return FakeReply::json(page(r.query.queryItemValue("page") == "2" ? second : first));
        });
        env->server.on("GET", "/api/v1/inventory/summary", FakeReply::json(obj("{}")));
        auto* tab = new StockTab;
        Host host(tab, 420, 600);
        QTRY_VERIFY(!tab->loading());
        QVERIFY(tab->hasMore());
        // Reaching the end of the list is what asks for the next page; nothing here calls a load
        // directly. 30 rows plus 29 appended make the 59 expected.
        tab->list()->scrollToBottom();
        QTRY_COMPARE(tab->rows().size(), 59);
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(tab->page(), 2);
        QVERIFY(!tab->hasMore());
        // The summary describes the location, not a page, so loading page 2 must not ask for it
        // again.
        QCOMPARE(env->server.count("GET", "/api/v1/inventory/summary"), 1);
    }

    // An old search's later page never lands in a new search's list.
    void stockTabOverlappingLoads()
    {
        env->server.on("GET", "/api/v1/inventory", [&](const testsupport::RecordedRequest& r) {
            // The search is answered at once and the unfiltered load after 300 ms, so the older
            // answer can arrive when the newer one is already in place.
            if (r.query.queryItemValue("search") == "new") return FakeReply::json(page({stockRow(7, 1, 0, 0, "New")}));
            return FakeReply::json(page({stockRow(1, 1, 0, 0, "Old")})).after(300);
        });
        env->server.on("GET", "/api/v1/inventory/summary", FakeReply::json(obj("{}")));
        auto* tab = new StockTab;
        Host host(tab, 420, 600);
        QTest::keyClicks(tab->searchField(), "new");
        QTRY_VERIFY_WITH_TIMEOUT(!tab->loading(), 3000);
        // Loading has ended by now, but the delayed "Old" answer may still be on its way. Waiting
        // longer than its 300 ms gives it the chance to do damage before the rows are checked.
        QTest::qWait(400);
        QCOMPARE(tab->rows().size(), 1);
        QCOMPARE(variantName(tab->rows().first().value("variant").toObject()), QStringLiteral("New"));
    }

    void stockTabEmptyAndFailed()
    {
        env->server.on("GET", "/api/v1/inventory", FakeReply::json(page({})));
        env->server.on("GET", "/api/v1/inventory/summary", FakeReply::json(obj("{}")));
        auto* tab = new StockTab;
        Host host(tab, 420, 600);
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(tab->state()->textLabel()->text(), core::tr("not_found"));
        // The list itself still answers with an empty success, so the text expected below can only
        // come from the failed summary. The server's own message is shown, not "not_found".
        env->server.on("GET", "/api/v1/inventory/summary", FakeReply::error(500, "Stock is resting"));
        // Changing the filter is used here to make the tab load again and meet the new answer.
        tab->setLowOnly(true);
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(tab->state()->textLabel()->text(), QStringLiteral("Stock is resting"));
    }

    // The sheet: what is sent for each mode, errors keep it open, offline it queues.
    void adjustSheetSends()
    {
        serveStock({stockRow(1, 4)});
        env->server.on("PATCH", "/api/v1/inventory", FakeReply::json(obj(R"({"ok":true})")));
        env->server.on("PATCH", "/api/v1/inventory/s1", FakeReply::json(obj(R"({"ok":true})")));
        auto* tab = new StockTab;
        Host host(tab, 420, 800);
        QTRY_VERIFY(!tab->loading());
        // The task stays unfinished while the sheet is open. It is kept here and awaited by
        // runTask() once the sheet has been submitted; a QCoro task cannot be copied, hence the
        // move.
        auto adjusting = tab->adjust(0);
        // Lets the event loop run so that the sheet exists before it is looked up.
        QTest::qWait(50);
        auto* sheet = host.window->findChild<AdjustSheet*>();
        QVERIFY(sheet);
        QCOMPARE(sheet->thresholdField()->text(), QStringLiteral("0"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_adjust_sheet", 420, 800).isEmpty());
        sheet->setMode(AdjustMode::writeOff);
        // A decimal comma is accepted: "2,5" typed in write-off mode goes out as -2.5 with mode
        // "add". The sign comes from the mode, not from the user.
        sheet->qtyField()->setText("2,5");
        sheet->notesField()->setText(" broken ");
        // Changed from 0, which is why a separate write to the stock row itself is expected.
        sheet->thresholdField()->setText("3");
        env->server.clearLog();
        QTest::keyClick(sheet->qtyField(), Qt::Key_Return);
        runTask(std::move(adjusting));
        // The order matters: the threshold goes to /inventory/s1 first, the quantity to /inventory
        // second.
        QCOMPARE(env->writes(), (QStringList{"PATCH /inventory/s1", "PATCH /inventory"}));
        QCOMPARE(env->server.requests("PATCH", "/api/v1/inventory/s1").first().json().toObject(),
                 obj(R"({"lowStockThreshold":3})"));
        QCOMPARE(env->server.requests("PATCH", "/api/v1/inventory").first().json().toObject(),
                 obj(R"({"items":[{"variantId":"v1","locationId":"L1","quantity":-2.5,"mode":"add","notes":"broken"}]})"));
        // After a save the tab asks for the stock again. The log was cleared before submitting, so
        // one request is enough to prove it.
        QTRY_VERIFY(env->server.count("GET", "/api/v1/inventory") >= 1);

        // A refused save keeps the sheet and what was typed.
        env->server.on("PATCH", "/api/v1/inventory", FakeReply::error(400, "Too much"));
        // The sheet is opened anew and the threshold left alone this time, so a single write to
        // /inventory is expected.
        auto again = tab->adjust(0);
        QTest::qWait(50);
        sheet = host.window->findChild<AdjustSheet*>();
        QVERIFY(sheet);
        sheet->qtyField()->setText("5");
        QTest::keyClick(sheet->qtyField(), Qt::Key_Return);
        QTRY_COMPARE(toastText(host.window.get()), QStringLiteral("Too much"));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->qtyField()->text(), QStringLiteral("5"));
        // The sheet must leave its busy state after the refusal, otherwise the second Return below
        // could not submit it.
        QVERIFY(!sheet->busy());

        // Without an answer the write is queued and the sheet closes as after a success.
        env->server.on("PATCH", "/api/v1/inventory", FakeReply::never());
        core::Api::instance().setTimeLimitScale(0.05);  // 20 s -> 1 s
        // The queue is compared by its growth, so entries that were there before do not matter.
        const qsizetype queuedBefore = core::Offline::instance().ownQueue().size();
        QTest::keyClick(sheet->qtyField(), Qt::Key_Return);
        runTask(std::move(again));
        // A closing sheet may already be deleted or merely hidden; both count as closed.
        QTRY_VERIFY(!host.window->findChild<AdjustSheet*>() || !host.window->findChild<AdjustSheet*>()->isVisible());
        // The API client is a shared instance. Left at 0.05, later tests would run into time
        // limits twenty times shorter.
        core::Api::instance().setTimeLimitScale(1.0);
        const QList<QJsonObject> queued = core::Offline::instance().ownQueue();
        QCOMPARE(queued.size(), queuedBefore + 1);
        QCOMPARE(queued.last().value("method").toString(), QStringLiteral("PATCH"));
        QCOMPARE(queued.last().value("path").toString(), QStringLiteral("/inventory"));
        // The queued body is the same as for a direct save. The mode was not changed, so 5 stays
        // positive, and with no notes typed the key is left out.
        QCOMPARE(queued.last().value("body").toObject(),
                 obj(R"({"items":[{"variantId":"v1","locationId":"L1","quantity":5,"mode":"add"}]})"));
    }

    // A count of goods names the unit its product is sold by: the phone
    // list's quantity, the adjustment sheet's stock line and the write-off
    // correction's field; "pcs" when the product names none.
    void countsNameTheirUnit_data()
    {
        // The unit may be an object with a name, a plain text, missing or blank. An empty "shown"
        // stands for the translated "pcs", which is looked up in the test body.
        QTest::addColumn<QJsonValue>("unit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stems") << QJsonValue(QJsonObject{{"id", "unit-stem"}, {"name", "stem"}}) << "stem";
        QTest::newRow("unit as text") << QJsonValue("kg") << "kg";
        QTest::newRow("no unit") << QJsonValue() << QString();
        QTest::newRow("blank name") << QJsonValue(QJsonObject{{"name", " "}}) << QString();
    }
    void countsNameTheirUnit()
    {
        QFETCH(QJsonValue, unit);
        QFETCH(QString, shown);
        if (shown.isEmpty()) shown = core::tr("pcs");
        // Looks for a label whose whole text matches; a text that merely contains the expected one
        // does not count.
        const auto labelled = [](QWidget* root, const QString& text) {
            for (QLabel* label : root->findChildren<QLabel*>())
                if (label->text() == text) return true;
            return false;
        };
        QJsonObject product{{"name", "Rose"}};
        // For the null case the key is left out altogether, so "no unit" tests a product without
        // the key.
        if (!unit.isNull()) product.insert("unit", unit);
        QJsonObject row = stockRow(1, 12.5);
        // QJsonObject hands out copies of nested objects, so variant and row have to be written
        // back after the change.
        QJsonObject variant = row.value("variant").toObject();
        variant.insert("product", product);
        row.insert("variant", variant);

        QCOMPARE(stockRowLook(row).quantity, QStringLiteral("12.5 ") + shown);
        AdjustSheet sheet(row, AdjustMode::writeOff);
        QVERIFY(labelled(&sheet, core::tr("in_stock") + core::colon() + QStringLiteral("12.5 ") + shown));
        const QJsonObject movement{{"id", "m1"}, {"type", "write_off"}, {"quantity", -3}, {"variant", variant}};
        WriteoffDialog dialog(movement);
        const QString caption = core::tr("st_wo_qty").replace("{unit}", shown);
        // Guards the next check: if the translation lost its {unit} placeholder, replace() would
        // do nothing and the label would still match a caption without a unit.
        QVERIFY(caption.contains(shown));
        QVERIFY(labelled(&dialog, caption));
    }

    void movementsTabRowsAndCorrection()
    {
        // m1 is a gain and m2 a sale. m3 is a write-off with a note, and m4 a write-off still
        // waiting in the offline queue.
        env->server.on("GET", "/api/v1/inventory/movements", FakeReply::json(obj(R"({"data":[
            {"id":"m1","type":"adjustment","quantity":3,"quantityBefore":5,"quantityAfter":8,"createdAt":"2024-05-02T10:00:00Z",
             "variant":{"product":{"name":"Rose"},"name":"Red"}},
            {"id":"m2","type":"sale","quantity":-2,"createdAt":"2024-05-02T09:00:00Z","variant":{"product":{"name":"Tulip"}}},
            {"id":"m3","type":"write_off","quantity":-1200,"createdAt":"2024-05-01T09:00:00Z","notes":"Frost",
             "variant":{"product":{"name":"Peony"}}},
            {"id":"m4","type":"write_off","quantity":-1,"createdAt":"2024-05-01T08:00:00Z","_queued":true,
             "variant":{"product":{"name":"Iris"}}}]})")));
        env->server.on("PATCH", "/api/v1/inventory/movements/m3/writeoff", FakeReply::json(obj("{}")));
        auto* tab = new MovementsTab;
        Host host(tab, 420, 800);
        QTRY_VERIFY(!tab->loading());
        const auto& model = *tab->list()->rowsModel();
        QCOMPARE(model.row(0).trailing, QStringLiteral("+3"));
        QCOMPARE(model.row(0).trailingColor, green());
        QCOMPARE(model.row(1).trailing, QStringLiteral("-2"));
        QCOMPARE(model.row(1).trailingColor, red());
        QCOMPARE(model.row(0).subtitle.size(), 1);
        // m3, the one movement with a note, has two subtitle lines where m1 has one.
        QCOMPARE(model.row(2).subtitle.size(), 2);
        QVERIFY(!model.row(1).tappable);
        // Tapping opens the correction, so it is offered for the write-off the server already has,
        // but not for the sale or for the write-off that is still queued.
        QVERIFY(model.row(2).tappable);
        QVERIFY(!model.row(3).tappable);
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_movements_phone", 420, 800).isEmpty());

        // The filter: a type, the same again (it stays), then all. (Cached
        // answers may come back without a request.)
        env->server.clearLog();
        tab->setType("sale");
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(env->server.requests("GET", "/api/v1/inventory/movements").first().query.queryItemValue("type"),
                 QStringLiteral("sale"));
        // Choosing the active type again must not toggle it off.
        tab->setType("sale");
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(tab->type(), QStringLiteral("sale"));
        QVERIFY(tab->chips()->chip(2)->isSelected());
        tab->setType(QString());
        QTRY_VERIFY(!tab->loading());
        QVERIFY(tab->chips()->chip(0)->isSelected());

        // Correcting 1200 to 1: the field opens grouped, a fraction is refused.
        auto correcting = tab->editWriteoff(tab->rows().at(2));
        QTest::qWait(50);
        auto* dialog = host.window->findChild<WriteoffDialog*>();
        QVERIFY(dialog);
        // The movement holds -1200, yet the field shows the amount without its sign and with a gap
        // between the thousands.
        QCOMPARE(dialog->field()->text(), QStringLiteral("1 200"));
        dialog->field()->setText("1.5");
        // A fraction ends in a toast and leaves the dialog open. It must not reach the server
        // either: the first recorded request below carries quantity 1, so 1.5 was not sent.
        dialog->save();
        QTRY_COMPARE(toastText(host.window.get()), core::tr("qty_required"));
        QVERIFY(dialog->isVisible());
        dialog->field()->setText("1");
        dialog->save();
        runTask(std::move(correcting));
        QCOMPARE(env->server.requests("PATCH", "/api/v1/inventory/movements/m3/writeoff").first().json().toObject(),
                 obj(R"({"quantity":1})"));
        QTRY_COMPARE(toastText(host.window.get()), core::tr("st_wo_saved"));

        // Restoring goes through the same endpoint as a correction to 0. The log is not cleared in
        // between, which is why last() is read here.
        auto restoring = tab->editWriteoff(tab->rows().at(2));
        QTest::qWait(50);
        host.window->findChild<WriteoffDialog*>()->restore();
        runTask(std::move(restoring));
        QCOMPARE(env->server.requests("PATCH", "/api/v1/inventory/movements/m3/writeoff").last().json().toObject(),
                 obj(R"({"quantity":0})"));
        QTRY_COMPARE(toastText(host.window.get()), core::tr("st_wo_restored"));
    }

    // 1 200 in stock with 1 200 reserved, -3 in stock, and movements of
    // +1 200 and -3: the phone rows, the total and the movement sheet read
    // each number in its order in Arabic as in Russian (once "200 1" and
    // "3-").
    void numbersReadInOrder_data() { testsupport::languageRows(); }
    void numbersReadInOrder()
    {
        QFETCH(QString, lang);
        StockEnv::setLanguage(lang);
        env->server.on("GET", "/api/v1/inventory", FakeReply::json(page({stockRow(1, 1200, 1200), stockRow(2, -3)})));
        env->server.on("GET", "/api/v1/inventory/summary", FakeReply::json(obj(R"({"totalUnits":1200,"totalValueRetail":0})")));
        env->server.on("GET", "/api/v1/inventory/movements", FakeReply::json(obj(R"({"data":[
            {"id":"m1","type":"purchase","quantity":1200,"createdAt":"2024-05-02T10:00:00Z","variant":{"product":{"name":"Rose"}}},
            {"id":"m2","type":"write_off","quantity":-3,"createdAt":"2024-05-02T09:00:00Z","variant":{"product":{"name":"Tulip"}}}]})")));
        // Every text of the rows of a list, and the numbers its rows paint out of their order.
        const auto rowProblems = [](RowsView* view) {
            // Gathers the texts from the model first and then compares them with the lines the
            // viewport paints, so the check is about what is drawn and not about what the model
            // holds.
            QStringList texts;
            for (int i = 0; i < view->rowsModel()->rowCount(); ++i) {
                const ListRow& r = view->rowsModel()->row(i);
                texts << r.title << r.subtitle << r.trailing << r.trailingSub;
            }
            const QStringList lines = testsupport::paintedLines(view->viewport());
            QStringList out;
            // A finding names the number and quotes the painted lines, so a failure can be
            // understood without the picture.
            for (const QString& text : std::as_const(texts))
                for (const QString& n : testsupport::numbersOutOfOrder(lines, text)) out << n + " in " + lines.join(" / ");
            return out;
        };

        auto* tab = new StockTab;
        Host host(tab, 420, 800);
        QTRY_VERIFY(!tab->loading());
        // Confirms that the language really switched the direction. Without this, the Arabic row
        // could pass while still laid out left to right.
        QCOMPARE(tab->list()->layoutDirection(), lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // Two characters are compared because more text may follow the number.
        QCOMPARE(tab->list()->rowsModel()->row(1).trailing.left(2), QStringLiteral("-3"));
        QStringList problems = rowProblems(tab->list());
        QVERIFY2(problems.isEmpty(), qPrintable("stock rows: " + problems.join("\n")));
        // Receives how many numbers were looked at. Requiring more than 0 keeps the check from
        // passing merely because it found nothing to judge.
        int numbers = 0;
        problems = testsupport::numbersOutOfOrderOn(tab, &numbers);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        QVERIFY(numbers > 0);  // the total
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_tab_numbers_" + lang, 420, 800).isEmpty());

        auto adjusting = tab->adjust(0);
        AdjustSheet* sheet = nullptr;
        // The assignment inside the condition is intended: it is polled until the sheet exists and
        // leaves the pointer set.
        QTRY_VERIFY((sheet = host.window->findChild<AdjustSheet*>()));
        QTest::qWait(50);
        problems = testsupport::numbersOutOfOrderOn(sheet, &numbers);
        QVERIFY2(problems.isEmpty(), qPrintable("movement sheet: " + problems.join("\n")));
        QVERIFY(numbers > 0);  // in stock
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_adjust_sheet_numbers_" + lang, 420, 800).isEmpty());
        // Closes the sheet without submitting it, which lets the pending task finish.
        kit::Navigator::popFrom(sheet);
        runTask(std::move(adjusting));

        auto* movements = new MovementsTab;
        Host movementsHost(movements, 420, 800);
        QTRY_VERIFY(!movements->loading());
        QCOMPARE(movements->list()->rowsModel()->row(0).trailing, QStringLiteral("+1 200"));
        problems = rowProblems(movements->list());
        QVERIFY2(problems.isEmpty(), qPrintable("movements: " + problems.join("\n")));
        QVERIFY(!testsupport::grabToPng(movementsHost.window.get(), "stock_movements_numbers_" + lang, 420, 800).isEmpty());
    }

    void transferTabSends()
    {
        env->server.on("POST", "/api/v1/inventory/transfer", FakeReply::json(obj(R"({"ok":true})"), 201));
        auto* tab = new TransferTab;
        Host host(tab, 420, 800);
        // Of the three locations, L1 is the source and L3 is inactive, which leaves the kiosk as
        // the one destination.
        QVERIFY(!tab->showsOneLocation());
        QCOMPARE(tab->destination()->count(), 1);  // the inactive one and the current one are left out
        QVERIFY(tab->addItem("va", "Rose"));
        // A variant can be on the transfer once; adding it again reports false.
        QVERIFY(!tab->addItem("va", "Rose"));
        QVERIFY(tab->addItem("vb", "Tulip"));
        tab->qtyField(0)->setText("2");
        tab->qtyField(1)->setText("0");
        // No destination is chosen yet, so the tab answers with a toast and sends nothing. The
        // quantities stay as they are until the second attempt, so they are not what it objects
        // to.
        runTask(tab->send());
        QTRY_COMPARE(toastText(host.window.get()), core::tr("transfer_fill"));
        QCOMPARE(env->server.count("POST", "/api/v1/inventory/transfer"), 0);
        tab->destination()->setCurrentIndex(0);
        // Notes made of spaces count as none, and the body below has no notes key.
        tab->notesField()->setText("  ");
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_transfer_phone", 420, 800).isEmpty());
        runTask(tab->send());
        // The tulip line with quantity 0 is dropped; just the rose goes out.
        QCOMPARE(env->server.requests("POST", "/api/v1/inventory/transfer").first().json().toObject(),
                 obj(R"({"fromLocationId":"L1","toLocationId":"L2","items":[{"variantId":"va","quantity":2}]})"));
        QTRY_COMPARE(toastText(host.window.get()), core::tr("transfer_done"));
        QVERIFY(tab->lines().isEmpty());
        // A successful transfer clears the lines but keeps the destination, ready for another
        // transfer to the same place.
        QCOMPARE(tab->destination()->currentIndex(), 0);

        // The destinations follow the store's locations (as a sync ends with
        // the store's notice); the chosen one stays.
        const auto synced = [](const QList<QJsonObject>& locations) {
            // Filling the store does not tell the tab by itself here, so the notice is emitted by
            // hand afterwards.
            fillStore({}, locations);
            Q_EMIT core::Store::instance().changed();
        };
        // A new location joins while L2 is chosen. The check is on the id behind the entry,
        // because the position of the kiosk in the list may shift.
        synced({QJsonObject{{"id", "L0"}, {"name", "Airport"}}, kLocations.at(0), kLocations.at(1)});
        QCOMPARE(tab->destination()->count(), 2);
        QCOMPARE(tab->destination()->currentData().toString(), QStringLiteral("L2"));
        synced({kLocations.at(0), QJsonObject{{"id", "L0"}, {"name", "Airport"}}});
        QCOMPARE(tab->destination()->count(), 1);
        // When the chosen location disappears the choice becomes empty. It must not slide over to
        // the airport, or goods would be sent somewhere nobody picked.
        QCOMPARE(tab->destination()->currentIndex(), -1);  // the chosen one is gone
        // With L1 and the inactive L3 there is nowhere to send to, so a notice takes the place of
        // the destination field.
        synced({kLocations.at(0), kLocations.at(2)});
        QVERIFY(tab->showsOneLocation());
        QVERIFY(host.window->findChild<QWidget*>("transferOneLocation")->isVisible());
        QVERIFY(!tab->destination()->isVisible());
        // Sending in this state must do nothing: the count stays at the 1 from the earlier
        // transfer.
        runTask(tab->send());
        QCOMPARE(env->server.count("POST", "/api/v1/inventory/transfer"), 1);
        synced(kLocations);
        QVERIFY(!tab->showsOneLocation());
        QVERIFY(tab->destination()->isVisible());
        QCOMPARE(tab->destination()->count(), 1);

        // No notice is emitted this time; a tab created now must find out by itself that there is
        // a single location.
        fillStore({}, {kLocations.at(0), kLocations.at(2)});
        auto* lonely = new TransferTab;
        Host other(lonely, 420, 600);
        QVERIFY(lonely->showsOneLocation());
    }

    // A number a dialog or a line opens with is typed over: the digits typed
    // replace it, whether its field has the focus as the dialog opens or a
    // click first reaches it, and Enter takes exactly what was typed.
    void numbersTypedOver_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::newRow("count of a counted line") << "count";
        QTest::newRow("write-off correction") << "write-off";
        QTest::newRow("low-stock threshold, clicked") << "threshold";
        QTest::newRow("transfer line, clicked") << "transfer";
    }
    void numbersTypedOver()
    {
        QFETCH(QString, opened);
        // The threshold is 1 because all four cases open with "1" in the field, which lets them
        // share the checks below.
        serveStock({stockRow(1, 4, 0, 1)});
        env->server.on("PATCH", "/api/v1/inventory/s1", FakeReply::json(obj(R"({"ok":true})")));
        // Both pointers stay null for the two dialog cases, which get a plain widget as
        // background. Further down, the pointers also tell the cases apart.
        auto* tab = opened == "threshold" ? new StockTab : nullptr;
        auto* transfer = opened == "transfer" ? new TransferTab : nullptr;
        Host host(tab ? static_cast<QWidget*>(tab) : transfer ? static_cast<QWidget*>(transfer) : new QWidget, 420, 800);
        // Keyboard focus is checked below, and a widget gets it only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(host.window.get()));
        QLineEdit* field = nullptr;
        // Each case fills at most one of these. They live until the end of the test because the
        // task has to survive from opening the dialog to reading its result.
        std::optional<QCoro::Task<QVariant>> asked;
        std::optional<QCoro::Task<>> adjusting;
        if (opened == "count") {
            auto* dialog = new CountDialog(obj(R"({"id":"a","name":"Rose","expectedQty":5,"countedQty":1})"), false);
            field = dialog->field();
            asked.emplace(kit::showAdaptiveModal(host.navigator, dialog));
        } else if (opened == "write-off") {
            auto* dialog = new WriteoffDialog(obj(R"({"id":"m1","type":"write_off","quantity":-1,
                                                      "variant":{"product":{"name":"Rose"}}})"));
            field = dialog->field();
            asked.emplace(kit::showAdaptiveModal(host.navigator, dialog));
        } else if (tab) {
            QTRY_VERIFY(!tab->loading());
            adjusting.emplace(tab->adjust(0));
            AdjustSheet* sheet = nullptr;
            QTRY_VERIFY((sheet = host.window->findChild<AdjustSheet*>()));
            // Waits until the sheet has put the focus on its quantity field. Otherwise that could
            // happen after the click below and pull the focus away from the threshold.
            QTRY_COMPARE(QApplication::focusWidget(), sheet->qtyField());
            field = sheet->thresholdField();
        } else {
            QVERIFY(transfer->addItem("va", "Rose"));
            field = transfer->qtyField(0);
        }
        QCOMPARE(field->text(), QStringLiteral("1"));
        // The two dialogs must focus their field on their own, so they get no click.
        if (tab || transfer) QTest::mouseClick(field, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // The keys go to whatever has the focus, as they would for a user. A field that did not
        // select its content would end up with "168" or "681" instead of "68".
        QTest::keyClicks(QApplication::focusWidget(), "68");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (opened == "count") {
            // The count dialog answers with a map and may hold fractions, while the write-off
            // dialog answers with a bare whole number.
            QCOMPARE(runTask(std::move(*asked)).toMap().value("counted").toDouble(), 68.0);
        } else if (opened == "write-off") {
            QCOMPARE(runTask(std::move(*asked)).toLongLong(), 68);
        } else if (tab) {
            runTask(std::move(*adjusting));
            QCOMPARE(env->server.requests("PATCH", "/api/v1/inventory/s1").first().json().toObject(),
                     obj(R"({"lowStockThreshold":68})"));
        } else {
            QCOMPARE(transfer->lines().first().qty, QStringLiteral("68"));
        }
    }

    // The query of a page of the desktop view: the server pages, searches
    // and filters.
    void desktopQuery_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("page");
        QTest::addColumn<QVariantMap>("expected");
        // The view counts pages from 0 and the server from 1, so page 0 is asked for as 1 and page
        // 2 as 3.
        QTest::newRow("first page") << "L1" << "" << 0 << 0 << QVariantMap{{"page", 1}, {"limit", 50}, {"locationId", "L1"}};
        // Without a location the key is missing, and a search of spaces is treated as no search.
        QTest::newRow("no location, third page") << "" << "  " << 0 << 2 << QVariantMap{{"page", 3}, {"limit", 50}};
        // The search is trimmed, and filter 1 adds lowStock; filter 2 adds outOfStock instead.
        QTest::newRow("search, low") << "L1" << " Rose " << 1 << 0
                                     << QVariantMap{{"page", 1}, {"limit", 50}, {"locationId", "L1"}, {"search", "Rose"}, {"lowStock", "true"}};
        QTest::newRow("out") << "L1" << "" << 2 << 1
                             << QVariantMap{{"page", 2}, {"limit", 50}, {"locationId", "L1"}, {"outOfStock", "true"}};
    }
    void desktopQuery()
    {
        QFETCH(QString, location);
        QFETCH(QString, search);
        QFETCH(int, filter);
        QFETCH(int, page);
        QFETCH(QVariantMap, expected);
        // "No location" is an empty optional for the query, not an empty text, so the data column
        // is translated here.
        const std::optional<QString> at = location.isEmpty() ? std::nullopt : std::optional<QString>(location);
        QCOMPARE(stockPcQuery(at, search, StockFilter(filter), page), expected);
    }

    // The rows passing, from a page's answer: its total, else what the pages
    // so far held and one more page after a full one.
    void desktopTotal()
    {
        // 50 is the page size of the desktop view, so "full" is a page that may have a successor
        // and "few" is a last page.
        QJsonArray full, few;
        for (int i = 0; i < 50; ++i) full.append(QJsonObject{});
        for (int i = 0; i < 7; ++i) few.append(QJsonObject{});
        // A total from the server wins over the seven rows that came with it.
        QCOMPARE(stockTotalOf(QJsonObject{{"data", few}, {"total", 48552}}, 0), 48552);
        // Without a total, two full pages before this one and seven rows on it make 2 * 50 + 7 =
        // 107.
        QCOMPARE(stockTotalOf(QJsonObject{{"data", few}}, 2), 107);
        // A full first page gives 50 + 1. The extra one is enough to make a second page reachable;
        // it is not a true count.
        QCOMPARE(stockTotalOf(QJsonObject{{"data", full}}, 0), 51);
        QCOMPARE(stockTotalOf(QJsonObject{{"data", QJsonArray{}}}, 0), 0);
        QCOMPARE(stockCountsOf(obj(R"({"variants":48552,"lowStock":"12","outOfStock":-1})")).goods, 48552);
        // A number sent as text is read as well, and a negative count becomes 0.
        QCOMPARE(stockCountsOf(obj(R"({"variants":48552,"lowStock":"12","outOfStock":-1})")).low, 12);
        QCOMPARE(stockCountsOf(obj(R"({"variants":48552,"lowStock":"12","outOfStock":-1})")).out, 0);
        // Numbers past any count the server could mean stay whole and bounded.
        constexpr qint64 most = std::numeric_limits<int>::max();
        QCOMPARE(stockTotalOf(QJsonObject{{"data", few}, {"total", 1e300}}, 0), most);
        // 1e19 is beyond a 64-bit integer too, so the value has to be bounded before it is
        // converted; converting first would be undefined.
        QCOMPARE(stockTotalOf(QJsonObject{{"data", few}, {"total", "1e19"}}, 0), most);
        // A fraction is cut off, not rounded up: 57.9 gives 57.
        QCOMPARE(stockTotalOf(QJsonObject{{"data", few}, {"total", 57.9}}, 0), 57);
        const StockCounts huge = stockCountsOf(obj(R"({"variants":1e300,"lowStock":"9.3e18","outOfStock":-1e300})"));
        QCOMPARE(huge.goods, most);
        QCOMPARE(huge.low, most);
        QCOMPARE(huge.out, 0);
    }

    // The desktop view: the server's pages, search and filter; the counters
    // of the summary; the page's rows, each with its unit; and the card.
    void desktopView()
    {
        QList<QJsonObject> rows;
        // 120 plain rows and the four special ones below make 124 rows, that is pages of 50, 50
        // and 24.
        for (int i = 0; i < 120; ++i) rows << stockRow(i, 10);
        rows << stockRow(200, 0, 0, 0, "aaa first") << stockRow(201, 4, 0, 0, "Zinnia low")
             << stockRow(202, 12, 0, 12, "Zinnia limit");
        // The server's own figure for what is available (2) differs from quantity less reserved
        // (10 - 1 = 9), so it shows which of the two the view uses.
        QJsonObject withAvailable = stockRow(203, 10, 1, 0, "Zinnia available");
        withAvailable.insert("available", 2);
        rows << withAvailable;
        // Sold by weight: its own unit.
        QJsonObject variant = rows[5].value("variant").toObject();
        QJsonObject product = variant.value("product").toObject();
        product.insert("unit", QJsonObject{{"id", "unit-kg"}, {"name", "kg"}});
        variant.insert("product", product);
        rows[5].insert("variant", variant);
        // The server answers a page of the rows that match, by the view's own rules.
        StockPcModel all;
        // The fake server filters and orders with the view's own model. It is captured by
        // reference and must therefore outlive the host declared further down.
        all.setRows(rows);
        env->server.on("GET", "/api/v1/inventory", [&all](const testsupport::RecordedRequest& r) {
            const StockFilter filter = r.query.queryItemValue("lowStock") == "true"      ? StockFilter::low
                                       : r.query.queryItemValue("outOfStock") == "true" ? StockFilter::out
                                                                                         : StockFilter::all;
            const QList<int> found = all.passing(r.query.queryItemValue("search", QUrl::FullyDecoded), filter);
            const int limit = r.query.queryItemValue("limit").toInt();
            // Page 3 with a limit of 50 starts at index 100; mid() then returns the 24 rows left,
            // and an empty list past the end.
            const int from = (r.query.queryItemValue("page").toInt() - 1) * limit;
            QJsonArray data;
            for (int index : found.mid(from, limit)) data.append(all.rows().at(index).row);
            return FakeReply::json(QJsonObject{{"data", data}, {"total", found.size()}});
        });
        env->server.on("GET", "/api/v1/inventory/summary",
                       FakeReply::json(obj(R"({"totalUnits":1234,"variants":48552,"lowStock":7,"outOfStock":3})")));
        env->server.on("GET", "/api/v1/inventory/movements", FakeReply::json(obj(R"({"data":[
            {"type":"adjustment","quantity":0,"quantityBefore":5,"quantityAfter":5,"createdAt":"2024-05-02T10:00:00Z",
             "location":{"name":"Main shop"}},
            {"type":"sale","quantity":-2,"createdAt":"2024-05-01T10:00:00Z","referenceName":"S-1001"}]})")));
        env->server.on("GET", "/api/v1/composites/flower-usage", FakeReply::json(obj(R"({"byVariant":{"v200":3}})")));
        auto* view = new StockPc;
        Host host(view, 1280, 860);
        QTRY_VERIFY(!view->loading() && !view->model().rows().isEmpty());
        const auto lastAsked = [this] { return env->server.requests("GET", "/api/v1/inventory").last().query; };
        QCOMPARE(lastAsked().queryItemValue("limit"), QStringLiteral("50"));
        QCOMPARE(lastAsked().queryItemValue("page"), QStringLiteral("1"));
        // The whole query is compared, so the summary must be asked by location and nothing else.
        QCOMPARE(env->server.requests("GET", "/api/v1/inventory/summary").last().query.query(), QStringLiteral("locationId=L1"));
        QCOMPARE(view->model().rows().size(), 50);
        // This row was added after the 120 plain ones, so it can only come first through the
        // ordering by name, and lower case must not push it behind "Item".
        QCOMPARE(view->model().rows().first().name, QStringLiteral("aaa first"));
        // The counters are the whole location's, from its summary.
        QCOMPARE(view->counter(0)->number(), 48552);
        QCOMPARE(view->counter(1)->number(), 7);
        QCOMPARE(view->counter(2)->number(), 3);
        QCOMPARE(view->total(), 124);
        QCOMPARE(view->pageCount(), 3);
        QCOMPARE(view->shownRows().size(), 50);
        // Nothing was clicked; the view selects the first row of the page itself and then loads
        // that row's movements for the side card.
        QCOMPARE(*view->selectedId(), QStringLiteral("s200"));
        QTRY_VERIFY(view->hasMoves("s200"));
        QTRY_VERIFY(view->sideCard());
        // A stock adjustment that changed nothing (5 to 5, quantity 0) still gets its entry on the
        // card.
        QTRY_VERIFY(view->sideCard()->findChild<QWidget*>("stockCardMove_adjustment"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_desktop", 1280, 860).isEmpty());

        // The table shows exactly the page's rows made so far, in order, each with its own figures and unit.
        const auto tableShows = [view] {
            QStringList ids;
            for (auto* tile : view->tableBody()->findChildren<kit::TableRowTile*>()) {
                // Tiles that are hidden do not belong to the page on show.
                if (!tile->isVisibleTo(view->tableBody())) continue;
                // The row's id is read back from the tile's object name, which ties a tile to the
                // model independently of its position.
                const PcRow* row = view->model().row(tile->objectName().mid(QStringLiteral("stockRow_").size()));
                // A tile without a model row makes the whole answer unequal to an expected list
                // and names the culprit.
                if (!row) return QStringList{QStringLiteral("unknown ") + tile->objectName()};
                const QString name = tile->cellWidget(0)->findChild<kit::TextLine*>()->text();
                const QString unit = qobject_cast<kit::TextLine*>(tile->cellWidget(1))->text();
                const QString wantedUnit = stockUnitOf(row->row).isEmpty() ? core::tr("sk_pcs") : stockUnitOf(row->row);
                // The available amount stands in the last column. Its index is found by walking
                // until there is no further cell, so the check does not depend on how many columns
                // are shown.
                int last = 0;
                while (tile->cellWidget(last + 1)) ++last;
                const QString available = qobject_cast<kit::TextLine*>(tile->cellWidget(last))->text();
                // A tile whose name, amount or unit differs from the model is marked " stale", so
                // one list comparison covers order, content and selection.
                ids << row->id + (name == row->name && available == core::formatQty(row->free) && unit == wantedUnit ? "" : " stale")
                           + (tile->isSelected() ? " selected" : "");
            }
            return ids;
        };
        const auto pageIds = [view](int made) {
            // The expected counterpart of tableShows(). It can mark just the first row as
            // selected, which is enough until another row is selected below.
            QStringList ids;
            for (int index : view->shownRows().mid(0, made)) ids << view->model().rows().at(index).id;
            if (!ids.isEmpty() && view->selectedId() && ids.first() == *view->selectedId()) ids.first() += " selected";
            return ids;
        };
        // Tiles are made for the rows in view and a little more; scrolling
        // down makes the rest of the page's.
        QVERIFY(view->madeRows() >= 10);
        QVERIFY(view->madeRows() < 50);
        QCOMPARE(tableShows(), pageIds(view->madeRows()));
        // Inside a QScrollArea the content's parent is the viewport, and the viewport's parent is
        // the area itself.
        auto* scroll = view->tableBody()->parentWidget()->parentWidget();
        QScrollBar* bar = qobject_cast<QScrollArea*>(scroll)->verticalScrollBar();
        // New tiles can lengthen the content, so the maximum is read anew on every turn. The limit
        // of 20 turns ends the loop if no more tiles are made.
        for (int i = 0; i < 20 && view->madeRows() < 50; ++i) {
            bar->setValue(bar->maximum());
            QTest::qWait(20);
        }
        QCOMPARE(view->madeRows(), 50);
        QCOMPARE(tableShows(), pageIds(50));
        bool kilos = false;
        // The row sold by weight is past the first tiles, so its unit can be checked after the
        // scrolling has made the rest.
        for (auto* tile : view->tableBody()->findChildren<kit::TableRowTile*>())
            kilos = kilos || (tile->objectName() == "stockRow_s5" && qobject_cast<kit::TextLine*>(tile->cellWidget(1))->text() == "kg");
        QVERIFY(kilos);
        bar->setValue(0);

        // The last page is the server's third.
        view->setPage(2);
        QTRY_VERIFY(!view->loading() && view->shownRows().size() == 24);
        QCOMPARE(lastAsked().queryItemValue("page"), QStringLiteral("3"));
        QCOMPARE(view->page(), 2);
        // A search asks the server once the typing pauses, from the first page.
        const int asked = env->server.count("GET", "/api/v1/inventory");
        view->setQuery("  SK-11 ");
        // The jump to the first page happens at once, before the server is asked. A request with
        // the old page number would land past the end of the few matches.
        QCOMPARE(view->page(), 0);
        QTRY_VERIFY(!view->loading() && view->shownRows().size() == 1 + 10);  // SK-11 and SK-110 … SK-119
        QCOMPARE(env->server.count("GET", "/api/v1/inventory"), asked + 1);
        QCOMPARE(lastAsked().queryItemValue("search"), QStringLiteral("SK-11"));
        // The selection now lies inside the page, so the expected list is built here instead of
        // with pageIds().
        QStringList expected;
        for (int index : view->shownRows()) expected << view->model().rows().at(index).id;
        view->select(QStringLiteral("s110"));
        expected[expected.indexOf("s110")] += " selected";
        QCOMPARE(tableShows(), expected);
        // A barcode of the last row there is.
        view->setQuery("46000203");
        QTRY_VERIFY(!view->loading() && view->shownRows().size() == 1);
        QCOMPARE(view->model().rows().first().id, QStringLiteral("s203"));
        view->setQuery(QString());
        // The search is cleared and the filter set without waiting in between; the last request
        // must carry the filter and no search.
        view->setFilter(StockFilter::out);
        QTRY_VERIFY(!view->loading() && view->shownRows().size() == 1);
        QCOMPARE(lastAsked().queryItemValue("outOfStock"), QStringLiteral("true"));
        QVERIFY(!lastAsked().hasQueryItem("search"));
        view->setFilter(StockFilter::low);
        // The 120 plain rows have the same figures and would pass together, so a result of three
        // shows that none of them counts as low.
        QTRY_VERIFY(!view->loading() && view->shownRows().size() == 3);
        QCOMPARE(lastAsked().queryItemValue("lowStock"), QStringLiteral("true"));
        // Only a reload asks for the counters again.
        QCOMPARE(env->server.count("GET", "/api/v1/inventory/summary"), 1);

        // The move menu: three entries and the transfer while there are several locations.
        QMenu* menu = view->moveMenu(false);
        QCOMPARE(menu->actions().size(), 4);
        delete menu;
        fillStore({}, {kLocations.at(0)});
        menu = view->moveMenu(false);
        QCOMPARE(menu->actions().size(), 3);
        delete menu;
    }

    // Narrower than 1000: the three tabs; from 1000: the desktop view.
    void inventoryScreenLayouts()
    {
        StockEnv::setLanguage("ar");
        serveStock({stockRow(1, 3), stockRow(2, 0), stockRow(3, 4, 1)});
        env->server.on("GET", "/api/v1/inventory/movements", FakeReply::json(obj(R"({"data":[]})")));
        auto* screen = new InventoryScreen;
        // One pixel below the limit; resizing to exactly 1000 further down checks the other side
        // of it.
        Host host(screen, 999, 700);
        QTRY_VERIFY(screen->tabBar());
        QVERIFY(!screen->isDesktop());
        auto* stockTab = qobject_cast<StockTab*>(screen->pages()->widget(0));
        QTest::keyClicks(stockTab->searchField(), "ro");
        // Going to another tab and back must keep the stock tab and the text typed in it, not
        // create it anew.
        screen->showTab(1);
        screen->showTab(0);
        QCOMPARE(stockTab->searchField()->text(), QStringLiteral("ro"));
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_phone_ar", 999, 700).isEmpty());
        host.window->resize(1000, 700);
        QTRY_VERIFY(screen->isDesktop());
        // The cast doubles as a check that the content was replaced by the desktop view, not just
        // stretched.
        auto* view = qobject_cast<StockPc*>(screen->content());
        QVERIFY(view);
        QTRY_VERIFY(!view->loading());
        QVERIFY(!testsupport::grabToPng(host.window.get(), "stock_desktop_ar", 1100, 700).isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included at
// the end, after the class is complete.
KESTROVA_TEST(StockScreensTest)
#include "test_stock_screens.moc"
