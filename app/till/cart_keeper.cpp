#include "till/cart_keeper.h"

#include "core/disk.h"
#include "core/document_writer.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace till {

const QString CartKeeper::kDocument = QStringLiteral("till_cart");
const QString CartKeeper::kCheckoutKey = QStringLiteral("checkoutId");

namespace {

const QString kOrgKey = QStringLiteral("orgId");
const QString kUserKey = QStringLiteral("userId");

QString userIdNow()
{
    const std::optional<QJsonObject>& user = core::Session::instance().user();
    return user ? core::jsonText(user->value(QStringLiteral("id"))) : QString();
}

// Runs a write or deletion of the document without anyone waiting; a failure
// keeps the previous document and is not shown (the next edit tries again).
QCoro::Task<> runQuietly(QPointer<CartKeeper> keeper, QCoro::Task<> step)
{
    try {
        co_await std::move(step);
    } catch (const std::exception&) {
    }
    if (keeper) Q_EMIT keeper->saved();
}

}  // namespace

CartKeeper& CartKeeper::instance()
{
    static CartKeeper* keeper = new CartKeeper(tillCart());  // lives until the process ends
    return *keeper;
}

CartKeeper::CartKeeper(Cart& cart, QObject* parent) : QObject(parent), cart_(cart)
{
    timer_.setSingleShot(true);
    timer_.setInterval(kSaveDelayMs);
    connect(&timer_, &QTimer::timeout, this, &CartKeeper::save);
    connect(&cart_, &Cart::changed, this, &CartKeeper::onCart);
}

void CartKeeper::wire(core::Store& store)
{
    wired_.removeAll(nullptr);
    for (const QPointer<core::Store>& s : std::as_const(wired_))
        if (s == &store) return;
    wired_.append(&store);
    QPointer<core::Store> shop(&store);
    connect(&store, &core::Store::changed, this, [this, shop] {
        if (shop) onStoreChanged(*shop);
    });
    QPointer<CartKeeper> self(this);
    store.addClearHook([self]() -> QCoro::Task<> {
        if (!self) co_return;
        co_await self->resetFor();
    });
}

void CartKeeper::dropCart()
{
    restored_ = false;  // first, so that clearing saves nothing
    ++generation_;
    pendingCheckout_.clear();
    timer_.stop();
    // A checkout under way keeps its own copy of the sale; the cart it
    // locked is emptied all the same.
    cart_.setLocked(false);
    cart_.clear();
    timer_.stop();
}

QJsonObject CartKeeper::savedMap() const
{
    QJsonObject map = cart_.toHeld();
    map.insert(kOrgKey, orgId_);
    map.insert(kUserKey, userId_);
    return map;
}

QCoro::Task<> CartKeeper::resetFor()
{
    dropCart();
    ++writes_;
    try {
        auto removal = core::DocumentWriter::instance().remove(kDocument);
        co_await std::move(removal);
    } catch (const std::exception&) {
    }
}

QCoro::Task<> CartKeeper::restore(core::Store& store)
{
    const QString org = core::Session::instance().orgId();
    const QString user = userIdNow();
    // The cart on hand is another shop's or user's (a sign-out that left the
    // store as it was): it is not shown to this one.
    if (restored_ && (org != orgId_ || user != userId_)) dropCart();
    if (restored_) co_return;
    if (store.items().isEmpty() && !store.syncedAt().isValid()) co_return;
    restored_ = true;
    orgId_ = org;
    userId_ = user;
    QPointer<CartKeeper> self(this);
    QPointer<core::Store> shop(&store);
    auto reading = core::Disk::read(kDocument);
    const std::optional<QJsonValue> document = co_await std::move(reading);
    if (!self || !shop || !self->restored_) co_return;
    if (!document || !document->isObject() || !self->cart_.isEmpty()) co_return;
    // A cart saved by another shop or user stays theirs (files saved before
    // the owner was recorded have none).
    const QJsonObject saved = document->toObject();
    if ((saved.contains(kOrgKey) && core::jsonText(saved.value(kOrgKey)) != self->orgId_)
        || (saved.contains(kUserKey) && core::jsonText(saved.value(kUserKey)) != self->userId_))
        co_return;
    core::Store* s = shop.data();
    // A cart whose sale the store already holds was paid: it is not restored.
    const QString paid = core::jsonText(document->toObject().value(kCheckoutKey));
    if (!paid.isEmpty()) {
        auto holds = [&paid](const QList<QJsonObject>& entries) {
            return std::any_of(entries.begin(), entries.end(),
                               [&paid](const QJsonObject& e) { return core::jsonText(e.value(QStringLiteral("clientId"))) == paid; });
        };
        if (holds(s->outbox()) || holds(s->rejected()) || s->wasSent(paid)) {
            ++self->writes_;
            runQuietly(self, core::DocumentWriter::instance().remove(kDocument));
            co_return;
        }
    }
    self->cart_.restore(document->toObject(), [s](const QString& variantId) { return s->byVariant(variantId); });
}

// The store tells of a change as soon as a new sale is in its outbox on
// disk, before it starts sending: the saved cart of that sale goes at once,
// so that no restart can bring back a cart that was paid.
void CartKeeper::onStoreChanged(const core::Store& store)
{
    if (pendingCheckout_.isEmpty()) return;
    const QList<QJsonObject> outbox = store.outbox();
    const QString paid = pendingCheckout_;
    if (std::none_of(outbox.begin(), outbox.end(),
                     [&paid](const QJsonObject& e) { return core::jsonText(e.value(QStringLiteral("clientId"))) == paid; }))
        return;
    pendingCheckout_.clear();
    timer_.stop();
    ++writes_;
    runQuietly(this, core::Disk::remove(kDocument));
}

QCoro::Task<> CartKeeper::markCheckout(QString clientId, quint64 generation)
{
    if (generation != generation_) co_return;
    timer_.stop();
    pendingCheckout_ = clientId;
    QJsonObject map = savedMap();
    map.insert(kCheckoutKey, clientId);
    ++writes_;
    try {
        auto writing = core::DocumentWriter::instance().write(kDocument, map);
        co_await std::move(writing);
    } catch (const std::exception&) {
        // The sale goes on: it matters more than the saved cart.
    }
}

void CartKeeper::onCart()
{
    if (!restored_) return;
    timer_.start();
}

void CartKeeper::flushNow()
{
    if (!timer_.isActive()) return;
    timer_.stop();
    save();
}

void CartKeeper::save()
{
    ++writes_;
    QPointer<CartKeeper> self(this);
    auto step = cart_.isEmpty() ? core::DocumentWriter::instance().remove(kDocument)
                                : core::DocumentWriter::instance().write(kDocument, savedMap());
    runQuietly(self, std::move(step));
}

}  // namespace till
