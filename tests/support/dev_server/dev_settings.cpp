// The development server's shop settings: the shop's record and its till
// switches, staff with custom roles, the shop's currencies, the loyalty
// program, the storefront's address and custom domains, the merchant
// accounts of the online payment services (their secret keys never come
// back in clear), storage use and the spreadsheet exports. Locations,
// payment methods, tags and sources are the plain collections.

#include "dev_api.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace testsupport {

namespace {

// Text form of an id, code or other field. Numbers keep up to 15 significant digits, so 42 becomes
// "42" and 0.1 stays "0.1", but 1e15 turns into "1e+15". Null, missing, boolean and nested values
// give an empty string, which lets callers compare fields without testing for them first.
QString str(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// Keys of the shop record that live in its settings map.
const QStringList& settingsKeys()
{
    // The PATCH of the shop's record writes a key missing from this list at the top level, so a
    // new till switch has to be added here to reach the map.
    static const QStringList keys{QStringLiteral("posShowHold"), QStringLiteral("posAllowNegativeStock"),
                                  QStringLiteral("shiftsEnabled")};
    return keys;
}

// Works on a copy, so the stored account keeps its full key. A key "abcd1234" comes out as
// "****1234"; a value that is no object comes out as an empty object, which the payment settings
// answer as null.
QJsonObject masked(const QJsonValue& account)
{
    if (!account.isObject()) return {};
    QJsonObject out = account.toObject();
    const QString key = str(out.value(QLatin1String("secretKey")));
    // An account without a key gets no stars, so the client can tell that none is stored.
    if (!key.isEmpty()) out.insert(QStringLiteral("secretKey"), QStringLiteral("****") + key.right(4));
    return out;
}

// Gives the first reason that applies, so the order of the tests matters: "ab" is "length", "-abc"
// is "format", "admin" is "reserved". Only "ok" counts as available; the shop's present address is
// "current" and not available.
FakeReply slugVerdict(const QString& candidate, const QString& present, const QList<QString>& taken)
{
    QString reason = QStringLiteral("ok");
    // Lower-case letters, digits and inner hyphens: "my-shop" matches, "my-" does not. One
    // character alone would match too, which is why the length is tested before.
    static const QRegularExpression format(QStringLiteral("^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$"));
    // Comes first because the callers' list of taken addresses can hold the shop's own, which
    // would otherwise be reported as "taken".
    if (candidate == present) reason = QStringLiteral("current");
    else if (candidate.size() < 3 || candidate.size() > 40) reason = QStringLiteral("length");
    else if (!format.match(candidate).hasMatch()) reason = QStringLiteral("format");
    else if (candidate == QLatin1String("admin") || candidate == QLatin1String("www") || candidate == QLatin1String("api"))
        reason = QStringLiteral("reserved");
    else if (taken.contains(candidate)) reason = QStringLiteral("taken");
    return FakeReply::json(QJsonObject{{QStringLiteral("available"), reason == QLatin1String("ok")},
                                       {QStringLiteral("reason"), reason}});
}

}  // namespace

// Registers the handlers on the API. They hold it by reference, so it must outlive them. Handlers
// that change something do so in place, through the pointer from orgRecord() or the list from
// rowsOf(), so no saving step follows; those that only read use rows() and members().
void installSettingsRoutes(DevApi& api)
{
    // The shop's record: top-level keys, and the till switches in its settings map.
    api.route("PATCH", QStringLiteral("/organizations/me"), [&api](DevApi::Call& c) {
        QJsonObject* org = api.orgRecord(c.orgId);
        if (!org) return DevApi::error(404, QStringLiteral("No active shop"));
        // Asked after the shop is found, so a caller without an active shop gets 404 and not 403.
        if (!api.isManager(c)) return DevApi::error(403, QStringLiteral("Forbidden"));
        // A change may leave the name out, but a name that is sent needs two characters after
        // trimming: " A " is refused, and so is null. This stands before the first write, so a
        // refused change leaves the record as it was.
        if (c.body.contains(QLatin1String("name")) && str(c.body.value(QLatin1String("name"))).trimmed().size() < 2)
            return DevApi::error(400, QStringLiteral("The name is too short"));
        // A copy of the map: the loop fills it, and it takes effect only when it is put back
        // below.
        QJsonObject settings = org->value(QLatin1String("settings")).toObject();
        for (auto it = c.body.constBegin(); it != c.body.constEnd(); ++it) {
            // The record's id cannot be changed from outside, and the "_queued" mark is not stored
            // with the shop.
            if (it.key() == QLatin1String("_queued") || it.key() == QLatin1String("id")) continue;
            if (settingsKeys().contains(it.key())) settings.insert(it.key(), it.value());
            else org->insert(it.key(), it.value());
            // The currency is kept under two keys, and this holds them together. The object is
            // walked in key order, so if both are sent, "defaultCurrency" comes after "currency"
            // and wins.
            if (it.key() == QLatin1String("defaultCurrency")) org->insert(QStringLiteral("currency"), it.value());
        }
        // Put back after the loop, so it also replaces whatever a "settings" key in the body wrote
        // at the top level.
        org->insert(QStringLiteral("settings"), settings);
        return FakeReply::json(*org);
    });
    api.route("DELETE", QStringLiteral("/organizations/me"), [&api](DevApi::Call& c) {
        QJsonObject* org = api.orgRecord(c.orgId);
        if (!org) return DevApi::error(404, QStringLiteral("No active shop"));
        // Stays false when the caller is not among the shop's members. Being a manager is not
        // enough here: the member's own isOwner flag decides.
        bool owner = false;
        for (const QJsonObject& m : api.members(c.orgId))
            if (str(m.value(QLatin1String("id"))) == c.userId) owner = m.value(QLatin1String("isOwner")).toBool();
        if (!owner) return DevApi::error(403, QStringLiteral("Only the owner can delete the shop"));
        // The demo keeps its shop: it is only marked.
        org->insert(QStringLiteral("deletionRequestedAt"), api.stamp());
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    // Makes the handler for one picture of the shop, used for both its upload and its removal. The
    // key and the prefix are captured by value because the handler lives on after the strings
    // passed in are gone.
    const auto image = [&api](const QString& key, const QString& prefix) {
        return [&api, key, prefix](DevApi::Call& c) {
            QJsonObject* org = api.orgRecord(c.orgId);
            if (!org) return DevApi::error(404, QStringLiteral("No active shop"));
            if (c.request.method == "DELETE") {
                // The key stays in the record with null, so the shop's answer still shows the
                // field after a removal.
                org->insert(key, QJsonValue::Null);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
            // The uploaded bytes are not looked at: the record only gets a made-up path,
            // "/uploads/logo-" with a new id and ".jpg" for the logo.
            const QString url = QStringLiteral("/uploads/") + prefix + QLatin1Char('-') + api.newId(QStringLiteral("img")) + QStringLiteral(".jpg");
            org->insert(key, url);
            // The answer names the field that changed, "logoUrl" or "publicOgImageUrl", so it can
            // be merged into the shop's record as it is.
            return FakeReply::json(QJsonObject{{key, url}});
        };
    };
    api.route("POST", QStringLiteral("/organizations/me/logo"), image(QStringLiteral("logoUrl"), QStringLiteral("logo")));
    api.route("DELETE", QStringLiteral("/organizations/me/logo"), image(QStringLiteral("logoUrl"), QStringLiteral("logo")));
    api.route("POST", QStringLiteral("/organizations/me/og-image"), image(QStringLiteral("publicOgImageUrl"), QStringLiteral("og")));
    api.route("DELETE", QStringLiteral("/organizations/me/og-image"), image(QStringLiteral("publicOgImageUrl"), QStringLiteral("og")));

    // The storefront's address.
    api.route("GET", QStringLiteral("/organizations/me/slug-availability"), [&api](DevApi::Call& c) {
        QJsonObject* org = api.orgRecord(c.orgId);
        if (!org) return DevApi::error(404, QStringLiteral("No active shop"));
        // Gathers the addresses of both demo shops, the caller's own included; slugVerdict() sorts
        // that one out. A shop without a record is skipped.
        QList<QString> taken;
        for (const char* other : {"org-demo", "org-corner"})
            if (QJsonObject* o = api.orgRecord(QLatin1String(other))) taken << str(o->value(QLatin1String("slug")));
        // Trimmed and lowered just as the change below does it, so " My-Shop " is judged as
        // "my-shop" in both and the two agree.
        return slugVerdict(c.query(QStringLiteral("candidate")).trimmed().toLower(), str(org->value(QLatin1String("slug"))), taken);
    });
    api.route("PATCH", QStringLiteral("/organizations/me/slug"), [&api](DevApi::Call& c) {
        QJsonObject* org = api.orgRecord(c.orgId);
        if (!org) return DevApi::error(404, QStringLiteral("No active shop"));
        const QString slug = str(c.body.value(QLatin1String("slug"))).trimmed().toLower();
        QList<QString> taken;
        for (const char* other : {"org-demo", "org-corner"})
            if (QJsonObject* o = api.orgRecord(QLatin1String(other))) taken << str(o->value(QLatin1String("slug")));
        const FakeReply verdict = slugVerdict(slug, str(org->value(QLatin1String("slug"))), taken);
        // The verdict is read back from the JSON text, so this relies on the compact form, with no
        // space after the colon, and on the key's name in slugVerdict(). Sending the present
        // address again is "current", hence also a 400.
        if (!verdict.body.contains("\"available\":true")) return DevApi::error(400, QStringLiteral("This address cannot be used"));
        org->insert(QStringLiteral("slug"), slug);
        return FakeReply::json(*org);
    });
    api.route("GET", QStringLiteral("/custom-domains"), [&api](DevApi::Call& c) {
        QJsonArray data;
        int used = 0;
        // Every row is listed, but removed ones take no slot: with one active, one pending and one
        // removed domain, "data" has three rows and "usedSlots" is 2.
        for (const QJsonObject& d : api.rows(c.orgId, QStringLiteral("customDomains"))) {
            data.append(d);
            if (str(d.value(QLatin1String("status"))) != QLatin1String("removed")) ++used;
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("data"), data},
                                           {QStringLiteral("dnsHelp"), QJsonObject{{QStringLiteral("cname"), QStringLiteral("shops.kestrova.shop")},
                                                                                   {QStringLiteral("a"), QStringLiteral("203.0.113.10")}}},
                                           {QStringLiteral("includedSlots"), 3},
                                           {QStringLiteral("usedSlots"), used}});
    });
    api.route("POST", QStringLiteral("/custom-domains"), [&api](DevApi::Call& c) {
        const QString domain = str(c.body.value(QLatin1String("domain"))).trimmed().toLower();
        // Only a dot is asked for. A missing domain reads as an empty string and is refused here
        // too.
        if (!domain.contains(QLatin1Char('.'))) return DevApi::error(400, QStringLiteral("Enter a host name such as shop.example.com"));
        // A new domain starts as pending and becomes active through the verify action below.
        QJsonObject row{{QStringLiteral("id"), api.newId(QStringLiteral("dom"))},
                        {QStringLiteral("domain"), domain},
                        {QStringLiteral("status"), QStringLiteral("pending")},
                        {QStringLiteral("isPrimary"), false}};
        api.rowsOf(c.orgId, QStringLiteral("customDomains")) << row;
        return FakeReply::json(row, 201);
    });
    // Makes the handler for the three routes on a single domain, which share the search by id and
    // the 404. Any action other than "delete" and "verify" is taken as "primary", so a new one
    // needs its own branch.
    const auto domainAction = [&api](const QString& action) {
        return [&api, action](DevApi::Call& c) {
            // Must be a reference to the stored list; changes to a copy would be lost after the
            // answer.
            QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("customDomains"));
            const QString id = c.params.value(QStringLiteral("id"));
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (str(rows[i].value(QLatin1String("id"))) != id) continue;
                if (action == QLatin1String("delete")) {
                    rows.removeAt(i);
                    // Leaves at once, since the removal has shifted the rows the loop was walking.
                    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
                }
                if (action == QLatin1String("verify")) {
                    // No name server is asked: verifying succeeds for every domain found, and an
                    // error left from before is cleared with it.
                    rows[i].insert(QStringLiteral("status"), QStringLiteral("active"));
                    rows[i].remove(QStringLiteral("lastError"));
                } else {
                    const bool on = c.body.value(QLatin1String("enabled")).toBool();
                    // All rows are cleared before one is set, so at most one domain is primary.
                    // With "enabled" false or missing, the shop ends up with none.
                    for (QJsonObject& other : rows) other.insert(QStringLiteral("isPrimary"), false);
                    rows[i].insert(QStringLiteral("isPrimary"), on);
                }
                return FakeReply::json(rows[i]);
            }
            return DevApi::error(404, QStringLiteral("No such domain"));
        };
    };
    api.route("POST", QStringLiteral("/custom-domains/:id/verify"), domainAction(QStringLiteral("verify")));
    api.route("POST", QStringLiteral("/custom-domains/:id/primary"), domainAction(QStringLiteral("primary")));
    api.route("DELETE", QStringLiteral("/custom-domains/:id"), domainAction(QStringLiteral("delete")));

