#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Suppliers as the application reads and writes them: the record's bodies,
// the search, the ledger's texts and statement, the payment's body and the
// figures of the desktop view. Free of widgets.
namespace purchasing {

// ---- The record ------------------------------------------------------------------

// `isActive` missing or null counts as active; only false is inactive.
bool isActive(const QJsonObject& supplier);
// Whether the supplier matches the search: the trimmed, lower-cased search
// inside "name phone" (lower case); an empty search matches all.
bool matchesSearch(const QJsonObject& supplier, const QString& search);

struct SupplierFields {
    QString name, phone, email, notes;
    bool active = true;
};
// A new supplier: the non-empty trimmed fields only.
QJsonObject createSupplierBody(const SupplierFields& fields);
// A change: all four trimmed texts and `isActive`.
QJsonObject changeSupplierBody(const SupplierFields& fields);

// ---- The ledger ------------------------------------------------------------------

// The ledger's query: the first day and the last day followed by "T23:59:59".
QVariantMap ledgerQuery(const QDate& from, const QDate& to);
// The whole ledger up to today, for a supplier's debt.
QVariantMap debtQuery(const QDate& today);

// The label of a payment method code ("pm_cash", ...), or the value itself.
QString methodName(const QString& value);
// The payment methods in the order the dialog offers them.
const QStringList& paymentMethods();

// The title of an entry: "purchase" and its label, or "payment: " and the
// method's name (with the from-shift remark when `onScreen` and paid from a shift).
QString entryTitle(const QJsonObject& entry, bool onScreen);
// "+" and the debit of a purchase, "-" and the credit of anything else.
QString signedAmount(const QJsonObject& entry, const QString& currency);
bool isPurchase(const QJsonObject& entry);
bool isPayment(const QJsonObject& entry);

// The sentence that states a balance as of the period's last day.
QString balanceSentence(double balance, const QDate& lastDay, const QString& supplierName, const QString& currency);

// The plain-text reconciliation statement of a ledger answer, each line ended
// by a line feed, without the direction marks of the money texts.
QString statementText(const QJsonObject& ledger, const QString& supplierName, const QDate& from, const QDate& to,
                      const QString& currency);

// ---- Payments --------------------------------------------------------------------

// The payment body; none when the amount is not above 0.
std::optional<QJsonObject> paymentBody(qint64 amount, const QString& method, const QDate& paidAt, const QString& note,
                                       const QString& shiftId);

// What this till knows of the shifts a supplier may be paid from.
struct TillShifts {
    QString locationId;  // the till's location
    // The till's own shift is opened or closed here and not sent yet, or is
    // open here only: what the server says of that location is not the
    // till's shift.
    bool shiftChanging = false;
    // A closing of the shift was made here and has not been applied.
    std::function<bool(const QString& shiftId)> closing;
    // The till's shift, opened here while the server was away: its local id
    // while its opening waits to be sent, else empty.
    QString openedHere;
};
// Whether a shift the server lists as open at the location may be named as
// the till that paid: not one this till has counted (its cash would reach
// the server before the count, and be counted as a surplus), and none of
// the server's at the till's own location while its shift changes here;
// a local id only for the till's shift opened here.
bool payableFrom(const QString& shiftId, const QString& locationId, const TillShifts& till);

// ---- The desktop view's figures -----------------------------------------------

// A supplier's debt: known from its ledger, or unknown when the ledger could not be read.
using Debt = std::optional<double>;

// The orders that count for a supplier's figures: those with a supplier,
// except canceled ones, grouped by the supplier's id in the answer's order.
QHash<QString, QList<QJsonObject>> ordersBySupplier(const QList<QJsonObject>& orders);

// The rows of the suppliers table: the search and the debt filter applied,
// sorted by lower-case name. A supplier whose debt is unknown is kept by the
// debt filter (the shop may owe it).
QList<QJsonObject> supplierRows(const QList<QJsonObject>& suppliers, const QHash<QString, Debt>& debts,
                                const QString& search, bool debtOnly);

// The six most recent orders, newest first by their `createdAt` text.
QList<QJsonObject> recentOrders(QList<QJsonObject> orders, int count = 6);

}  // namespace purchasing
