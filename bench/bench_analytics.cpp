// Benchmark of the analytics charts and screen: painting a 365-point line
// chart with its band and a 3-series chart of 52 columns at 1200 × 360, and
// switching between two loaded tabs of the analytics screen (1440 × 900).
// Every chart figure is a full paint of a fresh frame; the plots are also
// painted at a pixel ratio of 2, and the chart widgets repainted on screen.
//
// Run by hand (a release build gives the figures that count):
//   QT_QPA_PLATFORM=offscreen build/bench/bench_analytics
// With `--save <dir>` it also writes the two painted charts there as PNGs, to
// compare the pictures of two builds.

#include "analytics/an_style.h"
#include "analytics/an_tab.h"
#include "analytics/analytics_screen.h"
#include "analytics/analytics_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace analytics;

namespace {

// Takes its vector by value, so the sort leaves the caller's list in run order. For an even count
// it returns the upper of the two middle values: with 200 runs that is index 100, the 101st
// smallest. The list must hold at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Figures of one measurement, in milliseconds. The cold first run is kept apart so that it does
// not pass for the worst of the warm ones.
struct Timing {
    double median = 0;
    double worst = 0;  // of the runs after the first
    double first = 0;  // the first run, with the process's caches (glyphs, fonts) still cold
};

// Calls `f` the given number of times and clocks each call on its own timer. `runs` must be at
// least 1, since `front()` and the median need an entry.
template <typename F>
Timing timeMs(int runs, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    // `median` sorts a copy, so `times` is still in run order here and its front is the first run.
    // The maximum starts at the second entry; with a single run there is none, so that run also
    // serves as the worst.
    return {median(times), *std::max_element(times.begin() + (runs > 1 ? 1 : 0), times.end()), times.front()};
}

// Paints a chart's plot into a fresh white frame, as the widget paints it.
void paintFrame(QImage& image, const AnChart::Spec& spec, int shown, const QFont& axis)
{
    // The same image is reused from run to run. Without the fill, antialiased edges would build up
    // over the previous picture and the saved charts would show traces of it.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle is in logical pixels. On the image with a pixel ratio of 2 the painter scales
    // it, so the same 1200 × 360 covers all 2400 × 720 device pixels.
    AnChart::paintPlot(p, QRectF(0, 0, 1200, 360), spec, shown, axis);
}

void report(const char* what, const Timing& t, int runs)
{
    std::printf("%-48s %6.2f ms (median of %d, max after the first %.2f, first %.2f)\n", what, t.median, runs, t.worst,
                t.first);
}

// Builds a year of daily points: 300 of fact, then a forecast with a band around it. The three
// lists and the labels get one entry per day, with an empty value where a series has nothing, so
// that an index means the same day in each of them.
AnChart::Spec lineWithBand()
{
    AnChart::Spec spec;
    spec.kind = ChartKind::Line;
    spec.height = 360;
    ChartSeries fact{"fact", {}, QColor(0x25, 0x63, 0xEB), false, true};
    ChartSeries forecast{"forecast", {}, QColor(0x25, 0x63, 0xEB), true, false};
    for (int i = 0; i < 365; ++i) {
        // A slow wave with a sawtooth of seven days on top, which adds 0 to 2.4 million. The
        // values stay between about 2 and 10.4 million, so the line has slopes and corners all
        // along.
        const double v = 5e6 + 3e6 * std::sin(i / 9.0) + (i % 7) * 4e5;
        spec.labels << QString::number(i);
        fact.values << (i < 300 ? ChartValue(v) : std::nullopt);
        // Day 299 is in both series: the fact runs to 299 and the forecast starts there, so the
        // two lines meet at one point with no gap of a day between them.
        forecast.values << (i >= 299 ? ChartValue(v) : std::nullopt);
        // The band spans 85% to 115% of the forecast, so a value of 6 million gets the pair 5.1
        // and 6.9 million. It begins on day 299 like the forecast.
        spec.band << (i >= 299 ? BandPair(QPair<double, double>(v * 0.85, v * 1.15)) : std::nullopt);
    }
    spec.series = {fact, forecast};
    return spec;
}

AnChart::Spec columns()
{
    AnChart::Spec spec;
    spec.kind = ChartKind::Columns;
    spec.height = 360;
    // The three series start with no values and are filled by index in the loop below, which
    // counts to 3; a fourth series needs that bound raised too.
    QList<ChartSeries> series{{"a", {}, QColor(0x25, 0x63, 0xEB)}, {"b", {}, QColor(0xFD, 0xB0, 0x22)}, {"c", {}, QColor(0x1B, 0xAF, 0x7A)}};
    for (int i = 0; i < 52; ++i) {
        spec.labels << QString::number(i + 1);
        // Columns 0, 13, 26 and 39 lose 3 million, which puts values below zero into the chart. At
        // column 0 the first series gets 1,000,000 + 200,000 − 3,000,000 = −1.8 million.
        for (int s = 0; s < 3; ++s) series[s].values << (1e6 * (s + 1) + 2e5 * std::cos(i / 4.0 + s) - (i % 13 == 0 ? 3e6 : 0));
    }
    spec.series = series;
    return spec;
}

// Made-up answers for the first tab, keyed by the name of the request that each stands for, so
// that the tab can be filled with no server.
QHash<QString, QJsonValue> overviewAnswers()
{
    QJsonArray chart, prev, products, categories, hourly;
    for (int i = 0; i < 31; ++i) {
        chart.append(QJsonObject{{"date", QDate(2025, 3, 1).addDays(i).toString(Qt::ISODate)}, {"revenue", 5e6 + i * 1e5}, {"count", 20 + i}});
        // The earlier period has 31 days like the current one, which runs from 1 to 31 March.
        // Starting on 29 January it ends on 28 February, the day before the current one begins.
        prev.append(QJsonObject{{"date", QDate(2025, 1, 29).addDays(i).toString(Qt::ISODate)}, {"revenue", 4e6 + i * 1e5}});
    }
    // Twenty products in falling order of both figures: revenue goes from 20 million down to 1
    // million and quantity from 100 to 81.
    for (int i = 0; i < 20; ++i)
        products.append(QJsonObject{{"productId", QString::number(i)}, {"name", QStringLiteral("Product %1").arg(i)}, {"quantity", 100 - i}, {"revenue", 1e6 * (20 - i)}});
    for (int i = 0; i < 6; ++i) categories.append(QJsonObject{{"name", QStringLiteral("Category %1").arg(i)}, {"revenue", 1e7 / (i + 1)}});
    // Thirteen hours, 9 to 21 inclusive. The remainder makes the revenue uneven: 5 million at 9, 1
    // million at 10, 2 million at 11.
    for (int h = 9; h <= 21; ++h) hourly.append(QJsonObject{{"hour", h}, {"revenue", 1e6 * (h % 5 + 1)}, {"count", h}});
    return {{"overview", QJsonObject{{"revenue", 2.8e8}, {"orderCount", 860}, {"aov", 330000}}},
            {"chart", chart},
            {"chartPrev", prev},
            {"profit", QJsonObject{{"totals", QJsonObject{{"grossProfit", 1.3e8}}}}},
            {"products", products},
            {"categories", categories},
            {"hourly", hourly},
            {"payments", QJsonArray{QJsonObject{{"type", "cash"}, {"amount", 1e8}}, QJsonObject{{"type", "card"}, {"amount", 9e7}}}},
            {"funnel", QJsonObject{{"total", 300}, {"activePeriod", 120}, {"repeatAll", 80}, {"loyal", 20}}}};
}

// Made-up answers for the finance tab. The totals are the six equal months added up, for example 6
// × 180 million = 1.08 billion of revenue, so a change to the months needs the totals changed too.
QHash<QString, QJsonValue> financeAnswers()
{
    QJsonArray months;
    for (int m = 1; m <= 6; ++m)
        months.append(QJsonObject{{"ym", QStringLiteral("2025-%1").arg(m, 2, 10, QLatin1Char('0'))}, {"revenue", 1.8e8}, {"cogs", 9e7},
                                  {"grossProfit", 9e7}, {"opex", 4.5e7}, {"netProfit", 4.5e7}});
    // The break-even figure agrees with the months: 45 million of opex at a ratio of 50% needs 90
    // million of revenue, and the monthly average of 180 million is above that.
    return {{"pnl", QJsonObject{{"totals", QJsonObject{{"revenue", 1.08e9}, {"cogs", 5.4e8}, {"opex", 2.7e8}, {"netProfit", 2.7e8}}},
                                {"months", months},
                                {"breakEven", QJsonObject{{"breakEvenMonthly", 9e7}, {"avgMonthlyRevenue", 1.8e8}, {"cmRatio", 50}, {"aboveBreakEven", true}}}}},
            {"pay", QJsonArray{QJsonObject{{"type", "cash"}, {"amount", 5e8}}, QJsonObject{{"type", "card"}, {"amount", 4e8}}}}};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QFont axis = style::font(12, 400);  // the widget's axis font
    QImage image(1200, 360, QImage::Format_ARGB32_Premultiplied);

    const AnChart::Spec line = lineWithBand();
    // 364 is the index of the last of the 365 points, as 51 is that of the last of the 52 columns
    // below.
    const Timing lineTime = timeMs(200, [&] { paintFrame(image, line, 364, axis); });
    const AnChart::Spec cols = columns();
    const Timing columnsTime = timeMs(200, [&] { paintFrame(image, cols, 51, axis); });

    // The same at a device pixel ratio of 2 (a high-density screen).
    QImage dense(2400, 720, QImage::Format_ARGB32_Premultiplied);
    dense.setDevicePixelRatio(2);
    const Timing lineDense = timeMs(100, [&] { paintFrame(dense, line, 364, axis); });
    const Timing columnsDense = timeMs(100, [&] { paintFrame(dense, cols, 51, axis); });

    // The chart widget itself, with its legend and readout, repainted on
    // screen (into the window's backing store) as a resize or a new pick does.
    const auto widgetRepaint = [](AnChart::Spec spec) {
        // The spec came in by value, so the legend and tip set here do not reach `line` and
        // `cols`, which are painted again for the saved pictures.
        spec.legend = true;
        spec.tip = [](int i) { return QStringLiteral("Point %1 · 5 300 000").arg(i); };
        QWidget window;
        window.resize(1200, 420);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout hands the chart to the window as its child, so it is deleted with the window
        // when the lambda returns.
        auto* chart = new AnChart(std::move(spec));
        layout->addWidget(chart);
        layout->addStretch();
        window.show();
        // Lets the show and layout events run before the clock starts, so that the first repaint
        // is not charged for them.
        QApplication::processEvents();
        // `repaint` paints before it returns. `update` would merely queue a paint, and the timer
        // would measure almost nothing.
        return timeMs(100, [&] { chart->repaint(); });
    };
    const Timing lineWidget = widgetRepaint(line);
    const Timing columnsWidget = widgetRepaint(cols);

    QWidget window;
    window.resize(1440, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new AnalyticsScreen;
    layout->addWidget(screen);
    window.show();
    screen->setCurrentIndex(6);
    // The answers go straight into the two tabs that the loop below shows in turn, so both have
    // content to draw.
    screen->tab(0)->applyAnswers(overviewAnswers());
    screen->tab(6)->applyAnswers(financeAnswers());
    QApplication::processEvents();
    QImage frame(1440, 900, QImage::Format_ARGB32_Premultiplied);
    int to = 0;
    const Timing switchTime = timeMs(40, [&] {
        // Alternates between the two loaded tabs, beginning with 6: 6, 0, 6, 0 and so on, 20 runs
        // for each.
        to = to == 0 ? 6 : 0;
        screen->setCurrentIndex(to);
        // Events that the change of tab has queued are handled inside the timed stretch, so layout
        // and painting put off by the widgets still count.
        QApplication::processEvents();
        window.render(&frame);
    });

    // The run counts given here are just printed, so they must be kept equal to the ones passed to
    // `timeMs` above.
    report("line chart, 365 points with band, 1200x360:", lineTime, 200);
    report("column chart, 3 series x 52, 1200x360:", columnsTime, 200);
    report("  the same at a pixel ratio of 2, line:", lineDense, 100);
    report("  the same at a pixel ratio of 2, columns:", columnsDense, 100);
    report("  line chart widget repainted on screen:", lineWidget, 100);
    report("  column chart widget repainted on screen:", columnsWidget, 100);
    report("switching between two loaded tabs:", switchTime, 40);

    // `indexOf` gives −1 when the option is absent, and index 0 is the program's own name, so just
    // a positive index counts. The next check makes sure that a directory follows the option.
    const int save = int(QCoreApplication::arguments().indexOf(QStringLiteral("--save")));
    if (save > 0 && save + 1 < QCoreApplication::arguments().size()) {
        const QString dir = QCoreApplication::arguments().at(save + 1);
        const auto paint = [&](const AnChart::Spec& spec, int shown, const QString& name) {
            paintFrame(image, spec, shown, axis);
            // The directory must exist beforehand, because saving an image does not create it.
            image.save(dir + QLatin1Char('/') + name);
            paintFrame(dense, spec, shown, axis);
            dense.save(dir + QLatin1Char('/') + QString(name).replace(QLatin1String(".png"), QLatin1String("@2x.png")));
        };
        paint(line, 364, QStringLiteral("line.png"));
        // The second picture of each chart passes an index well inside the data, 120 of 365 here
        // and 12 of 52 below, in place of the last one.
        paint(line, 120, QStringLiteral("line_picked.png"));
        paint(cols, 51, QStringLiteral("columns.png"));
        paint(cols, 12, QStringLiteral("columns_picked.png"));
    }
    return 0;
}
