#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The purchase order as the application reads and writes it: statuses and
// what they allow, the names of lines, the money texts of one order, the
// bodies of creation and receiving, and the queries of the lists. Free of
// widgets; the screens only lay these out.
namespace purchasing {

// ---- Statuses ---------------------------------------------------------------

enum class StatusTone { success, warning, danger, info, neutral };

// The five statuses, in the order the filters offer them.
const QStringList& statuses();
// "po_" and the status.
QString statusKey(const QString& status);
// The colour of the status text in the detail.
QRgb statusColor(const QString& status);
// The tone of the status label in the lists.
StatusTone statusTone(const QString& status);

// What the detail offers for a status.
struct StatusActions {
    bool receive = false;
    bool cancel = false;
    bool remove = false;
    bool unpost = false;
};
StatusActions actionsFor(const QString& status);

// ---- Reading an order -------------------------------------------------------

// The display name of an order line: the product's name and ", " and the
// variant's own name when it has one; `newProductName` for a line without a
// variant.
QString itemName(const QJsonObject& line);

// `total` + `extraCostsTotal`.
double grandTotal(const QJsonObject& order);

// The order's currency: its `currency`, or the shop's when absent or empty.
QString orderCurrency(const QJsonObject& order, const QString& base);

// The money of one order: every amount in the order's own currency; a foreign
// order (another currency with a rate above 0) also shows its total in the
// shop's currency and its rate.
struct OrderMoney {
    QString currency;
    bool foreign = false;
    double rate = 0;

    // An amount of the order, in its currency.
    QString money(double amount) const;
    // The grand total in the shop's currency, whole, halves away from zero.
    qint64 baseAmount(double amount) const;
    // "= " and the converted amount; empty when not foreign.
    QString converted(double amount, const QString& base) const;
    // "1 USD = 12 650 UZS"; empty when not foreign.
    QString rateLine(const QString& base) const;
};
OrderMoney orderMoney(const QJsonObject& order, const QString& base);

// A rate as the rate line writes it: no decimals when whole, else four.
QString rateText(double rate);

// Sums of amounts of several orders that may be in different currencies: an
// order in the shop's currency adds as it is, a foreign order with a rate is
// converted (whole units, halves away from zero); an order in another currency
// without a rate is kept apart under its own code, never added raw.
struct MoneySum {
    double base = 0;
    QList<QPair<QString, double>> others;  // code -> amount, in first-seen order

    void add(const QJsonObject& order, double amount, const QString& baseCode);
    // The shop's sum, then each other currency, joined by " · ".
    QString text(const QString& baseCode) const;
};

// ---- Whole numbers the user types ---------------------------------------------

// A quantity field: the trimmed text read as a whole number, optionally
// signed; anything else 0.
qint64 readWhole(const QString& text);
// A quantity written for a whole-number field: plain digits without grouping.
// A fraction is rounded up, so a suggestion of 2.3 units becomes 3 and never
// reads back as 0.
QString wholeQtyText(double qty);

// ---- The form ----------------------------------------------------------------

struct CatalogLine {
    QString variantId;
    QString title;  // name and variant name, as the form shows it
    QString qty;
    QString cost;
};
struct NewProductLine {
    QString name, sku, price, qty, cost;
};
struct ExtraCost {
    QString label;
    QString amount;
    QString mode = QStringLiteral("by_quantity");
};

// What a purchase order form holds; its texts as typed.
struct PurchaseDraft {
    QString supplierId;  // empty: none
    QString currency;
    QString rate = QStringLiteral("1");
    QList<CatalogLine> lines;
    QList<NewProductLine> newLines;
    QList<ExtraCost> extras;
    QString notes;
    std::optional<QDate> expected;

    bool foreign(const QString& base) const { return currency != base; }
    // The rate text read as a number (a comma is a decimal point); 0 when it
    // does not read.
    double rateValue() const;
    // Quantity × cost over every line, as they stand.
    double total() const;
    double extraTotal() const;
    // The whole order in the shop's currency (× rate when foreign), whole,
    // halves away from zero.
    qint64 baseTotal(const QString& base) const;

    // Adds a catalog line unless that variant is on the form; false when it was.
    bool addLine(const QString& variantId, const QString& title, const QString& qty = QStringLiteral("1"));

    // The creation body, or the translation key of why it cannot be sent
    // ("add_items_first", "cu_rate_required").
    struct Body {
        QJsonObject body;
        QString problem;
    };
    Body creationBody(const QString& locationId, const QString& base) const;
};

// "2025-03-14T00:00:00.000": local midnight of the day, without a zone.
QString expectedAtText(const QDate& day);

// The rate text that choosing a currency puts in the rate field: "1" for the
// shop's currency; in a shop that counts in sum, the known rate of the
// currency (no decimals when whole); otherwise empty.
QString suggestedRate(const QString& code, const QString& base, std::optional<double> knownRate);

// Keeps the currencies whose code or name contains the search (ignoring case),
// the shop's currency first; with no currencies at all, the shop's own.
QList<QJsonObject> currencyChoices(const QList<QJsonObject>& currencies, const QString& base, const QString& search);

// The cost field of a catalog line: its digits regrouped, empty for 0.
QString regroupedMoney(const QString& typed);

// ---- Receiving ------------------------------------------------------------------

// What is still outstanding on a line, at least 0.
double outstanding(const QJsonObject& line);
// The receive body: every line with the quantity typed for it (0 when not a
// whole number), and the markup as a fraction when it reads above 0.
QJsonObject receiveBody(const QList<QJsonObject>& lines, const QStringList& quantities, const QString& markup);

// ---- Export ---------------------------------------------------------------------

// The spreadsheet's file name: the number (or "purchase") with every run of
// characters other than ASCII letters, digits, "_" and "-" as one "_", then
// ".xlsx"; a name Windows reserves for a device ("CON", "NUL", "COM1", ...)
// gets a prefix.
QString exportFileName(const QString& number);

// ---- Lists ----------------------------------------------------------------------

enum class Period { month, prev, quarter, all };
QString periodKey(Period period);
// The first day and the end of a period as the list asks for them; empty
// texts where the period has no bound.
struct DayRange {
    QString from;
    QString to;
};
DayRange periodRange(Period period, const QDate& today);

// The phone list's query (30 a page).
QVariantMap phoneQuery(const QString& locationId, int page, const QString& status);
// The desktop list's query (the first 200 of the filter).
QVariantMap desktopQuery(const QString& locationId, const QString& status, const QString& supplierId,
                         const QString& search, Period period, const QDate& today);

// "dd.MM.yyyy" of a server date in local time; empty when it does not parse.
QString dayOf(const QJsonValue& value);

}  // namespace purchasing
