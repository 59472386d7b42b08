/*
 * Answers the REST calls of a shop backend from memory, starting from a JSON fixture. The handle()
 * method turns a request into a Call, finds the session behind its bearer token and passes it to
 * dispatch(), which tries the routes with the newest first and otherwise treats the path as a
 * plain collection of the caller's shop. Handlers share the shops, users, memberships, invitations
 * and sessions held by the object, and change them in place. Seeding has to come before the first
 * request, and the write counter that handle() raises tells variantPlace() when its index may be
 * out of date.
 */
#include "dev_api.h"
#include "dev_features.h"
#include "dev_ledger.h"

#include "kestrova_build_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

// Route patterns and collection names are written without this prefix; handle() cuts it off, and
// warmUp() adds it so that its requests look like those of a client.
const QString kPrefix = QStringLiteral("/api/v1");
// The roles an invitation may grant. "owner" is left out on purpose of the check in POST
// /invitations, which refuses a role not listed here, while isManager() does accept it.
const QStringList kRoles = {QStringLiteral("cashier"), QStringLiteral("manager"), QStringLiteral("admin")};
constexpr int kDefaultLimit = 50;
// Upper bound for the page size in pagedList(): "?limit=1000" is answered with at most 200 rows,
// and the answer's "limit" says 200.
constexpr int kMaxLimit = 200;

// Gives ids, phones and codes one string form, so that a fixture may write them as numbers or as
// strings: 42 and "42" compare equal. Null, a missing value, an array and an object all become the
// empty string, which callers use as "not given". Numbers keep 15 significant digits, so a longer
// numeric id has to be written as a string.
QString text(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Accepts numbers sent as strings, such as "12.5". Whatever does not parse, including null and
// booleans, counts as 0, so callers can't tell a missing amount from a zero one.
double number(const QJsonValue& v)
{
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = text(v).toDouble(&ok);
    return ok ? d : 0;
}

FakeReply message(int status, const QString& text) { return FakeReply::error(status, text); }

// The result has two characters for each byte: randomHex(16) is 32 hex digits long.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

QString lower(const QJsonValue& v) { return text(v).trimmed().toLower(); }

// What a signed-in user without a shop may still reach: the account itself
// and the invitations addressed to it.
bool withoutShop(const QStringList& parts)
{
    // An empty list has to leave first, since first() may not be called on it.
    if (parts.isEmpty()) return false;
    if (parts.first() == QLatin1String("auth") || parts.first() == QLatin1String("users")) return true;
    // Lets "/invitations/mine" and three-part paths such as "/invitations/<token>/accept" through.
    // The plain "/invitations" list stays closed, because it belongs to a shop.
    return parts.first() == QLatin1String("invitations") && parts.size() >= 2 &&
           (parts.at(1) == QLatin1String("mine") || parts.size() == 3);
}

}  // namespace

QString DevApi::Call::query(const QString& name) const
{
    // Percent escapes are decoded. A name that is absent and one with an empty value both give an
    // empty string, and of a repeated name the first value is taken.
    return request.query.queryItemValue(name, QUrl::FullyDecoded);
}

QString DevApi::digitsOf(const QString& phone)
{
    // Phones are compared by their digits alone, so the way they are written does not matter: "+1
    // (555) 010-0000" becomes "15550100000". The test is for ASCII digits, as QChar::isDigit()
    // would also let digits of other scripts in.
    QString out;
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

QString DevApi::demoFixturePath() { return QStringLiteral(KESTROVA_DEMO_FIXTURE); }

namespace {

// Returns an empty object on failure and then fills error, which may be null. A file holding just
// {} also gives an empty object, but leaves error untouched.
QJsonObject readJsonObject(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // This is false for text that doesn't parse and also for valid JSON whose top level is an
    // array, so both are refused here.
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parse.errorString());
        return {};
    }
    return doc.object();
}

// Adds the shops of an extra file to the fixture's shops of the same id.
void mergeOrgs(QJsonObject& fixture, const QJsonObject& extra)
{
    // QJsonArray and QJsonObject are values: what is read out is a copy. The changed rows
    // therefore go back into the shop, the shop into this array, and the array into the fixture at
    // the end; leaving out one of these steps loses the merge.
    QJsonArray orgs = fixture.value(QLatin1String("orgs")).toArray();
    for (const QJsonValue& v : extra.value(QLatin1String("orgs")).toArray()) {
        const QJsonObject add = v.toObject();
        for (qsizetype i = 0; i < orgs.size(); ++i) {
            QJsonObject org = orgs.at(i).toObject();
            // A shop in the extra file whose id the fixture does not have matches nothing and is
            // left out; extras can extend shops but not add them.
            if (org.value(QLatin1String("id")) != add.value(QLatin1String("id"))) continue;
            for (auto it = add.begin(); it != add.end(); ++it) {
                // Lists grow and other values are replaced. If the fixture has three products and
                // the extra file two, the shop ends up with five, while a "name" in the extra file
                // takes the place of the old one. Rows with equal ids are not joined.
                if (it.value().isArray()) {
                    QJsonArray rows = org.value(it.key()).toArray();
                    for (const QJsonValue& row : it.value().toArray()) rows.append(row);
                    org.insert(it.key(), rows);
                } else {
                    org.insert(it.key(), it.value());
                }
            }
            orgs.replace(i, org);
        }
    }
    fixture.insert(QStringLiteral("orgs"), orgs);
}

}  // namespace

QJsonObject DevApi::readFixture(const QString& path, QString* error)
{
    QJsonObject fixture = readJsonObject(path, error);
    if (fixture.isEmpty()) return fixture;
    const QFileInfo info(path);
    const QDir extras(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".d"));
    // Sorting by name fixes the order of merging. Where two extras set the same plain value, the
    // file later in the alphabet wins, and appended rows follow the same order.
    for (const QString& name : extras.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QJsonObject extra = readJsonObject(extras.filePath(name), error);
        // One extra that is unreadable or empty makes the whole fixture fail, rather than starting
        // with part of the data.
        if (extra.isEmpty()) return {};
        mergeOrgs(fixture, extra);
    }
    return fixture;
}

// Points into orgs_ itself, so changes through it are seen by later requests. It is null for an
// unknown shop and should not be kept across a change to orgs_.
QJsonObject* DevApi::orgRecord(const QString& orgId)
{
    const auto it = orgs_.find(orgId);
    return it == orgs_.end() ? nullptr : &it->record;
}

DevApi::DevApi(const QJsonObject& fixture)
{
    // Order matters for the routes: route() puts new ones in front, so whatever
    // installFeatureRoutes() registers is tried before the routes of installRoutes() and can take
    // over the same path.
    seed(fixture);
    installRoutes();
    installFeatureRoutes(*this);
}

// ---- Seeding -----------------------------------------------------------------

