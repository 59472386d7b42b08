/*
 * Reads the text of a catalog document into items and records, and composes or patches such a
 * text. readCatalog walks the top-level members once, noting where each value lies and cutting the
 * product list into runs. The runs are then parsed in parts, with the smaller members read by the
 * toolkit's JSON parser as one more part. The text is kept with the byte ranges of its products
 * and shift, so that withShift can exchange the shift without composing the rest again. Spans and
 * runs point into the text, which must stay alive and in place while they are used.
 */
#include "core/catalog_document.h"

#include "core/json_scan.h"
#include "core/store_worker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {

namespace {

using json::Scanner;
using json::Span;

// Whether the key is the word.
template <size_t N>
bool is(std::string_view key, const char (&word)[N])
{
    // N counts the literal's closing zero: for "name" it is 5, and 4 bytes are compared. The
    // length test comes first so that memcmp does not read past a shorter key.
    return key.size() == N - 1 && std::memcmp(key.data(), word, N - 1) == 0;
}

// Texts that recur across records (category names, location ids), held
// once for the whole read. The few most recent ones are compared first,
// before the hash.
class TextPool {
public:
    QString of(const Span& span)
    {
        // A text with escapes differs from its raw bytes, and another kind of value has no quotes
        // to strip, so both bypass the pool.
        if (span.kind != Span::Text || span.escaped) return json::text(span);
        // The span includes both quotes: "Rose" takes 6 bytes, of which the 4 after the first are
        // used.
        const std::string_view bytes(span.begin + 1, size_t(span.end - span.begin - 2));
        for (const auto& [known, text] : recent_)
            if (known == bytes) return text;
        auto it = texts_.find(std::string(bytes));
        if (it == texts_.end())
            it = texts_.emplace(std::string(bytes), QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))).first;
        // The view is taken from the map's key, not from the scanned bytes, so it lives as long as
        // the pool. A text found among the recent ones has returned above, so none takes two
        // places; the ninth different text overwrites the first.
        recent_[next_] = {std::string_view(it->first), it->second};
        next_ = (next_ + 1) % recent_.size();
        return it->second;
    }

private:
    std::unordered_map<std::string, QString> texts_;  // node based: the keys stay put
    std::array<std::pair<std::string_view, QString>, 8> recent_;
    size_t next_ = 0;
};

// Items are made in blocks of a few dozen, each block one allocation that
// its items share (an item keeps its block alive).
class ItemBlocks {
public:
    // The items are handed out by address, so a block must not grow past what was reserved: that
    // would move them. The 65th item therefore starts a new block, while the full one lives on
    // through its items' pointers.
    ItemPtr make()
    {
        if (!block_ || block_->size() == kBlock) {
            block_ = std::make_shared<std::vector<Item>>();
            block_->reserve(kBlock);
        }
        Item& item = block_->emplace_back();
        return ItemPtr(block_, &item);
    }

private:
    static constexpr size_t kBlock = 64;
    std::shared_ptr<std::vector<Item>> block_;
};

// What is known of one variant while its product is still being read. The stock is given by
// positions, not pointers, because the reader's list may move as it grows.
struct VariantFields {
    bool object = false;
    bool inactive = false;
    Span id, name, price, sku, barcode;
    size_t stockFrom = 0;  // its stock entries in the reader's list
    size_t stockTo = 0;
};

// Reads product records from the text, one at a time, into items; the
// same rules as appendItemsOf over the toolkit's values.
class ProductReader {
public:
    explicit ProductReader(Scanner& scanner) : s_(scanner) {}

