// The purchasing screens driven against the development server's demo shop:
// what they show and send, receiving an order in dollars into stock, the
// supplier ledger and its statement, and pictures of them wide and narrow in
// Russian and Arabic.

#include "test_registry.h"
#include "auth_fixture.h"
#include "shell_fixture.h"

#include "purchasing/feature.h"
#include "purchasing/filtered_rows.h"
#include "purchasing/purchase_form_screen.h"
#include "purchasing/purchase_order.h"
#include "purchasing/purchase_screen.h"
#include "purchasing/purchases_screen.h"
#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_payment.h"
#include "purchasing/supplier_model.h"
#include "purchasing/supplier_screen.h"
#include "purchasing/suppliers_screen.h"

#include "core/api_client.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "demo_screens.h"
#include "dev_server.h"
#include "fake_platform.h"
#include "kit/button.h"
#include "kit/date_picker.h"
#include "kit/facts.h"
#include "kit/layout.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/pager.h"
#include "kit/pills.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toast.h"
#include "run_task.h"
#include "screens.h"
#include "shell/feature_registry.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <optional>

using namespace purchasing;
using kit::Navigator;
using kit::Route;

namespace {

// The text is looked up in the language of the moment, so a test has to call setLanguage before it
// builds its expected texts.
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// Every text a widget tree shows through labels and kit text lines.
QStringList shownTexts(QWidget* root)
{
    // Visibility is taken relative to the root, which leaves out hidden parts but doesn't require
    // the window itself to be shown. The result is ordered by kind of widget, labels first and
    // pills last, not by place on the screen.
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root)) out << l->text();
    for (kit::TextLine* l : root->findChildren<kit::TextLine*>())
        if (l->isVisibleTo(root)) out << l->text();
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisibleTo(root)) out << b->text();
    for (kit::Pill* p : root->findChildren<kit::Pill*>())
        if (p->isVisibleTo(root)) out << p->text();
    return out;
}

// Looks for a part of a text, so a short needle may be found inside a longer number or name. Pass
// enough of the text to be unambiguous.
bool shows(QWidget* root, const QString& needle)
{
    for (const QString& s : shownTexts(root))
        if (s.contains(needle)) return true;
    return false;
}

// No text looks like an untranslated key ("sk_debt", "po_draft", ...).
void noRawKeys(QWidget* root)
{
    // Matches a whole text of lower-case letters and digits with at least one underscore in it.
    // Codes such as "USD" and single words such as "cash" don't match, so a key without an
    // underscore would go unnoticed.
    static const QRegularExpression key(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
    // A failure here ends just this helper. The calling test is marked as failed but runs on.
    for (const QString& s : shownTexts(root)) QVERIFY2(!key.match(s).hasMatch(), qPrintable("raw key: " + s));
}

using Host = testsupport::DemoScreenHost;

// The table rows of that name shown in the widget, from the top.
QList<kit::TableRowTile*> visibleTiles(QWidget* root, const char* name)
{
    QList<kit::TableRowTile*> rows;
    for (kit::TableRowTile* row : root->findChildren<kit::TableRowTile*>(QLatin1String(name)))
        if (row->isVisibleTo(root)) rows << row;
    // Children are found in the order of the object tree, which says nothing about their place.
    // Sorting by height within the root gives the order a user sees.
    std::sort(rows.begin(), rows.end(), [root](QWidget* a, QWidget* b) { return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y(); });
    return rows;
}

}  // namespace

// Drives real screens against one demo server that lives as long as the class. Qt runs the slots
// in the order they are declared, and what one of them changes on the server is there for the
// next, so the tests that count the demo's orders stand before the one that saves a new order. A
// test that adds data and doesn't want to leave it behind removes it through a scope guard.
// Waiting is done with QTRY macros and signal spies, because the screens load through the event
// loop.
class PurchasingScreensTest : public QObject {
    Q_OBJECT
    testsupport::DemoScreensEnv env;
    // Counts how often a screen asked the store to synchronise. The tests compare it with an
    // earlier value, as it is never set back.
    int syncs = 0;

    static void setLanguage(const QString& lang) { testsupport::setScreenLanguage(lang); }
    // Read from the server's own data and not from a screen, so it proves that a receipt really
    // arrived there.
    double stock(const QString& variant) const { return env.server->api().stockOf("org-demo", variant, "loc-main"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(env.start());
        QCOMPARE(core::Session::instance().locationId(), QString("loc-main"));
        // Takes the place of the store feature: the synchronisation just counts, there are two
        // locations, and shifts are enabled. The lambda keeps a pointer to this object.
        setStoreLink(StoreLink{.sync = [this]() -> QCoro::Task<> {
                                   ++syncs;
                                   co_return;
                               },
                               .shiftsEnabled = [] { return true; },
                               .locations = [] {
                                   return QList<QJsonObject>{QJsonObject{{"id", "loc-main"}, {"name", "Main shop, Yunusabad"}},
                                                             QJsonObject{{"id", "loc-chilanzar"}, {"name", "Chilanzar kiosk"}}};
                               },
                               .byVariant = [](const QString& id) -> core::ItemPtr {
                                   // These are the two variants the form tests open with. Other
                                   // ids give a null item.
                                   if (id == "var-008-1") return std::make_shared<core::Item>(core::Item{.variantId = id, .name = "Peony", .variantName = "Sarah Bernhardt"});
                                   if (id == "var-001-2") return std::make_shared<core::Item>(core::Item{.variantId = id, .name = "Rose Freedom", .variantName = "Red, 70 cm"});
                                   return nullptr;
                               }});
    }
    void init() { setLanguage(QStringLiteral("ru")); }
    void cleanupTestCase()
    {
        // The link goes first, because its lambdas refer to this object and must not be called
        // once the test is over.
        setStoreLink(std::nullopt);
        env.stop();
    }

    // The tabs come from the feature.
    void registersTabs()
    {
        purchasing::registerFeature();
        QVERIFY(!shell::features::isPlaceholder("purchases"));
        QVERIFY(!shell::features::isPlaceholder("suppliers"));
        // The screen is made without a parent here, so the smart pointer has to delete it.
        std::unique_ptr<QWidget> tab(shell::features::tabScreen("purchases", {}));
        QVERIFY(qobject_cast<PurchasesScreen*>(tab.get()));
    }

    void purchasesPhone_data() { testsupport::languageRows(); }
    void purchasesPhone()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        auto* screen = new PurchasesScreen;
        // The width decides the layout: at 420 the screen is the phone list, and at 1360 it holds
        // the desktop view that desktop() returns.
        Host host(screen, 420, 860);
        QTRY_VERIFY(!screen->loading() && screen->rowWidgets().size() >= 6);
        QVERIFY(!screen->wide());
        // The demo's orders all fit on the first page, so the counts below are complete.
        QVERIFY(!screen->hasMore());
        // The dollar order shows its total in dollars. (Rows added to a shown
        // list appear on a later pass of the event loop.)
        QTRY_VERIFY2(shows(screen, "PO-00099 · Holland Bloom B.V."), qPrintable(shownTexts(screen).join(" | ")));
        QVERIFY(shows(screen, core::formatMoney(170, "USD")));
        QVERIFY(shows(screen, text("po_partial")));
        noRawKeys(screen);
        testsupport::grabToPng(host.window.get(), "purchases_phone_" + lang);

        screen->setStatus("draft");
        // Both conditions are needed. The list may still hold the earlier rows right after the
        // call, and the size alone could match before loading has ended.
        QTRY_VERIFY(!screen->loading() && screen->rows().size() == 2);
        for (const QJsonObject& r : screen->rows()) QCOMPARE(r.value("status").toString(), QString("draft"));
        screen->setStatus("canceled");
        QTRY_VERIFY(!screen->loading() && screen->rows().size() == 1);
    }