void DevApi::seed(const QJsonObject& fixture)
{
    // Splits a shop in two: values that are arrays become collections under their key, and what
    // remains is the record that GET /organizations/me answers.
    for (const QJsonValue& v : fixture.value(QLatin1String("orgs")).toArray()) {
        QJsonObject o = v.toObject();
        Org org;
        // The keys are gathered first because removing them from the object while iterating over
        // it would invalidate the iterator.
        QStringList lists;
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.value().isArray()) lists << it.key();
        for (const QString& key : std::as_const(lists)) {
            QList<QJsonObject>& rows = org.collections[key];
            for (const QJsonValue& row : o.value(key).toArray()) rows << row.toObject();
            o.remove(key);
        }
        // Taken out of the record so that the shop's JSON does not carry it; GET /loyalty/program
        // serves it on its own.
        org.loyalty = o.take(QStringLiteral("loyaltyProgram"));
        org.record = o;
        orgs_.insert(text(o.value(QLatin1String("id"))), org);
    }
    // Users come after the shops because the list of demo logins looks up each shop's name in
    // orgs_.
    for (const QJsonValue& v : fixture.value(QLatin1String("users")).toArray()) {
        QJsonObject u = v.toObject();
        // The password and the memberships leave the record before it is stored. userJson() copies
        // the record into its answers, so anything left in it would be sent to clients.
        const QString password = u.take(QStringLiteral("password")).toString();
        const QJsonArray member = u.take(QStringLiteral("memberships")).toArray();
        const QString id = addUser(u, password);
        for (const QJsonValue& m : member) {
            const QJsonObject mo = m.toObject();
            memberships_ << Membership{id, text(mo.value(QLatin1String("orgId"))), text(mo.value(QLatin1String("role"))),
                                       mo.value(QLatin1String("isOwner")).toBool(), {}};
            const auto org = orgs_.constFind(text(mo.value(QLatin1String("orgId"))));
            // There is one entry per membership: a user of two shops is listed twice, and a user
            // without a shop is not listed. If the membership names an unknown shop, the shop name
            // stays empty.
            demoLogins_ << DemoLogin{text(u.value(QLatin1String("name"))), text(mo.value(QLatin1String("role"))),
                                     text(u.value(QLatin1String("email"))), text(u.value(QLatin1String("phone"))), password,
                                     org == orgs_.constEnd() ? QString() : text(org->record.value(QLatin1String("name")))};
        }
    }
    // Fixture invitations may leave out their dates; they then count from the start of the server,
    // so a fixture does not age.
    const QString expiry = now().addDays(7).toString(Qt::ISODateWithMs);
    for (const QJsonValue& v : fixture.value(QLatin1String("invitations")).toArray()) {
        QJsonObject inv = v.toObject();
        if (!inv.contains(QLatin1String("expiresAt"))) inv.insert(QStringLiteral("expiresAt"), expiry);
        if (!inv.contains(QLatin1String("createdAt"))) inv.insert(QStringLiteral("createdAt"), stamp());
        invitations_ << inv;
    }
}

QString DevApi::addUser(QJsonObject record, const QString& password)
{
    // An id given in the record is kept, and a user already stored under it is replaced. Without
    // one the user gets the next "usr-" number, which is also written into the record because the
    // handlers read the id from there.
    QString id = text(record.value(QLatin1String("id")));
    if (id.isEmpty()) {
        id = newId(QStringLiteral("usr"));
        record.insert(QStringLiteral("id"), id);
    }
    // Fills absent fields with null so that clients find these keys in the answer for any user
    // added here.
    for (const char* key : {"email", "phone", "language", "avatarUrl"})
        if (!record.contains(QLatin1String(key))) record.insert(QLatin1String(key), QJsonValue::Null);
    User user;
    user.record = record;
    setPassword(user, password);
    users_.insert(id, user);
    return id;
}

// Draws a new salt on each call, so two users with the same password have different hashes. Salt
// and hash have to change together, as passwordMatches() hashes the stored salt followed by the
// UTF-8 password.
void DevApi::setPassword(User& user, const QString& password)
{
    user.salt = randomHex(16);
    user.hash = QCryptographicHash::hash(user.salt + password.toUtf8(), QCryptographicHash::Sha256);
}

bool DevApi::passwordMatches(const User& user, const QString& password) const
{
    // An empty hash marks an account without a password, as phone sign-up leaves it. No password
    // matches it, not even an empty one.
    if (user.hash.isEmpty()) return false;
    return QCryptographicHash::hash(user.salt + password.toUtf8(), QCryptographicHash::Sha256) == user.hash;
}

// ---- Look-ups ------------------------------------------------------------------

DevApi::User* DevApi::findUser(const QString& id)
{
    auto it = users_.find(id);
    return it == users_.end() ? nullptr : &it.value();
}

DevApi::User* DevApi::findUserByEmail(const QString& email)
{
    const QString wanted = email.trimmed().toLower();
    if (wanted.isEmpty()) return nullptr;
    for (auto it = users_.begin(); it != users_.end(); ++it)
        if (lower(it->record.value(QLatin1String("email"))) == wanted) return &it.value();
    return nullptr;
}

// Compares digits on both sides. Without the check for an empty value, a phone with no digits
// would match the first user who has none stored.
DevApi::User* DevApi::findUserByPhone(const QString& phone)
{
    const QString wanted = digitsOf(phone);
    if (wanted.isEmpty()) return nullptr;
    for (auto it = users_.begin(); it != users_.end(); ++it)
        if (digitsOf(text(it->record.value(QLatin1String("phone")))) == wanted) return &it.value();
    return nullptr;
}

std::optional<QJsonObject> DevApi::userByEmail(const QString& email) const
{
    // The cast lets the const method share the search of findUserByEmail(), which changes nothing.
    // The caller gets a copy of the record and not a pointer into users_.
    if (auto* u = const_cast<DevApi*>(this)->findUserByEmail(email)) return u->record;
    return std::nullopt;
}

// Null means the user does not belong to the shop. The pointer goes into memberships_, so adding
// or removing a member can leave it dangling.
const DevApi::Membership* DevApi::membership(const QString& userId, const QString& orgId) const
{
    for (const Membership& m : memberships_)
        if (m.userId == userId && m.orgId == orgId) return &m;
    return nullptr;
}

// Memberships are searched in the order they were added, which makes the oldest one the shop a
// user lands in at sign-in. An empty result gives a session without a shop, limited by
// withoutShop().
QString DevApi::firstOrgOf(const QString& userId) const
{
    for (const Membership& m : memberships_)
        if (m.userId == userId) return m.orgId;
    return {};
}

// Unlike orgJson(), which answers an empty object for an unknown shop, this lets the caller tell
// the two cases apart.
std::optional<QJsonObject> DevApi::org(const QString& orgId) const
{
    if (!orgs_.contains(orgId)) return std::nullopt;
    return orgJson(orgId);
}

// Returns a copy and creates nothing; an unknown shop or collection is an empty list. Use rowsOf()
// to change rows.
QList<QJsonObject> DevApi::rows(const QString& orgId, const QString& collection) const
{
    const auto it = orgs_.constFind(orgId);
    if (it == orgs_.constEnd()) return {};
    const auto c = it->collections.find(collection);
    return c == it->collections.end() ? QList<QJsonObject>() : c->second;
}

QList<QJsonObject>& DevApi::rowsOf(const QString& orgId, const QString& collection)
{
    // Both brackets create what is missing, so asking for an unknown collection adds an empty one,
    // and an unknown shop id would add a shop. Callers pass a shop they know to exist.
    return orgs_[orgId].collections[collection];
}

double DevApi::stockOf(const QString& orgId, const QString& variantId, const QString& locationId) const
{
    const VariantPlace place = variantPlace(orgId, variantId);
    // This check keeps the chain below in range: a found place was compared with the present rows,
    // so the at() calls hit an existing product and variant.
    if (!place.found()) return 0;
    const QJsonObject variant = orgs_.constFind(orgId)
                                    ->collections.at(QStringLiteral("products"))
                                    .at(place.product)
                                    .value(QLatin1String("variants"))
                                    .toArray()
                                    .at(place.variant)
                                    .toObject();
    // Stock is kept inside the variant, one entry per location. A location without an entry counts
    // as 0.
    for (const QJsonValue& e : variant.value(QLatin1String("inventory")).toArray())
        if (text(e.toObject().value(QLatin1String("locationId"))) == locationId)
            return number(e.toObject().value(QLatin1String("quantity")));
    return 0;
}

// Finds where a variant sits, as product position and position within the product, without walking
// all products for each look-up. Positions are remembered per shop in variantIndex_. A remembered
// position is returned only after comparing it with the present rows; a miss is trusted only while
// the rows look unchanged.
DevApi::VariantPlace DevApi::variantPlace(const QString& orgId, const QString& variantId) const
{
    const auto org = orgs_.constFind(orgId);
    if (org == orgs_.constEnd()) return {};
    const auto c = org->collections.find(QStringLiteral("products"));
    if (c == org->collections.end()) return {};
    const QList<QJsonObject>& products = c->second;
    // Checks a remembered position against the live rows. The bounds come first because products
    // or variants may have been removed since the index was made.
    const auto holds = [&products, &variantId](const VariantPlace& p) {
        if (p.product < 0 || p.product >= products.size()) return false;
        const QJsonArray variants = products.at(p.product).value(QLatin1String("variants")).toArray();
        return p.variant >= 0 && p.variant < variants.size()
               && text(variants.at(p.variant).toObject().value(QLatin1String("id"))) == variantId;
    };
    VariantIndex& index = variantIndex_[orgId];
    const auto known = index.places.constFind(variantId);
    if (known != index.places.constEnd() && holds(*known)) return *known;
    // Not there, or the rows moved: the index is made again (once for a
    // variant no product has, until the products change).
    if (known == index.places.constEnd() && index.rows == products.constData() && index.size == products.size()
        && index.writes == writes_)
        return {};
    index.places.clear();
    // Backwards, so that the first product holding an id is the one kept.
    for (qsizetype i = products.size() - 1; i >= 0; --i) {
        // insert() overwrites, so the last write wins. With an id in products 2 and 5, position 5
        // is stored first and then replaced by 2. The inner loop runs backwards for the same
        // reason.
        const QJsonArray variants = products.at(i).value(QLatin1String("variants")).toArray();
        for (qsizetype k = variants.size() - 1; k >= 0; --k)
            index.places.insert(text(variants.at(k).toObject().value(QLatin1String("id"))), VariantPlace{i, k});
    }
    // These three values describe the rows the index was made from. The address and size reveal a
    // list that was moved, grew or shrank, but an edit in place changes neither; the write counter
    // covers that case for requests passing through handle().
    index.rows = products.constData();
    index.size = products.size();
    index.writes = writes_;
    const auto found = index.places.constFind(variantId);
    return found != index.places.constEnd() ? *found : VariantPlace{};
}

