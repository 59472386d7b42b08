#include "sales/shifts_model.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/offline_rules.h"
#include "core/translations.h"
#include "kit/dates.h"
#include "sales/sale_rules.h"

#include <QJsonArray>
#include <QUrl>

namespace sales {

namespace {

QString money(double amount, const QString& currency) { return core::formatMoney(amount, currency); }

// A surplus carries "+"; a shortage the minus sign of the amount itself.
QString signedMoney(double amount, const QString& currency)
{
    return (amount > 0 ? QStringLiteral("+") : QString()) + money(amount, currency);
}

// An instant of the record as DD.MM.YYYY HH:mm in local time; empty when it
// does not read as a date.
QString whenText(const QJsonValue& value)
{
    const std::optional<QDateTime> t = kit::parseDate(value);
    return t ? core::formatDateTime(*t) : QString();
}

QString humanWhen(const QJsonValue& value)
{
    const std::optional<QDateTime> t = kit::parseDate(value);
    return t ? kit::humanDate(*t, true) : QString();
}

QString plain(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A title followed by ", " and the detail when the detail is not empty.
QString withDetail(const QJsonValue& title, const QJsonValue& detail)
{
    const QString first = plain(title);
    const QString more = plain(detail);
    if (first.isEmpty()) return more;
    return first + (more.isEmpty() ? QString() : QStringLiteral(", ") + more);
}

QList<QJsonObject> objectsOf(const QJsonValue& list)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject()) out << v.toObject();
    return out;
}

// When an entry was made; one that waits in the offline queue shows so.
QString entryWhen(const QJsonObject& entry, QString (*format)(const QJsonValue&))
{
    if (entry.value(QLatin1String("_queued")).toBool()) return core::tr(QStringLiteral("queued"));
    return format(entry.value(QLatin1String("createdAt")));
}

EntryRow paidOut(const QJsonObject& entry, const QString& title, const QString& currency)
{
    return {title, entryWhen(entry, whenText),
            QStringLiteral("-") + money(core::asNum(entry.value(QLatin1String("amount"))), currency), kShiftRed};
}

enum class CashOut { none, expense, supplier };

// Cash a queued write takes out of a shift's drawer, as the shift's
// figures count it: cash taken out of the shift ("/shifts/<id>/expense")
// and a record paid from its till (a body whose "shiftId" is the shift).
// Refunds and order payments name no shift: withWaitingCash lays them over
// the shift open when they arrive.
struct QueuedCashOut {
    CashOut kind = CashOut::none;
    QString shiftId;
    double amount = 0;
};

QueuedCashOut queuedCashOut(const QJsonObject& entry)
{
    if (entry.value(QLatin1String("method")).toString() != QLatin1String("POST")) return {};
    const std::optional<QString> shiftId = core::offline::drawerShiftOf(entry);
    if (!shiftId || shiftId->isEmpty()) return {};
    const QString path = entry.value(QLatin1String("path")).toString().section(QLatin1Char('?'), 0, 0);
    const double amount = core::boundedMoney(core::asNum(entry.value(QLatin1String("body")).toObject().value(QLatin1String("amount"))));
    if (!(amount > 0)) return {};
    if (path.startsWith(QLatin1String("/shifts/"))) return {path.endsWith(QLatin1String("/expense")) ? CashOut::expense : CashOut::none, *shiftId, amount};
    return {path.startsWith(QLatin1String("/suppliers/")) ? CashOut::supplier : CashOut::expense, *shiftId, amount};
}

// Adds the amount to the figure under each key the record carries, or
// under the last key when it carries none.
void addToFigure(QJsonObject& shift, const QStringList& keys, double amount)
{
    bool added = false;
    for (const QString& key : keys) {
        if (const auto value = presentAmount(shift, key)) {
            shift.insert(key, core::boundedMoney(*value + amount));
            added = true;
        }
    }
    if (!added) shift.insert(keys.last(), amount);
}

// Where the outbox holds the opening of the shift opened here under `id`;
// -1 when it holds none.
qsizetype openingAt(const QList<QJsonObject>& outbox, const QString& id)
{
    for (qsizetype i = 0; i < outbox.size(); ++i)
        if (outbox.at(i).value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_open"))
            && core::offline::idText(outbox.at(i).value(QLatin1String("clientId"))) == id)
            return i;
    return -1;
}

}  // namespace

