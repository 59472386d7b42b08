#include "till/search_index.h"

#include <algorithm>

namespace till {

namespace {

// Ends each item's text; a query never holds it, so no hit spans two items.
constexpr QChar kEnd = QChar(0);

}  // namespace

void SearchIndex::reset(const QList<core::ItemPtr>& items)
{
    items_ = items;
    text_.clear();
    starts_.clear();
    starts_.reserve(size_t(items.size()) + 1);
    starts_.push_back(0);
}

bool SearchIndex::extend(qsizetype count)
{
    const qsizetype from = qsizetype(starts_.size()) - 1;
    const qsizetype end = std::min(items_.size(), from + count);
    if (from == 0 && end > 0) text_.reserve(items_.size() * 48);
    for (qsizetype i = from; i < end; ++i) {
        text_ += items_.at(i)->haystack();
        text_ += kEnd;
        starts_.push_back(text_.size());
    }
    return qsizetype(starts_.size()) - 1 == items_.size();
}

bool SearchIndex::covers(const QList<core::ItemPtr>& items) const
{
    return !starts_.empty() && items_.constData() == items.constData() && items_.size() == items.size()
           && qsizetype(starts_.size()) - 1 == items.size();
}

QList<int> SearchIndex::find(const QString& query, const QList<int>* among) const
{
    QList<int> hits;
    const QStringView all(text_);
    if (among) {
        for (int i : *among) {
            const qsizetype start = starts_[size_t(i)];
            if (all.sliced(start, starts_[size_t(i) + 1] - 1 - start).contains(query)) hits << i;
        }
        return hits;
    }
    qsizetype pos = 0;
    auto next = starts_.begin();
    while ((pos = all.indexOf(query, pos)) >= 0) {
        next = std::upper_bound(next, starts_.end(), pos);
        const auto item = next - starts_.begin() - 1;
        hits << int(item);
        pos = *next;  // on to the next item's text
    }
    return hits;
}

}  // namespace till
