#pragma once

// The rules of the stock screens, free of widgets: reading typed quantities,
// the display name of a variant, the low and out rules of the stock lists,
// the bodies of adjustments and transfers, the direction of a movement, and
// the figures of a stocktake.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace stock {

// ---- Quantities and names ------------------------------------------------------

// A typed quantity: trimmed, "," read as ".", every space removed, then a
// decimal number with an optional sign ("1,5" -> 1.5, " 2 000 " -> 2000,
// "-3" -> -3, "1 5" -> 15). None for an empty text, a lone point, exponents
// ("1e3"), "inf", "nan" and anything else that is not a plain decimal.
std::optional<double> parseQty(const QString& text);

// A typed whole number ≥ 0 (thresholds, write-off corrections): trimmed,
// spaces removed, digits only. None otherwise ("2.5", "-1", "").
std::optional<qint64> parseWholeQty(const QString& text);

// The display name of a variant object: the product's name (empty when
// absent), then ", " and the variant's own name when it is not empty.
QString variantName(const QJsonObject& variant);

// ---- Stock rows -----------------------------------------------------------------

enum class StockFilter { all, low, out };

// The phone list: low when quantity ≤ threshold (an absent threshold is 0).
bool phoneIsLow(const QJsonObject& row);
// The desktop view: free = "available" when present, else quantity − reserved;
// out when free ≤ 0; low when not out and free ≤ the threshold (5 when the
// threshold is absent, 0 or negative).
double freeOf(const QJsonObject& row);
bool isOut(const QJsonObject& row);
bool isLow(const QJsonObject& row);

// The subtitle parts of a phone stock row, joined with " · ".
QString phoneSubtitle(const QJsonObject& row);

// ---- Paged lists ---------------------------------------------------------------

// The rows of a phone list loaded a page at a time.
struct PagedRows {
    QList<QJsonObject> rows;
    int page = 1;
    bool hasMore = false;
    bool loading = true;
    std::optional<QString> error;

    // A page's answer ({"data": [rows]}) is in: page 1 replaces the rows, a
    // later page adds to them; another may follow while a page comes full.
    void take(const QJsonValue& answer, int number, int pageSize);
    // The page failed: the reason, and the loading has ended.
    void fail(const QString& reason);
    // The next page is worth asking for now.
    bool wantsNext() const { return hasMore && !loading; }
};

// ---- Adjustments ---------------------------------------------------------------

enum class AdjustMode { add, writeOff, set };

// What the adjustment sheet sends for what was typed.
struct AdjustPlan {
    enum class Error { none, thresholdBad, qtyRequired };
    Error error = Error::none;
    std::optional<qint64> threshold;  // PATCH /inventory/{id} when set
    std::optional<QJsonObject> stock;  // PATCH /inventory body when set
};
AdjustPlan planAdjustment(const QJsonObject& row, AdjustMode mode, const QString& qtyText, const QString& notes,
                          const QString& thresholdText);

// ---- Movements -------------------------------------------------------------------

// The movement types in the order of the filter chips.
const QStringList& movementTypes();
// Incoming: purchase, return_in, transfer_in, and an adjustment whose stock
// did not go down; every other type (unknown ones too) is outgoing.
bool movementIncoming(const QJsonObject& movement);

// ---- Transfers ---------------------------------------------------------------------

struct TransferLine {
    QString variantId;
    QString title;
    QString qty;  // the text of its field
};
// The destinations: the store's locations without the current one and
// without inactive ones.
QList<QJsonObject> transferDestinations(const QList<QJsonObject>& locations, const QString& current);
// The body of POST /inventory/transfer; none when there is no destination or
// no line with a quantity above 0.
std::optional<QJsonObject> transferBody(const QString& from, const QString& to, const QList<TransferLine>& lines,
                                        const QString& notes);

// ---- Stocktakes ---------------------------------------------------------------------

// Figures of a stocktake record (over all lines, whatever is listed).
struct StocktakeFigures {
    int total = 0;
    int counted = 0;
    int differing = 0;
    double progress = 0;  // counted / total, 0 without lines
    double minusTotal = 0;
    double plusTotal = 0;
    int uncounted() const { return total - counted; }
    // progress × 100 rounded, halves away from zero.
    int percent() const;
};
StocktakeFigures stocktakeFigures(const QJsonArray& lines);

// Whether a line's count / difference is set (a JSON value that is neither
// null nor absent).
bool isCounted(const QJsonObject& line);
bool hasDifference(const QJsonObject& line);

// The lines listed for a search (matched in name, barcode and SKU) and a
// filter ("all", "uncounted", "diff"), as indices into `lines`.
QList<int> listedLines(const QJsonArray& lines, const QString& query, const QString& filter);

// The figures the stocktake list shows for a header, or from the full record
// when it is known (`full` non-empty).
struct ListFigures {
    int total = 0;
    int counted = 0;
    std::optional<int> differing;  // none: only the header is known
    double progress = 0;
    int percent() const;
};
ListFigures listFigures(const QJsonObject& header, const std::optional<QJsonObject>& full);
// The status of a stocktake as the list and the document show it: a draft
// whose post or cancel waits in the offline queue says that it waits.
QString stocktakeStatusText(const QString& status, bool closingWaits);
// The difference column of the stocktake list.
QString diffText(const QJsonObject& header, const std::optional<QJsonObject>& full);
// The desktop list's filter ("all", "work", "done") and search.
bool stocktakePasses(const QJsonObject& header, const QString& filter, const QString& query);

// Posting: what to send given the uncounted lines and the answer of the
// question asked. None: nothing is sent.
enum class PostAnswer { cancel, yes, skip, zero };
std::optional<bool> zeroUncountedFor(int uncounted, PostAnswer answer);

// The body of the count dialog's PATCH: only what changed; empty when
// nothing did.
QJsonObject countBody(const QJsonObject& line, const std::optional<double>& counted, bool reasonOffered,
                      const QJsonValue& reason);

// A line with its count set at once (the desktop's steps and check box);
// its difference is rounded to 3 decimals.
QJsonObject withCount(QJsonObject line, const std::optional<double>& qty);

// A line with a count's PATCH body applied (its count and its reason, when
// the body holds them).
QJsonObject withChange(QJsonObject line, const QJsonObject& body);

// The count after a step of delta from base: rounded to 3 decimals, never
// below 0.
double steppedCount(double base, int delta);

// Whether a difference counts as one (0.0005 or more either way).
bool isDifference(double difference);

}  // namespace stock
