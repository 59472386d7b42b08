// Benchmark of the catalog store with 50,000 variants over 20,000 products,
// 5,000 customers and 500 sales waiting in the outbox: the start from the
// "catalog" document (beside the toolkit's JSON reader on the same text),
// the lookups, the till's search, adding a sale with its durable write,
// taking a full sync's answers, and the memory of the loaded store. Every
// timed figure is printed with its median and its worst run.
//
// Run by hand (a release build gives the figures that count):
//   build/bench/bench_store

#include "core/api_client.h"
#include "core/disk.h"
#include "core/session.h"
#include "core/store.h"
#include "platform/platform_services.h"
#include "till/till_rules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

constexpr int kProducts = 20000;
constexpr int kVariants = 50000;  // 10,000 products with 1 variant, 10,000 with 4
constexpr int kCustomers = 5000;
constexpr int kWaitingSales = 500;

class BenchFolders : public platform::PlatformFolders {
public:
    explicit BenchFolders(QString root) : root_(std::move(root)) {}
    QString applicationSupport() const override { return root_; }
    QString temporary() const override { return root_ + QStringLiteral("/tmp"); }

private:
    QString root_;
};

class NoTicker : public core::SyncTicker {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void stop() override {}
    bool active() const override { return false; }
};

template <typename T>
T run(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

QString variantId(int n) { return QStringLiteral("var-%1-7c1e").arg(n, 6, 10, QLatin1Char('0')); }
QString barcodeOf(int n) { return QStringLiteral("4780%1").arg(n, 9, 10, QLatin1Char('0')); }

QJsonObject variant(int n, int productIndex, const QString& name)
{
    QJsonArray inventory;
    for (int l = 1; l <= 3; ++l)
        inventory.append(QJsonObject{{"locationId", QStringLiteral("loc-%1").arg(l)}, {"quantity", (n * 7 + l) % 90}});
    return QJsonObject{{"id", variantId(n)},
                       {"productId", QStringLiteral("prod-%1").arg(productIndex)},
                       {"name", name},
                       {"sku", QStringLiteral("SKU-%1").arg(n)},
                       {"barcode", barcodeOf(n)},
                       {"price", 15000 + (n % 400) * 250},
                       {"costPrice", 9000 + (n % 300) * 100},
                       {"isActive", true},
                       {"inventory", inventory}};
}

QList<QJsonObject> makeProducts()
{
    static const char* const kNames[] = {"Rose", "Tulip", "Peony", "Lily", "Orchid", "Aster", "Chrysanthemum", "Gerbera"};
    static const char* const kShades[] = {"Red", "White", "Pink", "Yellow"};
    QList<QJsonObject> out;
    out.reserve(kProducts);
    int next = 0;
    for (int p = 0; p < kProducts; ++p) {
        const bool several = p >= kProducts / 2;
        QJsonArray variants;
        for (int v = 0; v < (several ? 4 : 1); ++v) variants.append(variant(next++, p, QString::fromLatin1(kShades[v])));
        out.append(QJsonObject{
            {"id", QStringLiteral("prod-%1").arg(p)},
            {"name", QStringLiteral("%1 %2").arg(QString::fromLatin1(kNames[p % 8])).arg(p)},
            {"description", QStringLiteral("Fresh cut, grown locally; keep in cool water. Batch %1.").arg(p % 97)},
            {"isActive", true},
            {"hasVariants", several},
            {"productType", "goods"},
            {"imageUrl", QStringLiteral("/uploads/products/prod-%1.jpg").arg(p)},
            {"category", QJsonObject{{"id", QStringLiteral("cat-%1").arg(p % 40)}, {"name", QStringLiteral("Category %1").arg(p % 40)}}},
            {"unit", "pcs"},
            {"variants", variants}});
    }
    return out;
}

QList<QJsonObject> makeCustomers()
{
    QList<QJsonObject> out;
    out.reserve(kCustomers);
    for (int c = 0; c < kCustomers; ++c)
        out.append(QJsonObject{{"id", QStringLiteral("cust-%1").arg(c)},
                               {"name", QStringLiteral("Customer %1").arg(c)},
                               {"phone", QStringLiteral("+99890%1").arg(c, 7, 10, QLatin1Char('0'))},
                               {"discountPercent", c % 10},
                               {"loyaltyAccount", QJsonObject{{"balance", c % 500}}}});
    return out;
}

QJsonObject sale(QRandomGenerator& random)
{
    QJsonArray items;
    for (int i = 0, n = 1 + int(random.bounded(3)); i < n; ++i)
        items.append(QJsonObject{{"variantId", variantId(int(random.bounded(kVariants)))},
                                 {"quantity", 1 + int(random.bounded(3))},
                                 {"unitPrice", 25000},
                                 {"discount", 0}});
    return QJsonObject{{"locationId", "loc-1"},
                       {"items", items},
                       {"payments", QJsonArray{QJsonObject{{"methodId", "cash"}, {"amount", 50000}}}},
                       {"notes", "bench"}};
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM"); -1 elsewhere.
double statusMb(const char* field)
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
#endif
    Q_UNUSED(field);
    return -1;
}

double residentMb() { return statusMb("VmRSS"); }

// The highest resident size since the last resetPeak() (or the start).
double peakMb() { return statusMb("VmHWM"); }

// Starts the peak resident size afresh (Linux: "5" to clear_refs).
void resetPeak()
{
#ifdef Q_OS_LINUX
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
#endif
}

// The process's highest resident size over its whole life.
double lifetimePeakMb()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#else
    return -1;
#endif
}

