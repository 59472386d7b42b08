// A child process for the held sales' interruption test: a till that parks
// carts and uploads them without end against the test's fake API server
// until the test kills it, or (check) starts, refreshes once and reports.
//
//   held_crash_child hold <folder> <base address> <journal file> <seed>
//   held_crash_child check <folder> <base address>
//
// "hold" appends the label of every parked cart to the journal, one a line,
// once the hold has stored it. "check" prints one JSON line:
// {"local": [labels of the entries still on the device], "states": [...]}.

#include "core/store.h"
#include "crash_child.h"
#include "run_task.h"
#include "till/cart.h"
#include "till/held_sales.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <QCoro/QCoroTimer>

namespace {

QCoro::Task<> park(core::Store& store, till::HeldSales& held, QFile& journal, quint32 seed)
{
    QRandomGenerator random(seed);
    while (store.items().isEmpty()) co_await store.sync();
    for (int n = 0;; ++n) {
        till::Cart cart;
        const auto& items = store.items();
        const int count = 1 + int(random.bounded(2));
        for (int i = 0; i < count; ++i) cart.add(items.at(int(random.bounded(int(items.size())))), 1 + int(random.bounded(3)));
        const std::optional<QString> label = QStringLiteral("cart-%1-%2").arg(seed).arg(n);
        const std::optional<QString> notes;
        co_await held.hold(cart, label, notes);
        testsupport::journalLine(journal, *label);
        co_await QCoro::sleepFor(std::chrono::milliseconds(random.bounded(40)));
        if (random.bounded(3) == 0) co_await held.refresh();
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

    testsupport::signInChildTill(folder, args.at(3), 0.02);  // an upload's 20 s are 400 ms here
    core::Store store;
    testsupport::startChildStore(store);
    till::HeldSales held(&store);

    if (mode == QLatin1String("hold") && args.size() >= 6) {
        QFile journal(args.at(4));
        if (!journal.open(QIODevice::Append)) return 3;
        testsupport::runTask(park(store, held, journal, args.at(5).toUInt()));
        return 0;
    }
    if (mode == QLatin1String("check")) {
        testsupport::runTask(held.refresh());
        QJsonArray local;
        QJsonArray states;
        for (const QJsonObject& entry : held.local()) {
            local.append(entry.value(QStringLiteral("label")));
            states.append(entry.value(QStringLiteral("state")));
        }
        const QJsonObject report{{QStringLiteral("local"), local},
                                 {QStringLiteral("states"), states},
                                 {QStringLiteral("server"), int(held.server().size())}};
        testsupport::printReport(report);
        return 0;
    }
    return 2;
}