    // The next value: items when it is a product record.
    void product(QList<ItemPtr>& out)
    {
        // Keys may come in any order, and isActive or category may follow the variants, so the
        // walk collects spans and flags and the items are made after it.
        Span id, name, imageUrl, categoryName;
        bool categoryObject = false, inactive = false, hasVariants = false, isService = false, serviceType = false;
        // Clearing keeps the vectors' memory, which the next record uses again.
        variants_.clear();
        stock_.clear();
        const bool object = s_.members([&](std::string_view key) {
            switch (key.size()) {
            case 2:
                if (is(key, "id")) id = s_.value();
                break;
            case 4:
                if (is(key, "name")) name = s_.value();
                break;
            case 8:
                // Just a literal false makes the product inactive; a missing or null isActive
                // leaves it active.
                if (is(key, "isActive")) inactive = s_.value().kind == Span::False;
                else if (is(key, "imageUrl")) imageUrl = s_.value();
                else if (is(key, "category")) {
                    // When the category is given twice, the name of the earlier one must not
                    // survive into a later one that has none.
                    categoryName = {};
                    categoryObject = s_.members([&](std::string_view k) {
                        if (is(k, "name")) categoryName = s_.value();
                    });
                } else if (is(key, "variants")) {
                    // A repeated list replaces the earlier one. Stock entries already collected
                    // stay in stock_, but no remaining variant's range covers them.
                    variants_.clear();
                    // An element that is not an object takes a place too. It gives no item, but
                    // counts in the number of variants below.
                    s_.elements([&] { variant(variants_.emplace_back()); });
                }
                break;
            case 9:
                if (is(key, "isService")) isService = s_.value().kind == Span::True;
                break;
            case 11:
                if (is(key, "hasVariants")) hasVariants = s_.value().kind == Span::True;
                else if (is(key, "productType")) serviceType = json::textIs(s_.value(), "service");
                break;
            }
        });
        if (!object || inactive || s_.failed()) return;

        // Inactive variants count here: of two variants with one inactive, the remaining item
        // still carries its variant name. A sole variant gets none, even when hasVariants is true.
        const bool named = hasVariants && variants_.size() > 1;
        const QString productId = json::text(id);
        const QString productName = json::text(name);
        std::optional<QString> category;
        if (categoryObject && !categoryName.nullOrAbsent()) category = pool_.of(categoryName);
        const std::optional<QString> image = json::optionalText(imageUrl);
        const bool service = isService || serviceType;
        for (VariantFields& v : variants_) {
            if (!v.object || v.inactive) continue;
            ItemPtr item = blocks_.make();
            item->variantId = json::text(v.id);
            item->productId = productId;
            item->name = productName;
            item->price = json::number(v.price);
            if (named) item->variantName = json::optionalText(v.name);
            item->sku = json::optionalText(v.sku);
            item->barcode = json::optionalText(v.barcode);
            item->category = category;
            item->imageUrl = image;
            item->isService = service;
            // Each variant takes its own slice of the shared list: with two locations for the
            // first variant and one for the second, the slices are 0 to 2 and 2 to 3.
            item->stock = StockMap::fromEntries(
                std::vector<StockMap::Entry>(stock_.begin() + qsizetype(v.stockFrom), stock_.begin() + qsizetype(v.stockTo)));
            out.append(std::move(item));
        }
    }

private:
    void variant(VariantFields& v)
    {
        v.object = s_.members([&](std::string_view key) {
            switch (key.size()) {
            case 2:
                if (is(key, "id")) v.id = s_.value();
                break;
            case 3:
                if (is(key, "sku")) v.sku = s_.value();
                break;
            case 4:
                if (is(key, "name")) v.name = s_.value();
                break;
            case 5:
                if (is(key, "price")) v.price = s_.value();
                break;
            case 7:
                if (is(key, "barcode")) v.barcode = s_.value();
                break;
            case 8:
                if (is(key, "isActive")) v.inactive = s_.value().kind == Span::False;
                break;
            case 9:
                if (is(key, "inventory")) inventory(v);
                break;
            }
        });
    }

    // Collects the variant's stock at the end of the shared list. A repeated inventory key opens a
    // new, empty range there, so the entries of the earlier one no longer count.
    void inventory(VariantFields& v)
    {
        // A later entry of a location replaces an earlier one.
        v.stockFrom = v.stockTo = stock_.size();
        s_.elements([&] {
            Span location, quantity;
            s_.members([&](std::string_view k) {
                if (is(k, "locationId")) location = s_.value();
                else if (is(k, "quantity")) quantity = s_.value();
            });
            if (location.nullOrAbsent()) return;
            QString at = pool_.of(location);
            const double value = json::number(quantity);
            // The search starts at this variant's first entry, so the same location in another
            // variant is left alone. Entries A=3, B=1, A=5 end as A=5, B=1.
            for (size_t i = v.stockFrom; i < stock_.size(); ++i) {
                if (stock_[i].first == at) {
                    stock_[i].second = value;
                    return;
                }
            }
            stock_.emplace_back(std::move(at), value);
            v.stockTo = stock_.size();
        });
    }

    Scanner& s_;
    // Each run has a reader of its own, so the pool and the blocks need no lock; a text is held
    // once per run.
    TextPool pool_;
    ItemBlocks blocks_;
    std::vector<VariantFields> variants_;  // of the record being read
    std::vector<StockMap::Entry> stock_;   // the stock entries of its variants
};

