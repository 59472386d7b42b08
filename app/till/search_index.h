#pragma once

#include "core/item.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace till {

// The search texts of a list of items laid end to end in one string, so
// that a search reads memory in order instead of visiting every item. It
// finds what Item::matches finds.
class SearchIndex {
public:
    // Starts over for the list; nothing is indexed yet.
    void reset(const QList<core::ItemPtr>& items);
    // Indexes up to `count` more items; true once every item is in.
    bool extend(qsizetype count);
    // Whether the index holds every item of exactly this list.
    bool covers(const QList<core::ItemPtr>& items) const;
    // The positions in the list of the items whose search text contains the
    // query (trimmed and lower-cased by the caller, not empty), in order;
    // only among the given positions when `among` is given.
    QList<int> find(const QString& query, const QList<int>* among = nullptr) const;

private:
    QList<core::ItemPtr> items_;
    QString text_;
    std::vector<qsizetype> starts_;  // where each item's text begins, and the end
    // The runs of digits of the same texts, each run ended: a query of
    // digits (a scanned code) lies inside one run, and reads far less.
    QString digits_;
    std::vector<qsizetype> digitStarts_;
    // Where in the runs each four digits in a row stand, by those digits
    // (0000 to 9999), in order: a code of four digits or more is looked
    // for only where its rarest four digits stand.
    std::vector<std::vector<std::uint32_t>> quads_;
};

}  // namespace till