    // Merchant accounts: kept here, answered with the secret keys masked; a
    // change without a key keeps the stored one.
    api.route("GET", QStringLiteral("/organizations/me/payment-settings"), [&api](DevApi::Call& c) {
        const QList<QJsonObject> rows = api.rows(c.orgId, QStringLiteral("paymentSettings"));
        // The accounts live in a single row. Without it an empty object stands in, and both
        // services are answered as null.
        const QJsonObject stored = rows.isEmpty() ? QJsonObject() : rows.first();
        // Turns the empty object masked() gives for a missing account into null, so both keys are
        // present in the answer either way.
        const auto out = [&stored](const char* key) {
            const QJsonObject m = masked(stored.value(QLatin1String(key)));
            return m.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m);
        };
        return FakeReply::json(QJsonObject{{QStringLiteral("click"), out("click")}, {QStringLiteral("payme"), out("payme")}});
    });
    api.route("PATCH", QStringLiteral("/organizations/me/payment-settings"), [&api](DevApi::Call& c) {
        if (!api.isManager(c)) return DevApi::error(403, QStringLiteral("Forbidden"));
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("paymentSettings"));
        // Makes the single row on the first change, so that first() below has something to refer
        // to.
        if (rows.isEmpty()) rows << QJsonObject();
        QJsonObject& stored = rows.first();
        for (const char* key : {"click", "payme"}) {
            const QJsonValue given = c.body.value(QLatin1String(key));
            // A service that is missing from the body is cleared just like one sent as null: a
            // body with only "click" removes "payme". To keep an account, the client has to send
            // it again.
            if (!given.isObject()) {
                stored.insert(QLatin1String(key), QJsonValue::Null);
                continue;
            }
            QJsonObject next = given.toObject();
            // Only a missing key brings the stored one back; an empty string counts as given and
            // replaces it. If nothing was stored, the value is undefined, and inserting that into
            // a QJsonObject leaves the key out.
            if (!next.contains(QLatin1String("secretKey")))
                next.insert(QStringLiteral("secretKey"), stored.value(QLatin1String(key)).toObject().value(QLatin1String("secretKey")));
            // The account is replaced as a whole, so apart from the secret key, fields that were
            // not sent are gone.
            stored.insert(QLatin1String(key), next);
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    // Storage use and exports.
    api.route("GET", QStringLiteral("/organizations/me/storage"), [&api](DevApi::Call& c) {
        const qsizetype products = api.rows(c.orgId, QStringLiteral("products")).size();
        // An estimate of 182 KiB for each product, whether it has a picture or not. Ten products
        // give 1,863,680 bytes, and with the fixed 640 KiB for the shop's own pictures "usedBytes"
        // is 2,519,040.
        const double productImages = double(products) * 182 * 1024;
        const double orgImages = 640 * 1024;
        return FakeReply::json(QJsonObject{{QStringLiteral("usedBytes"), productImages + orgImages},
                                           {QStringLiteral("limitBytes"), 1024.0 * 1024 * 1024},
                                           {QStringLiteral("breakdown"), QJsonObject{{QStringLiteral("productImagesBytes"), productImages},
                                                                                     {QStringLiteral("orgImagesBytes"), orgImages}}},
                                           {QStringLiteral("productCount"), double(products)}});
    });
    api.route("GET", QStringLiteral("/export/:file"), [&api](DevApi::Call& c) {
        const QString file = c.params.value(QStringLiteral("file"));
        QString kind = file;
        // Cuts the five characters of ".xlsx": "products.xlsx" becomes "products". The ending
        // itself is tested on the next line, together with the name. That name also picks the
        // collection to read, so the list there keeps other collections from being exported.
        kind.chop(5);
        if (!file.endsWith(QLatin1String(".xlsx")) || !QStringList{QStringLiteral("products"), QStringLiteral("customers"), QStringLiteral("sales")}.contains(kind))
            return DevApi::error(404, QStringLiteral("Not found"));
        // Only the content type says spreadsheet: the body is plain text with a semicolon between
        // the two fields. A row without a name ends in a bare semicolon.
        QByteArray sheet = "id;name\n";
        for (const QJsonObject& row : api.rows(c.orgId, kind))
            sheet += str(row.value(QLatin1String("id"))).toUtf8() + ';' + str(row.value(QLatin1String("name"))).toUtf8() + '\n';
        return FakeReply::text(sheet, 200, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });

    // Staff.
    api.route("GET", QStringLiteral("/users"), [&api](DevApi::Call& c) { return api.paged(c, api.members(c.orgId)); });
    api.route("POST", QStringLiteral("/users"), [&api](DevApi::Call& c) {
        if (!api.isManager(c)) return DevApi::error(403, QStringLiteral("Forbidden"));
        const QString password = str(c.body.value(QLatin1String("password")));
        // Counted as typed, without trimming, so spaces count towards the eight.
        if (password.size() < 8) return DevApi::error(400, QStringLiteral("The password must have at least 8 characters"));
        if (!str(c.body.value(QLatin1String("email"))).contains(QLatin1Char('@')))
            return DevApi::error(400, QStringLiteral("Enter a valid e-mail"));
        QJsonObject record{{QStringLiteral("name"), c.body.value(QLatin1String("name"))},
                           {QStringLiteral("email"), str(c.body.value(QLatin1String("email"))).trimmed().toLower()},
                           {QStringLiteral("phone"), c.body.value(QLatin1String("phone"))},
                           {QStringLiteral("language"), QStringLiteral("ru")}};
        QString id;
        // A result here is the text of the problem and becomes a 409; otherwise the new member's
        // id is in "id".
        if (const auto problem = api.addMember(c.orgId, record, password, c.body, &id)) return DevApi::error(409, *problem);
        // The new member is looked up again so that the answer has the same shape as a row of the
        // staff list.
        for (const QJsonObject& m : api.members(c.orgId))
            if (str(m.value(QLatin1String("id"))) == id) return FakeReply::json(m, 201);
        return DevApi::error(500, QStringLiteral("The user was not kept"));
    });
    api.route("PATCH", QStringLiteral("/users/:id"), [&api](DevApi::Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        // The pattern matches "/users/me" as well. That request is passed on before the manager
        // check, so the check here does not stop people from changing their own record.
        if (id == QLatin1String("me")) return DevApi::pass();
        if (!api.isManager(c)) return DevApi::error(403, QStringLiteral("Forbidden"));
        if (!api.setMember(c.orgId, id, c.body)) return DevApi::error(404, QStringLiteral("No such user"));
        // Read again after the change, so the answer shows the member as now kept and not the body
        // that was sent.
        for (const QJsonObject& m : api.members(c.orgId))
            if (str(m.value(QLatin1String("id"))) == id) return FakeReply::json(m);
        return DevApi::error(404, QStringLiteral("No such user"));
    });
    api.route("DELETE", QStringLiteral("/users/:id"), [&api](DevApi::Call& c) {
        if (!api.isManager(c)) return DevApi::error(403, QStringLiteral("Forbidden"));
        const QString id = c.params.value(QStringLiteral("id"));
        // Whoever removes staff is a manager and stays, so the shop is not left without one by
        // this route.
        if (id == c.userId) return DevApi::error(400, QStringLiteral("You cannot remove yourself"));
        if (!api.removeMember(c.orgId, id)) return DevApi::error(404, QStringLiteral("No such user"));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    // Custom roles with the number of members who hold each.
    api.route("GET", QStringLiteral("/roles"), [&api](DevApi::Call& c) {
        // A list of its own: the counts added below go into the answer only and are worked out
        // afresh for each request.
        QList<QJsonObject> rows = api.rows(c.orgId, QStringLiteral("roles"));
        const QList<QJsonObject> members = api.members(c.orgId);
        for (QJsonObject& r : rows) {
            int count = 0;
            // A member without a custom role reads as an empty string and so matches no role that
            // has an id. If two of three members hold a role, it shows 2.
            for (const QJsonObject& m : members)
                if (str(m.value(QLatin1String("customRoleId"))) == str(r.value(QLatin1String("id")))) ++count;
            r.insert(QStringLiteral("members"), count);
        }
        return api.paged(c, rows);
    });
    api.route("DELETE", QStringLiteral("/roles/:id"), [&api](DevApi::Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        // Looked at before anything is removed, so no member is left pointing at a role that is
        // gone.
        for (const QJsonObject& m : api.members(c.orgId))
            if (str(m.value(QLatin1String("customRoleId"))) == id)
                return DevApi::error(409, QStringLiteral("The role is held by a member of staff"));
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("roles"));
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (str(rows[i].value(QLatin1String("id"))) == id) {
                rows.removeAt(i);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        return DevApi::error(404, QStringLiteral("No such role"));
    });

    // A payment method that sales used cannot be deleted.
    api.route("DELETE", QStringLiteral("/payment-methods/:id"), [&api](DevApi::Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        // Goes through every payment of every sale, so a sale paid in two parts protects both
        // methods. Past sales therefore keep pointing at a method that exists.
        for (const QJsonObject& sale : api.rows(c.orgId, QStringLiteral("sales")))
            for (const QJsonValue& p : sale.value(QLatin1String("payments")).toArray())
                if (str(p.toObject().value(QLatin1String("paymentMethodId"))) == id)
                    return DevApi::error(409, QStringLiteral("The payment method is in use"));
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("paymentMethods"));
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (str(rows[i].value(QLatin1String("id"))) == id) {
                rows.removeAt(i);
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        return DevApi::error(404, QStringLiteral("No such payment method"));
    });

    // The shop's currencies: added by code from the catalog of currencies.
    api.route("POST", QStringLiteral("/org-currencies"), [&api](DevApi::Call& c) {
        // Brought to the catalog's form first, so " usd " is found as "USD" and is also caught as
        // a duplicate.
        const QString code = str(c.body.value(QLatin1String("code"))).trimmed().toUpper();
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("orgCurrencies"));
        for (const QJsonObject& r : rows)
            if (str(r.value(QLatin1String("code"))) == code) return DevApi::error(409, QStringLiteral("The currency is added already"));
        for (const QJsonObject& known : api.rows(c.orgId, QStringLiteral("currencies"))) {
            // UZS is passed over even when the catalog has it, so asking for it ends in the 400
            // below unless it was added already, which gives 409 above.
            if (str(known.value(QLatin1String("code"))) != code || code == QLatin1String("UZS")) continue;
            // The code serves as the id, which fits because the check above lets a code in only
            // once. Name and symbol are copied, so a later change in the catalog does not reach
            // this row.
            QJsonObject row{{QStringLiteral("id"), code},
                            {QStringLiteral("code"), code},
                            {QStringLiteral("isActive"), true},
                            {QStringLiteral("currency"), QJsonObject{{QStringLiteral("code"), code},
                                                                     {QStringLiteral("name"), known.value(QLatin1String("name"))},
                                                                     {QStringLiteral("symbol"), known.value(QLatin1String("symbol"))}}}};
            rows << row;
            return FakeReply::json(row, 201);
        }
        return DevApi::error(400, QStringLiteral("Unknown currency"));
    });

    // The loyalty program, one per shop.
    api.route("GET", QStringLiteral("/loyalty/program"), [&api](DevApi::Call& c) {
        const QList<QJsonObject> rows = api.rows(c.orgId, QStringLiteral("loyaltyPrograms"));
        // A shop without a program is a normal case and gets null with a success status, not a
        // 404.
        return rows.isEmpty() ? FakeReply::json(QJsonValue(QJsonValue::Null)) : FakeReply::json(rows.first());
    });
    api.route("PUT", QStringLiteral("/loyalty/program"), [&api](DevApi::Call& c) {
        if (!api.isManager(c)) return DevApi::error(403, QStringLiteral("Forbidden"));
        QList<QJsonObject>& rows = api.rowsOf(c.orgId, QStringLiteral("loyaltyPrograms"));
        // The body replaces the program whole: fields that are not sent are dropped, not kept from
        // the old one.
        QJsonObject program = c.body;
        program.remove(QStringLiteral("_queued"));
        // Set after the copy, so an id in the body is overruled and the program keeps the same one
        // through every change.
        program.insert(QStringLiteral("id"), QStringLiteral("loyalty-1"));
        // Assigning a list of one, rather than appending, keeps a single program per shop, the one
        // the GET above takes with first().
        rows = {program};
        return FakeReply::json(program);
    });
}

}  // namespace testsupport
