#pragma once

#include "fake_api_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <map>
#include <optional>

namespace testsupport {

// The service's API kept in memory: a development stand-in for the real
// server, seeded from a JSON fixture (see fixtures/demo_shop.json) and keeping
// whatever is written to it for its own lifetime. It answers the paths the
// application uses: sign-in by e-mail or phone code, registration, the
// profile, invitations, the catalog lists of the store's sync, shifts, sales
// and a few counters; any other single-segment path is a plain collection of
// the caller's shop (list, read, create, change, delete).
//
// DevServer puts it on a socket; tests may also call handle() directly.
class DevApi {
public:
    // A request as a handler sees it: the caller (when signed in), the path
    // parameters of its pattern and the decoded JSON body.
    struct Call {
        const RecordedRequest& request;
        QString path;                   // without the "/api/v1" prefix
        QHash<QString, QString> params; // ":name" parts of the pattern
        QString token;                  // the bearer token, when one was sent
        QString userId;                 // empty while not signed in
        QString orgId;                  // the caller's active shop; may be empty
        QJsonObject body;               // the body when it is an object
        QString query(const QString& name) const;
    };
    using Handler = std::function<FakeReply(Call&)>;

    // One fixture user, for printing the demo sign-in.
    struct DemoLogin {
        QString name, role, email, phone, password, orgName;
    };

    explicit DevApi(const QJsonObject& fixture);

    // The fixture at the path; an empty object (and a message) when it cannot
    // be read. Files in the folder beside it named after it with ".d"
    // (demo_shop.d/*.json, in name order) add to it: each holds
    // {"orgs": [{"id": ..., "<collection>": [rows], ...}]}; arrays are appended
    // to the shop's arrays of that name, other keys replace the shop's.
    // Every array of a shop is a collection of rows.
    static QJsonObject readFixture(const QString& path, QString* error = nullptr);
    // The demo flower shop of the source tree.
    static QString demoFixturePath();

    // Answers one request. Its path may carry the "/api/v1" prefix.
    FakeReply handle(const RecordedRequest& request);

    // Readies every shop the way its first requests would (the generated
    // history written, seeded rows given their times, the figures worked
    // out), by reading the main lists as one of its members: the first
    // requests of a client then find it done. For the standalone server;
    // tests that set writeHistory or now do it before any request instead.
    void warmUp();

    // Adds a handler for a method and a path pattern such as
    // "/invitations/:token/accept"; later routes win over earlier ones.
    // Handlers of open routes run without a signed-in caller.
    void route(const QByteArray& method, const QString& pattern, Handler handler, bool open = false);

    // Called with every phone code the server "sends" (the console prints it;
    // tests read it).
    std::function<void(const QString& phone, const QString& code)> onCodeSent;
    QString lastCode(const QString& phone) const { return codes_.value(digitsOf(phone)); }

    // The users of the fixture with their clear passwords (the server itself
    // keeps only salted hashes).
    const QList<DemoLogin>& demoLogins() const { return demoLogins_; }

    // The stored rows of a shop's collection ("products", "sales", ...).
    QList<QJsonObject> rows(const QString& orgId, const QString& collection) const;
    std::optional<QJsonObject> org(const QString& orgId) const;
    std::optional<QJsonObject> userByEmail(const QString& email) const;
    // Stock of a variant at a location, as the product rows hold it.
    double stockOf(const QString& orgId, const QString& variantId, const QString& locationId) const;

    // Where a variant is among a shop's products: the index of its product
    // in rowsOf(orgId, "products") and its index in the product's
    // "variants" (the first product that has it); not found() when none
    // has. Answered from an index that every look-up checks against the
    // rows themselves and that is made again when they moved.
    struct VariantPlace {
        qsizetype product = -1;
        qsizetype variant = -1;
        bool found() const { return product >= 0; }
    };
    VariantPlace variantPlace(const QString& orgId, const QString& variantId) const;

    // Whether a shop's generated history (its fixture's "historyGenerator")
    // is written at its first request. Screen tests that count the rows of
    // the small seeded history turn it off before the first request.
    bool writeHistory = true;

    // How many writing requests (any method but GET) were answered: readers
    // that keep figures worked out from the rows may keep them while it stays.
    quint64 writes() const { return writes_; }

    // The clock of created rows and expiries (tests may pin it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    static QString digitsOf(const QString& phone);

    // What a route file keeps between requests (figures worked out from the
    // rows, with what they were worked out from), under a name of its own:
    // one value per server, made empty on first use.
    template <typename T>
    T& kept(const char* name)
    {
        std::any& slot = kept_[QByteArray(name)];
        if (!slot.has_value()) slot = T{};
        return std::any_cast<T&>(slot);
    }