// ---- Answers -------------------------------------------------------------------

QString DevApi::newId(const QString& prefix) { return QStringLiteral("%1-%2").arg(prefix).arg(++nextId_); }

// Times are written in UTC with milliseconds and a fixed width. Comparing two stamps as strings
// therefore orders them by time, which the sorting in pagedList() and the day test of the
// dashboard depend on.
QString DevApi::stamp() const { return now().toUTC().toString(Qt::ISODateWithMs); }

// A session ties the token to one user and one shop, and the shop may be empty. Switching shops is
// done by issuing another token. The token is 48 hex digits long.
QString DevApi::newToken(const QString& userId, const QString& orgId)
{
    const QString token = QString::fromLatin1(randomHex(24));
    sessions_.insert(token, Session{userId, orgId});
    return token;
}

QJsonObject DevApi::orgJson(const QString& orgId) const
{
    const auto it = orgs_.constFind(orgId);
    return it == orgs_.constEnd() ? QJsonObject() : it->record;
}

// Joins the account with its standing in one shop, so the same user can show different roles in
// different shops. Someone who is not a member gets a null role and isOwner false; an unknown user
// gives an empty object.
QJsonObject DevApi::userJson(const QString& userId, const QString& orgId) const
{
    const auto it = users_.constFind(userId);
    if (it == users_.constEnd()) return {};
    QJsonObject out = it->record;
    const Membership* m = membership(userId, orgId);
    out.insert(QStringLiteral("role"), m ? QJsonValue(m->role) : QJsonValue(QJsonValue::Null));
    out.insert(QStringLiteral("isOwner"), m && m->isOwner);
    // Set to null first so that the keys are present in each case; a custom role found below
    // overwrites them.
    out.insert(QStringLiteral("roleName"), QJsonValue::Null);
    out.insert(QStringLiteral("customRoleId"), QJsonValue::Null);
    if (m) {
        out.insert(QStringLiteral("locationIds"), m->extra.value(QLatin1String("locationIds")).toArray());
        const QString custom = text(m->extra.value(QLatin1String("customRoleId")));
        if (!custom.isEmpty()) {
            // The id is reported even if the shop no longer has such a role. In that case roleName
            // stays null and no permissions are added.
            out.insert(QStringLiteral("customRoleId"), custom);
            for (const QJsonObject& r : rows(orgId, QStringLiteral("roles")))
                if (text(r.value(QLatin1String("id"))) == custom) {
                    out.insert(QStringLiteral("roleName"), r.value(QLatin1String("name")));
                    out.insert(QStringLiteral("permissions"), r.value(QLatin1String("permissions")));
                }
        }
    }
    return out;
}

QList<QJsonObject> DevApi::members(const QString& orgId) const
{
    QList<QJsonObject> out;
    for (const Membership& m : memberships_)
        if (m.orgId == orgId) out << userJson(m.userId, orgId);
    return out;
}

// The return value is the reason for a refusal, so an empty optional means success. The e-mail is
// checked before anything is stored, and a refusal leaves users and memberships as they were.
std::optional<QString> DevApi::addMember(const QString& orgId, QJsonObject record, const QString& password,
                                         const QJsonObject& membership, QString* id)
{
    const QString email = text(record.value(QLatin1String("email"))).trimmed().toLower();
    if (!email.isEmpty() && findUserByEmail(email)) return QStringLiteral("This e-mail is already registered");
    // An id sent by the caller is dropped because addUser() would accept it and replace the user
    // already stored under it.
    record.remove(QStringLiteral("id"));
    const QString userId = addUser(record, password);
    // A member added this way is not the owner, whatever the request says; a missing role becomes
    // "cashier".
    Membership m{userId, orgId, text(membership.value(QLatin1String("role"))), false, {}};
    if (m.role.isEmpty()) m.role = QStringLiteral("cashier");
    for (const char* key : {"customRoleId", "locationIds"})
        if (membership.contains(QLatin1String(key))) m.extra.insert(QLatin1String(key), membership.value(QLatin1String(key)));
    memberships_ << m;
    if (id) *id = userId;
    return std::nullopt;
}

bool DevApi::setMember(const QString& orgId, const QString& userId, const QJsonObject& patch)
{
    User* user = findUser(userId);
    const auto m = std::find_if(memberships_.begin(), memberships_.end(),
                                [&](const Membership& x) { return x.userId == userId && x.orgId == orgId; });
    // Both look-ups have to succeed before the first change, so a false result means nothing was
    // touched.
    if (!user || m == memberships_.end()) return false;
    // Name and phone belong to the account, so a change shows in all shops of this user. The role
    // and the fields below belong to this membership alone.
    for (const char* key : {"name", "phone"})
        if (patch.contains(QLatin1String(key))) user->record.insert(QLatin1String(key), patch.value(QLatin1String(key)));
    // An owner's role, custom role and locations can't be changed here. Such fields are passed
    // over silently: the result is still true and the name and phone have been applied.
    if (!m->isOwner) {
        if (patch.contains(QLatin1String("role"))) m->role = text(patch.value(QLatin1String("role")));
        for (const char* key : {"customRoleId", "locationIds"})
            if (patch.contains(QLatin1String(key))) m->extra.insert(QLatin1String(key), patch.value(QLatin1String(key)));
    }
    return true;
}

// Removes the link to this shop, while the account and its other memberships stay. False covers
// both an unknown member and the owner, who can't be removed.
bool DevApi::removeMember(const QString& orgId, const QString& userId)
{
    const auto m = std::find_if(memberships_.begin(), memberships_.end(),
                                [&](const Membership& x) { return x.userId == userId && x.orgId == orgId; });
    if (m == memberships_.end() || m->isOwner) return false;
    memberships_.erase(m);
    return true;
}

// The common answer of login, phone sign-in, registration and switching shops. Each call opens a
// new session, so it should be called once per sign-in, after the membership exists; otherwise the
// role in the answer is null.
QJsonObject DevApi::signInAnswer(const QString& userId, const QString& orgId)
{
    QJsonObject answer{{QStringLiteral("token"), newToken(userId, orgId)},
                       {QStringLiteral("user"), userJson(userId, orgId)},
                       {QStringLiteral("org"), orgId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(orgJson(orgId))}};
    if (!orgId.isEmpty()) {
        const QList<QJsonObject> locations = rows(orgId, QStringLiteral("locations"));
        const auto def = std::find_if(locations.begin(), locations.end(), [](const QJsonObject& l) {
            // A location without "isActive" counts as active, while "isDefault" has to be set. If
            // no location qualifies, the answer has no "location" key at all.
            return l.value(QLatin1String("isDefault")).toBool() && l.value(QLatin1String("isActive")).toBool(true);
        });
        if (def != locations.end())
            answer.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), def->value(QLatin1String("id"))},
                                                                  {QStringLiteral("name"), def->value(QLatin1String("name"))}});
    }
    return answer;
}

