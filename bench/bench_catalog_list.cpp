// Benchmark of the desktop product list over 20,000 products (30,000
// variants): how long a change of the search text or of a filter takes until
// the first page of the table has been drawn. Nothing leaves the machine.
//
// Run by hand (a release build gives the figures that count):
//   QT_QPA_PLATFORM=offscreen build/bench/bench_catalog_list

#include "catalog/products_screen.h"
#include "core/api_client.h"
#include "core/disk.h"
#include "core/session.h"
#include "core/store.h"
#include "platform/platform_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

constexpr int kProducts = 20000;
// The searches are taken in turn, so 40 runs over six texts use the first four texts seven times
// and the last two six times.
constexpr int kRuns = 40;

// Points the application's folders into a directory of the benchmark's choosing, so that a run
// does not touch the data of an installed application.
class BenchFolders : public platform::PlatformFolders {
public:
    explicit BenchFolders(QString root) : root_(std::move(root)) {}
    QString applicationSupport() const override { return root_; }
    QString temporary() const override { return root_ + QStringLiteral("/tmp"); }

private:
    QString root_;
};

// Lets plain code wait for a coroutine: the event loop turns until the task has ended, and an
// exception from the task is thrown again here, in the caller.
void run(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // The coroutine reaches `loop`, `done` and `error` through the lambda's references, so the
    // lambda is kept in a named variable that lives until the wait is over.
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            // The exception is stored so that the lines after it still run. If it escaped here,
            // `done` would stay false and the loop would not be told to quit.
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    // A task that finishes without suspending has called `quit` before the loop started, which has
    // no effect. Entering `exec` then would wait for ever, hence the check.
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

// Builds the catalog from the index alone, so two runs search the same data. Product 3 is "Lily 3"
// in "Wrapping", with the single variant "v3-0", SKU "SKU-3-0", barcode "4780000000030", price
// 1300 and a stock of 3.
QList<QJsonObject> makeProducts()
{
    static const char* words[] = {"Rose", "Tulip", "Peony", "Lily", "Orchid", "Vase", "Ribbon", "Card", "Box", "Pot"};
    static const char* categories[] = {"Cut flowers", "Greenery", "Potted plants", "Wrapping", "Gifts"};
    QList<QJsonObject> out;
    for (int i = 0; i < kProducts; ++i) {
        QJsonArray variants;
        // Products with an even index get two variants and the others one, an average of 1.5.
        const int count = i % 2 == 0 ? 2 : 1;
        for (int v = 0; v < count; ++v)
            variants.append(QJsonObject{
                {"id", QStringLiteral("v%1-%2").arg(i).arg(v)},
                {"name", v == 0 ? QStringLiteral("Small") : QStringLiteral("Large")},
                {"sku", QStringLiteral("SKU-%1-%2").arg(i).arg(v)},
                {"barcode", QStringLiteral("478%1").arg(i * 10 + v, 10, 10, QLatin1Char('0'))},
                {"price", 1000 + i % 500 * 100},
                {"inventory", QJsonArray{QJsonObject{{"locationId", "loc-1"}, {"quantity", i % 12}}}}});
        out.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                               {"name", QStringLiteral("%1 %2").arg(QString::fromLatin1(words[i % 10])).arg(i)},
                               {"hasVariants", count > 1},
                               {"category", QJsonObject{{"id", "c"}, {"name", categories[i % 5]}}},
                               {"variants", variants}});
    }
    return out;
}

// Sorts its own copy and returns the upper of the two middle values for an even count: of 40 runs,
// the 21st smallest. It needs at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    // The folders are redirected before the session and the store are first used here, so what
    // they keep through these folders goes into the temporary directory, which is removed when
    // `main` ends.
    platform::Platform::setFolders(std::make_shared<BenchFolders>(dir.path()));
    core::Disk::setFolder(dir.path() + QStringLiteral("/kestrova"));
    run(core::Session::instance().signIn(QJsonObject{
        {"token", "bench"},
        {"user", QJsonObject{{"id", "user-1"}, {"role", "owner"}}},
        {"org", QJsonObject{{"id", "org-1"}, {"storeType", "flowers"}}},
        {"location", QJsonObject{{"id", "loc-1"}}}}));
    core::Api::instance().setToken(QString());  // nothing is asked of a server

    core::Store::SyncAnswers answers;
    answers.products = makeProducts();
    // The id must be the one used in the products' inventory rows and in the sign-in above, or the
    // stock would belong to a location that is not the current one.
    answers.locations = {QJsonObject{{"id", "loc-1"}, {"name", "Main"}}};
    run(core::Store::instance().adoptSyncAnswers(std::move(answers)));
    std::printf("items in the store: %lld\n", static_cast<long long>(core::Store::instance().items().size()));

    catalog::ProductsScreen screen;
    screen.resize(1280, 800);
    // The window is shown and its first events handled before the timing, so that the opening
    // layout does not fall into the first search.
    screen.show();
    QApplication::processEvents();

    // Each change as the toolbar makes it, then the first page drawn.
    const QStringList searches{QStringLiteral("rose"), QStringLiteral("sku-1"), QStringLiteral("tulip 19"), QString(),
                               QStringLiteral("478000"), QStringLiteral("large")};
    std::vector<double> searchMs, filterMs, categoryMs;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        // Nothing here resets the filter and category between runs, so a search meets those set in
        // the run before: "low" and "Gifts" for even runs after the first. As the list has an even
        // number of texts, a text keeps to even or to odd runs; adding or dropping one changes
        // that pairing and with it the figures.
        screen.list()->setQuery(searches.at(i % searches.size()));
        // The rows of an item view are drawn on its viewport. `repaint` draws them before it
        // returns, so the drawing is inside the measured time.
        screen.table()->viewport()->repaint();
        searchMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        screen.list()->setFilter(i % 2 ? catalog::StockFilter::low : catalog::StockFilter::all);
        screen.table()->viewport()->repaint();
        filterMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        // Odd runs narrow the list to "Gifts", which is one product in five, 4,000 of them, and
        // even runs lift the category again.
        screen.list()->setCategory(i % 2 ? std::optional<QString>(QStringLiteral("Gifts")) : std::nullopt);
        screen.table()->viewport()->repaint();
        categoryMs.push_back(t.nsecsElapsed() / 1e6);
    }
    screen.list()->setQuery(QString());
    // `median` works on a copy, so the maximum is looked up in the untouched list. Unlike the
    // median, it includes the first run.
    std::printf("search change to first page drawn: median %.2f ms (max %.2f)\n", median(searchMs),
                *std::max_element(searchMs.begin(), searchMs.end()));
    std::printf("stock filter change to first page drawn: median %.2f ms\n", median(filterMs));
    std::printf("category change to first page drawn: median %.2f ms\n", median(categoryMs));
    return 0;
}
