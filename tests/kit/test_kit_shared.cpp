/*
 * Drives the kit's shared widgets and coroutines through real events and checks what the user
 * would see. In the dialog tests a coroutine asks its question from a page inside Host, waitFor
 * finds the widget that opens, a click or key answers it, and runTask lets the coroutine finish
 * before the locals it refers to go away. The platform fake, the theme and the session language
 * are shared across slots, so classes that need them prepare them in initTestCase. Waiting is done
 * by running the event loop, since sleeps and toasts depend on it.
 */
#include "test_registry.h"
#include "shell_fixture.h"

#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "fake_platform.h"
#include "kit/confirm_dialog.h"
#include "kit/date_picker.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/load_generation.h"
#include "kit/navigator.h"
#include "kit/retranslate.h"
#include "kit/text_labels.h"
#include "kit/toast.h"
#include "run_task.h"
#include "screens.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <QCoro/QCoroTimer>

#include <memory>
#include <optional>
#include <stdexcept>

using testsupport::runTask;

namespace {

// A window with a root navigator holding one page, as the application has.
struct Host {
    // Members are initialised in the order declared, so the window and the page both exist when
    // the constructor body wraps the page in a route.
    std::unique_ptr<kit::Navigator> window = std::make_unique<kit::Navigator>();
    QWidget* page = new QWidget;

    Host()
    {
        window->resize(900, 700);
        window->pushRouteNow(new kit::Route(page));
        window->show();
        // Waits until the window is really on screen, so that tests do not send input to a window
        // the system has not shown yet.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

// The platform fakes for the whole run of one class.
void usePlatform()
{
    // A static local is built on the first call only, so several test classes can ask for the
    // platform and share one fake. It is not deleted.
    static auto* platform = new testsupport::FakePlatform;
    Q_UNUSED(platform);
}

// Looks for a child of type T, by object name if one is given, while the event loop runs. Gives up
// after 3000 ms and returns null, so callers check the result before using it. The caller does not
// own the widget.
template <typename T>
T* waitFor(QWidget* root, const char* name = nullptr)
{
    T* found = nullptr;
    // The assignment inside the condition keeps the pointer found by the last search, so no second
    // search is needed after the wait.
    QTest::qWaitFor([&] { return (found = name ? root->findChild<T*>(QLatin1String(name)) : root->findChild<T*>()) != nullptr; },
                    3000);
    return found;
}

// Counts one step before the suspension and one after it, so steps == 2 proves that the coroutine
// was resumed. The counter belongs to the caller and has to outlive the task.
QCoro::Task<> failingAfterAwait(int* steps)
{
    ++*steps;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++*steps;
    throw core::ApiException(500, QStringLiteral("Server broke"));
}

// The co_return is not reached, but it makes this a coroutine: the exception is then kept in the
// task. Without it the function would throw at the call, before detach receives anything.
QCoro::Task<> failingAtOnce() { throw std::runtime_error("secret-token-123"); co_return; }

QCoro::Task<> finishing(int* steps)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++*steps;
}

}  // namespace

// The load generation: of overlapping loads only the latest started applies,
// also when the owner went away.
class LoadGenerationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Starting a load makes the earlier ticket stale, and invalidate() does the same without
    // starting another. A ticket that no load gave out is not current either.
    void latestStartedApplies()
    {
        kit::LoadGeneration loads;
        const auto first = loads.start();
        QVERIFY(first.isCurrent());
        const auto second = loads.start();
        QVERIFY(!first.isCurrent());  // the slower first answer arrives late
        QVERIFY(second.isCurrent());
        loads.invalidate();
        QVERIFY(!second.isCurrent());
        QVERIFY(!kit::LoadGeneration::Ticket().isCurrent());
    }

    // The ticket is asked after its owner is destroyed. It has to answer no by itself, without
    // reaching into the dead object.
    void ticketOutlivesOwner()
    {
        kit::LoadGeneration::Ticket ticket;
        {
            kit::LoadGeneration loads;
            ticket = loads.start();
            QVERIFY(ticket.isCurrent());
        }
        QVERIFY(!ticket.isCurrent());
    }