bool isOpenShift(const QJsonObject& shift) { return shift.value(QLatin1String("status")).toString() == QLatin1String("open"); }

QList<QJsonObject> withCurrentShift(QList<QJsonObject> rows, const std::optional<QJsonObject>& current)
{
    if (!current || !isOpenShift(*current)) return rows;
    // A shift opened here whose opening still waits has a local id and
    // shows as pending instead.
    const QString id = core::offline::idText(current->value(QLatin1String("id")));
    if (id.isEmpty() || core::offline::isLocalId(id)) return rows;
    for (const QJsonObject& row : std::as_const(rows))
        if (isOpenShift(row) || core::offline::idText(row.value(QLatin1String("id"))) == id) return rows;
    rows.prepend(*current);
    return rows;
}

std::optional<QJsonObject> shiftOpenedHere(const QString& id, const QList<QJsonObject>& outbox, const QJsonObject& openedBy)
{
    if (!core::offline::isLocalId(id)) return std::nullopt;
    const qsizetype at = openingAt(outbox, id);
    if (at < 0) return std::nullopt;
    const auto opening = outbox.cbegin() + at;
    const auto kind = [](const QJsonObject& e) { return e.value(QLatin1String("_kind")).toString(); };
    const double cash = core::boundedMoney(core::asNum(opening->value(QLatin1String("openingCash"))));
    QJsonObject shift{{QStringLiteral("id"), id},
                      {QStringLiteral("status"), QStringLiteral("open")},
                      {QStringLiteral("locationId"), opening->value(QLatin1String("locationId"))},
                      {QStringLiteral("openedAt"), opening->value(QLatin1String("occurredAt"))},
                      {QStringLiteral("openedBy"), openedBy},
                      {QStringLiteral("openingCash"), cash},
                      {QStringLiteral("cashSales"), 0},
                      {QStringLiteral("expenses"), 0},
                      {QStringLiteral("supplierPayments"), 0},
                      {QStringLiteral("expectedCash"), cash},
                      {QStringLiteral("_local"), true}};
    for (auto e = opening + 1; e != outbox.cend(); ++e) {
        if (kind(*e) != QLatin1String("shift_close") || core::offline::idText(e->value(QLatin1String("shiftId"))) != id) continue;
        shift.insert(QStringLiteral("status"), QStringLiteral("closed"));
        shift.insert(QStringLiteral("closedAt"), e->value(QLatin1String("occurredAt")));
        shift.insert(QStringLiteral("closedBy"), openedBy);
        shift.insert(QStringLiteral("countedCash"), core::boundedMoney(core::asNum(e->value(QLatin1String("countedCash")))));
        break;
    }
    return shift;
}

std::optional<double> presentAmount(const QJsonObject& record, const QString& key)
{
    const QJsonValue v = record.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return core::asNum(v);
}

std::optional<double> presentAmount(const QJsonObject& record, const QString& key, const QString& fallbackKey)
{
    if (auto first = presentAmount(record, key)) return first;
    return presentAmount(record, fallbackKey);
}

std::optional<double> cashDifference(const QJsonObject& shift)
{
    const auto counted = presentAmount(shift, QStringLiteral("countedCash"));
    const auto expected = presentAmount(shift, QStringLiteral("expectedCash"));
    if (!counted || !expected) return std::nullopt;
    return *counted - *expected;
}

