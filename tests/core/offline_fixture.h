#pragma once

// Shared set-up of the offline service's tests: a fresh document folder, a
// fake API server reached over real HTTP, the API client pointed at it with a
// token, and an Offline instance with a hand-driven clock and owner.

#include "core/api_client.h"
#include "core/disk.h"
#include "core/offline.h"
#include "fake_api_server.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace offlinetest {

inline QJsonValue parse(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

struct Fixture {
    QTemporaryDir tmp;
    QString folder;
    testsupport::FakeApiServer server;
    std::unique_ptr<core::Offline> offline;
    qint64 now = 0;
    core::offline::Owner who{QStringLiteral("org1"), QStringLiteral("user1")};
    bool down = false;
    // Answers every request while the server is up; 404 by default.
    std::function<testsupport::FakeReply(const testsupport::RecordedRequest&)> respond;

    Fixture()
    {
        folder = tmp.path() + QStringLiteral("/docs");
        core::Disk::setFolder(folder);
        server.start();
        for (const QByteArray method : {"GET", "POST", "PATCH", "PUT", "DELETE"}) {
            server.on(method, QStringLiteral("/api/v1/*"), [this](const testsupport::RecordedRequest& r) {
                if (down) return testsupport::FakeReply::close();
                if (respond) return respond(r);
                return testsupport::FakeReply::error(404, QStringLiteral("not found"));
            });
        }
        core::Api& api = core::Api::instance();
        api.setBaseUrl(server.baseUrl());
        api.setToken(QStringLiteral("token-1"));
        // 20 s becomes 2 s: short enough for the steps that wait for no
        // answer, long enough for an instrumented program on a busy machine.
        api.setTimeLimitScale(0.1);
        // Ahead of the real clock, so copies stored directly are newer than
        // any write (the API client stores an answer as of when it asked).
        now = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
        makeOffline();
    }

    ~Fixture()
    {
        if (offline) settle();
        core::installOfflineHooks(nullptr);
        offline.reset();
        core::Api::instance().setTimeLimitScale(1.0);
        core::Disk::setFolder(QString());
    }

    // The server answers again; what it saw while away is forgotten.
    void up()
    {
        down = false;
        server.clearLog();
    }

    // A fresh service over the same documents, as after a restart.
    void makeOffline()
    {
        if (offline) settle();
        core::installOfflineHooks(nullptr);
        offline = std::make_unique<core::Offline>();
        offline->setClock([this] { return now; });
        offline->setOwnerSource([this] { return who; });
        core::installOfflineHooks(offline.get());
    }

    // Lets background flushes end before the service goes away.
    void settle()
    {
        QDeadlineTimer deadline(12000);
        while (offline->flushing() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Sends what waits after the answers were changed: a flush already on
    // its way may carry the old answers, so fresh ones follow until the
    // queue is empty.
    void flushOut()
    {
        for (int i = 0; i < 10 && !offline->queue().isEmpty(); ++i) run(offline->flush());
    }

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return testsupport::runTask(std::move(task));
    }

    QString address(const QString& pathAndQuery) const { return server.baseUrl() + pathAndQuery; }

    std::optional<QJsonValue> doc(const QString& name) { return run(core::Disk::read(name)); }
    bool fileExists(const QString& name) const { return QFile::exists(folder + QLatin1Char('/') + name + QStringLiteral(".json")); }
    QByteArray readFile(const QString& name) const
    {
        QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString& name, const QByteArray& text) const
    {
        QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
    }
    void putRaw(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder);
        QFile f(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
};

}  // namespace offlinetest
