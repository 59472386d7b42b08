/*
 * Checks that callers who join a SingleFlight while a run is going share that run and its outcome.
 * Each test starts joinAndCount coroutines without awaiting them; they run up to their first
 * suspension, and the test then emits Gate::open to let the waiting bodies end. The counters and
 * the flight are test locals held by reference, so every caller must have resumed before the test
 * returns.
 */
#include "test_registry.h"
#include "core/single_flight.h"
#include "run_task.h"

#include <QtTest>

#include <QCoro/QCoroSignal>

#include <stdexcept>

using core::SingleFlight;

namespace {

// A body that waits for the gate and counts its runs.
struct Gate : QObject {
    Q_OBJECT
public:
    int runs = 0;
    QCoro::Task<> body(bool fail = false)
    {
        // Counted before the first suspension, so a test can compare runs right after joining,
        // with no turn of the event loop.
        ++runs;
        co_await qCoro(this, &Gate::open);
        if (fail) throw std::runtime_error("refused");
    }
Q_SIGNALS:
    void open();
};

QCoro::Task<> joinAndCount(SingleFlight& flight, SingleFlight::Body body, int& resumed, int& failed)
{
    try {
        QCoro::Task<> joined = flight.join(std::move(body));
        co_await joined;
    } catch (const std::runtime_error&) {
        ++failed;
    }
    // Reached on success and on failure alike: two refused callers give resumed 2 and failed 2.
    ++resumed;
}

}  // namespace

class SingleFlightTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callersShareOneRun()
    {
        SingleFlight flight;
        Gate gate;
        int resumed = 0, failed = 0;
        for (int i = 0; i < 3; ++i) joinAndCount(flight, [&] { return gate.body(); }, resumed, failed);
        QCOMPARE(gate.runs, 1);
        QVERIFY(flight.running());
        Q_EMIT gate.open();
        QTRY_COMPARE(resumed, 3);
        QCOMPARE(failed, 0);
        QVERIFY(!flight.running());
    }

    void failureReachesEveryCaller()
    {
        SingleFlight flight;
        Gate gate;
        int resumed = 0, failed = 0;
        joinAndCount(flight, [&] { return gate.body(true); }, resumed, failed);
        joinAndCount(flight, [&] { return gate.body(true); }, resumed, failed);
        Q_EMIT gate.open();
        QTRY_COMPARE(resumed, 2);
        QCOMPARE(failed, 2);
    }

    // A detached run and the next one end in the same turn of the event loop:
    // every caller is released once, with its own run's outcome.
    void runsEndingTogetherReleaseEachCallerOnce()
    {
        SingleFlight flight;
        Gate gate;
        int resumed = 0, failed = 0;
        joinAndCount(flight, [&] { return gate.body(true); }, resumed, failed);
        // Makes the next join start a second run instead of sharing the failing one, hence two
        // runs active at once.
        flight.detach();
        joinAndCount(flight, [&] { return gate.body(false); }, resumed, failed);
        joinAndCount(flight, [&] { return gate.body(false); }, resumed, failed);
        QCOMPARE(gate.runs, 2);
        QCOMPARE(flight.active(), 2);
        Q_EMIT gate.open();
        QTRY_COMPARE(resumed, 3);
        // QTRY_COMPARE stops as soon as the count is 3; the extra turns would expose a caller
        // resumed twice.
        QTest::qWait(20);
        QCOMPARE(resumed, 3);
        QCOMPARE(failed, 1);
        QCOMPARE(flight.active(), 0);
    }

    void bodyThatEndsAtOnce()
    {
        SingleFlight flight;
        int resumed = 0, failed = 0;
        joinAndCount(flight, []() -> QCoro::Task<> { co_return; }, resumed, failed);
        // Compared without spinning the event loop, so the join must complete synchronously here.
        QCOMPARE(resumed, 1);
        QVERIFY(!flight.running());
    }
};

KESTROVA_TEST_GUILESS(SingleFlightTest)
#include "test_single_flight.moc"