QString DevApi::createOrg(const QString& name, const QString& storeType)
{
    const QString id = newId(QStringLiteral("org"));
    // Builds the slug by turning each run of other characters into one dash and trimming dashes at
    // the ends: "Rose & Co. 1" becomes "rose-co-1". A name without Latin letters or digits leaves
    // nothing, and the shop id is used in its place.
    QString slug = name.toLower();
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    slug = slug.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
    if (slug.isEmpty()) slug = id;
    Org org;
    org.record = QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("slug"), slug},
                             {QStringLiteral("currency"), QStringLiteral("UZS")},
                             {QStringLiteral("storeType"), storeType},
                             {QStringLiteral("settings"), QJsonObject{{QStringLiteral("shiftsEnabled"), false}}}};
    // A new shop starts with one location and one payment method. The location is active and
    // default, which is what signInAnswer() looks for.
    org.collections[QStringLiteral("locations")] = {QJsonObject{{QStringLiteral("id"), newId(QStringLiteral("loc"))},
                                                                {QStringLiteral("name"), QStringLiteral("Main")},
                                                                {QStringLiteral("isActive"), true},
                                                                {QStringLiteral("isDefault"), true}}};
    org.collections[QStringLiteral("paymentMethods")] = {QJsonObject{{QStringLiteral("id"), newId(QStringLiteral("pm"))},
                                                                     {QStringLiteral("name"), QStringLiteral("Cash")},
                                                                     {QStringLiteral("type"), QStringLiteral("cash")},
                                                                     {QStringLiteral("isActive"), true}}};
    orgs_.insert(id, org);
    return id;
}

// The role is read from the membership on each request rather than kept in the session, so a
// changed role counts from the next request on. A caller without a shop has no membership and is
// refused.
bool DevApi::isManager(const Call& call) const
{
    const Membership* m = membership(call.userId, call.orgId);
    return m && (m->role == QLatin1String("owner") || m->role == QLatin1String("admin") || m->role == QLatin1String("manager"));
}

QString DevApi::userName(const QString& userId) const
{
    const auto it = users_.constFind(userId);
    return it == users_.constEnd() ? QString() : text(it->record.value(QLatin1String("name")));
}

// Either a matching e-mail or a matching phone is enough. Empty values are excluded on both paths,
// since two missing phones would otherwise count as equal.
bool DevApi::addressedTo(const QJsonObject& invitation, const User& user) const
{
    const QString email = lower(invitation.value(QLatin1String("email")));
    if (!email.isEmpty() && email == lower(user.record.value(QLatin1String("email")))) return true;
    const QString phone = digitsOf(text(invitation.value(QLatin1String("phone"))));
    return !phone.isEmpty() && phone == digitsOf(text(user.record.value(QLatin1String("phone"))));
}

// Gathers the pending invitations a caller should see: those of the shop they manage and those
// addressed to them. Invitations to shops they already belong to are left out of the second group.
QList<QJsonObject> DevApi::invitationsFor(const Call& call) const
{
    QList<QJsonObject> out;
    const auto user = users_.constFind(call.userId);
    const bool manager = isManager(call);
    for (const QJsonObject& inv : invitations_) {
        if (text(inv.value(QLatin1String("status"))) != QLatin1String("pending")) continue;
        const QString orgId = text(inv.value(QLatin1String("orgId")));
        // This test comes first, so an invitation of the managed shop is listed as one the shop
        // sent and does not get the "mine" mark.
        if (manager && orgId == call.orgId) {
            out << invitationJson(inv);
        } else if (user != users_.constEnd() && addressedTo(inv, *user) && !membership(call.userId, orgId)) {
            QJsonObject mine = invitationJson(inv);
            mine.insert(QStringLiteral("mine"), true);
            out << mine;
        }
    }
    return out;
}

// Shop name, inviter name and link are worked out for each answer and not stored, so a renamed
// shop or user shows its present name. The link is built from the invitation's token, which the
// accept and reject routes look for.
QJsonObject DevApi::invitationJson(const QJsonObject& stored) const
{
    QJsonObject out = stored;
    const QString orgId = text(stored.value(QLatin1String("orgId")));
    out.insert(QStringLiteral("orgName"), orgJson(orgId).value(QLatin1String("name")));
    const auto inviter = users_.constFind(text(stored.value(QLatin1String("inviterId"))));
    out.insert(QStringLiteral("inviterName"),
               inviter == users_.constEnd() ? QJsonValue(QJsonValue::Null) : inviter->record.value(QLatin1String("name")));
    out.insert(QStringLiteral("inviteUrl"),
               QStringLiteral(KESTROVA_WEB_BASE) + QStringLiteral("invite/") + text(stored.value(QLatin1String("token"))));
    return out;
}

// Makes one stock movement per sale line and hands it to moveStockRecorded(). All lines use the
// location of the sale.
void DevApi::applySale(const QString& orgId, const QJsonObject& sale, const QString& userId)
{
    const QString location = text(sale.value(QLatin1String("locationId")));
    for (const QJsonValue& lineValue : sale.value(QLatin1String("items")).toArray()) {
        const QJsonObject line = lineValue.toObject();
        LedgerMove move;
        move.variantId = text(line.value(QLatin1String("variantId")));
        move.locationId = location;
        move.type = QStringLiteral("sale");
        // The sign is turned because a sale takes stock away: a line with quantity 3 becomes a
        // delta of -3.
        move.delta = -number(line.value(QLatin1String("quantity")));
        move.userName = userName(userId);
        move.referenceType = QStringLiteral("sale");
        // The number shown continues after the rows of "salesHistory": sale number 4 in a shop
        // with 120 such rows is named "#124".
        move.referenceName = QStringLiteral("#") + QString::number(int(number(sale.value(QLatin1String("number")))) +
                                                                  int(rows(orgId, QStringLiteral("salesHistory")).size()));
        moveStockRecorded(*this, orgId, move);
    }
}

// ---- Dispatch ------------------------------------------------------------------

void DevApi::route(const QByteArray& method, const QString& pattern, Handler handler, bool open)
{
    // New routes go in front, so of two patterns that fit a request the one registered last is
    // tried first. A part starting with ":" takes any value and is handed over under its name.
    // Routes marked open can be used without signing in.
    routes_.prepend(Route{method.toUpper(), pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler), open});
}

// The entry point for each request, including those of warmUp(). The order is fixed: clean the
// path, find the session, ready the shop's records, look for a stored reply, count the write, and
// then run the handler.
FakeReply DevApi::handle(const RecordedRequest& request)
{
    QString path = request.path;
    if (path.startsWith(kPrefix)) path = path.mid(kPrefix.size());
    // A closing slash is dropped, so "/sales/" and "/sales" are one path; the size check leaves a
    // lone "/" as it is.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    // A body that is missing or is not a JSON object becomes an empty object, and handlers then
    // see absent fields.
    Call call{request, path, {}, {}, {}, {}, request.json().toObject()};

    const QByteArray auth = request.header("authorization");
    if (auth.startsWith("Bearer ")) {
        call.token = QString::fromUtf8(auth.mid(7)).trimmed();
        const auto s = sessions_.constFind(call.token);
        // An unknown token, or one whose user is gone, is not refused here. The user id stays
        // empty and dispatch() answers 401 where sign-in is needed, so open routes such as login
        // still work with an old token.
        if (s != sessions_.constEnd() && users_.contains(s->userId)) {
            call.userId = s->userId;
            call.orgId = s->orgId;
        }
    }

    // The shop's records are readied before any handler holds on to a row
    // (a first readying adds rows to the sales and the customers).
    if (!call.orgId.isEmpty() && orgs_.contains(call.orgId)) readySales(*this, call.orgId);

    const QByteArray key = request.header("idempotency-key");
    const bool write = request.method != "GET";
    // Method and path are part of the key, so a client may use the same idempotency key on two
    // different paths without getting the wrong reply back.
    const QByteArray replayKey = key.isEmpty() ? QByteArray() : request.method + ' ' + path.toUtf8() + ' ' + key;
    if (write && !replayKey.isEmpty()) {
        // A repeated write is answered before the counter and the handler are reached, so a client
        // that resends a request after a lost answer does not create a second row.
        const auto it = replies_.constFind(replayKey);
        if (it != replies_.constEnd()) return *it;
    }
    // Counted even if the handler then refuses the request. variantPlace() compares this number to
    // decide whether a remembered miss still holds, and one rebuild too many costs only time.
    if (write) ++writes_;
    FakeReply reply = dispatch(call, request.method);
    // Only successful replies are kept. After a refusal the client can correct the request and
    // send it again with the same key.
    if (write && !replayKey.isEmpty() && reply.status >= 200 && reply.status < 300) replies_.insert(replayKey, reply);
    return reply;
}