    // The phone's status chips: the lit chip is the status the list holds,
    // after each tap.
    void purchasesPhoneChipsShowTheirStatus_data()
    {
        QTest::addColumn<QStringList>("taps");  // statuses; empty for "all"
        QTest::addColumn<QString>("lit");
        QTest::addColumn<int>("count");  // -1: every order
        QTest::newRow("as opened") << QStringList{} << QString() << -1;
        QTest::newRow("draft") << QStringList{"draft"} << "draft" << 2;
        QTest::newRow("canceled") << QStringList{"canceled"} << "canceled" << 1;
        QTest::newRow("draft, all") << QStringList{"draft", ""} << QString() << -1;
        // A second tap on the lit chip keeps the filter and doesn't switch it off.
        QTest::newRow("draft twice") << QStringList{"draft", "draft"} << "draft" << 2;
    }
    void purchasesPhoneChipsShowTheirStatus()
    {
        QFETCH(QStringList, taps);
        QFETCH(QString, lit);
        QFETCH(int, count);
        auto* screen = new PurchasesScreen;
        Host host(screen, 420, 860);
        QTRY_VERIFY(!screen->loading() && screen->rowWidgets().size() >= 6);
        // The number of orders with no filter, which a count of -1 in the table stands for.
        const qsizetype every = screen->rows().size();
        // Looked up anew at each use, so that a chip row made again by the screen is found and no
        // old pointer is kept.
        const auto chips = [screen] { return screen->findChild<kit::FilterChips*>("statusChips"); };
        QVERIFY(chips());
        // Chip 0 stands for all orders, and the statuses follow in their own order. An empty
        // status gives 0, the first status 1.
        const auto chipOf = [](const QString& status) { return status.isEmpty() ? 0 : int(statuses().indexOf(status)) + 1; };
        for (const QString& status : taps) {
            QTest::mouseClick(chips()->chip(chipOf(status)), Qt::LeftButton);
            QTRY_VERIFY(!screen->loading() && screen->status() == status);
        }
        // Checks the lit chip and also that no other chip is lit.
        for (int i = 0; i < chips()->chipCount(); ++i) QCOMPARE(chips()->chip(i)->isSelected(), i == chipOf(lit));
        QCOMPARE(screen->rows().size(), count < 0 ? every : count);
        QTRY_COMPARE(screen->rowWidgets().size(), screen->rows().size());
        for (const QJsonObject& r : screen->rows())
            if (!lit.isEmpty()) QCOMPARE(r.value("status").toString(), lit);
    }

    // The desktop's period, supplier and status dropdowns, chosen from their
    // menus: each shows the choice the table and its count use.
    void purchasesDesktopDropdownsShowTheirChoice_data()
    {
        // A choice is the dropdown's object name and the index of the entry in its menu. In the
        // status and supplier menus entry 0 means "all".
        QTest::addColumn<QStringList>("choices");  // "dropdown:entry"
        QTest::newRow("as opened") << QStringList{};
        // Most rows choose this period first, so that the demo's older orders are in the table
        // when the other filters are tried.
        QTest::newRow("period: all") << QStringList{"period:3"};
        QTest::newRow("period: all, then previous month") << QStringList{"period:3", "period:1"};
        QTest::newRow("status: draft") << QStringList{"period:3", "statusFilter:1"};
        QTest::newRow("status: received, then all") << QStringList{"period:3", "statusFilter:4", "statusFilter:0"};
        QTest::newRow("supplier: the second") << QStringList{"period:3", "supplierFilter:2"};
        QTest::newRow("supplier and status") << QStringList{"period:3", "supplierFilter:1", "statusFilter:4"};
    }
    void purchasesDesktopDropdownsShowTheirChoice()
    {
        QFETCH(QStringList, choices);
        auto* screen = new PurchasesScreen;
        Host host(screen, 1360, 860);
        QTRY_VERIFY(screen->desktop());
        PurchasesPc* pc = screen->desktop();
        QTRY_VERIFY(!pc->loading() && pc->suppliers().size() >= 2);
        const auto dropdown = [pc](const QString& name) { return pc->findChild<kit::ToolbarDropdown*>(name); };
        // The period's opening text is taken from the widget, the other two from their
        // translations. Each label is replaced in the loop when its dropdown is used.
        QHash<QString, QString> labels{{"period", dropdown("period")->label()->text()},
                                       {"supplierFilter", text("sk_all_suppliers")},
                                       {"statusFilter", text("sk_all_statuses")}};
        QHash<QString, int> chosen{{"period", 0}, {"supplierFilter", 0}, {"statusFilter", 0}};
        for (const QString& choice : choices) {
            const QString name = choice.section(':', 0, 0);
            const int entry = choice.section(':', 1).toInt();
            kit::ToolbarDropdown* filter = dropdown(name);
            QVERIFY2(filter, qPrintable(name));
            // Waiting for the end of loading alone could succeed before the new request has begun.
            // A higher count shows that the choice did start one.
            const int loads = pc->loadsStarted();
            QTest::mouseClick(filter, Qt::LeftButton);
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            QAction* action = menu->actions().at(entry);
            // The text is read before the click, while the menu is open. It is what the dropdown
            // must show afterwards.
            labels[name] = action->text();
            chosen[name] = entry;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QTRY_VERIFY(pc->loadsStarted() > loads && !pc->loading());
        }
        QTest::qWait(20);
        for (auto it = labels.constBegin(); it != labels.constEnd(); ++it)
            QCOMPARE(dropdown(it.key())->label()->text(), it.value());

        // The list repeats the order of the period menu, so that a menu index can be turned into a
        // period. An entry added to that menu has to be added here too.
        const Period period = QList<Period>{Period::month, Period::prev, Period::quarter, Period::all}.at(chosen["period"]);
        // The menu has "all" in front, so entry 2 is the supplier at index 1.
        const QString supplier = chosen["supplierFilter"] ? pc->suppliers().at(chosen["supplierFilter"] - 1).value("id").toString() : QString();
        const QString status = chosen["statusFilter"] ? statuses().at(chosen["statusFilter"] - 1) : QString();
        // The expected rows come from asking the server the same question directly. The test
        // therefore doesn't depend on the day it runs, which decides what falls into a month.
        const QJsonValue answer = testsupport::runTask(core::Api::instance().get(
            "/purchase-orders", desktopQuery("loc-main", status, supplier, QString(), period, QDate::currentDate())));
        QStringList expected;
        for (const QJsonValue& r : answer.toObject().value("data").toArray()) expected << r.toObject().value("id").toString();
        QStringList shown;
        for (const QJsonObject& r : pc->rows()) shown << r.value("id").toString();
        // Compares the ids in order, so a table that sorts the answer differently fails as well.
        QCOMPARE(shown, expected);
        QCOMPARE(pc->findChild<kit::PagerFooter*>("footer")->label()->text(),
                 text("sk_po_count").replace("{n}", QString::number(expected.size())));
    }

