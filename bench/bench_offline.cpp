// A cached read of a 5,000-row list with 800 answers in the cache and 500
// queued writes laid over it. Run by hand; prints its figures.

#include "core/client_id.h"
#include "core/disk.h"
#include "core/offline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

// Runs a coroutine to its end from ordinary code. The runner starts at once and may suspend; the
// event loop then turns until it finishes. The runner's captures refer to locals here, which is
// sound because this function does not return before the runner is done.
template<typename T>
T wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            // Kept and rethrown below, so a failure reaches the caller of wait and not the
            // runner's own discarded task.
            error = std::current_exception();
        }
        loop.quit();
    };
    runner();
    // A task that finished without suspending has already called quit, which does nothing on a
    // loop not yet running; entering exec then would never return.
    if (!result && !error) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

// A separate overload because std::optional cannot hold void; a flag marks the end instead.
void wait(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    runner();
    if (!done) loop.exec();
}

struct Figures {
    double median = 0, mean = 0, worst = 0;
};

// Has no warm-up call, so a slow first round counts and can show up as the worst. Needs at least
// one round; with 50 the median is the sorted sample at index 25.
template<typename F>
Figures measure(int rounds, F&& body)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.median = ms[ms.size() / 2];
    f.worst = ms.back();
    for (double v : ms) f.mean += v;
    f.mean /= double(ms.size());
    return f;
}

void print(const char* what, const Figures& f)
{
    std::printf("%-52s median %8.2f ms   mean %8.2f ms   worst %8.2f ms\n", what, f.median, f.mean, f.worst);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    core::Disk::setFolder(dir.path());
    const QString base = QStringLiteral("http://127.0.0.1:9/api/v1");

    core::Offline offline;
    qint64 now = 1'700'000'000'000;
    // The clock reads now by reference, so each ++now below moves the cache's time on without any
    // real waiting.
    offline.setClock([&] { return now; });
    offline.setOwnerSource([] { return core::offline::Owner{QStringLiteral("org1"), QStringLiteral("user1")}; });
    // A day in milliseconds, far longer than the run, so that retries of the queued writes stay
    // out of the timings.
    offline.setRetryInterval(24 * 3600 * 1000);

    QElapsedTimer setup;
    setup.start();
    QJsonArray rows;
    for (int i = 0; i < 5000; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                                {"name", QStringLiteral("Item %1").arg(i)},
                                {"price", 1000 + i},
                                {"stock", i % 17},
                                {"createdAt", "2024-03-01T10:00:00Z"}});
    const QString listAddress = base + QStringLiteral("/products?limit=5000&page=1");
    // These 799 answers and the list below make 800. The list is stored last and so carries the
    // latest time.
    for (int i = 0; i < 799; ++i) {
        ++now;
        wait(offline.remember(base + QStringLiteral("/orders?page=%1").arg(i), QJsonObject{{"data", QJsonArray{QJsonObject{{"id", i}}}}}));
    }
    ++now;
    wait(offline.remember(listAddress, QJsonObject{{"data", rows}, {"total", 5000}}));

    // Gives 100 creations, 100 deletions and 300 changes. The ids stay within the 5,000 rows: the
    // highest are p3493 deleted (499 * 7) and p4482 changed (498 * 9). Some rows are hit twice:
    // p63 is changed at i = 7 and deleted at i = 9.
    for (int i = 0; i < 500; ++i) {
        const QString key = core::newClientId();
        if (i % 5 == 0)
            wait(offline.enqueue("POST", "/products", QJsonObject{{"name", QStringLiteral("New %1").arg(i)}}, key));
        else if (i % 5 == 4)
            wait(offline.enqueue("DELETE", QStringLiteral("/products/p%1").arg(i * 7), QJsonValue(), key));
        else
            wait(offline.enqueue("PATCH", QStringLiteral("/products/p%1").arg(i * 9), QJsonObject{{"price", i}}, key));
    }
    std::printf("setup: %d cache entries, %d queued writes, %lld ms\n", int(offline.index().size()),
                int(offline.queue().size()), qint64(setup.elapsed()));

    qsizetype shown = 0;
    // Times the whole path of a cached read; the two measurements after it time the overlay and
    // the document read separately. It relies on the list still being in the cache, so it must
    // come before the stores at the end.
    const Figures read = measure(50, [&] {
        const std::optional<core::CachedAnswer> copy = wait(offline.peek(listAddress));
        shown = core::offline::rowsOf(offline.overlay("/products", copy->body))->size();
    });
    std::printf("rows shown: %lld\n", qint64(shown));
    print("cached read (index, document, overlay of 500)", read);

    // Read once outside the timing, so the next figure holds the overlay alone.
    const std::optional<core::CachedAnswer> copy = wait(offline.peek(listAddress));
    print("overlay of 500 queued writes on 5,000 rows", measure(50, [&] { offline.overlay("/products", copy->body); }));
    print("document read alone (5,000 rows)", measure(50, [&] { wait(offline.peek(listAddress)); }));
    // The address contains now, so every round stores a new entry and replaces none; the first is
    // the 801st. Kept last because it changes the cache the other figures read.
    print("store of a new answer (eviction at 801)", measure(20, [&] {
              ++now;
              wait(offline.remember(base + QStringLiteral("/x?n=%1").arg(now), QJsonObject{{"n", now}}));
          }));
    core::Disk::setFolder(QString());
    return 0;
}
