#pragma once

// A signed-in shop against a fake API server over real HTTP, with a catalog
// store of its own: the common ground of the store's tests.

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/disk.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace storetest {

using testsupport::FakeReply;
using testsupport::runTask;

inline QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
inline QJsonArray arr(const char* json) { return QJsonDocument::fromJson(json).array(); }

// A link to an offline service that does nothing: no cache, no warm-up.
inline core::OfflineLink quietOfflineLink()
{
    return core::OfflineLink{
        .load = []() -> QCoro::Task<> { co_return; },
        .startFlush = [] {},
        .clearCache = []() -> QCoro::Task<> { co_return; },
        .startWarmUp = [](bool, QString) {},
    };
}

// A link to a test's own offline queue, as the program links the store to
// the one it uses: loading, flushing, holds and the ids the store adopts.
inline core::OfflineLink linkTo(core::Offline& offline)
{
    return core::OfflineLink{
        .load = [&offline] { return offline.load(); },
        .startFlush = [&offline] { offline.flush(); },
        .flush = [&offline] { return offline.flush(); },
        .ownQueue = [&offline] { return offline.ownQueue(); },
        .holdWrites = [&offline](QObject* context, std::function<bool(const QJsonObject&)> holds) {
            offline.holdWrites(context, std::move(holds));
        },
        .adoptServerId = [&offline](QString localId, QString serverId) {
            return offline.adoptServerId(std::move(localId), std::move(serverId));
        },
        .refuseUnder = [&offline](QString localId, QString reason) {
            return offline.refuseUnder(std::move(localId), std::move(reason));
        },
        .retryUnder = [&offline](QString localId) { return offline.retryUnder(std::move(localId)); },
    };
}

// The periodic sync's timer, driven by hand.
class ManualTicker : public core::SyncTicker {
public:
    void start(std::chrono::milliseconds every, std::function<void()> tick) override
    {
        interval = every;
        callback = std::move(tick);
        on = true;
    }
    void stop() override { on = false; }
    bool active() const override { return on; }
    void fire()
    {
        if (on && callback) callback();
    }
    std::chrono::milliseconds interval{0};
    std::function<void()> callback;
    bool on = false;
};

// What the store asked of the offline service.
struct OfflineCalls {
    int loads = 0;
    int flushes = 0;
    int clears = 0;
    QList<QPair<bool, QString>> warmUps;
    std::function<void()> regained;  // what the store asked to run when the server answers again
};

class StoreEnv {
public:
    // realOffline: the store works with the process's own response cache,
    // offline answers and write queue instead of a recording stand-in.
    explicit StoreEnv(bool realOffline = false)
    {
        platform = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<testsupport::FakeApiServer>();
        QVERIFY(server->start());
        core::Api& api = core::Api::instance();
        api.setBaseUrl(server->baseUrl());
        api.setTimeLimitScale(0.05);  // 20 s -> 1 s, 45 s -> 2.25 s
        store = new core::Store();
        auto manual = std::make_unique<ManualTicker>();
        ticker = manual.get();
        store->setTicker(std::move(manual));
        auto retry = std::make_unique<ManualTicker>();
        retryTicker = retry.get();
        store->setRetryTicker(std::move(retry));
        if (realOffline) return;
        auto calls = this->calls;
        store->setOfflineLink(core::OfflineLink{
            .load = [calls]() -> QCoro::Task<> {
                ++calls->loads;
                co_return;
            },
            .startFlush = [calls] { ++calls->flushes; },
            .clearCache = [calls]() -> QCoro::Task<> {
                ++calls->clears;
                co_return;
            },
            .startWarmUp = [calls](bool flowers, QString location) { calls->warmUps.append({flowers, location}); },
            .watchReachable = [calls](QObject*, std::function<void()> regained) { calls->regained = std::move(regained); },
        });
    }

    ~StoreEnv()
    {
        // Runs that still wait for the server end before the store goes.
        QTest::qWaitFor([this] { return !store->busy(); }, 10000);
        QTest::qWait(20);  // callers waiting for those runs resume on the next turn
        delete store;
        runTask(core::Session::instance().signOut());
        core::Api::instance().setTimeLimitScale(1.0);
    }

    // Signs in to an organisation as a user, at a location.
    void signIn(const QString& orgId = QStringLiteral("o1"), const QString& userId = QStringLiteral("u1"),
                const QString& location = QStringLiteral("L1"), const QString& storeType = QStringLiteral("shop"))
    {
        QJsonObject answer{{QStringLiteral("token"), QStringLiteral("tok-") + orgId + userId},
                           {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userId}, {QStringLiteral("role"), QStringLiteral("owner")}}},
                           {QStringLiteral("org"), QJsonObject{{QStringLiteral("id"), orgId}, {QStringLiteral("storeType"), storeType}}}};
        if (!location.isEmpty()) answer.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), location}});
        runTask(core::Session::instance().signIn(answer));
    }

    // Answers the five lists and the organisation of a sync.
    void serveCatalog(const QJsonArray& products, const QJsonObject& settings = {},
                      const QJsonArray& locations = arr(R"([{"id":"L1","isActive":true,"isDefault":true}])"))
    {
        server->on("GET", "/api/v1/products", FakeReply::json(products));
        server->on("GET", "/api/v1/payment-methods",
                   FakeReply::json(arr(R"([{"id":"cash","isActive":true},{"id":"card","isActive":false},{"id":"qr"}])")));
        server->on("GET", "/api/v1/locations", FakeReply::json(locations));
        server->on("GET", "/api/v1/customers", FakeReply::json(arr(R"([{"id":"c1","name":"Ann"}])")));
        server->on("GET", "/api/v1/bouquet-listings",
                   FakeReply::json(arr(R"([{"id":"b1","isActive":true},{"id":"b2","isActive":false},{"id":"b3"}])")));
        server->on("GET", "/api/v1/organizations/me", FakeReply::json(QJsonObject{{QStringLiteral("settings"), settings}}));
        server->on("GET", "/api/v1/shifts/current", FakeReply::json(QJsonValue(QJsonValue::Null)));
    }

    // One product with one variant "v<n>" holding stock at L1.
    static QJsonObject product(const QString& id, const QString& name, double stock, const QString& barcode = {})
    {
        QJsonObject variant{{QStringLiteral("id"), QStringLiteral("v") + id},
                            {QStringLiteral("price"), 100},
                            {QStringLiteral("inventory"),
                             QJsonArray{QJsonObject{{QStringLiteral("locationId"), QStringLiteral("L1")},
                                                    {QStringLiteral("quantity"), stock}}}}};
        if (!barcode.isEmpty()) variant.insert(QStringLiteral("barcode"), barcode);
        return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("variants"), QJsonArray{variant}}};
    }

    // A sale of quantity of a variant at L1.
    static QJsonObject sale(const QString& variantId, double quantity, const QString& customerId = {})
    {
        QJsonObject payload{{QStringLiteral("locationId"), QStringLiteral("L1")},
                            {QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("variantId"), variantId},
                                                                              {QStringLiteral("quantity"), quantity},
                                                                              {QStringLiteral("unitPrice"), 100}}}},
                            {QStringLiteral("payments"), QJsonArray{}}};
        if (!customerId.isEmpty()) payload.insert(QStringLiteral("customerId"), customerId);
        return payload;
    }

    // Start and the first sync, waited for.
    void startSynced()
    {
        runTask(store->start());
        runTask(store->sync());
    }

    // Sends what waits after the fake server's answers were changed: a
    // flush already on its way (started by an adding, a sync or a screen)
    // may carry the old answers, so a fresh one follows until nothing of
    // this session waits.
    void flushOut()
    {
        for (int i = 0; i < 10; ++i) {
            runTask(store->flush());
            if (store->outbox().isEmpty() && store->customerOutbox().isEmpty()) return;
        }
    }

    double stockOf(const QString& variantId) const
    {
        const core::ItemPtr item = store->byVariant(variantId);
        return item ? item->stockAt(QStringLiteral("L1")) : qQNaN();
    }

    QString docPath(const QString& name) const { return platform->folders->support + "/kestrova/" + name + ".json"; }
    bool docExists(const QString& name) const { return QFile::exists(docPath(name)); }
    QJsonValue doc(const QString& name) const
    {
        return runTask(core::Disk::read(name)).value_or(QJsonValue(QJsonValue::Undefined));
    }
    void putDoc(const QString& name, const QJsonValue& value) { runTask(core::Disk::write(name, value)); }

    // The client ids of the sales the server received, in order.
    QStringList postedSales() const
    {
        QStringList out;
        for (const auto& r : server->requests("POST", "/api/v1/sales"))
            out << r.json().toObject().value(QStringLiteral("clientId")).toString();
        return out;
    }

    std::unique_ptr<testsupport::FakePlatform> platform;
    std::unique_ptr<testsupport::FakeApiServer> server;
    core::Store* store = nullptr;
    ManualTicker* ticker = nullptr;
    ManualTicker* retryTicker = nullptr;
    std::shared_ptr<OfflineCalls> calls = std::make_shared<OfflineCalls>();
};

}  // namespace storetest
