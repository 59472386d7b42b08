// The sales tab, the sale detail, the return dialogs and pages and the
// exchange, driven against the development server (the demo shop with its
// seeded history) and the fake server (queued and refused sales).

#include "sales/feature.h"
#include "test_registry.h"
#include "demo_shop_env.h"
#include "shift_dialogs.h"

#include "kit/confirm_dialog.h"
#include "kit/split_view.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "sales/exchange_screen.h"
#include "sales/return_dialogs.h"
#include "sales/sale_detail_screen.h"
#include "sales/sale_return_page.h"
#include "sales/sale_widgets.h"
#include "sales/sales_screen.h"
#include "shell/feature_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QPointer>
#include <QScrollBar>
#include <QScrollArea>
#include <QMenu>

#include <memory>

#include <algorithm>

using namespace salestest;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

using shifttest::toastText;

namespace {

// The visible widget once it shows (new widgets show on the next turn of
// the event loop).
template <typename T>
T* shown(QWidget* root, const QString& name = {})
{
    T* found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = visible<T>(root, name)) != nullptr; }, KESTROVA_TRY_TIMEOUT)) return nullptr;
    return found;
}

// The table's shown rows, top to bottom.
QList<kit::TableRowTile*> visibleRows(QWidget* root)
{
    QList<kit::TableRowTile*> out;
    for (auto* r : root->findChildren<kit::TableRowTile*>("saleRow"))
        if (r->isVisible()) out << r;
    std::sort(out.begin(), out.end(), [root](QWidget* a, QWidget* b) { return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y(); });
    return out;
}

int visibleCount(QWidget* root, const QString& name)
{
    int n = 0;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible()) ++n;
    return n;
}

QJsonObject serverSale(const QString& id)
{
    const QJsonValue v = runTask(core::Api::instance().get("/sales/" + id, {}, false));
    return v.toObject();
}

// The sales the server pages, newest first; a test may add newer ones, or
// have the next few later pages answered empty (as the cache answers a page
// it never kept, offline).
struct PagedSales {
    QList<QJsonObject> all;
    int emptyLaterPages = 0;
    bool firstPageOnly = false;  // every page asked answers the first
};

QJsonObject pagedSale(const QString& id, int number, const QString& status = QStringLiteral("completed"))
{
    return QJsonObject{{"id", id}, {"number", number}, {"status", status}, {"total", 100}, {"createdAt", "2026-05-01T10:00:00Z"}};
}

// A shop of `count` sales numbered from 1000 (those from `returnedFrom` on
// returned), signed in at L1: the server pages them and searches their
// numbers.
std::shared_ptr<PagedSales> servePagedSales(storetest::StoreEnv& env, int count, int returnedFrom = -1)
{
    env.signIn("o1", "u1", "L1");
    env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)});
    auto paged = std::make_shared<PagedSales>();
    for (int i = 0; i < count; ++i)
        paged->all << pagedSale(QStringLiteral("s%1").arg(i), 1000 + i, returnedFrom >= 0 && i >= returnedFrom ? "returned" : "completed");
    env.server->on("GET", "/api/v1/sales", [paged](const RecordedRequest& r) {
        const QString search = r.query.queryItemValue("search");
        const int page = paged->firstPageOnly ? 1 : std::max(1, r.query.queryItemValue("page").toInt());
        const int limit = r.query.queryItemValue("limit").toInt();
        QList<QJsonObject> found;
        for (const QJsonObject& s : std::as_const(paged->all))
            if (search.isEmpty() || QString::number(s.value("number").toInt()).contains(search)) found << s;
        QJsonArray data;
        if (page > 1 && paged->emptyLaterPages > 0) --paged->emptyLaterPages;
        else for (const QJsonObject& s : found.mid((page - 1) * limit, limit)) data.append(s);
        return FakeReply::json(QJsonObject{{"data", data}, {"total", found.size()}});
    });
    env.startSynced();
    return paged;
}

QStringList idsOf(const QList<QJsonObject>& sales)
{
    QStringList out;
    for (const QJsonObject& s : sales) out << s.value("id").toString();
    return out;
}

// The next page, asked for until it is held (a scroll may have asked first).
void pageOn(sales::SalesScreen* screen, int pages)
{
    QTRY_VERIFY(([&] {
        if (screen->pagesLoaded() < pages && !screen->loading()) runTask(screen->loadMore());
        return screen->pagesLoaded() == pages;
    }()));
}

// The phone list's sale rows made so far (shown or not).
int listRowsMade(sales::SalesScreen* screen)
{
    auto* list = screen->findChild<QScrollArea*>("salesList");
    return list && list->widget() ? int(list->widget()->findChildren<QWidget*>("saleRow").size()) : 0;
}

// The sales screen in a split view on a navigator filling the window, shown
// 1400 wide.
sales::SalesScreen* showSalesTable(QWidget& window, core::Store* store, kit::Navigator*& navigator)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new kit::Navigator(&window);
    layout->addWidget(navigator);
    auto* screen = new sales::SalesScreen(store);
    (void)navigator->push(new kit::SplitView(screen, 460));
    window.resize(1400, 860);
    window.show();
    return screen;
}

}  // namespace

class SalesScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init() { DemoShopEnv::setLanguage("ru"); }

    // The sales tab and the detail of other features come from the feature.
    void registered()
    {
        sales::registerFeature();
        QVERIFY(!shell::features::isPlaceholder("sales"));
        std::unique_ptr<QWidget> detail(shell::features::saleDetailScreen("sale-h1"));
        QVERIFY(qobject_cast<sales::SaleDetailScreen*>(detail.get()));
    }

    void wideAndNarrow_data() { testsupport::languageRows(); }
    // Wide: the table with the first sale in the pane as the compact card;
    // the chips and the search; narrow: the list.
    void wideAndNarrow()
    {
        QFETCH(QString, lang);
        DemoShopEnv::setLanguage(lang);
        DemoShopEnv env;
        auto* screen = new sales::SalesScreen(env.store);
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 1400, 860);
        QTRY_VERIFY(screen->sales().has_value());
        QVERIFY(screen->showsTable());
        QTRY_COMPARE(visibleRows(screen).size(), 5);  // the main shop's seeded sales
        // The newest one opens in the pane, as the compact card.
        QTRY_VERIFY(split->hasOpen());
        QCOMPARE(split->openId().toString(), QStringLiteral("sale-h5"));
        sales::SaleDetailScreen* detail = nullptr;
        QTRY_VERIFY((detail = visible<sales::SaleDetailScreen>(split)) && detail->sale().has_value());
        QCOMPARE(detail->layoutShown(), sales::DetailLayout::card);
        QTRY_VERIFY(visibleRows(screen).first()->isSelected());
        QTRY_VERIFY(env.showsText(core::tr("home_st_partial_return")));
        QVERIFY(env.showsText(core::tr("home_st_returned")));
        QTRY_VERIFY(env.showsText(core::tr("receipt_title") + " 5"));
        QVERIFY(env.showsText(core::tr("v3_open_sale")));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "sales_wide_" + lang);
        // The desktop width every main screen is drawn at as well.
        testsupport::grabToPng(&env.window, "sales_1400_" + lang, 1400, env.window.height());

        // The receipt numbers of the shown rows, top to bottom.
        const auto shownNumbers = [screen] {
            QStringList numbers;
            for (kit::TableRowTile* row : visibleRows(screen))
                if (auto* number = qobject_cast<kit::TextLine*>(row->cellWidget(0))) numbers << number->text();
            return numbers;
        };
        const QStringList allNumbers = shownNumbers();
        QCOMPARE(allNumbers.size(), 5);
        screen->setFilter("returns");
        QTRY_COMPARE(visibleRows(screen).size(), 2);
        screen->setFilter("paid");
        QTRY_COMPARE(visibleRows(screen).size(), 3);
        screen->setFilter("all");
        QTest::keyClicks(screen->searchField(), "Madina");
        QTRY_COMPARE(visibleRows(screen).size(), 1);
        QCOMPARE(screen->searchField()->text(), QStringLiteral("Madina"));  // the field outlives the rebuilds
        screen->setSearch(QString());
        // Every sale again, in the order they came.
        QTRY_COMPARE(shownNumbers(), allNumbers);
        QTRY_VERIFY(visibleRows(screen).first()->isSelected());

        // Narrow: the list, every row opening a pushed page.
        env.window.resize(600, 860);
        QTRY_VERIFY(!screen->showsTable());
        QTRY_COMPARE(visibleCount(screen, "saleRow"), 5);
        QTRY_VERIFY(env.showsText(core::tr("recent_sales")));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "sales_narrow_" + lang);
    }

    void detailLayouts_data() { wideAndNarrow_data(); }
    // The wide page, the phone layout and the card of one sale with returns.
    void detailLayouts()
    {
        QFETCH(QString, lang);
        DemoShopEnv::setLanguage(lang);
        DemoShopEnv env;
        auto* detail = new sales::SaleDetailScreen("sale-h3", env.store);
        env.show(detail, 1280, 860);
        QTRY_VERIFY(detail->sale().has_value());
        QTRY_COMPARE(detail->layoutShown(), sales::DetailLayout::page);
        QTRY_VERIFY(env.showsText(core::tr("sale") + " 3"));
        QTRY_VERIFY(env.showsText(core::tr("v3_sale_info")));
        QTRY_VERIFY(env.showsText(core::tr("v3_ev_paid")));
        QTRY_COMPARE(visibleCount(detail, "returnRow"), 1);
        QTRY_VERIFY(env.showsText(sales::widgets::ltr(QString(QChar(0x2212)) + core::formatMoney(45000, "UZS"))));
        QVERIFY(shown<QPushButton>(detail, "undo"));
        QVERIFY(shown<QPushButton>(detail, "return"));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "sale_detail_page_" + lang);

        env.window.resize(420, 860);
        QTRY_COMPARE(detail->layoutShown(), sales::DetailLayout::phone);
        QTRY_VERIFY(env.showsText(sales::widgets::ltr("-" + core::formatMoney(45000, "UZS"))));
        QTRY_VERIFY(env.showsText(core::tr("returns")));
        QVERIFY(shown<QPushButton>(detail, "exchange"));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "sale_detail_phone_" + lang);

        // The card: a desktop window, the screen in a narrow pane.
        env.window.resize(1280, 860);
        auto* split = new kit::SplitView(new QWidget, 460);
        (void)env.navigator->push(split);
        QCoreApplication::processEvents();
        (void)kit::SplitView::open(split->child(), [&env] { return new sales::SaleDetailScreen("sale-h4", env.store); }, "sale-h4");
        sales::SaleDetailScreen* card = nullptr;
        QTRY_VERIFY((card = visible<sales::SaleDetailScreen>(split)) && card->sale().has_value());
        QTRY_COMPARE(card->layoutShown(), sales::DetailLayout::card);
        // Fully returned: undo only.
        QCOMPARE(card->menuValues(), (QStringList{"print", "undo"}));
        QVERIFY(!visible<QPushButton>(card, "return"));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "sale_detail_card_" + lang);
    }

    // Printing without a printer says so.
    void printWithoutPrinter()
    {
        DemoShopEnv env;
        auto* detail = new sales::SaleDetailScreen("sale-h1", env.store);
        env.show(detail, 420);
        QTRY_VERIFY(detail->sale().has_value());
        runTask(detail->print());
        QCOMPARE(toastText(&env.window), core::tr("no_printer"));
    }

    void returnPage_data() { wideAndNarrow_data(); }
    // The desktop return page of a three-line sale: nothing ticked at first;
    // one line ticked and lowered, sent, and the sale reloads as partly
    // returned.
    void returnPage()
    {
        QFETCH(QString, lang);
        DemoShopEnv::setLanguage(lang);
        DemoShopEnv env;
        auto* detail = new sales::SaleDetailScreen("sale-h5", env.store);
        env.show(detail, 1400, 860);
        QTRY_VERIFY(detail->sale().has_value());
        QVERIFY(shown<QPushButton>(detail, "return"));
        shown<QPushButton>(detail, "return")->click();
        sales::SaleReturnPage* page = nullptr;
        QTRY_VERIFY((page = visible<sales::SaleReturnPage>(&env.window)));
        QVERIFY(!page->submitButton()->isEnabled());
        QCOMPARE(page->form().lines().size(), 3);
        QTRY_VERIFY(env.showsText(core::tr("v3r_title").replace("{n}", "5")));
        page->setPicked(page->form().lines().at(1).orderItemId, true);  // lily, 3 × 38 000
        page->setQty(page->form().lines().at(1).orderItemId, 2);
        QTRY_VERIFY(page->submitButton()->isEnabled());
        QTRY_VERIFY(env.showsText(core::formatMoney(76000, "UZS")));
        QVERIFY(env.showsText(core::formatMoney(259000 - 76000, "UZS")));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "sale_return_page_" + lang);

        page->submitButton()->click();
        QTRY_COMPARE(toastText(&env.window), core::tr("return_done"));
        QTRY_VERIFY(detail->sale().has_value() && detail->sale()->value("status").toString() == "partial_return");
        QCOMPARE(detail->sale()->value("returns").toArray().size(), 1);
        QCOMPARE(core::asNum(detail->sale()->value("returns").toArray().first().toObject().value("total")), 76000.0);
    }

    // A return made in the wide table's pane: the table's row of that sale
    // shows its new status at once, without a refresh.
    void returnInThePaneUpdatesItsRow()
    {
        DemoShopEnv env;
        auto* screen = new sales::SalesScreen(env.store);
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 1400, 860);
        QTRY_COMPARE(visibleRows(screen).size(), 5);
        sales::SaleDetailScreen* card = nullptr;
        QTRY_VERIFY((card = visible<sales::SaleDetailScreen>(split)) && card->sale().has_value());
        QCOMPARE(card->saleId(), QStringLiteral("sale-h5"));
        const auto statusOfFirstRow = [screen] {
            const QList<kit::TableRowTile*> rows = visibleRows(screen);
            auto* pill = rows.isEmpty() ? nullptr : qobject_cast<kit::Pill*>(rows.first()->cellWidget(5));
            return pill ? pill->text() : QString();
        };
        QCOMPARE(statusOfFirstRow(), core::tr("home_st_completed"));

        card->runMenu("return");
        sales::SaleReturnPage* page = nullptr;
        QTRY_VERIFY((page = visible<sales::SaleReturnPage>(&env.window)));
        page->setPicked(page->form().lines().at(1).orderItemId, true);
        QTRY_VERIFY(page->submitButton()->isEnabled());
        page->submitButton()->click();
        QTRY_COMPARE(toastText(&env.window), core::tr("return_done"));
        QTRY_COMPARE(statusOfFirstRow(), core::tr("home_st_partial_return"));
        QCOMPARE(screen->sales()->first().value("status").toString(), QStringLiteral("partial_return"));
    }

    // The demo's road: a sale rung up at the till, returned in part through
    // the phone dialog, and the return undone.
    void ringReturnUndo()
    {
        DemoShopEnv env;
        const QJsonObject payload{{"locationId", core::Session::instance().locationId()},
                                  {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 3}, {"unitPrice", 25000}, {"discount", 0}}}},
                                  {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 75000}}}}};
        runTask(env.store->addSale(payload, QJsonObject{{"total", 75000}, {"lines", QJsonArray{"Rose Freedom, Red, 70 cm × 3"}}}));
        QTRY_VERIFY(env.store->outbox().isEmpty());
        const double stockBefore = env.server.api().stockOf("org-demo", "var-001-2", "loc-main");

        auto* screen = new sales::SalesScreen(env.store);
        env.show(screen, 420, 860);
        QTRY_VERIFY(screen->sales().has_value());
        const QJsonObject newest = screen->sales()->first();
        QCOMPARE(core::asNum(newest.value("total")), 75000.0);
        const QString id = newest.value("id").toString();
        (void)screen->openSale(newest);
        sales::SaleDetailScreen* detail = nullptr;
        QTRY_VERIFY((detail = visible<sales::SaleDetailScreen>(&env.window)) && detail->sale().has_value());
        QCOMPARE(detail->layoutShown(), sales::DetailLayout::phone);

        QVERIFY(shown<QPushButton>(detail, "return"));
        shown<QPushButton>(detail, "return")->click();
        sales::ReturnDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = visible<sales::ReturnDialog>(&env.window)));
        QVERIFY(!dialog->submitButton()->isEnabled());
        const QString item = dialog->form().lines().first().orderItemId;
        QVERIFY(shown<sales::widgets::Stepper>(dialog));
        shown<sales::widgets::Stepper>(dialog)->plusButton()->click();
        QTRY_COMPARE(dialog->form().qty(item), 1);
        dialog->setQty(item, 2);
        QCOMPARE(*dialog->form().refundMethodId(), QStringLiteral("pm-cash"));
        QTRY_VERIFY(dialog->findChild<QLabel*>("refundTotal")->text().contains(core::formatMoney(50000, "UZS")));
        testsupport::grabToPng(&env.window, "sale_return_dialog_ru");
        dialog->submitButton()->click();
        QTRY_COMPARE(toastText(&env.window), core::tr("return_done"));
        QTRY_VERIFY(detail->sale().has_value() && detail->sale()->value("status").toString() == "partial_return");
        QCOMPARE(env.server.api().stockOf("org-demo", "var-001-2", "loc-main"), stockBefore + 2);

        QVERIFY(shown<QPushButton>(detail, "undo"));
        shown<QPushButton>(detail, "undo")->click();
        sales::UndoDialog* undo = nullptr;
        QTRY_VERIFY((undo = visible<sales::UndoDialog>(&env.window)));
        QCOMPARE(undo->form().qty(item), 2);
        testsupport::grabToPng(&env.window, "sale_undo_dialog_ru");
        undo->submitButton()->click();
        QTRY_COMPARE(toastText(&env.window), core::tr("undo_return_done"));
        QTRY_VERIFY(detail->sale().has_value() && detail->sale()->value("status").toString() == "completed");
        QVERIFY(detail->sale()->value("returns").toArray().isEmpty());
        QCOMPARE(env.server.api().stockOf("org-demo", "var-001-2", "loc-main"), stockBefore);
        QVERIFY(!visible<QPushButton>(detail, "undo"));
        Q_UNUSED(id);
    }

    // The exchange from the detail: two roses back, a peony instead; the
    // customer pays the difference.
    void exchange()
    {
        DemoShopEnv env;
        auto* detail = new sales::SaleDetailScreen("sale-h1", env.store);
        env.show(detail, 420, 860);
        QTRY_VERIFY(detail->sale().has_value());
        QVERIFY(shown<QPushButton>(detail, "exchange"));
        shown<QPushButton>(detail, "exchange")->click();
        sales::ExchangeScreen* screen = nullptr;
        QTRY_VERIFY((screen = visible<sales::ExchangeScreen>(&env.window)));
        QVERIFY(!screen->submitButton()->isEnabled());
        const QString rose = screen->form().lines().first().orderItemId;
        screen->setBack(rose, 2);
        QVERIFY(!screen->submitButton()->isEnabled());

        // The chooser: searched, then the peony.
        auto picking = screen->pickItem();
        sales::ExchangeItemPicker* picker = nullptr;
        QTRY_VERIFY((picker = visible<sales::ExchangeItemPicker>(&env.window)));
        QTest::keyClicks(picker->searchField(), "  PEONY");
        QTRY_COMPARE(picker->rowCount(), 2);
        picker->choose(0);
        runTask(std::move(picking));
        QCOMPARE(screen->form().newItems().size(), 1);
        QVERIFY(screen->submitButton()->isEnabled());
        // "Peony, Coral Charm" comes first by title.
        QCOMPARE(screen->form().diff(), 52000.0 - 50000.0);
        QTRY_VERIFY(env.showsText(core::tr("exchange_to_pay") + ": " + core::formatMoney(2000, "UZS")));
        QTRY_VERIFY(visible<QComboBox>(screen, "methods"));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "sale_exchange_ru");
        screen->submitButton()->click();
        QTRY_COMPARE(toastText(&env.window), core::tr("exchange_done"));
        QTRY_VERIFY(detail->sale().has_value() && detail->sale()->value("status").toString() == "partial_return");
        const QJsonObject sale = serverSale("sale-h1");
        QCOMPARE(sale.value("items").toArray().size(), 3);
        QCOMPARE(sale.value("items").toArray().last().toObject().value("variantId").toString(), QStringLiteral("var-008-2"));
        QCOMPARE(sale.value("payments").toArray().last().toObject().value("paymentMethodId").toString(), QStringLiteral("pm-cash"));
    }

    // The compact card's menu does not wait in a nested loop: it pops up,
    // goes with the card when the card goes, and a choice acts on the card
    // still shown. A sale with an empty customer name shows no "customer"
    // line in the phone summary, and "no_customer" on the card.
    void cardMenuPopsUpAndEmptyCustomer()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)});
        env.startSynced();
        env.server->on("GET", "/api/v1/sales/s1", FakeReply::json(storetest::obj(
            R"({"id":"s1","number":41,"status":"completed","total":100,"customerName":"","cashier":{"name":"Bo"},
                "createdAt":"2026-05-01T10:00:00Z","items":[{"id":"i1","variantId":"v1","quantity":1,"total":100,"productName":"Aster"}],
                "payments":[{"paymentMethodId":"cash","amount":100}]})")));

        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<sales::SaleDetailScreen> card = new sales::SaleDetailScreen("s1", env.store);
        card->setFixedWidth(460);
        layout->addWidget(card);
        layout->addStretch(1);
        window.resize(1280, 800);
        window.show();
        QTRY_VERIFY(card->sale().has_value() && card->layoutShown() == sales::DetailLayout::card);
        QTRY_VERIFY(DemoShopEnv::textsIn(card).contains(core::tr("no_customer")));

        auto* menuButton = card->findChild<QToolButton*>("menu");
        QVERIFY(menuButton);
        menuButton->click();  // returns at once: no nested loop
        QPointer<QMenu> menu;
        QTRY_VERIFY((menu = card->findChild<QMenu*>("saleMenu")) && menu->isVisible());
        QStringList labels;
        for (QAction* a : menu->actions()) labels << a->text();
        QCOMPARE(labels, (QStringList{core::tr("print_receipt"), core::tr("return_goods"), core::tr("exchange")}));
        delete card;  // the card goes while its menu is open
        QVERIFY(!menu);

        card = new sales::SaleDetailScreen("s1", env.store);
        card->setFixedWidth(460);
        layout->insertWidget(0, card);
        card->show();
        QTRY_VERIFY(card->sale().has_value() && card->layoutShown() == sales::DetailLayout::card);
        card->findChild<QToolButton*>("menu")->click();
        QTRY_VERIFY((menu = card->findChild<QMenu*>("saleMenu")) && menu->isVisible());
        menu->actions().first()->trigger();  // print: no printer here
        QTRY_COMPARE(toastText(&window), core::tr("no_printer"));

        // The phone layout's summary: the cashier, no empty customer.
        QWidget phoneWindow;
        auto* phoneLayout = new QVBoxLayout(&phoneWindow);
        phoneLayout->setContentsMargins(0, 0, 0, 0);
        auto* phone = new sales::SaleDetailScreen("s1", env.store);
        phoneLayout->addWidget(phone);
        phoneWindow.resize(420, 800);
        phoneWindow.show();
        QTRY_VERIFY(phone->sale().has_value() && phone->layoutShown() == sales::DetailLayout::phone);
        QTRY_VERIFY(DemoShopEnv::textsIn(phone).join('\n').contains(core::tr("cashier") + core::colon() + "Bo"));
        const QStringList texts = DemoShopEnv::textsIn(phone);
        for (const QString& text : texts) QVERIFY2(!text.contains(core::tr("customer") + core::colon()), qPrintable(text));
    }

    // The list keeps its place: a store notification that changes nothing
    // it shows (each sync, each flush) and a load with the same answer do
    // not rebuild it; a new queued sale rebuilds it at the same scroll
    // position.
    void salesListKeepsItsPlace()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)});
        QJsonArray list;
        for (int i = 0; i < 50; ++i)
            list.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)}, {"number", 100 + i}, {"status", "completed"},
                                    {"total", 100}, {"createdAt", "2026-05-01T10:00:00Z"}});
        env.server->on("GET", "/api/v1/sales", FakeReply::json(QJsonObject{{"data", list}}));
        env.startSynced();

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new kit::Navigator(&window);
        layout->addWidget(navigator);
        auto* screen = new sales::SalesScreen(env.store);
        (void)navigator->push(new kit::SplitView(screen, 460));
        window.resize(420, 600);
        window.show();
        QTRY_VERIFY(screen->sales().has_value() && !screen->showsTable());
        auto* scroll = screen->findChild<QScrollArea*>("salesList");
        // Rows are made as the reader scrolls down to them.
        QTRY_VERIFY(([&] {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return scroll->verticalScrollBar()->maximum() > 1000;
        }()));
        scroll->verticalScrollBar()->setValue(900);
        QWidget* body = scroll->widget();

        Q_EMIT env.store->changed();
        runTask(env.store->sync());
        runTask(screen->load());
        QTest::qWait(50);
        QCOMPARE(scroll->widget(), body);
        QCOMPARE(scroll->verticalScrollBar()->value(), 900);

        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), QJsonObject{{"total", 10}}));
        QTRY_VERIFY(scroll->widget() != body);
        QTRY_COMPARE(visibleCount(screen, "queuedRow"), 1);
        QCOMPARE(scroll->verticalScrollBar()->value(), 900);
        delete navigator;
    }

    // The first page asks what the offline warm-up keeps, with and without a
    // location; later pages and a search say so; a blank search is none.
    void salesListQuery_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("page");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("first page") << "L1" << "" << 1 << QVariantMap{{"limit", 50}, {"locationId", "L1"}};
        QTest::newRow("no location") << "" << "" << 1 << QVariantMap{{"limit", 50}};
        QTest::newRow("third page") << "L1" << "" << 3 << QVariantMap{{"limit", 50}, {"locationId", "L1"}, {"page", 3}};
        QTest::newRow("search") << "L1" << " 1107 " << 1 << QVariantMap{{"limit", 50}, {"locationId", "L1"}, {"search", "1107"}};
        QTest::newRow("blank search") << "L1" << "   " << 2 << QVariantMap{{"limit", 50}, {"locationId", "L1"}, {"page", 2}};
    }
    void salesListQuery()
    {
        QFETCH(QString, location);
        QFETCH(QString, search);
        QFETCH(int, page);
        QFETCH(QVariantMap, expected);
        QCOMPARE(sales::salesListQuery(location, search, page), expected);
        if (page != 1 || !search.trimmed().isEmpty()) return;
        for (const auto& warm : core::Offline::firstPass(QDateTime::currentDateTime(), false, location)) {
            if (warm.path != QLatin1String("/sales")) continue;
            QVariantMap asked;
            for (const auto& [key, value] : warm.query) asked.insert(key, value);
            QCOMPARE(asked.keys(), expected.keys());
            for (const QString& key : expected.keys()) QCOMPARE(asked.value(key).toString(), expected.value(key).toString());
            return;
        }
        QFAIL("the warm-up keeps no sales list");
    }

    // A sale that came in between two pages is held once.
    void appendSalesKeepsEachSaleOnce()
    {
        const auto sale = [](const char* id) { return QJsonObject{{"id", id}}; };
        const auto ids = [](const QList<QJsonObject>& list) {
            QStringList out;
            for (const QJsonObject& s : list) out << s.value("id").toString();
            return out;
        };
        QCOMPARE(ids(sales::appendSales({sale("a"), sale("b")}, {sale("b"), sale("c"), sale("c")})), QStringList({"a", "b", "c"}));
        QCOMPARE(ids(sales::appendSales({}, {sale("x")})), QStringList({"x"}));
    }

    // A shop with 120 sales: the table and the phone list page on as the
    // reader scrolls down until every sale is reachable; a receipt number
    // far down is found by asking the server; a search that finds nothing
    // says so; clearing it brings the list back.
    void salesListPagesAndSearches()
    {
        storetest::StoreEnv env;
        servePagedSales(env, 120);
        env.server->clearLog();

        QWidget window;
        kit::Navigator* navigator = nullptr;
        auto* screen = showSalesTable(window, env.store, navigator);
        QTRY_VERIFY(screen->sales().has_value() && screen->showsTable());
        QCOMPARE(screen->sales()->size(), 50);
        QVERIFY(screen->hasMore());
        QList<RecordedRequest> asked = env.server->requests("GET", "/api/v1/sales");
        QCOMPARE(asked.size(), 1);
        QVERIFY(!asked.first().query.hasQueryItem("page"));

        // Scrolled to the end again and again: the pages come, each once.
        auto* rows = screen->findChild<QScrollArea*>("tableRows");
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
            return screen->sales()->size() == 120;
        }()), KESTROVA_TRY_TIMEOUT);
        QTRY_VERIFY(!screen->hasMore());
        QCOMPARE(screen->pagesLoaded(), 3);
        asked = env.server->requests("GET", "/api/v1/sales");
        QStringList pages;
        for (const RecordedRequest& r : asked) pages << r.query.queryItemValue("page");
        QCOMPARE(pages, QStringList({"", "2", "3"}));
        // Every sale is reachable: at the end, the table shows the last one.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
            return visibleRows(screen).size() == 120;
        }()), KESTROVA_TRY_TIMEOUT);
        QCOMPARE(qobject_cast<kit::TextLine*>(visibleRows(screen).last()->cellWidget(0))->text(), QStringLiteral("1119"));

        // A receipt number of the last page.
        QTest::keyClicks(screen->searchField(), "1117");
        QTRY_COMPARE(visibleRows(screen).size(), 1);
        QCOMPARE(screen->sales()->first().value("id").toString(), QStringLiteral("s117"));
        QCOMPARE(env.server->requests("GET", "/api/v1/sales").last().query.queryItemValue("search"), QStringLiteral("1117"));
        QVERIFY(!screen->hasMore());

        screen->setSearch("9999");
        QTRY_VERIFY(screen->sales()->isEmpty());
        QTRY_VERIFY(DemoShopEnv::textsIn(screen).contains(core::tr("not_found")));
        QVERIFY(!DemoShopEnv::textsIn(screen).contains(core::tr("no_sales")));

        screen->setSearch(QString());
        QTRY_COMPARE(screen->sales()->size(), 50);
        QVERIFY(screen->hasMore());

        // The phone list pages on as well.
        window.resize(420, 860);
        QTRY_VERIFY(!screen->showsTable());
        auto* list = screen->findChild<QScrollArea*>("salesList");
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            return screen->sales()->size() == 120 && visibleCount(screen, "saleRow") == 120;
        }()), KESTROVA_TRY_TIMEOUT);
        delete navigator;
    }

    // New sales while two pages are held: the first page loaded again
    // brings them, pages on until it meets the sales held (more than a page
    // of new ones), and every sale held stays, those pushed off the first
    // page too, once each and in order. More new sales than the pages held
    // start the list again from its first page. Paging on then passes the
    // pages of sales already held and reaches every sale, each once.
    void reloadKeepsEverySaleHeld_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("heldAfter");
        QTest::newRow("a few") << 3 << 103;
        QTest::newRow("a page") << 50 << 150;
        QTest::newRow("more than a page") << 60 << 160;
        QTest::newRow("more than the pages held") << 150 << 100;
    }
    void reloadKeepsEverySaleHeld()
    {
        QFETCH(int, added);
        QFETCH(int, heldAfter);
        storetest::StoreEnv env;
        std::shared_ptr<PagedSales> paged = servePagedSales(env, 120);
        QWidget window;
        kit::Navigator* navigator = nullptr;
        auto* screen = showSalesTable(window, env.store, navigator);
        QTRY_VERIFY(screen->sales().has_value() && screen->sales()->size() == 50);
        pageOn(screen, 2);
        QCOMPARE(screen->sales()->size(), 100);

        for (int i = 0; i < added; ++i) paged->all.prepend(pagedSale(QStringLiteral("new%1").arg(i), 2000 + i));
        runTask(screen->load());
        QCOMPARE(idsOf(*screen->sales()), idsOf(paged->all.mid(0, heldAfter)));
        QCOMPARE(screen->pagesLoaded(), 2);
        QVERIFY(screen->hasMore());

        QTRY_VERIFY(([&] {
            if (screen->hasMore() && !screen->loading()) runTask(screen->loadMore());
            return !screen->hasMore();
        }()));
        QCOMPARE(idsOf(*screen->sales()), idsOf(paged->all));
        delete navigator;
    }

    // A later page answered empty (the cache's answer offline) is not
    // passed and ends the paging only until a first page says there is
    // more: then every sale is reached, each once.
    void emptyPageDoesNotEndThePaging()
    {
        storetest::StoreEnv env;
        std::shared_ptr<PagedSales> paged = servePagedSales(env, 120);
        QWidget window;
        kit::Navigator* navigator = nullptr;
        auto* screen = showSalesTable(window, env.store, navigator);
        QTRY_VERIFY(screen->sales().has_value() && screen->sales()->size() == 50);
        paged->emptyLaterPages = 1;
        runTask(screen->loadMore());
        QCOMPARE(screen->sales()->size(), 50);
        QCOMPARE(screen->pagesLoaded(), 1);
        QVERIFY(!screen->hasMore());

        runTask(screen->load());
        QVERIFY(screen->hasMore());
        pageOn(screen, 3);
        QCOMPARE(idsOf(*screen->sales()), idsOf(paged->all));
        QVERIFY(!screen->hasMore());
        delete navigator;
    }

    // A server that answers every page with the first (it knows no pages):
    // the pages of sales held are passed a few at most, then the paging
    // ends.
    void repeatedPagesEndThePaging()
    {
        storetest::StoreEnv env;
        std::shared_ptr<PagedSales> paged = servePagedSales(env, 120);
        QWidget window;
        kit::Navigator* navigator = nullptr;
        auto* screen = showSalesTable(window, env.store, navigator);
        QTRY_VERIFY(screen->sales().has_value() && screen->sales()->size() == 50);
        paged->firstPageOnly = true;
        env.server->clearLog();
        runTask(screen->loadMore());
        QVERIFY(!screen->hasMore());
        QCOMPARE(idsOf(*screen->sales()), idsOf(paged->all.mid(0, 50)));
        QCOMPARE(env.server->requests("GET", "/api/v1/sales").size(), 2);
        delete navigator;
    }

    // The list layout has the search too (narrow, and wide while a sale
    // waits): a receipt far down is found on the server, and clearing the
    // search brings the list back. One text for both layouts.
    void listLayoutSearches_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("queued");
        QTest::newRow("narrow") << 420 << false;
        QTest::newRow("wide, a sale waiting") << 1400 << true;
    }
    void listLayoutSearches()
    {
        QFETCH(int, width);
        QFETCH(bool, queued);
        storetest::StoreEnv env;
        servePagedSales(env, 120);
        if (queued) {
            env.server->on("POST", "/api/v1/sales", FakeReply::close());
            runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), QJsonObject{{"total", 10}}));
            QCOMPARE(env.store->outbox().size(), 1);
        }
        QWidget window;
        kit::Navigator* navigator = nullptr;
        auto* screen = showSalesTable(window, env.store, navigator);
        window.resize(width, 860);
        QTRY_VERIFY(screen->sales().has_value() && !screen->showsTable());
        kit::ToolbarSearch* field = screen->searchField();
        QTRY_VERIFY(field->isVisible());
        QCOMPARE(field->placeholderText(), core::tr("search_sales"));

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), "1117");
        QTRY_COMPARE(idsOf(*screen->sales()), QStringList({"s117"}));
        QCOMPARE(env.server->requests("GET", "/api/v1/sales").last().query.queryItemValue("search"), QStringLiteral("1117"));
        QTRY_COMPARE(visibleCount(screen, "saleRow"), 1);
        QVERIFY(DemoShopEnv::textsIn(screen).contains("1117"));
        if (!queued) testsupport::grabToPng(&window, "sales_narrow_search_ru");

        // Wide again with nothing waiting: the table's search holds the same
        // text, and the typing goes on in it.
        if (queued) {
            env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"x1"})"), 201));
            env.flushOut();
        } else {
            window.resize(1400, 860);
        }
        QTRY_VERIFY(screen->showsTable());
        QCOMPARE(screen->searchField()->text(), QStringLiteral("1117"));
        QTRY_COMPARE(QApplication::focusWidget(), screen->searchField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTRY_VERIFY(screen->sales()->size() > 1 && !screen->loading());
        QCOMPARE(env.server->requests("GET", "/api/v1/sales").last().query.queryItemValue("search"), QStringLiteral("111"));
        delete navigator;
    }

    // The phone list makes its rows as the reader scrolls to them, and
    // nothing while it is covered by another page: a sale queued meanwhile
    // shows once the list is shown again.
    void listRowsAreMadeAsNeeded()
    {
        storetest::StoreEnv env;
        servePagedSales(env, 120);
        QWidget window;
        kit::Navigator* navigator = nullptr;
        auto* screen = showSalesTable(window, env.store, navigator);
        window.resize(420, 700);
        QTRY_VERIFY(screen->sales().has_value() && !screen->showsTable());
        pageOn(screen, 3);
        QCOMPARE(screen->sales()->size(), 120);
        QTRY_VERIFY(listRowsMade(screen) > 0);
        QVERIFY2(listRowsMade(screen) < 60, qPrintable(QString::number(listRowsMade(screen))));
        auto* list = screen->findChild<QScrollArea*>("salesList");
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            return visibleCount(screen, "saleRow") == 120;
        }()), KESTROVA_TRY_TIMEOUT);

        // Covered by a pushed page: a queued sale changes nothing there.
        (void)navigator->push(new QWidget);
        QTRY_VERIFY(!screen->isVisible());
        QWidget* body = list->widget();
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), QJsonObject{{"total", 10}}));
        QCOMPARE(env.store->outbox().size(), 1);
        QCOMPARE(list->widget(), body);
        QVERIFY(!screen->findChild<QWidget*>("queuedRow"));

        navigator->pop();
        QTRY_VERIFY(screen->isVisible());
        QTRY_COMPARE(visibleCount(screen, "queuedRow"), 1);
        delete navigator;
    }

    // The "returns" chip of a shop whose returned sales are all on its last
    // page: the few rows shown leave nothing to scroll, so the next pages
    // come by themselves until the returned sales are listed.
    void salesFilterReachesLaterPages()
    {
        storetest::StoreEnv env;
        servePagedSales(env, 120, 110);

        QWidget window;
        kit::Navigator* navigator = nullptr;
        auto* screen = showSalesTable(window, env.store, navigator);
        QTRY_VERIFY(screen->sales().has_value() && screen->showsTable());
        QCOMPARE(screen->sales()->size(), 50);

        screen->setFilter("returns");
        QTRY_COMPARE(visibleRows(screen).size(), 10);
        QTRY_VERIFY(!screen->hasMore());
        QCOMPARE(screen->pagesLoaded(), 3);
        delete navigator;
    }

    // The phone list with one queued sale and one queued shift closing: the
    // heading counts 2, one row; a refused sale retried, another dismissed
    // after the question.
    void queuedAndRefused()
    {
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{storetest::StoreEnv::product("1", "Aster", 10)}, storetest::obj(R"({"shiftsEnabled":true})"));
        env.server->on("GET", "/api/v1/sales", FakeReply::json(QJsonObject{{"data", QJsonArray{storetest::obj(
                                                                               R"({"id":"s1","number":41,"status":"completed","total":100,"customerName":"Ann","createdAt":"2026-05-01T10:00:00Z"})")}}}));
        env.server->on("POST", "/api/v1/shifts/open", FakeReply::json(storetest::obj(R"({"id":"sh1","status":"open"})"), 201));
        env.startSynced();
        runTask(env.store->openShift(0));
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), QJsonObject{{"total", 100}, {"lines", QJsonArray{"Aster × 1"}}}));
        (void)runTask(env.store->closeShift(0));
        QCOMPARE(env.store->outbox().size(), 2);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new kit::Navigator(&window);
        layout->addWidget(navigator);
        auto* screen = new sales::SalesScreen(env.store);
        (void)navigator->push(new kit::SplitView(screen, 460));
        window.resize(1280, 800);
        window.show();
        QTRY_VERIFY(screen->sales().has_value());
        QVERIFY(!screen->showsTable());  // something waits: the list on a wide window too
        const QStringList texts = DemoShopEnv::textsIn(&window);
        QVERIFY(texts.contains(core::tr("queued") + " (2)"));
        QCOMPARE(visibleCount(screen, "queuedRow"), 1);
        QVERIFY(texts.contains("41 · Ann"));
        testsupport::grabToPng(&window, "sales_queued_ru");

        // Sent: the table comes back.
        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"s2"})"), 201));
        env.server->on("POST", "/api/v1/shifts/sh1/close", FakeReply::json(storetest::obj(R"({"id":"sh1","status":"closed"})")));
        env.flushOut();
        QVERIFY(env.store->outbox().isEmpty());
        QTRY_VERIFY(screen->showsTable());

        // Two refused sales.
        env.server->on("POST", "/api/v1/sales", FakeReply::error(422, "Out of stock"));
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 2), QJsonObject{{"total", 200}}));
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 3), QJsonObject{{"total", 300}}));
        QTRY_COMPARE(env.store->rejected().size(), 2);
        QTRY_COMPARE(visibleCount(screen, "rejectedRow"), 2);
        QVERIFY(DemoShopEnv::textsIn(&window).contains("Out of stock"));
        testsupport::grabToPng(&window, "sales_refused_ru");

        // Retried: accepted now.
        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"s3"})"), 201));
        const QString first = env.store->rejected().first().value("clientId").toString();
        QVERIFY(shown<QPushButton>(screen, "retry"));
        shown<QPushButton>(screen, "retry")->click();
        QTRY_COMPARE(env.store->rejected().size(), 1);
        QTRY_VERIFY(env.store->outbox().isEmpty());
        QVERIFY(env.postedSales().contains(first));

        // Dismissed: only after the question; "cancel" keeps it.
        QVERIFY(shown<QPushButton>(screen, "dismiss"));
        shown<QPushButton>(screen, "dismiss")->click();
        kit::ConfirmDialog* question = nullptr;
        QTRY_VERIFY((question = visible<kit::ConfirmDialog>(&window)));
        QCOMPARE(question->titleLabel()->text(), core::tr("rejected"));
        QCOMPARE(question->confirmButton()->text(), core::tr("delete"));
        QCOMPARE(question->messageLabel()->text(), core::tr("fl_held_device_only"));
        testsupport::grabToPng(&window, "sales_dismiss_question_ru");
        question->cancelButton()->click();
        QTRY_VERIFY(!visible<kit::ConfirmDialog>(&window));
        QCOMPARE(env.store->rejected().size(), 1);
        QVERIFY(shown<QPushButton>(screen, "dismiss"));
        shown<QPushButton>(screen, "dismiss")->click();
        QTRY_VERIFY((question = visible<kit::ConfirmDialog>(&window)));
        question->confirmButton()->click();
        QTRY_VERIFY(env.store->rejected().isEmpty());
        QTRY_VERIFY(screen->showsTable());

        // A closing the server refused: dismissing it loses the cash counted
        // at that closing, and the question says so.
        env.server->on("POST", "/api/v1/shifts/open", FakeReply::json(storetest::obj(R"({"id":"sh2","status":"open"})"), 201));
        runTask(env.store->openShift(0));
        env.server->on("POST", "/api/v1/sales", FakeReply::close());
        runTask(env.store->addSale(storetest::StoreEnv::sale("v1", 1), QJsonObject{{"total", 100}}));
        (void)runTask(env.store->closeShift(500));
        env.server->on("POST", "/api/v1/sales", FakeReply::json(storetest::obj(R"({"id":"s4"})"), 201));
        env.server->on("POST", "/api/v1/shifts/sh2/close", FakeReply::error(422, "Shift is already closed"));
        env.flushOut();
        QTRY_COMPARE(env.store->rejected().size(), 1);
        QTRY_VERIFY(shown<QPushButton>(screen, "dismiss"));
        shown<QPushButton>(screen, "dismiss")->click();
        QTRY_VERIFY((question = visible<kit::ConfirmDialog>(&window)));
        QCOMPARE(question->messageLabel()->text(), core::tr("rejected_close_dismiss"));
        testsupport::grabToPng(&window, "sales_dismiss_closing_ru");
        question->confirmButton()->click();
        QTRY_VERIFY(env.store->rejected().isEmpty());
        delete navigator;
    }
};

KESTROVA_TEST(SalesScreensTest)
#include "test_sales_screens.moc"