// Sends a few reads through handle() for each shop that has a member, so work that is done on
// first use, such as readySales(), is over before a client's first request. They are GET requests,
// so no stored replies and no counted writes come from them.
void DevApi::warmUp()
{
    static const char* const reads[] = {"/auth/me", "/sales?limit=1", "/orders/stats", "/purchase-orders?limit=1",
                                        "/customers?limit=1", "/inventory?limit=1", "/inventory/movements?limit=1", "/inventory/sold-out-count",
                                        "/organizations/me/dashboard"};
    const QStringList shops = orgs_.keys();
    for (const QString& orgId : shops) {
        const auto member = std::find_if(memberships_.cbegin(), memberships_.cend(),
                                          [&orgId](const Membership& m) { return m.orgId == orgId; });
        // The reads need a signed-in user, so a shop without members is skipped.
        if (member == memberships_.cend()) continue;
        const QString token = newToken(member->userId, member->orgId);
        for (const char* read : reads) {
            const QString target = QString::fromLatin1(read);
            // Splits the target at the question mark: "/sales?limit=1" gives the path "/sales" and
            // the query "limit=1". Without one the position is -1 and the whole target is the
            // path.
            const qsizetype q = target.indexOf(QLatin1Char('?'));
            RecordedRequest request;
            request.method = "GET";
            request.path = kPrefix + target.left(q < 0 ? target.size() : q);
            request.rawTarget = (kPrefix + target).toUtf8();
            if (q >= 0) request.query = QUrlQuery(target.mid(q + 1));
            request.headers.insert("authorization", "Bearer " + token.toUtf8());
            handle(request);
        }
        // The token was made just for these reads; removing it leaves no extra session behind.
        sessions_.remove(token);
    }
}

// Looks for a route with the same method and number of parts and runs its handler. If none fits,
// or those that fit decline, the path is treated as a plain collection.
FakeReply DevApi::dispatch(Call& call, const QByteArray& method)
{
    const QStringList parts = call.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Route& r : std::as_const(routes_)) {
        if (r.method != method || r.parts.size() != parts.size()) continue;
        QHash<QString, QString> params;
        bool ok = true;
        for (qsizetype i = 0; ok && i < parts.size(); ++i) {
            // A named part accepts any value: "/shifts/:id/close" with "/shifts/shift-7/close"
            // gives the parameter id = "shift-7". Other parts have to match exactly, including
            // case.
            if (r.parts.at(i).startsWith(QLatin1Char(':')))
                params.insert(r.parts.at(i).mid(1), parts.at(i));
            else
                ok = r.parts.at(i) == parts.at(i);
        }
        if (!ok) continue;
        // Access is checked after the route matched, because only the route knows whether it is
        // open. A missing sign-in is reported before a missing shop.
        if (!r.open && call.userId.isEmpty()) return message(401, QStringLiteral("Unauthorized"));
        if (!r.open && call.orgId.isEmpty() && !withoutShop(parts)) return message(403, QStringLiteral("No active shop"));
        call.params = params;
        FakeReply reply = r.handler(call);
        // A handler returns status -1 to decline a request. The search then goes on with older
        // routes, so a newer route can handle some cases and leave the rest to the one it covers.
        if (reply.status == -1) continue;
        return reply;
    }
    // The same checks are needed again for paths without a route. Without them collection() would
    // call rowsOf() with an empty shop id and create a shop under it.
    if (call.userId.isEmpty()) return message(401, QStringLiteral("Unauthorized"));
    if (call.orgId.isEmpty()) return message(403, QStringLiteral("No active shop"));
    return collection(call, method);
}

// A page of rows as the paged list paths answer: {"data", "total", "page",
// "limit"}. Query values other than paging and search select the rows that
// have that field with that value; "q" or "search" looks into names,
// phones, e-mails and codes.
FakeReply DevApi::pagedList(const Call& call, const QList<QJsonObject>& rows) const
{
    // Query names that steer the list and must not be compared with fields of a row. A new
    // steering name has to be added here, or rows with a field of that name would be filtered by
    // it.
    static const QSet<QString> notFilters = {QStringLiteral("page"), QStringLiteral("limit"), QStringLiteral("q"),
                                             QStringLiteral("search"), QStringLiteral("from"), QStringLiteral("to"),
                                             QStringLiteral("openOnly"), QStringLiteral("noDate"), QStringLiteral("sort")};
    QString search = call.query(QStringLiteral("q"));
    if (search.isEmpty()) search = call.query(QStringLiteral("search"));
    search = search.trimmed().toLower();
    QList<QPair<QString, QString>> filters;
    for (const auto& item : call.request.query.queryItems(QUrl::FullyDecoded))
        if (!notFilters.contains(item.first)) filters << item;
    // The matching rows by position, with the time each is sorted by.
    struct Match {
        qsizetype row;
        QString createdAt;
    };
    QList<Match> matching;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonObject& row = rows.at(r);
        bool keep = true;
        for (const auto& item : std::as_const(filters)) {
            // A row that lacks the field is kept, so a query name that no row knows filters
            // nothing out.
            if (!row.contains(item.first)) continue;
            keep = keep && text(row.value(item.first)) == item.second;
        }
        if (keep && !search.isEmpty()) {
            // Joins the searched fields into one string with spaces between them, so that the end
            // of one field and the start of the next do not form a match. Missing fields add
            // nothing but a space.
            QString hay;
            for (const char* f : {"name", "phone", "email", "sku", "barcode"}) hay += lower(row.value(QLatin1String(f))) + u' ';
            keep = hay.contains(search);
        }
        if (keep) matching << Match{r, text(row.value(QLatin1String("createdAt")))};
    }
    // Rows written here carry "createdAt": newest first, seeded rows after them in their order.
    std::stable_sort(matching.begin(), matching.end(), [](const Match& a, const Match& b) { return a.createdAt > b.createdAt; });
    // A missing, malformed or negative page becomes 1, and a missing or non-positive limit becomes
    // the default.
    const int page = std::max(1, call.query(QStringLiteral("page")).toInt());
    int limit = call.query(QStringLiteral("limit")).toInt();
    if (limit <= 0) limit = kDefaultLimit;
    limit = std::min(limit, kMaxLimit);
    QJsonArray data;
    // Page 3 with a limit of 50 takes positions 100 to 149. The factors are widened to qsizetype
    // so that a very large page number does not overflow an int; it merely gives an empty "data",
    // while "total" still counts all matches.
    for (qsizetype i = qsizetype(page - 1) * limit; i < matching.size() && i < qsizetype(page) * limit; ++i)
        data.append(rows.at(matching.at(i).row));
    return FakeReply::json(QJsonObject{{QStringLiteral("data"), data},
                                       {QStringLiteral("total"), matching.size()},
                                       {QStringLiteral("page"), page},
                                       {QStringLiteral("limit"), limit}});
}

