#include "shell/home_shell_store.h"

#include <QPointer>

namespace shell {

namespace {

// SEAM(store): stands in for the catalog store until the application has
// one: nothing is synced, nothing waits in an outbox, shifts are off.
class StandInStore final : public ShellStore {
public:
    void start() override {}
    void stop() override {}
    QCoro::Task<> sync() override { co_return; }
    QCoro::Task<> clearCatalog() override { co_return; }
    QCoro::Task<> reloadShift() override { co_return; }
    bool online() const override { return true; }
    bool syncing() const override { return false; }
    bool sessionExpired() const override { return expired_; }
    void setSessionExpired(bool expired) override { expired_ = expired; }
    QDateTime syncedAt() const override { return {}; }
    int outboxCount() const override { return 0; }
    bool shiftsEnabled() const override { return false; }
    std::optional<QJsonObject> shift() const override { return std::nullopt; }
    QList<QJsonObject> locations() const override { return {}; }

private:
    bool expired_ = false;
};

QPointer<ShellStore>& installed()
{
    static QPointer<ShellStore> store;
    return store;
}

}  // namespace

ShellStore& ShellStore::instance()
{
    if (ShellStore* store = installed()) return *store;
    static StandInStore standIn;
    return standIn;
}

void ShellStore::install(ShellStore* store) { installed() = store; }

}  // namespace shell
