#pragma once

// What the shift screens show of a shift record, worked out without a
// window: its cash figures and their difference, the rows of its lists, the
// cells of the history table and the amounts typed into the cash dialogs.

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace sales {

// Colours that carry a meaning on the shift screens.
inline constexpr QRgb kShiftGreen = 0xFF388E3C;
inline constexpr QRgb kShiftRed = 0xFFD32F2F;
inline constexpr QRgb kShiftGrey = 0xFF667085;
inline constexpr QRgb kShiftOrange = 0xFFEF6C00;
inline constexpr QRgb kEntryRed = 0xFFF04438;

// A text with the colour it is shown in.
struct Tinted {
    QString text;
    QRgb color = 0;
    bool operator==(const Tinted&) const = default;
};

// "status" is "open".
bool isOpenShift(const QJsonObject& shift);
// The first page of shifts with the store's open shift in front when the
// page holds no open shift and does not name that one: a copy kept from
// before the shift was opened, read while the server cannot be reached.
QList<QJsonObject> withCurrentShift(QList<QJsonObject> rows, const std::optional<QJsonObject>& current);

// The record of a shift opened here (its local id), read from the sales
// outbox while its opening waits there, as the shift screens read the
// server's: "open", with its opening cash as its expected cash and nothing
// sold or taken out yet (withWaitingCash lays on what waits); "closed" with
// the counted cash once its closing waits behind it. `openedBy` is the
// person object of who opened it. None when no opening of that id waits.
std::optional<QJsonObject> shiftOpenedHere(const QString& id, const QList<QJsonObject>& outbox, const QJsonObject& openedBy);

// The field's amount when the field is present and not null.
std::optional<double> presentAmount(const QJsonObject& record, const QString& key);
// The first of the fields that is present and not null.
std::optional<double> presentAmount(const QJsonObject& record, const QString& key, const QString& fallbackKey);

// Counted cash minus expected cash, only when both are present (a present 0 counts).
std::optional<double> cashDifference(const QJsonObject& shift);

// The trailing text of a row of the narrow shifts list: "shift_open" in
// green for an open shift; else the difference ("+" before a surplus; grey
// at 0, green above, red below); none without both cash figures.
std::optional<Tinted> shiftRowTrailing(const QJsonObject& shift, const QString& currency);

// The difference row of the shift detail: 0 followed by " · " and
// "st_shift_exact" in green, a surplus with "+" in orange, a shortage in red.
std::optional<Tinted> detailDifference(const QJsonObject& shift, const QString& currency);

// One row of the detail's figures card; a divider carries no label.
struct FigureRow {
    QString labelKey;  // empty for a divider
    QString value;
    bool bold = false;
    std::optional<QRgb> color;
    bool isDivider() const { return labelKey.isEmpty(); }
};
// The rows of the figures card in order, the absent ones left out.
QList<FigureRow> shiftFigureRows(const QJsonObject& shift, const QString& currency);

// One entry of the detail's lists: a title, when, and the amount at the end.
struct EntryRow {
    QString title;
    QString when;
    QString amount;
    std::optional<QRgb> amountColor;
};
QList<EntryRow> shiftSaleRows(const QJsonObject& shift, const QString& currency);
// The refunds paid back during the shift ("refundEntries"); none when the
// record does not carry them, which leaves their card out.
std::optional<QList<EntryRow>> shiftRefundRows(const QJsonObject& shift, const QString& currency);
QList<EntryRow> shiftExpenseRows(const QJsonObject& shift, const QString& currency);
// Supplier payments; an empty list leaves their card out.
QList<EntryRow> shiftSupplierRows(const QJsonObject& shift, const QString& currency);

// The page title of the detail: the location's name, else "shift".
QString shiftTitle(const QJsonObject& shift);

// ---- The desktop page -------------------------------------------------------

// The position of the first open shift, or -1.
int openShiftIndex(const QList<QJsonObject>& shifts);
// The number of the shift at the position: the last one loaded is 1.
int shiftNumber(int index, int count);
// Cash and non-cash sales together; expenses and supplier payments together.
double shiftSalesTotal(const QJsonObject& shift);
double shiftCashOut(const QJsonObject& shift);
// Opening and closing times with the time of day, those that read as dates,
// joined by "  –  ".
QString shiftPeriod(const QJsonObject& shift);
// Counted cash, else expected cash, else empty.
QString countedCell(const QJsonObject& shift, const QString& currency);
// The name of the person object at the key, or "-" when it is not an object.
QString personName(const QJsonObject& record, const QString& key, const QString& absent = QStringLiteral("-"));

// The rows of the desktop expenses tab: the time, what for, the amount.
struct ShiftExpenseCells {
    QString when;
    QString what;
    QString amount;
};
QList<ShiftExpenseCells> shiftExpenseCells(const QJsonObject& detail, const QString& currency);

// ---- Writes that wait in the offline queue ----------------------------------

// The ids of the queued writes (of the offline queue's entries, oldest
// first) that take cash out of a shift's drawer: cash taken out of it
// ("/shifts/<id>/expense") and records paid from its till (a body whose
// "shiftId" is the shift).
QStringList queuedCashOutIds(const QList<QJsonObject>& queue);
// The shift's record with those of its writes laid over it once: their amounts
// added to its expenses (a payment to a supplier to its supplier payments)
// and listed there, marked "_queued", and taken off its expected cash. A
// write the server applied leaves the queue, and the record loaded after it
// holds it, so nothing counts twice.
QJsonObject withQueuedCashOut(QJsonObject shift, const QList<QJsonObject>& queue);

// The writes still waiting here that move a drawer's cash once they reach
// the server.
struct WaitingWrites {
    QList<QJsonObject> queue;   // the offline queue's entries of the session, oldest first
    QList<QJsonObject> outbox;  // the sales outbox's entries of the session, oldest first
    QSet<QString> cashMethods;  // the ids of the shop's cash payment methods
    // Sale id -> the sale's record, for what a queued return or exchange
    // pays back; a sale not known here counts nothing.
    QHash<QString, QJsonObject> sales;
};
// The ids of the waiting writes laid over a shift: cash taken out of a
// shift, the queued writes booked on arrival and the sales of the outbox.
QStringList waitingCashIds(const WaitingWrites& waiting);
// The sales whose records the queued returns and exchanges need.
QStringList refundedSaleIds(const QList<QJsonObject>& queue);
// The shift's record with every waiting write laid over it once, by its
// cash part: the cash taken out of it (withQueuedCashOut), and, for an open
// shift, what reaches the server while it is still open (what stands before
// the first opening or closing waiting in the outbox, at its location; for
// a shift opened here, what stands between its own opening and the next
// opening or closing, also once its closing waits): the cash of the
// outbox's sales (less their change) on its cash sales, cash taken on
// orders on its order payments, cash paid back on returns and exchanges on
// its refunds, each on its expected cash too.
QJsonObject withWaitingCash(QJsonObject shift, const WaitingWrites& waiting);

// ---- Amounts typed into the cash dialogs ------------------------------------

// The amount field's text after a keystroke: its digits read as a whole
// number and grouped by threes; empty when there are no digits, and also for
// 0 unless `keepZero`.
QString regroupAmount(const QString& typed, bool keepZero = false);
// What "save" gives for the field's text: none while the trimmed text is
// empty, else its digits as a whole number.
std::optional<qint64> typedAmount(const QString& text);

// The body of cash taken out of a shift: none for an amount of 0 or less; the
// category only when its trimmed text is not empty.
std::optional<QJsonObject> shiftExpenseBody(qint64 amount, const QString& category);

}  // namespace sales
