// The catalog's paths on the development server: products with their
// variants and photos, category photos, couriers with their links, the AI
// description. Plain lists (categories, brands, units) are the server's
// generic collections.

#include "dev_api.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>

namespace testsupport {

namespace {

// Ids may be JSON numbers or strings, while ids from a path are text, so both sides are compared
// as text. A number passes through qint64: 7.0 becomes "7", and a fraction would be cut off. Null,
// a missing value, a boolean or an object all come back as an empty string.
QString textOf(const QJsonValue& v)
{
    if (v.isDouble()) return QString::number(qint64(v.toDouble()));
    return v.toString();
}

// Scans the list in order and returns a pointer to the first row whose id matches, or nullptr. The
// pointer leads into the caller's list, so a change through it changes the stored row, and it must
// not be used after rows are added to or removed from that list.
QJsonObject* findRow(QList<QJsonObject>& rows, const QString& id)
{
    // The loop variable is a non-const reference on purpose: a copy would make the returned
    // address point at a dead local. A row without an id reads as "" here, so an empty id would
    // match it.
    for (QJsonObject& r : rows)
        if (textOf(r.value(QStringLiteral("id"))) == id) return &r;
    return nullptr;
}

QString newToken()
{
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    // The URL alphabet uses "-" and "_" in place of "+" and "/", so the token can stand in a link
    // without escaping. Eighteen bytes encode to 24 characters.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The stored form of a courier: the PIN only as a digest, never given back.
QJsonObject courierOut(QJsonObject row)
{
    // The row came in by value, so these removals touch the copy and the stored courier keeps its
    // digest. Removing a key that is not there does nothing. The link token stays in the answer.
    row.remove(QStringLiteral("pinHash"));
    row.remove(QStringLiteral("pin"));
    return row;
}

}  // namespace

// Registers the handlers on the server; nothing is answered until a request arrives. The changing
// routes share one course: refuse a caller who is not a manager, find the row in the shop's
// collection, change it in place, then answer with the new state.
void installCatalogRoutes(DevApi& api)
{
    // The handlers outlive this call, so they copy this pointer to the server. The DevApi object
    // must live for as long as its routes can be called.
    DevApi* self = &api;
    const auto forbidden = [] { return DevApi::error(403, QStringLiteral("Forbidden")); };
    const auto notFound = [] { return DevApi::error(404, QStringLiteral("Not found")); };

    // The product record the store and the editor read: the category, brand
    // and unit as objects beside their ids, the first photo as imageUrl.
    const auto refresh = [self](const QString& org, QJsonObject& p) {
        // Each pair gives the key of the object to write and the collection to look in: "category"
        // reads categoryId, searches "categories" and writes category.
        for (const auto& [key, collection] : {std::pair{QStringLiteral("category"), QStringLiteral("categories")},
                                              std::pair{QStringLiteral("brand"), QStringLiteral("brands")},
                                              std::pair{QStringLiteral("unit"), QStringLiteral("units")}}) {
            const QString id = textOf(p.value(key + QStringLiteral("Id")));
            // Without the id key the nested object is left as it is. An id that is present but
            // null, empty or unknown sets the object to null instead, which is how a product loses
            // its brand.
            if (!p.contains(key + QStringLiteral("Id"))) continue;
            // The empty check comes first because findRow() would match a row without an id when
            // given an empty one. The name is copied into the product, so a later rename of the
            // category shows after the product's next refresh.
            const QJsonObject* ref = id.isEmpty() ? nullptr : findRow(self->rowsOf(org, collection), id);
            p.insert(key, ref ? QJsonValue(QJsonObject{{QStringLiteral("id"), id},
                                                      {QStringLiteral("name"), ref->value(QStringLiteral("name"))}})
                              : QJsonValue(QJsonValue::Null));
        }
        const QJsonArray images = p.value(QStringLiteral("images")).toArray();
        // imageUrl is derived from the list, so a route that changes a product's images has to
        // call refresh afterwards, or the cover would still name the old first photo.
        p.insert(QStringLiteral("imageUrl"), images.isEmpty() ? QJsonValue(QJsonValue::Null) : images.first());
        p.insert(QStringLiteral("updatedAt"), self->stamp());
    };
    // A variant row from a variant body; its initial stock goes to the shop's first location.
    const auto makeVariant = [self](const QString& org, const QJsonObject& body) {
        QJsonObject v = body;
        // Written after the body was copied, so an id or isActive sent by the client is
        // overwritten.
        v.insert(QStringLiteral("id"), self->newId(QStringLiteral("var")));
        v.insert(QStringLiteral("isActive"), true);
        // take() removes the stock from the variant as it reads it; from here on the quantity
        // lives in the inventory rows alone.
        const QJsonValue stock = v.take(QStringLiteral("stock"));
        QJsonArray inventory;
        const QList<QJsonObject>& locations = self->rowsOf(org, QStringLiteral("locations"));
        // A numeric stock of 5 with a first location "loc1" gives one row: locationId "loc1",
        // quantity 5. A missing stock, a stock sent as text, or a shop without locations gives an
        // empty inventory.
        if (stock.isDouble() && !locations.isEmpty())
            inventory.append(QJsonObject{{QStringLiteral("locationId"), textOf(locations.first().value(QStringLiteral("id")))},
                                         {QStringLiteral("quantity"), stock.toDouble()}});
        v.insert(QStringLiteral("inventory"), inventory);
        return v;
    };

    api.route("POST", QStringLiteral("/products"), [self, forbidden, refresh, makeVariant](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        if (c.body.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            return DevApi::error(400, QStringLiteral("name should not be empty"));
        QJsonObject p = c.body;
        p.remove(QStringLiteral("_queued"));
        // The single "variant" of the request is taken out so that it is not stored beside the
        // "variants" list. When none was sent, this is an empty object and the product still gets
        // one variant, with its id and isActive set.
        const QJsonObject variant = p.take(QStringLiteral("variant")).toObject();
        p.insert(QStringLiteral("id"), self->newId(QStringLiteral("prd")));
        p.insert(QStringLiteral("createdAt"), self->stamp());
        // A new product starts without photos whatever the body held; they are added through the
        // image route, which makes the addresses.
        p.insert(QStringLiteral("images"), QJsonArray());
        p.insert(QStringLiteral("variants"), QJsonArray{makeVariant(c.orgId, variant)});
        // Runs before the append, so the stored row and the answer both carry the category, brand
        // and unit objects and an imageUrl of null.
        refresh(c.orgId, p);
        self->rowsOf(c.orgId, QStringLiteral("products")).append(p);
        return FakeReply::json(p, 201);
    });
    api.route("PATCH", QStringLiteral("/products/:id"), [self, forbidden, notFound, refresh](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        QJsonObject* p = findRow(self->rowsOf(c.orgId, QStringLiteral("products")), c.params.value(QStringLiteral("id")));
        if (!p) return notFound();
        // The id must stay what other rows refer to, and variants have routes of their own, so a
        // product save cannot replace them. Other keys are overwritten one by one and keys not
        // sent keep their value. A null is stored as null: a brandId of null makes refresh() clear
        // the brand.
        for (auto it = c.body.constBegin(); it != c.body.constEnd(); ++it)
            if (it.key() != QLatin1String("id") && it.key() != QLatin1String("variants") && it.key() != QLatin1String("_queued"))
                p->insert(it.key(), it.value());
        refresh(c.orgId, *p);
        return FakeReply::json(*p);
    });
    // Answers two empty lists without looking the product up, so an unknown id gets the same
    // answer as a real one.
    api.route("GET", QStringLiteral("/products/:id/usage"), [](DevApi::Call&) {
        return FakeReply::json(QJsonObject{{QStringLiteral("reservations"), QJsonArray()},
                                           {QStringLiteral("listings"), QJsonArray()}});
    });

    // Variants.
    const auto withProduct = [self, notFound, forbidden](DevApi::Call& c,
                                                         const std::function<FakeReply(QJsonObject&)>& body) {
        // The gate the variant and photo routes share. Rights are checked before the lookup, so a
        // caller who is not a manager gets 403 whether or not the product exists. The body then
        // receives the stored product itself, not a copy, and must not add or remove products
        // while it holds that reference.
        if (!self->isManager(c)) return forbidden();
        QJsonObject* p = findRow(self->rowsOf(c.orgId, QStringLiteral("products")), c.params.value(QStringLiteral("id")));
        if (!p) return notFound();
        return body(*p);
    };
    api.route("POST", QStringLiteral("/products/:id/variants"), [self, withProduct, makeVariant, refresh](DevApi::Call& c) {
        // The inner lambda can capture by reference because withProduct() runs it before it
        // returns and does not keep it.
        return withProduct(c, [&](QJsonObject& p) {
            const QJsonObject v = makeVariant(c.orgId, c.body);
            // Reading an array out of a JSON object gives a separate value, so the changed list
            // has to be put back with insert(), or the new variant would be lost.
            QJsonArray variants = p.value(QStringLiteral("variants")).toArray();
            variants.append(v);
            p.insert(QStringLiteral("variants"), variants);
            refresh(c.orgId, p);
            return FakeReply::json(v, 201);
        });
    });
    // One search serves both editing and deleting; `remove` picks the action once the variant is
    // found. An unknown variant id falls out of the loop to the 404.
    const auto onVariant = [withProduct, notFound, refresh](DevApi::Call& c, bool remove) {
        return withProduct(c, [&](QJsonObject& p) {
            QJsonArray variants = p.value(QStringLiteral("variants")).toArray();
            for (qsizetype i = 0; i < variants.size(); ++i) {
                QJsonObject v = variants.at(i).toObject();
                if (textOf(v.value(QStringLiteral("id"))) != c.params.value(QStringLiteral("variant"))) continue;
                if (remove) {
                    // Shifts the later elements down, which does no harm to the loop because the
                    // function returns in this same pass.
                    variants.removeAt(i);
                } else {
                    // Stock is skipped because the quantity is held in the variant's inventory;
                    // storing it here would put a second figure beside it. The id cannot be
                    // changed either.
                    for (auto it = c.body.constBegin(); it != c.body.constEnd(); ++it)
                        if (it.key() != QLatin1String("id") && it.key() != QLatin1String("stock")
                            && it.key() != QLatin1String("_queued"))
                            v.insert(it.key(), it.value());
                    // `v` is a copy of the array element, so the edit must be written back into
                    // the array, and the array into the product.
                    variants[i] = v;
                }
                p.insert(QStringLiteral("variants"), variants);
                refresh(c.orgId, p);
                return FakeReply::json(remove ? QJsonObject{{QStringLiteral("ok"), true}} : v);
            }
            return notFound();
        });
    };
    api.route("PATCH", QStringLiteral("/products/:id/variants/:variant"), [onVariant](DevApi::Call& c) { return onVariant(c, false); });
    api.route("DELETE", QStringLiteral("/products/:id/variants/:variant"), [onVariant](DevApi::Call& c) { return onVariant(c, true); });

    // Photos: the server keeps addresses only; the pictures themselves are
    // not served, so screens show their placeholders.
    api.route("POST", QStringLiteral("/products/:id/image"), [self, withProduct, refresh](DevApi::Call& c) {
        return withProduct(c, [&](QJsonObject& p) {
            QJsonArray images = p.value(QStringLiteral("images")).toArray();
            // The address is built around a new id, for example "/uploads/<id>/image.webp". The
            // request body is not read. The photo goes to the end of the list, so it becomes the
            // cover only when it is the first one.
            images.append(QStringLiteral("/uploads/") + self->newId(QStringLiteral("img")) + QStringLiteral("/image.webp"));
            p.insert(QStringLiteral("images"), images);
            refresh(c.orgId, p);
            return FakeReply::json(QJsonObject{{QStringLiteral("images"), images}}, 201);
        });
    });
    api.route("DELETE", QStringLiteral("/products/:id/images/:index"), [withProduct, refresh](DevApi::Call& c) {
        return withProduct(c, [&](QJsonObject& p) {
            QJsonArray images = p.value(QStringLiteral("images")).toArray();
            bool ok = false;
            const int index = c.params.value(QStringLiteral("index")).toInt(&ok);
            // Text that is not a number fails through `ok`. With three photos, indexes 0 to 2 are
            // accepted and 3 is refused.
            if (!ok || index < 0 || index >= images.size()) return DevApi::error(400, QStringLiteral("No such photo"));
            images.removeAt(index);
            p.insert(QStringLiteral("images"), images);
            // When photo 0 was removed, this moves imageUrl on to the next photo, or to null if
            // none is left.
            refresh(c.orgId, p);
            return FakeReply::json(QJsonObject{{QStringLiteral("images"), images}});
        });
    });
    api.route("PATCH", QStringLiteral("/products/:id/images/reorder"), [withProduct, refresh](DevApi::Call& c) {
        return withProduct(c, [&](QJsonObject& p) {
            const QJsonArray order = c.body.value(QStringLiteral("images")).toArray();
            QStringList now, wanted;
            for (const QJsonValue& v : p.value(QStringLiteral("images")).toArray()) now << v.toString();
            for (const QJsonValue& v : order) wanted << v.toString();
            // Sorted copies are compared, so the request must hold exactly the stored photos in
            // some order. With a, b, c stored, "c, a, b" passes, while "a, b" or "a, b, b" is
            // refused. A client working from an old list therefore cannot drop or bring back a
            // photo by reordering.
            QStringList a = now, b = wanted;
            a.sort();
            b.sort();
            if (a != b) return DevApi::error(400, QStringLiteral("The photos changed"));
            // The list is stored as sent, and the refresh after it makes its first entry the new
            // cover.
            p.insert(QStringLiteral("images"), order);
            refresh(c.orgId, p);
            return FakeReply::json(QJsonObject{{QStringLiteral("images"), order}});
        });
    });
    const auto variantImage = [self, withProduct, notFound](DevApi::Call& c, bool remove) {
        return withProduct(c, [&](QJsonObject& p) {
            QJsonArray variants = p.value(QStringLiteral("variants")).toArray();
            for (qsizetype i = 0; i < variants.size(); ++i) {
                QJsonObject v = variants.at(i).toObject();
                if (textOf(v.value(QStringLiteral("id"))) != c.params.value(QStringLiteral("variant"))) continue;
                // Removing the photo leaves the imageUrl key in place with null, so the answer has
                // the same shape for both actions.
                const QJsonValue url = remove ? QJsonValue(QJsonValue::Null)
                                              : QJsonValue(QStringLiteral("/uploads/") + self->newId(QStringLiteral("img"))
                                                           + QStringLiteral("/image.webp"));
                v.insert(QStringLiteral("imageUrl"), url);
                variants[i] = v;
                p.insert(QStringLiteral("variants"), variants);
                return FakeReply::json(QJsonObject{{QStringLiteral("imageUrl"), url}});
            }
            return notFound();
        });
    };
    api.route("POST", QStringLiteral("/products/:id/variants/:variant/image"), [variantImage](DevApi::Call& c) { return variantImage(c, false); });
    api.route("DELETE", QStringLiteral("/products/:id/variants/:variant/image"), [variantImage](DevApi::Call& c) { return variantImage(c, true); });

    api.route("POST", QStringLiteral("/categories/:id/image"), [self, forbidden, notFound](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        QJsonObject* row = findRow(self->rowsOf(c.orgId, QStringLiteral("categories")), c.params.value(QStringLiteral("id")));
        if (!row) return notFound();
        const QString url = QStringLiteral("/uploads/") + self->newId(QStringLiteral("img")) + QStringLiteral("/image.webp");
        // `row` points into the stored list, so this is already the save. Products need no
        // refresh, since their category object holds just the id and the name.
        row->insert(QStringLiteral("imageUrl"), url);
        return FakeReply::json(QJsonObject{{QStringLiteral("imageUrl"), url}}, 201);
    });
    api.route("POST", QStringLiteral("/categories"), [self, forbidden](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        const QString name = c.body.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty()) return DevApi::error(400, QStringLiteral("name should not be empty"));
        QList<QJsonObject>& rows = self->rowsOf(c.orgId, QStringLiteral("categories"));
        // The trimmed name is compared without regard to case: with "Fruit" stored, " fruit " is
        // refused with 409.
        for (const QJsonObject& r : rows)
            if (r.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
                return DevApi::error(409, QStringLiteral("Category already exists"));
        QJsonObject row = c.body;
        row.remove(QStringLiteral("_queued"));
        // Set after the body was copied, so the server's id and creation time replace any the
        // client sent.
        row.insert(QStringLiteral("id"), self->newId(QStringLiteral("cat")));
        row.insert(QStringLiteral("createdAt"), self->stamp());
        rows.append(row);
        return FakeReply::json(row, 201);
    });

    // Couriers: the PIN is kept as a digest and never answered; the link
    // token is made here and replaced on request.
    api.route("GET", QStringLiteral("/couriers"), [self](DevApi::Call& c) {
        // The answer is built from copies passed through courierOut(), because the stored rows
        // hold the PIN digest. Paging is then applied to the cleaned list.
        QList<QJsonObject> out;
        for (const QJsonObject& r : self->rowsOf(c.orgId, QStringLiteral("couriers"))) out << courierOut(r);
        return self->paged(c, out);
    });
    // Gives the digest as 64 hexadecimal characters, plain text that fits a JSON string. Creating
    // and editing a courier both use it, so the stored form stays the same.
    const auto pinHash = [](const QString& pin) {
        return QString::fromLatin1(QCryptographicHash::hash(pin.toUtf8(), QCryptographicHash::Sha256).toHex());
    };
    api.route("POST", QStringLiteral("/couriers"), [self, forbidden, pinHash](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        const QString pin = c.body.value(QStringLiteral("pin")).toString();
        if (pin.size() != 4) return DevApi::error(400, QStringLiteral("pin must be 4 digits"));
        // The row is built field by field instead of copying the body, so the plain PIN and
        // unexpected keys are not stored.
        QJsonObject row{{QStringLiteral("id"), self->newId(QStringLiteral("courier"))},
                        {QStringLiteral("name"), c.body.value(QStringLiteral("name"))},
                        {QStringLiteral("token"), newToken()},
                        {QStringLiteral("pinHash"), pinHash(pin)},
                        {QStringLiteral("createdAt"), self->stamp()}};
        if (c.body.contains(QStringLiteral("phone"))) row.insert(QStringLiteral("phone"), c.body.value(QStringLiteral("phone")));
        self->rowsOf(c.orgId, QStringLiteral("couriers")).append(row);
        return FakeReply::json(courierOut(row), 201);
    });
    api.route("PATCH", QStringLiteral("/couriers/:id"), [self, forbidden, notFound, pinHash](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        QJsonObject* row = findRow(self->rowsOf(c.orgId, QStringLiteral("couriers")), c.params.value(QStringLiteral("id")));
        if (!row) return notFound();
        // Name and phone are the fields taken over as sent, each only when the body has it. The
        // PIN is handled apart because it must go through the digest, and a token in the body is
        // ignored.
        for (const char* key : {"name", "phone"})
            if (c.body.contains(QLatin1String(key))) row->insert(QLatin1String(key), c.body.value(QLatin1String(key)));
        if (c.body.contains(QStringLiteral("pin")))
            row->insert(QStringLiteral("pinHash"), pinHash(c.body.value(QStringLiteral("pin")).toString()));
        return FakeReply::json(courierOut(*row));
    });
    api.route("POST", QStringLiteral("/couriers/:id/regenerate-token"), [self, forbidden, notFound](DevApi::Call& c) {
        if (!self->isManager(c)) return forbidden();
        QJsonObject* row = findRow(self->rowsOf(c.orgId, QStringLiteral("couriers")), c.params.value(QStringLiteral("id")));
        if (!row) return notFound();
        // Overwrites the old token, so the row no longer holds it. The courier's id, name and PIN
        // digest stay as they were.
        row->insert(QStringLiteral("token"), newToken());
        return FakeReply::json(courierOut(*row));
    });

    // The text is fixed apart from the name, so the same request gives the same answer: "Roses"
    // gives "Roses: fresh from the demo shop, hand-picked and ready the same day."
    api.route("POST", QStringLiteral("/ai/product-description"), [](DevApi::Call& c) {
        const QString name = c.body.value(QStringLiteral("name")).toString();
        return FakeReply::json(QJsonObject{
            {QStringLiteral("description"),
             name + QStringLiteral(": fresh from the demo shop, hand-picked and ready the same day.")}});
    });
}

}  // namespace testsupport
