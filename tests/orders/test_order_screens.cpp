// The order and inquiry screens driven against the development server's
// demo flower shop: what they show, the roads through them, and pictures
// wide and narrow in Russian and Arabic.

#include "test_registry.h"

#include "../sales/demo_shop_env.h"
#include "../till/cart_fixture.h"

#include "orders/feature.h"
#include "orders/inquiries_screen.h"
#include "orders/order_detail_screen.h"
#include "orders/order_edit_screen.h"
#include "orders/order_form_screen.h"
#include "orders/order_form_ui.h"
#include "orders/order_payload.h"
#include "orders/order_payment.h"
#include "orders/order_rules.h"
#include "orders/orders_calendar.h"
#include "orders/orders_kanban.h"
#include "orders/orders_screen.h"
#include "orders/orders_widgets.h"

#include "core/offline.h"
#include "core/store.h"
#include "kit/button.h"
#include "kit/detached.h"
#include "kit/split_view.h"
#include "kit/chip.h"
#include "kit/pills.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "shell/feature_registry.h"
#include "till/cart.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScopeGuard>
#include <QtTest>

using namespace orders;
using salestest::DemoShopEnv;
using testsupport::runTask;

namespace {

// Expected texts go through the same lookup as the screens, so a check follows the language the
// row has set. The key is read as Latin-1, which fits plain ASCII keys but not translated text.
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// Waits with the event loop running, so layouts, animations and late answers go on meanwhile. It
// comes before pictures and before looking for raw keys, where no single condition tells that the
// screen is finished; where there is such a condition the tests use QTRY_ instead.
void settle(int ms = 150) { QTest::qWait(ms); }

// Keeps the order of the list, and an order without an id gives an empty string. The result serves
// both for membership checks and as the failure message that tells what a view really held.
QStringList idsOf(const QList<QJsonObject>& orders)
{
    QStringList ids;
    for (const QJsonObject& o : orders) ids << o.value("id").toString();
    return ids;
}

// The order of that id among the orders, or an empty one.
QJsonObject orderIn(const QList<QJsonObject>& orders, const QString& id)
{
    for (const QJsonObject& o : orders)
        if (o.value("id").toString() == id) return o;
    // The empty object stands for "not found": callers test isEmpty(), which works because an
    // order taken from the list has at least its id.
    return {};
}

// How many answers of GET "/orders" (lists, not single orders) the offline
// service keeps.
int keptOrderLists(const core::Offline& offline)
{
    int kept = 0;
    // The address is the second field of an index entry. Only its path is compared, so
    // "/orders?limit=200" counts, while "/orders/ord-501" does not end in "/orders" and is passed
    // over. Lists asked with different queries are separate entries.
    for (auto it = offline.index().cbegin(); it != offline.index().cend(); ++it)
        if (QUrl(it.value().at(1).toString()).path().endsWith("/orders")) ++kept;
    return kept;
}

// An order of 95 000 (19 roses at 5 000) for the demo shop.
QJsonObject rosesOrder(const OrderInputs& in)
{
    // A single kind of flower keeps the sums easy to follow: 19 x 5 000 = 95 000, and the one line
    // of 20 000 added in the editor later makes 115 000. The cart lives only until the payload is
    // built from it.
    till::Cart cart;
    cart.add(tilltest::item("var-001-2", 5000, "Rose"), 19);
    return orderPayload(cart, in);
}

}  // namespace

