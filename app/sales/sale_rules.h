#pragma once

// What the sales history decides without a window: the list's filters and
// labels, the queued and refused rows, the detail's layout, the lines a sale
// can still return or un-return, and the bodies of the return, exchange and
// undo requests with the amounts the screens show.

#include "core/item.h"
#include "sales/intent_key.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace sales {

// ---- Sales list ------------------------------------------------------------

// The status "returned" or "partial_return".
bool isReturnedSale(const QJsonObject& sale);

// The look of a sale's status: its text key and tone.
enum class StatusTone { success, warning, danger, info, neutral };
struct SaleStatus {
    QString key;
    StatusTone tone;
};
SaleStatus saleStatus(const QString& status);

// How the sale was paid: "" without payments, the mixed text for several,
// else the method's own text ("pm_cash", "pm_card", "pm_transfer") or name.
QString salePaymentLabel(const QJsonObject& sale);

// The desktop table's chips.
struct SalesCounts {
    int all = 0;
    int paid = 0;
    int returns = 0;
};
SalesCounts salesCounts(const QList<QJsonObject>& sales);
// The sales the table shows for a filter ("all", "paid", "returns") and a
// search text (matched against number and customer names).
QList<QJsonObject> shownSales(const QList<QJsonObject>& sales, const QString& filter, const QString& search);

// The sale records of the server's "/sales" answer ({"data": [...]}).
QList<QJsonObject> salesOfAnswer(const QJsonValue& answer);

// The outbox entries shown as queued sales (shift openings and closings,
// which carry "_kind", are counted in the heading only).
QList<QJsonObject> queuedSales(const QList<QJsonObject>& outbox);

// A queued or refused sale as its row shows it; a refused shift entry
// shows what it was ("open_shift", "st_shift_close") and its cash.
struct PendingRow {
    QString clientId;
    QString title;      // the total as money
    QStringList lines;  // when, what, and the server's message; no empty ones
};
PendingRow pendingRow(const QJsonObject& entry, const QString& currency, const QDateTime& now);
// The text key of the question before a refused entry of `rejected` is
// dropped for good: a refused shift closing loses its counted cash; a sale
// (or anything else) exists on this device only.
QString dismissNoteKey(const QList<QJsonObject>& rejected, const QString& clientId);

// The list row of a server sale.
struct SaleRow {
    QString title;      // the number, " · " and the customer's name when given
    QString subtitle;   // when it was closed or made
    bool greyTotal = false;
};
SaleRow saleRow(const QJsonObject& sale, const QDateTime& now);
// The table's customer cell: customer.name, else customerName; empty for none.
QString saleCustomerName(const QJsonObject& sale);
// closedAt, else createdAt, as local time; none when neither reads.
std::optional<QDateTime> saleMoment(const QJsonObject& sale);

// ---- Sale detail -----------------------------------------------------------

enum class DetailLayout { phone, page, card };
// The layout for the width the screen has, on a window that is or is not
// desktop-wide; the phone frame while nothing is loaded.
DetailLayout detailLayout(bool loaded, bool isPc, int width);

// A return of the sale as the detail lists it: when and how much.
struct SaleReturnEntry {
    QDateTime at;  // local; now when unreadable
    double total = 0;
};
QList<SaleReturnEntry> saleReturns(const QJsonObject& sale, const QDateTime& now);
// The status is not "returned" and some line can still be returned.
bool isReturnable(const QJsonObject& sale);
bool hasReturns(const QJsonObject& sale);
// Whether a write on the sale (a return, an exchange, an undo: a path under
// "/sales/{id}/") waits in the offline queue's entries.
bool saleWriteWaiting(const QList<QJsonObject>& queue, const QString& saleId);
// The ids of the sales with such a write in the queue.
QSet<QString> salesWithWritesWaiting(const QList<QJsonObject>& queue);
// Sum of the payments' tendered amount, else amount.
double paidSum(const QJsonObject& sale);
// The item is a sold bouquet: a "composite" product with an id.
bool isBouquetItem(const QJsonObject& item);
// The sale's items, matched by position to the receipt's lines.
QList<QJsonObject> saleItems(const QJsonObject& sale);

// ---- Returns ---------------------------------------------------------------

struct ReturnableLine {
    QString orderItemId;
    QString variantId;
    QString title;
    int maxQty = 1;
    double unitRefund = 0;  // may be fractional; never rounded here
};
// The items of the sale that still have units to return, in item order.
QList<ReturnableLine> returnableLines(const QJsonObject& sale);

struct ReturnedLine {
    QString orderItemId;
    QString title;
    int quantity = 1;
};
// The items of the sale with units returned so far, in item order.
QList<ReturnedLine> returnedLines(const QJsonObject& sale);

// The reasons of a return, in the order the drop-downs list them.
const QStringList& returnReasons();

// The refund method a return starts with: the sale's first payment's method
// (none when that payment has none), else the shop's first method.
std::optional<QString> initialRefundMethod(const QJsonObject& sale, const QList<QJsonObject>& methods);

// The state of a return, shared by the phone dialog and the desktop page.
// The dialog counts every line and starts each at 0; the page counts the
// ticked lines only, starts each at its maximum and ticks the only line of
// a sale that has one. The client id follows the return the form holds:
// every submit of the same return carries the same id (in the body and as
// the request's idempotency key); a return changed after an error answer
// is another one and gets a new id.
class ReturnForm {
public:
    enum class Kind { dialog, page };
    ReturnForm(const QJsonObject& sale, const QList<QJsonObject>& methods, Kind kind);

