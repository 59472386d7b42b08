/*
 * Gives the shell one access point to the catalog store and forwards calls on it to core::Store.
 * Callers ask instance(), which prefers an installed store and otherwise builds one shared link on
 * first use. The link holds no state of its own.
 */
#include "shell/home_shell_store.h"

#include "core/store.h"

#include <QPointer>

namespace shell {

namespace {

QPointer<ShellStore>& installed()
{
    // QPointer turns null when the installed store is destroyed, so instance() then falls back to
    // the application's link.
    static QPointer<ShellStore> store;
    return store;
}

}  // namespace

ShellStore& ShellStore::instance()
{
    if (ShellStore* store = installed()) return *store;
    static CoreStoreLink* link = new CoreStoreLink(core::Store::instance());  // lives until the process ends
    return *link;
}

// Connections already made to instance() stay with the earlier store, so install before building
// screens that connect.
void ShellStore::install(ShellStore* store) { installed() = store; }

CoreStoreLink::CoreStoreLink(core::Store& store, QObject* parent) : ShellStore(parent), store_(store)
{
    // Signal to signal: listeners on the link hear each core change without a slot between.
    connect(&store_, &core::Store::changed, this, &ShellStore::changed);
}

void CoreStoreLink::start() { store_.start(); }
void CoreStoreLink::stop() { store_.stop(); }
QCoro::Task<> CoreStoreLink::sync() { return store_.sync(); }
QCoro::Task<> CoreStoreLink::clearCatalog() { return store_.clearCatalog(); }
QCoro::Task<> CoreStoreLink::reloadShift() { return store_.reloadShift(); }
bool CoreStoreLink::online() const { return store_.online(); }
bool CoreStoreLink::syncing() const { return store_.syncing(); }
bool CoreStoreLink::sessionExpired() const { return store_.sessionExpired(); }
void CoreStoreLink::setSessionExpired(bool expired) { store_.setSessionExpired(expired); }
QDateTime CoreStoreLink::syncedAt() const { return store_.syncedAt(); }
int CoreStoreLink::outboxCount() const { return int(store_.outbox().size()); }
bool CoreStoreLink::shiftsEnabled() const { return store_.shiftsEnabled(); }
std::optional<QJsonObject> CoreStoreLink::shift() const { return store_.shift(); }
QList<QJsonObject> CoreStoreLink::locations() const { return store_.locations(); }

}  // namespace shell