    void overlappingLoadsApplyInOrderStarted()
    {
        // Two loads of one list, the first answering after the second.
        kit::LoadGeneration loads;
        QString shown;
        // The captures live in the lambda object, not in the coroutine, so load must stay alive
        // until both tasks end. answer and ms are taken by value and are kept in each coroutine's
        // own frame.
        auto load = [&](QString answer, int ms) -> QCoro::Task<> {
            const auto ticket = loads.start();
            co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
            if (ticket.isCurrent()) shown = answer;
        };
        // A QCoro task runs at once up to its first suspension, so the slow load takes its ticket
        // here and the next call makes that ticket stale.
        auto slow = load(QStringLiteral("old filter"), 40);
        auto fast = load(QStringLiteral("new filter"), 5);
        runTask(std::move(fast));
        // The slow load must also finish before the comparison. It wakes after 40 ms, finds its
        // ticket stale and leaves shown alone; checking earlier would pass without testing the
        // late answer.
        runTask(std::move(slow));
        QCOMPARE(shown, QStringLiteral("new filter"));
    }
};

// The detached-task guard: nothing escapes, the user sees an error, the log
// holds no text of the exception, busy flags clear in every case.
class DetachedTaskTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        usePlatform();
        shelltest::setUpTheme();
    }

    // An API error shows its own message; other exceptions show a general text, so their details
    // do not reach the user.
    void failureIsShownAndSettled_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        QTest::newRow("API error after a step") << 0 << QStringLiteral("Server broke");
        QTest::newRow("other exception at once") << 1 << core::tr(QStringLiteral("dom_failed"));
        QTest::newRow("throw while making the task") << 2 << core::tr(QStringLiteral("dom_failed"));
    }

    void failureIsShownAndSettled()
    {
        QFETCH(int, kind);
        QFETCH(QString, toast);
        Host host;
        bool busy = true;
        int steps = 0;
        // ignoreMessage has to be set before the warning comes, and the test fails if it does not
        // come. So this also checks what is logged: the type of the exception, or only the status
        // for an API error.
        if (kind == 1) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a detached step failed: .*runtime_error"));
        if (kind == 0) QTest::ignoreMessage(QtWarningMsg, "a detached step failed: API error, status 500");
        if (kind == 2) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a detached step failed: .*logic_error"));
        auto settled = [&busy] { busy = false; };
        if (kind == 0) kit::detach(host.page, failingAfterAwait(&steps), settled);
        if (kind == 1) kit::detach(host.page, failingAtOnce(), settled);
        // This lambda has no co_ keyword, so it is a plain function that throws when called,
        // before there is a task. It is passed as a std::function so that detach makes the call
        // itself and can catch the exception.
        if (kind == 2)
            kit::detach(host.page, std::function<QCoro::Task<>()>([]() -> QCoro::Task<> { throw std::logic_error("x"); }),
                        settled);
        // QTRY_VERIFY runs the event loop and repeats the check, which lets the one-millisecond
        // sleep of kind 0 end.
        QTRY_VERIFY(!busy);
        QTRY_VERIFY(kit::currentToast(host.window.get()));
        QVERIFY(kit::currentToast(host.window.get())->isError());
        QCOMPARE(kit::currentToast(host.window.get())->text(), toast);
        // Matters for kind 1, whose exception text contains this word.
        QVERIFY(!kit::currentToast(host.window.get())->text().contains(QLatin1String("secret")));
    }

    void successSettlesWithoutToast()
    {
        Host host;
        bool busy = true;
        int steps = 0;
        // finishing sleeps first, so detach returns while the task is still suspended. busy is
        // checked directly afterwards, before the event loop can resume it.
        kit::detach(host.page, finishing(&steps), [&busy] { busy = false; });
        QVERIFY(busy);  // returns at the first suspension
        QTRY_VERIFY(!busy);
        QCOMPARE(steps, 1);
        QVERIFY(!kit::currentToast(host.window.get()));
    }

    // The page is destroyed while the task sleeps. The task must still run to its end and call the
    // settle function, or a busy flag held elsewhere would stay set for good.
    void contextGoneStillSettles()
    {
        // Declared outside the inner block, since the task writes to both after the page is gone.
        bool busy = true;
        int steps = 0;
        QTest::ignoreMessage(QtWarningMsg, "a detached step failed: API error, status 500");
        {
            auto page = std::make_unique<QWidget>();
            kit::detach(page.get(), failingAfterAwait(&steps), [&busy] { busy = false; });
        }
        QTRY_VERIFY(!busy);
        QCOMPARE(steps, 2);
    }
};