std::optional<Tinted> shiftRowTrailing(const QJsonObject& shift, const QString& currency)
{
    if (isOpenShift(shift)) return Tinted{core::tr(QStringLiteral("shift_open")), kShiftGreen};
    const auto diff = cashDifference(shift);
    if (!diff) return std::nullopt;
    const QRgb color = *diff == 0 ? kShiftGrey : (*diff > 0 ? kShiftGreen : kShiftRed);
    return Tinted{signedMoney(*diff, currency), color};
}

std::optional<Tinted> detailDifference(const QJsonObject& shift, const QString& currency)
{
    const auto diff = cashDifference(shift);
    if (!diff) return std::nullopt;
    if (*diff == 0)
        return Tinted{money(0, currency) + QStringLiteral(" · ") + core::tr(QStringLiteral("st_shift_exact")), kShiftGreen};
    return Tinted{signedMoney(*diff, currency), *diff > 0 ? kShiftOrange : kShiftRed};
}

QList<FigureRow> shiftFigureRows(const QJsonObject& shift, const QString& currency)
{
    QList<FigureRow> rows;
    const auto moneyRow = [&](const QString& label, std::optional<double> value, bool bold = false) {
        if (value) rows << FigureRow{label, money(*value, currency), bold, std::nullopt};
    };
    rows << FigureRow{QStringLiteral("opened"), whenText(shift.value(QLatin1String("openedAt")))};
    const QJsonValue closedAt = shift.value(QLatin1String("closedAt"));
    rows << FigureRow{QStringLiteral("closed"), closedAt.isUndefined() || closedAt.isNull()
                                                     ? core::tr(QStringLiteral("shift_open"))
                                                     : whenText(closedAt)};
    moneyRow(QStringLiteral("opening_cash"), presentAmount(shift, QStringLiteral("openingCash")));
    moneyRow(QStringLiteral("cash_sales"), presentAmount(shift, QStringLiteral("cashSalesTotal"), QStringLiteral("cashSales")));
    // Cash taken on orders and cash paid back: their own rows, shown when the
    // record carries them, so the rows above the expected cash add up to it.
    moneyRow(QStringLiteral("st_shift_order_payments"), presentAmount(shift, QStringLiteral("orderPaymentsTotal")));
    moneyRow(QStringLiteral("st_shift_refunds"), presentAmount(shift, QStringLiteral("refundsTotal")));
    moneyRow(QStringLiteral("expenses"), presentAmount(shift, QStringLiteral("expensesTotal"), QStringLiteral("expenses")));
    const auto supplier = presentAmount(shift, QStringLiteral("supplierPaymentsTotal"), QStringLiteral("supplierPayments"));
    if (supplier && *supplier > 0) moneyRow(QStringLiteral("supplier_payments"), supplier);
    rows << FigureRow{};
    moneyRow(QStringLiteral("expected_cash"), presentAmount(shift, QStringLiteral("expectedCash")), true);
    moneyRow(QStringLiteral("counted_cash"), presentAmount(shift, QStringLiteral("countedCash")), true);
    if (const auto diff = detailDifference(shift, currency))
        rows << FigureRow{QStringLiteral("difference"), diff->text, true, diff->color};
    rows << FigureRow{};
    const QJsonValue count = shift.value(QLatin1String("ordersCount"));
    rows << FigureRow{QStringLiteral("st_shift_orders"),
                      count.isUndefined() || count.isNull() ? QString::number(shift.value(QLatin1String("orders")).toArray().size())
                                                            : plain(count)};
    moneyRow(QStringLiteral("st_shift_noncash"), presentAmount(shift, QStringLiteral("nonCashSales")));
    rows << FigureRow{QStringLiteral("st_shift_opened_by"), personName(shift, QStringLiteral("openedBy"))};
    if (!isOpenShift(shift)) rows << FigureRow{QStringLiteral("st_shift_closed_by"), personName(shift, QStringLiteral("closedBy"))};
    const QString note = plain(shift.value(QLatin1String("note")));
    if (!note.isEmpty()) rows << FigureRow{QStringLiteral("notes"), note};
    return rows;
}

