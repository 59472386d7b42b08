#pragma once

#include "core/store.h"
#include "till/cart.h"
#include "till/receipt.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace core {
class ApiException;
}

// The parts of the till's checkout that decide something, free of widgets.
namespace till {

// The receipt of the cart paid with the payments, before the cart is cleared.
ReceiptData receiptFor(const Cart& cart, const QJsonArray& payments, const core::Store& store);

// What the cashier reads when the bouquets could not be assembled.
QString bouquetError(const core::ApiException& e, const Cart& cart);

// What keeps a cart from being paid: lines whose variants the server no
// longer sells, a bouquet without stems.
struct CheckoutCheck {
    QList<CartLinePtr> deadLines;
    bool emptyBouquet = false;
};
CheckoutCheck checkCart(const Cart& cart, const QSet<QString>& dead);

// The bouquets to assemble: each listing once, with the quantities of its
// lines added up, in the order of its first line.
QList<core::Store::BouquetRequest> bouquetRequests(const Cart& cart);
// One "fl_assembled_note" line per bouquet line; none without bouquets.
std::optional<QString> bouquetNote(const Cart& cart);

// Bouquets assembled for a sale that then was not stored, kept in the
// document "till_assembly" (a restart does not lose them): paying again for
// the same bouquets at the same location uses them; a cart that no longer
// wants them takes them apart.
QCoro::Task<std::optional<QHash<QString, QString>>> keptAssembly(QList<core::Store::BouquetRequest> requests,
                                                                 QString location);
QCoro::Task<> keepAssembly(QList<core::Store::BouquetRequest> requests, QString location,
                           QHash<QString, QString> variants, core::Store::AssembledCopies made, QString orgId);
// The sale about to be stored with the kept bouquets.
QCoro::Task<> markAssemblySale(QString clientId);
QCoro::Task<> forgetAssembly();
// Takes apart kept bouquets of this shop unless they are the ones wanted at
// that location (none wanted: whatever is kept); bouquets whose sale the
// store holds are only forgotten. True when nothing else is kept.
QCoro::Task<bool> settleKeptAssembly(core::Store* store, QList<core::Store::BouquetRequest> wanted, QString location);

// Prints the receipt when automatic printing is on and a printer is set;
// a failure is told over the context while it exists.
QCoro::Task<> autoPrint(ReceiptData receipt, QPointer<QWidget> context);

}  // namespace till
