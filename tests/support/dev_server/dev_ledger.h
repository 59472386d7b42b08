#pragma once

// The development server's books: the records every figure it answers is
// worked out from. Sales (the seeded history in "salesHistory", then what
// the till posted in "sales") with their returns, and the stock movements
// that every change of stock writes.

#include "dev_api.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace testsupport {

// Makes a shop's seeded sales real, once: relative times ("daysAgo", "at",
// a return's "hoursAfter") become "createdAt", and a shop whose fixture
// holds a "historyGenerator" row gets its year of past sales (and the
// customers who made them) written as ordinary rows.
void readySales(DevApi& api, const QString& orgId);

// Every sale row of the shop, readied: the history first, then the till's.
QList<QJsonObject> saleRecords(DevApi& api, const QString& orgId);

// What a sale was charged: its "total", else its lines less its discount.
double ledgerSaleTotal(const QJsonObject& sale);
// A line's amount: its "total", else price times quantity less discount.
double ledgerLineTotal(const QJsonObject& item);

// The status a sale is shown with: "returned" when every unit of its lines
// came back, "partial_return" when some did, else its own ("completed"
// without one). Lines without an id are known by the sale's id, "-" and
// their place among the items (from 1).
QString ledgerSaleStatus(const QJsonObject& sale);

// The ids of the shop's cash payment methods.
QSet<QString> cashMethodIds(DevApi& api, const QString& orgId);

// The money a sale took, split into cash and the rest.
struct LedgerTake {
    double cash = 0;
    double other = 0;
};
LedgerTake takeOf(const QJsonObject& sale, const QSet<QString>& cashIds);

// A return's refund: its "total", paid back in cash when its
// "refundMethodId" is a cash method (without one, the way the sale was paid
// first).
struct LedgerRefund {
    QString at;  // ISO time of the return
    double amount = 0;
    bool cash = false;
};
QList<LedgerRefund> refundsOf(const QJsonObject& sale, const QSet<QString>& cashIds);

// Per customer id, the sales they made: count, money spent (less what was
// refunded) and the time of the last one. One pass over the records.
struct LedgerCustomerTotals {
    int visits = 0;
    double spent = 0;
    QString last;
};
QHash<QString, LedgerCustomerTotals> customerTotals(DevApi& api, const QString& orgId);

// How a stock row (a variant at a location, as the products' "inventory"
// entries hold it) stands: sold out when nothing is free (quantity less
// `reserved`, what the shop's orders hold of it there: see reservedStock()),
// running low when what is free is at most its threshold (5 without one).
// The stock screen, the planning, the dashboard and the sold-out badge all
// count with this.
enum class LedgerStock { enough, low, out };
LedgerStock stockStanding(const QJsonObject& entry, double reserved);
// The rows of the shop's active goods at the location (every location when
// empty) that run low and that are sold out.
struct LedgerShortage {
    int low = 0;
    int out = 0;
};
LedgerShortage stockShortage(DevApi& api, const QString& orgId, const QString& locationId);

// Whether an order in this status is still to be handed over (pending,
// confirmed or in delivery).
bool ledgerOrderOpen(const QString& status);
// The ready bouquets (pieces of composite products) on an order's lines:
// variant id -> pieces.
QHash<QString, double> orderReadyBouquets(DevApi& api, const QString& orgId, const QJsonObject& order);
// What the shop's orders hold at the location (every location when empty):
// variant id -> quantity. The seeded "reservations" rows, and the ready
// bouquets of each open order at its location, held from when it is placed
// until it is cancelled or handed over (delivered: they leave the stock and
// the order is marked "handedOver").
QHash<QString, double> reservedStock(DevApi& api, const QString& orgId, const QString& locationId);

// Makes the seeded movements real, once: "createdHoursAgo" becomes
// "createdAt", and their quantities before and after are laid back from the
// stock as it stands, so that the latest movement of a variant at a
// location ends where its stock is. Runs before any movement is written.
void readyMovements(DevApi& api, const QString& orgId);

// A change of stock: the variant's quantity at the location moves by
// `delta` and a movement row is written to "inventoryMovements" (newest
// first) with the quantities before and after. Returns the movement.
struct LedgerMove {
    QString variantId, locationId, type;  // "sale", "return_in", "purchase", ...
    double delta = 0;
    QString userName, notes, referenceType, referenceName;
};
QJsonObject moveStockRecorded(DevApi& api, const QString& orgId, const LedgerMove& move);

}  // namespace testsupport