    // Beside the open menu of a narrow desktop window the three filters
    // have less room than their widths: they go onto a second line rather
    // than lie over one another.
    void purchasesFiltersBesideTheMenu_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1030") << 1030;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1600") << 1600;
    }
    void purchasesFiltersBesideTheMenu()
    {
        QFETCH(int, width);
        setLanguage("ru");
        // The supplier list comes after the orders (as on a busy machine),
        // and the filters are made again with it: what is measured is the
        // bar made with the list, once laid out.
        bool suppliersLate = true;
        // Holds back the supplier list for as long as the flag is set, while other requests are
        // answered.
        env.server->held = [&suppliersLate](const QByteArray& method, const QString& path) {
            return suppliersLate && method == "GET" && path == "/api/v1/suppliers";
        };
        // The predicate refers to a local variable, and a failed check returns from the test
        // early. The guard takes it off the server in either case.
        const auto answerAll = qScopeGuard([this] { env.server->held = {}; });
        auto* screen = new PurchasesScreen;
        testsupport::BesideMenuHost host(screen, width, 800);
        QTRY_VERIFY(screen->desktop());
        PurchasesPc* pc = screen->desktop();
        QTRY_VERIFY(!pc->loading());
        QVERIFY(pc->suppliers().isEmpty());
        suppliersLate = false;
        // The filters are made again as the list is taken.
        QTRY_VERIFY(!pc->suppliers().isEmpty());
        // The places of the three filters, or what is wrong with them.
        QList<QRect> places;
        // Measures the three filters and returns what is wrong, or an empty text when all is well.
        // On success "places" holds the last measurement, which the check at the end uses.
        const auto placed = [pc, &places]() -> QString {
            places.clear();
            for (const char* name : {"period", "supplierFilter", "statusFilter"}) {
                auto* filter = pc->findChild<kit::ToolbarDropdown*>(QLatin1String(name));
                if (!filter || !filter->isVisible()) return QString::fromLatin1(name) + " not shown";
                const QRect place(filter->mapTo(pc, QPoint(0, 0)), filter->size());
                for (const QRect& other : std::as_const(places))
                    if (place.intersects(other)) return QString::fromLatin1(name) + " over another";
                // QRect::right() is the last column inside the rectangle, so a filter that just
                // fits ends at width - 1.
                if (place.right() >= pc->width()) return QString::fromLatin1(name) + " beyond the view";
                places << place;
            }
            return QString();
        };
        // The layout settles over several passes of the event loop, so measuring is repeated until
        // nothing is wrong or the time is up.
        QTRY_VERIFY2(placed().isEmpty(), qPrintable(placed()));
        // A wide window keeps them on one line.
        if (width >= 1600) QCOMPARE(places.first().top(), places.last().top());
    }

    void purchasesDesktop_data() { testsupport::languageRows(); }
    void purchasesDesktop()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        auto* screen = new PurchasesScreen;
        Host host(screen, 1360, 860);
        QTRY_VERIFY(screen->desktop());
        PurchasesPc* pc = screen->desktop();
        // Brings in the demo's older orders, which the period of the current month would hide.
        pc->setPeriod(Period::all);
        QTRY_VERIFY(!pc->loading() && pc->rows().size() >= 8);
        // The details of the selected order are loaded apart from the list, so the first card
        // needs its own wait.
        QTRY_VERIFY(pc->details().contains(pc->selectedId()));
        pc->pick("po-demo-2");
        QTRY_VERIFY(pc->details().contains("po-demo-2"));
        // The debts come with yet another request, and the card's debt can't be checked before
        // they are there.
        QTRY_VERIFY(pc->debts().contains("sup-102"));
        QVERIFY(pc->sideCard());
        // The card's money is in dollars, with the total in sum and the rate.
        auto* total = pc->sideCard()->findChild<kit::FactRow*>("totalFact");
        QVERIFY(total);
        // The goods of 240 and the extra costs of 65 together make 305 dollars.
        QCOMPARE(total->value()->text(), core::formatMoney(240 + 65, "USD"));
        auto* converted = pc->sideCard()->findChild<kit::FactRow*>("convertedFact");
        QVERIFY(converted);
        // The expected text goes through isolate like the one on the card. Without it the two
        // would differ although they look alike.
        QCOMPARE(converted->label()->text(), isolate("1 USD = 12 650 UZS"));
        QCOMPARE(converted->value()->text(), core::formatMoney(305.0 * 12650, "UZS"));
        const double debt = *pc->debts().value("sup-102");
        // The order in the shop's currency less what was paid: 3858250 - 3000000 = 858250.
        QCOMPARE(debt, 305.0 * 12650 - 3000000);
        QCOMPARE(pc->sideCard()->findChild<kit::FactRow*>("debtTotal")->value()->text(), core::formatMoney(debt, "UZS"));
        noRawKeys(pc);
        QTest::qWait(150);
        testsupport::grabToPng(host.window.get(), "purchases_desktop_" + lang);

        // An order without a supplier: no debt, the payment button disabled.
        pc->pick("po-demo-8");
        QTRY_VERIFY(pc->details().contains("po-demo-8"));
        QVERIFY(!pc->sideCard()->findChild<QWidget*>("supplierBox"));
        QVERIFY(!pc->sideCard()->findChild<kit::FactRow*>("debtFact"));
        auto* actions = pc->sideCard()->findChild<kit::CardActions*>("cardActions");
        QVERIFY(!actions->primaryButton()->isEnabled());

        // Typing within 350 ms sends one list request.
        const int before = pc->loadsStarted();
        QTest::keyClicks(pc->searchField(), "PO-0009");
        QTRY_VERIFY(pc->loadsStarted() == before + 1);
        // Longer than the typing delay, so a second request caused by one of the earlier keys
        // would have started by now.
        QTest::qWait(450);
        QCOMPARE(pc->loadsStarted(), before + 1);
        QTRY_VERIFY(!pc->loading());
        QStringList numbers;
        for (const QJsonObject& r : pc->rows()) numbers << r.value("number").toString();
        // "PO-0009" is contained in seven numbers, but not in PO-00100, which is the one that
        // disappears.
        QCOMPARE(numbers.join(","), QString("PO-00099,PO-00098,PO-00097,PO-00096,PO-00095,PO-00094,PO-00093"));
        // The table shows the answer's rows in its order, the chosen one selected.
        const auto tableNumbers = [pc] {
            // Reads the table from top to bottom and marks the selected row with a star, so that
            // one comparison covers content, order and selection.
            QStringList out;
            for (kit::TableRowTile* row : visibleTiles(pc, "purchaseRow")) {
                out << qobject_cast<kit::TextLine*>(row->cellWidget(0))->text();
                if (row->isSelected()) out.last() += "*";
            }
            return out.join(",");
        };
        // The star on PO-00093 shows that the order picked before the search is still selected
        // after it.
        QCOMPARE(tableNumbers(), QString("PO-00099,PO-00098,PO-00097,PO-00096,PO-00095,PO-00094,PO-00093*"));
        // These pointers are compared again after the search is cleared, to see whether the same
        // widgets are still in use.
        const QList<kit::TableRowTile*> found = visibleTiles(pc, "purchaseRow");
        // Back to every order: the rows of the orders shown already stay.
        pc->setSearch(QString());
        QTRY_VERIFY(!pc->loading() && pc->rows().size() == 8);
        QCOMPARE(tableNumbers(), QString("PO-00100,PO-00099,PO-00098,PO-00097,PO-00096,PO-00095,PO-00094,PO-00093*"));
        // The first row is PO-00100, which came back. From the second on, the very same widgets
        // have to be there, not new ones with equal text.
        QCOMPARE(visibleTiles(pc, "purchaseRow").mid(1), found);
        pc->pick("po-demo-2");
        QCOMPARE(tableNumbers(), QString("PO-00100,PO-00099,PO-00098,PO-00097,PO-00096*,PO-00095,PO-00094,PO-00093"));
        // Nothing found: the note in place of the rows, the count 0.
        pc->setSearch("no such order");
        QTRY_VERIFY(!pc->loading() && pc->rows().isEmpty());
        QVERIFY(visibleTiles(pc, "purchaseRow").isEmpty());
        auto* note = pc->findChild<QLabel*>("emptyText");
        QVERIFY(note && note->isVisibleTo(pc));
        QCOMPARE(note->text(), text("no_purchases"));
        // The count is 0 as well, so the footer isn't left with the number of the search before.
        QCOMPARE(pc->findChild<kit::PagerFooter*>("footer")->label()->text(), text("sk_po_count").replace("{n}", "0"));
    }

    // The counts of an order's goods name the unit their product is sold
    // by (the seeded peonies go by the stem): in the desktop card and in the
    // order's own lines.
    void orderGoodsNameTheirUnit()
    {
        // Finds the product that holds the variant in the server's data and takes its unit. The
        // result is empty when no product has that variant.
        const auto unitOf = [this](const QString& variantId) {
            for (const QJsonObject& p : env.server->api().rows("org-demo", "products"))
                for (const QJsonValue& v : p.value("variants").toArray())
                    if (v.toObject().value("id").toString() == variantId) return p.value("unit").toObject().value("name").toString();
            return QString();
        };
        const QString peony = unitOf("var-008-1");
        // The seeded unit has to differ from the general word for pieces. Otherwise the test would
        // pass on a screen that ignores the unit.
        QVERIFY(!peony.isEmpty() && peony != text("pcs"));
        const QString stated = "60 " + peony;

        auto* screen = new PurchasesScreen;
        Host host(screen, 1360, 860);
        QTRY_VERIFY(screen->desktop());
        PurchasesPc* pc = screen->desktop();
        pc->setPeriod(Period::all);
        QTRY_VERIFY(!pc->loading() && !pc->rows().isEmpty());
        pc->pick("po-demo-2");
        // The card may not be there yet while the details load, so this returns null and the wait
        // below tries again.
        const auto goods = [pc] { return pc->sideCard() ? pc->sideCard()->findChild<kit::MiniTable*>("goods") : nullptr; };
        QTRY_VERIFY(pc->details().contains("po-demo-2") && goods());
        QCOMPARE(goods()->cell(0, 1)->text(), stated);
        QCOMPARE(goods()->cell(1, 1)->text(), "40 " + unitOf("var-007-1"));

        auto* detail = new PurchaseScreen("po-demo-2");
        Host detailHost(detail, 640, 900);
        QTRY_VERIFY(detail->order().has_value());
        // The order's own screen shows received, ordered with its unit, and the price. Here all 60
        // have arrived, so both numbers are the same.
        QTRY_VERIFY(shows(detail, "60 / " + stated + " × " + core::formatMoney(2, "USD")));
    }

    void formWideAndNarrow_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::newRow("ru wide") << "ru" << 840;
        QTest::newRow("ru narrow") << "ru" << 400;
        QTest::newRow("ar narrow") << "ar" << 400;
    }
    void formWideAndNarrow()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        setLanguage(lang);
        // The form can be opened with a supplier and quantities, as a planning suggestion does.
        // The 12.5 becomes 13, because quantities are rounded up to whole numbers.
        auto* form = new PurchaseFormScreen("sup-102", {{"var-008-1", 60}, {"var-001-2", 12.5}});
        Host host(form, width, 1200);
        // The lists are loaded through the event loop, so a spy set up right after the form was
        // shown still catches the signal. It must come before anything that lets events run.
        QSignalSpy lists(form, &PurchaseFormScreen::listsLoaded);
        QVERIFY(lists.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(form->supplierBox()->currentText(), QString("Holland Bloom B.V."));
        QVERIFY(form->currencies().size() >= 3);
        QCOMPARE(form->field("line", 1, "qty")->text(), QString("13"));
        form->setCurrency("USD");
        form->rateField()->setText("12650");
        form->field("line", 0, "cost")->setText("2");
        form->field("line", 1, "cost")->setText("1");
        form->addNewProductLine();
        form->field("new", 0, "name")->setText("Ranunculus Clooney");
        form->field("new", 0, "qty")->setText("40");
        form->field("new", 0, "cost")->setText("1");
        form->addExtraCost();
        form->field("extra", 0, "label")->setText("Air freight");
        form->field("extra", 0, "amount")->setText("45");
        // 60 * 2 = 120, 13 * 1 = 13, 40 * 1 = 40 and the freight of 45 make 218 dollars.
        QVERIFY(shows(form, core::formatMoney(120 + 13 + 40 + 45, "USD")));
        // The form repeats the rate as typed, without the grouping that the order's own screen
        // uses.
        QVERIFY(shows(form, "1 USD = 12650 UZS"));
        noRawKeys(form);
        QTest::qWait(100);
        testsupport::grabToPng(host.window.get(), QStringLiteral("purchase_form_%1_%2").arg(width >= 700 ? "wide" : "narrow", lang));
        auto* scroll = form->findChild<QScrollArea*>();
        // The totals are at the bottom of a long form, so a second picture is taken after
        // scrolling down.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(50);
        testsupport::grabToPng(host.window.get(), QStringLiteral("purchase_form_%1_%2_totals").arg(width >= 700 ? "wide" : "narrow", lang));

        // Saving as a draft creates the order on the server, nothing received.
        if (lang != "ru" || width < 700) return;
        // Just the wide Russian run gets this far, so a single order is added to the shared demo
        // data.
        const qsizetype before = env.server->api().rows("org-demo", "purchaseOrders").size();
        form->saveDraftButton()->click();
        QTRY_COMPARE(env.server->api().rows("org-demo", "purchaseOrders").size(), before + 1);
        // The order that was just created is the last of the server's rows.
        const QJsonObject created = env.server->api().rows("org-demo", "purchaseOrders").last();
        QCOMPARE(created.value("currency").toString(), QString("USD"));
        QCOMPARE(created.value("status").toString(), QString("draft"));
        QCOMPARE(created.value("extraCostsTotal").toDouble(), 45.0);
    }

    // The currency sheet lists the shop's currency first and filters as typed.
    void currencySheet()
    {
        auto* form = new PurchaseFormScreen;
        Host host(form, 640, 900);
        QSignalSpy lists(form, &PurchaseFormScreen::listsLoaded);
        QVERIFY(lists.wait(KESTROVA_TRY_TIMEOUT));
        // The task is still running while the sheet is open. It is kept so that its end can be
        // awaited after the choice.
        auto picked = form->pickCurrency();
        CurrencySheet* sheet = nullptr;
        // The sheet is looked for in the window, not in the form, since it is shown over the form.
        QTRY_VERIFY((sheet = host.window->findChild<CurrencySheet*>()));
        QCOMPARE(sheet->shownCodes().first(), QString("UZS"));
        sheet->searchField()->setText("eur");
        QCOMPARE(sheet->shownCodes(), QStringList{"EUR"});
        QTest::qWait(100);
        testsupport::grabToPng(host.window.get(), "purchase_currency_sheet_ru");
        sheet->choose("EUR");
        // The draft takes the currency when the task has finished, so it mustn't be read before
        // this.
        testsupport::runTask(std::move(picked));
        QCOMPARE(form->draft().currency, QString("EUR"));
        // A currency other than the shop's needs a rate, so the field for it has to appear.
        QVERIFY(form->rateField()->isVisibleTo(form));
    }

    // The quantities a receiving dialog or an order's lines open with show
    // selected when a click first reaches them: the digits typed replace
    // them.
    void quantitiesTypedOver_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::newRow("receiving") << "receive";
        QTest::newRow("order lines") << "order";
    }
    void quantitiesTypedOver()
    {
        QFETCH(QString, opened);
        setLanguage("ru");
        // The form exists in the "order" row only. In the other row it is null, and a plain widget
        // is the ground the dialog is shown over.
        PurchaseFormScreen* form = opened == "order" ? new PurchaseFormScreen("sup-102", {{"var-008-1", 60}, {"var-001-2", 12}}) : nullptr;
        Host host(form ? static_cast<QWidget*>(form) : new QWidget, 640, 900);
        ReceiveDialog* dialog = nullptr;
        // Optional because there is a dialog to await in one of the two rows only.
        std::optional<QCoro::Task<QVariant>> answered;
        QList<QLineEdit*> fields;
        if (form) {
            QSignalSpy lists(form, &PurchaseFormScreen::listsLoaded);
            QVERIFY(lists.wait(KESTROVA_TRY_TIMEOUT));
            // Keyboard focus is given in an active window only, and the clicks below depend on it.
            QVERIFY(QTest::qWaitForWindowActive(host.window.get()));
            fields = {form->field("line", 0, "qty"), form->field("line", 1, "qty")};
        } else {
            const QJsonObject variant{{"product", QJsonObject{{"name", "Rose"}}}};
            dialog = new ReceiveDialog({QJsonObject{{"id", "i1"}, {"quantityOrdered", 60}, {"quantityReceived", 0}, {"variant", variant}},
                                        QJsonObject{{"id", "i2"}, {"quantityOrdered", 12}, {"quantityReceived", 0}, {"variant", variant}}});
            QVERIFY(QTest::qWaitForWindowActive(host.window.get()));
            answered.emplace(kit::showAdaptiveModal(host.navigator, dialog));
            fields = dialog->quantityFields();
        }
        QCOMPARE(fields.at(0)->text(), QStringLiteral("60"));
        QCOMPARE(fields.at(1)->text(), QStringLiteral("12"));
        // The first click into a field has to select what it holds. If it just placed the cursor,
        // typing 68 would add to the 60 and not replace it.
        for (const auto& [at, typed] : {std::pair{0, "68"}, std::pair{1, "7"}}) {
            QTest::mouseClick(fields.at(at), Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), fields.at(at));
            // The keys go to whichever widget has the focus, as they would for a user, and the
            // check before makes sure it is the clicked field.
            QTest::keyClicks(QApplication::focusWidget(), typed);
        }
        if (form) {
            // The draft follows while typing, so nothing has to be confirmed before reading it.
            QCOMPARE(form->draft().lines.at(0).qty, QStringLiteral("68"));
            QCOMPARE(form->draft().lines.at(1).qty, QStringLiteral("7"));
            return;
        }
        dialog->receiveButton()->click();
        // The dialog answers with a map, whose "quantities" hold the typed texts in the order of
        // the lines.
        QCOMPARE(testsupport::runTask(std::move(*answered)).toMap().value("quantities").toStringList(),
                 (QStringList{"68", "7"}));
    }

    // The dollar draft is received in part and then in full: stock rises at
    // the main shop, the new product joins the catalog, the ledger grows.
    void detailReceivesIntoStock_data() { testsupport::languageRows(); }
    void detailReceivesIntoStock()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        // Receiving changes the order, so each language has its own: the Russian run receives
        // po-demo-5, and the Arabic run looks at po-demo-4 and takes a picture.
        const QString id = lang == "ru" ? "po-demo-5" : "po-demo-4";
        auto* screen = new PurchaseScreen(id);
        Host host(screen, 640, 900);
        QTRY_VERIFY(screen->order().has_value());
        QVERIFY(screen->actionButton("receive") && screen->actionButton("cancelOrder"));
        // Of the two, just po-demo-5 is a draft, and an order can be deleted while it is a draft.
        QCOMPARE(screen->actionButton("delete") != nullptr, id == "po-demo-5");
        noRawKeys(screen);
        if (id == "po-demo-5") {
            // 4 * 30 = 120, and 50 and 30 more make 200 dollars, which is 2530000 at the rate of
            // 12650.
            QCOMPARE(screen->findChild<QLabel*>("grandTotal")->text(), core::formatMoney(4 * 30 + 50 + 30, "USD"));
            QCOMPARE(screen->findChild<QLabel*>("convertedTotal")->text(), "= " + core::formatMoney(200.0 * 12650, "UZS"));
            QCOMPARE(screen->findChild<QLabel*>("rateLine")->text(), isolate("1 USD = 12 650 UZS"));
        }
        testsupport::grabToPng(host.window.get(), "purchase_detail_" + lang);
        if (id != "po-demo-5") return;

        // Earlier tests may have changed the stock, so the checks below use the difference from
        // this value.
        const double hydrangea = stock("var-012-1");
        const int syncsBefore = syncs;
        auto receiving = screen->receive();
        ReceiveDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = host.window->findChild<ReceiveDialog*>()));
        // The dialog opens with what is still outstanding on each line, which is everything for a
        // draft.
        QCOMPARE(dialog->quantities(), (QStringList{"30", "50"}));
        dialog->quantityFields().at(0)->setText("10");
        dialog->quantityFields().at(1)->setText("2.5");  // not whole: 0
        dialog->markupField()->setText("25");
        QTest::qWait(100);
        testsupport::grabToPng(host.window.get(), "purchase_receive_dialog_" + lang);
        // The spy has to exist before the click, or a quick answer could be missed. It serves both
        // receipts.
        QSignalSpy done(screen, &PurchaseScreen::actionDone);
        dialog->receiveButton()->click();
        QVERIFY(done.wait(KESTROVA_TRY_TIMEOUT));
        // Ten of 30 arrived on the first line and none on the second, so the order is received in
        // part.
        QCOMPARE(screen->order()->value("status").toString(), QString("partial"));
        QCOMPARE(stock("var-012-1"), hydrangea + 10);
        QVERIFY(screen->changed());
        // A receipt changes the stock, so the screen has to ask for a synchronisation, and just
        // once.
        QCOMPARE(syncs, syncsBefore + 1);

        // The rest, as prefilled.
        auto again = screen->receive();
        QTRY_VERIFY((dialog = host.window->findChild<ReceiveDialog*>()));
        // 30 - 10 = 20 remain on the first line. The "2.5" counted as nothing, so the second still
        // has all 50.
        QCOMPARE(dialog->quantities(), (QStringList{"20", "50"}));
        dialog->receiveButton()->click();
        QVERIFY(done.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(screen->order()->value("status").toString(), QString("received"));
        // The two receipts of 10 and 20 add up to the 30 ordered, so nothing was put into stock
        // twice.
        QCOMPARE(stock("var-012-1"), hydrangea + 30);
        bool ranunculus = false;
        // The second line was for a product not in the catalog. Receiving it creates the product,
        // which is looked for by name in the server's data.
        for (const QJsonObject& p : env.server->api().rows("org-demo", "products")) ranunculus = ranunculus || p.value("name").toString() == "Ranunculus Clooney";
        QVERIFY(ranunculus);
        // With everything received there is nothing left to receive, and the receipt can be taken
        // back.
        QVERIFY(screen->actionButton("unpost"));
        QVERIFY(!screen->actionButton("receive"));
        testsupport::grabToPng(host.window.get(), "purchase_detail_received_" + lang);
    }

    void suppliersDesktop_data() { testsupport::languageRows(); }
    void suppliersDesktop()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        auto* screen = new SuppliersScreen;
        Host host(screen, 1360, 860);
        QTRY_VERIFY(screen->desktop());
        SuppliersPc* pc = screen->desktop();
        QTRY_VERIFY(!pc->loading() && pc->suppliers().size() >= 5);
        QVERIFY(pc->debts().value("sup-101").has_value());
        // Purchases less payments: 945000 - 1200000 = -255000, so this supplier has been paid too
        // much.
        QCOMPARE(*pc->debts().value("sup-103"), 945000.0 - 1200000.0);
        // Sorted by name; the overpaid one shows 0 and is left out by the debt filter.
        QCOMPARE(pc->shownRows().first().value("name").toString(), QString("Flora Import Tashkent"));
        pc->select("sup-103");
        // A negative debt changes the caption, and the amount is shown without its sign.
        QCOMPARE(pc->sideCard()->findChild<QLabel*>("debtCaption")->text(), text("sk_overpaid"));
        QCOMPARE(pc->sideCard()->findChild<QLabel*>("debtAmount")->text(), core::formatMoney(255000, "UZS"));
        pc->select("sup-102");
        noRawKeys(pc);
        QTest::qWait(150);
        testsupport::grabToPng(host.window.get(), "suppliers_desktop_" + lang);
        // Tab 1 holds the supplier's contact details, where the address appears.
        pc->setCardTab(1);
        QVERIFY(shows(pc->sideCard(), "Aalsmeer, Legmeerdijk 313"));
        // The selection stays even when the filter hides it: the overpaid one.
        pc->select("sup-103");
        // The name is kept now and compared after filtering, to show that the card still belongs
        // to the same supplier.
        const QString overpaid = pc->sideCard()->findChild<QLabel*>("cardName")->text();
        pc->setDebtOnly(true);
        QVERIFY(!pc->shownRows().isEmpty());
        for (const QJsonObject& s : pc->shownRows()) {
            QVERIFY(s.value("id").toString() != QStringLiteral("sup-103"));
            const Debt debt = pc->debts().value(s.value("id").toString());
            QVERIFY(!debt || *debt > 0);  // unknown debts are kept by the filter
        }
        QVERIFY(pc->sideCard());
        // The overpaid supplier is gone from the table, yet its card stays as it was.
        QCOMPARE(pc->sideCard()->findChild<QLabel*>("cardName")->text(), overpaid);
    }

    // Rows of a long filtered list: made as the view reaches them, each once,
    // in the records' order whatever was made before.
    void filteredRowsMadeOnce()
    {
        QWidget window;
        window.resize(300, 400);
        auto* outer = new QVBoxLayout(&window);
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setSpacing(0);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch stays behind the rows and keeps them at the top. It is a layout item without
        // a widget, which is why shownOrder checks for null.
        column->addStretch();
        QScrollArea* scroll = scrollAround(list);
        outer->addWidget(scroll);
        QList<int> made;
        // The factory is called when a row is first needed and notes its index, so "made" tells
        // what was made and in which order.
        auto* rows = new FilteredRows(scroll, column, 200, [&made](int i) -> QWidget* {
            made << i;
            auto* row = new QLabel(QString::number(i));
            // With 40 pixels per row about ten fit into the 400 of the window, which gives the
            // limit of 30 below its meaning.
            row->setFixedHeight(40);
            return row;
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Goes by the layout, not by the place on screen, so the order can be checked before
        // anything is laid out. Hidden rows are skipped.
        const auto shownOrder = [column] {
            QStringList out;
            for (int i = 0; i < column->count(); ++i)
                if (QWidget* w = column->itemAt(i)->widget(); w && !w->isHidden()) out << static_cast<QLabel*>(w)->text();
            return out;
        };
        const auto evens = [](int from, int to) {
            QList<int> out;
            for (int i = from; i < to; i += 2) out << i;
            return out;
        };
        QList<int> everyRow;
        for (int i = 0; i < 200; ++i) everyRow << i;

        // Starts with rows from the second half on purpose, so that the next step has to put
        // earlier records before rows that already exist.
        rows->setShown(evens(100, 200));  // only what fills the view is made
        QVERIFY(!made.isEmpty() && made.size() < 30);
        QCOMPARE(shownOrder().first(), QString("100"));
        rows->setShown(everyRow);  // rows before the ones made go before them
        QCOMPARE(shownOrder().mid(0, 3), (QStringList{"0", "1", "2"}));
        // From here on a growing number means that new rows were made. Going back to a choice
        // whose first rows exist must not change it.
        const qsizetype madeBefore = made.size();
        rows->setShown(evens(100, 200));  // shown again, not made again
        QCOMPARE(made.size(), madeBefore);
        QCOMPARE(shownOrder().mid(0, 2), (QStringList{"100", "102"}));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);  // laid out
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(made.size() > madeBefore);  // a scroll makes the next ones
        // Makes the rest without scrolling, so that the whole choice can be compared.
        rows->makeAllShown();
        QCOMPARE(shownOrder(), [] {
            QStringList out;
            for (int i = 100; i < 200; i += 2) out << QString::number(i);
            return out;
        }());
        // A set drops repeated values, so equal sizes mean that no index was made a second time.
        QCOMPARE(QSet<int>(made.begin(), made.end()).size(), made.size());  // none made twice
        rows->setShown({});
        QVERIFY(shownOrder().isEmpty());
    }

    // A search shows the matching rows in the table's order and hides the
    // others; rows already made come back as they were, not made again.
    void suppliersDesktopSearch()
    {
        auto* screen = new SuppliersScreen;
        Host host(screen, 1360, 860);
        QTRY_VERIFY(screen->desktop());
        SuppliersPc* pc = screen->desktop();
        QTRY_VERIFY(!pc->loading() && pc->suppliers().size() >= 5);
        const auto visibleRows = [pc] { return visibleTiles(pc, "supplierRow"); };
        const auto names = [](const QList<kit::TableRowTile*>& rows) {
            QStringList out;
            for (kit::TableRowTile* row : rows) out << qobject_cast<kit::TextLine*>(row->cellWidget(0))->text();
            return out;
        };
        // The rows as first made. They are compared as pointers at the end, after all the
        // searches.
        const QList<kit::TableRowTile*> all = visibleRows();
        // The cases run one after another on the same screen, so each starts from the rows the one
        // before left. The last clears the search and has to bring everything back.
        const struct {
            const char* search;
            QStringList names;
        } cases[] = {
            {"", {"Flora Import Tashkent", "Green Valley Farm", "Holland Bloom B.V.", "Pack & Ribbon", "Samarkand Greens"}},
            {"GREEN", {"Green Valley Farm", "Samarkand Greens"}},
            {" +998 71 ", {"Pack & Ribbon"}},
            {"zzz", {}},
            {"", {"Flora Import Tashkent", "Green Valley Farm", "Holland Bloom B.V.", "Pack & Ribbon", "Samarkand Greens"}},
        };
        for (const auto& c : cases) {
            const QString search = QString::fromUtf8(c.search);
            pc->setSearch(search);
            QStringList expected;
            // The names in the table have passed through isolate, so the expected ones do too.
            for (const QString& name : c.names) expected << isolate(name);
            QCOMPARE(names(visibleRows()), expected);
            QStringList model;
            // The list of records behind the table is checked as well as its widgets, since the
            // two could drift apart.
            for (const QJsonObject& s : pc->shownRows()) model << isolate(s.value("name").toString());
            QCOMPARE(model, expected);
            auto* note = pc->findChild<QLabel*>("emptyText");
            // The note may not exist while there are rows, so it is tested for null before its
            // visibility.
            QCOMPARE(note && note->isVisibleTo(pc), expected.isEmpty());
            if (expected.isEmpty()) QCOMPARE(note->text(), text("no_suppliers"));
            QCOMPARE(pc->findChild<kit::PagerFooter*>("footer")->label()->text(),
                     text("sk_suppliers_count").replace("{n}", QString::number(expected.size())));
        }
        QCOMPARE(visibleRows(), all);
    }

    // The filter rebuilds the table while a fill of the old rows waits: the
    // old rows go at once and every row the table lists is its own.
    void suppliersRebuildKeepsNoOldRows()
    {
        // A reference to the server's own list, so adding to it changes what the next request
        // returns. 150 more suppliers are enough that the table can't make all rows at once.
        QList<QJsonObject>& rows = env.server->api().rowsOf("org-demo", "suppliers");
        const QList<QJsonObject> seeded = rows;
        for (int i = 0; i < 150; ++i)
            rows << QJsonObject{{"id", QString("sup-many-%1").arg(i)}, {"name", QString("Many %1").arg(i, 3, 10, QChar('0'))},
                                {"isActive", true}};
        // Puts the seeded suppliers back even if a check fails halfway, because later tests use
        // the same server.
        const auto restore = qScopeGuard([this, seeded] { env.server->api().rowsOf("org-demo", "suppliers") = seeded; });
        auto* screen = new SuppliersScreen;
        Host host(screen, 1360, 860);
        QTRY_VERIFY(screen->desktop());
        SuppliersPc* pc = screen->desktop();
        QTRY_VERIFY(!pc->loading() && pc->suppliers().size() >= 150);
        // Some rows exist but not all, which is the state needed for a fill to be pending.
        QVERIFY(!pc->tableRows().isEmpty() && pc->tableRows().size() < 150);
        QScrollArea* scroll = nullptr;
        // Walks up from a row to the scroll area around it, as the test has no other access to it.
        for (QObject* up = pc->tableRows().first(); up && !scroll; up = up->parent()) scroll = qobject_cast<QScrollArea*>(up);
        QVERIFY(scroll);

        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());  // a fill waits
        pc->setDebtOnly(false);                                                          // the table is made again
        QTest::qWait(50);
        // Deferred deletions are carried out here and now, so that rows meant to go are really
        // gone before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
        const QList<kit::TableRowTile*> alive = pc->findChildren<kit::TableRowTile*>("supplierRow");
        // The listed rows are looked up among the table's living children. A pointer to a deleted
        // row would not be found there.
        for (QWidget* row : pc->tableRows()) QVERIFY(alive.contains(static_cast<kit::TableRowTile*>(row)));
        pc->select(QStringLiteral("sup-many-3"));
        QCOMPARE(pc->selected()->value("id").toString(), QStringLiteral("sup-many-3"));
    }

    void suppliersPhone()
    {
        auto* screen = new SuppliersScreen;
        Host host(screen, 420, 860);
        QTRY_VERIFY(!screen->loading() && screen->rowWidgets().size() >= 5);
        const QList<QWidget*> all = screen->rowWidgets();
        // The filter works at once on suppliers already loaded, so the next line needs no wait.
        // The search runs from the end of the name into the phone number.
        screen->searchField()->setText("tashkent +998");
        QCOMPARE(screen->rowWidgets().size(), 1);
        QCOMPARE(screen->rowWidgets().first()->findChild<QLabel*>("name")->text(), QString("Flora Import Tashkent"));
        QVERIFY(screen->rowWidgets().first()->isVisible());
        screen->searchField()->setText("");
        QCOMPARE(screen->rowWidgets(), all);  // shown again, not made again
        noRawKeys(screen);
        testsupport::grabToPng(host.window.get(), "suppliers_phone_ru");
    }

    void ledger_data() { testsupport::languageRows(); }
    void ledger()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        QJsonObject flora;
        for (const QJsonObject& s : env.server->api().rows("org-demo", "suppliers"))
            if (s.value("id").toString() == "sup-101") flora = s;
        auto* screen = new SupplierScreen(flora);
        Host host(screen, 640, 900);
        // Ninety days back take in the demo's entries for this supplier.
        screen->setPeriod(QDate::currentDate().addDays(-90), QDate::currentDate());
        QTRY_VERIFY(screen->ledger().has_value() && !screen->entryRows().isEmpty());
        // The balance at this point is the basis for the statement and for the payment checked at
        // the end.
        const double closing = screen->ledger()->value("closingBalance").toDouble();
        QCOMPARE(screen->findChild<QLabel*>("balance")->text(), core::formatMoney(closing, "UZS"));
        QVERIFY(screen->shareButton()->isVisibleTo(screen));
        noRawKeys(screen);
        testsupport::grabToPng(host.window.get(), "supplier_ledger_" + lang);

        // The period from the date-range picker.
        auto picking = screen->pickPeriod();
        kit::DateRangePicker* picker = nullptr;
        QTRY_VERIFY((picker = host.window->findChild<kit::DateRangePicker*>()));
        QCOMPARE(picker->range(), (kit::DateRange{QDate::currentDate().addDays(-90), QDate::currentDate()}));
        // The same first day that the query for the debts starts from.
        QCOMPARE(picker->startCalendar()->minimumDate(), QDate(2020, 1, 1));
        QTest::qWait(100);
        testsupport::grabToPng(host.window.get(), "supplier_ledger_period_" + lang);
        // The start changes in the open picker, and the screen takes it over when the picker is
        // confirmed.
        picker->startCalendar()->setSelectedDate(QDate::currentDate().addDays(-60));
        QSignalSpy reloaded(screen, &SupplierScreen::loaded);
        picker->doneButton()->click();
        QVERIFY(reloaded.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(screen->from(), QDate::currentDate().addDays(-60));
        QVERIFY(screen->periodButton()->text().startsWith(core::dottedDay(QDate::currentDate().addDays(-60))));

        screen->share();
        // The test platform keeps shared texts in a list instead of opening a share window, so the
        // last one is what a user would have sent.
        const QString statement = env.platform->share->texts.last();
        QVERIFY(statement.startsWith(text("cu_sp_act") + "\nFlora Import Tashkent, "));
        QVERIFY(!statement.contains(QChar(0x202A)));
        // The sentence made for the screen holds direction marks and the shared text doesn't, so
        // they are removed from the expected one before comparing.
        QVERIFY(statement.endsWith(balanceSentence(closing, QDate::currentDate(), "Flora Import Tashkent", "UZS").remove(QChar(0x202A)).remove(QChar(0x202C)) + "\n"));

        // Pay from the ledger out of the kiosk's open shift: the dialog, then the new entry.
        if (lang == "ru")
            testsupport::runTask(core::Api::instance().post("/shifts/open", QJsonObject{{"locationId", "loc-chilanzar"}, {"openingCash", 300000}},
                                                            {.queue = false}));
        // Counted before the payment, so that exactly one new entry can be expected afterwards.
        const int before = int(screen->entryRows().size());
        auto paying = screen->pay();
        PaymentDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = host.window->findChild<PaymentDialog*>()));
        // The open shifts are loaded after the dialog appears, and the choice of a till depends on
        // them.
        QTRY_VERIFY(dialog->shiftsLoaded());
        // The kiosk's is the one shift on offer. Opening one in the Arabic run too would change
        // this number.
        QCOMPARE(dialog->openShifts().size(), 1);
        QVERIFY(dialog->tillChoice()->isVisibleTo(dialog));
        dialog->amountField()->setText("40000");
        dialog->setShift(dialog->openShifts().first().first);
        dialog->noteField()->setText("Ribbons");
        QTest::qWait(100);
        testsupport::grabToPng(host.window.get(), "supplier_payment_dialog_" + lang);
        // Set up before saving, since the screen loads its ledger again after the payment.
        QSignalSpy loaded(screen, &SupplierScreen::loaded);
        dialog->saveButton()->click();
        QVERIFY(loaded.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(int(screen->entryRows().size()), before + 1);
        QVERIFY(screen->changed());
        // A payment lowers what is owed by its full amount.
        QCOMPARE(screen->ledger()->value("closingBalance").toDouble(), closing - 40000);
        // On the screen the newest entry is on top, whereas the shared statement starts with the
        // oldest. The remark about the shift is for the screen only.
        QVERIFY(shows(screen->entryRows().first(), text("cu_sp_from_shift")));
        QVERIFY(!screen->statement().contains(text("cu_sp_from_shift")));
    }

    // A purchase of 1 200 stems: its line in the phone and the desktop
    // list, its line on the order (received / ordered) and the receiving
    // dialog read every number in its order in Arabic as in Russian (once
    // "200 1").
    void numbersReadInOrder_data() { testsupport::languageRows(); }
    void numbersReadInOrder()
    {
        QFETCH(QString, lang);
        // The demo has no quantity large enough to be grouped, so an order of 1200 is made
        // directly on the server.
        const QJsonObject created =
            testsupport::runTask(core::Api::instance().post(
                                     "/purchase-orders",
                                     QJsonObject{{"supplierId", "sup-101"},
                                                 {"locationId", "loc-main"},
                                                 {"currency", "UZS"},
                                                 {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantityOrdered", 1200}, {"costPrice", 2438}}}}},
                                     {.queue = false}))
                .toObject();
        const QString id = created.value("id").toString();
        QVERIFY(!id.isEmpty());
        // Gone again for the tests that count the demo's orders.
        const auto remove = qScopeGuard([id] { testsupport::runTask(core::Api::instance().del("/purchase-orders/" + id, false)); });
        // The hosts declared below are destroyed before the guard above runs, so the screens are
        // gone by the time the order is deleted.
        setLanguage(lang);
        // The numbers of the labels and lines of `root` painted out of their order.
        int numbers = 0;
        QStringList problems;
        // Notes each problem with the place it was found and adds up how many numbers were looked
        // at.
        const auto check = [&numbers, &problems](QWidget* root, const char* where) {
            int seen = 0;
            for (const QString& problem : testsupport::numbersOutOfOrderOn(root, &seen))
                problems << QString::fromLatin1(where) + ": " + problem;
            numbers += seen;
        };

        auto* list = new PurchasesScreen;
        Host listHost(list, 420, 860);
        QTRY_VERIFY(!list->loading() && !list->rowWidgets().isEmpty());
        // Finds the new order's row by its number. It returns null until the rows are there, so it
        // can be used in a wait.
        const auto orderRow = [&]() -> QWidget* {
            for (QWidget* w : list->rowWidgets())
                if (auto* title = w->findChild<QLabel*>("title"); title && title->text().startsWith(created.value("number").toString())) return w;
            return nullptr;
        };
        QTRY_VERIFY(orderRow());
        QWidget* row = orderRow();
        // The dot matches any one character, so the test accepts whatever sign the language groups
        // thousands with.
        QVERIFY(row->findChild<QLabel*>("subtitle")->text().contains(QRegularExpression("1.200")));
        check(row, "list");

        // The desktop list's quantity column.
        auto* desk = new PurchasesScreen;
        Host deskHost(desk, 1360, 860);
        QTRY_VERIFY(desk->desktop());
        const auto deskRow = [&]() -> kit::TableRowTile* {
            for (kit::TableRowTile* tile : visibleTiles(desk->desktop(), "purchaseRow"))
                if (auto* n = qobject_cast<kit::TextLine*>(tile->cellWidget(0)); n && n->text() == created.value("number").toString()) return tile;
            return nullptr;
        };
        QTRY_VERIFY(!desk->desktop()->loading() && deskRow());
        QTest::qWait(50);
        // Column 3 holds the quantity, and column 0 the order's number that the row was found by.
        QVERIFY(qobject_cast<kit::TextLine*>(deskRow()->cellWidget(3))->text().contains(QRegularExpression("1.200")));
        check(deskRow(), "desktop list");
        testsupport::grabToPng(deskHost.window.get(), "purchases_desktop_1200_" + lang);

        auto* screen = new PurchaseScreen(id);
        Host host(screen, 640, 900);
        QTRY_VERIFY(screen->order().has_value());
        QWidget* line = screen->findChild<QWidget*>("line");
        QVERIFY(line);
        check(line, "order line");
        auto receiving = screen->receive();
        ReceiveDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = host.window->findChild<ReceiveDialog*>()));
        // The input field has the plain digits without grouping, because that is the form that can
        // be read back.
        QCOMPARE(dialog->quantities(), QStringList{"1200"});
        QTest::qWait(50);
        check(dialog, "receiving");
        testsupport::grabToPng(host.window.get(), "purchase_receive_1200_" + lang);
        // The problems of all places are reported together here, so one run shows every one of
        // them.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        // Guards against a check that finds no numbers at all and passes for that reason.
        QVERIFY(numbers >= 4);
        // The dialog is canceled and the task awaited, so nothing is received and no task is left
        // running when the screen is destroyed.
        dialog->cancelButton()->click();
        testsupport::runTask(std::move(receiving));
    }
};

KESTROVA_TEST(PurchasingScreensTest)
#include "test_purchasing_screens.moc"
