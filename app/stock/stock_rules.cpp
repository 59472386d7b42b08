/*
 * Pure functions over JSON rows that back the stock screens. Typed text enters through parseQty
 * and parseWholeQty, and request bodies come out of planAdjustment, transferBody and countBody.
 * Apart from PagedRows, whose take and fail change the object, nothing here keeps state between
 * calls. A stocktake count passes through in steps: countBody works out what changed, withChange
 * and withCount apply such a body to a line, and stocktakeFigures recounts the totals from the
 * lines.
 */
#include "stock/stock_rules.h"

#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/translations.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace stock {

namespace {

// Fifteen significant digits keep a numeric id of up to 15 digits whole, without an exponent. A
// boolean, null, object or absent value reads as empty text.
QString textOf(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// QJsonObject::value gives undefined for an absent key, so null and absent are treated alike. 0
// and "" do count as present.
bool present(const QJsonValue& v) { return !v.isNull() && !v.isUndefined(); }

// Shared by both percent methods: 1 of 8 counted is 0.125, then 12.5, then 13.
int roundedPercent(double progress) { return core::wholeCount(std::round(progress * 100.0)); }

}  // namespace

// ---- Quantities and names ------------------------------------------------------

std::optional<double> parseQty(const QString& text)
{
    QString s = text.trimmed();
    // Every comma becomes a point, so "1,234" reads as 1.234, while "1,234.5" turns into "1.234.5"
    // and fails the pattern below.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    s.remove(QLatin1Char(' '));
    // The no-break and narrow no-break spaces group digits in some locales. trimmed() takes them
    // off the ends only, so the inner ones are removed here.
    s.remove(QChar(0x00A0));
    s.remove(QChar(0x202F));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!decimal.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    // The C locale keeps the point as the decimal separator whatever the user's locale is.
    const double value = QLocale::c().toDouble(s, &ok);
    // The pattern sets no limit on length, so a very long run of digits can still overflow a
    // double; that gives none.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> parseWholeQty(const QString& text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x00A0));
    s.remove(QChar(0x202F));
    // Fifteen digits fit a qint64 and stay below 2^53, so planAdjustment can turn the value into a
    // double without loss. A leading plus is accepted, a minus is not.
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{1,15}$"));
    if (!digits.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = s.toLongLong(&ok);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

QString variantName(const QJsonObject& variant)
{
    const QString product = textOf(variant.value(QLatin1String("product")).toObject().value(QLatin1String("name")));
    const QString own = textOf(variant.value(QLatin1String("name")));
    return own.isEmpty() ? product : product + QStringLiteral(", ") + own;
}

// ---- Stock rows -----------------------------------------------------------------

bool phoneIsLow(const QJsonObject& row)
{
    // Compares the whole quantity, reserved goods included, so it can disagree with isLow:
    // quantity 10, reserved 8 and threshold 3 is not low here, but is low there when the free
    // amount of 2 is taken.
    return core::asNum(row.value(QLatin1String("quantity"))) <= core::asNum(row.value(QLatin1String("lowStockThreshold")));
}

double freeOf(const QJsonObject& row)
{
    const QJsonValue available = row.value(QLatin1String("available"));
    // A present "available" wins even when it is 0. The fallback can go below zero: quantity 3
    // with 5 reserved gives -2, which isOut counts as out.
    if (present(available)) return core::asNum(available);
    return core::asNum(row.value(QLatin1String("quantity"))) - core::asNum(row.value(QLatin1String("reserved")));
}

bool isOut(const QJsonObject& row) { return freeOf(row) <= 0; }

bool isLow(const QJsonObject& row)
{
    const double free = freeOf(row);
    // Keeps low and out apart, so a row is never both.
    if (free <= 0) return false;
    const double threshold = core::asNum(row.value(QLatin1String("lowStockThreshold")));
    // With threshold 0, a free amount of 4 is low and 6 is not; with threshold 10, 6 is low too.
    return free <= (threshold > 0 ? threshold : 5.0);
}

QString phoneSubtitle(const QJsonObject& row)
{
    // Zero amounts add no part, so a row with nothing reserved, no threshold and stock on hand
    // gives an empty text.
    QStringList parts;
    const double reserved = core::asNum(row.value(QLatin1String("reserved")));
    const double threshold = core::asNum(row.value(QLatin1String("lowStockThreshold")));
    if (reserved > 0) parts << core::tr(QStringLiteral("reserved")) + core::colon() + core::formatQty(reserved);
    if (threshold > 0)
        parts << core::tr(QStringLiteral("st_threshold_short")) + core::colon() + core::formatQty(threshold);
    // Uses the phone rule, in which an absent threshold is 0, so a row with quantity 0 is marked
    // low even without a threshold.
    if (phoneIsLow(row)) parts << core::tr(QStringLiteral("low_stock"));
    return parts.join(QStringLiteral(" · "));
}

// ---- Adjustments ---------------------------------------------------------------

AdjustPlan planAdjustment(const QJsonObject& row, AdjustMode mode, const QString& qtyText, const QString& notes,
                          const QString& thresholdText)
{
    AdjustPlan plan;
    QString t = thresholdText.trimmed();
    // A cleared field means threshold 0, which is a change for a row that had 5 and none for a row
    // without a threshold.
    if (t.isEmpty()) t = QStringLiteral("0");
    const std::optional<qint64> threshold = parseWholeQty(t);
    if (!threshold) {
        plan.error = AdjustPlan::Error::thresholdBad;
        return plan;
    }
    const bool thresholdChanged = double(*threshold) != core::asNum(row.value(QLatin1String("lowStockThreshold")));

    std::optional<double> qty;
    // An empty quantity is fine when the threshold changed, since the plan then carries the
    // threshold alone. With the threshold unchanged the text is parsed even when empty, so that
    // the missing quantity is reported.
    if (!qtyText.trimmed().isEmpty() || !thresholdChanged) qty = parseQty(qtyText);
    // Adding and writing off need more than 0, while setting accepts 0, because a stock can be set
    // to nothing.
    const bool bad = (!qty && !thresholdChanged)
                     || (qty && mode != AdjustMode::set && *qty <= 0)
                     || (qty && mode == AdjustMode::set && *qty < 0);
    if (bad) {
        plan.error = AdjustPlan::Error::qtyRequired;
        return plan;
    }
    // Filled only after every check has passed, so a plan with an error holds neither part. A plan
    // without one may hold both.
    if (thresholdChanged) plan.threshold = *threshold;
    if (qty) {
        // A write-off travels as a negative addition: 3 typed gives quantity -3 with mode "add".
        // In set mode the same 3 goes as 3 with mode "set".
        QJsonObject item{{QStringLiteral("variantId"), row.value(QLatin1String("variantId"))},
                         {QStringLiteral("locationId"), row.value(QLatin1String("locationId"))},
                         {QStringLiteral("quantity"), mode == AdjustMode::writeOff ? -*qty : *qty},
                         {QStringLiteral("mode"), mode == AdjustMode::set ? QStringLiteral("set") : QStringLiteral("add")}};
        const QString n = notes.trimmed();
        if (!n.isEmpty()) item.insert(QStringLiteral("notes"), n);
        plan.stock = QJsonObject{{QStringLiteral("items"), QJsonArray{item}}};
    }
    return plan;
}

// ---- Movements -------------------------------------------------------------------

const QStringList& movementTypes()
{
    // Built once on first use, so the returned reference stays valid until the program ends.
    static const QStringList types{QStringLiteral("purchase"),    QStringLiteral("sale"),
                                   QStringLiteral("return_in"),   QStringLiteral("return_out"),
                                   QStringLiteral("transfer_in"), QStringLiteral("transfer_out"),
                                   QStringLiteral("adjustment"),  QStringLiteral("write_off")};
    return types;
}

bool movementIncoming(const QJsonObject& movement)
{
    const QString type = textOf(movement.value(QLatin1String("type")));
    if (type == QLatin1String("purchase") || type == QLatin1String("return_in") || type == QLatin1String("transfer_in"))
        return true;
    // An adjustment has no direction in its type, so the two stock levels decide: 5 to 3 is
    // outgoing, 5 to 5 is incoming.
    if (type == QLatin1String("adjustment"))
        return core::asNum(movement.value(QLatin1String("quantityAfter")))
               >= core::asNum(movement.value(QLatin1String("quantityBefore")));
    return false;
}

// ---- Transfers ---------------------------------------------------------------------

QList<QJsonObject> transferDestinations(const QList<QJsonObject>& locations, const QString& current)
{
    QList<QJsonObject> out;
    for (const QJsonObject& l : locations) {
        // An empty current id excludes nothing; without that test it would match each location
        // whose id reads as empty text.
        if (textOf(l.value(QLatin1String("id"))) == current && !current.isEmpty()) continue;
        // Only an explicit false drops a location; one without the flag stays in the list.
        if (l.value(QLatin1String("isActive")) == QJsonValue(false)) continue;
        out << l;
    }
    return out;
}

std::optional<QJsonObject> transferBody(const QString& from, const QString& to, const QList<TransferLine>& lines,
                                        const QString& notes)
{
    QJsonArray items;
    for (const TransferLine& line : lines) {
        // Text that is no quantity counts as 0, so its line is left out just as a zero or negative
        // one is.
        const double qty = parseQty(line.qty).value_or(0);
        if (qty > 0) items.append(QJsonObject{{QStringLiteral("variantId"), line.variantId}, {QStringLiteral("quantity"), qty}});
    }
    if (to.isEmpty() || items.isEmpty()) return std::nullopt;
    // An unknown source is sent as an explicit null instead of leaving the key out.
    QJsonObject body{{QStringLiteral("fromLocationId"), from.isEmpty() ? QJsonValue() : QJsonValue(from)},
                     {QStringLiteral("toLocationId"), to},
                     {QStringLiteral("items"), items}};
    const QString n = notes.trimmed();
    if (!n.isEmpty()) body.insert(QStringLiteral("notes"), n);
    return body;
}

// ---- Stocktakes ---------------------------------------------------------------------

bool isCounted(const QJsonObject& line) { return present(line.value(QLatin1String("countedQty"))); }

bool hasDifference(const QJsonObject& line)
{
    const QJsonValue d = line.value(QLatin1String("difference"));
    return present(d) && isDifference(core::asNum(d));
}

// Half of the third decimal: the smallest difference left by rounding to 3 decimals is 0.001,
// which passes, while floating-point noise does not.
bool isDifference(double difference) { return std::abs(difference) >= 0.0005; }

double steppedCount(double base, int delta)
{
    // Scaling by 1000 around the round drops noise and further decimals: 2.0004 with a step of 1
    // gives 3. A step of -1 from 0.5 gives -0.5, which the next line turns into 0.
    const double stepped = std::round((base + delta) * 1000.0) / 1000.0;
    return stepped > 0 ? stepped : 0.0;
}

int StocktakeFigures::percent() const { return roundedPercent(progress); }
int ListFigures::percent() const { return roundedPercent(progress); }

StocktakeFigures stocktakeFigures(const QJsonArray& lines)
{
    StocktakeFigures f;
    f.total = int(lines.size());
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        if (isCounted(line)) ++f.counted;
        if (hasDifference(line)) ++f.differing;
        const double value = core::asNum(line.value(QLatin1String("differenceValue")));
        // Both totals are kept as positive sums: values of -20, 5 and -3 give minusTotal 23 and
        // plusTotal 5.
        if (value < 0) f.minusTotal += -value;
        else if (value > 0) f.plusTotal += value;
    }
    f.progress = f.total > 0 ? double(f.counted) / f.total : 0.0;
    return f;
}

QList<int> listedLines(const QJsonArray& lines, const QString& query, const QString& filter)
{
    const QString q = query.trimmed().toLower();
    // Holds positions in the unfiltered array, so a caller can reach the original line behind a
    // listed one.
    QList<int> out;
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject line = lines.at(i).toObject();
        if (!q.isEmpty()) {
            // The spaces stop a search from matching across two fields: with name "Tea" and
            // barcode "123", "tea1" finds nothing.
            const QString hay = (textOf(line.value(QLatin1String("name"))) + QLatin1Char(' ')
                                 + textOf(line.value(QLatin1String("barcode"))) + QLatin1Char(' ')
                                 + textOf(line.value(QLatin1String("sku"))))
                                    .toLower();
            if (!hay.contains(q)) continue;
        }
        // A filter other than these two, "all" included, excludes nothing.
        if (filter == QLatin1String("uncounted") && isCounted(line)) continue;
        if (filter == QLatin1String("diff") && !hasDifference(line)) continue;
        out << i;
    }
    return out;
}

ListFigures listFigures(const QJsonObject& header, const std::optional<QJsonObject>& full)
{
    ListFigures f;
    if (full) {
        const StocktakeFigures s = stocktakeFigures(full->value(QLatin1String("items")).toArray());
        f.total = s.total;
        f.counted = s.counted;
        f.differing = s.differing;
    } else {
        // The header has no count of differing lines here, so differing stays empty on this path.
        f.total = core::wholeCount(core::asNum(header.value(QLatin1String("itemsCount"))));
        f.counted = core::wholeCount(core::asNum(header.value(QLatin1String("countedCount"))));
    }
    f.progress = f.total > 0 ? double(f.counted) / f.total : 0.0;
    return f;
}

QString stocktakeStatusText(const QString& status, bool closingWaits)
{
    // Only a draft can show as queued; with another status the waiting flag changes nothing.
    return core::tr(closingWaits && status == QLatin1String("draft") ? QStringLiteral("queued")
                                                                      : QStringLiteral("st_") + status);
}

QString diffText(const QJsonObject& header, const std::optional<QJsonObject>& full)
{
    // listFigures sets differing whenever it gets the full record, which this dereference relies
    // on. The result is a number of lines, while the header path below gives a net quantity.
    if (full) return QString::number(*listFigures(header, full).differing);
    if (textOf(header.value(QLatin1String("status"))) == QLatin1String("posted")) {
        // Surplus 2 and shortage 5 give a net of -3. Only a positive net needs its sign added
        // here.
        const double net = core::asNum(header.value(QLatin1String("surplusQty")))
                           - core::asNum(header.value(QLatin1String("shortageQty")));
        return (net > 0 ? QStringLiteral("+") : QString()) + core::formatQty(net);
    }
    return QStringLiteral("-");
}

bool stocktakePasses(const QJsonObject& header, const QString& filter, const QString& query)
{
    const bool draft = textOf(header.value(QLatin1String("status"))) == QLatin1String("draft");
    if (filter == QLatin1String("work") && !draft) return false;
    // "done" means any status but draft, so an unfamiliar one is listed there.
    if (filter == QLatin1String("done") && draft) return false;
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    const QString hay = (textOf(header.value(QLatin1String("number"))) + QLatin1Char(' ')
                         + textOf(header.value(QLatin1String("createdBy")).toObject().value(QLatin1String("name")))
                         + QLatin1Char(' ')
                         + textOf(header.value(QLatin1String("location")).toObject().value(QLatin1String("name"))))
                            .toLower();
    return hay.contains(q);
}

std::optional<bool> zeroUncountedFor(int uncounted, PostAnswer answer)
{
    // With nothing left uncounted there is nothing to set to zero, so only a plain yes posts, with
    // false. With lines left, yes is no answer: skip gives false, zero gives true, the others
    // none.
    if (uncounted <= 0) {
        if (answer == PostAnswer::yes) return false;
        return std::nullopt;
    }
    if (answer == PostAnswer::skip) return false;
    if (answer == PostAnswer::zero) return true;
    return std::nullopt;
}

QJsonObject countBody(const QJsonObject& line, const std::optional<double>& counted, bool reasonOffered,
                      const QJsonValue& reason)
{
    QJsonObject body;
    const QJsonValue now = line.value(QLatin1String("countedQty"));
    const std::optional<double> current = present(now) ? std::optional<double>(core::asNum(now)) : std::nullopt;
    // Comparing optionals keeps "not counted" apart from a count of 0. A cleared count is sent as
    // null; an unchanged one leaves the key out.
    if (counted != current) body.insert(QStringLiteral("countedQty"), counted ? QJsonValue(*counted) : QJsonValue());
    if (reasonOffered) {
        const QJsonValue had = line.value(QLatin1String("reason"));
        // Null, absent and empty reasons all read as "", so moving between them is no change.
        const QString before = present(had) ? textOf(had) : QString();
        const QString after = present(reason) ? textOf(reason) : QString();
        if (before != after) body.insert(QStringLiteral("reason"), after.isEmpty() ? QJsonValue() : QJsonValue(after));
    }
    return body;
}

QJsonObject withCount(QJsonObject line, const std::optional<double>& qty)
{
    line.insert(QStringLiteral("countedQty"), qty ? QJsonValue(*qty) : QJsonValue());
    const QJsonValue expected = line.value(QLatin1String("expectedQty"));
    // 2.3 counted against 2 expected is 0.2999999999999998 in floating point and is stored as 0.3.
    // Without a count or an expected quantity the difference becomes null, so no old one lingers.
    if (qty && present(expected))
        line.insert(QStringLiteral("difference"), std::round((*qty - core::asNum(expected)) * 1000.0) / 1000.0);
    else
        line.insert(QStringLiteral("difference"), QJsonValue());
    return line;
}

QJsonObject withChange(QJsonObject line, const QJsonObject& body)
{
    // Tests for the key, not its value: a null count clears the line's count, a missing key leaves
    // it alone. Going through withCount keeps the difference in step.
    if (body.contains(QLatin1String("countedQty"))) {
        const QJsonValue counted = body.value(QLatin1String("countedQty"));
        line = withCount(line, present(counted) ? std::optional<double>(core::asNum(counted)) : std::nullopt);
    }
    if (body.contains(QLatin1String("reason"))) line.insert(QStringLiteral("reason"), body.value(QLatin1String("reason")));
    return line;
}

void PagedRows::take(const QJsonValue& answer, int number, int pageSize)
{
    const QJsonArray data = answer.toObject().value(QLatin1String("data")).toArray();
    // Cleared only once the answer is here, so the old rows stay available during a reload.
    if (number == 1) rows.clear();
    for (const QJsonValue& v : data) rows.append(v.toObject());
    page = number;
    // A short page is the last one. When the total is an exact multiple of the page size, one
    // more, empty page is asked for before this turns false.
    hasMore = data.size() >= pageSize;
    error.reset();
    loading = false;
}

void PagedRows::fail(const QString& reason)
{
    // Rows, page and hasMore stay as they were, so wantsNext can ask for the same next page again.
    error = reason;
    loading = false;
}

}  // namespace stock
