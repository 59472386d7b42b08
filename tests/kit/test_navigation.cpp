/*
 * Runs the navigation kit the way screens use it: pages pushed on a Navigator, modals over them,
 * and lists whose detail opens beside them or on top of them through SplitView. A push, a modal or
 * an open hands back a task that completes when the thing it opened goes away, so the usual test
 * keeps the task, causes the close and then waits with runTask(). Deletion and the resuming of
 * waiters come later from the event loop, which is why checks on them follow settle() or use the
 * QTRY macros. The last test closes a page while its server request is still pending.
 */
#include "test_registry.h"
#include "shell_fixture.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "kit/navigator.h"
#include "kit/split_view.h"
#include "kit/toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace kit;
using testsupport::runTask;

namespace {

// A page with a title, as screens build them.
QWidget* makePage(const QString& title, const QString& body = {})
{
    // Made without a parent, as the caller hands it on to a navigator or a split view.
    auto* page = new QWidget;
    page->setObjectName(title);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* heading = new QLabel(title, page);
    applyTextStyle(heading, textStyle(TextRole::headlineSmall));
    layout->addWidget(heading);
    if (!body.isEmpty()) {
        auto* text = new QLabel(body, page);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    layout->addStretch();
    return page;
}

// Lets posted events and zero timers run.
void settle()
{
    // Deferred deletes are sent by hand because processEvents() does not deliver those posted at
    // the same loop level, and a test has no outer loop to do it. Several rounds are needed since
    // a deletion or a resumed coroutine can post more work.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The content of a modal that closes itself with a value.
struct ModalContent {
    // Neither pointer owns anything. The button sits inside the widget, so both are good only
    // until the modal closes and its content is deleted.
    QWidget* widget;
    QPushButton* ok;
};
ModalContent makeModalContent(const QString& text)
{
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(24, 0, 24, 0);
    auto* title = new QLabel(text, w);
    applyTextStyle(title, textStyle(TextRole::titleLarge).withWeight(700));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* field = new QLineEdit(w);
    field->setPlaceholderText(QStringLiteral("Комментарий"));
    layout->addWidget(field);
    auto* ok = new QPushButton(QStringLiteral("Сохранить"), w);
    setButtonKind(ok, ButtonKind::filled);
    layout->addWidget(ok);
    // The content finds its navigator from its own place in the widget tree at the moment of the
    // click, so it can be built before it is shown. Passing w as the context ends the connection
    // when w is destroyed, so the lambda cannot run with a dead pointer.
    QObject::connect(ok, &QPushButton::clicked, w, [w] { Navigator::popFrom(w, QStringLiteral("saved")); });
    return {w, ok};
}

// A list page in a split view: rows that open their detail.
class ListPage : public QWidget {
public:
    explicit ListPage(int rows = 8)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        auto* title = new QLabel(QStringLiteral("Заказы"), this);
        applyTextStyle(title, textStyle(TextRole::headlineSmall));
        layout->addWidget(title);
        list = new QListWidget(this);
        // The numbers start at 1001, so the default eight rows end at 1008.
        for (int i = 1; i <= rows; ++i) list->addItem(QStringLiteral("Заказ №%1 — букет «Весна», 350 000 сум").arg(1000 + i));
        layout->addWidget(list);
    }
    QListWidget* list;
};

// A navigator whose page is a list in a split view, at a width.
struct SplitFixture {
    Navigator nav;
    // Members are initialised in the order they are declared, and split takes list, so list has to
    // stay above it.
    ListPage* list = new ListPage;
    SplitView* split = new SplitView(list);
    explicit SplitFixture(int width, int height = 700)
    {
        nav.push(split);
        nav.resize(width, height);
        nav.show();
        // Lays the split view out to the navigator's size. Tests read its width and panes straight
        // after construction.
        QApplication::processEvents();
    }
};

}  // namespace

// The tests go from plain pushes and lookups through route widths, focus and modals to the split
// view, and end with a request that outlasts its page. Each builds its own navigator, so they
// share no state except the application's and, in the last one, the Api singleton.
class NavigationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs leftover deletions now, so that they do not fire in the middle of the next test.
    void cleanup() { settle(); }

