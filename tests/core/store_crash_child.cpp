// A child process for the store's interruption test: a till that sells and
// flushes without end against the test's fake API server until the test
// kills it, or (check) starts, syncs once and reports what it holds.
//
//   store_crash_child sell <folder> <base address> <journal file> <seed>
//   store_crash_child check <folder> <base address>
//
// "sell" appends the client id of every stored sale to the journal, one a
// line, once addSale has given it. "check" prints one JSON line: {"outbox":
// [entries], "rejected": [client ids], "stock": {variant id: quantity}}.

#include "core/store.h"
#include "crash_child.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <QCoro/QCoroTimer>

namespace {

QCoro::Task<> sell(core::Store& store, QFile& journal, quint32 seed)
{
    QRandomGenerator random(seed);
    while (store.items().isEmpty()) co_await store.sync();
    for (;;) {
        const auto& items = store.items();
        QJsonArray lines;
        const int count = 1 + int(random.bounded(2));
        for (int i = 0; i < count; ++i) {
            const core::ItemPtr item = items.at(int(random.bounded(int(items.size()))));
            lines.append(QJsonObject{{QStringLiteral("variantId"), item->variantId},
                                     {QStringLiteral("quantity"), 1 + int(random.bounded(3))},
                                     {QStringLiteral("unitPrice"), item->price}});
        }
        const QJsonObject payload{{QStringLiteral("locationId"), QStringLiteral("L1")},
                                  {QStringLiteral("items"), lines},
                                  {QStringLiteral("payments"), QJsonArray{}}};
        const QJsonObject meta;
        const QString id = co_await store.addSale(payload, meta);
        testsupport::journalLine(journal, id);
        co_await QCoro::sleepFor(std::chrono::milliseconds(random.bounded(40)));
        if (random.bounded(4) == 0) co_await store.flush();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    const QString mode = args.at(1);
    const QString folder = args.at(2);

    testsupport::signInChildTill(folder, args.at(3), 0.02);  // a sale's 45 s are 900 ms here
    core::Store store;
    testsupport::startChildStore(store);

    if (mode == QLatin1String("sell") && args.size() >= 6) {
        QFile journal(args.at(4));
        if (!journal.open(QIODevice::Append)) return 3;
        testsupport::runTask(sell(store, journal, args.at(5).toUInt()));
        return 0;
    }
    if (mode == QLatin1String("check")) {
        testsupport::runTask(store.sync());
        QJsonArray outbox;
        for (const QJsonObject& entry : store.outbox()) outbox.append(entry);
        QJsonArray rejected;
        for (const QJsonObject& entry : store.rejected()) rejected.append(entry.value(QStringLiteral("clientId")));
        QJsonObject stock;
        for (const core::ItemPtr& item : store.items()) stock.insert(item->variantId, item->stockAt(QStringLiteral("L1")));
        const QJsonObject report{{QStringLiteral("outbox"), outbox},
                                 {QStringLiteral("rejected"), rejected},
                                 {QStringLiteral("stock"), stock},
                                 {QStringLiteral("synced"), store.syncedAt().isValid()}};
        testsupport::printReport(report);
        return 0;
    }
    return 2;
}
