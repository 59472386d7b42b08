// Benchmark of the stock screens: the desktop stock view with 50,000 stock
// rows loaded, from a change of the search text or of the filter until the
// first page of the table has been laid out; and a stocktake of 5,000 lines,
// recomputing its figures after one count. Nothing leaves the machine.
//
// Run by hand (a release build gives the figures that count):
//   QT_QPA_PLATFORM=offscreen build/bench/bench_stock

#include "core/api_client.h"
#include "stock/stock_pc.h"
#include "stock/stock_pc_model.h"
#include "stock/stock_rules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sizes of the two data sets, and the base number of timed runs: searches, filters and passes take
// 40 each, the stocktake takes five times that.
constexpr int kRows = 50000;
constexpr int kLines = 5000;
constexpr int kRuns = 40;

// Sorts its own copy, so the caller's runs keep their order. With an even count it takes the upper
// of the two middle values: 40 runs give index 20, the 21st smallest. No runs give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Builds the same rows on each call, with values derived from the index, so that figures from
// different runs can be compared. Quantities run from -3 to 36 (row 0 has -3, row 6 has 42 % 40 -
// 3 = -1), every fourth row has a threshold of 8, and even rows have a null variant name.
QList<QJsonObject> stockRows()
{
    static const char* names[] = {"Rose Freedom", "Tulip", "Peony Sarah", "Chrysanthemum", "Gypsophila",
                                  "Eucalyptus", "Vase Glass", "Ribbon", "Card", "Hydrangea"};
    QList<QJsonObject> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QJsonObject product{{"name", QStringLiteral("%1 %2").arg(QLatin1String(names[i % 10])).arg(i)}};
        rows.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                {"variantId", QStringLiteral("v%1").arg(i)},
                                {"locationId", "L1"},
                                {"quantity", (i * 7) % 40 - 3},
                                {"reserved", i % 3},
                                {"lowStockThreshold", i % 4 == 0 ? 8 : 0},
                                {"variant", QJsonObject{{"name", i % 2 ? QJsonValue("Red") : QJsonValue()},
                                                        {"sku", QStringLiteral("SK-%1").arg(i)},
                                                        {"barcode", QStringLiteral("478%1").arg(i, 10, 10, QLatin1Char('0'))},
                                                        {"product", product}}}});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set before the view is built, so that a request through this client would go to a loopback
    // port.
    core::Api::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1"));

    // ---- The desktop stock view ------------------------------------------------
    const QList<QJsonObject> rows = stockRows();
    {
        std::vector<double> modelMs;
        for (int run = 0; run < 9; ++run) {
            // A new model for each run, so that setRows() starts from an empty one; building it
            // stays outside the timing.
            stock::StockPcModel model;
            QElapsedTimer alone;
            alone.start();
            model.setRows(rows);
            modelMs.push_back(alone.nsecsElapsed() / 1e6);
        }
        std::printf("stock view's model: %d rows taken and sorted: median %.1f ms (max %.1f)\n", kRows, median(modelMs),
                    *std::max_element(modelMs.begin(), modelMs.end()));
    }
    stock::StockPc view;
    view.resize(1280, 900);
    view.show();
    // Handles the events of the first show now, so that they don't count in the load time below.
    QApplication::processEvents();
    QElapsedTimer load;
    load.start();
    view.applyRows(rows);
    // repaint() paints at once, where update() would only queue it, so the time read next includes
    // the painting.
    view.repaint();
    std::printf("stock view: %d rows taken, sorted and the first page painted in %.1f ms\n", kRows, load.nsecsElapsed() / 1e6);

    // The third text begins the barcodes of rows 12000 to 12999. The empty texts time the clearing
    // of a search.
    const QStringList searches{"rose", "sk-123", "4780000012", "tulip 4", "", "red", "zzz", ""};
    std::vector<double> searchMs, filterMs;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        // Each search runs under the filter left by the run before, and each filter change under
        // the search just set. With 8 texts and 3 filters, the pairs repeat after 24 runs.
        view.setQuery(searches.at(run % searches.size()));
        // Handles the events already pending, within the timing; it doesn't wait for timers that
        // are not yet due.
        QApplication::processEvents();
        searchMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        view.setFilter(stock::StockFilter(run % 3));
        QApplication::processEvents();
        filterMs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::vector<double> passMs;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        // Asks the model directly, with no events or painting, which separates the cost of
        // matching from that of the screen.
        const auto rows = view.model().passing(searches.at(run % searches.size()), stock::StockFilter(run % 3));
        passMs.push_back(t.nsecsElapsed() / 1e6);
        if (rows.size() < 0) return 1;
    }
    std::printf("stock view, the search and filter alone: median %.2f ms\n", median(passMs));
    std::printf("stock view, search change to first page: median %.2f ms (max %.2f)\n", median(searchMs),
                *std::max_element(searchMs.begin(), searchMs.end()));
    std::printf("stock view, filter change to first page: median %.2f ms (max %.2f)\n", median(filterMs),
                *std::max_element(filterMs.begin(), filterMs.end()));

    // ---- A stocktake of 5,000 lines ----------------------------------------------
    QJsonArray lines;
    for (int i = 0; i < kLines; ++i) {
        QJsonObject line{{"id", QStringLiteral("l%1").arg(i)}, {"name", QStringLiteral("Line %1").arg(i)},
                         {"expectedQty", i % 30}, {"differenceValue", 0}};
        if (i % 2) {
            line.insert("countedQty", i % 31);
            line.insert("difference", i % 31 - i % 30);
            line.insert("differenceValue", (i % 31 - i % 30) * 15000);
        }
        lines.append(line);
    }
    std::vector<double> figureMs;
    int sink = 0;
    for (int run = 0; run < kRuns * 5; ++run) {
        // 997 shares no factor with 5,000, so the 200 runs hit 200 different lines (run 5 takes
        // 4985, run 6 takes 982). Even runs land on lines without a count, odd runs on counted
        // ones.
        const int at = (run * 997) % kLines;
        QElapsedTimer t;
        t.start();
        // The new count stays in the array, so later runs work on the changed stocktake.
        lines.replace(at, stock::withCount(lines.at(at).toObject(), double(run % 9)));
        const stock::StocktakeFigures f = stock::stocktakeFigures(lines);
        figureMs.push_back(t.nsecsElapsed() / 1e6);
        // Summed and printed at the end, so that the computed figures are used.
        sink += f.counted;
    }
    std::printf("stocktake of %d lines, one count and the figures: median %.3f ms (max %.3f) [%d]\n", kLines,
                median(figureMs), *std::max_element(figureMs.begin(), figureMs.end()), sink % 7);
    return 0;
}
