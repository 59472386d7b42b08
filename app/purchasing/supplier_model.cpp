/*
 * Turns supplier records, ledger answers and orders in JSON into request bodies, query values,
 * texts and table rows, without keeping state that changes between calls. The ledger texts build
 * on one another: statementText() writes its entries with entryTitle() and signedAmount() and ends
 * with balanceSentence(). For payments, payableFrom() decides whether a shift may be offered at
 * all, and paymentBody() later names the chosen one in the request. supplierRows() narrows the
 * suppliers by search and debt before it sorts them.
 */
#include "purchasing/supplier_model.h"

#include "purchasing/purchase_order.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/offline_rules.h"
#include "core/store_json.h"
#include "core/translations.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace purchasing {

namespace {

QString text(const QJsonObject& o, const char* key) { return core::jsonText(o.value(QLatin1String(key))); }
double num(const QJsonObject& o, const char* key) { return core::asNum(o.value(QLatin1String(key))); }
using core::t;

}  // namespace

bool isActive(const QJsonObject& supplier)
{
    const QJsonValue v = supplier.value(QLatin1String("isActive"));
    // Only a JSON false is inactive; the text "false" or the number 0 still counts as active.
    return !(v.isBool() && !v.toBool());
}

bool matchesSearch(const QJsonObject& supplier, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return true;
    // Joined by a space, so one search can run from the name into the phone: "ann 5" finds Ann
    // with 555 12. The phone is compared as written, so "5551" does not find it.
    const QString hay = (text(supplier, "name") + QLatin1Char(' ') + text(supplier, "phone")).toLower();
    return hay.contains(needle);
}

QJsonObject createSupplierBody(const SupplierFields& f)
{
    QJsonObject body;
    const auto put = [&body](const char* key, const QString& value) {
        // A blank field leaves its key out of the body altogether.
        if (!value.trimmed().isEmpty()) body.insert(QLatin1String(key), value.trimmed());
    };
    put("name", f.name);
    put("phone", f.phone);
    put("email", f.email);
    put("notes", f.notes);
    return body;
}

QJsonObject changeSupplierBody(const SupplierFields& f)
{
    // Blank texts are sent as "" here, unlike in createSupplierBody(), so that a phone the user
    // has emptied reaches the server as a change.
    return QJsonObject{{QStringLiteral("name"), f.name.trimmed()},
                       {QStringLiteral("phone"), f.phone.trimmed()},
                       {QStringLiteral("email"), f.email.trimmed()},
                       {QStringLiteral("notes"), f.notes.trimmed()},
                       {QStringLiteral("isActive"), f.active}};
}

QVariantMap ledgerQuery(const QDate& from, const QDate& to)
{
    // The time is added to the last day so that entries made during that day fall inside the
    // period; the first day is sent as a bare date.
    return {{QStringLiteral("from"), core::isoDay(from)}, {QStringLiteral("to"), core::isoDay(to) + QStringLiteral("T23:59:59")}};
}

// The fixed start stands for the beginning of the ledger and equals the earliest day the payment
// dialog offers.
QVariantMap debtQuery(const QDate& today) { return ledgerQuery(QDate(2020, 1, 1), today); }

const QStringList& paymentMethods()
{
    static const QStringList list{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("transfer"), QStringLiteral("qr")};
    return list;
}

QString methodName(const QString& value)
{
    if (value == QLatin1String("cash")) return t("pm_cash");
    if (value == QLatin1String("card")) return t("pm_card");
    if (value == QLatin1String("transfer")) return t("pm_transfer");
    // This key does not follow the "pm_" pattern of the others, so the keys cannot be built from
    // the codes.
    if (value == QLatin1String("qr")) return t("pmt_qr");
    return value;
}

bool isPurchase(const QJsonObject& entry) { return text(entry, "type") == QLatin1String("purchase"); }
bool isPayment(const QJsonObject& entry) { return text(entry, "type") == QLatin1String("payment"); }

QString entryTitle(const QJsonObject& entry, bool onScreen)
{
    // Whatever is not a purchase is titled as a payment. signedAmount() splits the entries by the
    // same test, so title and sign agree.
    if (isPurchase(entry)) return t("purchase") + QLatin1Char(' ') + text(entry, "label");
    QString title = t("payment") + core::colon() + methodName(text(entry, "label"));
    if (onScreen && entry.value(QLatin1String("fromShift")).toBool())
        title += QStringLiteral(" (") + t("cu_sp_from_shift") + QLatin1Char(')');
    return title;
}

QString signedAmount(const QJsonObject& entry, const QString& currency)
{
    if (isPurchase(entry)) return QLatin1Char('+') + core::formatMoney(num(entry, "debit"), currency);
    return QLatin1Char('-') + core::formatMoney(num(entry, "credit"), currency);
}

QString balanceSentence(double balance, const QDate& lastDay, const QString& supplierName, const QString& currency)
{
    // Above 0 the shop owes the supplier, below 0 it has paid too much.
    const char* key = balance > 0 ? "cu_sp_owe" : balance < 0 ? "cu_sp_overpaid" : "cu_sp_settled";
    QString s = t(key);
    s.replace(QLatin1String("{date}"), core::dottedDay(lastDay));
    s.replace(QLatin1String("{supplier}"), supplierName);
    // The chosen sentence already tells the direction, so the amount goes in without its sign: -50
    // reads as overpaid by 50.
    s.replace(QLatin1String("{amount}"), core::formatMoney(std::abs(balance), currency));
    return s;
}