// QtTest runs the private slots in the order they are declared, and a slot with a partner ending
// in _data once for each of its rows. Each test builds its own DemoShopEnv, so the screens and the
// server it drives belong to that run; what is shared between runs is the theme, the language and
// other process-wide state such as the till's cart and the installed hooks.
class OrderScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs after each test and each data row, also when a failed check has left the test early.
    // The language is set by a static call and so outlives the local environment; without the
    // reset an Arabic row would pass its language on to the tests that count on Russian.
    void cleanup() { DemoShopEnv::setLanguage("ru"); }

    // ---- The orders tab ------------------------------------------------------------------------

    void ordersListWide_data() { testsupport::languageRows(); }
    void ordersListWide()
    {
        // The language is set before the screen is constructed, so its texts are made in that
        // language from the start and need not be translated again.
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        auto* screen = new OrdersScreen({});
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 1360, 860);
        QTRY_COMPARE(screen->rows().size(), 6);  // the open orders
        QVERIFY(screen->wide());
        QVERIFY(screen->findChild<kit::TableHead*>());
        // Nothing has been clicked: with room for two columns the list opens an order beside
        // itself once it has loaded. The pane and the order inside it arrive one after the other,
        // so each is waited for on its own.
        QTRY_VERIFY(split->hasOpen());
        auto* detail = split->pane()->findChild<OrderDetailScreen*>();
        QVERIFY(detail);
        QTRY_VERIFY(detail->order().has_value());
        QVERIFY(detail->paneVariant());
        settle();
        QTRY_VERIFY(env.showsText("Dilnoza Karimova"));
        // The selected chip counts the matching orders; the others show no count.
        auto* chips = screen->findChild<kit::FilterChips*>("filters");
        QVERIFY(chips);
        // The chip's count and the number of rows come from the same answer: six open orders, "6"
        // on the first chip. A chip that is not selected has an empty text rather than a zero.
        QCOMPARE(chips->chip(0)->count(), QStringLiteral("6"));
        QCOMPARE(chips->chip(1)->count(), QString());
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "orders_list_wide_" + lang);
        // The desktop width every main screen is drawn at as well.
        testsupport::grabToPng(&env.window, "orders_list_1400_" + lang, 1400, 860);

        // Another order opened beside the list moves the highlight to its
        // row; the rows themselves stay.
        const QList<QWidget*> before = screen->rows();
        // The pane gets an empty widget in place of a detail, which shows that the highlight goes
        // by the id handed to open() and not by what the pane holds. The checks that follow do not
        // wait, so the highlight has to move during the call itself.
        kit::detach(screen, kit::SplitView::open(screen, [] { return new QWidget; }, screen->orders().at(1).value("id").toString()));
        // Compares pointers, so it fails if the list was built again with rows that merely look
        // the same.
        QCOMPARE(screen->rows(), before);
        QVERIFY(!qobject_cast<kit::TableRowTile*>(before.at(0))->isSelected());
        QVERIFY(qobject_cast<kit::TableRowTile*>(before.at(1))->isSelected());

        // The delivered filter.
        screen->setFilter("delivered");
        QTRY_COMPARE(screen->rows().size(), 1);
        QTRY_VERIFY(env.showsText("Aziza Rahimova"));
        // The count moves to the chosen chip; a search in it counts what it finds.
        QTRY_COMPARE(screen->findChild<kit::FilterChips*>("filters")->chip(4)->count(), QStringLiteral("1"));
        QCOMPARE(screen->findChild<kit::FilterChips*>("filters")->chip(0)->count(), QString());
        // flushSearch() follows onSearch() so that the search starts now. The end of loading is
        // awaited before the count is read, as the chip still shows the "1" of the earlier answer
        // until then. A search without a match counts "0", unlike the empty text of a chip that is
        // not chosen.
        screen->onSearch("no such order");
        screen->flushSearch();
        QTRY_VERIFY(!screen->loading());
        QTRY_COMPARE(screen->findChild<kit::FilterChips*>("filters")->chip(4)->count(), QStringLiteral("0"));
    }

    // The wide list shows the answer's orders in its order; an order that
    // comes again unchanged (a search, then back) keeps its row.
    void ordersListKeepsRowsOfOrdersShownAgain()
    {
        DemoShopEnv env;
        auto* screen = new OrdersScreen({});
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 1360, 860);
        QTRY_COMPARE(screen->rows().size(), 6);
        // Reads the order numbers off the screen, from the first cell of each row. A row added to
        // a window already on screen counts as hidden until it is shown, so rows still on their
        // way are left out, and the callers poll until the whole list is there.
        const auto numbers = [screen] {
            QStringList shown;
            for (QWidget* row : screen->rows()) {
                auto* tile = qobject_cast<kit::TableRowTile*>(row);
                if (tile && !tile->isHidden()) shown << qobject_cast<kit::TextLine*>(tile->cellWidget(0))->text();
            }
            return shown;
        };
        // The same numbers taken from the answer. Comparing the two lists checks the order of the
        // rows as well as their presence.
        const auto orderNumbers = [screen] {
            QStringList out;
            for (const QJsonObject& o : screen->orders()) out << o.value("number").toString();
            return out;
        };
        QTRY_COMPARE(numbers(), orderNumbers());  // new rows show a moment later
        QWidget* sardor = nullptr;
        // The row is picked by the position of its order, which relies on rows() and orders()
        // running in parallel. Only the pointer is kept, to be compared later and not followed, so
        // the comparison is harmless even if the row were gone.
        for (qsizetype i = 0; i < screen->orders().size(); ++i)
            if (screen->orders().at(i).value("number").toString() == "ORD-001183") sardor = screen->rows().at(i);
        QVERIFY(sardor);

        screen->onSearch("sardor");
        screen->flushSearch();
        // Both conditions stand together: loading alone could be seen as false with the six
        // earlier orders still in place, and the size alone says nothing about whether the answer
        // has been taken in.
        QTRY_VERIFY(!screen->loading() && screen->orders().size() == 1);
        QTRY_COMPARE(numbers(), QStringList{"ORD-001183"});
        // The list must hold the very widget found before the search, not a new row for the same
        // order.
        QCOMPARE(screen->rows(), QList<QWidget*>{sardor});

        // An empty search brings the six orders back. The five others may get new rows, but the
        // row that stayed through the search has to be among them still.
        screen->onSearch(QString());
        screen->flushSearch();
        QTRY_VERIFY(!screen->loading() && screen->orders().size() == 6);
        QTRY_COMPARE(numbers(), orderNumbers());
        QVERIFY(screen->rows().contains(sardor));
    }

    void ordersListNarrow()
    {
        // At 420 there is no room for a pane: nothing is opened beside the list, and the rows are
        // tiles instead of table rows.
        DemoShopEnv env;
        auto* screen = new OrdersScreen({});
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 420, 860);
        QTRY_COMPARE(screen->rows().size(), 6);
        QVERIFY(!screen->wide());
        QVERIFY(!split->hasOpen());
        QVERIFY(qobject_cast<OrderTile*>(screen->rows().first()));
        settle();
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "orders_list_narrow_ru");

        // A search that matches one order.
        screen->onSearch("sardor");
        screen->flushSearch();
        QTRY_COMPARE(screen->rows().size(), 1);
        auto* tile = qobject_cast<OrderTile*>(screen->rows().first());
        QVERIFY(tile->showsLeftToPay());  // 280 000 less 100 000; the refunded payment does not count
        // The tile is compared with money(180000), not with a written-out text, so the check holds
        // whatever way money() groups the digits.
        QCOMPARE(tile->findChild<QLabel*>("tileLeft")->text(), money(180000));
    }

    // The list, calendar and board switch: the lit segment is the mode shown
    // after each click, also a click on the mode already shown.
    void modeSwitchLightsTheModeShown_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("lit");
        // Each click sequence runs at a wide and a narrow width, ten rows in all, because the
        // header that holds the switch is laid out differently in the two forms.
        for (int width : {1600, 420}) {
            const QString w = QString::number(width);
            // The list is the mode a new screen starts in, so this is a click on the segment
            // already lit. A plain checkable button would switch itself off on such a click and
            // leave no segment lit; the "twice" rows below test the same for the other two modes.
            QTest::newRow(qPrintable(w + ": list again")) << width << QStringList{"modeList"} << "modeList";
            QTest::newRow(qPrintable(w + ": calendar")) << width << QStringList{"modeCalendar"} << "modeCalendar";
            QTest::newRow(qPrintable(w + ": calendar twice")) << width << QStringList{"modeCalendar", "modeCalendar"} << "modeCalendar";
            QTest::newRow(qPrintable(w + ": board, list")) << width << QStringList{"modeKanban", "modeList"} << "modeList";
            QTest::newRow(qPrintable(w + ": board twice")) << width << QStringList{"modeKanban", "modeKanban"} << "modeKanban";
        }
    }
    void modeSwitchLightsTheModeShown()
    {
        QFETCH(int, width);
        QFETCH(QStringList, clicks);
        QFETCH(QString, lit);
        DemoShopEnv env;
        auto* screen = new OrdersScreen({});
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, width, 860);
        QTRY_VERIFY(!screen->orders().isEmpty());
        // Ties the object name of each segment to its mode. The same names are used in the data
        // rows, so a misspelt one would make segment() find nothing and time out.
        const QHash<QString, OrdersScreen::Mode> modes{{"modeList", OrdersScreen::Mode::list},
                                                       {"modeCalendar", OrdersScreen::Mode::calendar},
                                                       {"modeKanban", OrdersScreen::Mode::kanban}};
        // Several buttons can carry the same name while the header is being replaced, so only a
        // visible one is taken, and null means that there is none at the moment. The callers look
        // the button up anew each time rather than keep a pointer across a rebuild.
        const auto segment = [screen](const QString& name) -> QPushButton* {
            for (QPushButton* b : screen->findChildren<QPushButton*>(name))
                if (b->isVisible()) return b;
            return nullptr;
        };
        for (const QString& name : clicks) {
            QPushButton* b = nullptr;
            QTRY_VERIFY((b = segment(name)));
            QTest::mouseClick(b, Qt::LeftButton);
            // The mode is checked after each click, not only at the end, and the short wait after
            // it lets the header be laid out again before the next click looks for its button.
            QTRY_VERIFY(screen->mode() == modes.value(name));
            settle(50);
        }
        QVERIFY(screen->mode() == modes.value(lit));
        // Goes through all three segments, so it fails both when the right one is dark and when a
        // second one is lit beside it.
        for (auto it = modes.constBegin(); it != modes.constEnd(); ++it) {
            // The header is built again when the width crosses into the
            // narrow form and back as the new view is laid out.
            QPushButton* b = nullptr;
            QTRY_VERIFY2((b = segment(it.key())), qPrintable(it.key()));
            QCOMPARE(b->isChecked(), it.key() == lit);
        }
    }

    void kanbanWide()
    {
        DemoShopEnv env;
        auto* screen = new OrdersScreen({});
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 1600, 860);
        QTRY_VERIFY(!screen->orders().isEmpty());
        screen->setMode(OrdersScreen::Mode::kanban);
        // The board is not limited to the open orders: it holds eight where the open list holds
        // six, since delivered and cancelled orders have their columns too.
        QTRY_VERIFY(screen->kanban() && screen->kanban()->orders().size() == 8);
        QCOMPARE(screen->kanban()->columns().size(), 5);
        settle();
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "orders_kanban_wide_ru");
        // The desktop width every main screen is drawn at as well.
        testsupport::grabToPng(&env.window, "orders_kanban_1400_ru", 1400, 860);

        // A move on the development server sticks.
        auto moved = screen->kanban()->move("ord-504", "confirmed");
        runTask(std::move(moved));
        // Read back from the server and not from the board, which could show the card in its new
        // column without the change having been stored.
        const QJsonObject order = runTask(core::Api::instance().get("/orders/ord-504")).toObject();
        QCOMPARE(order.value("status").toString(), QStringLiteral("confirmed"));
    }

    void kanbanNarrow()
    {
        DemoShopEnv env;
        auto* screen = new OrdersScreen({});
        env.show(new kit::SplitView(screen, 460), 420, 860);
        screen->setMode(OrdersScreen::Mode::kanban);
        QTRY_VERIFY(screen->kanban() && !screen->kanban()->orders().isEmpty());
        // The column width is a fixed number here and not a share of the window, so a narrow board
        // has columns of a readable width.
        QCOMPARE(screen->kanban()->columnWidth(), 264.0);
        settle();
        testsupport::grabToPng(&env.window, "orders_kanban_narrow_ru");
    }

    void weekCalendarPhone_data() { testsupport::languageRows(); }
    void weekCalendarPhone()
    {
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        // Every seeded order has a date: one is taken without a delivery day yet.
        env.server.api().rowsOf(QStringLiteral("org-demo"), QStringLiteral("orders"))
            << QJsonObject{{"id", "ord-undated"}, {"number", "ORD-001189"}, {"status", "pending"}, {"createdDaysAgo", 0.05},
                           {"customerName", "Storefront guest"}, {"payments", QJsonArray{}},
                           {"items", QJsonArray{QJsonObject{{"productName", "Peony"}, {"unitPrice", 45000}, {"quantity", 3}}}}};
        auto* screen = new OrdersScreen({});
        env.show(new kit::SplitView(screen, 460), 420, 860);
        screen->setMode(OrdersScreen::Mode::calendar);
        // The screen chooses its calendar by width: a window of 420 gives OrdersCalendar, the wide
        // ones in the tests below give OrdersWeekGrid. The cast comes out null, and the check
        // stops the test, if the wrong one was built.
        auto* calendar = qobject_cast<OrdersCalendar*>(screen->calendarView());
        QVERIFY(calendar);
        QTRY_VERIFY(!calendar->loading());
        // Loading also ends when the reading fails, so failed() is asked separately; otherwise an
        // error would show up only as missing tiles.
        QVERIFY(!calendar->failed());
        QCOMPARE(calendar->day(), QDate::currentDate());
        // Today's orders of the demo: the 12:30 delivery and the 16:00 one.
        QTRY_COMPARE(calendar->tiles().size(), 2);
        QVERIFY(calendar->undated().size() == 1);
        // The week keeps cancelled orders out altogether, not just out of the selected day.
        for (const QJsonObject& o : calendar->weekOrders()) QVERIFY(o.value("status").toString() != "cancelled");
        settle();
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "orders_week_calendar_phone_" + lang);
        // "No date" takes the place of the selected day, so the tiles are now the single undated
        // order in place of today's two.
        calendar->selectNoDate();
        QCOMPARE(calendar->tiles().size(), 1);
        // Moving a week on selects the Monday of that week and leaves "no date". From Wednesday
        // the 14th, for example, the Monday is the 12th and seven days more give the 19th. Coming
        // back with thisWeek() selects today itself, not this week's Monday.
        calendar->shift(1);
        QCOMPARE(calendar->day(), mondayOf(QDate::currentDate()).addDays(7));
        QVERIFY(!calendar->noDate());
        QTRY_VERIFY(!calendar->loading());
        calendar->thisWeek();
        QCOMPARE(calendar->day(), QDate::currentDate());
    }

    void weekGridDesktop_data() { testsupport::languageRows(); }
    void weekGridDesktop()
    {
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        auto* screen = new OrdersScreen({});
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 1600, 900);
        // The list has its orders before the mode is switched, so the calendar is opened from a
        // screen that has finished starting.
        QTRY_VERIFY(!screen->orders().isEmpty());
        screen->setMode(OrdersScreen::Mode::calendar);
        auto* grid = qobject_cast<OrdersWeekGrid*>(screen->calendarView());
        QVERIFY(grid);
        QTRY_VERIFY(!grid->loading());
        QVERIFY(grid->hourLabels().contains("12:00"));
        QVERIFY(!grid->chips().isEmpty());
        // Today with its orders opens in the pane.
        QTRY_VERIFY(split->pane()->findChild<DayOrders*>());
        // The day's pane is opened under the fixed id "day" and not under an order's id. The same
        // id is checked again after the week has changed, to show that the pane was left alone.
        QCOMPARE(split->openId().toString(), QStringLiteral("day"));
        settle();
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "orders_week_grid_desktop_" + lang);
        // The desktop width every main screen is drawn at as well.
        testsupport::grabToPng(&env.window, "orders_week_grid_1400_" + lang, 1400, 900);
        // The next week keeps the selected day and the pane.
        grid->shift(1);
        QCOMPARE(grid->selected(), QDate::currentDate());
        QTRY_VERIFY(!grid->loading());
        QCOMPARE(split->openId().toString(), QStringLiteral("day"));
    }

    // The week grid in the room the shell leaves it at 1400 (the side menu
    // and the day pane beside it): the title, the day heads and the order
    // cards show their texts whole (a cut customer name keeps its tooltip),
    // the day heads count their orders in the language's plural, and no
    // card lies over another or is squeezed below its height.
    void weekGridFitsItsColumns_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"en", "ru", "ar"}) QTest::newRow(lang) << lang;
    }
    void weekGridFitsItsColumns()
    {
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        auto* screen = new OrdersScreen({});
        auto* split = new kit::SplitView(screen, 460);
        // 1168 is left for the list and its pane, still enough for the wide form: the cast to
        // OrdersWeekGrid below depends on that.
        env.show(split, 1400 - 232, 860);
        QTRY_VERIFY(!screen->orders().isEmpty());
        screen->setMode(OrdersScreen::Mode::calendar);
        auto* grid = qobject_cast<OrdersWeekGrid*>(screen->calendarView());
        QVERIFY(grid);
        QTRY_VERIFY(!grid->loading());
        QTRY_VERIFY(split->pane()->findChild<DayOrders*>());
        settle();
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "orders_week_grid_1400_" + lang);

        auto* title = grid->findChild<kit::TextLine*>("calendarTitle");
        QVERIFY(title && title->isVisible());
        // A cut text differs between shownText() and text(), and a shrunk one has a scale below 1.
        // The title may be neither; the day heads below may shrink, but must stay above 0.8.
        QCOMPARE(title->shownText(), title->text());
        QCOMPARE(title->scale(), 1.0);
        QStringList counts;
        for (QWidget* head : grid->findChildren<QWidget*>("dayHead")) {
            if (!head->isVisible()) continue;
            for (kit::TextLine* line : head->findChildren<kit::TextLine*>()) {
                QVERIFY2(line->shownText() == line->text(), qPrintable(line->text()));
                QVERIFY2(line->scale() > 0.8, qPrintable(line->text()));
            }
            // The count is the last text line in a day's head. A line added after it there would
            // be taken for the count, so this place has to follow such a change.
            counts << head->findChildren<kit::TextLine*>().last()->text();
        }
        QCOMPARE(counts.size(), 7);
        int total = 0;
        // The heads are matched to days by position: the first belongs to week(), the next to the
        // day after. The expected text is made from the orders the grid holds, through
        // core::ordersCount(), which supplies the language's plural form.
        for (int i = 0; i < 7; ++i) {
            const int n = int(ordersOfDay(grid->weekOrders(), grid->week().addDays(i)).size());
            QCOMPARE(counts[i], core::ordersCount(n));
            total += n;
        }
        // Without it a week that came back empty would pass, as seven heads saying "none" would
        // agree with seven empty days.
        QVERIFY(total > 0);

        const QList<QWidget*> chips = grid->chips();
        QVERIFY(!chips.isEmpty());
        for (QWidget* chip : chips) {
            // The message gives the heights of the card and of its cell beside the least they ask
            // for, to tell whether the card or the whole cell was too small.
            QVERIFY2(chip->height() >= chip->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("%1 < %2, cell %3 min %4").arg(chip->height()).arg(chip->minimumSizeHint().height())
                                    .arg(chip->parentWidget()->height()).arg(chip->parentWidget()->minimumSizeHint().height())));
            // A line may be cut only if its tooltip holds the whole text; a cut line without one
            // fails.
            for (kit::TextLine* line : chip->findChildren<kit::TextLine*>())
                QVERIFY2(line->shownText() == line->text() || line->toolTip() == line->text(), qPrintable(line->text()));
            // QRect::bottom() is the last row inside the rectangle, hence the strict comparison: a
            // pill at 10 with a height of 20 ends at 29 and just fits a card 30 high. The right
            // edge works the same way.
            for (kit::Pill* pill : chip->findChildren<kit::Pill*>())
                QVERIFY2(pill->geometry().bottom() < chip->height() && pill->geometry().right() < chip->width(), qPrintable(pill->text()));
            for (QWidget* other : chips) {
                // Positions are relative to the parent, so only cards of the same cell can be
                // compared. Cards of two different cells may have equal coordinates without
                // touching.
                if (other == chip || other->parentWidget() != chip->parentWidget()) continue;
                QVERIFY2(!chip->geometry().intersects(other->geometry()), "two order cards overlap");
            }
        }
    }

    // ---- The detail ---------------------------------------------------------------------------------

    void detailPage_data() { testsupport::languageRows(); }
    void detailPage()
    {
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        auto* detail = new OrderDetailScreen("ord-501");
        // Shown by itself and not inside a split view, so the detail takes its page form; the list
        // tests above check the pane form.
        env.show(detail, 760, 1100);
        QTRY_VERIFY(detail->order().has_value());
        QVERIFY(!detail->paneVariant());
        settle(300);
        QTRY_VERIFY(env.showsText("Malika Karimova"));
        QVERIFY(env.showsText(text("recipient")));
        // The card text may stand alone or as a part of a longer line, and either is accepted. The
        // second half joins all the texts on screen and looks for the beginning of the greeting.
        QVERIFY(env.showsText("Happy birthday, dear sister!") || env.texts().join('|').contains("Happy birthday"));
        QVERIFY(detail->markReadyButton());
        QVERIFY(detail->actionsSideBySide());
        // 15 x 25 000 is 375 000 and 3 x 45 000 is 135 000; of these 510 000 the 200 000 already
        // paid are taken off, which leaves 310 000. Written out as a sum so that a change of the
        // demo order is easy to follow.
        QCOMPARE(detail->due(), 15 * 25000.0 + 3 * 45000.0 - 200000);
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "order_detail_page_" + lang);
    }

    // Confirm, then complete an order the payments already cover, on the
    // development server: the history follows.
    void detailRoad()
    {
        DemoShopEnv env;
        auto* detail = new OrderDetailScreen("ord-502");
        env.show(detail, 1280, 900);
        QTRY_VERIFY(detail->order().has_value());
        // With nothing owed the order can be completed without a payment being asked for, so no
        // payment hook is needed here, unlike in followedOrdersMoveAtOnce().
        QCOMPARE(detail->due(), 0.0);
        detail->markReadyButton()->click();
        QTRY_COMPARE(detail->order()->value("status").toString(), QStringLiteral("delivered"));
        // The status changes before the action has wholly ended, so the action bar and the history
        // are looked at only when the screen is no longer busy.
        QTRY_VERIFY(!detail->busy());
        QVERIFY(!detail->actionBar());
        QCOMPARE(detail->events().size(), 2);
        // The newest event comes last. Its text is put together from the translated status labels,
        // so the check does not depend on the wording.
        QCOMPARE(eventText(detail->events().last()),
                 orderStatusLabel("confirmed") + QStringLiteral(" → ") + orderStatusLabel("delivered"));
    }

    // ---- The new-order form -------------------------------------------------------------------------------

    void orderForm_data() { testsupport::languageRows(); }
    void orderForm()
    {
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        till::Cart cart;
        cart.add(env.store->byVariant("var-001-2"), 11);
        cart.add(env.store->byVariant("var-008-1"), 3);
        // The customer is set on the cart before the form is built, and the form takes the name
        // over into its field.
        cart.setCustomer(runTask(core::Api::instance().get("/customers/cus-101")).toObject());
        auto* form = new OrderFormScreen(&cart, env.store);
        env.show(form, 1360, 1000);
        QTRY_COMPARE(form->sources().size(), 4);
        QVERIFY(form->wide());
        QCOMPARE(form->advanceMethod().value_or(QString()), QStringLiteral("pm-cash"));
        QCOMPARE(form->findChildren<OrderLineRow*>().size(), 2);
        QTRY_VERIFY(!form->findChildren<OrderLineRow*>().isEmpty() && form->findChildren<OrderLineRow*>().first()->isWide());
        // This time slot is also the mark by which the created order is found on the server at the
        // end of the test, so the two places must keep the same text.
        form->input("time_slot")->setText("16:00-17:00");
        form->setDeliveryDay(QDate::currentDate().addDays(2));
        // The advance covers only a part of the order, which is why the created order is expected
        // with the payment status "partial".
        form->input("advance")->setText("100000");
        settle(300);
        QVERIFY(env.showsText("Dilnoza Karimova") || form->input("customer")->text() == "Dilnoza Karimova");
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "order_form_wide_" + lang);
        // The other languages are needed only for the wide picture. The narrow steps and the
        // creation of the order run once, in Russian.
        if (lang != "ru") return;

        // The narrow steps: 899 wide is already the narrow form.
        env.window.resize(899, 900);
        QTRY_VERIFY(!form->wide());
        // The narrow form opens on its first step: the customer's data.
        QCOMPARE(form->step(), 0);
        QLabel* stepOf = nullptr;
        QTRY_VERIFY((stepOf = form->findChild<QLabel*>("stepOf")));
        // Steps are numbered from 0 in the code and from 1 on screen: step() is 0 while the label
        // says 1.
        QCOMPARE(stepOf->text(), text("v3o_step_of").replace("{n}", "1"));
        env.window.resize(420, 900);
        settle(300);
        testsupport::grabToPng(&env.window, "order_form_narrow_step1_ru");
        form->setStep(1);
        settle(300);
        // The same rows are used in both forms; here they have to have switched to their phone
        // layout.
        QTRY_VERIFY(!form->findChildren<OrderLineRow*>().first()->isWide());
        testsupport::grabToPng(&env.window, "order_form_narrow_step2_ru");
        form->setStep(2);
        settle(300);
        testsupport::grabToPng(&env.window, "order_form_narrow_step3_ru");
        form->back();
        QCOMPARE(form->step(), 1);

        // Create it on the development server: a number comes back.
        form->setStep(2);
        QTRY_VERIFY(form->createButton() && form->createButton()->isEnabled());
        // The spy is set up before the click, or a pop that follows quickly could be missed. The
        // form closing is the sign that the order was created.
        QSignalSpy popped(env.navigator, &kit::Navigator::popped);
        form->createButton()->click();
        QTRY_COMPARE(popped.size(), 1);
        const QJsonObject list = runTask(core::Api::instance().get("/orders", {{"q", "Dilnoza"}, {"limit", 50}})).toObject();
        // The search by name can also bring other orders of the same customer, so the new one is
        // recognised by its time slot and payment status together.
        bool found = false;
        for (const QJsonValue& v : list.value("data").toArray())
            if (v.toObject().value("deliveryTimeSlot").toString() == "16:00-17:00" && v.toObject().value("paymentStatus") == "partial") found = true;
        QVERIFY(found);
    }

    // The till opens the form through the registry, on the cart it hands
    // over; without one the form works on the till's own cart.
    void tillOpensTheForm()
    {
        till::Cart cart;  // outlives the pages of the environment
        DemoShopEnv env;
        orders::registerFeature();
        QVERIFY(shell::features::hasFeaturePage("order_form"));
        // The two carts differ in their number of lines, two here and one in the till's own cart,
        // so the count of rows in a form tells which cart it works on.
        cart.add(env.store->byVariant("var-001-2"), 3);
        cart.add(env.store->byVariant("var-008-1"), 1);
        till::tillCart().add(env.store->byVariant("var-001-2"), 1);
        // The till's cart is shared by the whole process. The guard empties it also when a check
        // returns early, so that its line does not turn up in a later test.
        const auto emptyTill = qScopeGuard([] { till::tillCart().clear(); });
        // The registry hands back a plain page, and the cast checks that it is really the order
        // form. The cart goes in as a pointer: the form works on the caller's cart, and the null
        // in the second call makes it use the till's own.
        auto* form = qobject_cast<OrderFormScreen*>(shell::features::featurePage("order_form", &cart, 0xE194, "x"));
        QVERIFY(form);
        env.show(form, 1360, 1000);
        QTRY_COMPARE(form->findChildren<OrderLineRow*>().size(), 2);
        auto* own = qobject_cast<OrderFormScreen*>(shell::features::featurePage("order_form", nullptr, 0xE194, "x"));
        QVERIFY(own);
        (void)env.navigator->push(own);
        QTRY_COMPARE(own->findChildren<OrderLineRow*>().size(), 1);
    }

    // Lists kept from before the server went away, with what the queue will
    // change laid over them: an open order marked delivered and one
    // cancelled, an order taken today and one without a day, both without a
    // customer. Each view shows an order only under the filter it matches,
    // and the count beside the list agrees with its rows.
    void keptOrdersStayUnderTheirFilters_data()
    {
        // "view" chooses the screen that is built, "order" is a demo id or one of the two names
        // filled in during the test, and "place" says where that order has to be. "none" means
        // that the view's data does not hold it at all, not merely that its row is hidden.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("place");  // "none", "row", "today" or the board's column
        QTest::newRow("open list: delivered") << "list" << "ord-501" << "none";
        QTest::newRow("open list: cancelled") << "list" << "ord-503" << "none";
        QTest::newRow("open list: taken today") << "list" << "today" << "row";
        QTest::newRow("open list: taken without a day") << "list" << "undated" << "row";
        // The same change that takes an order off the open list only moves it to another column on
        // the board, since the board shows closed orders as well.
        QTest::newRow("board: delivered") << "board" << "ord-501" << "delivered";
        QTest::newRow("board: cancelled") << "board" << "ord-503" << "cancelled";
        QTest::newRow("board: taken today") << "board" << "today" << "pending";
        // Delivered orders stay on their day in the week and cancelled ones leave it, so the two
        // changes have opposite results here.
        QTest::newRow("phone week: delivered") << "week" << "ord-501" << "today";
        QTest::newRow("phone week: cancelled") << "week" << "ord-503" << "none";
        QTest::newRow("phone week: taken today") << "week" << "today" << "today";
        QTest::newRow("phone week: taken without a day") << "week" << "undated" << "none";
        QTest::newRow("no date: taken today") << "undated" << "today" << "none";
        QTest::newRow("no date: taken without a day") << "undated" << "undated" << "row";
        QTest::newRow("desktop week: cancelled") << "grid" << "ord-503" << "none";
        QTest::newRow("desktop week: taken today") << "grid" << "today" << "today";
        QTest::newRow("desktop week: taken without a day") << "grid" << "undated" << "none";
    }
    void keptOrdersStayUnderTheirFilters()
    {
        QFETCH(QString, view);
        QFETCH(QString, order);
        QFETCH(QString, place);
        // Declared before the environment and therefore destroyed after it, so that screens and
        // requests going down with the environment still find the service alive.
        core::Offline offline;
        DemoShopEnv env;
        core::installOfflineHooks(&offline);
        // Declared last, so it runs first: it gives a running flush up to five seconds to end and
        // then takes the hooks away while both the service and the environment still exist. It
        // runs on a failed check too, so no hook is left pointing at a dead object.
        const auto uninstall = qScopeGuard([&offline] {
            (void)QTest::qWaitFor([&offline] { return !offline.flushing(); }, 5000);
            core::installOfflineHooks(nullptr);
        });
        runTask(offline.load());
        core::Api& api = core::Api::instance();
        const QDate today = QDate::currentDate();
        // These four readings are the ones the views make later: the open list, the board with its
        // limit of 200, this week and the orders without a day. The queries have to stay the same
        // as the views' own, because an answer is kept under its full address.
        runTask(api.get("/orders", listQuery("open", {}, 0)));
        runTask(api.get("/orders", core::ApiQuery{{"limit", 200}}));
        runTask(api.get("/orders", weekQuery(mondayOf(today))));
        runTask(api.get("/orders", undatedQuery()));
        // Answers are put away after the reading has returned, so the count is polled. Four also
        // proves that the four queries did not share an entry.
        QTRY_COMPARE(keptOrderLists(offline), 4);

        // From here on the changes cannot reach the server and go into the queue; the views have
        // to lay them over the kept answers.
        env.server.setDown(true);
        runTask(api.patch("/orders/ord-501", QJsonObject{{"status", "delivered"}}));
        runTask(api.patch("/orders/ord-503", QJsonObject{{"status", "cancelled"}}));
        // Turns the names used in the data rows into real ids. The two new orders get theirs from
        // the answers to the posts, so these can be filled in only now.
        QHash<QString, QString> ids{{"ord-501", "ord-501"}, {"ord-503", "ord-503"}};
        ids["today"] = runTask(api.post("/orders", rosesOrder({.locationId = "loc-1", .deliveryDay = today}))).toObject().value("id").toString();
        ids["undated"] = runTask(api.post("/orders", rosesOrder({.locationId = "loc-1"}))).toObject().value("id").toString();
        // Two changes and two new orders. If one had been lost or had reached the server, the rows
        // below would be testing something else.
        QCOMPARE(offline.queue().size(), 4);
        const QString id = ids.value(order);
        QVERIFY(!id.isEmpty());

        // Takes what the chosen view holds, so that the checks at the end are the same for all of
        // them. The board and the two calendars are built directly here, without the orders screen
        // around them.
        QList<QJsonObject> rows;
        if (view == "list") {
            auto* list = new OrdersScreen({});
            env.show(new kit::SplitView(list, 460), 1360, 860);
            QTRY_VERIFY(!list->loading() && !list->orders().isEmpty());
            rows = list->orders();
            // The total beside the list is counted anew after the queue is laid over the answer.
            // If it were the kept answer's own number, it would still include the delivered and
            // the cancelled order.
            QCOMPARE(list->total(), int(rows.size()));
            QCOMPARE(list->rows().size(), rows.size());
        } else if (view == "board") {
            auto* board = new OrdersKanban(QString(), {});
            env.show(board, 1440, 860);
            QTRY_VERIFY(!board->loading());
            rows = board->orders();
        } else if (view == "week" || view == "undated") {
            auto* calendar = new OrdersCalendar;
            env.show(calendar, 420, 860);
            QTRY_VERIFY(!calendar->loading());
            QVERIFY(!calendar->failed());
            // One phone calendar keeps both lists; the "view" column only decides which of them is
            // examined.
            rows = view == "week" ? calendar->weekOrders() : calendar->undated();
        } else {
            auto* grid = new OrdersWeekGrid({}, {}, {});
            env.show(grid, 1360, 860);
            QTRY_VERIFY(!grid->loading());
            QVERIFY(!grid->failed());
            rows = grid->weekOrders();
        }
        if (order == "today") testsupport::grabToPng(&env.window, "orders_kept_offline_" + view);
        const QJsonObject shown = orderIn(rows, id);
        if (place == "none") {
            QVERIFY2(shown.isEmpty(), qPrintable(idsOf(rows).join(", ")));
        } else if (place == "row") {
            QVERIFY2(!shown.isEmpty(), qPrintable(idsOf(rows).join(", ")));
        } else if (place == "today") {
            // Asks more than being in the week: ordersOfDay() has to place the order on today's
            // date.
            QVERIFY2(idsOf(ordersOfDay(rows, today)).contains(id), qPrintable(idsOf(rows).join(", ")));
        } else {
            QVERIFY2(!shown.isEmpty(), qPrintable(idsOf(rows).join(", ")));
            // The status is checked first and then the column, as an order could carry the right
            // status and still be left out by columnOrders().
            QCOMPARE(shown.value("status").toString(), place);
            QVERIFY(idsOf(columnOrders(rows, place)).contains(id));
        }
    }

    // An order made just now, so that the board and the week kept from
    // before do not hold it, open beside the list; the server goes away,
    // and the order is edited (95 000 to 115 000) or marked done on its
    // pane, with the list, the board or the week on screen. Where the order
    // stands afterwards, in the view on screen and in the one chosen next:
    // at once, without a click and without asking the server.
    void followedOrdersMoveAtOnce_data()
    {
        QTest::addColumn<QString>("mode");    // on screen while the pane changes the order
        QTest::addColumn<QString>("change");  // "edit" or "done"
        QTest::addColumn<QString>("view");    // where the order is looked for afterwards
        QTest::addColumn<QString>("place");   // "none", the list row's total, "today" or the board's column
        QTest::addColumn<bool>("online");     // the server answers the change
        QTest::newRow("list, edited: its row") << "list" << "edit" << "list" << "115000" << false;
        QTest::newRow("list, done: off the open list") << "list" << "done" << "list" << "none" << false;
        QTest::newRow("list, done: board next") << "list" << "done" << "board" << "delivered" << false;
        QTest::newRow("list, done: week next") << "list" << "done" << "week" << "today" << false;
        QTest::newRow("board, edited: its column") << "board" << "edit" << "board" << "pending" << false;
        QTest::newRow("board, done: its column") << "board" << "done" << "board" << "delivered" << false;
        QTest::newRow("board, done: list next") << "board" << "done" << "list" << "none" << false;
        QTest::newRow("week, done: its day") << "week" << "done" << "week" << "today" << false;
        QTest::newRow("list, edited online, opened again: its row") << "list" << "edit" << "list" << "115000" << true;
        QTest::newRow("board, edited online, opened again: its column") << "board" << "edit" << "board" << "pending" << true;
    }
    void followedOrdersMoveAtOnce()
    {
        QFETCH(QString, mode);
        QFETCH(QString, change);
        QFETCH(QString, view);
        QFETCH(QString, place);
        QFETCH(bool, online);
        // Same order of life as in the test above: the service outlives the environment, and the
        // guard, declared after both, runs before either is destroyed. Here it also clears the
        // payment hook, which would otherwise answer for later tests.
        core::Offline offline;
        DemoShopEnv env;
        core::installOfflineHooks(&offline);
        const auto uninstall = qScopeGuard([&offline] {
            setPaymentSheetHook({});
            (void)QTest::qWaitFor([&offline] { return !offline.flushing(); }, 5000);
            core::installOfflineHooks(nullptr);
        });
        runTask(offline.load());
        // Stands in for the payment sheet and pays all that is owed in cash, so that marking an
        // order done goes on without a dialog. For the order below that is 95 000 less the 50 000
        // advance, 45 000.
        setPaymentSheetHook([](QWidget*, qint64 owed) -> QCoro::Task<std::optional<QJsonArray>> {
            co_return QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", owed}}};
        });
        core::Api& api = core::Api::instance();
        const QDate today = QDate::currentDate();
        auto* list = new OrdersScreen({});
        auto* split = new kit::SplitView(list, 460);
        env.show(split, 1360, 860);
        QTRY_VERIFY(!list->loading() && !list->orders().isEmpty());
        // The board's and the week's answers are kept before the order is posted; done after it,
        // they would contain the order and the test would no longer show that it is followed.
        runTask(api.get("/orders", core::ApiQuery{{"limit", 200}}));
        runTask(api.get("/orders", weekQuery(mondayOf(today))));
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 50000}}};
        const QString id = runTask(api.post("/orders", rosesOrder({.locationId = "loc-1", .customerName = "Ann", .deliveryDay = today,
                                                                   .payments = advance})))
                               .toObject()
                               .value("id")
                               .toString();
        // The open list is read again on purpose: it has to hold the new order, since the order is
        // opened from there.
        list->refresh();
        QTRY_VERIFY(!list->loading() && !orderIn(list->orders(), id).isEmpty());
        kit::detach(list, list->open(orderIn(list->orders(), id)));
        // Opening something else beside the list destroys the page. The guarded pointer then
        // becomes null instead of dangling, and the conditions below test it first before they use
        // it.
        QPointer<OrderDetailScreen> pane;
        QTRY_VERIFY((pane = split->findChild<OrderDetailScreen*>()) && pane->orderId() == id && pane->order() && pane->editButton());
        // The lists, the order and its history, kept for the way back.
        QTRY_VERIFY([&] {
            // Two entries have the order's id in their path, the order itself and its history.
            // With them come three lists: the open one, the board's and the week's. The refreshed
            // open list has the same address as before and so takes no fourth entry. All must be
            // kept before the server goes away, or the pane could not be read offline.
            int kept = 0;
            for (auto it = offline.index().cbegin(); it != offline.index().cend(); ++it)
                if (QUrl(it.value().at(1).toString()).path().contains(id)) ++kept;
            return kept == 2 && keptOrderLists(offline) == 3;
        }());
        if (!online) env.server.setDown(true);
        if (online) {
            // Opened again: its reads are at hand, and the pane has its
            // order before the list hears from it.
            const QJsonObject other = list->orders().constFirst().value("id").toString() != id ? list->orders().constFirst()
                                                                                                  : list->orders().constLast();
            // Any order but the new one will do; it only has to push the new order's page out of
            // the pane. The id is compared in the next wait, so the old page is not mistaken for
            // the other order's.
            kit::detach(list, list->open(other));
            QTRY_VERIFY((pane = split->findChild<OrderDetailScreen*>()) && pane->orderId() != id && pane->order());
            kit::detach(list, list->open(orderIn(list->orders(), id)));
            QTRY_VERIFY((pane = split->findChild<OrderDetailScreen*>()) && pane->orderId() == id && pane->order() && pane->editButton());
        }
        // Names other than "board" and "week" fall through to the list, the only other value in
        // the data rows.
        const auto modeOf = [](const QString& name) {
            return name == "board" ? OrdersScreen::Mode::kanban : name == "week" ? OrdersScreen::Mode::calendar : OrdersScreen::Mode::list;
        };
        list->setMode(modeOf(mode));
        if (mode == "board") QTRY_VERIFY(list->kanban() && !list->kanban()->loading());
        if (mode == "week") {
            // The week opens its day beside it: the order is opened again.
            QTRY_VERIFY(qobject_cast<OrdersWeekGrid*>(list->calendarView()) && !qobject_cast<OrdersWeekGrid*>(list->calendarView())->loading());
            // The day has to have replaced the order's page before the order is opened again;
            // otherwise the next search could find the old page, about to disappear.
            QTRY_VERIFY(!split->findChild<OrderDetailScreen*>());
            // An object with nothing but the id is enough to open an order. The kept week does not
            // hold this one, so there is no full object to take from it.
            kit::detach(list, list->open(QJsonObject{{"id", id}}));
            QTRY_VERIFY((pane = split->findChild<OrderDetailScreen*>()) && pane->orderId() == id && pane->order());
        }

        if (change == "edit") {
            pane->editButton()->click();
            OrderEditScreen* editor = nullptr;
            // The editor is looked for in the whole window and not in the split, as it does not
            // open inside the pane.
            QTRY_VERIFY((editor = env.window.findChild<OrderEditScreen*>()) && editor->saveButton());
            EditLine tulips;
            tulips.productId = "prd-002";
            tulips.variantId = "var-002-1";
            tulips.productName = "Tulips";
            tulips.price = 20000;
            editor->addLine(tulips);
            // One bunch of tulips at 20 000 on top of the roses: 95 000 + 20 000 = 115 000.
            QCOMPARE(editor->total(), 115000.0);
            editor->saveButton()->click();
            // Only the offline rows leave something in the queue; online the change is answered at
            // once. In both cases the pane has to take over the new total before the views are
            // examined.
            if (!online) QTRY_COMPARE(offline.queue().size(), 1);
            QTRY_COMPARE(core::asNum(pane->order()->value("total")), 115000.0);
        } else {
            QTRY_VERIFY(pane->markReadyButton() && pane->markReadyButton()->isEnabled());
            pane->markReadyButton()->click();
            QTRY_COMPARE(offline.queue().size(), 1);
            QTRY_COMPARE(pane->order()->value("status").toString(), QStringLiteral("delivered"));
            QTRY_VERIFY(!pane->busy());
        }
        // Often the mode already on screen; then the view must be right as it stands. When it is
        // another one, that view is built only now, after the change.
        list->setMode(modeOf(view));
        QList<QJsonObject> rows;
        // The list is read without waiting: it has to have followed the pane already. The board
        // and the week may still be loading their kept answer, so they are polled.
        if (view == "list") {
            rows = list->orders();
            QCOMPARE(list->total(), int(rows.size()));
        } else if (view == "board") {
            QTRY_VERIFY(list->kanban() && !list->kanban()->loading());
            QTRY_VERIFY(!orderIn(list->kanban()->orders(), id).isEmpty());
            rows = list->kanban()->orders();
        } else {
            OrdersWeekGrid* grid = nullptr;
            QTRY_VERIFY((grid = qobject_cast<OrdersWeekGrid*>(list->calendarView())) && !grid->loading());
            QTRY_VERIFY(!orderIn(grid->weekOrders(), id).isEmpty());
            rows = grid->weekOrders();
        }
        if (change == "done") testsupport::grabToPng(&env.window, "orders_followed_" + mode + "_then_" + view);
        const QJsonObject shown = orderIn(rows, id);
        if (place == "none") {
            QVERIFY2(shown.isEmpty(), qPrintable(idsOf(rows).join(", ")));
        } else if (place == "today") {
            QVERIFY2(idsOf(ordersOfDay(rows, today)).contains(id), qPrintable(idsOf(rows).join(", ")));
        } else if (view == "list") {
            // For the list "place" is a number, the total expected in the order's row, and so it
            // is converted before comparing.
            QCOMPARE(core::asNum(shown.value("total")), place.toDouble());
            // The row on screen shows it.
            QTRY_VERIFY(std::any_of(list->rows().cbegin(), list->rows().cend(),
                                    [&](QWidget* row) { return DemoShopEnv::textsIn(row).contains(money(place.toDouble())); }));
        } else {
            QCOMPARE(shown.value("status").toString(), place);
            QVERIFY(idsOf(columnOrders(rows, place)).contains(id));
            // An edit does not change the board column, so finding the order under "pending" would
            // not show that the edit arrived; the total does.
            if (change == "edit") QCOMPARE(core::asNum(shown.value("total")), 115000.0);
        }
    }

    // ---- The editor ----------------------------------------------------------------------------------------

    void editorWideAndNarrow()
    {
        DemoShopEnv env;
        const QJsonObject order = runTask(core::Api::instance().get("/orders/ord-503")).toObject();
        auto* editor = new OrderEditScreen(order);
        env.show(editor, 1360, 1000);
        QTRY_COMPARE(editor->couriers().size(), 2);
        QVERIFY(editor->wide());
        QCOMPARE(editor->paid(), 100000.0);
        // 280 000 in all less the 100 000 paid. An order that had lost a payment or a line on its
        // way into the editor would show here.
        QCOMPARE(editor->left(), 180000.0);
        settle(300);
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "order_editor_wide_ru");
        env.window.resize(420, 1000);
        QTRY_VERIFY(!editor->wide());
        settle(300);
        // The narrow editor: phone lines instead of table rows, every control
        // inside the window.
        int phoneLines = 0;
        // Hidden rows are skipped, as rows of the wide form need not be gone after the switch. The
        // count is then compared with the lines, so the loop cannot pass by finding no row at all.
        for (OrderLineRow* row : editor->findChildren<OrderLineRow*>())
            if (row->isVisible()) {
                QVERIFY(!row->isWide());
                ++phoneLines;
            }
        QCOMPARE(phoneLines, int(editor->lines().size()));
        QVERIFY(editor->findChild<QWidget*>("save")->isVisible());
        QStringList outside;
        // Only controls that can be typed in, clicked or opened are examined; labels and
        // containers may reach over the edge.
        for (QWidget* w : editor->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))) continue;
            // Positions are taken in the window's coordinates, since the controls sit at different
            // depths. In a window 420 wide the last pixel inside is 419, so a right edge of 420 is
            // already outside.
            const QRect at(w->mapTo(&env.window, QPoint(0, 0)), w->size());
            if (at.right() >= env.window.width()) outside << w->objectName() + "@" + QString::number(at.right());
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(", ")));
        testsupport::grabToPng(&env.window, "order_editor_narrow_ru");
    }

    // An order made from a cart whose total is not the sum of its lines (a
    // discount in percent or as an amount, a pinned bouquet price, a total
    // set by hand), 20 000 paid, gets a 20 000 line in the editor: the
    // editor's total and what is left to pay are what the order's pane
    // shows once it is saved, as the server counts them.
    void editorCountsAsThePaneWill_data()
    {
        QTest::addColumn<QString>("cart");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("left");
        QTest::newRow("discount in percent") << "percent" << 74000.0 << 54000.0;
        QTest::newRow("discount as an amount") << "amount" << 74000.0 << 54000.0;
        // The bouquet costs its pinned 25 000 instead of 35 000 and the card 5 000, so the order
        // starts at 30 000. The new line makes it 50 000, and 30 000 is left.
        QTest::newRow("pinned group price") << "pinned" << 50000.0 << 30000.0;
        // The lines add up to 40 000 and the total is set to 50 000. The new line brings the lines
        // to 60 000, yet the expected total stays 50 000, of which 30 000 is left.
        QTest::newRow("total set by hand") << "custom" << 50000.0 << 30000.0;
        QTest::newRow("no discount") << "lines" << 80000.0 << 60000.0;
    }
    void editorCountsAsThePaneWill()
    {
        QFETCH(QString, cart);
        QFETCH(double, total);
        QFETCH(double, left);
        DemoShopEnv env;
        till::Cart form;
        if (cart == "pinned") {
            form.add(tilltest::item("var-001-2", 20000, "Rose"));
            form.add(tilltest::item("var-008-1", 15000, "Peony"));
            form.addGroup("Bouquet");  // the two lines go to "Bouquet 1"
            // Added after the group was made, so the card stays outside the bouquet and the pinned
            // price does not cover it.
            form.add(tilltest::item("var-003-1", 5000, "Card"));
            form.setGroupPrice("Bouquet 1", 25000);
        } else if (cart == "custom") {
            form.add(tilltest::item("var-001-2", 40000, "Rose"));
            form.setCustomTotal(50000);
        } else {
            form.add(tilltest::item("var-001-2", 6000, "Rose"), 10);
            if (cart == "percent") form.setDiscount(10, true);
            if (cart == "amount") form.setDiscount(6000, false);
        }
        const QJsonArray advance{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 20000}}};
        const QJsonObject body = orderPayload(form, OrderInputs{.locationId = "loc-1", .customerName = "Ann", .payments = advance});
        const QString id = runTask(core::Api::instance().post("/orders", body)).toObject().value("id").toString();
        QVERIFY(!id.isEmpty());
        // The editor gets the order as the server returns it when asked, the way a screen would
        // have it, and not the answer to the post.
        const QJsonObject order = runTask(core::Api::instance().get("/orders/" + id)).toObject();
        // The starting point: the server's total has to agree with the cart's before an edit can
        // be compared.
        QCOMPARE(core::asNum(order.value("total")), form.total());

        // An empty page lies underneath so that the editor can be pushed on top of it and has
        // somewhere to return to when it closes.
        env.show(new QWidget, 1360, 1000);
        auto* editor = new OrderEditScreen(order);
        // The task ends when the editor closes. It is kept and awaited only after the save button
        // has been clicked; awaiting it here would block the test before it could add the line.
        auto saved = kit::AppRoute::push(env.navigator->topRoute()->page(), editor, kit::AppRoute::unlimited);
        QTRY_VERIFY(editor->saveButton() && editor->findChild<QLabel*>("editTotal"));
        EditLine tulips;
        tulips.productId = "prd-002";
        tulips.variantId = "var-002-1";
        tulips.productName = "Tulips";
        tulips.price = 20000;
        editor->addLine(tulips);
        QCOMPARE(editor->total(), total);
        QCOMPARE(editor->left(), left);
        // The labels are checked as well as the numbers, as a label could be left showing the sum
        // from before the line was added.
        QCOMPARE(editor->findChild<QLabel*>("editTotal")->text(), money(total));
        QCOMPARE(editor->findChild<QLabel*>("editLeft")->text(), money(left));
        editor->saveButton()->click();
        // True is the editor's answer for a saved order. Waiting for it also makes sure that the
        // server has the change before the pane reads it.
        QCOMPARE(runTask(std::move(saved)).toBool(), true);

        // A new page with nothing but the id, so the sums it shows come from the server and owe
        // nothing to the editor.
        auto* pane = new OrderDetailScreen(id);
        (void)kit::AppRoute::push(env.navigator->topRoute()->page(), pane, kit::AppRoute::detailWidth);
        QTRY_VERIFY(pane->order().has_value());
        QCOMPARE(core::asNum(pane->order()->value("total")), total);
        QCOMPARE(pane->due(), left);
    }

    // ---- Inquiries -----------------------------------------------------------------------------------------

    void inquiriesWide_data() { testsupport::languageRows(); }
    void inquiriesWide()
    {
        QFETCH(QString, lang);
        DemoShopEnv env;
        DemoShopEnv::setLanguage(lang);
        auto* screen = new InquiriesScreen();
        auto* split = new kit::SplitView(screen, 460);
        env.show(split, 1360, 860);
        QTRY_COMPARE(screen->rowWidgets().size(), 2);  // the new ones
        QTRY_VERIFY(split->hasOpen());
        auto* detail = split->pane()->findChild<InquiryScreen*>();
        QVERIFY(detail);
        QTRY_VERIFY(detail->inquiry().has_value());
        QVERIFY(detail->inPane());
        // The bar belongs to the page form only; inquiriesNarrow() checks that it is there when
        // the same screen is pushed as a page.
        QVERIFY(!detail->findChild<QWidget*>("inquiryBar"));
        settle(300);
        QTRY_VERIFY(env.showsText("Kamola Yusupova"));
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "inquiries_wide_" + lang);

        // Another inquiry opened beside the list moves the highlight; the rows stay.
        const QList<QWidget*> before = screen->rowWidgets();
        // The same check as in the orders list: the id moves the highlight, at once and with the
        // same row widgets.
        kit::detach(screen, kit::SplitView::open(screen, [] { return new QWidget; }, screen->inquiries().at(1).value("id").toString()));
        QCOMPARE(screen->rowWidgets(), before);
        QVERIFY(!qobject_cast<kit::TableRowTile*>(before.at(0))->isSelected());
        QVERIFY(qobject_cast<kit::TableRowTile*>(before.at(1))->isSelected());

        screen->setFilter(QStringLiteral("spam"));
        QTRY_COMPARE(screen->rowWidgets().size(), 1);
        // No filter does not mean everything: the spam inquiry just found is not among the four.
        screen->setFilter(std::nullopt);
        QTRY_COMPARE(screen->rowWidgets().size(), 4);  // spam left out
    }

    void inquiriesNarrow()
    {
        DemoShopEnv env;
        auto* screen = new InquiriesScreen();
        env.show(new kit::SplitView(screen, 460), 420, 860);
        QTRY_COMPARE(screen->rowWidgets().size(), 2);
        settle();
        testsupport::grabToPng(&env.window, "inquiries_narrow_ru");
        auto* detail = new InquiryScreen("inq-303");
        (void)env.navigator->push(detail);
        // Pushed on the navigator instead of opened in the split, the detail knows that it is a
        // page and shows its bar.
        QTRY_VERIFY(detail->inquiry().has_value());
        QVERIFY(!detail->inPane());
        QVERIFY(detail->findChild<QWidget*>("inquiryBar"));
        settle(300);
        QTRY_VERIFY(env.showsText("Called back, waiting for the date"));
        QVERIFY(detail->deleteButtons().isEmpty());  // another user's note
        QVERIFY2(env.rawKeys().isEmpty(), qPrintable(env.rawKeys().join(", ")));
        testsupport::grabToPng(&env.window, "inquiry_detail_page_ru");
        // Taking it in work and writing a note on the development server.
        detail->runAction("resolve");
        QWidget* picker = nullptr;
        QTRY_VERIFY((picker = env.window.findChild<QWidget*>("outcomePicker")));
        // The choices are found by object name, which stays the same in all languages.
        picker->findChild<QAbstractButton*>("sold")->click();
        QTRY_COMPARE(detail->inquiry()->value("status").toString(), QStringLiteral("resolved"));
        // The note is written only after the resolving has ended, so that the two actions do not
        // overlap.
        QTRY_VERIFY(!detail->busy());
        detail->noteField()->setPlainText("Sold 51 roses");
        auto note = detail->addNote();
        runTask(std::move(note));
        // Two notes are there now, but only the one written here can be deleted; the other user's
        // still has no button.
        QCOMPARE(detail->deleteButtons().size(), 1);
        settle(300);
        testsupport::grabToPng(&env.window, "inquiry_detail_resolved_ru");
    }
};

KESTROVA_TEST(OrderScreensTest)

#include "test_order_screens.moc"
