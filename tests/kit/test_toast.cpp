/*
 * Drives the toast bar in real windows and checks the two text helpers beside it, errorText and
 * dayText. Time is taken out of the toast tests: init installs ManualTimers as the scheduler
 * before each test, the toast code leaves its delayed callbacks there, and a test runs them by
 * delay with fire. Because the callbacks wait in one list in the order they were scheduled, a test
 * can play expiry, replacement and exit in the order it needs. The day texts depend on the time
 * zone, so the registration at the end is given a function that sets it.
 */
#include "test_registry.h"
#include "shell_fixture.h"

#include "core/api_exception.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "platform/platform_services.h"
#include "screens.h"
#include "kit/toast.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using namespace kit;

namespace {

// A scheduler the test drives by hand: it keeps the callbacks in order.
struct ManualTimers {
    // One scheduled call. The context is a QPointer, so an entry whose object has been deleted
    // meanwhile can be recognised when its turn comes.
    struct Entry {
        QPointer<QObject> context;
        int ms;
        std::function<void()> callback;
    };
    QList<Entry> entries;

    void install()
    {
        // The lambda keeps this pointer, so the ManualTimers must outlive its installation;
        // cleanup() replaces the scheduler after each test.
        setToastScheduler([this](QObject* context, int ms, std::function<void()> callback) {
            entries.append({context, ms, std::move(callback)});
        });
    }
    // Runs the first pending callback with this delay.
    bool fire(int ms)
    {
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].ms != ms) continue;
            // Taken out of the list before it runs, because the callback may schedule again and
            // append to the very list being searched.
            Entry e = entries.takeAt(i);
            // An entry whose context is gone is still used up and reported as fired; just its
            // callback is skipped.
            if (e.context) e.callback();
            return true;
        }
        return false;
    }
    int pending(int ms) const
    {
        int n = 0;
        // The comparison counts as 0 or 1, so this adds up the entries with that delay, those with
        // a deleted context included.
        for (const Entry& e : entries) n += e.ms == ms;
        return n;
    }
};

}  // namespace