QString statementText(const QJsonObject& ledger, const QString& supplierName, const QDate& from, const QDate& to,
                      const QString& currency)
{
    const auto money = [&currency](double v) { return core::formatMoney(v, currency); };
    QStringList lines;
    lines << t("cu_sp_act");
    lines << supplierName + QStringLiteral(", ") + core::dottedDay(from) + QStringLiteral(" - ") + core::dottedDay(to);
    lines << QString();
    lines << t("cu_sp_opening") + core::colon() + money(num(ledger, "openingBalance"));
    // Entries keep the answer's order, and the balance after "=" is the one the ledger gives for
    // that entry; nothing is added up here.
    for (const QJsonObject& e : core::objectsOf(ledger.value(QLatin1String("entries"))))
        lines << dayOf(e.value(QLatin1String("date"))) + QStringLiteral("  ") + entryTitle(e, false) + QStringLiteral("  ")
                     + signedAmount(e, currency) + QStringLiteral("  = ") + money(num(e, "balance"));
    const double closing = num(ledger, "closingBalance");
    lines << t("cu_sp_closing") + core::colon() + money(closing);
    lines << QString();
    lines << balanceSentence(closing, to, supplierName, currency);
    QString out = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // U+202A and U+202C open and close a left-to-right embedding. They are invisible and are
    // removed from the finished text at once, names included, rather than from each amount.
    out.remove(QChar(0x202A));
    out.remove(QChar(0x202C));
    return out;
}

std::optional<QJsonObject> paymentBody(qint64 amount, const QString& method, const QDate& paidAt, const QString& note,
                                       const QString& shiftId)
{
    if (amount <= 0) return std::nullopt;
    // Settled before the shift test below, so an empty method counts as cash there too and keeps
    // its shift.
    const QString m = method.isEmpty() ? QStringLiteral("cash") : method;
    QJsonObject body{{QStringLiteral("amount"), amount}, {QStringLiteral("method"), m}, {QStringLiteral("paidAt"), core::isoDay(paidAt)}};
    if (!note.trimmed().isEmpty()) body.insert(QStringLiteral("note"), note.trimmed());
    // Only cash comes out of a till: with "card" a shift that is still chosen is left out of the
    // body.
    if (m == QLatin1String("cash") && !shiftId.isEmpty()) body.insert(QStringLiteral("shiftId"), shiftId);
    return body;
}

bool payableFrom(const QString& shiftId, const QString& locationId, const TillShifts& till)
{
    if (shiftId.isEmpty()) return false;
    // A TillShifts without a closing check is accepted and taken as having no closing under way.
    if (till.closing && till.closing(shiftId)) return false;
    // Opened here while the server was away: the payment waits for the
    // opening and goes under the id the server gives the shift. No other
    // local id names a shift that is open.
    if (core::offline::isLocalId(shiftId)) return shiftId == till.openedHere && locationId == till.locationId;
    // Only the till's own location is affected: while its shift changes at A, a server shift at A
    // is refused and one at B is still accepted.
    return !(till.shiftChanging && locationId == till.locationId);
}

QHash<QString, QList<QJsonObject>> ordersBySupplier(const QList<QJsonObject>& orders)
{
    QHash<QString, QList<QJsonObject>> out;
    for (const QJsonObject& o : orders) {
        const QString supplier = text(o, "supplierId");
        // A supplier whose orders are all canceled gets no key at all, so a lookup has to cope
        // with a missing entry.
        if (supplier.isEmpty() || text(o, "status") == QLatin1String("canceled")) continue;
        out[supplier].append(o);
    }
    return out;
}

QList<QJsonObject> supplierRows(const QList<QJsonObject>& suppliers, const QHash<QString, Debt>& debts,
                                const QString& search, bool debtOnly)
{
    QList<QJsonObject> rows;
    for (const QJsonObject& s : suppliers) {
        if (!matchesSearch(s, search)) continue;
        if (debtOnly) {
            // An id missing from `debts` counts as a debt of 0, whereas an entry without a value
            // means unknown. With a = 50, b unknown, c = 0 and d missing, the filter keeps a and b
            // and drops c and d.
            const Debt d = debts.value(text(s, "id"), Debt(0.0));
            if (d && !(*d > 0)) continue;
        }
        rows.append(s);
    }
    // Suppliers with equal names keep their incoming order. Names compare by character code, not
    // by the rules of a language.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return text(a, "name").toLower() < text(b, "name").toLower();
    });
    return rows;
}

QList<QJsonObject> recentOrders(QList<QJsonObject> orders, int count)
{
    // Comparing the texts gives the order in time only while the stamps share one format that runs
    // from year down to second. An order without the stamp has an empty text and goes last.
    std::stable_sort(orders.begin(), orders.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return text(a, "createdAt") > text(b, "createdAt");
    });
    // A list shorter than `count` comes back whole. The sort works on the function's own copy, so
    // the caller's order is untouched.
    return orders.mid(0, count);
}

}  // namespace purchasing