// Gives freed heap memory back to the system, so that the resident size
// counts what is in use.
void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// One figure: its median and its worst run against the target (which the
// median must meet).
void report(const char* what, const std::vector<double>& runs, const char* unit, double limit)
{
    const double m = median(runs);
    std::printf("%-58s median %9.3f  worst %9.3f %-3s (n=%zu, target <= %g %s) %s\n", what, m, worst(runs), unit,
                runs.size(), limit, unit, m <= limit ? "ok" : "OVER");
}

void reportOne(const char* what, double value, const char* unit, double limit)
{
    std::printf("%-58s %27.3f %-3s (target <= %g %s) %s\n", what, value, unit, limit, unit, value <= limit ? "ok" : "OVER");
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    platform::Platform::setFolders(std::make_shared<BenchFolders>(dir.path()));
    core::Disk::setFolder(dir.path() + QStringLiteral("/kestrova"));

    run(core::Session::instance().signIn(QJsonObject{
        {"token", "bench"},
        {"user", QJsonObject{{"id", "user-1"}}},
        {"org", QJsonObject{{"id", "org-1"}, {"storeType", "flowers"}}},
        {"location", QJsonObject{{"id", "loc-1"}}}}));
    core::Api::instance().setToken(QString());  // no sync, no flush: nothing leaves the machine

    // The stored catalog and the waiting sales, as a sync and the till left
    // them; the bench's own copies are gone before anything is measured.
    const double baseMb = residentMb();
    QRandomGenerator random(42);
    {
        const QList<QJsonObject> products = makeProducts();
        const QList<QJsonObject> customers = makeCustomers();
        core::Store writer;
        writer.setTicker(std::make_unique<NoTicker>());
        writer.setOfflineLink({});
        core::Store::SyncAnswers answers;
        answers.products = products;
        answers.paymentMethods = {QJsonObject{{"id", "cash"}}, QJsonObject{{"id", "card"}}};
        answers.locations = {QJsonObject{{"id", "loc-1"}}, QJsonObject{{"id", "loc-2"}}, QJsonObject{{"id", "loc-3"}}};
        answers.customers = customers;
        run(writer.adoptSyncAnswers(answers));
        QJsonArray outbox;
        for (int i = 0; i < kWaitingSales; ++i) {
            QJsonObject entry = sale(random);
            entry.insert("clientId", QStringLiteral("sale-%1").arg(i));
            entry.insert("occurredAt", "2025-01-01T10:00:00.000Z");
            entry.insert("_meta", QJsonObject{{"total", 50000}, {"lines", QJsonArray{"Rose 1 x 1"}}});
            entry.insert("_owner", QJsonObject{{"orgId", "org-1"}, {"userId", "user-1"}});
            outbox.append(entry);
        }
        run(core::Disk::write("outbox", outbox));
    }
    releaseFreeMemory();
    const QString catalogPath = dir.path() + "/kestrova/catalog.json";
    const qint64 catalogBytes = QFile(catalogPath).size();
    std::printf("catalog: %d products, %d variants, %d customers, %d waiting sales; document %.1f MB\n\n", kProducts,
                kVariants, kCustomers, kWaitingSales, double(catalogBytes) / 1048576.0);

    // The store that the lookups, sales and sync use; loaded first so that its
    // memory is measured on a fresh heap.
    core::Store store;
    store.setTicker(std::make_unique<NoTicker>());
    store.setOfflineLink({});
    const double beforeLoadMb = residentMb();
    resetPeak();
    run(store.start());
    const double loadPeakMb = peakMb();
    const double rightAfterMb = residentMb();
    releaseFreeMemory();  // what reading the document needed for a moment
    const double loadedMb = residentMb();

    // 1. Start: from the documents to a usable item list, and, in the same
    // rounds, the toolkit's JSON reader on the same document for scale (on a
    // shared machine the ratio holds better than the time).
    QByteArray catalogText;
    {
        QFile file(catalogPath);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        catalogText = file.readAll();
    }
    std::vector<double> starts, startsCpu, parses;
    for (int i = 0; i < 15; ++i) {
        {
            QElapsedTimer t;
            t.start();
            QJsonDocument parsed = QJsonDocument::fromJson(catalogText);
            parses.push_back(msSince(t));
            if (!parsed.isObject()) return 1;
        }
        core::Store fresh;
        fresh.setTicker(std::make_unique<NoTicker>());
        fresh.setOfflineLink({});
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu = std::clock();
        run(fresh.start());
        starts.push_back(msSince(t));
        startsCpu.push_back(double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
        if (fresh.items().size() != kVariants || fresh.outbox().size() != kWaitingSales) {
            std::printf("unexpected store: %d items, %d waiting\n", int(fresh.items().size()), int(fresh.outbox().size()));
            return 1;
        }
    }
    report("start from the catalog document", starts, "ms", 100);
    report("start from the catalog document (processor time)", startsCpu, "ms", 100);
    report("QJsonDocument::fromJson of the same document (for scale)", parses, "ms", 1e9);
    std::vector<double> ratios;
    for (size_t i = 0; i < starts.size(); ++i) ratios.push_back(starts[i] / parses[i]);
    reportOne("start / fromJson (ratio of the medians)", median(starts) / median(parses), "x", 0.6);
    report("start / fromJson (ratio per round)", ratios, "x", 0.6);

    // 2. Lookups: rounds of 200,000, each round's mean.
    constexpr int kRounds = 5;
    constexpr int kLookups = 200000;
    std::vector<QString> codes, ids;
    codes.reserve(1000);
    ids.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        const int n = int(random.bounded(kVariants));
        codes.push_back(barcodeOf(n));
        ids.push_back(variantId(n));
    }
    int found = 0;
    std::vector<double> barcodeUs, variantUs;
    QElapsedTimer t;
    for (int r = 0; r < kRounds; ++r) {
        t.restart();
        for (int i = 0; i < kLookups; ++i) found += store.byBarcode(codes[size_t(i % 1000)]) ? 1 : 0;
        barcodeUs.push_back(double(t.nsecsElapsed()) / 1e3 / kLookups);
        t.restart();
        for (int i = 0; i < kLookups; ++i) found += store.byVariant(ids[size_t(i % 1000)]) ? 1 : 0;
        variantUs.push_back(double(t.nsecsElapsed()) / 1e3 / kLookups);
    }
    if (found != 2 * kRounds * kLookups) {
        std::printf("lookups missed\n");
        return 1;
    }
    report("byBarcode (mean of a round of 200,000)", barcodeUs, "us", 2);
    report("byVariant (mean of a round of 200,000)", variantUs, "us", 2);

    // 3. The till's search over the catalog (the filter alone), as a query
    // is typed; the first search also builds the items' search texts.
    {
        const QString query = QStringLiteral("rose 12");
        t.restart();
        const qsizetype firstHits = till::filterItems(store.items(), query.left(1), std::nullopt).size();
        const double first = msSince(t);
        std::printf("%-58s %27.3f ms  (%d hits; builds the search texts)\n", "till search, first query after start", first,
                    int(firstHits));
        for (int typed = 1; typed <= 6; ++typed) {
            const QString text = query.left(typed);
            std::vector<double> runs;
            qsizetype hits = 0;
            for (int i = 0; i < 15; ++i) {
                t.restart();
                hits = till::filterItems(store.items(), text, std::nullopt).size();
                runs.push_back(msSince(t));
            }
            const QByteArray what = QStringLiteral("till search \"%1\" (%2 typed, %3 hits)").arg(text).arg(typed).arg(hits).toUtf8();
            report(what.constData(), runs, "ms", 16);
        }
    }

    // 4. Adding a sale, with the durable write of the outbox.
    std::vector<double> adds;
    for (int i = 0; i < 50; ++i) {
        const QJsonObject payload = sale(random);
        t.restart();
        run(store.addSale(payload, QJsonObject{{"total", 50000}}));
        adds.push_back(msSince(t));
    }
    report("addSale with the durable write", adds, "ms", 30);

    // 5. Taking a full sync's answers, the durable write of the document
    // included (the network and the decoding of the pages excluded).
    const QList<QJsonObject> syncProducts = makeProducts();
    const QList<QJsonObject> syncCustomers = store.customers();
    std::vector<double> syncs;
    for (int i = 0; i < 5; ++i) {
        core::Store::SyncAnswers answers;
        answers.products = syncProducts;
        answers.paymentMethods = store.paymentMethods();
        answers.locations = store.locations();
        answers.customers = syncCustomers;
        answers.organization = QJsonObject{{"settings", QJsonObject{{"shiftsEnabled", true}}}};
        t.restart();
        run(store.adoptSyncAnswers(std::move(answers)));
        syncs.push_back(msSince(t));
        if (store.items().size() != kVariants) {
            std::printf("unexpected store after a sync: %d items\n", int(store.items().size()));
            return 1;
        }
    }
    report("processing a full sync's answers, durable write included", syncs, "ms", 400);

    // The decoding of the answers' pages, for scale (done by the API client).
    QList<QByteArray> pages;
    for (int p = 0; p < kProducts; p += 200) {
        QJsonArray rows;
        for (int i = p; i < p + 200 && i < kProducts; ++i) rows.append(syncProducts.at(i));
        pages.append(QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact));
    }
    t.restart();
    qsizetype rows = 0;
    for (const QByteArray& page : pages) rows += QJsonDocument::fromJson(page).object().value("data").toArray().size();
    std::printf("%-58s %27.3f ms  (%d pages, %d rows; for scale)\n", "decoding the product pages' JSON", msSince(t),
                int(pages.size()), int(rows));

    // 6. Memory.
    if (loadedMb >= 0) {
        std::printf("\nresident memory: %.1f MB at start, %.1f MB before loading, %.1f MB right after loading "
                    "(peak %.1f MB while loading), %.1f MB with the store loaded\n",
                    baseMb, beforeLoadMb, rightAfterMb, loadPeakMb, loadedMb);
        reportOne("memory of the loaded store (its own increase)", loadedMb - beforeLoadMb, "MB", 100);
        reportOne("memory of the loaded store (process, resident)", loadedMb, "MB", 150);
        reportOne("peak while loading (process, resident)", loadPeakMb, "MB", 150);
        std::printf("%-58s %27.3f MB  (the bench's own fixtures included)\n", "peak of the whole run (getrusage)",
                    lifetimePeakMb());
    } else {
        std::printf("\nresident memory: not measured on this platform\n");
    }
    return 0;
}
