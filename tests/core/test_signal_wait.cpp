// Waiting for a signal with a limit: the signal in time, the limit first,
// the source gone, a failure signal, and a signal that comes just as the
// limit runs out (it must never reach a wait that has ended). Waiting for
// the next emission once: the signal, twice in one turn, the sender gone.

#include "test_registry.h"
#include "core/signal_wait.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <memory>
#include <optional>
#include <type_traits>

using testsupport::runTask;

namespace {

class Source : public QObject {
    Q_OBJECT
public:
    // Whether anything still listens for `arrived` or for the end of this.
    bool listened() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&Source::arrived))
            || receivers(SIGNAL(destroyed(QObject*))) > 0;
    }
Q_SIGNALS:
    void arrived();
    void failed(int code);
};

}  // namespace

class SignalWaitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsOnTheFirstOfItsCauses_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("came");
        QTest::newRow("signal in time") << "signal" << true;
        QTest::newRow("limit first") << "limit" << false;
        QTest::newRow("source destroyed") << "destroyed" << false;
        QTest::newRow("failure signal") << "failure" << false;
    }
    void endsOnTheFirstOfItsCauses()
    {
        QFETCH(QString, cause);
        QFETCH(bool, came);
        auto source = std::make_unique<Source>();
        const auto limit = std::chrono::milliseconds(cause == "limit" ? 30 : 5000);
        Source* s = source.get();
        QTimer::singleShot(10, s, [&] {
            if (cause == "signal") Q_EMIT s->arrived();
            if (cause == "failure") Q_EMIT s->failed(7);
            if (cause == "destroyed") source.reset();
        });
        QElapsedTimer clock;
        clock.start();
        const bool result = runTask(core::waitForSignal(s, &Source::arrived, limit, &Source::failed));
        QCOMPARE(result, came);
        QVERIFY(clock.elapsed() < 4000);
    }

    void nextEmissionWakesOnce_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("wakes");
        QTest::addColumn<bool>("came");
        QTest::newRow("signal") << "signal" << 1 << true;
        QTest::newRow("signal twice in one turn") << "twice" << 1 << true;
        QTest::newRow("sender destroyed while waiting") << "destroyed" << 1 << false;
        QTest::newRow("signal, then the sender destroyed") << "signal then destroyed" << 1 << true;
        QTest::newRow("sender destroyed before the wait") << "destroyed first" << 1 << false;
        QTest::newRow("never awaited") << "never awaited" << 0 << false;
    }
    void nextEmissionWakesOnce()
    {
        using Next = core::NextEmission<Source, decltype(&Source::arrived)>;
        static_assert(!std::is_copy_constructible_v<Next> && !std::is_copy_assignable_v<Next>);
        QFETCH(QString, cause);
        QFETCH(int, wakes);
        QFETCH(bool, came);
        auto source = std::make_unique<Source>();
        Source* s = source.get();
        int woken = 0;
        std::optional<bool> got;
        auto step = [&]() -> QCoro::Task<> {
            Next next(s, &Source::arrived);
            if (cause == "never awaited") co_return;
            if (cause == "destroyed first") source.reset();
            const bool signalled = co_await next;
            ++woken;
            got = signalled;
        };
        auto running = step();
        // A wait named and never awaited listens for nothing, so the signal
        // that comes later wakes nothing; every other wait listens while it
        // waits, and no more once woken (checked at the end).
        if (source) QCOMPARE(s->listened(), cause != "never awaited");
        QTimer::singleShot(10, [&] {
            if (source && cause != "destroyed") Q_EMIT source->arrived();
            if (source && cause == "twice") Q_EMIT source->arrived();
            if (cause == "destroyed" || cause == "signal then destroyed") source.reset();
        });
        testsupport::spin(150);
        QCOMPARE(woken, wakes);
        if (wakes) QCOMPARE(*got, came);
        if (source) QVERIFY(!source->listened());
    }

    // The signal is queued for a wait in the same turn as its limit runs
    // out; then the same source is awaited again. Each wait ends once, and
    // nothing of an ended wait runs later.
    void signalAtTheLimitNeverReachesAnEndedWait()
    {
        Source source;
        int ended = 0;
        for (int round = 0; round < 50; ++round) {
            auto first = core::waitForSignal(&source, &Source::arrived, std::chrono::milliseconds(1));
            QThread::msleep(3);  // the limit has passed: its timer and the signal meet in one turn
            Q_EMIT source.arrived();
            QCOMPARE(runTask(std::move(first)), true);
            ++ended;
            auto second = core::waitForSignal(&source, &Source::arrived, std::chrono::milliseconds(20));
            QCoreApplication::processEvents();
            QCOMPARE(runTask(std::move(second)), false);
        }
        QCOMPARE(ended, 50);
    }
};

KESTROVA_TEST_GUILESS(SignalWaitTest)
#include "test_signal_wait.moc"
