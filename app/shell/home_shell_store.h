#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace core {
class Store;
}

namespace shell {

// What the shell, its header, badges, More screen and sign-out read of and
// ask from the catalog store. instance() is the link to the application's
// store (core::Store::instance()); tests install a link to a store of their
// own, or a store they drive by hand.
class ShellStore : public QObject {
    Q_OBJECT
public:
    static ShellStore& instance();
    // Makes instance() answer with `store` (not owned); nullptr restores the
    // application's store.
    static void install(ShellStore* store);

    // Loads the store's documents, starts the periodic sync and one sync now.
    virtual void start() = 0;
    // Stops the periodic sync.
    virtual void stop() = 0;
    // A sync, or the one under way.
    virtual QCoro::Task<> sync() = 0;
    // Runs the reset hooks and forgets the shop's catalog; stops the periodic sync.
    virtual QCoro::Task<> clearCatalog() = 0;
    virtual QCoro::Task<> reloadShift() = 0;

    virtual bool online() const = 0;
    virtual bool syncing() const = 0;
    // Raised when the server answered a sync or an outbox send with 401.
    virtual bool sessionExpired() const = 0;
    virtual void setSessionExpired(bool expired) = 0;
    // When the last complete sync ended; invalid for never.
    virtual QDateTime syncedAt() const = 0;
    // Entries of the sales outbox (unsent sales and queued shift changes).
    virtual int outboxCount() const = 0;
    virtual bool shiftsEnabled() const = 0;
    virtual std::optional<QJsonObject> shift() const = 0;
    virtual QList<QJsonObject> locations() const = 0;

Q_SIGNALS:
    void changed();

protected:
    using QObject::QObject;
};

// The link to a catalog store.
class CoreStoreLink final : public ShellStore {
    Q_OBJECT
public:
    explicit CoreStoreLink(core::Store& store, QObject* parent = nullptr);

    void start() override;
    void stop() override;
    QCoro::Task<> sync() override;
    QCoro::Task<> clearCatalog() override;
    QCoro::Task<> reloadShift() override;
    bool online() const override;
    bool syncing() const override;
    bool sessionExpired() const override;
    void setSessionExpired(bool expired) override;
    QDateTime syncedAt() const override;
    int outboxCount() const override;
    bool shiftsEnabled() const override;
    std::optional<QJsonObject> shift() const override;
    QList<QJsonObject> locations() const override;

private:
    core::Store& store_;
};

}  // namespace shell