QList<EntryRow> shiftSaleRows(const QJsonObject& shift, const QString& currency)
{
    QList<EntryRow> rows;
    for (const QJsonObject& order : objectsOf(shift.value(QLatin1String("orders")))) {
        QString title = plain(order.value(QLatin1String("number")));
        const double cash = core::asNum(order.value(QLatin1String("cash")));
        if (cash > 0) title += QStringLiteral(" · ") + core::tr(QStringLiteral("st_shift_cash")) + QLatin1Char(' ') + money(cash, currency);
        rows << EntryRow{title, whenText(order.value(QLatin1String("createdAt"))),
                         money(core::asNum(order.value(QLatin1String("total"))), currency), std::nullopt};
    }
    return rows;
}

std::optional<QList<EntryRow>> shiftRefundRows(const QJsonObject& shift, const QString& currency)
{
    const QJsonValue entries = shift.value(QLatin1String("refundEntries"));
    if (entries.isUndefined() || entries.isNull()) return std::nullopt;
    QList<EntryRow> rows;
    for (const QJsonObject& r : objectsOf(entries)) {
        QString title = plain(r.value(QLatin1String("number")));
        const double cash = core::asNum(r.value(QLatin1String("cash")));
        if (cash > 0) title += QStringLiteral(" · ") + core::tr(QStringLiteral("st_shift_cash")) + QLatin1Char(' ') + money(cash, currency);
        rows << paidOut(r, title, currency);
    }
    return rows;
}

QList<EntryRow> shiftExpenseRows(const QJsonObject& shift, const QString& currency)
{
    QList<EntryRow> rows;
    for (const QJsonObject& e : objectsOf(shift.value(QLatin1String("expenseEntries"))))
        rows << paidOut(e, withDetail(e.value(QLatin1String("category")), e.value(QLatin1String("notes"))), currency);
    return rows;
}

QList<EntryRow> shiftSupplierRows(const QJsonObject& shift, const QString& currency)
{
    QList<EntryRow> rows;
    for (const QJsonObject& p : objectsOf(shift.value(QLatin1String("supplierPaymentEntries"))))
        rows << paidOut(p, withDetail(p.value(QLatin1String("supplierName")), p.value(QLatin1String("note"))), currency);
    return rows;
}

QString shiftTitle(const QJsonObject& shift)
{
    const QJsonValue location = shift.value(QLatin1String("location"));
    if (location.isObject()) return plain(location.toObject().value(QLatin1String("name")));
    return core::tr(QStringLiteral("shift"));
}

int openShiftIndex(const QList<QJsonObject>& shifts)
{
    for (int i = 0; i < shifts.size(); ++i)
        if (isOpenShift(shifts.at(i))) return i;
    return -1;
}

int shiftNumber(int index, int count) { return count - index; }

double shiftSalesTotal(const QJsonObject& shift)
{
    return core::asNum(shift.value(QLatin1String("cashSales"))) + core::asNum(shift.value(QLatin1String("nonCashSales")));
}

double shiftCashOut(const QJsonObject& shift)
{
    return core::asNum(shift.value(QLatin1String("expenses"))) + core::asNum(shift.value(QLatin1String("supplierPayments")));
}

QString shiftPeriod(const QJsonObject& shift)
{
    QStringList parts;
    for (const char* key : {"openedAt", "closedAt"}) {
        const QString t = humanWhen(shift.value(QLatin1String(key)));
        if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral("  –  "));
}

QString countedCell(const QJsonObject& shift, const QString& currency)
{
    const auto value = presentAmount(shift, QStringLiteral("countedCash"), QStringLiteral("expectedCash"));
    return value ? money(*value, currency) : QString();
}

QString personName(const QJsonObject& record, const QString& key, const QString& absent)
{
    const QJsonValue who = record.value(key);
    if (!who.isObject()) return absent;
    return plain(who.toObject().value(QLatin1String("name")));
}

