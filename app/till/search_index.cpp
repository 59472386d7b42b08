/*
 * Finds the items whose text contains a query by searching joined strings instead of item by item.
 * reset() takes the list, extend() is called until it returns true and adds a batch at a time, and
 * find() turns a position in the string back into an item through the sorted start positions.
 * Queries made of digits use a second string of digit runs, with a table of where each four-digit
 * group stands.
 */
#include "till/search_index.h"

#include <algorithm>

namespace till {

namespace {

// Ends each item's text; a query never holds it, so no hit spans two items.
constexpr QChar kEnd = QChar(0);

// ASCII digits only: digits of other scripts would take quadAt() outside its table of 10000.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

constexpr int kQuads = 10000;

// The four digits from `at` as a number (0 to 9999).
int quadAt(QStringView digits, qsizetype at)
{
    int quad = 0;
    for (qsizetype i = at; i < at + 4; ++i) quad = quad * 10 + (digits[i].unicode() - u'0');
    return quad;
}

}  // namespace

void SearchIndex::reset(const QList<core::ItemPtr>& items)
{
    items_ = items;
    text_.clear();
    starts_.clear();
    starts_.reserve(size_t(items.size()) + 1);
    // The starts hold one entry more than the items indexed, so item i lies between entries i and
    // i + 1, and a size of 1 means none yet.
    starts_.push_back(0);
    digits_.clear();
    digitStarts_.clear();
    digitStarts_.reserve(size_t(items.size()) + 1);
    digitStarts_.push_back(0);
    quads_.assign(kQuads, {});
}

bool SearchIndex::extend(qsizetype count)
{
    const qsizetype from = qsizetype(starts_.size()) - 1;
    const qsizetype end = std::min(items_.size(), from + count);
    if (from == 0 && end > 0) text_.reserve(items_.size() * 48);
    if (from == 0 && end > 0) digits_.reserve(items_.size() * 16);
    for (qsizetype i = from; i < end; ++i) {
        const qsizetype start = text_.size();
        text_ += items_.at(i)->haystack();
        for (qsizetype at = start; at < text_.size();) {
            if (!isDigit(text_.at(at))) {
                ++at;
                continue;
            }
            const qsizetype run = at;
            while (at < text_.size() && isDigit(text_.at(at))) ++at;
            const qsizetype from = digits_.size();
            digits_ += QStringView(text_).sliced(run, at - run);
            // Notes each group of four by its position: "12345" at 10 adds 10 under 1234 and 11
            // under 2345. Shorter runs add none.
            for (qsizetype q = from; q + 4 <= digits_.size(); ++q)
                quads_[size_t(quadAt(digits_, q))].push_back(std::uint32_t(q));
            // Ends each run, so that "12 34" in a name is not found by 1234.
            digits_ += kEnd;
        }
        text_ += kEnd;
        starts_.push_back(text_.size());
        digitStarts_.push_back(digits_.size());
    }
    return qsizetype(starts_.size()) - 1 == items_.size();
}

// Compares the shared buffer, not the elements, so it is quick; an equal list in a buffer of its
// own does not count. Also false until extend() has finished.
bool SearchIndex::covers(const QList<core::ItemPtr>& items) const
{
    return !starts_.empty() && items_.constData() == items.constData() && items_.size() == items.size()
           && qsizetype(starts_.size()) - 1 == items.size();
}

QList<int> SearchIndex::find(const QString& query, const QList<int>* among) const
{
    QList<int> hits;
    const bool digits = !query.isEmpty() && std::all_of(query.cbegin(), query.cend(), isDigit);
    if (digits && !among && query.size() >= 4 && !quads_.empty()) {
        // The four digits of the query that stand in the fewest places,
        // and the places where the whole query stands around them.
        qsizetype offset = 0;
        const std::vector<std::uint32_t>* fewest = nullptr;
        for (qsizetype i = 0; i + 4 <= query.size(); ++i) {
            const std::vector<std::uint32_t>& places = quads_[size_t(quadAt(query, i))];
            if (!fewest || places.size() < fewest->size()) {
                fewest = &places;
                offset = i;
            }
        }
        const QStringView all(digits_);
        auto next = digitStarts_.begin();
        for (const std::uint32_t place : *fewest) {
            // If the rarest group begins 2 digits into the query and stands at 52, the whole query
            // is compared from 50.
            const qsizetype start = qsizetype(place) - offset;
            if (start < 0 || start + query.size() > all.size() || all.sliced(start, query.size()) != query) continue;
            // Places were added in rising order, so the search goes on from the last item. Items
            // without digits share a start with the next one, and upper_bound passes over them.
            next = std::upper_bound(next, digitStarts_.end(), start);
            const int item = int(next - digitStarts_.begin() - 1);
            if (hits.isEmpty() || hits.last() != item) hits << item;
        }
        return hits;
    }
    const QStringView all(digits ? digits_ : text_);
    const std::vector<qsizetype>& starts = digits ? digitStarts_ : starts_;
    if (among) {
        for (int i : *among) {
            const qsizetype start = starts[size_t(i)];
            const qsizetype length = starts[size_t(i) + 1] - start;
            // The last character is the end mark and is left out. An item without digits has
            // length 0 in the digit string and is skipped.
            if (length > 0 && all.sliced(start, length - 1).contains(query)) hits << i;
        }
        return hits;
    }
    qsizetype pos = 0;
    auto next = starts.begin();
    while ((pos = all.indexOf(query, pos)) >= 0) {
        // The first start beyond the hit belongs to the next item; going on from there lists an
        // item once, however often it matches.
        next = std::upper_bound(next, starts.end(), pos);
        const auto item = next - starts.begin() - 1;
        hits << int(item);
        pos = *next;  // on to the next item's text
    }
    return hits;
}

}  // namespace till
