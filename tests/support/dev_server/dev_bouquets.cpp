// The bouquets' paths on the development server: storefront listings with
// their recipes and photos, ready bouquets (composite products assembled from
// the stems' stock, kept among the products so that the till sells them) and
// the AI-generated bouquets of orders.
//
// Listings are kept under "bouquetListings" ({"recipe": [{variantId,
// quantity}]}; the seeded ones may name their lines "items"), generated
// bouquets under "generatedBouquets" (with the "orderId" they belong to).

#include "dev_api.h"
#include "dev_values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace testsupport {

namespace {

// Each handler reads and writes the caller's shop rows in place through rowsOf, so a change made
// by one request is what the next one sees. The paths that build or restock bouquets share one
// order: turn the recipe into lines, let shortages refuse them, take the stems, and only then add
// the pieces. Ready bouquets are ordinary product rows with one variant, whose inventory counts
// the pieces. Stored rows stay raw, and readyOut and listingOut work out names, prices, stock and
// status afresh for each answer.
const QString kListings = QStringLiteral("bouquetListings");
const QString kProducts = QStringLiteral("products");
const QString kGenerated = QStringLiteral("generatedBouquets");

// Ids may be JSON numbers or strings, and comparing them as text lets 12 match "12". The qint64
// step keeps long ids whole, since QString::number on a double would turn 1234567 into
// "1.23457e+06". Null, missing and other kinds give an empty string.
QString textOf(const QJsonValue& v)
{
    if (v.isDouble()) return QString::number(qint64(v.toDouble()));
    return v.toString();
}

// The pointer leads into the list itself, so a write through it changes the stored row. It holds
// only until the list grows or shrinks, so look the row up again after such a change. Null means
// no row has the id.
QJsonObject* findRow(QList<QJsonObject>& rows, const QString& id)
{
    for (QJsonObject& r : rows)
        if (textOf(r.value(QStringLiteral("id"))) == id) return &r;
    return nullptr;
}

// Ready bouquets share the list with everything else the shop sells, so a handler that finds a row
// by id must ask this too; otherwise the id of a plain product would be treated as a bouquet.
bool isComposite(const QJsonObject& p) { return p.value(QStringLiteral("productType")).toString() == QLatin1String("composite"); }

// A catalog variant with its product.
struct Stem {
    // Both objects are copies taken at lookup time. Changing them does not touch the shop, and
    // they do not follow later stock moves; moveStock is the way to write.
    QJsonObject product;
    QJsonObject variant;
    // While this is false both objects are empty, so names and prices read from them come out
    // undefined and stock sums to 0. Callers that must refuse unknown ids have to check it.
    bool found = false;
};

// Searches every product's variants in turn and stops at the first match, so variant ids have to
// be unique across the whole shop and not just within a product.
Stem stemOf(const QList<QJsonObject>& products, const QString& variantId)
{
    for (const QJsonObject& p : products) {
        for (const QJsonValue& v : p.value(QStringLiteral("variants")).toArray())
            if (textOf(v.toObject().value(QStringLiteral("id"))) == variantId) return {p, v.toObject(), true};
    }
    return {};
}

// An empty location means all locations together: entries of 3 and 4 pieces give 7, while naming
// the first location gives 3. A variant without inventory has 0.
double stockIn(const QJsonObject& variant, const QString& location)
{
    double sum = 0;
    for (const QJsonValue& e : variant.value(QStringLiteral("inventory")).toArray()) {
        const QJsonObject entry = e.toObject();
        if (location.isEmpty() || textOf(entry.value(QStringLiteral("locationId"))) == location)
            sum += numberOf(entry.value(QStringLiteral("quantity")));
    }
    return sum;
}

// Adds `delta` to a variant's stock at a location (an entry is made when missing).
void moveStock(QList<QJsonObject>& products, const QString& variantId, const QString& location, double delta)
{
    for (QJsonObject& p : products) {
        // Qt's JSON getters return copies, so a change deep inside has to be put back level by
        // level: entry into inventory, inventory into variant, variant into variants, variants
        // into the product. Leaving out one step would lose the move without any error.
        QJsonArray variants = p.value(QStringLiteral("variants")).toArray();
        for (qsizetype i = 0; i < variants.size(); ++i) {
            QJsonObject variant = variants.at(i).toObject();
            if (textOf(variant.value(QStringLiteral("id"))) != variantId) continue;
            QJsonArray inventory = variant.value(QStringLiteral("inventory")).toArray();
            bool found = false;
            for (qsizetype k = 0; k < inventory.size(); ++k) {
                QJsonObject e = inventory.at(k).toObject();
                // Only the first entry of the location is changed, since the loop stops there.
                // This relies on one entry per location.
                if (textOf(e.value(QStringLiteral("locationId"))) != location) continue;
                e.insert(QStringLiteral("quantity"), numberOf(e.value(QStringLiteral("quantity"))) + delta);
                inventory.replace(k, e);
                found = true;
                break;
            }
            // The new entry starts at `delta` itself, as if the stock had been 0 before. There is
            // no lower limit here or above, so callers that take stock must check it first.
            if (!found) inventory.append(QJsonObject{{QStringLiteral("locationId"), location}, {QStringLiteral("quantity"), delta}});
            variant.insert(QStringLiteral("inventory"), inventory);
            variants.replace(i, variant);
            p.insert(QStringLiteral("variants"), variants);
            // Variant ids are taken as unique, so the search ends with the first match. When no
            // variant matches, the function falls through and changes nothing, without telling the
            // caller.
            return;
        }
    }
}

// The recipe of a stored listing: "recipe", or the seeded "items".
QJsonArray recipeOf(const QJsonObject& listing)
{
    const QJsonValue recipe = listing.value(QStringLiteral("recipe"));
    // The test is for an array and not for a filled one: a saved empty "recipe" counts as the
    // recipe and does not bring the seeded "items" back.
    return recipe.isArray() ? recipe.toArray() : listing.value(QStringLiteral("items")).toArray();
}

// {variantId, quantity} lines -> the stems they take per bouquet.
QList<QPair<QString, double>> linesOf(const QJsonArray& lines)
{
    QList<QPair<QString, double>> out;
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        // Order is kept and nothing is merged or dropped: a line without a variantId stays in with
        // an empty id, which no ordinary variant matches, so shortages then reports it as unknown.
        out.append({textOf(line.value(QStringLiteral("variantId"))), numberOf(line.value(QStringLiteral("quantity")))});
    }
    return out;
}

}  // namespace