// The items of the product records of the list, `enclosing` containers deep,
// appended to out, each with its search text; alongside() is done at the
// same time, on this thread or another. False when the list does not hold
// valid values.
template <typename Alongside>
bool readProducts(const json::ListRuns& list, int enclosing, QList<ItemPtr>& out, Alongside&& alongside)
{
    const size_t runs = list.size();
    std::vector<QList<ItemPtr>> items(runs);
    // Not a vector of bool: its elements share bytes, and runs finishing on different threads
    // would overwrite each other's marks.
    std::vector<char> valid(runs, 0);
    auto readRun = [&](size_t i) {
        const auto [from, to] = list.run(i);
        // From the comma or bracket before the run, so that the scanner
        // takes no mark at its start for a byte order mark.
        Scanner s(from - 1, to);
        s.jumpTo(from);
        ProductReader reader(s);
        // The list itself is one more container: the depth is 2 inside the catalog's object and 1
        // for a list on its own.
        valid[i] = s.run(enclosing + 1, [&] { reader.product(items[i]); });
        for (const ItemPtr& item : std::as_const(items[i])) item->haystack();
    };
    // The work alongside first: it is one piece, the runs are many.
    inParts(qsizetype(runs) + 1, [&](qsizetype i) {
        // Part 0 is the work alongside and part i reads run i - 1, so three runs make four parts.
        // The parts use locals by reference, so all must be done before this function goes on.
        if (i == 0) alongside();
        else readRun(size_t(i - 1));
    });
    // Every run is checked before anything is appended, so a broken one leaves out untouched. The
    // items follow the order of the list, whichever run finished first.
    qsizetype count = 0;
    for (size_t i = 0; i < runs; ++i) {
        if (!valid[i]) return false;
        count += items[i].size();
    }
    out.reserve(out.size() + count);
    for (QList<ItemPtr>& run : items) out.append(std::move(run));
    return true;
}

// Wraps the bytes without copying them, so the result may be used only while the text lives.
QByteArray bytesOf(const Span& span) { return QByteArray::fromRawData(span.begin, span.end - span.begin); }

// A missing member or one that is not a list gives an empty list; elements that are not objects
// are dropped.
QList<QJsonObject> objectsOfSpan(const Span& span)
{
    QList<QJsonObject> out;
    if (span.kind != Span::List) return out;
    const QJsonArray list = QJsonDocument::fromJson(bytesOf(span)).array();
    out.reserve(list.size());
    for (const QJsonValue& element : list)
        if (element.isObject()) out.append(element.toObject());
    return out;
}

QJsonObject objectOfSpan(const Span& span)
{
    if (span.kind != Span::Object) return {};
    return QJsonDocument::fromJson(bytesOf(span)).object();
}

}  // namespace

// Gives a copy of the document with another shift, which must be a complete JSON value since it
// goes in unchecked. In {"shift":null} the value lies at 9 to 13; replaced by {} it ends at 11,
// and products behind it move back by 2.
CatalogText CatalogText::withShift(const QByteArray& shift) const
{
    CatalogText out;
    if (shiftFrom >= 0) {
        out.text = text.first(shiftFrom) + shift + text.sliced(shiftTo);
        out.shiftFrom = shiftFrom;
    } else {
        // After the opening brace (the document is an object).
        const qsizetype brace = text.indexOf('{');
        // A comma is needed just when other members follow; in an empty object it would make the
        // JSON invalid.
        const bool empty = QByteArrayView(text).sliced(brace + 1).trimmed().startsWith('}');
        const QByteArray member = QByteArrayLiteral("\"shift\":") + shift + (empty ? QByteArray() : QByteArrayLiteral(","));
        out.text = text.first(brace + 1) + member + text.sliced(brace + 1);
        // The 8 is the length of the quoted name with its colon.
        out.shiftFrom = brace + 1 + 8;
    }
    out.shiftTo = out.shiftFrom + shift.size();
    const qsizetype delta = out.text.size() - text.size();
    // Products move when they lie behind the old shift, or whenever the member is newly put in
    // front. In {"products":[]} they lie at 12 to 14; inserting "shift":{}, adds 11 bytes and
    // makes that 23 to 25.
    const bool productsAfter = productsFrom >= (shiftFrom >= 0 ? shiftTo : 0) && productsTo > productsFrom;
    out.productsFrom = productsAfter ? productsFrom + delta : productsFrom;
    out.productsTo = productsAfter ? productsTo + delta : productsTo;
    return out;
}