class ToastTest : public QObject {
    Q_OBJECT
    ManualTimers timers;

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        // An entry left by the previous test would otherwise be the first match for a delay and
        // fire in place of this test's own.
        timers.entries.clear();
        timers.install();
    }
    void cleanup() { setToastScheduler(nullptr); }

    // A toast stays 3 s; a newer one makes the shown one leave at once, and
    // the newer one then gets its full 3 s.
    void replacementAndExpiry()
    {
        QWidget window;
        window.resize(900, 600);
        window.show();
        toast(&window, QStringLiteral("Первый"));
        ToastBar* first = currentToast(&window);
        QVERIFY(first);
        QCOMPARE(first->text(), QStringLiteral("Первый"));
        QCOMPARE(timers.pending(kToastMs), 1);

        toast(&window, QStringLiteral("Второй"), true);
        QVERIFY(!currentToast(&window));  // the first is leaving
        toast(&window, QStringLiteral("Третий"), true);  // the newest waits instead of the second
        // The end of the first toast's exit lets the waiting one in. The first one's 3 s entry has
        // not been fired yet, so it still stands ahead of the third's in the list.
        QVERIFY(timers.fire(kToastExitMs));
        ToastBar* third = currentToast(&window);
        QVERIFY(third);
        QCOMPARE(third->text(), QStringLiteral("Третий"));
        QVERIFY(third->isError());
        QCOMPARE(timers.pending(kToastExitMs), 0);

        // The first one's own 3 s no longer touch anything.
        QVERIFY(timers.fire(kToastMs));
        QCOMPARE(currentToast(&window), third);
        // The third's 3 s end it.
        QVERIFY(timers.fire(kToastMs));
        QVERIFY(!currentToast(&window));
        QVERIFY(timers.fire(kToastExitMs));
        // Handles deferred deletions here, without returning to an event loop, so that the count
        // below no longer sees bars released with deleteLater().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.findChildren<ToastBar*>().size(), 0);
    }

    void colours_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<uint>("fill");
        QTest::newRow("normal") << false << uint(palette::ink);
        QTest::newRow("error") << true << uint(palette::errorRed);
    }
    void colours()
    {
        QFETCH(bool, error);
        QFETCH(uint, fill);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* title = new QLabel(QStringLiteral("Касса"));
        applyTextStyle(title, textStyle(TextRole::headlineSmall));
        layout->addWidget(title);
        layout->addStretch();
        window.resize(900, 400);
        window.show();
        toast(&window, error ? QStringLiteral("Не удалось сохранить: сервер ответил ошибкой")
                             : QStringLiteral("Продажа сохранена и будет отправлена позже"), error);
        ToastBar* bar = currentToast(&window);
        QVERIFY(bar);
        // QRect::bottom() is top + height - 1, so a margin of 16 under the bar in a window 400
        // high gives 400 - 16 - 1 = 383.
        QCOMPARE(bar->geometry().bottom(), window.height() - 16 - 1);
        QCOMPARE(bar->width(), window.width() - 32);
        const QImage shot = window.grab().toImage();
        // Near the left edge at half height, where the fill is expected to show rather than the
        // message.
        const QPoint probe = bar->geometry().topLeft() + QPoint(4, bar->height() / 2);
        QCOMPARE(shot.pixelColor(probe).rgb(), palette::color(fill).rgb());
        QVERIFY(!testsupport::grabToPng(&window, error ? QStringLiteral("toast_error") : QStringLiteral("toast")).isEmpty());
        // The bar follows the window's size.
        window.resize(500, 400);
        // No events are processed between the resize and this check, so the bar must be laid out
        // within the resize itself: 500 - 32 = 468.
        QCOMPARE(bar->width(), 500 - 32);
    }

    // A long message wraps instead of being cut.
    void longMessageWraps()
    {
        QWidget window;
        window.resize(420, 500);
        window.show();
        toast(&window, QStringLiteral("Сессия истекла, войдите снова. Продажи в очереди сохранены и будут отправлены."));
        ToastBar* bar = currentToast(&window);
        QVERIFY(bar->height() > bar->fontMetrics().height() * 2);
        QVERIFY(!testsupport::grabToPng(&window, QStringLiteral("toast_420")).isEmpty());
    }

    void errorText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // With status 0 the message is ignored, so "timeout" does not reach the user.
        QTest::newRow("no answer, with a message") << 0 << "timeout" << "need_online";
        QTest::newRow("no answer") << 0 << "" << "need_online";
        QTest::newRow("404") << 404 << "Not found" << "Not found";
        QTest::newRow("500") << 500 << "Server error" << "Server error";
    }
    void errorText()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // Of the expectations only need_online is a key to translate; a server's message is
        // expected word for word.
        const QString want = expected == QLatin1String("need_online") ? core::tr(expected) : expected;
        QCOMPARE(kit::errorText(core::ApiException(status, message)), want);
    }

    void dayText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // Local time is three hours east of UTC in this test (see below).
        QTest::newRow("instant in UTC, next day locally") << QVariant("2025-03-07T21:30:00Z") << "08.03.2025";
        // 20:59:59 UTC is 23:59:59 locally, the last second of the 7th.
        QTest::newRow("instant with fraction") << QVariant("2025-03-07T20:59:59.123456Z") << "07.03.2025";
        // 23:30 at +05:00 is 18:30 UTC and 21:30 locally, so the day stays the 7th.
        QTest::newRow("instant with offset") << QVariant("2025-03-07T23:30:00+05:00") << "07.03.2025";
        QTest::newRow("space separator") << QVariant("2025-03-07 21:30:00Z") << "08.03.2025";
        // Without an offset the time is already local; shifting it by three hours would wrongly
        // give the 8th.
        QTest::newRow("local date-time") << QVariant("2025-03-07T23:30:00") << "07.03.2025";
        QTest::newRow("date") << QVariant("2025-03-07") << "07.03.2025";
        QTest::newRow("absent") << QVariant() << "";
        QTest::newRow("empty") << QVariant("") << "";
        QTest::newRow("word") << QVariant("tomorrow") << "";
        // Well formed but not in the calendar: the answer is empty, not a day rolled over into
        // March.
        QTest::newRow("impossible day") << QVariant("2025-02-30") << "";
    }
    void dayText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(kit::dayText(value), expected);
    }

    // The platform's brief notices show as toasts with their translation.
    void noticesToast()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        // The notice names no window, so the test's own is made the active one before it comes.
        QApplication::setActiveWindow(&window);
        installNoticeToasts();
        platform::Platform::notice(QStringLiteral("copied"));
        ToastBar* bar = currentToast(&window);
        QVERIFY(bar);
        QCOMPARE(bar->text(), core::tr(QStringLiteral("copied")));
        QVERIFY(!bar->isError());
        // The handler is set through a static call and would outlast this window, so it is dropped
        // again.
        platform::Platform::setNoticeHandler(nullptr);
    }
};

// The day texts are checked for a user three hours east of UTC.
static void threeHoursEast() { qputenv("TZ", "UTC-3"); }
KESTROVA_TEST_WITH(ToastTest, testsupport::TestApp::widgets, threeHoursEast)
#include "test_toast.moc"