// Plain collections of the caller's shop: "/<name>" and "/<name>/<id>". The
// wire names are kebab-case ("payment-methods"); rows are kept under the
// camel-case key of the fixture ("paymentMethods").
FakeReply DevApi::collection(Call& call, const QByteArray& method)
{
    const QStringList parts = call.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return message(404, QStringLiteral("Not found: %1").arg(call.path));
    QString name;
    bool upper = false;
    // Drops each dash and raises the letter after it, so "payment-methods" becomes
    // "paymentMethods".
    for (const QChar c : parts.first()) {
        if (c == QLatin1Char('-')) {
            upper = true;
            continue;
        }
        name += upper ? c.toUpper() : c;
        upper = false;
    }
    // A reference into the shop, so the changes below are stored at once. As rowsOf() creates what
    // is missing, reading an unknown collection answers an empty page and not 404.
    QList<QJsonObject>& rows = rowsOf(call.orgId, name);
    const auto find = [&rows](const QString& id) {
        return std::find_if(rows.begin(), rows.end(), [&id](const QJsonObject& r) { return text(r.value(QLatin1String("id"))) == id; });
    };

    if (parts.size() == 1) {
        if (method == "GET") return pagedList(call, rows);
        if (method == "POST") {
            QJsonObject row = call.body;
            // A marker the client puts into the body; it is not stored here, nor in the update
            // below.
            row.remove(QStringLiteral("_queued"));
            // An id chosen by the client is kept unless it starts with "local-"; those and empty
            // ones are replaced by the server's own. The new id uses the wire name, for example
            // "payment-methods-12", and the client learns it from the answer.
            if (text(row.value(QLatin1String("id"))).isEmpty() || text(row.value(QLatin1String("id"))).startsWith(QLatin1String("local-")))
                row.insert(QStringLiteral("id"), newId(parts.first()));
            // Overwrites a time sent by the client, as pagedList() sorts by this field and needs
            // it in the form stamp() gives.
            row.insert(QStringLiteral("createdAt"), stamp());
            rows << row;
            return FakeReply::json(row, 201);
        }
        return message(405, QStringLiteral("Method not allowed"));
    }

    const auto it = find(parts.at(1));
    if (it == rows.end()) return message(404, QStringLiteral("Not found: %1").arg(call.path));
    if (method == "GET") return FakeReply::json(*it);
    if (method == "PATCH" || method == "PUT") {
        // PUT is handled like PATCH: fields that are not in the body keep their values. The id is
        // skipped so that a row stays reachable under its path.
        for (auto f = call.body.constBegin(); f != call.body.constEnd(); ++f)
            if (f.key() != QLatin1String("id") && f.key() != QLatin1String("_queued")) it->insert(f.key(), f.value());
        it->insert(QStringLiteral("updatedAt"), stamp());
        return FakeReply::json(*it);
    }
    if (method == "DELETE") {
        rows.erase(it);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    return message(405, QStringLiteral("Method not allowed"));
}

// ---- Routes --------------------------------------------------------------------

void DevApi::installRoutes()
{
    // Sign-in and registration.
    route("POST", QStringLiteral("/auth/login"), [this](Call& c) {
        User* user = findUserByEmail(text(c.body.value(QLatin1String("email"))));
        // An unknown address and a wrong password get the same answer.
        if (!user || !passwordMatches(*user, c.body.value(QLatin1String("password")).toString()))
            return message(401, QStringLiteral("Invalid email or password"));
        const QString id = text(user->record.value(QLatin1String("id")));
        return FakeReply::json(signInAnswer(id, firstOrgOf(id)));
    }, true);

    route("POST", QStringLiteral("/auth/phone/request-otp"), [this](Call& c) {
        const QString digits = digitsOf(text(c.body.value(QLatin1String("phone"))));
        if (digits.size() < 9) return message(400, QStringLiteral("Enter a valid phone number"));
        // The code is padded to six characters, so 4217 is sent as "004217".
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        // A second request for the same phone replaces the first code, which is then no longer
        // accepted.
        codes_.insert(digits, code);
        // The code is not part of the answer; it leaves through this callback, if one is set.
        if (onCodeSent) onCodeSent(QLatin1Char('+') + digits, code);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }, true);

    route("POST", QStringLiteral("/auth/phone/verify"), [this](Call& c) {
        const QString digits = digitsOf(text(c.body.value(QLatin1String("phone"))));
        const QString code = text(c.body.value(QLatin1String("code"))).trimmed();
        // The empty test is needed because codes_ gives an empty string for a phone that never
        // asked for a code, and that would equal an empty code in the request.
        if (code.isEmpty() || codes_.value(digits) != code) return message(400, QStringLiteral("Invalid or expired code"));
        // A code works once. A wrong attempt returns above and leaves it in place.
        codes_.remove(digits);
        User* user = findUserByPhone(digits);
        QString id;
        if (user) {
            id = text(user->record.value(QLatin1String("id")));
        } else {
            // A new phone signs up: the server gives it a placeholder address.
            id = addUser(QJsonObject{{QStringLiteral("name"), QLatin1Char('+') + digits},
                                     {QStringLiteral("phone"), QLatin1Char('+') + digits},
                                     {QStringLiteral("email"), digits + QLatin1Char('@') + QStringLiteral(KESTROVA_PHONE_SIGNIN_DOMAIN)},
                                     {QStringLiteral("language"), text(c.body.value(QLatin1String("lang")))}},
                         QString());
            // addUser() has hashed the empty string as a password, which an empty password at
            // login would match. Clearing the hash makes passwordMatches() refuse until PATCH
            // /users/me/password sets one.
            users_[id].hash.clear();  // no password until one is set
        }
        return FakeReply::json(signInAnswer(id, firstOrgOf(id)));
    }, true);

    route("POST", QStringLiteral("/auth/register"), [this](Call& c) {
        const QString orgName = text(c.body.value(QLatin1String("orgName"))).trimmed();
        const QString name = text(c.body.value(QLatin1String("name"))).trimmed();
        const QString email = text(c.body.value(QLatin1String("email"))).trimmed();
        const QString password = c.body.value(QLatin1String("password")).toString();
        QString storeType = text(c.body.value(QLatin1String("storeType")));
        // All checks come before createOrg(), so a refused registration leaves neither a shop
        // without an owner nor a user without a shop.
        if (orgName.size() < 2 || name.size() < 2) return message(400, QStringLiteral("Shop name and your name are required"));
        static const QRegularExpression emailPattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        if (!emailPattern.match(email).hasMatch()) return message(400, QStringLiteral("email must be an email"));
        if (password.size() < 6) return message(400, QStringLiteral("Password must be at least 6 characters"));
        if (findUserByEmail(email)) return message(409, QStringLiteral("Email already registered"));
        if (storeType.isEmpty()) storeType = QStringLiteral("general");
        const QString orgId = createOrg(orgName, storeType);
        const QString userId = addUser(QJsonObject{{QStringLiteral("name"), name},
                                                   {QStringLiteral("email"), email},
                                                   {QStringLiteral("language"), text(c.body.value(QLatin1String("language")))}},
                                       password);
        // Has to be stored before signInAnswer() runs, since the role in the answer is read from
        // the membership.
        memberships_ << Membership{userId, orgId, QStringLiteral("owner"), true, {}};
        return FakeReply::json(signInAnswer(userId, orgId), 201);
    }, true);

    route("POST", QStringLiteral("/auth/forgot-password"), [](Call&) {
        // The same answer whether or not the address is known.
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }, true);

    route("GET", QStringLiteral("/auth/me"), [this](Call& c) { return FakeReply::json(userJson(c.userId, c.orgId)); });

    route("GET", QStringLiteral("/auth/me/memberships"), [this](Call& c) {
        QJsonArray out;
        for (const Membership& m : std::as_const(memberships_)) {
            if (m.userId != c.userId) continue;
            const QJsonObject o = orgJson(m.orgId);
            out.append(QJsonObject{{QStringLiteral("orgId"), m.orgId},
                                   {QStringLiteral("isOwner"), m.isOwner},
                                   {QStringLiteral("role"), m.role},
                                   {QStringLiteral("org"), QJsonObject{{QStringLiteral("name"), o.value(QLatin1String("name"))},
                                                                      {QStringLiteral("slug"), o.value(QLatin1String("slug"))}}}});
        }
        return FakeReply::json(out);
    });

    route("POST", QStringLiteral("/auth/me/active-org"), [this](Call& c) {
        const QString orgId = text(c.body.value(QLatin1String("orgId")));
        // Checked before the old session is dropped, so a refused switch leaves the caller signed
        // in where they were.
        if (!membership(c.userId, orgId)) return message(403, QStringLiteral("You are not a member of this shop"));
        // The old token stops working here; the client has to go on with the one in the answer.
        sessions_.remove(c.token);
        return FakeReply::json(signInAnswer(c.userId, orgId));
    });

    // The profile.
    route("PATCH", QStringLiteral("/users/me"), [this](Call& c) {
        // The bracket does not create a user here: the route isn't open, and handle() sets the
        // user id only if users_ contains it.
        User& user = users_[c.userId];
        if (c.body.contains(QLatin1String("email"))) {
            const QString email = text(c.body.value(QLatin1String("email"))).trimmed();
            User* other = findUserByEmail(email);
            // Finding oneself is no conflict, so a client may send the whole profile with an
            // unchanged address.
            if (other && other != &user) return message(409, QStringLiteral("Email already in use"));
            user.record.insert(QStringLiteral("email"), email);
        }
        if (c.body.contains(QLatin1String("phone"))) {
            const QJsonValue phone = c.body.value(QLatin1String("phone"));
            // A null phone takes the number off the account and needs no search for another
            // holder.
            User* other = phone.isNull() ? nullptr : findUserByPhone(text(phone));
            if (other && other != &user) return message(409, QStringLiteral("This phone number is already registered"));
            user.record.insert(QStringLiteral("phone"), phone);
        }
        if (c.body.contains(QLatin1String("name"))) {
            const QString name = text(c.body.value(QLatin1String("name"))).trimmed();
            if (name.size() < 2) return message(400, QStringLiteral("Name is too short"));
            user.record.insert(QStringLiteral("name"), name);
        }
        return FakeReply::json(userJson(c.userId, c.orgId));
    });

    route("PATCH", QStringLiteral("/users/me/password"), [this](Call& c) {
        const QString password = c.body.value(QLatin1String("newPassword")).toString();
        if (password.size() < 8) return message(400, QStringLiteral("Password must be at least 8 characters"));
        // For an account made by phone this fills the empty hash, after which /auth/login can
        // accept it.
        setPassword(users_[c.userId], password);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    // The shop.
    route("GET", QStringLiteral("/organizations/me"), [this](Call& c) {
        if (c.orgId.isEmpty()) return message(404, QStringLiteral("No active shop"));
        return FakeReply::json(orgJson(c.orgId));
    });

    // Invitations.
    route("GET", QStringLiteral("/invitations"), [this](Call& c) {
        if (!isManager(c)) return message(403, QStringLiteral("Forbidden"));
        QJsonArray out;
        for (const QJsonObject& inv : std::as_const(invitations_))
            if (text(inv.value(QLatin1String("orgId"))) == c.orgId && text(inv.value(QLatin1String("status"))) == QLatin1String("pending"))
                out.append(invitationJson(inv));
        return FakeReply::json(out);
    });

    route("POST", QStringLiteral("/invitations"), [this](Call& c) {
        if (!isManager(c)) return message(403, QStringLiteral("Only managers can invite staff"));
        const QString role = text(c.body.value(QLatin1String("role")));
        if (!kRoles.contains(role)) return message(400, QStringLiteral("Unknown role"));
        const QString email = text(c.body.value(QLatin1String("email"))).trimmed();
        const QString phone = text(c.body.value(QLatin1String("phone"))).trimmed();
        // The phone matters only if there is no e-mail, and then needs at least seven digits.
        if (email.isEmpty() && digitsOf(phone).size() < 7) return message(400, QStringLiteral("Enter an e-mail address or a phone number"));
        QJsonObject inv{{QStringLiteral("id"), newId(QStringLiteral("inv"))},
                        {QStringLiteral("token"), QString::fromLatin1(randomHex(16))},
                        {QStringLiteral("orgId"), c.orgId},
                        {QStringLiteral("role"), role},
                        {QStringLiteral("inviterId"), c.userId},
                        {QStringLiteral("status"), QStringLiteral("pending")},
                        {QStringLiteral("createdAt"), stamp()},
                        {QStringLiteral("expiresAt"), now().addDays(7).toUTC().toString(Qt::ISODateWithMs)}};
        // One contact is stored. If both are sent, the e-mail is kept and the phone is dropped, so
        // addressedTo() will match by e-mail.
        if (!email.isEmpty()) inv.insert(QStringLiteral("email"), email);
        else inv.insert(QStringLiteral("phone"), phone);
        invitations_ << inv;
        return FakeReply::json(invitationJson(inv), 201);
    });

    route("DELETE", QStringLiteral("/invitations/:id"), [this](Call& c) {
        if (!isManager(c)) return message(403, QStringLiteral("Forbidden"));
        for (QJsonObject& inv : invitations_)
            if (text(inv.value(QLatin1String("id"))) == c.params.value(QStringLiteral("id")) &&
                text(inv.value(QLatin1String("orgId"))) == c.orgId) {
                // The invitation is marked and not removed, so its link answers 410, "no longer
                // valid", rather than 404.
                inv.insert(QStringLiteral("status"), QStringLiteral("revoked"));
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
        return message(404, QStringLiteral("Invitation not found"));
    });

    route("GET", QStringLiteral("/invitations/mine"), [this](Call& c) {
        QJsonArray out;
        // This works without a shop, since withoutShop() lets the path through; a new user finds
        // the first invitation this way.
        const User& user = users_[c.userId];
        for (const QJsonObject& inv : std::as_const(invitations_))
            if (text(inv.value(QLatin1String("status"))) == QLatin1String("pending") && addressedTo(inv, user) &&
                !membership(c.userId, text(inv.value(QLatin1String("orgId")))))
                out.append(invitationJson(inv));
        return FakeReply::json(out);
    });

    // Shared by the accept and reject routes. Both lambdas hold a copy of it, because this local
    // is gone once installRoutes() returns.
    const auto answerInvitation = [this](Call& c, bool accept) {
        const User& user = users_[c.userId];
        for (QJsonObject& inv : invitations_) {
            if (text(inv.value(QLatin1String("token"))) != c.params.value(QStringLiteral("token"))) continue;
            // An invitation can be answered once. The status is checked before the addressee, so a
            // used link gives 410 to whoever opens it.
            if (text(inv.value(QLatin1String("status"))) != QLatin1String("pending"))
                return message(410, QStringLiteral("This invitation is no longer valid"));
            if (!addressedTo(inv, user)) return message(403, QStringLiteral("This invitation is for someone else"));
            const QString orgId = text(inv.value(QLatin1String("orgId")));
            inv.insert(QStringLiteral("status"), accept ? QStringLiteral("accepted") : QStringLiteral("rejected"));
            if (!accept) return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            // Avoids a second membership for the same user and shop. The role comes from the
            // invitation, not from the request.
            if (!membership(c.userId, orgId))
                memberships_ << Membership{c.userId, orgId, text(inv.value(QLatin1String("role"))), false, {}};
            // The session is not moved to the new shop; the client can pass this id to
            // /auth/me/active-org.
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("orgId"), orgId}});
        }
        return message(404, QStringLiteral("Invitation not found"));
    };
    route("POST", QStringLiteral("/invitations/:token/accept"), [answerInvitation](Call& c) { return answerInvitation(c, true); });
    route("POST", QStringLiteral("/invitations/:token/reject"), [answerInvitation](Call& c) { return answerInvitation(c, false); });

    // Sales, shifts and the store's side reads.
    route("POST", QStringLiteral("/sales"), [this](Call& c) {
        QList<QJsonObject>& sales = rowsOf(c.orgId, QStringLiteral("sales"));
        const QString clientId = text(c.body.value(QLatin1String("clientId")));
        // The client's own id makes a sale safe to send twice: the recorded sale comes back with
        // 200 instead of 201, and stock is not moved again. Sales without such an id are all
        // recorded.
        if (!clientId.isEmpty())
            for (const QJsonObject& s : std::as_const(sales))
                if (text(s.value(QLatin1String("clientId"))) == clientId) return FakeReply::json(s);  // already recorded
        QJsonObject sale = c.body;
        sale.insert(QStringLiteral("id"), newId(QStringLiteral("sale")));
        // Numbers follow the count of rows: with four sales stored, the next one is number 5. Like
        // the fields around it, it overwrites what the client sent.
        sale.insert(QStringLiteral("number"), sales.size() + 1);
        sale.insert(QStringLiteral("status"), QStringLiteral("completed"));
        sale.insert(QStringLiteral("createdAt"), stamp());
        sale.insert(QStringLiteral("cashierId"), c.userId);
        readySales(*this, c.orgId);
        sales << sale;
        applySale(c.orgId, sale, c.userId);
        return FakeReply::json(sale, 201);
    });

    route("GET", QStringLiteral("/shifts/current"), [this](Call& c) {
        const QString location = c.query(QStringLiteral("locationId"));
        // Without a location in the query the first open shift of the shop is taken. No open shift
        // is a normal state, answered with null and not with 404.
        for (const QJsonObject& s : rows(c.orgId, QStringLiteral("shifts")))
            if (text(s.value(QLatin1String("status"))) == QLatin1String("open") &&
                (location.isEmpty() || text(s.value(QLatin1String("locationId"))) == location))
                return FakeReply::json(s);
        return FakeReply::json(QJsonValue(QJsonValue::Null));
    });

    route("POST", QStringLiteral("/shifts/open"), [this](Call& c) {
        const QString location = text(c.body.value(QLatin1String("locationId")));
        QList<QJsonObject>& shifts = rowsOf(c.orgId, QStringLiteral("shifts"));
        // Keeps to one open shift per location; shifts at other locations and closed ones do not
        // stand in the way.
        for (const QJsonObject& s : std::as_const(shifts))
            if (text(s.value(QLatin1String("status"))) == QLatin1String("open") && text(s.value(QLatin1String("locationId"))) == location)
                return message(409, QStringLiteral("A shift is already open at this location"));
        const double cash = number(c.body.value(QLatin1String("openingCash")));
        QJsonObject shift{{QStringLiteral("id"), newId(QStringLiteral("shift"))},
                          {QStringLiteral("locationId"), location},
                          {QStringLiteral("openingCash"), cash},
                          {QStringLiteral("expectedCash"), cash},
                          {QStringLiteral("openedAt"), stamp()},
                          {QStringLiteral("createdAt"), stamp()},
                          {QStringLiteral("openedBy"), c.userId},
                          {QStringLiteral("status"), QStringLiteral("open")}};
        shifts << shift;
        return FakeReply::json(shift, 201);
    });

    route("POST", QStringLiteral("/shifts/:id/close"), [this](Call& c) {
        // Iterates over the stored rows by reference, so the changes below are kept. The test for
        // "open" prevents a second close from overwriting the counted cash and closing time.
        for (QJsonObject& s : rowsOf(c.orgId, QStringLiteral("shifts"))) {
            if (text(s.value(QLatin1String("id"))) != c.params.value(QStringLiteral("id"))) continue;
            if (text(s.value(QLatin1String("status"))) != QLatin1String("open")) return message(409, QStringLiteral("Shift is already closed"));
            s.insert(QStringLiteral("status"), QStringLiteral("closed"));
            s.insert(QStringLiteral("countedCash"), number(c.body.value(QLatin1String("countedCash"))));
            s.insert(QStringLiteral("closedAt"), stamp());
            return FakeReply::json(s);
        }
        return message(404, QStringLiteral("Shift not found"));
    });

    route("GET", QStringLiteral("/organizations/me/dashboard"), [this](Call& c) {
        // The day is taken in UTC because stamp() writes "createdAt" in UTC; the test below then
        // only has to compare the date at the start of the string.
        const QString today = now().toUTC().date().toString(Qt::ISODate);
        double revenue = 0;
        int count = 0;
        for (const QJsonObject& s : rows(c.orgId, QStringLiteral("sales")))
            if (text(s.value(QLatin1String("createdAt"))).startsWith(today)) {
                revenue += number(s.value(QLatin1String("total")));
                ++count;
            }
        return FakeReply::json(QJsonObject{{QStringLiteral("todayRevenue"), revenue}, {QStringLiteral("todaySales"), count}});
    });

    route("GET", QStringLiteral("/orders/stats"), [this](Call& c) {
        // The three counters exist from the start, so a shop without orders answers zeros. An
        // order with any other status finds no key and is not counted.
        QJsonObject out{{QStringLiteral("pending"), 0}, {QStringLiteral("confirmed"), 0}, {QStringLiteral("inDelivery"), 0}};
        for (const QJsonObject& o : rows(c.orgId, QStringLiteral("orders"))) {
            const QString status = text(o.value(QLatin1String("status")));
            const QString key = status == QLatin1String("in_delivery") ? QStringLiteral("inDelivery") : status;
            if (out.contains(key)) out.insert(key, out.value(key).toInt() + 1);
        }
        return FakeReply::json(out);
    });

    route("GET", QStringLiteral("/inquiries/unread-count"), [this](Call& c) {
        int n = 0;
        // An inquiry without the field counts as unread.
        for (const QJsonObject& i : rows(c.orgId, QStringLiteral("inquiries")))
            if (!i.value(QLatin1String("isRead")).toBool()) ++n;
        return FakeReply::json(QJsonObject{{QStringLiteral("count"), n}});
    });


    route("GET", QStringLiteral("/inventory/sold-out-count"), [this](Call& c) {
        return FakeReply::json(QJsonObject{{QStringLiteral("count"), stockShortage(*this, c.orgId, c.query(QStringLiteral("locationId"))).out}});
    });

    // Without a route of its own the path would reach collection(), be read as the row "reserved"
    // of "inventory" and give 404.
    route("GET", QStringLiteral("/inventory/reserved"), [](Call&) { return FakeReply::json(QJsonObject()); });

    route("GET", QStringLiteral("/inventory/summary"), [this](Call& c) {
        const QString location = c.query(QStringLiteral("locationId"));
        int variants = 0;
        double quantity = 0;
        double value = 0;
        for (const QJsonObject& p : rows(c.orgId, QStringLiteral("products"))) {
            // Services have no stock to count. A product without "isActive" counts as active.
            if (!p.value(QLatin1String("isActive")).toBool(true) || p.value(QLatin1String("isService")).toBool()) continue;
            for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray()) {
                ++variants;
                const double q = stockOf(c.orgId, text(v.toObject().value(QLatin1String("id"))), location);
                quantity += q;
                // Worth is quantity times the variant's price: 3 pieces at 12000 and 2 at 5000 add
                // up to 46000.
                value += q * number(v.toObject().value(QLatin1String("price")));
            }
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("variants"), variants},
                                           {QStringLiteral("quantity"), quantity},
                                           {QStringLiteral("value"), value}});
    });

    route("GET", QStringLiteral("/inventory/movements"), [this](Call& c) { return pagedList(c, rows(c.orgId, QStringLiteral("inventoryMovements"))); });

    route("GET", QStringLiteral("/expenses/categories"), [this](Call& c) {
        const QString type = c.query(QStringLiteral("type"));
        QJsonArray out;
        // Answers a plain array and not a page, so "page" and "limit" have no effect here.
        for (const QJsonObject& row : rows(c.orgId, QStringLiteral("expenseCategories")))
            if (type.isEmpty() || text(row.value(QLatin1String("type"))) == type) out.append(row);
        return FakeReply::json(out);
    });

    route("GET", QStringLiteral("/customers/events/upcoming"), [](Call&) { return FakeReply::json(QJsonArray()); });

    // The analytics screens come later; until then every figure is empty.
    route("GET", QStringLiteral("/analytics/:name"), [](Call&) { return FakeReply::json(QJsonObject()); });

    route("GET", QStringLiteral("/composites/flower-usage"), [](Call&) {
        return FakeReply::json(QJsonObject{{QStringLiteral("byProduct"), QJsonObject()}, {QStringLiteral("byVariant"), QJsonObject()}});
    });

    route("GET", QStringLiteral("/loyalty/program"), [this](Call& c) { return FakeReply::json(orgs_[c.orgId].loyalty); });

    route("GET", QStringLiteral("/exchange-rates/latest"), [](Call&) { return FakeReply::json(QJsonArray()); });

    route("POST", QStringLiteral("/products/validate-variants"), [this](Call& c) {
        // Collects the ids that can still be sold: both the product and the variant have to be
        // active, and a missing flag means active.
        QSet<QString> live;
        for (const QJsonObject& p : rows(c.orgId, QStringLiteral("products"))) {
            if (!p.value(QLatin1String("isActive")).toBool(true)) continue;
            for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray())
                if (v.toObject().value(QLatin1String("isActive")).toBool(true)) live.insert(text(v.toObject().value(QLatin1String("id"))));
        }
        QJsonArray dead;
        // Anything outside that set is reported, whether switched off, deleted or never known.
        // With a and c live, asking for a, b and c answers "dead": [b].
        for (const QJsonValue& id : c.body.value(QLatin1String("variantIds")).toArray())
            if (!live.contains(text(id))) dead.append(text(id));
        return FakeReply::json(QJsonObject{{QStringLiteral("dead"), dead}});
    });
}

}  // namespace testsupport
