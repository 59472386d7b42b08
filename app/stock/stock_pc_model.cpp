#include "stock/stock_pc_model.h"

#include "core/json_util.h"
#include "core/store_json.h"
#include "core/store_worker.h"
#include "kit/pager.h"

#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <iterator>
#include <vector>

namespace stock {

namespace {

PcRow stockPcRowOf(const QJsonObject& r)
{
    PcRow p;
    p.row = r;
    const QJsonValue id = r.value(QLatin1String("id"));
    p.id = id.isString() ? id.toString() : id.toVariant().toString();
    const QJsonObject variant = r.value(QLatin1String("variant")).toObject();
    p.name = variantName(variant);
    p.sortKey = p.name.toLower();
    const QString sku = variant.value(QLatin1String("sku")).toString().toLower();
    const QString barcode = variant.value(QLatin1String("barcode")).toString().toLower();
    p.haystack.reserve(p.sortKey.size() + sku.size() + barcode.size() + 2);
    p.haystack.append(p.sortKey).append(QLatin1Char(' ')).append(sku).append(QLatin1Char(' ')).append(barcode);
    p.free = freeOf(r);
    p.out = p.free <= 0;
    p.low = !p.out && isLow(r);
    return p;
}

// Code unit by code unit on the lower-case names.
bool stockPcNameBefore(const PcRow& a, const PcRow& b) { return a.sortKey < b.sortKey; }

}  // namespace

void StockPcModel::setRows(const QList<QJsonObject>& rows)
{
    // A big load is taken in parts of at least this many rows, each made and
    // sorted on a free thread of the pool (the calling thread takes the first
    // part and any part no thread was free for); the sorted parts are then
    // merged in load order, so rows of the same name keep their order.
    constexpr qsizetype kStockPartSize = 5000;
    const qsizetype parts =
        std::clamp<qsizetype>(rows.size() / kStockPartSize, 1, std::clamp(QThread::idealThreadCount(), 1, 4));
    std::vector<PcRow> made(size_t(rows.size()));
    const auto bound = [&rows, parts](qsizetype part) { return rows.size() * part / parts; };
    const auto makePart = [&rows, &made, &bound](qsizetype part) {
        const qsizetype from = bound(part);
        const qsizetype to = bound(part + 1);
        for (qsizetype i = from; i < to; ++i) made[size_t(i)] = stockPcRowOf(rows.at(i));
        std::stable_sort(made.begin() + from, made.begin() + to, stockPcNameBefore);
    };
    core::inParts(parts, makePart);
    for (qsizetype part = 1; part < parts; ++part)
        std::inplace_merge(made.begin(), made.begin() + bound(part), made.begin() + bound(part + 1), stockPcNameBefore);
    low_ = out_ = 0;
    for (const PcRow& p : made) {
        if (p.low) ++low_;
        if (p.out) ++out_;
    }
    rows_ = QList<PcRow>(std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

const PcRow* StockPcModel::row(const QString& id) const
{
    for (const PcRow& r : rows_)
        if (r.id == id) return &r;
    return nullptr;
}

QList<int> StockPcModel::passing(const QString& query, StockFilter filter) const
{
    const QString q = query.trimmed().toLower();
    QList<int> out;
    out.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) {
        const PcRow& r = rows_.at(i);
        if (filter == StockFilter::low && !r.low) continue;
        if (filter == StockFilter::out && !r.out) continue;
        if (!q.isEmpty() && !r.haystack.contains(q)) continue;
        out.append(i);
    }
    return out;
}

int StockPcModel::pageCount(qsizetype n) { return kit::pageCountOf(n, kPageSize); }

int StockPcModel::boundPage(int page, int pages) { return kit::boundPage(page, pages); }

QVariantMap stockPcQuery(const std::optional<QString>& location, const QString& search, StockFilter filter, int page)
{
    QVariantMap query{{QStringLiteral("page"), std::max(0, page) + 1}, {QStringLiteral("limit"), StockPcModel::kPageSize}};
    if (location) query.insert(QStringLiteral("locationId"), *location);
    const QString wanted = search.trimmed();
    if (!wanted.isEmpty()) query.insert(QStringLiteral("search"), wanted);
    if (filter == StockFilter::low) query.insert(QStringLiteral("lowStock"), QStringLiteral("true"));
    if (filter == StockFilter::out) query.insert(QStringLiteral("outOfStock"), QStringLiteral("true"));
    return query;
}

namespace {

// A count the server sent, as a whole number from 0 to the largest int: a
// number past qint64 (or a fraction) has no conversion of its own.
qint64 countOf(const QJsonValue& value)
{
    return qint64(std::clamp(std::trunc(core::asNum(value)), 0.0, double(std::numeric_limits<int>::max())));
}

}  // namespace

qint64 stockTotalOf(const QJsonValue& answer, int page)
{
    const QJsonObject record = answer.toObject();
    const QJsonValue total = record.value(QLatin1String("total"));
    if (total.isDouble() || total.isString()) return countOf(total);
    const qint64 rows = answer.isArray() ? answer.toArray().size() : record.value(QLatin1String("data")).toArray().size();
    const qint64 before = qint64(std::max(0, page)) * StockPcModel::kPageSize;
    return before + rows + (rows >= StockPcModel::kPageSize ? 1 : 0);
}

StockCounts stockCountsOf(const QJsonObject& summary)
{
    const auto count = [&summary](const char* key) { return countOf(summary.value(QLatin1String(key))); };
    return StockCounts{count("variants"), count("lowStock"), count("outOfStock")};
}

QString stockUnitOf(const QJsonObject& row) { return core::variantUnit(row.value(QLatin1String("variant")).toObject()); }

}  // namespace stock
