#pragma once

// The rows of the desktop stock view, free of widgets: the loaded rows sorted
// by display name with what the search, the filter and the counters need
// worked out once per load; the rows that pass a search and a filter; pages
// of 50.

#include "stock/stock_rules.h"

#include <QJsonObject>
#include <QList>
#include <QString>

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

}  // namespace stock