    // ---- For the feature route files (dev_<feature>.cpp) -------------------
    // The stored rows of a shop's collection, for changing them in place.
    QList<QJsonObject>& rowsOf(const QString& orgId, const QString& collection);
    // A new id with the prefix ("sale-1001") and the stamp of now.
    QString newId(const QString& prefix);
    QString stamp() const;
    // Whether the caller is a manager or admin (or the owner) of its shop.
    bool isManager(const Call& call) const;
    // The name of a user (empty when unknown).
    QString userName(const QString& userId) const;
    // The shop's record (id, name, slug, currency, storeType, settings), for
    // changing it in place; null for an unknown shop.
    QJsonObject* orgRecord(const QString& orgId);
    // The JSON error answer the real service gives ({"message": text}).
    static FakeReply error(int status, const QString& text) { return FakeReply::error(status, text); }
    // A handler's answer that declines the call: the next matching route
    // (an earlier one, or the plain collections) answers instead.
    static FakeReply pass()
    {
        FakeReply reply;
        reply.status = -1;
        return reply;
    }
    // The "data/total/page/limit" answer of a paged list, from "page" and
    // "limit" of the query.
    FakeReply paged(const Call& call, const QList<QJsonObject>& rows) const { return pagedList(call, rows); }

    // The staff of a shop (the settings' team): each member as the user
    // record with its role in the shop, custom role and locations.
    QList<QJsonObject> members(const QString& orgId) const;
    // Creates an account that can sign in with the password, a member of the
    // shop; the error text when the e-mail is taken. `id` receives the new id.
    std::optional<QString> addMember(const QString& orgId, QJsonObject record, const QString& password,
                                     const QJsonObject& membership, QString* id);
    // Changes a member's name, phone, role, custom role and locations.
    bool setMember(const QString& orgId, const QString& userId, const QJsonObject& patch);
    bool removeMember(const QString& orgId, const QString& userId);

    // The pending invitations that concern the caller, as the invitation
    // answers give them: those its shop sent (for a manager) and those
    // addressed to the caller. "mine" tells the second kind.
    QList<QJsonObject> invitationsFor(const Call& call) const;

private:
    struct User {
        QJsonObject record;  // id, name, email, phone, language, avatarUrl
        QByteArray salt;
        QByteArray hash;
    };
    struct Membership {
        QString userId, orgId, role;
        bool isOwner = false;
        QJsonObject extra;  // customRoleId, locationIds
    };
    struct Org {
        QJsonObject record;  // id, name, slug, currency, storeType, settings
        std::map<QString, QList<QJsonObject>> collections;
        QJsonValue loyalty;
    };
    struct Session {
        QString userId;
        QString orgId;
    };
    struct Route {
        QByteArray method;
        QStringList parts;
        Handler handler;
        bool open = false;
    };

    void seed(const QJsonObject& fixture);
    void installRoutes();
    FakeReply dispatch(Call& call, const QByteArray& method);
    FakeReply collection(Call& call, const QByteArray& method);
    FakeReply pagedList(const Call& call, const QList<QJsonObject>& rows) const;

    // Accounts and answers.
    QString addUser(QJsonObject record, const QString& password);
    void setPassword(User& user, const QString& password);
    bool passwordMatches(const User& user, const QString& password) const;
    User* findUser(const QString& id);
    User* findUserByEmail(const QString& email);
    User* findUserByPhone(const QString& phone);
    const Membership* membership(const QString& userId, const QString& orgId) const;
    QString firstOrgOf(const QString& userId) const;
    QJsonObject userJson(const QString& userId, const QString& orgId) const;
    QJsonObject orgJson(const QString& orgId) const;
    QJsonObject signInAnswer(const QString& userId, const QString& orgId);
    QString newToken(const QString& userId, const QString& orgId);
    QString createOrg(const QString& name, const QString& storeType);
    QJsonObject invitationJson(const QJsonObject& stored) const;
    bool addressedTo(const QJsonObject& invitation, const User& user) const;

    // The stock a posted sale takes, with its movements.
    void applySale(const QString& orgId, const QJsonObject& sale, const QString& userId);

    QHash<QString, User> users_;
    QList<Membership> memberships_;
    QHash<QString, Org> orgs_;
    QHash<QString, Session> sessions_;  // bearer token -> caller
    QHash<QString, QString> codes_;     // phone digits -> code sent
    QList<QJsonObject> invitations_;
    QHash<QByteArray, FakeReply> replies_;  // idempotency key -> first answer
    QList<Route> routes_;
    QList<DemoLogin> demoLogins_;
    int nextId_ = 1000;
    quint64 writes_ = 0;
    std::map<QByteArray, std::any> kept_;

    // Per shop: variant id -> place, and the products' rows as they were
    // when it was made (a look-up that misses makes it again only when they
    // changed since).
    struct VariantIndex {
        QHash<QString, VariantPlace> places;
        const void* rows = nullptr;
        qsizetype size = -1;
        quint64 writes = 0;
    };
    mutable QHash<QString, VariantIndex> variantIndex_;
};

}  // namespace testsupport