QList<ShiftExpenseCells> shiftExpenseCells(const QJsonObject& detail, const QString& currency)
{
    QList<ShiftExpenseCells> out;
    for (const QJsonObject& e : objectsOf(detail.value(QLatin1String("expenseEntries")))) {
        QStringList what;
        for (const char* key : {"category", "notes"}) {
            const QString part = plain(e.value(QLatin1String(key)));
            if (!part.isEmpty()) what << part;
        }
        out << ShiftExpenseCells{entryWhen(e, humanWhen), what.join(QStringLiteral(", ")),
                                 QStringLiteral("-") + money(core::asNum(e.value(QLatin1String("amount"))), currency)};
    }
    return out;
}

QStringList queuedCashOutIds(const QList<QJsonObject>& queue)
{
    QStringList ids;
    for (const QJsonObject& entry : queue)
        if (queuedCashOut(entry).kind != CashOut::none) ids << entry.value(QLatin1String("id")).toString();
    return ids;
}

QJsonObject withQueuedCashOut(QJsonObject shift, const QList<QJsonObject>& queue)
{
    const QString id = core::offline::idText(shift.value(QLatin1String("id")));
    double expenses = 0;
    double suppliers = 0;
    QJsonArray expenseEntries = shift.value(QLatin1String("expenseEntries")).toArray();
    QJsonArray supplierEntries = shift.value(QLatin1String("supplierPaymentEntries")).toArray();
    for (const QJsonObject& entry : queue) {
        const QueuedCashOut out = queuedCashOut(entry);
        if (out.kind == CashOut::none || out.shiftId != id) continue;
        const QJsonObject body = entry.value(QLatin1String("body")).toObject();
        QJsonObject row{{QStringLiteral("amount"), out.amount}, {QStringLiteral("_queued"), true}};
        if (out.kind == CashOut::supplier) {
            suppliers += out.amount;
            row.insert(QStringLiteral("note"), body.value(QLatin1String("note")));
            supplierEntries.append(row);
        } else {
            expenses += out.amount;
            row.insert(QStringLiteral("category"), body.value(QLatin1String("category")));
            row.insert(QStringLiteral("notes"), body.value(QLatin1String("notes")));
            expenseEntries.append(row);
        }
    }
    if (expenses > 0) {
        addToFigure(shift, {QStringLiteral("expensesTotal"), QStringLiteral("expenses")}, expenses);
        shift.insert(QStringLiteral("expenseEntries"), expenseEntries);
    }
    if (suppliers > 0) {
        addToFigure(shift, {QStringLiteral("supplierPaymentsTotal"), QStringLiteral("supplierPayments")}, suppliers);
        shift.insert(QStringLiteral("supplierPaymentEntries"), supplierEntries);
    }
    if (const auto expected = presentAmount(shift, QStringLiteral("expectedCash")); expected && expenses + suppliers > 0)
        shift.insert(QStringLiteral("expectedCash"), core::boundedMoney(*expected - expenses - suppliers));
    return shift;
}

