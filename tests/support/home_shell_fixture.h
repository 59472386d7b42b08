#pragma once

#include "core/api_client.h"
#include "core/disk.h"
#include "platform/platform_services.h"
#include "core/session.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "root/kestrova_app.h"
#include "shell/home_shell.h"
#include "shell/home_shell_store.h"
#include "kit/navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace shelltest {

// A catalog store the test drives by hand; it records what the shell asks.
class FakeShellStore final : public shell::ShellStore {
public:
    QStringList calls;
    bool online_ = true;
    bool syncing_ = false;
    bool expired_ = false;
    QDateTime syncedAt_;
    int outbox_ = 0;
    bool shiftsEnabled_ = false;
    std::optional<QJsonObject> shift_;
    QList<QJsonObject> locations_;

    void start() override { calls << QStringLiteral("start"); }
    void stop() override { calls << QStringLiteral("stop"); }
    QCoro::Task<> sync() override
    {
        calls << QStringLiteral("sync");
        co_return;
    }
    bool clearFails_ = false;  // a stored file of the catalog cannot be deleted
    QCoro::Task<> clearCatalog() override
    {
        calls << QStringLiteral("clearCatalog");
        if (clearFails_) throw core::DiskError("cannot delete catalog.json");
        co_return;
    }
    QCoro::Task<> reloadShift() override
    {
        calls << QStringLiteral("reloadShift");
        co_return;
    }
    bool online() const override { return online_; }
    bool syncing() const override { return syncing_; }
    bool sessionExpired() const override { return expired_; }
    void setSessionExpired(bool expired) override
    {
        calls << QStringLiteral("sessionExpired=%1").arg(expired ? "true" : "false");
        expired_ = expired;
    }
    QDateTime syncedAt() const override { return syncedAt_; }
    int outboxCount() const override { return outbox_; }
    bool shiftsEnabled() const override { return shiftsEnabled_; }
    std::optional<QJsonObject> shift() const override { return shift_; }
    QList<QJsonObject> locations() const override { return locations_; }

    void notify() { Q_EMIT changed(); }
};

inline QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// A sign-in answer for a user of a shop.
inline QJsonObject signInAnswer(const QJsonObject& user, const QJsonObject& org, const QString& token = "tok")
{
    return QJsonObject{{"token", token}, {"user", user}, {"org", org}};
}

// The platform fakes, the fake API server as the API's base address, a fake
// store installed for the shell; signed out at the end.
struct ShellEnv {
    std::unique_ptr<testsupport::FakePlatform> platform = std::make_unique<testsupport::FakePlatform>();
    std::unique_ptr<testsupport::FakeApiServer> server = std::make_unique<testsupport::FakeApiServer>();
    std::unique_ptr<FakeShellStore> store = std::make_unique<FakeShellStore>();

    ShellEnv()
    {
        server->start();
        core::Api::instance().setBaseUrl(server->baseUrl());
        shell::ShellStore::install(store.get());
    }
    ~ShellEnv()
    {
        testsupport::runTask(core::Session::instance().signOut());
        shell::ShellStore::install(nullptr);
        settle();
    }

    void signIn(const char* user, const char* org = R"({"id":"o1","name":"Lola Flowers","storeType":"flowers"})")
    {
        testsupport::runTask(core::Session::instance().signIn(signInAnswer(json(user), json(org))));
    }

    // Lets posted events, deferred deletes and zero timers run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

// While it lives, the stored session cannot be deleted: a folder stands
// where its file was.
struct StuckSessionFile {
    QString path = QDir(platform::Platform::folders().applicationSupport()).filePath(QStringLiteral("kestrova/session.json"));
    StuckSessionFile()
    {
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/kept"));
    }
    ~StuckSessionFile() { QDir(path).removeRecursively(); }
};

// The application's window with its root, as the program shows it.
struct RootWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    root::KestrovaApp* root = nullptr;

    explicit RootWindow(int width = 1280, int height = 800)
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new root::KestrovaApp(window.get());
        layout->addWidget(root);
        window->resize(width, height);
        window->show();
        ShellEnv::settle();
    }
    void resize(int width, int height)
    {
        window->resize(width, height);
        ShellEnv::settle();
    }
    shell::HomeShell* shell() const { return shell::HomeShell::current(); }
    kit::Navigator* rootNavigator() const { return root->findChild<kit::Navigator*>("rootNavigator"); }
};

}  // namespace shelltest
