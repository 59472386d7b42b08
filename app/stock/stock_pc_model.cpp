#include "stock/stock_pc_model.h"

#include "kit/pager.h"

#include <algorithm>

namespace stock {

void StockPcModel::setRows(const QList<QJsonObject>& rows)
{
    QList<PcRow> out;
    out.reserve(rows.size());
    low_ = out_ = 0;
    for (const QJsonObject& r : rows) {
        PcRow p;
        p.row = r;
        p.id = r.value(QLatin1String("id")).toVariant().toString();
        const QJsonObject variant = r.value(QLatin1String("variant")).toObject();
        p.name = variantName(variant);
        p.sortKey = p.name.toLower();
        p.haystack = p.sortKey + QLatin1Char(' ')
                     + (variant.value(QLatin1String("sku")).toString() + QLatin1Char(' ')
                        + variant.value(QLatin1String("barcode")).toString())
                           .toLower();
        p.free = freeOf(r);
        p.out = p.free <= 0;
        p.low = !p.out && isLow(r);
        if (p.low) ++low_;
        if (p.out) ++out_;
        out.append(std::move(p));
    }
    // Code unit by code unit on the lower-case names.
    std::stable_sort(out.begin(), out.end(), [](const PcRow& a, const PcRow& b) {
        return a.sortKey < b.sortKey;
    });
    rows_ = std::move(out);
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

}  // namespace stock