namespace {

QString textOf(const QJsonValue& value) { return value.isString() ? value.toString() : QString(); }

// The cash among the payments: the amounts of those made with a cash
// method. A payment's amount is what the drawer kept, its change given back.
double cashOf(const QJsonValue& payments, const QSet<QString>& cashMethods)
{
    double sum = 0;
    for (const QJsonValue& value : payments.toArray()) {
        const QJsonObject payment = value.toObject();
        if (cashMethods.contains(core::offline::idText(payment.value(QLatin1String("paymentMethodId")))))
            sum = core::boundedMoney(sum + core::boundedMoney(core::asNum(payment.value(QLatin1String("amount")))));
    }
    return sum;
}

// The sale and what is done to it by a queued "/sales/<id>/<action>".
struct SaleWrite {
    QString saleId;
    QString action;
};
std::optional<SaleWrite> saleWriteOf(const QJsonObject& entry)
{
    const QStringList parts = entry.value(QLatin1String("path")).toString().section(QLatin1Char('?'), 0, 0).split(QLatin1Char('/'));
    if (parts.size() != 4 || !parts.at(0).isEmpty() || parts.at(1) != QLatin1String("sales") || parts.at(2).isEmpty())
        return std::nullopt;
    return SaleWrite{QUrl::fromPercentEncoding(parts.at(2).toUtf8()), parts.at(3)};
}

// The cash a queued return or exchange pays back (below 0) or takes (above
// 0), worked out from the sale as the return and exchange screens show it;
// 0 when no cash moves or the sale is not known here.
double saleWriteCash(const QJsonObject& entry, const WaitingWrites& waiting)
{
    const std::optional<SaleWrite> write = saleWriteOf(entry);
    if (!write || !waiting.sales.contains(write->saleId)) return 0;
    const QJsonObject sale = waiting.sales.value(write->saleId);
    const QJsonObject body = entry.value(QLatin1String("body")).toObject();
    QHash<QString, double> unitRefund;
    for (const ReturnableLine& line : returnableLines(sale)) unitRefund.insert(line.orderItemId, line.unitRefund);
    const auto refundOf = [&](const QString& key) {
        double sum = 0;
        for (const QJsonValue& value : body.value(key).toArray()) {
            const QJsonObject item = value.toObject();
            sum += unitRefund.value(core::offline::idText(item.value(QLatin1String("orderItemId"))))
                * core::boundedQuantity(core::asNum(item.value(QLatin1String("quantity"))));
        }
        return double(core::wholeMoney(sum));
    };
    const auto inCash = [&](const QJsonValue& method) { return waiting.cashMethods.contains(core::offline::idText(method)); };
    if (write->action == QLatin1String("return")) {
        // Without a method, paid back the way the sale was paid first.
        QJsonValue method = body.value(QLatin1String("refundMethodId"));
        if (method.isUndefined() || method.isNull())
            method = sale.value(QLatin1String("payments")).toArray().at(0).toObject().value(QLatin1String("paymentMethodId"));
        return inCash(method) ? -refundOf(QStringLiteral("items")) : 0;
    }
    if (write->action != QLatin1String("exchange")) return 0;
    double added = 0;
    for (const QJsonValue& value : body.value(QLatin1String("newItems")).toArray()) {
        const QJsonObject item = value.toObject();
        added = core::boundedMoney(added + core::asNum(item.value(QLatin1String("unitPrice")))
                                               * core::boundedQuantity(core::asNum(item.value(QLatin1String("quantity")))));
    }
    const double balance = core::boundedMoney(added - refundOf(QStringLiteral("returnItems")));
    if (balance > 0 && inCash(body.value(QLatin1String("paymentMethodId")))) return balance;
    if (balance < 0 && inCash(body.value(QLatin1String("refundMethodId")))) return balance;
    return 0;
}

// Whether a record made at a location counts for a shift there; either
// without one counts.
bool sameLocation(const QString& at, const QJsonObject& shift)
{
    const QString here = textOf(shift.value(QLatin1String("locationId")));
    return at.isEmpty() || here.isEmpty() || at == here;
}

}  // namespace

QStringList waitingCashIds(const WaitingWrites& waiting)
{
    QStringList ids = queuedCashOutIds(waiting.queue);
    for (const QJsonObject& entry : waiting.queue)
        if (core::offline::bookedOnArrival(entry)) ids << entry.value(QLatin1String("id")).toString();
    for (const QJsonObject& entry : waiting.outbox)
        if (!entry.contains(QLatin1String("_kind"))) ids << core::offline::idText(entry.value(QLatin1String("clientId")));
    return ids;
}

QStringList refundedSaleIds(const QList<QJsonObject>& queue)
{
    QStringList ids;
    for (const QJsonObject& entry : queue) {
        const std::optional<SaleWrite> write = saleWriteOf(entry);
        if (write && (write->action == QLatin1String("return") || write->action == QLatin1String("exchange"))
            && !ids.contains(write->saleId))
            ids << write->saleId;
    }
    return ids;
}