    const QList<ReturnableLine>& lines() const { return lines_; }
    Kind kind() const { return kind_; }
    QString saleId() const { return saleId_; }
    QString clientId() const { return key_.keyFor(intent()); }

    int qty(const QString& orderItemId) const { return qty_.value(orderItemId); }
    // Clamped to the line's range (the page keeps at least 1).
    void setQty(const QString& orderItemId, int qty);
    int minQty() const { return kind_ == Kind::page ? 1 : 0; }
    bool canLower(const ReturnableLine& line) const { return qty(line.orderItemId) > minQty(); }
    bool canRaise(const ReturnableLine& line) const { return qty(line.orderItemId) < line.maxQty; }

    bool isPicked(const QString& orderItemId) const;
    void setPicked(const QString& orderItemId, bool picked);
    // The header box: true every line ticked, false none, none mixed.
    std::optional<bool> allPicked() const;
    // Unticks every line when all are ticked, else ticks every line.
    void toggleAll();

    QString reason() const { return reason_; }
    void setReason(const QString& reason);
    std::optional<QString> refundMethodId() const { return refundMethodId_; }
    void setRefundMethodId(const QString& id) { refundMethodId_ = id; }

    // The money refunded for the counted lines, unrounded.
    double refund() const;
    bool canSubmit() const { return refund() > 0; }
    // POST /sales/{id}/return.
    QString path() const;
    QJsonObject body() const;

private:
    bool counts(const ReturnableLine& line) const;
    // The body without its client id.
    QJsonObject intent() const;

    Kind kind_;
    QString saleId_;
    QList<ReturnableLine> lines_;
    QHash<QString, int> qty_;
    QSet<QString> picked_;
    QString reason_ = QStringLiteral("not_satisfied");
    std::optional<QString> refundMethodId_;
    mutable IntentKey key_;
};

// The desktop page's calculation panel.
struct ReturnCalc {
    double refund = 0;
    double saleTotal = 0;
    double returnedBefore = 0;
    double left = 0;  // within 0 and the sale's total
};
ReturnCalc returnCalc(const QJsonObject& sale, double refund);
// When the sale was made: saleDate, else (only when that is missing or null)
// createdAt; none when the chosen text does not read.
std::optional<QDateTime> saleDateOf(const QJsonObject& sale);

// ---- Exchange --------------------------------------------------------------

class ExchangeForm {
public:
    static constexpr int kMaxNewQty = 999;
    struct NewItem {
        core::ItemPtr item;
        int qty = 1;
    };

    ExchangeForm(const QJsonObject& sale, const QList<QJsonObject>& methods);

    const QList<ReturnableLine>& lines() const { return lines_; }
    QString saleId() const { return saleId_; }
    // Follows the exchange the form holds, as the return's does.
    QString clientId() const { return key_.keyFor(intent()); }

    int back(const QString& orderItemId) const { return back_.value(orderItemId); }
    void setBack(const QString& orderItemId, int qty);
    const QList<NewItem>& newItems() const { return new_; }
    // A picked item: one more of its entry (without a limit), else a new
    // entry of 1.
    void add(const core::ItemPtr& item);
    // 0 removes the entry; otherwise within 1 and 999.
    void setNewQty(int index, int qty);

    double backTotal() const;
    double newTotal() const;
    // Above 0: the customer pays; below 0: the shop refunds.
    double diff() const { return newTotal() - backTotal(); }
    bool canSubmit() const;

    std::optional<QString> payMethodId() const { return payMethodId_; }
    std::optional<QString> refundMethodId() const { return refundMethodId_; }
    // The method of the way the difference goes now.
    std::optional<QString> shownMethodId() const { return diff() > 0 ? payMethodId_ : refundMethodId_; }
    // Sets the pay method while the customer pays, else the refund method.
    void chooseMethod(const QString& id);

    QString path() const;
    QJsonObject body() const;

private:
    QJsonObject intent() const;

    QString saleId_;
    QList<ReturnableLine> lines_;
    QHash<QString, int> back_;
    QList<NewItem> new_;
    std::optional<QString> payMethodId_;
    std::optional<QString> refundMethodId_;
    mutable IntentKey key_;
};

// The chooser's rows: the items matching the trimmed, lower-cased text, in
// order, services included, at most 60.
QList<core::ItemPtr> pickerMatches(const QList<core::ItemPtr>& items, const QString& search);

// ---- Undo return -----------------------------------------------------------

class UndoForm {
public:
    explicit UndoForm(const QJsonObject& sale);

    const QList<ReturnedLine>& lines() const { return lines_; }
    QString saleId() const { return saleId_; }
    // Follows the undo the form holds, as the return's does.
    QString clientId() const { return key_.keyFor(intent()); }
    int qty(const QString& orderItemId) const { return qty_.value(orderItemId); }
    void setQty(const QString& orderItemId, int qty);
    bool canSubmit() const;

    QString path() const;
    QJsonObject body() const;

private:
    QJsonObject intent() const;

    QString saleId_;
    QList<ReturnedLine> lines_;
    QHash<QString, int> qty_;
    mutable IntentKey key_;
};

// The id of a JSON value as text ("null" for a missing one).
QString idText(const QJsonValue& value);

}  // namespace sales