void installBouquetsRoutes(DevApi& api)
{
    // The handlers run after this function has returned, so they hold this pointer and copies of
    // the helper lambdas instead of references to locals. The DevApi must outlive its routes.
    DevApi* self = &api;
    const auto notFound = [] { return DevApi::error(404, QStringLiteral("Not found")); };
    const auto forbidden = [] { return DevApi::error(403, QStringLiteral("Forbidden")); };
    // The caller's location: the body's or query's "locationId", else the shop's first.
    const auto locationOf = [self](const DevApi::Call& c) {
        QString id = textOf(c.body.value(QStringLiteral("locationId")));
        if (id.isEmpty()) id = c.query(QStringLiteral("locationId"));
        // A shop without locations leaves the id empty, which stockIn reads as "all locations".
        if (id.isEmpty()) {
            const QList<QJsonObject> locations = self->rows(c.orgId, QStringLiteral("locations"));
            if (!locations.isEmpty()) id = textOf(locations.first().value(QStringLiteral("id")));
        }
        return id;
    };

    // The stems that `copies` bouquets of these lines lack at the location:
    // a message naming them, empty when everything is there.
    const auto shortages = [self](const QString& org, const QList<QPair<QString, double>>& lines, double copies,
                                  const QString& location) {
        QStringList missing;
        // Nothing is written in this helper. It is the check that has to pass before takeStems,
        // which does not look at the amounts itself.
        const QList<QJsonObject>& products = self->rowsOf(org, kProducts);
        for (const auto& [variantId, qty] : lines) {
            const Stem stem = stemOf(products, variantId);
            if (!stem.found) {
                // Unknown ids are collected with the shortages and do not end the check, so one
                // answer names everything that is wrong with the recipe.
                missing << QStringLiteral("unknown item %1").arg(variantId);
                continue;
            }
            // Services, such as wrapping or delivery work, have no stock to run out of; takeStems
            // skips them by the same test, and the two must stay in step.
            if (stem.product.value(QStringLiteral("isService")).toBool()) continue;
            const double have = stockIn(stem.variant, location);
            // Line quantities are per bouquet. With 3 stems in the recipe and 2 copies the need is
            // 6, so a stock of 5 gives "need 6, have 5", while a stock of exactly 6 passes.
            const double need = qty * copies;
            if (have < need) {
                QString name = stem.product.value(QStringLiteral("name")).toString();
                const QString variant = stem.variant.value(QStringLiteral("name")).toString();
                // "Default" is the name makeComposite gives to a sole variant and tells the user
                // nothing, so only real variant names are added after the product's.
                if (!variant.isEmpty() && variant != QLatin1String("Default")) name += QStringLiteral(", ") + variant;
                missing << QStringLiteral("%1: need %2, have %3").arg(name).arg(need).arg(have);
            }
        }
        // An empty string is the go-ahead. Callers send a filled one back as the 422 message and
        // must not touch the stock then.
        return missing.isEmpty() ? QString() : QStringLiteral("Not enough stock: ") + missing.join(QStringLiteral("; "));
    };
    const auto takeStems = [self](const QString& org, const QList<QPair<QString, double>>& lines, double copies,
                                  const QString& location) {
        // This has to be a reference: with a copy of the list moveStock would change the copy and
        // the shop's stock would stay as it was.
        QList<QJsonObject>& products = self->rowsOf(org, kProducts);
        for (const auto& [variantId, qty] : lines) {
            const Stem stem = stemOf(products, variantId);
            if (!stem.found || stem.product.value(QStringLiteral("isService")).toBool()) continue;
            // The minus sign makes it a withdrawal: 3 stems for 2 copies moves -6. Call it only
            // after shortages came back empty for the same lines, copies and location, or the
            // stock can fall below zero.
            moveStock(products, variantId, location, -qty * copies);
        }
    };

    // A new composite product holding `copies` pieces at the location.
    const auto makeComposite = [self](const QString& org, const QString& name, double price,
                                      const QList<QPair<QString, double>>& lines, double copies, const QString& location,
                                      const QString& listingId) {
        // Components keep the amounts for one bouquet and are not multiplied by `copies`.
        // Restocking multiplies them again and disassembling gives back exactly one set, so
        // storing totals here would break both.
        QJsonArray components;
        for (const auto& [variantId, qty] : lines)
            components.append(QJsonObject{{QStringLiteral("variantId"), variantId}, {QStringLiteral("quantity"), qty}});
        const QString id = self->newId(QStringLiteral("bq"));
        // The row has the same shape as a plain product, with its pieces in the inventory of a
        // single variant. The other handlers read variants.first() without looking further, so a
        // composite must always have that one variant.
        QJsonObject product{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("productType"), QStringLiteral("composite")},
            {QStringLiteral("isActive"), true},
            {QStringLiteral("isService"), false},
            {QStringLiteral("hasVariants"), false},
            {QStringLiteral("status"), QStringLiteral("available")},
            {QStringLiteral("locationId"), location},
            {QStringLiteral("components"), components},
            {QStringLiteral("category"), QJsonObject{{QStringLiteral("id"), QStringLiteral("cat-bouquets")},
                                                     {QStringLiteral("name"), QStringLiteral("Bouquets")}}},
            {QStringLiteral("images"), QJsonArray()},
            {QStringLiteral("imageUrl"), QJsonValue(QJsonValue::Null)},
            {QStringLiteral("createdAt"), self->stamp()},
            {QStringLiteral("variants"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), self->newId(QStringLiteral("bqv"))},
                                    {QStringLiteral("name"), QStringLiteral("Default")},
                                    {QStringLiteral("price"), price},
                                    {QStringLiteral("isActive"), true},
                                    {QStringLiteral("inventory"),
                                     QJsonArray{QJsonObject{{QStringLiteral("locationId"), location},
                                                            {QStringLiteral("quantity"), copies}}}}}}}};
        // This link is how ensure-assembled finds pieces made earlier from a listing. Bouquets put
        // together by hand or from a generated one pass an empty id and are never picked there.
        if (!listingId.isEmpty()) product.insert(QStringLiteral("listingId"), listingId);
        // Appending can move the list's rows in memory, so pointers from findRow into the products
        // are no longer valid after this call. The caller gets a copy, which is enough to read the
        // new ids from.
        self->rowsOf(org, kProducts).append(product);
        return product;
    };

    // The ready-bouquet record of a composite product.
    const auto readyOut = [self](const QString& org, const QJsonObject& p) {
        const QList<QJsonObject>& products = self->rowsOf(org, kProducts);
        // Stock of the components is shown for the place the bouquet was made at, not for the
        // location of the request.
        const QString location = textOf(p.value(QStringLiteral("locationId")));
        const QJsonObject variant = p.value(QStringLiteral("variants")).toArray().first().toObject();
        // Pieces are counted over all locations, so a bouquet restocked elsewhere still shows as
        // in stock.
        const double stock = stockIn(variant, QString());
        QJsonArray components;
        for (const auto& [variantId, qty] : linesOf(p.value(QStringLiteral("components")).toArray())) {
            const Stem stem = stemOf(products, variantId);
            const QString variantName = stem.variant.value(QStringLiteral("name")).toString();
            // A variant name is only worth showing when the product offers a choice, so with a
            // single variant the field is null.
            const bool several = stem.product.value(QStringLiteral("variants")).toArray().size() > 1;
            components.append(QJsonObject{
                {QStringLiteral("productId"), stem.product.value(QStringLiteral("id"))},
                {QStringLiteral("variantId"), variantId},
                {QStringLiteral("name"), stem.product.value(QStringLiteral("name"))},
                {QStringLiteral("variantName"), several ? QJsonValue(variantName) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("quantity"), qty},
                {QStringLiteral("price"), stem.variant.value(QStringLiteral("price"))},
                {QStringLiteral("stock"), stockIn(stem.variant, location)},
                {QStringLiteral("imageUrl"), stem.product.value(QStringLiteral("imageUrl"))},
                {QStringLiteral("isService"), stem.product.value(QStringLiteral("isService")).toBool()}});
        }
        QString status = p.value(QStringLiteral("status")).toString();
        // Only "written_off" is taken from the stored row; the rest follows from the pieces. At 0
        // pieces the bouquet reads as sold, and a restock makes it available again without anyone
        // updating the stored status.
        if (status != QLatin1String("written_off")) status = stock > 0 ? QStringLiteral("available") : QStringLiteral("sold");
        return QJsonObject{{QStringLiteral("id"), p.value(QStringLiteral("id"))},
                           {QStringLiteral("variantId"), variant.value(QStringLiteral("id"))},
                           {QStringLiteral("name"), p.value(QStringLiteral("name"))},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("price"), variant.value(QStringLiteral("price"))},
                           {QStringLiteral("stock"), stock},
                           {QStringLiteral("category"), p.value(QStringLiteral("category")).toObject().value(QStringLiteral("name"))},
                           {QStringLiteral("createdAt"), p.value(QStringLiteral("createdAt"))},
                           {QStringLiteral("imageUrl"), p.value(QStringLiteral("imageUrl"))},
                           {QStringLiteral("listingId"), p.value(QStringLiteral("listingId"))},
                           {QStringLiteral("components"), components}};
    };

    // The listing record: recipe lines with their stems' names, prices and
    // stock at the location, how many bouquets that stock makes, the cover.
    const auto listingOut = [self](const QString& org, QJsonObject l, const QString& location) {
        const QList<QJsonObject>& products = self->rowsOf(org, kProducts);
        QJsonArray recipe;
        // Unset until the first line that uses stock, so that "no limit seen yet" is not mistaken
        // for a limit of 0 when the minimum is taken.
        std::optional<double> canMake;
        for (const auto& [variantId, qty] : linesOf(recipeOf(l))) {
            const Stem stem = stemOf(products, variantId);
            const bool service = stem.product.value(QStringLiteral("isService")).toBool();
            const double stock = stockIn(stem.variant, location);
            const bool several = stem.product.value(QStringLiteral("variants")).toArray().size() > 1;
            recipe.append(QJsonObject{
                {QStringLiteral("variantId"), variantId},
                {QStringLiteral("productId"), stem.product.value(QStringLiteral("id"))},
                {QStringLiteral("productName"), stem.product.value(QStringLiteral("name"))},
                {QStringLiteral("variantName"), several ? stem.variant.value(QStringLiteral("name")) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("imageUrl"), stem.product.value(QStringLiteral("imageUrl"))},
                {QStringLiteral("price"), stem.variant.value(QStringLiteral("price"))},
                {QStringLiteral("availableStock"), stock},
                {QStringLiteral("quantity"), qty},
                {QStringLiteral("isService"), service}});
            if (!service) {
                // Whole bouquets this line allows: 17 stems at 5 each give floor(3.4) = 3. The
                // scarcest line decides, so another one allowing 2 brings the result to 2. Raising
                // the divisor to at least 1 avoids dividing by zero.
                const double n = std::floor(stock / std::max(qty, 1.0));
                canMake = canMake ? std::min(*canMake, n) : n;
            }
        }
        // `l` was passed by value, so these edits shape the answer only. Seeded listings then look
        // the same as saved ones to the client, while the stored row keeps its "items".
        l.remove(QStringLiteral("items"));
        l.insert(QStringLiteral("recipe"), recipe);
        // A recipe made only of services never sets canMake and counts as 0, as does an empty
        // recipe. The outer maximum hides a negative stock.
        l.insert(QStringLiteral("availableCount"), recipe.isEmpty() ? 0 : std::max(0.0, canMake.value_or(0)));
        const QJsonArray images = l.value(QStringLiteral("images")).toArray();
        // The first photo is always the cover, replacing whatever imageUrl was stored. Without
        // photos a stored address stays, and the key is set to null if it was absent so that the
        // client always finds it.
        if (!images.isEmpty()) l.insert(QStringLiteral("imageUrl"), images.first());
        else if (!l.contains(QStringLiteral("imageUrl"))) l.insert(QStringLiteral("imageUrl"), QJsonValue(QJsonValue::Null));
        // Runs after the cover is settled because it goes the other way: a listing that has only
        // an imageUrl gets a photo list of that one address. An "images" key that is present, even
        // empty, is left alone.
        if (!l.contains(QStringLiteral("images")))
            l.insert(QStringLiteral("images"), l.value(QStringLiteral("imageUrl")).isString() ? QJsonArray{l.value(QStringLiteral("imageUrl"))} : QJsonArray());
        // Listings stored with just a plain name get it offered as the "ru" one, the language
        // applyListingBody also looks at first.
        if (!l.contains(QStringLiteral("names")))
            l.insert(QStringLiteral("names"), QJsonObject{{QStringLiteral("ru"), l.value(QStringLiteral("name"))}});
        return l;
    };

    // The stored listing from a save body: the display name is the first
    // name given.
    const auto applyListingBody = [](QJsonObject& l, const QJsonObject& body) {
        // Keys are merged over the stored ones, so a PATCH may send only what changed. The id is
        // held back because routes find the row by it.
        for (auto f = body.constBegin(); f != body.constEnd(); ++f)
            if (f.key() != QLatin1String("id") && f.key() != QLatin1String("_queued")) l.insert(f.key(), f.value());
        // A new recipe replaces the seeded lines, so the two are not kept side by side in one row.
        if (body.contains(QStringLiteral("recipe"))) l.remove(QStringLiteral("items"));
        // Read from the merged listing and not from the body, so a PATCH without names still ends
        // up with a display name that fits the stored ones.
        const QJsonObject names = l.value(QStringLiteral("names")).toObject();
        // The order is the priority. With "ru" blank, "uz" missing and "en" set to "Spring" the
        // name becomes "Spring". If all three are blank, the "name" already in the listing stays.
        for (const char* lang : {"ru", "uz", "en"}) {
            const QString n = names.value(QLatin1String(lang)).toString().trimmed();
            if (!n.isEmpty()) {
                l.insert(QStringLiteral("name"), n);
                break;
            }
        }
    };

    // ---- Listings -------------------------------------------------------------
    api.route("GET", QStringLiteral("/bouquet-listings"), [self, listingOut, locationOf](DevApi::Call& c) {
        QJsonArray out;
        // The location is resolved from the request, so the same listing can show different
        // availability from one location to another.
        for (const QJsonObject& l : self->rowsOf(c.orgId, kListings)) out.append(listingOut(c.orgId, l, locationOf(c)));
        return FakeReply::json(out);
    });
    api.route("GET", QStringLiteral("/bouquet-listings/:id"), [self, listingOut, locationOf, notFound](DevApi::Call& c) {
        QJsonObject* l = findRow(self->rowsOf(c.orgId, kListings), c.params.value(QStringLiteral("id")));
        return l ? FakeReply::json(listingOut(c.orgId, *l, locationOf(c))) : notFound();
    });
    api.route("POST", QStringLiteral("/bouquet-listings"), [self, listingOut, applyListingBody, locationOf, forbidden](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        if (c.body.value(QStringLiteral("recipe")).toArray().isEmpty())
            return DevApi::error(400, QStringLiteral("A bouquet needs at least one stem"));
        // Defaults go in before the body is applied, so the body can override them, for instance
        // to create an inactive listing. The id is the exception, since applyListingBody skips it.
        QJsonObject l{{QStringLiteral("id"), self->newId(QStringLiteral("bl"))},
                      {QStringLiteral("isActive"), true},
                      {QStringLiteral("images"), QJsonArray()},
                      {QStringLiteral("createdAt"), self->stamp()}};
        applyListingBody(l, c.body);
        self->rowsOf(c.orgId, kListings).append(l);
        return FakeReply::json(listingOut(c.orgId, l, locationOf(c)), 201);
    });
    api.route("PATCH", QStringLiteral("/bouquet-listings/:id"), [self, listingOut, applyListingBody, locationOf, notFound, forbidden](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        QJsonObject* l = findRow(self->rowsOf(c.orgId, kListings), c.params.value(QStringLiteral("id")));
        if (!l) return notFound();
        // `l` points into the stored list, so this saves at once; all refusals have to come before
        // it.
        applyListingBody(*l, c.body);
        l->insert(QStringLiteral("updatedAt"), self->stamp());
        return FakeReply::json(listingOut(c.orgId, *l, locationOf(c)));
    });
    api.route("DELETE", QStringLiteral("/bouquet-listings/:id"), [self, notFound, forbidden](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        QList<QJsonObject>& rows = self->rowsOf(c.orgId, kListings);
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (textOf(rows.at(i).value(QStringLiteral("id"))) == c.params.value(QStringLiteral("id"))) {
                // The indexes shift after a removal, so the handler returns straight away instead
                // of going on with the loop. Bouquets already assembled from the listing are
                // products of their own and stay.
                rows.removeAt(i);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        return notFound();
    });
    api.route("POST", QStringLiteral("/bouquet-listings/:id/image"), [self, notFound](DevApi::Call& c) {
        QJsonObject* l = findRow(self->rowsOf(c.orgId, kListings), c.params.value(QStringLiteral("id")));
        if (!l) return notFound();
        // The limit is 8388608 bytes; a body of exactly that size still passes.
        if (c.request.body.size() > 8 * 1024 * 1024) return DevApi::error(413, QStringLiteral("File too large"));
        QJsonArray images = l->value(QStringLiteral("images")).toArray();
        // Counted before adding, so a listing with 4 photos can take a fifth and one with 5 is
        // refused.
        if (images.size() >= 5) return DevApi::error(400, QStringLiteral("At most 5 photos"));
        // The uploaded bytes are only measured, not stored: the listing gets a new made-up path,
        // enough for the client to see its photo list grow.
        images.append(QStringLiteral("/uploads/") + self->newId(QStringLiteral("img")) + QStringLiteral("/image.webp"));
        l->insert(QStringLiteral("images"), images);
        // New photos go to the end, so the cover changes only when this is the first one.
        l->insert(QStringLiteral("imageUrl"), images.first());
        return FakeReply::json(QJsonObject{{QStringLiteral("images"), images}}, 201);
    });
    api.route("DELETE", QStringLiteral("/bouquet-listings/:id/images/:index"), [self, notFound](DevApi::Call& c) {
        QJsonObject* l = findRow(self->rowsOf(c.orgId, kListings), c.params.value(QStringLiteral("id")));
        if (!l) return notFound();
        QJsonArray images = l->value(QStringLiteral("images")).toArray();
        bool ok = false;
        const int index = c.params.value(QStringLiteral("index")).toInt(&ok);
        // `ok` is false for text that is not a number or does not fit an int. The index counts
        // from 0, so with 3 photos 0 to 2 are valid and 3 is refused.
        if (!ok || index < 0 || index >= images.size()) return DevApi::error(400, QStringLiteral("No such photo"));
        images.removeAt(index);
        l->insert(QStringLiteral("images"), images);
        // Removing the first photo makes the next one the cover, and removing the last one left
        // clears it to null. Later photos move down by one, so a client has to use the returned
        // list for its next index.
        l->insert(QStringLiteral("imageUrl"), images.isEmpty() ? QJsonValue(QJsonValue::Null) : images.first());
        return FakeReply::json(QJsonObject{{QStringLiteral("images"), images}});
    });
    // The till's bouquet at sale: a ready bouquet of the listing with a piece
    // in stock at the location, assembled now when there is none.
    api.route("POST", QStringLiteral("/bouquet-listings/:id/ensure-assembled"), [self, notFound, shortages, takeStems, makeComposite, locationOf](DevApi::Call& c) {
        QJsonObject* l = findRow(self->rowsOf(c.orgId, kListings), c.params.value(QStringLiteral("id")));
        if (!l) return notFound();
        const QString location = locationOf(c);
        // Anything below 1 is raised to 1, so the till can leave the quantity out.
        const double quantity = std::max(1.0, numberOf(c.body.value(QStringLiteral("quantity"))));
        const QString listingId = textOf(l->value(QStringLiteral("id")));
        for (const QJsonObject& p : self->rowsOf(c.orgId, kProducts)) {
            if (!isComposite(p) || textOf(p.value(QStringLiteral("listingId"))) != listingId) continue;
            if (p.value(QStringLiteral("status")).toString() == QLatin1String("written_off")) continue;
            const QJsonObject variant = p.value(QStringLiteral("variants")).toArray().first().toObject();
            // One product must hold the whole quantity at this location. Two earlier bouquets with
            // 1 piece each do not serve a request for 2; a new product with 2 pieces is assembled
            // then. Finding one changes no stock, so repeating the call gives the same bouquet
            // while its pieces last.
            if (stockIn(variant, location) >= quantity)
                return FakeReply::json(QJsonArray{QJsonObject{{QStringLiteral("productId"), p.value(QStringLiteral("id"))},
                                                              {QStringLiteral("variantId"), variant.value(QStringLiteral("id"))}}}, 201);
        }
        const auto lines = linesOf(recipeOf(*l));
        if (lines.isEmpty()) return DevApi::error(400, QStringLiteral("The bouquet has no recipe"));
        // Everything that can refuse the request comes before takeStems. There is no undo, so a
        // later refusal would leave the stems taken and no bouquet made.
        const QString missing = shortages(c.orgId, lines, quantity, location);
        if (!missing.isEmpty()) return DevApi::error(422, missing);
        takeStems(c.orgId, lines, quantity, location);
        const QJsonObject p = makeComposite(c.orgId, l->value(QStringLiteral("name")).toString(),
                                            numberOf(l->value(QStringLiteral("price"))), lines, quantity, location, listingId);
        const QJsonObject variant = p.value(QStringLiteral("variants")).toArray().first().toObject();
        return FakeReply::json(QJsonArray{QJsonObject{{QStringLiteral("productId"), p.value(QStringLiteral("id"))},
                                                      {QStringLiteral("variantId"), variant.value(QStringLiteral("id"))}}}, 201);
    });

    // ---- Ready bouquets ---------------------------------------------------------
    api.route("GET", QStringLiteral("/composites"), [self, readyOut](DevApi::Call& c) {
        const QString status = c.query(QStringLiteral("status"));
        QJsonArray out;
        const QList<QJsonObject> products = self->rowsOf(c.orgId, kProducts);
        // makeComposite appends to the end of the list, so walking it backwards puts the newest
        // bouquets first.
        for (auto it = products.crbegin(); it != products.crend(); ++it) {
            if (!isComposite(*it)) continue;
            const QJsonObject record = readyOut(c.orgId, *it);
            // The filter looks at the status readyOut worked out and not at the stored one, which
            // does not change when the last piece goes. Filtering the rows directly would miss
            // sold bouquets.
            if (status.isEmpty() || record.value(QStringLiteral("status")).toString() == status) out.append(record);
        }
        return FakeReply::json(out);
    });
    api.route("GET", QStringLiteral("/composites/:id"), [self, readyOut, notFound](DevApi::Call& c) {
        QJsonObject* p = findRow(self->rowsOf(c.orgId, kProducts), c.params.value(QStringLiteral("id")));
        return p && isComposite(*p) ? FakeReply::json(readyOut(c.orgId, *p)) : notFound();
    });
    // How many stems of each variant the ready bouquets in stock hold.
    api.route("GET", QStringLiteral("/composites/flower-usage"), [self](DevApi::Call& c) {
        QJsonObject byVariant, byProduct;
        const QList<QJsonObject>& products = self->rowsOf(c.orgId, kProducts);
        for (const QJsonObject& p : products) {
            if (!isComposite(p) || p.value(QStringLiteral("status")).toString() == QLatin1String("written_off")) continue;
            const double pieces = stockIn(p.value(QStringLiteral("variants")).toArray().first().toObject(), QString());
            // Bouquets without pieces hold no stems any more, so sold ones add nothing to the
            // usage.
            if (pieces <= 0) continue;
            for (const auto& [variantId, qty] : linesOf(p.value(QStringLiteral("components")).toArray())) {
                // Adds up over all bouquets: 5 stems in each of 3 pieces make 15, and another
                // bouquet with 2 stems in 2 pieces brings the variant to 19. A key not there yet
                // reads as 0.
                byVariant.insert(variantId, byVariant.value(variantId).toDouble() + qty * pieces);
                const QString productId = textOf(stemOf(products, variantId).product.value(QStringLiteral("id")));
                // Sums the variants of one product together. A stem whose variant is no longer in
                // the catalog has no product to count under and shows up by variant only.
                if (!productId.isEmpty()) byProduct.insert(productId, byProduct.value(productId).toDouble() + qty * pieces);
            }
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("byProduct"), byProduct}, {QStringLiteral("byVariant"), byVariant}});
    });
    api.route("POST", QStringLiteral("/composites"), [self, readyOut, shortages, takeStems, makeComposite, locationOf](DevApi::Call& c) {
        const auto lines = linesOf(c.body.value(QStringLiteral("components")).toArray());
        if (lines.isEmpty()) return DevApi::error(400, QStringLiteral("A bouquet needs at least one item"));
        // Checked for all lines before any stock moves. A zero or negative quantity would
        // otherwise pass the shortage check and could even add stems to the stock.
        for (const auto& line : lines)
            if (line.second < 1) return DevApi::error(400, QStringLiteral("Quantities must be at least 1"));
        const double copies = numberOf(c.body.value(QStringLiteral("copies")));
        // Comparing with the floor catches fractions: 2.5 differs from 2 and is refused, 2.0
        // passes.
        if (copies < 1 || copies != std::floor(copies)) return DevApi::error(400, QStringLiteral("Copies must be a whole number of at least 1"));
        const QString location = locationOf(c);
        const QString missing = shortages(c.orgId, lines, copies, location);
        if (!missing.isEmpty()) return DevApi::error(422, missing);
        takeStems(c.orgId, lines, copies, location);
        QString name = c.body.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty()) {
            // Starts at 1 and adds every composite, sold and written-off ones too, so with 4 of
            // them the new one is "Bouquet #5". It has to run before makeComposite, or the new
            // bouquet would count itself.
            int n = 1;
            for (const QJsonObject& p : self->rowsOf(c.orgId, kProducts)) n += isComposite(p) ? 1 : 0;
            name = QStringLiteral("Bouquet #%1").arg(n);
        }
        const QJsonObject p = makeComposite(c.orgId, name, numberOf(c.body.value(QStringLiteral("price"))), lines, copies, location, {});
        return FakeReply::json(readyOut(c.orgId, p), 201);
    });
    api.route("PATCH", QStringLiteral("/composites/:id"), [self, readyOut, notFound](DevApi::Call& c) {
        QJsonObject* p = findRow(self->rowsOf(c.orgId, kProducts), c.params.value(QStringLiteral("id")));
        if (!p || !isComposite(*p)) return notFound();
        if (c.body.contains(QStringLiteral("name"))) {
            const QString name = c.body.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty()) return DevApi::error(400, QStringLiteral("The name is empty"));
            p->insert(QStringLiteral("name"), name);
        }
        if (c.body.contains(QStringLiteral("price"))) {
            const double price = numberOf(c.body.value(QStringLiteral("price")));
            if (price <= 0) return DevApi::error(400, QStringLiteral("The price must be above 0"));
            // The price lives on the single variant and not on the product, so the changed copy is
            // put back through the variants array. Pieces already in stock take the new price as
            // well.
            QJsonArray variants = p->value(QStringLiteral("variants")).toArray();
            QJsonObject v = variants.first().toObject();
            v.insert(QStringLiteral("price"), price);
            variants.replace(0, v);
            p->insert(QStringLiteral("variants"), variants);
        }
        p->insert(QStringLiteral("updatedAt"), self->stamp());
        return FakeReply::json(readyOut(c.orgId, *p));
    });
    api.route("POST", QStringLiteral("/composites/:id/restock"), [self, readyOut, notFound, shortages, takeStems, locationOf](DevApi::Call& c) {
        QJsonObject* p = findRow(self->rowsOf(c.orgId, kProducts), c.params.value(QStringLiteral("id")));
        if (!p || !isComposite(*p)) return notFound();
        // Writing off is final: readyOut keeps showing that status whatever the stock, so pieces
        // added now would never appear as available.
        if (p->value(QStringLiteral("status")).toString() == QLatin1String("written_off"))
            return DevApi::error(400, QStringLiteral("The bouquet was written off"));
        const double copies = numberOf(c.body.value(QStringLiteral("copies")));
        if (copies < 1 || copies != std::floor(copies)) return DevApi::error(400, QStringLiteral("Copies must be a whole number of at least 1"));
        const QString location = locationOf(c);
        // The stems come from the stored components, so new pieces match the first ones whatever
        // else the body holds.
        const auto lines = linesOf(p->value(QStringLiteral("components")).toArray());
        const QString missing = shortages(c.orgId, lines, copies, location);
        if (!missing.isEmpty()) return DevApi::error(422, missing);
        takeStems(c.orgId, lines, copies, location);
        QList<QJsonObject>& products = self->rowsOf(c.orgId, kProducts);
        // Looked up afresh after the stock moves, so the row is read as it stands now and not
        // through the earlier pointer.
        p = findRow(products, c.params.value(QStringLiteral("id")));
        // The pieces land at the request's location, which may differ from the one the bouquet was
        // made at; moveStock adds an inventory entry there if needed.
        moveStock(products, textOf(p->value(QStringLiteral("variants")).toArray().first().toObject().value(QStringLiteral("id"))),
                  location, copies);
        return FakeReply::json(readyOut(c.orgId, *findRow(products, c.params.value(QStringLiteral("id")))), 201);
    });
    // One piece taken apart: its stems go back to stock.
    api.route("POST", QStringLiteral("/composites/:id/disassemble"), [self, notFound](DevApi::Call& c) {
        QList<QJsonObject>& products = self->rowsOf(c.orgId, kProducts);
        QJsonObject* p = findRow(products, c.params.value(QStringLiteral("id")));
        if (!p || !isComposite(*p)) return notFound();
        const QJsonObject variant = p->value(QStringLiteral("variants")).toArray().first().toObject();
        QString location = textOf(p->value(QStringLiteral("locationId")));
        // The place the bouquet was made at is preferred. If it has no whole piece left, the other
        // entries are searched, and as the loop does not stop early the last one with at least 1
        // wins.
        if (stockIn(variant, location) < 1) {
            location.clear();
            for (const QJsonValue& e : variant.value(QStringLiteral("inventory")).toArray())
                if (numberOf(e.toObject().value(QStringLiteral("quantity"))) >= 1) location = textOf(e.toObject().value(QStringLiteral("locationId")));
        }
        if (location.isEmpty()) return DevApi::error(400, QStringLiteral("No piece in stock to take apart"));
        // Lines and variant id are copied out before any stock moves, so the writes below cannot
        // change what is being looped over.
        const auto lines = linesOf(p->value(QStringLiteral("components")).toArray());
        const QString variantId = textOf(variant.value(QStringLiteral("id")));
        // Components hold the amounts for one piece, so `qty` goes back as it is, to the location
        // the piece is taken from. Services were never taken from stock and are not returned.
        for (const auto& [stem, qty] : lines)
            if (!stemOf(products, stem).product.value(QStringLiteral("isService")).toBool()) moveStock(products, stem, location, qty);
        // Only the piece count drops. The product row stays even at 0, where it reads as sold and
        // can be restocked.
        moveStock(products, variantId, location, -1);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}, 201);
    });
    // Written off with a reason: no pieces left, the stems are gone.
    api.route("DELETE", QStringLiteral("/composites/:id"), [self, notFound](DevApi::Call& c) {
        QList<QJsonObject>& products = self->rowsOf(c.orgId, kProducts);
        QJsonObject* p = findRow(products, c.params.value(QStringLiteral("id")));
        if (!p || !isComposite(*p)) return notFound();
        if (c.body.value(QStringLiteral("reason")).toString().trimmed().isEmpty())
            return DevApi::error(400, QStringLiteral("A reason is required"));
        QJsonArray variants = p->value(QStringLiteral("variants")).toArray();
        QJsonObject v = variants.first().toObject();
        QJsonArray inventory;
        for (const QJsonValue& e : v.value(QStringLiteral("inventory")).toArray()) {
            QJsonObject entry = e.toObject();
            // Entries are kept and set to 0 instead of being removed, so the bouquet still lists
            // its locations. No stems are moved back, which is the difference from taking a piece
            // apart.
            entry.insert(QStringLiteral("quantity"), 0);
            inventory.append(entry);
        }
        v.insert(QStringLiteral("inventory"), inventory);
        variants.replace(0, v);
        p->insert(QStringLiteral("variants"), variants);
        // This status has to be stored, because 0 pieces alone would read as sold. The row itself
        // stays, so the bouquet and its reason can still be looked up.
        p->insert(QStringLiteral("status"), QStringLiteral("written_off"));
        p->insert(QStringLiteral("writeOffReason"), c.body.value(QStringLiteral("reason")).toString().trimmed());
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    // ---- Generated bouquets -----------------------------------------------------
    // Their pictures: canned images of the fixture folder, open like any
    // image address (only plain names of its "bouquet_images" folder).
    api.route("GET", QStringLiteral("/dev-images/:name"), [](DevApi::Call& c) {
        // Allows lowercase letters, digits and hyphens before ".png". A slash or another dot does
        // not match, so a name like "../x.png" gets a 404 before a path is built from it. Being
        // static, the pattern is compiled once.
        static const QRegularExpression plain(QStringLiteral("^[a-z0-9-]+\\.png$"));
        const QString name = c.params.value(QStringLiteral("name"));
        if (!plain.match(name).hasMatch()) return DevApi::error(404, QStringLiteral("Not found"));
        // The folder is found relative to the demo fixture file, so the pictures move along with
        // it.
        QFile file(QFileInfo(DevApi::demoFixturePath()).dir().filePath(QStringLiteral("bouquet_images/") + name));
        if (!file.open(QIODevice::ReadOnly)) return DevApi::error(404, QStringLiteral("Not found"));
        return FakeReply::text(file.readAll(), 200, "image/png");
    }, true);
    api.route("GET", QStringLiteral("/generated-bouquets/by-order/:id"), [self](DevApi::Call& c) {
        // An order without generated bouquets gets an empty array and not a 404.
        QJsonArray out;
        for (const QJsonObject& g : self->rowsOf(c.orgId, kGenerated))
            if (textOf(g.value(QStringLiteral("orderId"))) == c.params.value(QStringLiteral("id"))) out.append(g);
        return FakeReply::json(out);
    });
    api.route("POST", QStringLiteral("/generated-bouquets/:id/assemble"), [self, notFound, shortages, takeStems, makeComposite, locationOf](DevApi::Call& c) {
        QJsonObject* g = findRow(self->rowsOf(c.orgId, kGenerated), c.params.value(QStringLiteral("id")));
        if (!g) return notFound();
        // Without this check a repeated request would take the stems a second time and make a
        // second product for the same order bouquet.
        if (g->value(QStringLiteral("status")).toString() == QLatin1String("assembled"))
            return DevApi::error(409, QStringLiteral("Already assembled"));
        const auto lines = linesOf(g->value(QStringLiteral("recipe")).toArray());
        if (lines.isEmpty()) return DevApi::error(400, QStringLiteral("The bouquet has no recipe"));
        const QString location = locationOf(c);
        const QString missing = shortages(c.orgId, lines, 1, location);
        if (!missing.isEmpty()) return DevApi::error(422, missing);
        takeStems(c.orgId, lines, 1, location);
        const QString name = g->value(QStringLiteral("name")).toString();
        // The price is the total stored with the generated bouquet, which the recipe route sets
        // from its body; it is not added up from the stems here.
        const double price = numberOf(g->value(QStringLiteral("priceTotal")));
        const QJsonObject p = makeComposite(c.orgId, name, price, lines, 1, location, {});
        // Found again after the products were changed, so that the status is written to the row as
        // it is stored now.
        g = findRow(self->rowsOf(c.orgId, kGenerated), c.params.value(QStringLiteral("id")));
        g->insert(QStringLiteral("status"), QStringLiteral("assembled"));
        // Ties the generated bouquet to the product made from it, so the answer tells the client
        // which ready bouquet to sell.
        g->insert(QStringLiteral("compositeId"), p.value(QStringLiteral("id")));
        return FakeReply::json(*g, 201);
    });
    api.route("PATCH", QStringLiteral("/generated-bouquets/:id/recipe"), [self, notFound](DevApi::Call& c) {
        QJsonObject* g = findRow(self->rowsOf(c.orgId, kGenerated), c.params.value(QStringLiteral("id")));
        if (!g) return notFound();
        if (g->value(QStringLiteral("status")).toString() == QLatin1String("assembled"))
            return DevApi::error(409, QStringLiteral("Already assembled"));
        const QList<QJsonObject>& products = self->rowsOf(c.orgId, kProducts);
        // The old lines by variant, used both to see what changed and to carry over any extra
        // fields a line has that this route does not set.
        QHash<QString, QJsonObject> before;
        for (const QJsonValue& v : g->value(QStringLiteral("recipe")).toArray())
            before.insert(textOf(v.toObject().value(QStringLiteral("variantId"))), v.toObject());
        QJsonArray recipe;
        bool changed = false;
        for (const auto& [variantId, qty] : linesOf(c.body.value(QStringLiteral("components")).toArray())) {
            const Stem stem = stemOf(products, variantId);
            // A refusal in the middle of the loop leaves the stored recipe whole, because the new
            // one is gathered in a local array and written only after the last line passed.
            if (!stem.found) return DevApi::error(400, QStringLiteral("Unknown item %1").arg(variantId));
            if (qty < 1) return DevApi::error(400, QStringLiteral("Quantities must be at least 1"));
            QJsonObject line = before.value(variantId);
            // A variant that was not there before or a different quantity counts as a change.
            // Names and prices refreshed below do not, as they leave the look of the bouquet
            // alone.
            if (line.isEmpty() || numberOf(line.value(QStringLiteral("quantity"))) != qty) changed = true;
            line.insert(QStringLiteral("variantId"), variantId);
            line.insert(QStringLiteral("productName"), stem.product.value(QStringLiteral("name")));
            line.insert(QStringLiteral("variantName"), stem.variant.value(QStringLiteral("name")));
            line.insert(QStringLiteral("quantity"), qty);
            line.insert(QStringLiteral("unitPrice"), stem.variant.value(QStringLiteral("price")));
            line.insert(QStringLiteral("isService"), stem.product.value(QStringLiteral("isService")).toBool());
            recipe.append(line);
        }
        // Catches removed lines: going from 3 lines to 2 with equal quantities changes nothing
        // inside the loop, but the counts differ. A mere reordering is not a change.
        if (recipe.size() != before.size()) changed = true;
        // The body's components are the complete new recipe, so a line left out there is gone.
        g->insert(QStringLiteral("recipe"), recipe);
        g->insert(QStringLiteral("priceTotal"), numberOf(c.body.value(QStringLiteral("priceTotal"))));
        // The picture shows the old recipe, so a real change drops it. The flag is true only if
        // there was a picture to drop, so a second edit in a row reports false.
        const bool cleared = changed && g->value(QStringLiteral("imageUrl")).isString();
        if (cleared) g->insert(QStringLiteral("imageUrl"), QJsonValue(QJsonValue::Null));
        QJsonObject answer = *g;
        // Set on a copy, because the flag is about this one request and should not be stored with
        // the bouquet.
        answer.insert(QStringLiteral("imageCleared"), cleared);
        return FakeReply::json(answer);
    });
}

}  // namespace testsupport
