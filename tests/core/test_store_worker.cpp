// Work split over this thread and the pool's: a part that throws.
#include "test_registry.h"
#include "core/store_worker.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

class StoreWorkerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A throwing part, on this thread or on a helper, reaches the caller
    // only once no part runs any more: the parts use the caller's frame.
    void throwingPartEndsAfterTheOthers_data()
    {
        QTest::addColumn<int>("throwing");  // the part that throws
        QTest::newRow("the first (this thread)") << 0;
        QTest::newRow("a later one") << 5;
        QTest::newRow("the last") << 15;
    }
    void throwingPartEndsAfterTheOthers()
    {
        QFETCH(int, throwing);
        std::atomic<int> running{0};
        std::atomic<int> ended{0};
        std::atomic<int> runningAtTheEnd{-1};
        bool thrown = false;
        try {
            core::inParts(16, [&](qsizetype part) {
                ++running;
                // Slow enough that the helpers are still at work when the
                // throwing part ends.
                std::this_thread::sleep_for(std::chrono::milliseconds(part == throwing ? 5 : 20));
                --running;
                ++ended;
                if (part == throwing) throw std::runtime_error("part failed");
            });
        } catch (const std::runtime_error& e) {
            thrown = true;
            runningAtTheEnd = running.load();
            QCOMPARE(QByteArray(e.what()), QByteArray("part failed"));
        }
        QVERIFY(thrown);
        QCOMPARE(runningAtTheEnd.load(), 0);
        QVERIFY(ended.load() >= 1);
        // Nothing runs on after the caller went on.
        const int after = ended.load();
        QTest::qWait(60);
        QCOMPARE(ended.load(), after);
    }
};

KESTROVA_TEST_GUILESS(StoreWorkerTest)
#include "test_store_worker.moc"
