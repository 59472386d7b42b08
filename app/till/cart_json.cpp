// The cart's JSON forms: the sale body for the store, the held-cart map in
// which the till and the held sales keep a cart, and its reader.

#include "till/cart.h"

#include "core/json_util.h"
#include "core/store_json.h"

namespace till {

namespace {

// Gives none for a number, null or missing key rather than converting it, so an optional field
// stays unset instead of holding an empty string.
std::optional<QString> textIfText(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    return std::nullopt;
}

// Absent and null both mean that no override is set. A stored 0 comes back as an override of 0,
// which is not the same as none.
std::optional<double> numberOrNone(const QJsonObject& map, const QString& key)
{
    const QJsonValue value = map.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return cartAmount(core::asNum(value));
}

QJsonObject pinsToJson(const Cart::GroupPrices& pins)
{
    QJsonObject out;
    for (auto it = pins.cbegin(); it != pins.cend(); ++it) out.insert(it.key(), it.value());
    return out;
}

}  // namespace

// ---- BouquetPart -----------------------------------------------------------

QJsonObject BouquetPart::toJson() const
{
    // A missing variant name is written as null while a missing image is left out; fromJson()
    // reads both back as none, because textIfText() accepts strings only.
    QJsonObject out{
        {QStringLiteral("variantId"), variantId},
        {QStringLiteral("name"), name},
        {QStringLiteral("variantName"), variantName ? QJsonValue(*variantName) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("originalQty"), originalQty},
        {QStringLiteral("unitPrice"), unitPrice},
    };
    if (imageUrl) out.insert(QStringLiteral("imageUrl"), *imageUrl);
    return out;
}

BouquetPart BouquetPart::fromJson(const QJsonObject& map)
{
    BouquetPart part;
    part.variantId = core::jsonText(map.value(QStringLiteral("variantId")));
    QJsonValue name = map.value(QStringLiteral("name"));
    if (name.isUndefined() || name.isNull()) name = map.value(QStringLiteral("productName"));
    part.name = core::jsonText(name);
    part.variantName = textIfText(map.value(QStringLiteral("variantName")));
    part.quantity = cartQuantity(core::asNum(map.value(QStringLiteral("quantity"))));
    // The test is for the key, not its value. A recipe entry with quantity 3 and no originalQty
    // becomes 3 of 3, hence unedited, while a held stem with originalQty 0 keeps that 0 and still
    // counts as added at the till.
    part.originalQty = map.contains(QStringLiteral("originalQty"))
                           ? cartQuantity(core::asNum(map.value(QStringLiteral("originalQty"))))
                           : part.quantity;
    // A stored unitPrice of 0 is kept as a free stem; "price" is read only when the unitPrice key
    // is absent.
    part.unitPrice = cartAmount(map.contains(QStringLiteral("unitPrice")) ? core::asNum(map.value(QStringLiteral("unitPrice")))
                                                                          : core::asNum(map.value(QStringLiteral("price"))));
    part.imageUrl = textIfText(map.value(QStringLiteral("imageUrl")));
    return part;
}

// ---- Sale body -------------------------------------------------------------

QJsonObject Cart::toPayload(const QString& locationId, const QJsonArray& payments,
                            const std::optional<QString>& note,
                            const QHash<QString, QString>& listingVariants) const
{
    // The items are built in two passes: first one entry for each line sold, then the stock
    // corrections for edited bouquets.
    QJsonArray items;
    for (const CartLinePtr& line : lines_) {
        // A bouquet's own item carries a synthetic variant id, so the assembled variant comes from
        // listingVariants. A listing missing from that hash would yield an empty id, which is why
        // the caller must fill it for every bouquet first.
        QJsonObject entry{
            {QStringLiteral("variantId"),
             line->isBouquet() ? listingVariants.value(*line->listingId) : line->item->variantId},
            {QStringLiteral("quantity"), line->quantity},
            {QStringLiteral("unitPrice"), line->unitPrice},
            {QStringLiteral("discount"), 0},
        };
        if (line->group) entry.insert(QStringLiteral("groupLabel"), *line->group);
        // The composition describes one bouquet, so its quantities are not multiplied by the
        // line's, and stems reduced to 0 are left out. Reading parts here relies on partsEdited()
        // being true only when the line has stems.
        if (line->isBouquet() && line->partsEdited()) {
            QJsonArray composition;
            for (const BouquetPartPtr& part : std::as_const(*line->parts))
                if (part->quantity > 0)
                    composition.append(QJsonObject{{QStringLiteral("variantId"), part->variantId},
                                                   {QStringLiteral("quantity"), part->quantity}});
            entry.insert(QStringLiteral("composition"), composition);
        }
        items.append(entry);
    }
    // Stems taken out of or added to a bouquet move stock of their own.
    for (const CartLinePtr& line : lines_) {
        if (!line->isBouquet() || !line->parts) continue;
        for (const BouquetPartPtr& part : std::as_const(*line->parts)) {
            // Positive means more stems used than the recipe asked for. With 5 asked, 7 used and 2
            // bouquets, d is 4; with 3 used it is -4. A stem added at the till has originalQty 0,
            // so all of it counts.
            const double d = (part->quantity - part->originalQty) * line->quantity;
            if (d == 0) continue;
            // The price is 0 because the bouquet's line already carries the money; this entry only
            // moves stock.
            items.append(QJsonObject{
                {QStringLiteral("variantId"), part->variantId},
                {QStringLiteral("quantity"), d},
                {QStringLiteral("unitPrice"), 0},
                {QStringLiteral("discount"), 0},
                {QStringLiteral("stockAdjustment"), true},
            });
        }
    }

    // Taken once, so the discount and the custom total below come from the same pass over the
    // lines.
    const CartTotals t = totals();
    QJsonObject body{
        {QStringLiteral("locationId"), locationId},
        {QStringLiteral("items"), items},
        {QStringLiteral("payments"), payments},
    };
    // A customer without an id adds no key, since inserting an undefined value into a QJsonObject
    // removes the key.
    if (customer_) body.insert(QStringLiteral("customerId"), customer_->value(QStringLiteral("id")));
    // Order and personal discount go out as one amount, with any percentage already worked out.
    if (t.discount > 0) body.insert(QStringLiteral("discount"), t.discount);
    if (t.submittedCustomTotal) body.insert(QStringLiteral("customTotal"), *t.submittedCustomTotal);
    if (!groupPrices_.isEmpty()) body.insert(QStringLiteral("groupPrices"), pinsToJson(groupPrices_));

    // Blank notes are skipped, but the others keep their text untrimmed, the cart's own note
    // first.
    QStringList notes;
    if (!notes_.trimmed().isEmpty()) notes << notes_;
    if (note && !note->trimmed().isEmpty()) notes << *note;
    if (!notes.isEmpty()) body.insert(QStringLiteral("notes"), notes.join(QLatin1Char('\n')));
    return body;
}

// ---- Held-cart map ---------------------------------------------------------

QJsonObject Cart::toHeld() const
{
    QJsonArray lines;
    for (const CartLinePtr& line : lines_) {
        QJsonObject entry{
            {QStringLiteral("variantId"), line->item->variantId},
            {QStringLiteral("productId"), line->item->productId},
            {QStringLiteral("name"), line->item->name},
            {QStringLiteral("quantity"), line->quantity},
            {QStringLiteral("unitPrice"), line->unitPrice},
        };
        if (line->item->variantName) entry.insert(QStringLiteral("variantName"), *line->item->variantName);
        if (line->group) entry.insert(QStringLiteral("group"), *line->group);
        // The listingId key is what makes restore() rebuild a bouquet rather than look up a
        // variant.
        if (line->isBouquet()) {
            entry.insert(QStringLiteral("listingId"), *line->listingId);
            QJsonArray parts;
            if (line->parts)
                for (const BouquetPartPtr& part : std::as_const(*line->parts)) parts.append(part->toJson());
            entry.insert(QStringLiteral("parts"), parts);
        }
        lines.append(entry);
    }
    // The discount is kept as entered, not as an amount, so the restored cart can work out its
    // figures again. The total is for whoever lists the held sale; restore() does not read it.
    QJsonObject map{
        {QStringLiteral("lines"), lines},
        {QStringLiteral("discountInput"), discountInput_},
        {QStringLiteral("discountIsPercent"), discountIsPercent_},
        {QStringLiteral("customer"), customer_ ? QJsonValue(*customer_) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("total"), total()},
    };
    if (!groupPrices_.isEmpty()) map.insert(QStringLiteral("groupPrices"), pinsToJson(groupPrices_));
    if (customTotal_) map.insert(QStringLiteral("customTotal"), *customTotal_);
    if (finalTotal_) map.insert(QStringLiteral("finalTotal"), *finalTotal_);
    if (!notes_.isEmpty()) map.insert(QStringLiteral("notes"), notes_);
    return map;
}

int Cart::restore(const QJsonObject& map, const VariantLookup& lookup)
{
    // A refusal returns 0, just as a complete restore does, and leaves the cart untouched.
    if (refuseWhileLocked()) return 0;
    // Old pricing has to go first: the pins read further down are inserted one by one and would
    // otherwise mix with those of the previous sale.
    lines_.clear();
    resetKnobs();

    int dropped = 0;
    const QJsonArray lines = map.value(QStringLiteral("lines")).toArray();
    for (const QJsonValue& value : lines) {
        const QJsonObject entry = value.toObject();
        std::optional<QString> group = textIfText(entry.value(QStringLiteral("group")));
        // Held sales of other tills and files on disk pass the same bounds as
        // typed edits: no negative line, no stock counted back.
        const double quantity = cartQuantity(core::asNum(entry.value(QStringLiteral("quantity"))));
        const double unitPrice = cartAmount(core::asNum(entry.value(QStringLiteral("unitPrice"))));
        // Counts as dropped for plain lines and bouquets alike.
        if (!(quantity > 0)) {
            ++dropped;
            continue;
        }
        const QJsonValue listing = entry.value(QStringLiteral("listingId"));
        auto line = std::make_shared<CartLine>();
        line->quantity = quantity;
        line->unitPrice = unitPrice;
        line->group = std::move(group);
        if (listing.isUndefined() || listing.isNull()) {
            // Without a lookup every plain line is dropped. The item is the one lookup gives now,
            // while the line keeps its saved price.
            core::ItemPtr item = lookup ? lookup(core::jsonText(entry.value(QStringLiteral("variantId")))) : nullptr;
            if (!item) {
                ++dropped;
                continue;
            }
            line->item = std::move(item);
        } else {
            const QString listingId = core::jsonText(listing);
            // A bouquet needs no lookup: its item is rebuilt from the saved name and price, and
            // the price is not recomputed from the stems.
            line->item = bouquetItem(listingId, core::jsonText(entry.value(QStringLiteral("name"))), unitPrice,
                                     std::nullopt);
            line->listingId = listingId;
            QList<BouquetPartPtr> parts;
            for (const QJsonValue& p : entry.value(QStringLiteral("parts")).toArray())
                parts.append(std::make_shared<BouquetPart>(BouquetPart::fromJson(p.toObject())));
            line->parts = std::move(parts);
        }
        lines_.append(std::move(line));
    }

    // A map saved with no lines at all does not stop here, so its customer, discount and notes
    // still come back.
    if (lines_.isEmpty() && !lines.isEmpty()) {
        // Every line was left out: nothing of that sale comes back, neither
        // its customer nor its prices.
        customer_.reset();
        notes_.clear();
        notify();
        return dropped;
    }
    const QJsonValue customer = map.value(QStringLiteral("customer"));
    customer_ = customer.isObject() ? std::optional<QJsonObject>(customer.toObject()) : std::nullopt;
    discountIsPercent_ = map.value(QStringLiteral("discountIsPercent")) == QJsonValue(true);
    discountInput_ = cartAmount(core::asNum(map.value(QStringLiteral("discountInput"))));
    const QJsonValue pins = map.value(QStringLiteral("groupPrices"));
    if (pins.isObject()) {
        const QJsonObject object = pins.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) groupPrices_.insert(it.key(), cartAmount(core::asNum(it.value())));
    }
    // The fields are set directly because setCustomTotal() and setFinalTotal() drop a value equal
    // to the current figure.
    customTotal_ = numberOrNone(map, QStringLiteral("customTotal"));
    finalTotal_ = numberOrNone(map, QStringLiteral("finalTotal"));
    notes_ = core::jsonText(map.value(QStringLiteral("notes")));
    // The active group is not stored, so the last one to appear is chosen: lines in A, B, A give
    // groups A, B and make B active.
    const QStringList all = groups();
    activeGroup_ = all.isEmpty() ? std::nullopt : std::optional<QString>(all.last());
    notify();
    return dropped;
}

}  // namespace till