std::optional<CatalogContent> readCatalog(QByteArray text)
{
    CatalogContent content;
    content.source.text = std::move(text);
    // Taken after the move, from the array that content keeps, because every span and run below
    // points into it.
    const char* base = content.source.text.constData();
    const char* textEnd = base + content.source.text.size();
    Scanner s(base, textEnd);
    // The product list is only cut here: its runs are read once the other
    // members are found, together with them.
    std::optional<json::ListRuns> products;
    std::vector<json::ListRuns> earlier;  // of a name given twice: checked, not kept
    Span methods, locations, customers, bouquets, settings, shift, synced, owner;
    const bool object = s.members([&](std::string_view key) {
        if (key == "products") {
            const bool list = s.next() == Span::List;
            const char* from = s.here();
            // The last list counts, and reset() makes that hold for a later value of another kind
            // too: a null after a list leaves no products.
            if (products) earlier.push_back(*products);
            products.reset();
            if (list) {
                // The cut gives the list's end, so the scanner can jump over it unread. Without an
                // end there is nowhere to go on from, and the whole read is failed.
                products = json::cutList(from, textEnd);
                if (products) s.jumpTo(products->end);
                else s.fail();
            } else {
                s.value();
            }
            content.source.productsFrom = from - base;
            content.source.productsTo = s.here() - base;
        } else if (key == "shift") {
            shift = s.value();
        } else if (key == "paymentMethods") methods = s.value();
        else if (key == "locations") locations = s.value();
        else if (key == "customers") customers = s.value();
        else if (key == "bouquets") bouquets = s.value();
        else if (key == "orgSettings") settings = s.value();
        else if (key == "syncedAt") synced = s.value();
        else if (key == "owner") owner = s.value();
    });
    if (!object || !s.finish()) return std::nullopt;

    // May run on another thread while the products are read, so it must write only to members of
    // content which that reading does not touch.
    const auto readOthers = [&] {
        content.paymentMethods = objectsOfSpan(methods);
        content.locations = objectsOfSpan(locations);
        content.customers = objectsOfSpan(customers);
        content.bouquets = objectsOfSpan(bouquets);
        content.orgSettings = objectOfSpan(settings);
        if (shift.kind == Span::Object) content.shift = objectOfSpan(shift);
        if (synced.kind == Span::Text) content.syncedAt = QDateTime::fromString(json::text(synced), Qt::ISODateWithMs);
        content.owner = objectOfSpan(owner);
    };
    for (const json::ListRuns& list : earlier) {
        QList<ItemPtr> dropped;
        if (!readProducts(list, 1, dropped, [] {})) return std::nullopt;
    }
    if (products) {
        if (!readProducts(*products, 1, content.items, readOthers)) return std::nullopt;
    } else {
        readOthers();
    }
    // Kept as offsets, which stay right when the text is copied or moved, unlike the span's
    // pointers.
    if (shift.present()) {
        content.source.shiftFrom = shift.begin - base;
        content.source.shiftTo = shift.end - base;
    }
    return content;
}

// Reads a product list that stands alone, with nothing after it. When it returns false, out has
// the length it came with.
bool appendItemsOfList(QByteArrayView products, QList<ItemPtr>& out)
{
    const qsizetype before = out.size();
    Scanner s(products.data(), products.data() + products.size());
    if (s.next() == Span::List) {
        const std::optional<json::ListRuns> list = json::cutList(s.here(), products.data() + products.size());
        if (list) {
            s.jumpTo(list->end);
            if (s.finish() && readProducts(*list, 0, out, [] {})) return true;
        }
    }
    out.resize(before);
    return false;
}

// Gives the records as they stand, inactive ones included, where appendItemsOfList makes items of
// them. A text that is not a valid list gives an empty result, not an error.
QList<QJsonObject> recordsOfList(QByteArrayView products)
{
    QList<QJsonObject> out;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromRawData(products.data(), products.size())).array();
    out.reserve(list.size());
    for (const QJsonValue& element : list)
        if (element.isObject()) out.append(element.toObject());
    return out;
}

// The parts must be complete JSON values, as they are joined unchecked: an empty one would leave a
// name without a value. The ranges noted on the way let withShift work on the result without
// reading it first.
CatalogText composeCatalog(const CatalogParts& parts)
{
    CatalogText out;
    QByteArray& t = out.text;
    // The names and punctuation take 114 bytes, so with 160 to spare no append has to enlarge the
    // text.
    t.reserve(parts.products.size() + parts.paymentMethods.size() + parts.locations.size() + parts.customers.size()
              + parts.bouquets.size() + parts.orgSettings.size() + parts.shift.size() + parts.syncedAt.size()
              + parts.owner.size() + 160);
    t.append("{\"products\":");
    out.productsFrom = t.size();
    t.append(parts.products);
    out.productsTo = t.size();
    t.append(",\"paymentMethods\":").append(parts.paymentMethods);
    t.append(",\"locations\":").append(parts.locations);
    t.append(",\"customers\":").append(parts.customers);
    t.append(",\"bouquets\":").append(parts.bouquets);
    t.append(",\"orgSettings\":").append(parts.orgSettings);
    t.append(",\"shift\":");
    out.shiftFrom = t.size();
    t.append(parts.shift);
    out.shiftTo = t.size();
    t.append(",\"syncedAt\":").append(parts.syncedAt);
    t.append(",\"owner\":").append(parts.owner);
    t.append('}');
    return out;
}

}  // namespace core
