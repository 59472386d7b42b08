#pragma once

#include "till/cart.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace core {
class Store;
}

namespace till {

// Keeps the till's unfinished cart in the local document "till_cart", so
// that it survives a restart: written 400 ms after the last edit (deleted
// when the cart is empty) through the core's document writer, which puts a
// complete file in place or leaves the old one; read back once, into an
// empty cart, when the catalog is there to look its variants up. Clearing
// the store's catalog (sign-out, another shop) empties the cart, locked for
// a checkout or not, and deletes the document.
//
// The cart belongs to one shop and one user: the document records both
// ("orgId", "userId"); another shop or user (after a sign-out that did not
// clear the store, say) starts with an empty cart, the same user keeps it.
class CartKeeper : public QObject {
    Q_OBJECT

public:
    static const QString kDocument;  // "till_cart"
    static constexpr int kSaveDelayMs = 400;

    // The keeper of tillCart(), for the whole process.
    static CartKeeper& instance();
    explicit CartKeeper(Cart& cart, QObject* parent = nullptr);

    Cart& cart() const { return cart_; }
    // Registers the store's reset hook, once per store.
    void wire(core::Store& store);
    // Reads the saved cart once (until the next reset), as soon as the store
    // holds a catalog; edits are saved only from then on.
    QCoro::Task<> restore(core::Store& store);
    bool restored() const { return restored_; }
    bool savePending() const { return timer_.isActive(); }
    // Writes the pending save now (tests, and a window that closes).
    void flushNow();
    // Before a sale is handed to the store: writes the cart at once with the
    // sale's client id. A restart that finds that sale in the store's outbox
    // or refused list does not bring the paid cart back.
    // A checkout started before a reset (its generation is older) writes
    // nothing: the cart it took belongs to the session that was reset.
    QCoro::Task<> markCheckout(QString clientId, quint64 generation);
    static const QString kCheckoutKey;  // "checkoutId"
    // Grows with each reset and each change of the cart's owner.
    quint64 generation() const { return generation_; }
    // How many writes and deletions were started (tests).
    int writes() const { return writes_; }

Q_SIGNALS:
    // A save or deletion of the document ended (also after a failure).
    void saved();

private:
    void onCart();
    void onStoreChanged(const core::Store& store);
    void save();
    QCoro::Task<> resetFor();
    // Empties the cart whatever its lock; a new generation starts.
    void dropCart();
    // The map written to the document: the cart and its owner.
    QJsonObject savedMap() const;

    Cart& cart_;
    QTimer timer_;
    bool restored_ = false;
    QString pendingCheckout_;  // the sale being handed to the store
    QString orgId_, userId_;   // whose cart it is; empty until restored
    quint64 generation_ = 0;
    int writes_ = 0;
    QList<QPointer<core::Store>> wired_;
};

}  // namespace till