// The one question of the application: its answers and its danger look.
class ConfirmDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        usePlatform();
        shelltest::setUpTheme();
    }

    // Return must do the same as the confirm button, and Escape the same as cancel.
    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << "confirm" << false << true;
        QTest::newRow("danger confirm") << "confirm" << true << true;
        QTest::newRow("cancel") << "cancel" << true << false;
        QTest::newRow("enter") << "enter" << false << true;
        QTest::newRow("escape") << "escape" << true << false;
    }

    void answers()
    {
        QFETCH(QString, how);
        QFETCH(bool, danger);
        QFETCH(bool, answer);
        Host host;
        // Empty means no answer yet, which a plain bool could not tell from a refusal.
        std::optional<bool> result;
        auto ask = [&]() -> QCoro::Task<> {
            const kit::ConfirmDialog::Texts question{QStringLiteral("Delete <b>Roses</b>?"),
                                                     QStringLiteral("Gone for good."), QString(), QStringLiteral("Delete")};
            auto asked = kit::confirm(host.page, question, danger);
            result = co_await asked;
        };
        // The coroutine runs until it waits for the answer. The task is kept in a variable so it
        // can be finished at the end of the slot.
        auto running = ask();
        auto* dialog = waitFor<kit::ConfirmDialog>(host.window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->isDanger(), danger);
        // The danger look is carried by the button's kind property, so the property is compared
        // and not a colour.
        QCOMPARE(dialog->confirmButton()->property("kind").toString(),
                 danger ? QStringLiteral("danger") : QStringLiteral("filled"));
        // The question brings no wording for this button, so its label has to come from the
        // translations.
        QCOMPARE(dialog->cancelButton()->text(), core::tr(QStringLiteral("cancel")));
        // A name from the server stays text.
        QCOMPARE(dialog->titleLabel()->textFormat(), Qt::PlainText);
        if (how == "confirm") QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        if (how == "cancel") QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // Keys go to the dialog itself, so they must work without a button being chosen first.
        if (how == "enter") QTest::keyClick(dialog, Qt::Key_Return);
        if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
        // ask() refers to host, result and itself by reference, so it has to be over before the
        // slot returns.
        runTask(std::move(running));
    }
};

// Plain text unless a label asks for rich text itself.
class PlainTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The theme has to be in place first, because the plain label below sets no format and relies
    // on the theme's default.
    void initTestCase() { shelltest::setUpTheme(); }

    void labelsArePlain()
    {
        QWidget window;
        auto* helper = kit::plainLabel(QStringLiteral("<img src=x>Roses"), kit::TextRole::bodyMedium, &window);
        auto* plain = new QLabel(QStringLiteral("<b>Tulips</b>"), &window);
        auto* rich = new QLabel(&window);
        rich->setTextFormat(Qt::RichText);
        // Qt polishes a widget with its style at the latest when it is first shown, so the formats
        // are read only after this.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(helper->textFormat(), Qt::PlainText);
        QCOMPARE(plain->textFormat(), Qt::PlainText);  // the theme's default
        QCOMPARE(rich->textFormat(), Qt::RichText);     // asked for it
    }
};

// Refresh by F5 and the button; the context menu by right click, the menu
// key and Shift+F10.
class DesktopGesturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        usePlatform();
        shelltest::setUpTheme();
    }

    void refresh()
    {
        QWidget page;
        int refreshes = 0;
        // Button and key share one callback, so the counter shows how often either of them fired.
        QAbstractButton* button = kit::installRefresh(&page, [&refreshes] { ++refreshes; });
        auto* field = new QLineEdit(&page);
        field->move(0, 50);
        page.show();
        // Focus and key presses need an active window; being visible is not enough.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY(button->isVisible());
        QCOMPARE(button->objectName(), QStringLiteral("refreshButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(refreshes, 1);
        // The key goes to a child, as when the user is typing, and must still refresh the page.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F5);
        QCOMPARE(refreshes, 2);
        // The button's enabled state also gates F5, so a refresh cannot start a second time during
        // a load. The count stays at 2.
        button->setEnabled(false);  // a load runs
        QTest::keyClick(field, Qt::Key_F5);
        QCOMPARE(refreshes, 2);
    }

    void contextMenu()
    {
        QWidget card;
        card.resize(200, 100);
        QList<QPoint> opened;
        kit::installContextMenu(&card, [&opened](const QPoint& at) { opened << at; });
        card.show();
        QVERIFY(QTest::qWaitForWindowActive(&card));
        // A mouse event carries the place of the click, and the menu must open exactly there, in
        // global coordinates.
        QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(10, 20), card.mapToGlobal(QPoint(10, 20)));
        QApplication::sendEvent(&card, &mouse);
        // A keyboard event has no useful position, so its (0, 0) is ignored and the menu opens at
        // the card's centre, (99, 49) for 200 by 100.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), card.mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&card, &key);
        card.setFocus();
        QTest::keyClick(&card, Qt::Key_F10, Qt::ShiftModifier);
        // sendEvent and keyClick deliver at once, so no wait is needed. Of the third opening, by
        // Shift+F10, only the arrival is checked.
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.at(0), card.mapToGlobal(QPoint(10, 20)));
        QCOMPARE(opened.at(1), card.mapToGlobal(card.rect().center()));
    }

    void rowContextMenu()
    {
        QListWidget list;
        list.addItems({QStringLiteral("Roses"), QStringLiteral("Tulips"), QStringLiteral("Lilies")});
        list.resize(200, 200);
        QStringList opened;
        kit::installRowContextMenu(&list, [&opened](const QModelIndex& index, const QPoint&) {
            opened << index.data().toString();
        });
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        // visualItemRect gives viewport coordinates, so mouse events are sent to the viewport and
        // not to the list.
        const QPoint onTulips = list.visualItemRect(list.item(1)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, onTulips, list.viewport()->mapToGlobal(onTulips));
        QApplication::sendEvent(list.viewport(), &click);
        const QPoint below(5, 190);  // no row there
        QContextMenuEvent empty(QContextMenuEvent::Mouse, below, list.viewport()->mapToGlobal(below));
        QApplication::sendEvent(list.viewport(), &empty);
        // The menu key has no row under it and takes the current one, here Lilies.
        list.setCurrentRow(2);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), list.mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&list, &key);
        // Two entries for three events: the click below the rows must not call the function at
        // all.
        QCOMPARE(opened, QStringList({QStringLiteral("Tulips"), QStringLiteral("Lilies")}));
    }
};

