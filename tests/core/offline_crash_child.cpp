// A child process for the interruption test: it flushes the offline queue
// found in a document folder, or stores cache answers without end, against
// the test's fake API server, until the test kills it.
//
//   offline_crash_child flush <folder> <base address>
//   offline_crash_child cache <folder> <base address> <first index>

#include "core/api_client.h"
#include "core/disk.h"
#include "core/offline.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    const QString mode = args.at(1);
    core::Disk::setFolder(args.at(2));
    core::Api& api = core::Api::instance();
    api.setBaseUrl(args.at(3));
    api.setToken(QStringLiteral("token-1"));

    core::Offline offline;
    offline.setOwnerSource([] { return core::offline::Owner{QStringLiteral("org1"), QStringLiteral("user1")}; });
    core::installOfflineHooks(&offline);

    if (mode == QLatin1String("flush")) {
        testsupport::runTask(offline.load());
        testsupport::runTask(offline.flush());
        std::printf("done %d\n", int(offline.queue().size()));
        std::fflush(stdout);
        core::installOfflineHooks(nullptr);
        return 0;
    }
    if (mode == QLatin1String("cache") && args.size() >= 5) {
        testsupport::runTask(offline.load());
        const QString base = args.at(3);
        QString pad(400, QLatin1Char('x'));
        for (int i = args.at(4).toInt();; ++i) {
            const int k = i % 1200;
            testsupport::runTask(offline.remember(base + QStringLiteral("/p?i=%1").arg(k),
                                                  QJsonObject{{QStringLiteral("i"), k}, {QStringLiteral("pad"), pad}}));
        }
    }
    return 2;
}
