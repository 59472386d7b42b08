// Benchmark of the catalog store with 50,000 variants over 20,000 products,
// 5,000 customers and 500 sales waiting in the outbox: the start from the
// "catalog" document, the lookups, adding a sale with its durable write,
// taking a full sync's answers, and the memory of the loaded store.
//
// Run by hand (a release build gives the figures that count):
//   build/bench/bench_store

#include "core/api_client.h"
#include "core/disk.h"
#include "core/session.h"
#include "core/store.h"
#include "platform/platform_services.h"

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

double residentMb()
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
#endif
    return -1;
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

void report(const char* what, double value, const char* unit, double limit)
{
    std::printf("%-52s %10.3f %-3s (target < %g %s) %s\n", what, value, unit, limit, unit, value < limit ? "ok" : "OVER");
}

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
    const qint64 catalogBytes = QFile(dir.path() + "/kestrova/catalog.json").size();
    std::printf("catalog: %d products, %d variants, %d customers, %d waiting sales; document %.1f MB\n\n", kProducts,
                kVariants, kCustomers, kWaitingSales, double(catalogBytes) / 1048576.0);

    // The store that the lookups, sales and sync use; loaded first so that its
    // memory is measured on a fresh heap.
    core::Store store;
    store.setTicker(std::make_unique<NoTicker>());
    store.setOfflineLink({});
    const double beforeLoadMb = residentMb();
    run(store.start());
    const double peakMb = residentMb();
    releaseFreeMemory();  // what reading the document needed for a moment
    const double loadedMb = residentMb();

    // 1. Start: from the documents to a usable item list.
    std::vector<double> starts, startsCpu;
    for (int i = 0; i < 9; ++i) {
        core::Store store;
        store.setTicker(std::make_unique<NoTicker>());
        store.setOfflineLink({});
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu = std::clock();
        run(store.start());
        starts.push_back(double(t.nsecsElapsed()) / 1e6);
        startsCpu.push_back(double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
        if (store.items().size() != kVariants || store.outbox().size() != kWaitingSales) {
            std::printf("unexpected store: %d items, %d waiting\n", int(store.items().size()), int(store.outbox().size()));
            return 1;
        }
    }
    report("start from the catalog document (median of 9)", median(starts), "ms", 300);
    report("start from the catalog document (fastest of 9)", *std::min_element(starts.begin(), starts.end()), "ms", 300);
    // The processor time alone, which other programs on a busy machine do not stretch.
    report("start from the catalog document (processor time, median)", median(startsCpu), "ms", 300);

    // 2. Lookups.
    constexpr int kLookups = 1000000;
    std::vector<QString> codes, ids;
    codes.reserve(1000);
    ids.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        const int n = int(random.bounded(kVariants));
        codes.push_back(barcodeOf(n));
        ids.push_back(variantId(n));
    }
    int found = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kLookups; ++i) found += store.byBarcode(codes[size_t(i % 1000)]) ? 1 : 0;
    const double barcodeUs = double(t.nsecsElapsed()) / 1e3 / kLookups;
    t.restart();
    for (int i = 0; i < kLookups; ++i) found += store.byVariant(ids[size_t(i % 1000)]) ? 1 : 0;
    const double variantUs = double(t.nsecsElapsed()) / 1e3 / kLookups;
    if (found != 2 * kLookups) {
        std::printf("lookups missed\n");
        return 1;
    }
    report("byBarcode (mean of 1,000,000)", barcodeUs, "us", 2);
    report("byVariant (mean of 1,000,000)", variantUs, "us", 2);

    // 3. Adding a sale, with the durable write of the outbox.
    std::vector<double> adds;
    for (int i = 0; i < 50; ++i) {
        const QJsonObject payload = sale(random);
        t.restart();
        run(store.addSale(payload, QJsonObject{{"total", 50000}}));
        adds.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report("addSale with the durable write (median of 50)", median(adds), "ms", 30);
    report("addSale with the durable write (slowest of 50)", *std::max_element(adds.begin(), adds.end()), "ms", 30);

    // 4. Taking a full sync's answers (the network and the decoding excluded).
    std::vector<double> syncs;
    for (int i = 0; i < 3; ++i) {
        core::Store::SyncAnswers answers;
        answers.products = store.products();
        answers.paymentMethods = store.paymentMethods();
        answers.locations = store.locations();
        answers.customers = store.customers();
        answers.organization = QJsonObject{{"settings", QJsonObject{{"shiftsEnabled", true}}}};
        t.restart();
        run(store.adoptSyncAnswers(std::move(answers)));
        syncs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report("processing a full sync's answers (median of 3)", median(syncs), "ms", 1000);

    // The decoding of the answers' pages, for scale (done by the API client).
    QList<QByteArray> pages;
    for (int p = 0; p < kProducts; p += 200) {
        QJsonArray rows;
        for (int i = p; i < p + 200 && i < kProducts; ++i) rows.append(store.products().at(i));
        pages.append(QJsonDocument(QJsonObject{{"data", rows}}).toJson(QJsonDocument::Compact));
    }
    t.restart();
    qsizetype rows = 0;
    for (const QByteArray& page : pages) rows += QJsonDocument::fromJson(page).object().value("data").toArray().size();
    std::printf("%-52s %10.3f ms  (%d pages, %d rows; for scale)\n", "decoding the product pages' JSON",
                double(t.nsecsElapsed()) / 1e6, int(pages.size()), int(rows));

    // 5. Memory.
    if (loadedMb >= 0) {
        std::printf("\nresident memory: %.1f MB at start, %.1f MB before loading, %.1f MB right after loading, "
                    "%.1f MB with the store loaded\n",
                    baseMb, beforeLoadMb, peakMb, loadedMb);
        report("memory of the loaded store (process, resident)", loadedMb, "MB", 300);
        report("memory of the loaded store (its own increase)", loadedMb - beforeLoadMb, "MB", 300);
    } else {
        std::printf("\nresident memory: not measured on this platform\n");
    }
    return 0;
}