    // Every way a pushed page goes away, and what its push completes with.
    void pushCompletesWithPopResult_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("pop with a value") << "pop" << QVariant(42);
        QTest::newRow("pop without a value") << "popEmpty" << QVariant();
        QTest::newRow("page closes itself") << "popFrom" << QVariant(true);
        QTest::newRow("maybePop") << "maybePop" << QVariant(QStringLiteral("x"));
        QTest::newRow("removed from below") << "remove" << QVariant(7);
        // With the page or the navigator destroyed there is no value to give. The push must still
        // complete, with an invalid QVariant, or its waiter would hang.
        QTest::newRow("page deleted from outside") << "deletePage" << QVariant();
        QTest::newRow("navigator destroyed") << "deleteNavigator" << QVariant();
        // With no rule set, going back is a plain pop and carries no value; the next two rows set
        // a rule that supplies one.
        QTest::newRow("back without a rule") << "back" << QVariant();
        QTest::newRow("back by the page's rule") << "backRule" << QVariant(QStringLiteral("created"));
        QTest::newRow("title bar back by the rule") << "backFrom" << QVariant(QStringLiteral("created"));
    }
    void pushCompletesWithPopResult()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        auto* nav = new Navigator;
        nav->resize(800, 600);
        nav->push(makePage(QStringLiteral("first")));
        QSignalSpy pushed(nav, &Navigator::pushed);
        QSignalSpy popped(nav, &Navigator::popped);
        QWidget* page = makePage(QStringLiteral("second"));
        // A child of the page, used to show that routeOf(), popFrom() and backFrom() work from a
        // widget deep in the page and not just from the page itself.
        auto* inner = new QPushButton(QStringLiteral("done"), page);
        auto task = nav->push(page);
        QCOMPARE(pushed.count(), 1);
        QVERIFY(nav->canPop());
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(Navigator::routeOf(inner), nav->topRoute());

        // The rule takes the place of the plain pop: back() runs it, and the rule itself closes
        // the page with "created". If back() popped as well, the depth and the popped count below
        // would be wrong.
        if (how == "backRule" || how == "backFrom")
            kit::setBackRule(page, [page] { Navigator::popFrom(page, QStringLiteral("created")); });
        if (how == "pop") nav->pop(42);
        else if (how == "back" || how == "backRule") QVERIFY(nav->back());
        else if (how == "backFrom") QVERIFY(Navigator::backFrom(inner));
        else if (how == "popEmpty") nav->pop();
        else if (how == "popFrom") QVERIFY(Navigator::popFrom(inner, true));
        else if (how == "maybePop") QVERIFY(nav->maybePop(QStringLiteral("x")));
        else if (how == "remove") QVERIFY(nav->removeRoute(nav->routes().at(1), 7));
        else if (how == "deletePage") delete nav->topRoute();
        else if (how == "deleteNavigator") delete nav;

        const QVariant result = runTask(std::move(task));
        QCOMPARE(result, expected);
        // In that case nav is already deleted and must not be touched. In the others it is still
        // alive and is deleted here.
        if (how != "deleteNavigator") {
            QCOMPARE(nav->depth(), 1);
            QVERIFY(!nav->canPop());
            // One signal for each closing, whichever way it came about.
            QCOMPARE(popped.count(), 1);
            QVERIFY(!nav->maybePop());  // the first page stays
            delete nav;
        }
    }

    // Waiters resume from the event loop, after the pop has finished.
    void resultArrivesAfterThePop()
    {
        Navigator nav;
        nav.push(makePage(QStringLiteral("first")));
        bool resumed = false;
        // Kept in a named variable on purpose: the coroutine reaches its captures through the
        // lambda object, which must still exist when it resumes.
        auto waiter = [&]() -> QCoro::Task<> {
            co_await nav.push(makePage(QStringLiteral("second")));
            resumed = true;
        };
        // The returned task is dropped; the coroutine carries on by itself and reports through the
        // flag.
        waiter();
        nav.pop(1);
        // No event has run since the pop, so a waiter that was resumed directly from inside pop()
        // would be caught here.
        QVERIFY(!resumed);
        QTRY_VERIFY(resumed);
    }

    // Lookups from a widget find the nearest and the outermost navigator.
    void nestedLookup()
    {
        Navigator outer;
        outer.resize(900, 600);
        auto* host = new QWidget;
        auto* hostLayout = new QVBoxLayout(host);
        auto* inner = new Navigator;
        hostLayout->addWidget(inner);
        outer.push(host);
        auto* deep = new QLabel(QStringLiteral("deep"));
        auto* page = new QWidget;
        (new QVBoxLayout(page))->addWidget(deep);
        inner->push(makePage(QStringLiteral("tab")));
        auto task = inner->push(page);

        QCOMPARE(Navigator::of(deep), inner);
        QCOMPARE(Navigator::rootOf(deep), &outer);
        QCOMPARE(Navigator::of(host), &outer);
        QCOMPARE(Navigator::rootOf(host), &outer);
        // A navigator counts as its own nearest one, so the lookup starts at the widget given and
        // not at its parent.
        QCOMPARE(Navigator::of(inner), inner);
        QCOMPARE(Navigator::routeOf(deep), inner->topRoute());
        // A null widget, or one with no navigator above it, gives null, and popFrom() then returns
        // false and closes nothing.
        QVERIFY(Navigator::of(nullptr) == nullptr);
        QLabel loose;
        QVERIFY(Navigator::of(&loose) == nullptr);
        QVERIFY(!Navigator::popFrom(&loose));

        // Closing the deep page pops the inner navigator only.
        QVERIFY(Navigator::popFrom(deep, 5));
        QCOMPARE(runTask(std::move(task)), QVariant(5));
        QCOMPARE(inner->depth(), 1);
        QCOMPARE(outer.depth(), 1);
    }

    // The width rule of AppRoute.
    void appRouteWidths_data()
    {
        QTest::addColumn<qreal>("maxWidth");
        QTest::addColumn<int>("areaWidth");
        QTest::addColumn<bool>("inlineArea");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("pageRect");
        // The left edge is (1200 - 640) / 2 = 280, and the column runs the full height.
        QTest::newRow("640 in 1200: centred column") << 640.0 << 1200 << false << int(AppRoute::Mode::column)
                                                      << QRect(280, 0, 640, 700);
        QTest::newRow("640 in 600: fills") << 640.0 << 600 << false << int(AppRoute::Mode::fill) << QRect(0, 0, 600, 700);
        // The limit itself still fills: a column needs an area wider than the page's maximum.
        QTest::newRow("640 in 640: fills") << 640.0 << 640 << false << int(AppRoute::Mode::fill) << QRect(0, 0, 640, 700);
        QTest::newRow("unlimited in 1600") << AppRoute::unlimited << 1600 << false << int(AppRoute::Mode::fill)
                                           << QRect(0, 0, 1600, 700);
        // With no maximum the page takes the whole area even inline, so it does not get the 1 px
        // inset of the card rows below.
        QTest::newRow("unlimited inline: no card") << AppRoute::unlimited << 1200 << true << int(AppRoute::Mode::fill)
                                                   << QRect(0, 0, 1200, 700);
        // The card keeps 1 px around the page: it starts at (1, 1) and its height is 700 - 2 =
        // 698. The width stays 840 because 1200 leaves room for it.
        QTest::newRow("840 inline: card at the top start") << 840.0 << 1200 << true << int(AppRoute::Mode::card)
                                                           << QRect(1, 1, 840, 698);
        // Here the area is the limit: 500 - 2 = 498.
        QTest::newRow("840 inline, narrower area") << 840.0 << 500 << true << int(AppRoute::Mode::card)
                                                   << QRect(1, 1, 498, 698);
    }
    void appRouteWidths()
    {
        QFETCH(qreal, maxWidth);
        QFETCH(int, areaWidth);
        QFETCH(bool, inlineArea);
        QFETCH(int, mode);
        QFETCH(QRect, pageRect);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* nav = new Navigator;
        // The wrapper is what makes the area inline. The navigator and the push are the same in
        // both cases.
        if (inlineArea) layout->addWidget(new InlineRoutes(nav));
        else layout->addWidget(nav);
        window.resize(areaWidth, 700);
        window.show();
        nav->push(makePage(QStringLiteral("tab")));
        QWidget* page2 = makePage(QStringLiteral("form2"));
        // The first page serves only as the starting point from which the navigator is found.
        auto task2 = AppRoute::push(nav->topRoute()->page(), page2, maxWidth);
        auto* route = qobject_cast<AppRoute*>(nav->topRoute());
        QVERIFY(route);
        // The geometry compared below is set by the layout, which needs an event pass first.
        QApplication::processEvents();
        QCOMPARE(int(route->mode()), mode);
        QCOMPARE(page2->geometry(), pageRect);
        nav->pop(true);
        QCOMPARE(runTask(std::move(task2)), QVariant(true));
    }

    // A route pushed from a widget with no navigator above it covers the
    // window and goes away with its last route.
    // A dialog that focuses its field as it is shown keeps the keys there: the
    // route does not take them, so typed digits and Enter reach the field.
    void dialogKeepsTheFieldItFocused()
    {
        QWidget window;
        window.resize(800, 600);
        auto* nav = new Navigator(&window);
        nav->resize(800, 600);
        nav->push(makePage(QStringLiteral("first")));
        window.show();
        QApplication::setActiveWindow(&window);
        // focusWidget() is null while no window of the application is active, so the focus checks
        // have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Takes the focus while it is being shown, unlike the dialog in
        // closedDialogGivesTheKeysBack(), which is given it by a call afterwards.
        struct FocusOnShow : QWidget {
            QLineEdit* field = new QLineEdit(this);
            void showEvent(QShowEvent* e) override
            {
                QWidget::showEvent(e);
                field->setFocus();
            }
        };
        auto* dialog = new FocusOnShow;
        // The task is held in a variable but its result is not looked at; the test is about the
        // keys alone.
        auto shown = kit::showAppDialog(nav, dialog, {});
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->field));
        // Sent to whatever has the focus and not to the field by name, so the text check below
        // proves where typing really goes.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("120"));
        QCOMPARE(dialog->field->text(), QStringLiteral("120"));
        Navigator::popFrom(dialog);
    }

    // When a dialog closes, the keys go back where they were: a scan right
    // after it lands in the page's field.
    void closedDialogGivesTheKeysBack()
    {
        QWidget window;
        window.resize(800, 600);
        auto* nav = new Navigator(&window);
        nav->resize(800, 600);
        QWidget* page = makePage(QStringLiteral("first"));
        auto* other = new QLineEdit(page);  // first in the tab order
        auto* search = new QLineEdit(page);
        // The two fields are outside the page's layout and placed by hand; this puts the search
        // field below the other one.
        search->move(0, 40);
        nav->push(page);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The second field is chosen so that restoring the focus differs from just focusing the
        // first field. In that case the digits would land in other, which is checked to be empty
        // at the end.
        search->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));

        // The dialog is a bare line edit, so the focus really leaves the page and has to be
        // brought back.
        auto* dialog = new QLineEdit;
        auto shown = kit::showAppDialog(nav, dialog, {});
        dialog->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog));
        Navigator::popFrom(dialog);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4780001000001"));
        QCOMPARE(search->text(), QStringLiteral("4780001000001"));
        QVERIFY(other->text().isEmpty());
    }

    // With no navigator above the button, the push makes one as a child of the window, sized to
    // cover it. The test follows that overlay from its creation, through a resize of the window,
    // to its deletion after its only route has closed.
    void pushWithoutNavigatorUsesAnOverlay()
    {
        QWidget window;
        window.resize(900, 600);
        auto* button = new QPushButton(QStringLiteral("open"), &window);
        window.show();
        QWidget* page = makePage(QStringLiteral("form"));
        auto task = AppRoute::push(button, page, AppRoute::formWidth);
        // Nothing returns the overlay, so it is looked up from the page it holds.
        Navigator* overlay = Navigator::of(page);
        QVERIFY(overlay);
        QCOMPARE(overlay->parentWidget(), &window);
        QCOMPARE(overlay->geometry(), window.rect());
        window.resize(1000, 700);
        // Compared with no event pass in between: the overlay follows the window during the resize
        // itself.
        QCOMPARE(overlay->geometry(), window.rect());
        // Becomes null when the overlay is deleted. That happens later in the event loop, so
        // settle() comes before the check.
        QPointer<Navigator> guard(overlay);
        QVERIFY(Navigator::popFrom(page, 3));
        QCOMPARE(runTask(std::move(task)), QVariant(3));
        settle();
        QVERIFY(!guard);
    }

    void modalPresentation_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("expected");
        // On the desktop even a window this small gets a dialog; a phone area of the same size
        // would get a sheet.
        QTest::newRow("windows, small window") << true << QSize(500, 400) << int(ModalPresentation::dialog);
        QTest::newRow("phone 599") << false << QSize(599, 900) << int(ModalPresentation::bottomSheet);
        QTest::newRow("phone 600") << false << QSize(600, 900) << int(ModalPresentation::dialog);
        // The shorter side decides, not the width: 1200 x 599 is a sheet because of its height,
        // while 600 x 900 is a dialog.
        QTest::newRow("phone landscape 599") << false << QSize(1200, 599) << int(ModalPresentation::bottomSheet);
    }
    void modalPresentation()
    {
        QFETCH(bool, desktop);
        QFETCH(QSize, window);
        QFETCH(int, expected);
        QCOMPARE(int(adaptiveModalPresentation(desktop, window)), expected);
    }

    // The adaptive modal sits on the nearest navigator and dims only its
    // area; every way of closing it but the content's own gives no result.
    void adaptiveModalCloses_data()
    {
        QTest::addColumn<QString>("how");
        // Also picks the card's width: 720 when true, 440 when false.
        QTest::addColumn<bool>("scrollControlled");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("content saves") << "content" << false << QVariant(QStringLiteral("saved"));
        QTest::newRow("close button") << "closeButton" << false << QVariant();
        QTest::newRow("barrier click") << "barrier" << true << QVariant();
        QTest::newRow("escape") << "escape" << true << QVariant();
    }
    void adaptiveModalCloses()
    {
        QFETCH(QString, how);
        QFETCH(bool, scrollControlled);
        QFETCH(QVariant, expected);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* menu = new QFrame;
        menu->setFixedWidth(232);
        row->addWidget(menu);
        auto* nav = new Navigator;
        row->addWidget(nav, 1);
        // Leaves the navigator 1232 - 232 = 1000 px, since margins and spacing are zero.
        window.resize(1232, 800);
        window.show();
        nav->push(makePage(QStringLiteral("tab")));
        QApplication::processEvents();

        const ModalContent content = makeModalContent(QStringLiteral("Новый расход"));
        auto task = showAdaptiveModal(nav->topRoute()->page(), content.widget, scrollControlled);
        auto* route = qobject_cast<ModalRoute*>(nav->topRoute());
        QVERIFY(route);
        QVERIFY(nav->canPop());
        QVERIFY(nav->routes().at(0)->isVisible());  // the page stays under the dimming
        QCOMPARE(route->geometry(), nav->rect());   // only the navigator's area
        // Both widths fit in the 1000 px area with 24 kept on each side, which leaves 952, so the
        // card has its full preferred width.
        QCOMPARE(route->card()->width(), scrollControlled ? 720 : 440);
        QVERIFY(route->closeButton());
        QCOMPARE(route->closeButton()->size(), QSize(36, 36));

        // Only the content's button gives a value. The barrier click at (5, 5) is in the route's
        // coordinates and misses the card, which at 720 wide starts at (1000 - 720) / 2 = 140. The
        // Escape key is sent straight to the route, so this case does not depend on which widget
        // has the focus.
        if (how == "content") QTest::mouseClick(content.ok, Qt::LeftButton);
        else if (how == "closeButton") QTest::mouseClick(route->closeButton(), Qt::LeftButton);
        else if (how == "barrier") QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        else if (how == "escape") QTest::keyClick(route, Qt::Key_Escape);
        QCOMPARE(runTask(std::move(task)), expected);
        QCOMPARE(nav->depth(), 1);
    }

    // The dialog's card is centred, keeps 24 from the area and shrinks to
    // its content.
    void adaptiveModalPlacement()
    {
        Navigator nav;
        nav.resize(1000, 700);
        nav.show();
        nav.push(makePage(QStringLiteral("tab")));
        const ModalContent content = makeModalContent(QStringLiteral("Заголовок"));
        auto task = showAdaptiveModal(nav.topRoute()->page(), content.widget);
        auto* route = qobject_cast<ModalRoute*>(nav.topRoute());
        QApplication::processEvents();
        const QRect card = route->card()->geometry();
        QCOMPARE(card.width(), 440);
        QCOMPARE(card.left(), (1000 - 440) / 2);
        // 700 - 48 = 652 is the most the margins allow. Staying below it shows that the height
        // comes from the content.
        QVERIFY(card.height() < 700 - 48);
        QVERIFY(card.top() >= 24);
        // In a narrow area the dialog keeps 24 from each edge.
        nav.resize(400, 700);
        QApplication::processEvents();
        // The margins win over the preferred width: 400 - 48 = 352, which is less than 440.
        QCOMPARE(route->card()->geometry().left(), 24);
        QCOMPARE(route->card()->width(), 400 - 48);
        nav.pop();
        QCOMPARE(runTask(std::move(task)), QVariant());
    }

    // What an adaptive modal looks like over the shell's inner navigator.
    void adaptiveModalScreen()
    {
        QWidget window;
        QPalette pal = window.palette();
        window.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* menu = new QFrame;
        menu->setFixedWidth(232);
        makeCard(menu);
        auto* menuLayout = new QVBoxLayout(menu);
        menuLayout->addWidget(new QLabel(QStringLiteral("Касса")));
        menuLayout->addWidget(new QLabel(QStringLiteral("Заказы")));
        menuLayout->addStretch();
        row->addWidget(menu);
        auto* nav = new Navigator;
        row->addWidget(nav, 1);
        // Pushed before the window is shown; grabToPng() below is given the size to draw at.
        nav->push(makePage(QStringLiteral("Расходы"), QStringLiteral("Список расходов за смену.")));
        const ModalContent content = makeModalContent(QStringLiteral("Новый расход"));
        auto task = showAdaptiveModal(nav->topRoute()->page(), content.widget);
        QVERIFY(!testsupport::grabToPng(&window, QStringLiteral("adaptive_modal_1232"), 1232, 760).isEmpty());
        nav->pop();
        runTask(std::move(task));
    }

    // Split view: the own-width rule.
    void splitViewWidthRule_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two rows stand on either side of the limit. What counts is the split view's own
        // width, so a menu beside it would take its share first.
        QTest::newRow("999: one pane") << 999 << false;
        QTest::newRow("1000: two panes") << 1000 << true;
    }
    void splitViewWidthRule()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        SplitFixture f(width);
        Navigator& nav = f.nav;
        ListPage* list = f.list;
        SplitView* split = f.split;
        QCOMPARE(split->width(), width);
        QCOMPARE(split->wide(), wide);
        // Asked from the list and not from the split view, as a page does that does not hold a
        // pointer to the view around it.
        QCOMPARE(SplitView::isWide(list), wide);

        int built = 0;
        // The 7 identifies the record. The 640 is the page's maximum width and matters only in the
        // narrow case, where the detail becomes an AppRoute.
        auto task = SplitView::open(list, [&] { ++built; return makePage(QStringLiteral("detail")); }, 7, 640);
        // The builder has already run, once, inside the call in both layouts.
        QCOMPARE(built, 1);
        // Open means shown in the pane. In the narrow layout the detail is a page on top of the
        // list, so no record counts as open.
        QCOMPARE(SplitView::isOpen(list, 7), wide);
        QVERIFY(!SplitView::isOpen(list, 8));
        // An invalid id matches nothing, even while a record is open.
        QVERIFY(!SplitView::isOpen(list, QVariant()));
        if (wide) {
            QCOMPARE(nav.depth(), 1);
            QVERIFY(split->paneNavigator());
            // At a width of 1000 the pane starts at 1000 - 16 - 460 = 524 and is 700 - 32 = 668
            // high, with 16 kept at the top, right and bottom. The list gets the 524 px to its
            // left at full height.
            QCOMPARE(split->pane()->geometry(), QRect(width - 16 - 460, 16, 460, 700 - 32));
            QCOMPARE(list->geometry(), QRect(0, 0, width - 16 - 460, 700));
            // The detail closes itself with a value: the opener completes,
            // without the value, and the placeholder returns.
            QWidget* detail = split->paneNavigator()->topRoute()->page();
            QVERIFY(Navigator::popFrom(detail, true));
        } else {
            // The detail went to the navigator that holds the split view, as an ordinary second
            // page.
            QCOMPARE(nav.depth(), 2);
            auto* route = qobject_cast<AppRoute*>(nav.topRoute());
            QVERIFY(route);
            QCOMPARE(route->maxWidth(), 640.0);
            QVERIFY(!split->paneNavigator());
            QVERIFY(Navigator::popFrom(route->page(), true));
        }
        runTask(std::move(task));
        // The pane goes away by way of the event loop, so hasOpen() is only settled after this.
        settle();
        QVERIFY(!split->hasOpen());
        QVERIFY(!SplitView::isOpen(list, 7));
        QCOMPARE(nav.depth(), 1);
    }

    // A second open completes the first at once and shows a fresh stack;
    // a close scheduled by the replaced pane is ignored.
    void splitViewSecondOpenAndStaleClose()
    {
        SplitFixture f(1280);
        Navigator& nav = f.nav;
        ListPage* list = f.list;
        SplitView* split = f.split;
        QSignalSpy scope(split, &SplitView::scopeChanged);

        bool firstDone = false, secondDone = false;
        // The id is taken by value because the coroutine and the builder use it after the call has
        // returned. The flag is a reference, so it has to be a variable of the test that outlives
        // the wait.
        auto opener = [&](QVariant id, bool& done) -> QCoro::Task<> {
            // Named first: GCC 12 destroys a capturing lambda written inside
            // a co_await expression twice.
            auto builder = [id] { return makePage(QStringLiteral("detail ") + id.toString()); };
            co_await SplitView::open(list, builder, id);
            done = true;
        };
        opener(1, firstDone);
        // Weak pointers, since the test goes on to check that the replaced panes are deleted.
        QPointer<Navigator> firstPane = split->paneNavigator();
        QCOMPARE(split->generation(), 1);
        // Sub-pages inside the pane do not close it.
        auto sub = firstPane->push(makePage(QStringLiteral("sub")));
        firstPane->pop();
        runTask(std::move(sub));
        settle();
        QVERIFY(split->hasOpen());
        QVERIFY(!firstDone);

        // The first detail pops its first page, and before its close runs a
        // second record opens.
        firstPane->pop();
        // No event may run between the pop and this call. A pass in between would carry out the
        // close, and there would be no stale one left to ignore.
        opener(2, secondDone);
        QCOMPARE(split->generation(), 2);
        QVERIFY(split->paneNavigator() != firstPane);
        // Now the first pane's close comes due. The record that opened after it has to stay, which
        // the checks below confirm.
        settle();
        QTRY_VERIFY(firstDone);
        QVERIFY(!secondDone);
        QVERIFY(split->hasOpen());
        QCOMPARE(split->openId(), QVariant(2));
        QVERIFY(SplitView::isOpen(list, 2));
        QVERIFY(!SplitView::isOpen(list, 1));
        QVERIFY(!firstPane);
        // A lower bound only: the exact number of notifications is not part of what is tested.
        QVERIFY(scope.count() >= 2);

        // Opening the same record again starts a fresh stack too.
        QPointer<Navigator> secondPane = split->paneNavigator();
        // The id is the same as the open one, yet the earlier opener has to complete and its pane
        // has to go; an equal id must not be taken as nothing to do.
        bool againDone = false;
        opener(2, againDone);
        settle();
        QTRY_VERIFY(secondDone);
        QVERIFY(!secondPane);
        QCOMPARE(split->generation(), 3);

        // Disposal completes the pending open.
        delete split;
        QTRY_VERIFY(againDone);
    }

    // openFirst: once per split view, never after the user closed the pane.
    void splitViewOpenFirst()
    {
        SplitFixture f(1280);
        Navigator& nav = f.nav;
        ListPage* list = f.list;
        SplitView* split = f.split;
        // Counts over both split views in this test, so the final 1 also shows that the narrow one
        // never called the builder.
        int built = 0;
        auto builder = [&] { ++built; return makePage(QStringLiteral("first")); };
        SplitView::openFirst(list, builder, 1);
        QVERIFY(!split->hasOpen());  // after the current event
        settle();
        QCOMPARE(built, 1);
        QVERIFY(SplitView::isOpen(list, 1));
        // The user closes it: the list does not reopen it.
        split->paneNavigator()->pop();
        settle();
        QVERIFY(!split->hasOpen());
        // Same list and same id as before. That the pane was opened once is what stops it, not
        // whether something is open now.
        SplitView::openFirst(list, builder, 1);
        settle();
        QCOMPARE(built, 1);
        QVERIFY(!split->hasOpen());

        // A narrow split view never auto-opens.
        SplitFixture narrow(999);
        SplitView::openFirst(narrow.list, builder, 1);
        settle();
        QCOMPARE(built, 1);
        // Nor was the detail pushed as a page over the list.
        QCOMPARE(narrow.nav.depth(), 1);
    }

    // Narrow and wide again: the detail shows again as a fresh stack, and
    // its opener keeps waiting meanwhile.
    void splitViewSurvivesNarrowing()
    {
        SplitFixture f(1280);
        Navigator& nav = f.nav;
        ListPage* list = f.list;
        SplitView* split = f.split;
        int built = 0;
        bool done = false;
        auto opener = [&]() -> QCoro::Task<> {
            co_await SplitView::open(list, [&] { ++built; return makePage(QStringLiteral("detail")); }, 5);
            done = true;
        };
        opener();
        // Below the limit of 1000 the pane is taken down, but the record is remembered and its
        // opener is not completed.
        nav.resize(800, 700);
        settle();
        QVERIFY(!split->wide());
        QVERIFY(!split->paneNavigator());
        // Not open while narrow, although the opener is still waiting: isOpen() speaks of what the
        // pane shows.
        QVERIFY(!SplitView::isOpen(list, 5));
        QVERIFY(!done);
        nav.resize(1280, 700);
        settle();
        // The builder ran a second time, so the detail is a new widget. Whatever its first copy
        // held, such as typed text, does not come back with it, and anything the builder captures
        // has to stay valid as long as the record is open.
        QCOMPARE(built, 2);
        QVERIFY(SplitView::isOpen(list, 5));
        QVERIFY(!done);
        split->paneNavigator()->pop();
        QTRY_VERIFY(done);
    }

    void splitViewScreens()
    {
        for (int width : {1280, 420}) {
            // A new fixture for each width, since the two layouts put the detail in different
            // places.
            SplitFixture f(width, 720);
            Navigator& nav = f.nav;
            ListPage* list = f.list;
            SplitView* split = f.split;
            auto task = SplitView::open(list, [] {
                return makePage(QStringLiteral("Заказ №1003"),
                                QStringLiteral("Букет «Весна», доставка 14:00–16:00, улица Навои 12."));
            }, 3);
            QVERIFY(!testsupport::grabToPng(&nav, QStringLiteral("split_view_%1").arg(width), width, 720).isEmpty());
            // The detail is closed where it was opened: in the pane when wide, on the outer
            // navigator when narrow.
            if (width == 1280) {
                split->paneNavigator()->pop();
            } else {
                nav.pop();
            }
            // The task has to finish inside the loop, before the fixture it belongs to is
            // destroyed.
            runTask(std::move(task));
        }
        // The placeholder of an empty pane.
        SplitFixture empty(1280, 720);
        QVERIFY(!testsupport::grabToPng(&empty.nav, QStringLiteral("split_view_empty_1280"), 1280, 720).isEmpty());
    }

    // A page closed while its request to the server is still running: the
    // request's end finds the page gone and touches nothing.
    void closeWhileRequestRuns()
    {
        testsupport::FakePlatform platform;
        testsupport::FakeApiServer server;
        QVERIFY(server.start());
        // No reply will come, so the request can end only by its time limit. That guarantees it is
        // still running when the page is closed.
        server.on("GET", QStringLiteral("/api/v1/slow"), testsupport::FakeReply::never());
        core::Api::instance().setBaseUrl(server.baseUrl());
        core::Api::instance().setTimeLimitScale(0.01);  // the 20 s limit becomes 200 ms

        // The starting values differ from those expected at the end, so the final checks pass only
        // if the coroutine really reached its last lines.
        struct Outcome {
            bool finished = false;
            bool pageAlive = true;
            int status = -1;
        };
        // Shared between the test and the coroutine because it is written after the page, and with
        // it the page's own copy of the pointer, is gone.
        auto outcome = std::make_shared<Outcome>();

        class SlowPage : public QWidget {
        public:
            explicit SlowPage(std::shared_ptr<Outcome> out) : out_(std::move(out))
            {
                label_ = new QLabel(QStringLiteral("…"), this);
                // The task is dropped, so nothing ties the request to the page: the coroutine
                // keeps running when the page is deleted.
                load();
            }

        private:
            QCoro::Task<> load()
            {
                // Taken before the wait, because afterwards this may point to a deleted page. From
                // then on members may be used only once self has been found non-null.
                QPointer<SlowPage> self(this);
                // A local copy lives in the coroutine's frame. Reading out_ after the wait would
                // read a member of a page that may no longer exist.
                auto out = out_;
                try {
                    const QJsonValue value = co_await core::Api::instance().get(QStringLiteral("/slow"), {}, false);
                    if (!self) {
                        out->pageAlive = false;
                    } else {
                        label_->setText(value.toString());
                    }
                } catch (const core::ApiException& e) {
                    // Needs no check of self: out and e do not belong to the page.
                    out->status = e.status();
                    if (!self) out->pageAlive = false;
                    else label_->setText(errorText(e));
                }
                // Written last, since the test waits for it and then reads the other two fields.
                out->finished = true;
            }
            std::shared_ptr<Outcome> out_;
            QLabel* label_;
        };

        Navigator nav;
        nav.resize(800, 600);
        nav.push(makePage(QStringLiteral("list")));
        QPointer<QWidget> page = new SlowPage(outcome);
        auto task = nav.push(page);
        // Waits until the request has reached the server; popping earlier could close the page
        // before there was anything pending.
        QVERIFY(server.waitForRequests(1));
        nav.pop();
        runTask(std::move(task));
        settle();
        // The page is deleted first and the request ends after it, which is the order this test is
        // about.
        QVERIFY(!page);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 5000);
        QVERIFY(!outcome->pageAlive);
        // No HTTP status exists, as the request ended on its time limit without a reply.
        QCOMPARE(outcome->status, 0);
        // The scale is kept in the shared Api object, and left at 0.01 it would cut short the
        // requests of later tests.
        core::Api::instance().setTimeLimitScale(1.0);
    }
};

KESTROVA_TEST(NavigationTest)
#include "test_navigation.moc"
