/*
 * Builds the products tab from six answers: profit, ABC classes, turnover and overview for the
 * chosen period, and overview and ABC classes for the period before it. The period and location
 * setters go through changed(), as both are part of every request. On the desktop body() starts
 * with the panels of pcTop, which compare the two periods; the profit, ABC and turnover sections
 * follow on every layout. The long tables get a function that makes a row by index, and it carries
 * its own copy of the data. The picture lookups defined here serve other tabs as well.
 */
#include "analytics/an_parts.h"
#include "analytics/analytics_tabs.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/item.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_worker.h"

#include <QGridLayout>
#include <QJsonArray>

#include <cmath>
#include <vector>

namespace analytics {

using namespace parts;

namespace {

// A function and not a stored constant, so the labels are translated anew on each call and follow
// the current language.
const QList<Choice> kPeriods()
{
    return {{30, tx("an_p_30d")}, {90, tx("an_p_90d")}, {365, tx("an_p_1y_short")}};
}

// Only A and B are told apart; C shares its grey with an empty or unknown class.
QRgb classColor(const QString& c)
{
    if (c == QLatin1String("A")) return kGreen;
    if (c == QLatin1String("B")) return kAmber;
    return kGrey;
}

// Red is for "dead" and for any bucket not named above, so a new bucket looks like dead stock
// until it gets its own colour.
QRgb bucketColor(const QString& b)
{
    if (b == QLatin1String("fast")) return kGreen;
    if (b == QLatin1String("normal")) return 0xFF1976D2;
    if (b == QLatin1String("slow")) return kAmber;
    return kRed;
}

QString cur()
{
    return core::Session::instance().currency();
}

}  // namespace

// Finds one picture per product. The set is taken by value because it is used up: each id found is
// removed, and the pass ends as soon as none are left. A product without a picture has no entry in
// the result.
QHash<QString, QString> imagesOf(QSet<QString> productIds)
{
    // One pass over the catalog for all of them.
    QHash<QString, QString> out;
    for (const auto& item : core::Store::instance().items()) {
        if (productIds.isEmpty()) break;
        // The picture is tested before the id is removed. Thus a variant without one does not use
        // up its product's id, and a later variant can still supply it; once one has, remove()
        // returns false and the first picture stands.
        if (item && item->imageUrl && !item->imageUrl->isEmpty() && productIds.remove(item->productId))
            out.insert(item->productId, *item->imageUrl);
    }
    return out;
}

// For a single product; it gives an empty string when there is no picture. Each call may walk the
// whole catalog, so for several products call imagesOf once with all the ids.
QString imageOf(const QString& productId)
{
    return imagesOf({productId}).value(productId);
}

ProductsTab::ProductsTab() = default;

void ProductsTab::setDays(int days)
{
    days_ = days;
    changed();
}

void ProductsTab::setLocation(const QString& id)
{
    location_ = id;
    changed();
}

// Lists the requests under the keys that body() and pcTop() read back with value(), so a renamed
// key must change in both places.
QList<AnTab::Request> ProductsTab::requests()
{
    const QVariantMap q = lastDays(days_, location_);
    const int days = days_;
    const QString loc = location_;
    // The function copies the period, location and path and does not hold the tab, so it may run
    // after this method returns. The earlier period's bounds are worked out only when the request
    // is made.
    const auto prev = [days, loc](const QString& key, const QString& path) {
        return Request{key, [days, loc, path]() { return core::Api::instance().get(path, prevDays(days, loc)); }};
    };
    return {apiGet(QStringLiteral("profit"), QStringLiteral("/analytics/profit"), q),
            apiGet(QStringLiteral("abc"), QStringLiteral("/analytics/abc-full"), q),
            apiGet(QStringLiteral("turnover"), QStringLiteral("/analytics/turnover"), q),
            apiGet(QStringLiteral("overview"), QStringLiteral("/analytics/overview"), q),
            prev(QStringLiteral("prevOverview"), QStringLiteral("/analytics/overview")),
            prev(QStringLiteral("prevAbc"), QStringLiteral("/analytics/abc-full"))};
}

QWidget* ProductsTab::pcPeriod()
{
    // Falls back to the first period's label if days_ matches none; with 90 the button shows the
    // 90-day label.
    QString label = kPeriods().first().label;
    for (const Choice& c : kPeriods())
        if (c.value.toInt() == days_) label = c.label;
    return new PeriodMenu(kPeriods(), days_, tx("v4_period") + core::colon() + label,
                          [this](const QVariant& v) { setDays(v.toInt()); });
}

QList<QWidget*> ProductsTab::header()
{
    QList<QWidget*> out{locationPicker(location_, [this](const QString& id) { setLocation(id); })};
    // The chips are for the phone only; pcPeriod offers the same periods as a menu.
    if (!isPc()) out << chipRow(kPeriods(), days_, [this](const QVariant& v) { setDays(v.toInt()); }) << gap(8);
    return out;
}

namespace {

// No percentage gives no pill, and callers must accept null. The arrow follows the sign alone, 0
// counting as a rise, while the colour is decided by trendGood with the bad flag, which is passed
// for returns. So direction and colour are independent of each other.
QWidget* trendPill(std::optional<int> pct, bool bad = false)
{
    if (!pct) return nullptr;
    const bool rise = *pct >= 0;
    return style::pill(trendText(*pct), trendGood(*pct, bad) ? 0 : 2, rise ? 0xE191 : 0xE190);
}

}  // namespace

// Builds the desktop's upper part: three figures, the rating of five products, their revenue bars
// and the ABC tiles. The lookups for previous quantities, margins and pictures are made first,
// each limited or keyed by product, so that the row loop only reads hashes.
QList<QWidget*> ProductsTab::pcTop()
{
    const QJsonObject overview = asMap(value("overview"));
    const QJsonObject abc = asMap(value("abc"));
    const QJsonObject profit = asMap(value("profit"));
    // Asks whether the earlier answer is there at all. Without it the values below read from an
    // empty object, and a comparison with those would show a trend that means nothing, so the
    // pills are left out.
    const bool hasPrevOverview = data().contains(QStringLiteral("prevOverview"));
    const bool hasPrevAbc = data().contains(QStringLiteral("prevAbc"));
    const QJsonObject prevOverview = asMap(value("prevOverview"));
    const QJsonObject prevAbc = asMap(value("prevAbc"));

    QList<QJsonObject> top5;
    QSet<QString> topIds;
    for (const QJsonValue& v : abc.value(QLatin1String("items")).toArray()) {
        // The first five objects in the order of the answer; it is not sorted here. Entries that
        // are not objects are skipped and do not count towards the five.
        if (top5.size() == 5) break;
        if (!v.isObject()) continue;
        top5 << v.toObject();
        topIds.insert(str(top5.last(), "productId"));
    }
    // Only the figures of the five shown products, looked for on several
    // threads (a big shop's answer has a line per product).
    QHash<QString, double> prevQty;
    const QJsonArray prevItems = prevAbc.value(QLatin1String("items")).toArray();
    // Each thread writes only its own element. This takes a vector of char, since vector<bool>
    // packs neighbours into one word and parallel writes to them would collide. The hash is filled
    // afterwards on one thread, as QHash allows no concurrent inserts.
    std::vector<char> shown(size_t(prevItems.size()), 0);
    core::forEachInParts(prevItems.size(), [&](qsizetype at) {
        shown[size_t(at)] = topIds.contains(str(prevItems.at(at).toObject(), "productId"));
    });
    for (qsizetype at = 0; at < prevItems.size(); ++at)
        if (shown[size_t(at)]) {
            const QJsonObject i = prevItems.at(at).toObject();
            prevQty.insert(str(i, "productId"), num(i, "qty"));
        }
    QHash<QString, double> margins;
    // A product may stand in several of these lists, and the last one read sets its margin. One
    // that is in none of them shows a dash in the rating, not 0%.
    for (const char* list : {"lowMargin", "topByMargin", "topByProfit"})
        for (const QJsonObject& i : asList(profit.value(QLatin1String(list)))) margins.insert(str(i, "productId"), num(i, "margin"));
    const QHash<QString, QString> images = imagesOf(topIds);

    QWidget* figures = style::tileRow(
        {figurePanel(0xE15B, tx("an3_sold"), core::groupDigits(num(overview, "unitsSold")) + QLatin1Char(' ') + tx("pcs"),
                     hasPrevOverview ? trendPill(changePct(num(overview, "unitsSold"), num(prevOverview, "unitsSold"))) : nullptr),
         figurePanel(0xE061, tx("an3_products"), core::groupDigits(num(abc, "totalSkus")),
                     hasPrevAbc ? trendPill(changePct(num(abc, "totalSkus"), num(prevAbc, "totalSkus"))) : nullptr),
         figurePanel(0xE145, tx("an3_returns"), core::groupDigits(num(overview, "returnCount")),
                     hasPrevOverview ? trendPill(changePct(num(overview, "returnCount"), num(prevOverview, "returnCount")), true)
                                     : nullptr)});

    QList<AnRow> rows;
    for (int i = 0; i < top5.size(); ++i) {
        const QJsonObject& p = top5[i];
        const QString id = str(p, "productId");
        QWidget* trend = nullptr;
        if (hasPrevAbc) {
            // A product absent from the earlier period is marked as new, as there is no quantity
            // to compare with. This holds only if that answer came, hence the outer test;
            // otherwise every product would look new.
            if (!prevQty.contains(id)) trend = style::pill(tx("an3_new"), 3);
            else trend = trendPill(changePct(num(p, "qty"), prevQty.value(id)));
        }
        QWidget* product = row({{style::productThumb(images.value(id), str(p, "name"), 40, 40, 6), 0},
                                {text(str(p, "name"), 14, 600), 1}},
                               10);
        // The empty stretching widget pushes the pill to the right edge. Without a trend, a blank
        // widget still fills the cell, so the row keeps its six columns.
        QWidget* trendCell = trend ? row({{new QWidget, 1}, {trend, 0}}) : new QWidget;
        QWidget* self = this;
        // Revenue is written as bare digits because the column's heading carries the currency
        // unit.
        rows.append({{QString::number(i + 1), product, core::formatQty(num(p, "qty")), core::groupDigits(num(p, "revenue")),
                      margins.contains(id) ? QString::number(core::wholeNumber(margins.value(id))) + QLatin1Char('%')
                                           : QStringLiteral("-"),
                      trendCell},
                     [self, id] { openProduct(self, id); }});
    }
    QList<QWidget*> ratingItems{pcTitle(tx("an3_rating"))};
    if (rows.isEmpty()) ratingItems << emptyLine(tx("an_empty_period"));
    else
        ratingItems << new AnTable({QStringLiteral("№"), tx("an_col_product"), tx("an3_sold_pcs"),
                                    tx("an_kpi_revenue") + QStringLiteral(", ") + core::currencyUnit(cur()), tx("an3_margin_pct"),
                                    tx("an3_trend")},
                                   rows, {1, 6, 3, 3, 2, 3}, true, 2);
    QWidget* rating = panelOf(ratingItems);

    QList<double> topRevenues;
    for (const QJsonObject& p : top5) topRevenues << num(p, "revenue");
    // One fraction per product, in the order of top5, so both can be walked with the same index.
    // The total is that of the whole ABC answer, not of the five.
    const QList<double> fills = shareBarFractions(topRevenues, num(abc, "total"));
    QList<QWidget*> topItems{pcTitle(tx("an3_top5"))};
    if (top5.isEmpty()) topItems << emptyLine(tx("an_empty_period"));
    for (qsizetype i = 0; i < top5.size(); ++i) {
        const QJsonObject& p = top5[i];
        auto* name = text(str(p, "name"), 14, 500);
        name->setFixedWidth(150);
        auto* figures2 = column({text(money(p.value("revenue")), 14, 600, style::ink(), 1, Qt::AlignTrailing),
                                 grey(QString::number(core::wholeNumber(num(p, "share"))) + QLatin1Char('%'), 14, 1, Qt::AlignTrailing)});
        figures2->setFixedWidth(130);
        QWidget* fill = bar(fills[i], 14);
        fill->setObjectName(QStringLiteral("topShareBar"));
        topItems << row({{name, 0}, {fill, 1}, {figures2, 0}}, 12) << gap(8);
    }
    QWidget* topPanel = panelOf(topItems);

    const QJsonObject classes = asMap(abc.value("classes"));
    QList<std::pair<QWidget*, int>> abcTiles;
    auto* abcHead = column({text(tx("an3_abc"), 20, 800, style::ink(), 2), grey(tx("an3_abc_help"), 14, 4)}, 4);
    abcHead->setFixedWidth(300);
    abcTiles.push_back({abcHead, 0});
    for (const char* letter : {"A", "B", "C"}) {
        // A class missing from the answer gives an empty object, so its tile is still drawn and
        // the row keeps three tiles.
        const QJsonObject c = asMap(classes.value(QLatin1String(letter)));
        auto* big = text(QLatin1String(letter), 32, 800, rgb(kBlue), 1, Qt::AlignHCenter);
        big->setFixedWidth(48);
        auto* figures3 = column({text(QString::number(core::wholeNumber(num(c, "revenueShare"))) + QLatin1Char('%'), 20, 800),
                                 grey(tx("an3_n_products").replace(QStringLiteral("{n}"), asSent(c.value("count"))))});
        // The letter in lower case completes the translation key: "A" becomes an3_abc_a. A further
        // class would need its own text.
        const QString descKey = QStringLiteral("an3_abc_") + QString::fromLatin1(letter).toLower();
        abcTiles.push_back({style::panel(row({{big, 0}, {figures3, 0}, {grey(core::tr(descKey), 14, 3), 1}}, 12), 12), 1});
    }
    QWidget* abcRow = equalRow(abcTiles);
    return {figures, gap(16), equalRow({{rating, 3}, {topPanel, 2}}), gap(16), style::panel(abcRow, 16), gap(16)};
}

// Puts the sections together from top to bottom. A part whose list is empty shows a line saying so
// in place of a table, which also covers an answer that has not come, since it reads as an empty
// object.
QList<QWidget*> ProductsTab::body()
{
    QList<QWidget*> out;
    if (isPc()) out << pcTop();
    const QJsonObject profit = asMap(value("profit"));
    const QJsonObject totals = asMap(profit.value("totals"));
    const QJsonObject abc = asMap(value("abc"));
    const QJsonObject turnover = asMap(value("turnover"));
    const bool wide = windowWidth() >= 700;
    QWidget* self = this;

    // Shared by the two profit cards; highlight only turns the profit figures green. It captures
    // by reference, which is fine as it is called within this method, but the tap functions it
    // leaves in the rows hold copies of the tab pointer and the id.
    const auto profitTable = [&](const QList<QJsonObject>& rows, bool highlight) -> QWidget* {
        if (rows.isEmpty()) return emptyLine(tx("an_empty_period"));
        QList<AnRow> table;
        for (const QJsonObject& r : rows) {
            const QString id = str(r, "productId");
            table.append({{AnCell::linked(str(r, "name"), [self, id] { openProduct(self, id); }),
                           AnCell::styled(money(r.value("grossProfit")), 600, highlight ? rgb(kGreen) : style::ink(), Qt::AlignTrailing),
                           asSent(r.value("margin")) + QLatin1Char('%')},
                          [self, id] { openProduct(self, id); }});
        }
        return new AnTable({tx("an_col_product"), tx("an_col_profit"), tx("an_col_margin")}, table, {}, wide);
    };

    out << sectionTitle(tx("an_profit_title"));
    out << kpiGrid({new Kpi({tx("an_kpi_revenue"), money(totals.value("revenue"))}),
                    new Kpi({tx("an_gross_profit"), money(totals.value("grossProfit")), std::nullopt, false, rgb(kGreen)}),
                    new Kpi({tx("an_margin"), asSent(totals.value("margin")) + QLatin1Char('%')})},
                   3, windowWidth());
    out << pair(new AnCard(tx("an_top_profit"), profitTable(asList(profit.value("topByProfit")), true)),
                new AnCard(tx("an_top_margin"), profitTable(asList(profit.value("topByMargin")), false)), windowWidth());
    const QList<QJsonObject> byCategory = asList(profit.value("byCategory"));
    if (byCategory.isEmpty()) {
        out << new AnCard(tx("an_by_category"), emptyLine(tx("an_empty_period")));
    } else {
        QList<AnRow> rows;
        for (const QJsonObject& c : byCategory)
            rows.append({{str(c, "name"), money(c.value("revenue")),
                          AnCell::styled(money(c.value("grossProfit")), 600, rgb(kGreen), Qt::AlignTrailing),
                          asSent(c.value("margin")) + QLatin1Char('%')}});
        out << new AnCard(tx("an_by_category"), new AnTable({tx("an_col_category"), tx("an_kpi_revenue"), tx("an_col_profit"),
                                                             tx("an_col_margin")},
                                                            rows, {}, wide));
    }

    out << sectionTitle(tx("an_abcf_title"), tx("an_abcf_help"));
    // The desktop has shown the classes as tiles in pcTop already, so the cards are made for the
    // phone alone.
    if (!isPc()) {
        const QJsonObject classes = asMap(abc.value("classes"));
        QList<QWidget*> cards;
        for (const char* letter : {"A", "B", "C"}) {
            const QJsonObject c = asMap(classes.value(QLatin1String(letter)));
            const QString l = QString::fromLatin1(letter).toLower();
            QWidget* first = row({{badge(QLatin1String(letter), rgb(classColor(QLatin1String(letter)))), 0},
                                  {grey(asSent(c.value("count")) + QStringLiteral(" · ") + asSent(c.value("revenueShare")) +
                                            QLatin1Char('%'),
                                        14, 1, Qt::AlignTrailing),
                                   1}});
            cards << style::panel(column({first, gap(4), text(core::tr(QStringLiteral("an_abcf_") + l), 14, 600),
                                          grey(core::tr(QStringLiteral("an_abcf_") + l + QStringLiteral("_rec")), 12, 2)}),
                                  12);
        }
        out << kpiGrid(cards, 3, windowWidth(), 120);
    }
    const QList<QJsonObject> items = asList(abc.value("items"));
    if (items.isEmpty()) {
        out << new AnCard({}, emptyLine(tx("an_empty_period")));
    } else {
        // A row per product: made as the reader scrolls to it.
        const auto abcRow = [self, items](int index) -> AnRow {
            const QJsonObject& i = items.at(index);
            const QString id = str(i, "productId");
            const QString cls = str(i, "abcClass");
            // A line without a product id gets an empty function, for its name and for the row
            // alike, as there is no product page to open.
            std::function<void()> tap;
            if (!id.isEmpty()) tap = [self, id] { openProduct(self, id); };
            return {{AnCell::linked(str(i, "name"), tap), AnCell::badged(cls, rgb(classColor(cls))),
                     money(i.value("revenue")), asSent(i.value("share")) + QLatin1Char('%'),
                     asSent(i.value("cumShare")) + QLatin1Char('%'), core::formatQty(num(i, "qty"))},
                    tap};
        };
        out << new AnCard({}, new AnTable({tx("an_col_product"), tx("an_col_class"), tx("an_kpi_revenue"), tx("an_col_share"),
                                           tx("an_col_cum"), tx("an_col_qty")},
                                          int(items.size()), abcRow, {4, 1, 2, 1, 1, 1}, wide));
    }

    out << sectionTitle(tx("an_turn_title"), tx("an_turn_help"));
    const QJsonObject summary = asMap(turnover.value("summary"));
    QList<QWidget*> buckets;
    // Each code serves three times: as the field of the summary, as the end of the translation key
    // (an_b_slow) and as the choice of colour. The codes must therefore match those of the answer.
    for (const char* b : {"fast", "normal", "slow", "dead"})
        buckets << new Kpi({core::tr(QStringLiteral("an_b_") + QLatin1String(b)), asSent(summary.value(QLatin1String(b))),
                            std::nullopt, false, rgb(bucketColor(QLatin1String(b)))});
    out << kpiGrid(buckets, 4, windowWidth(), 84);
    // Shown only when money is tied up in slow or dead stock; a missing or zero sum adds neither
    // the line nor its gap.
    if (num(summary, "frozenInSlowDead") > 0)
        out << text(tx("an_turn_frozen") + core::colon() + money(summary.value("frozenInSlowDead")), 14, 500, rgb(kAmber), 2)
            << gap(8);
    const QList<QJsonObject> turnItems = asList(turnover.value("items"));
    if (turnItems.isEmpty()) {
        out << new AnCard({}, emptyLine(tx("an_empty_period")));
    } else {
        const auto turnRow = [self, turnItems](int index) -> AnRow {
            const QJsonObject& i = turnItems.at(index);
            const QString id = str(i, "productId");
            const QString bucket = str(i, "bucket");
            const QJsonValue days = i.value("turnoverDays");
            // A missing number of days becomes a dash, so it cannot be taken for a turnover of 0
            // days.
            return {{AnCell::linked(str(i, "name"), [self, id] { openProduct(self, id); }),
                     core::formatQty(num(i, "stock")) + QLatin1Char(' ') + tx("pcs"), core::formatQty(num(i, "sold")),
                     days.isUndefined() || days.isNull() ? QStringLiteral("-")
                                                         : asSent(days) + QLatin1Char(' ') + tx("an_days_short"),
                     AnCell::badged(core::tr(QStringLiteral("an_b_") + bucket), rgb(bucketColor(bucket)))},
                    [self, id] { openProduct(self, id); }};
        };
        out << new AnCard({}, new AnTable({tx("an_col_product"), tx("an_col_stock"), tx("an_col_sold"), tx("an_col_turn_days"),
                                           tx("an_col_speed")},
                                          int(turnItems.size()), turnRow, {4, 2, 1, 2, 2}, wide));
    }
    return out;
}

}  // namespace analytics