// The date-range picker: bounds, the range's order, its two layouts.
class DateRangePickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        usePlatform();
        shelltest::setUpTheme();
    }

    void rangeBounds()
    {
        const QDate first(2024, 1, 1), last(2024, 12, 31);
        // Reversed ends are put in order; ends outside come in.
        QCOMPARE(kit::boundRange({QDate(2024, 5, 9), QDate(2024, 5, 1)}, first, last),
                 (kit::DateRange{QDate(2024, 5, 1), QDate(2024, 5, 9)}));
        // Both ends lie outside and are clipped separately, giving the whole year. The extra
        // parentheses are needed because the macro would otherwise split its arguments at the
        // commas inside the braces.
        QCOMPARE(kit::boundRange({QDate(2023, 1, 1), QDate(2026, 1, 1)}, first, last), (kit::DateRange{first, last}));
        // A missing end takes the other.
        QCOMPARE(kit::boundRange({QDate(2024, 3, 3), QDate()}, first, last),
                 (kit::DateRange{QDate(2024, 3, 3), QDate(2024, 3, 3)}));
    }

    void keepsOrder()
    {
        kit::DateRangePicker picker({QDate(2024, 3, 1), QDate(2024, 3, 10)}, QDate(2024, 1, 1), QDate(2024, 12, 31));
        QCOMPARE(picker.endCalendar()->minimumDate(), QDate(2024, 3, 1));
        // A first day after the last moves the last with it.
        picker.startCalendar()->setSelectedDate(QDate(2024, 4, 2));
        // 2 April comes after the old end, 10 March, so the range shrinks to that one day and does
        // not turn round.
        QCOMPARE(picker.range(), (kit::DateRange{QDate(2024, 4, 2), QDate(2024, 4, 2)}));
        QCOMPARE(picker.endCalendar()->minimumDate(), QDate(2024, 4, 2));
        // The last day's calendar offers nothing earlier.
        picker.endCalendar()->setSelectedDate(QDate(2024, 2, 1));
        // 1 February is before the minimum of 2 April, so the end stays where it was.
        QCOMPARE(picker.range().end, QDate(2024, 4, 2));
        picker.endCalendar()->setSelectedDate(QDate(2024, 4, 20));
        QVERIFY(picker.heading()->text().contains(QLatin1String("20")));
        QCOMPARE(picker.heading()->textFormat(), Qt::PlainText);
    }

    // The layout follows the picker's own width, and the switch lies somewhere between 340 and
    // 640.
    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("wide") << 640 << true;
        QTest::newRow("narrow") << 340 << false;
    }

    void layout()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        // An empty range is allowed: the picker opens with nothing chosen.
        kit::DateRangePicker picker({}, QDate(2024, 1, 1), QDate(2024, 12, 31));
        picker.resize(width, 700);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.isSideBySide(), sideBySide);
    }

    void dialog()
    {
        Host host;
        // Starts with a value, so that an untouched variable cannot pass for the nullopt of a
        // cancelled dialog.
        std::optional<kit::DateRange> picked = kit::DateRange{};
        bool done = false;
        auto pick = [&]() -> QCoro::Task<> {
            auto asked = kit::DateRangePicker::pick(host.page, kit::DateRange{QDate(2024, 6, 1), QDate(2024, 6, 15)},
                                                    QDate(2024, 1, 1), QDate(2024, 12, 31));
            picked = co_await asked;
            done = true;
        };
        auto running = pick();
        auto* picker = waitFor<kit::DateRangePicker>(host.window.get());
        QVERIFY(picker);
        picker->endCalendar()->setSelectedDate(QDate(2024, 6, 20));
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(done);
        // Only the end was moved, so the start keeps the 1 June it was opened with.
        QCOMPARE(picked, std::optional<kit::DateRange>(kit::DateRange{QDate(2024, 6, 1), QDate(2024, 6, 20)}));
        runTask(std::move(running));

        // Without this reset the wait after the click on cancel would pass at once, on the result
        // of the first round.
        done = false;
        auto again = pick();
        picker = waitFor<kit::DateRangePicker>(host.window.get());
        QVERIFY(picker);
        QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(done);
        // Cancel gives no range at all, rather than the one the picker was opened with.
        QCOMPARE(picked, std::nullopt);
        runTask(std::move(again));
    }
};