QJsonObject withWaitingCash(QJsonObject shift, const WaitingWrites& waiting)
{
    shift = withQueuedCashOut(std::move(shift), waiting.queue);
    // A shift opened here is open on the server from its own opening on,
    // which waits in the outbox; any other shift from now on.
    const QString id = core::offline::idText(shift.value(QLatin1String("id")));
    QList<QJsonObject> after = waiting.outbox;
    QList<QJsonObject> opening;
    if (core::offline::isLocalId(id)) {
        const qsizetype own = openingAt(after, id);
        if (own < 0) return shift;
        opening << after.at(own);
        after = after.mid(own + 1);
    } else if (!isOpenShift(shift)) {
        return shift;
    }
    double sales = 0;
    double orders = 0;
    double refunds = 0;
    // The sales before the first opening or closing reach the server while
    // this shift is open; those after it belong to the next one.
    for (const QJsonObject& entry : std::as_const(after)) {
        if (entry.contains(QLatin1String("_kind"))) break;
        if (sameLocation(textOf(entry.value(QLatin1String("locationId"))), shift))
            sales = core::boundedMoney(sales + cashOf(entry.value(QLatin1String("payments")), waiting.cashMethods));
    }
    for (const QJsonObject& entry : waiting.queue) {
        if (!core::offline::bookedOnArrival(entry) || !core::offline::bookedOnOpenShift(entry, after)) continue;
        // Behind the shift's own opening: made after it.
        if (!opening.isEmpty() && !core::offline::behindShiftChange(entry, opening)) continue;
        const QJsonObject body = entry.value(QLatin1String("body")).toObject();
        if (const std::optional<SaleWrite> write = saleWriteOf(entry)) {
            if (!sameLocation(textOf(waiting.sales.value(write->saleId).value(QLatin1String("locationId"))), shift)) continue;
            const double cash = saleWriteCash(entry, waiting);
            if (cash > 0) sales = core::boundedMoney(sales + cash);
            else refunds = core::boundedMoney(refunds - cash);
        } else if (sameLocation(textOf(body.value(QLatin1String("locationId"))), shift)) {
            orders = core::boundedMoney(orders + cashOf(body.value(QLatin1String("payments")), waiting.cashMethods));
        }
    }
    if (sales > 0) addToFigure(shift, {QStringLiteral("cashSalesTotal"), QStringLiteral("cashSales")}, sales);
    if (orders > 0) addToFigure(shift, {QStringLiteral("orderPaymentsTotal")}, orders);
    if (refunds > 0) addToFigure(shift, {QStringLiteral("refundsTotal")}, refunds);
    if (const auto expected = presentAmount(shift, QStringLiteral("expectedCash")); expected && (sales > 0 || orders > 0 || refunds > 0))
        shift.insert(QStringLiteral("expectedCash"), core::boundedMoney(*expected + sales + orders - refunds));
    return shift;
}

QString regroupAmount(const QString& typed, bool keepZero)
{
    bool anyDigit = false;
    for (const QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) anyDigit = true;
    if (!anyDigit) return {};
    const qint64 value = core::parseMoneyInput(typed);
    if (value == 0 && !keepZero) return {};
    return core::groupDigits(double(value));
}

std::optional<qint64> typedAmount(const QString& text)
{
    if (text.trimmed().isEmpty()) return std::nullopt;
    return core::parseMoneyInput(text);
}

std::optional<QJsonObject> shiftExpenseBody(qint64 amount, const QString& category)
{
    if (amount <= 0) return std::nullopt;
    QJsonObject body{{QStringLiteral("amount"), double(amount)}};
    const QString what = category.trimmed();
    if (!what.isEmpty()) body.insert(QStringLiteral("category"), what);
    return body;
}

}  // namespace sales
