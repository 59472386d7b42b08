#pragma once

// The rows of the desktop stock view, free of widgets: the loaded rows sorted
// by display name with what the search, the filter and the counters need
// worked out once per load; the rows that pass a search and a filter; pages
// of 50.

#include "stock/stock_rules.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace stock {

struct PcRow {
    QJsonObject row;
    QString id;
    QString name;      // display name
    QString sortKey;   // the name in lower case
    QString haystack;  // lower-case "name sku barcode"
    double free = 0;
    bool low = false;
    bool out = false;
};

class StockPcModel {
public:
    static constexpr int kPageSize = 50;

    // Takes the rows of a load, sorted ascending by the lower-case display name.
    void setRows(const QList<QJsonObject>& rows);
    const QList<PcRow>& rows() const { return rows_; }
    int lowCount() const { return low_; }
    int outCount() const { return out_; }
    // The row with this id, or null.
    const PcRow* row(const QString& id) const;

    // Indices of the rows that pass the search (trimmed, any case) and the filter.
    QList<int> passing(const QString& query, StockFilter filter) const;
    // The page count of n passing rows (1 to 1000) and a page held within it.
    static int pageCount(qsizetype n);
    static int boundPage(int page, int pages);

private:
    QList<PcRow> rows_;
    int low_ = 0;
    int out_ = 0;
};

// The server pages, searches and filters the stock rows: the query of page
// `page` (counted from 0) of the rows at the location (none: every location)
// that match the search (trimmed; empty: all) and the filter.
QVariantMap stockPcQuery(const std::optional<QString>& location, const QString& search, StockFilter filter, int page);

// How many rows pass the search and the filter, from the answer of page
// `page` (from 0): its "total"; without one, the rows up to this page and,
// when the page was full, a page more.
qint64 stockTotalOf(const QJsonValue& answer, int page);

// The counters of the stock summary: every stock row, those running low and
// those sold out.
struct StockCounts {
    qint64 goods = 0;
    qint64 low = 0;
    qint64 out = 0;
};
StockCounts stockCountsOf(const QJsonObject& summary);

// The unit of the row's product (its name), or empty when the row has none.
QString stockUnitOf(const QJsonObject& row);

}  // namespace stock