// One retranslation for every screen, pages under others included.
class RetranslateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        usePlatform();
        shelltest::setUpTheme();
        // The session is loaded to the end before a slot changes its language.
        runTask(core::Session::instance().load());
    }

    void pushedPagesFollowTheLanguage()
    {
        Host host;
        auto* under = new QLabel;
        // The function sets the text itself, so the label needs no language code of its own. Its
        // widget is passed first, as the one the function belongs to.
        kit::onLanguageChange(under, [under] { under->setText(core::tr(QStringLiteral("cancel"))); });
        auto* top = new QLabel;
        kit::onLanguageChange(top, [top] { top->setText(core::tr(QStringLiteral("done"))); });
        host.window->pushRouteNow(new kit::Route(under));
        host.window->pushRouteNow(new kit::Route(top));
        QVERIFY(!under->isVisible());  // hidden under the top page

        // Going to en and then to ru makes the second call a real change, whatever language was
        // set before.
        core::Session::instance().setLang(QStringLiteral("en"));
        QCOMPARE(under->text(), QStringLiteral("Cancel"));
        core::Session::instance().setLang(QStringLiteral("ru"));
        QCOMPARE(under->text(), core::tr(QStringLiteral("cancel")));
        // The comparison above would also hold if tr still answered in English; this rules that
        // out.
        QVERIFY(under->text() != QLatin1String("Cancel"));
        QCOMPARE(top->text(), core::tr(QStringLiteral("done")));
    }
};

// These slots create no widgets; their sleeps need only an event loop.
KESTROVA_TEST_GUILESS(LoadGenerationTest)
// The screen grabs of every test look for translation keys shown as texts.
class RawKeyCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsKeysNotTheirTexts()
    {
        QWidget page;
        auto* raw = new QLabel(QStringLiteral("cancel"), &page);
        auto* text = new QPushButton(core::tr(QStringLiteral("save")), &page);
        // The page is not shown in this slot, so a label counts unless it was hidden itself. This
        // one was, and its key must not be reported.
        auto* hidden = new QLabel(QStringLiteral("save"), &page);
        auto* hint = new QLineEdit(&page);
        // Placeholder texts are searched too, not only the texts of labels and buttons.
        hint->setPlaceholderText(QStringLiteral("search"));
        // Contains a key as one word of a longer text. Only a text that is a key as a whole
        // counts, so names from data raise no false alarm.
        auto* name = new QLabel(QStringLiteral("Peonies and cancel"), &page);
        hidden->hide();
        Q_UNUSED(raw);
        Q_UNUSED(text);
        Q_UNUSED(name);
        QStringList found = testsupport::rawKeysShown(&page);
        // The order in which children are visited is not part of the check.
        found.sort();
        QCOMPARE(found, QStringList({QStringLiteral("cancel"), QStringLiteral("search")}));
    }
};

KESTROVA_TEST(DetachedTaskTest)
KESTROVA_TEST(ConfirmDialogTest)
KESTROVA_TEST(PlainTextTest)
KESTROVA_TEST(DesktopGesturesTest)
KESTROVA_TEST(DateRangePickerTest)
KESTROVA_TEST(RetranslateTest)
KESTROVA_TEST(RawKeyCheckTest)

#include "test_kit_shared.moc"
