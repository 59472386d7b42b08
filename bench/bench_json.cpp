// Reading a large stored answer: an inventory plan of 50,000 lines (about
// 11 MB), by the toolkit's reader alone and with its long list read in runs
// on several threads. Run by hand (Release); prints its figures.

#include "core/json_scan.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray planText(int lines)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i) {
        const double avg = (i % 23) / 10.0;
        QJsonObject item{{"productId", QStringLiteral("prod-%1").arg(i / 3, 5, 10, QLatin1Char('0'))},
                         {"variantId", QStringLiteral("var-%1-%2").arg(i / 3, 5, 10, QLatin1Char('0')).arg(i % 3)},
                         {"name", QStringLiteral("Rose Freedom %1 cm").arg(40 + i % 40)},
                         {"variantName", QStringLiteral("Bunch of %1").arg(5 + i % 20)},
                         {"stock", double(i % 57 - 5)},
                         {"avgDailySales", avg},
                         {"reorderPoint", std::ceil(avg * 10)},
                         {"suggestedQty", double(i % 4 ? 0 : 12)},
                         {"belowReorder", i % 4 == 0}};
        // A line without sales, such as i = 23 where avg is 0, gets a JSON null, which avoids
        // dividing by zero. For i = 30, avg is 0.7 and the value is floor(30 / 0.7) = 42.
        item.insert(QStringLiteral("daysUntilStockout"), avg > 0 ? QJsonValue(std::floor((i % 57) / avg)) : QJsonValue());
        items.append(item);
    }
    const QJsonObject plan{{"summary", QJsonObject{{"totalSkus", lines}, {"belowReorder", lines / 4}}},
                           {"params", QJsonObject{{"leadTimeDays", 7}, {"leadTimeSource", "history"}}},
                           {"items", items}};
    // Compact output leaves no space after a colon; the search for the items key in main depends
    // on that.
    return QJsonDocument(plan).toJson(QJsonDocument::Compact);
}

// Takes a copy, so sorting leaves the caller's samples in order. Needs at least one value; an even
// count gives the upper of the middle two.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void time(const char* what, int rounds, const std::function<void()>& fn)
{
    fn();  // warm
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("%-44s %8.1f ms median, %8.1f best\n", what, median(ms), *std::min_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to 1, so there is always a sample
    // to report.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QByteArray text = planText(50000);
    std::printf("plan of 50 000 lines: %.1f MB, %d threads in the pool\n", double(text.size()) / 1e6,
                QThreadPool::globalInstance()->maxThreadCount());
    QJsonValue whole, inParts;
    time("the toolkit's reader", rounds, [&] { whole = QJsonDocument::fromJson(text).object(); });
    time("the list cut into runs", rounds, [&] {
        // The searched text is nine characters long, so adding 8 leaves the pointer on the opening
        // bracket itself.
        const char* list = text.constData() + text.indexOf("\"items\":[") + 8;
        if (!core::json::cutList(list, text.constData() + text.size())) std::printf("no list\n");
    });
    // A failed read becomes a null value, which differs from the object in whole and so shows as
    // NO below.
    time("read in runs", rounds, [&] { inParts = core::json::readInParts(text).value_or(QJsonValue()); });
    std::printf("the same value: %s\n", whole == inParts ? "yes" : "NO");
    const auto rss = [] {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) return 0.0;
        // The kernel gives VmRSS in kB, hence the division by 1024.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        return 0.0;
    };
    whole = QJsonValue();
    inParts = QJsonValue();
    // Hands the heap's freed pages back to the system first; otherwise the new plans could reuse
    // them and the growth would read too small.
    malloc_trim(0);
    const double before = rss();
    std::vector<QJsonValue> held;
    // All three plans stay alive in held, so the growth covers three and is divided by 3.
    for (int i = 0; i < 3; ++i) held.push_back(QJsonDocument::fromJson(text).object());
    std::printf("memory of one read plan: %.1f MB\n", (rss() - before) / 3);
    return 0;
}
