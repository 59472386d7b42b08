/*
 * Checks that the session keeps its token, user, shop and location consistent between memory, the
 * API client and the document on disk. The tests sign in with made-up answers or write a document
 * by hand, run load() or a change, and compare the accessors, the stored bytes and the number of
 * changed signals. Session and Api are process-wide instances, so init() installs a new fake
 * platform and loads from its empty folder before each test. Tickets tie a late answer to the
 * session it was asked for, and holds and leaves govern which work may still start.
 */
#include "test_registry.h"
#include "core/api_client.h"
#include "core/session.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using core::Api;
using core::Session;
using testsupport::runTask;

namespace {

// Text that is not a JSON object, the empty string included, gives an empty object. The signed-out
// rows further down pass such empty text.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Builds a sign-in answer without a location; tests that need one insert it afterwards.
QJsonObject answer(const QString& token, const QJsonObject& user, const QJsonObject& org)
{
    QJsonObject a;
    a.insert("token", token);
    a.insert("user", user);
    a.insert("org", org);
    return a;
}

}  // namespace

// Each test starts signed out, with no document on disk. The data slots feed the test of the same
// name, which runs with init() and cleanup() around every row.
class SessionTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::FakePlatform> fake;
    // The one instance that the whole program shares. Its state outlives a single test, hence the
    // load() in init().
    Session& session = Session::instance();

    // Has to match the place where the session writes, as the tests read, replace and damage this
    // file directly. The key lies one folder higher, in secret.key.
    QString docPath() const { return fake->folders->support + QStringLiteral("/kestrova/session.json"); }
    QString keyPath() const { return fake->folders->support + QStringLiteral("/secret.key"); }
    // Empty also when there is no document, so callers that need one check for that first.
    QByteArray docBytes() const
    {
        QFile f(docPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The folder may not exist before the session's first save, so it is made here. The file is
    // closed on return, ready for load() to read.
    void putDoc(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(docPath()).absolutePath());
        QFile f(docPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The token is "tok" each time, and the answer carries no location. The default shop has no
    // currency either, so the fallback applies to it.
    void signInAs(const char* user, const char* org = R"({"id":"o1","name":"Lola"})")
    {
        runTask(session.signIn(answer(QStringLiteral("tok"), obj(user), obj(org))));
    }

private Q_SLOTS:
    // The platform comes first, because load() reads from its folders and preferences.
    void init()
    {
        fake = std::make_unique<testsupport::FakePlatform>();
        runTask(session.load());  // empty folder: signed out, Russian
    }
    void cleanup() { fake.reset(); }

    // A "session" document that is not what the session writes never
    // crashes the start and never signs anybody in by accident.
    void loadDamagedDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Cut off in the middle of a string, so the text does not parse as JSON at all.
        QTest::newRow("truncated") << QByteArray("{\"token\":\"sb1:AAAA\",\"user\":{\"role\":\"own");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a list") << QByteArray(R"([{"token":"t","org":{"id":"o"}}])");
        QTest::newRow("a text") << QByteArray(R"("token")");
        QTest::newRow("wrong types") << QByteArray(R"({"token":5,"user":"x","org":[1],"locationId":7})");
        // Signing in takes both a token and a shop. This row and the next each supply just one of
        // them, along with an owner role that must not count on its own.
        QTest::newRow("token without org") << QByteArray(R"({"token":"t","user":{"role":"owner"},"org":null})");
        QTest::newRow("org without token") << QByteArray(R"({"token":null,"user":{"role":"owner"},"org":{"id":"o"}})");
        QTest::newRow("token of wrong type") << QByteArray(R"({"token":{"t":1},"org":{"id":"o"}})");
    }
    // An exception thrown by load() would come out of runTask() and fail the row, so this covers
    // the crash as well as the unwanted sign-in.
    void loadDamagedDocument()
    {
        QFETCH(QByteArray, bytes);
        putDoc(bytes);
        runTask(session.load());
        QVERIFY(!session.signedIn());
    }

    // Each field is judged by itself: a list as user gives no user and a number as location gives
    // an empty one, while the good token and shop still sign in.
    void loadKeepsFieldsOfRightType()
    {
        putDoc(R"({"token":"plain-old","user":["not","a","user"],"org":{"id":"o9","name":"Rosa"},"locationId":12})");
        runTask(session.load());
        QVERIFY(session.signedIn());
        QVERIFY(!session.user().has_value());
        QCOMPARE(session.orgId(), QStringLiteral("o9"));
        QCOMPARE(session.locationId(), QString());
    }

    // The token is sealed at rest; the document never holds it in the clear,
    // and the key file is the user's alone.
    void tokenSealedAtRest()
    {
        // The readable tail makes the token easy to search for in the stored bytes.
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.secret-bearer-7731");
        QJsonObject a = answer(token, obj(R"({"role":"owner"})"), obj(R"({"id":"o1"})"));
        a.insert("location", obj(R"({"id":"l1"})"));
        runTask(session.signIn(a));
        const QByteArray stored = docBytes();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains("secret-bearer-7731"));
        // Rules out a token that is merely Base64-encoded, which the search for the plain text
        // would not notice.
        QVERIFY(!stored.contains(token.toUtf8().toBase64()));
        // The location stays readable; only the token is sealed. The search has no space after the
        // colon, so it depends on compact JSON.
        QVERIFY(stored.contains("\"locationId\":\"l1\""));
        // Masks out the owner's read and write rights, which Qt reports under both Owner and User.
        // Any bit left over would give access to somebody else, or the right to execute.
        QCOMPARE(QFile(keyPath()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());

        // Empties the client first, so the token found after load() can only have come from the
        // document.
        Api::instance().setToken(QString());
        runTask(session.load());
        QCOMPARE(Api::instance().token(), token);
        QVERIFY(session.signedIn());
        QCOMPARE(session.locationId(), QStringLiteral("l1"));
    }

    // A document written before tokens were sealed still signs in, and its
    // token is sealed on the disk as soon as it is read; a sealed token that
    // cannot be opened counts as none and its document is left as it is.
    void storedToken_data()
    {
        // The column resealed tells whether load() is expected to rewrite the document.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("resealed");
        // Text without a sealing prefix is taken as the token itself, and is the one row in which
        // the document is rewritten.
        QTest::newRow("plain") << QStringLiteral("plain-token-1") << QStringLiteral("plain-token-1") << true;
        QTest::newRow("sealed garbage") << QStringLiteral("sb1:%%%notbase64") << QString() << false;
        // Four Base64 characters are just 3 bytes, so this decodes well but is too short to be a
        // sealed token.
        QTest::newRow("sealed too short") << QStringLiteral("sb1:AAAA") << QString() << false;
        // Another prefix than the one written here. It must count as a seal that cannot be opened,
        // not be sent to the server as a plain token.
        QTest::newRow("sealed elsewhere") << QStringLiteral("dp1:AQAAANCMnd8BFdERjHoAwE") << QString() << false;
        QTest::newRow("empty") << QString() << QString() << false;
    }
    void storedToken()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(bool, resealed);
        QJsonObject doc;
        doc.insert("token", stored);
        doc.insert("org", obj(R"({"id":"o1","name":"Rosa"})"));
        doc.insert("locationId", "l1");
        const QByteArray before = QJsonDocument(doc).toJson(QJsonDocument::Compact);
        putDoc(before);
        runTask(session.load());
        QCOMPARE(Api::instance().token(), expected);
        QCOMPARE(session.signedIn(), !expected.isEmpty());

        const QByteArray after = docBytes();
        if (!resealed) {
            // Byte for byte the same: a token that cannot be opened signs nobody in, but load()
            // neither clears nor rewrites the document.
            QCOMPARE(after, before);
            return;
        }
        // The rewrite has to remove the plain token, put a sealed one in its place and keep the
        // other fields.
        QVERIFY(!after.contains(stored.toUtf8()));
        QVERIFY(after.contains("\"token\":\"sb1:"));
        QVERIFY(after.contains("\"locationId\":\"l1\""));
        // The second load() starts from an empty client and reads the sealed form, which proves
        // that it opens to the same token.
        Api::instance().setToken(QString());
        runTask(session.load());
        QCOMPARE(Api::instance().token(), expected);
        QCOMPARE(session.orgId(), QStringLiteral("o1"));
        QCOMPARE(docBytes(), after);  // sealed once
    }

    // Three ways in which a sealed token stops opening: another key, no key, and changed sealed
    // text. Each must end signed out and without an exception.
    void sealedTokenWithLostOrChangedKey()
    {
        signInAs(R"({"role":"owner"})");
        const QByteArray stored = docBytes();
        // Another key: the token cannot be opened.
        QFile key(keyPath());
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwrites the key with 32 other bytes, while the document still holds the token sealed
        // under the first key.
        key.write(QByteArray(32, 'k'));
        // Closing writes the buffered bytes out; until then load() might still read the file
        // without them.
        key.close();
        runTask(session.load());
        QVERIFY(!session.signedIn());
        QCOMPARE(Api::instance().token(), QString());
        // No key at all.
        QVERIFY(QFile::remove(keyPath()));
        // Puts the first document back, so this case does not depend on what the previous load()
        // left on disk.
        putDoc(stored);
        runTask(session.load());
        QVERIFY(!session.signedIn());
        // A damaged sealed text under the right key.
        signInAs(R"({"role":"owner"})");
        QByteArray damaged = docBytes();
        // Skips the four characters of the prefix and six more, so the change lands inside the
        // sealed text and the prefix stays valid.
        const int at = damaged.indexOf("sb1:") + 10;
        // Swaps in another letter of the Base64 alphabet, so the text still decodes and just its
        // content is wrong.
        damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
        putDoc(damaged);
        runTask(session.load());
        QVERIFY(!session.signedIn());
    }

    void roles_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("home");
        // The order matters: roles() compares the tab lists exactly, and tabs appear in this order
        // whatever the order of the permissions.
        const QStringList full = {"till", "orders", "products", "sales", "bouquets", "inventory", "stocktakes",
                                  "purchases", "suppliers", "expenses", "shifts", "customers", "inquiries",
                                  "analytics", "reports", "settings", "more"};
        QStringList noSettings = full;
        noSettings.removeAll("settings");
        // An owner is granted everything, even a name like "x" that stands in no list.
        QTest::newRow("owner") << QByteArray(R"({"role":"owner"})") << full << QStringList{"settings", "pos", "x"}
                               << QStringList{} << true << true;
        QTest::newRow("admin") << QByteArray(R"({"role":"admin"})") << full << QStringList{"settings"} << QStringList{}
                               << true << true;
        QTest::newRow("manager") << QByteArray(R"({"role":"manager"})") << noSettings
                                 << QStringList{"pos", "analytics", "products"} << QStringList{"settings"} << true << true;
        // The products tab is shown although the permission "products" is refused. Tabs and
        // permissions are separate questions, and stocktakes alone is enough to open that tab.
        QTest::newRow("warehouse") << QByteArray(R"({"role":"warehouse"})") << QStringList{"products", "stocktakes", "more"}
                                   << QStringList{"stocktakes"} << QStringList{"products", "pos"} << false << false;
        QTest::newRow("cashier") << QByteArray(R"({"role":"cashier"})") << QStringList{"till", "more"}
                                 << QStringList{"pos", "bouquets"} << QStringList{"orders", "settings"} << false << false;
        // Without a role the user gets the same tabs as a cashier.
        QTest::newRow("no role") << QByteArray(R"({"name":"A"})") << QStringList{"till", "more"} << QStringList{"pos"}
                                 << QStringList{"sales"} << false << false;
        // A permission list that is present replaces the role's rights even when empty, leaving
        // only "more". isManager() still goes by the role and stays true.
        QTest::newRow("empty list beats owner") << QByteArray(R"({"role":"owner","permissions":[]})") << QStringList{"more"}
                                                << QStringList{} << QStringList{"pos", "settings"} << true << false;
        QTest::newRow("stocktakes only") << QByteArray(R"({"role":"cashier","permissions":["stocktakes"]})")
                                         << QStringList{"products", "stocktakes", "more"} << QStringList{"stocktakes"}
                                         << QStringList{"products", "pos"} << false << false;
        // The list is given in mixed order, and the tabs still come out in table order: suppliers,
        // first here, ends up just before "more".
        QTest::newRow("list in table order")
            << QByteArray(R"({"role":"manager","permissions":["suppliers","pos","sales","inventory","settings","orders"]})")
            << QStringList{"till", "orders", "products", "sales", "inventory", "settings", "suppliers", "more"}
            << QStringList{"settings", "sales"} << QStringList{"analytics"} << true << true;
        // A cashier normally has no home; the analytics permission alone opens it, and the list
        // takes away the till.
        QTest::newRow("analytics opens home") << QByteArray(R"({"role":"cashier","permissions":["analytics"]})")
                                              << QStringList{"analytics", "more"} << QStringList{"analytics"}
                                              << QStringList{"pos"} << false << true;
        // A text in place of a list is ignored, so the warehouse role decides as if there were no
        // permissions field.
        QTest::newRow("permissions not a list") << QByteArray(R"({"role":"warehouse","permissions":"all"})")
                                                << QStringList{"products", "stocktakes", "more"} << QStringList{"stocktakes"}
                                                << QStringList{"all"} << false << false;
        // The numeric role is ignored, but the list counts, and its number 1 is matched as the
        // text "1".
        QTest::newRow("numeric role") << QByteArray(R"({"role":7,"permissions":[1,"pos"]})")
                                      << QStringList{"till", "more"} << QStringList{"1", "pos"} << QStringList{"7"}
                                      << false << false;
    }
    void roles()
    {
        QFETCH(QByteArray, user);
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, granted);
        QFETCH(QStringList, refused);
        QFETCH(bool, manager);
        QFETCH(bool, home);
        signInAs(user.constData());
        QCOMPARE(session.tabs(), tabs);
        for (const QString& p : granted) QVERIFY2(session.can(p), qPrintable(p));
        for (const QString& p : refused) QVERIFY2(!session.can(p), qPrintable(p));
        QCOMPARE(session.isManager(), manager);
        // Takes no argument, so it answers for the shared session that was signed in above.
        QCOMPARE(core::homeAllowed(), home);
    }

    // The currency falls back to UZS when nobody is signed in and when the shop's currency is
    // null. The second sign-in also shows that neither USD nor the flower shop type lingers from
    // the first.
    void shopProperties()
    {
        QCOMPARE(session.currency(), QStringLiteral("UZS"));
        signInAs(R"({"role":"owner"})", R"({"id":"o1","storeType":"flowers","currency":"USD"})");
        QVERIFY(session.isFlowerShop());
        QCOMPARE(session.currency(), QStringLiteral("USD"));
        signInAs(R"({"role":"owner"})", R"({"id":"o2","storeType":"retail","currency":null})");
        QVERIFY(!session.isFlowerShop());
        QCOMPARE(session.currency(), QStringLiteral("UZS"));
        QCOMPARE(session.orgId(), QStringLiteral("o2"));
    }

    // A role name from the server wins over the role; a null one falls back to the translation of
    // "role_" plus the role.
    void roleLabel()
    {
        core::setUiLanguage(QStringLiteral("en"));
        signInAs(R"({"role":"cashier","roleName":"Florist"})");
        QCOMPARE(session.roleLabel(), QStringLiteral("Florist"));
        signInAs(R"({"role":"cashier","roleName":null})");
        QCOMPARE(session.roleLabel(), core::tr(QStringLiteral("role_cashier")));
        // If the translation were missing and tr() gave back its key, the comparison above would
        // still pass; this line would not.
        QVERIFY(session.roleLabel() != QStringLiteral("role_cashier"));
        core::setUiLanguage(QStringLiteral("ru"));
    }

    void signInAndOut()
    {
        QSignalSpy spy(&session, &Session::changed);
        QJsonObject a = answer("t1", obj(R"({"role":"owner"})"), obj(R"({"id":"o1"})"));
        a.insert("location", obj(R"({"id":"l7"})"));
        runTask(session.signIn(a));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(session.locationId(), QStringLiteral("l7"));
        // Switching the shop without a location keeps the previous one.
        runTask(session.signIn(answer("t2", obj(R"({"role":"owner"})"), obj(R"({"id":"o2"})"))));
        QCOMPARE(session.locationId(), QStringLiteral("l7"));
        QCOMPARE(Api::instance().token(), QStringLiteral("t2"));
        QCOMPARE(session.orgId(), QStringLiteral("o2"));

        // The language does not belong to the signed-in user: it survives the sign-out and the
        // next load().
        session.setLang("fr");
        runTask(session.signOut());
        // Two sign-ins, one language change and one sign-out, each announced once.
        QCOMPARE(spy.count(), 4);
        QVERIFY(!session.signedIn());
        QVERIFY(!session.user() && !session.org());
        QCOMPARE(session.locationId(), QString());
        QCOMPARE(Api::instance().token(), QString());
        // A sign-out removes the document altogether and does not leave an empty one behind.
        QVERIFY(!QFile::exists(docPath()));
        QCOMPARE(session.lang(), QStringLiteral("fr"));
        runTask(session.load());
        QVERIFY(!session.signedIn());
        QCOMPARE(session.lang(), QStringLiteral("fr"));
    }

    void merges()
    {
        signInAs(R"({"role":"owner","name":"Aziza","email":"a@x.uz"})", R"({"id":"o1","name":"Lola","currency":"UZS"})");
        QSignalSpy spy(&session, &Session::changed);
        // Takes over e-mail and name, a null e-mail included, but not the role, so editing a
        // profile cannot change rights. The ticket is taken at the moment of the call and
        // therefore matches the session.
        runTask(session.mergeUser(obj(R"({"email":null,"name":"Aziza K","role":"admin"})"), session.ticket()));
        QCOMPARE(session.user()->value("email"), QJsonValue(QJsonValue::Null));
        QCOMPARE(session.user()->value("name").toString(), QStringLiteral("Aziza K"));
        QCOMPARE(session.role(), QStringLiteral("owner"));  // only profile fields
        // Null works differently here: a null shop name leaves the old one in place.
        // defaultCurrency arrives under another key and is kept as the currency, while "slug" is
        // not taken over.
        runTask(session.mergeOrg(obj(R"({"name":null,"defaultCurrency":"EUR","storeType":"flowers","slug":"x"})"), session.ticket()));
        QCOMPARE(session.org()->value("name").toString(), QStringLiteral("Lola"));
        QCOMPARE(session.currency(), QStringLiteral("EUR"));
        QVERIFY(session.isFlowerShop());
        QVERIFY(!session.org()->contains("slug"));
        runTask(session.setLocation("l2"));
        // One signal each for the user, the shop and the location.
        QCOMPARE(spy.count(), 3);
        // Every change reached the document before the listeners heard of it.
        runTask(session.load());
        QCOMPARE(session.user()->value("name").toString(), QStringLiteral("Aziza K"));
        QCOMPARE(session.currency(), QStringLiteral("EUR"));
        QCOMPARE(session.locationId(), QStringLiteral("l2"));
    }

    void language_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        // An invalid QVariant means that no language is stored; the test then leaves the
        // preference out.
        QTest::newRow("none") << QVariant() << "ru";
        QTest::newRow("unknown") << QVariant("de") << "ru";
        QTest::newRow("arabic") << QVariant("ar") << "ar";
        QTest::newRow("uzbek") << QVariant("uz") << "uz";
        // The stored value has to match a known language as a whole; "en_US" is not shortened to
        // "en" and falls back to "ru".
        QTest::newRow("region attached") << QVariant("en_US") << "ru";
    }
    // After load() the session, the API client and the interface texts must all agree on one
    // language.
    void language()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        if (stored.isValid()) fake->preferences->values.insert("lang", stored);
        runTask(session.load());
        QCOMPARE(session.lang(), expected);
        QCOMPARE(Api::instance().lang(), expected);
        QCOMPARE(core::uiLanguage(), expected);
    }

    // The language goes to the preferences and leaves the session document alone. setLang() is an
    // ordinary call without a task, so its effects can be checked right after it.
    void setLangStoresPreferenceOnly()
    {
        signInAs(R"({"role":"owner"})");
        const QByteArray before = docBytes();
        QSignalSpy spy(&session, &Session::changed);
        session.setLang("vi");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(fake->preferences->values.value("lang").toString(), QStringLiteral("vi"));
        QCOMPARE(Api::instance().lang(), QStringLiteral("vi"));
        QCOMPARE(core::uiLanguage(), QStringLiteral("vi"));
        QCOMPARE(docBytes(), before);
    }

    // The role fields come from "/auth/me"; nothing happens unless they changed.
    void refreshMe_data()
    {
        QTest::addColumn<QByteArray>("me");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("notifies");
        QTest::addColumn<QString>("role");
        // Matches the signed-in user in role, permissions and role name. The different name is
        // there to show that it neither counts as a change nor is taken over.
        const QByteArray same = R"({"role":"manager","permissions":["pos","sales"],"roleName":"Florist","name":"Other"})";
        QTest::newRow("same") << same << 200 << false << "manager";
        // The same permissions in another order count as a change, as the lists are compared
        // element by element.
        QTest::newRow("order of permissions") << QByteArray(R"({"role":"manager","permissions":["sales","pos"],"roleName":"Florist"})")
                                              << 200 << true << "manager";
        QTest::newRow("new role") << QByteArray(R"({"role":"owner","permissions":["pos","sales"],"roleName":"Florist"})") << 200
                                  << true << "owner";
        // A role name missing from the answer is treated as null, which differs from "Florist" and
        // so notifies.
        QTest::newRow("role name dropped") << QByteArray(R"({"role":"manager","permissions":["pos","sales"]})") << 200 << true
                                           << "manager";
        // An answer without a usable role is ignored as a whole; its empty permission list is not
        // applied either.
        QTest::newRow("no role") << QByteArray(R"({"role":null,"permissions":[]})") << 200 << false << "manager";
        QTest::newRow("not an object") << QByteArray(R"([1])") << 200 << false << "manager";
        // Even a 401 leaves the session signed in with its old role, and refreshMe() ends without
        // an exception.
        QTest::newRow("expired") << QByteArray(R"({"message":"Unauthorized"})") << 401 << false << "manager";
        QTest::newRow("server error") << QByteArray("oops") << 500 << false << "manager";
    }
    void refreshMe()
    {
        QFETCH(QByteArray, me);
        QFETCH(int, status);
        QFETCH(bool, notifies);
        QFETCH(QString, role);
        testsupport::FakeApiServer server;
        QVERIFY(server.start());
        // The API client is shared by all tests, so its address is remembered here and restored
        // before the first check on the result, which could end the function early.
        const QString oldBase = Api::instance().baseUrl();
        Api::instance().setBaseUrl(server.baseUrl());
        server.on("GET", "/api/v1/auth/me", testsupport::FakeReply::text(me, status, "application/json"));
        signInAs(R"({"role":"manager","permissions":["pos","sales"],"roleName":"Florist","name":"Aziza","customRoleId":"r1"})");
        QSignalSpy spy(&session, &Session::changed);
        runTask(session.refreshMe());
        Api::instance().setBaseUrl(oldBase);
        QCOMPARE(server.count("GET", "/api/v1/auth/me"), 1);
        // The request carries the token from signInAs().
        QCOMPARE(server.last()->header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(spy.count(), notifies ? 1 : 0);
        QCOMPARE(session.role(), role);
        QCOMPARE(session.user()->value("name").toString(), QStringLiteral("Aziza"));  // only role fields change
        if (notifies) {
            const QJsonObject answerMe = QJsonDocument::fromJson(me).object();
            QCOMPARE(session.user()->value("permissions"), answerMe.value("permissions"));
            // The answers have no customRoleId, so the old "r1" must not stay behind beside a
            // changed role; it becomes null.
            QCOMPARE(session.user()->value("customRoleId"), QJsonValue(QJsonValue::Null));
            QCOMPARE(session.user()->value("roleName"), answerMe.contains("roleName") ? answerMe.value("roleName") : QJsonValue(QJsonValue::Null));
            // Loading from the document shows that the new rights were saved and not just kept in
            // memory.
            runTask(session.load());
            QCOMPARE(session.user()->value("permissions"), answerMe.value("permissions"));
        }
    }

    // A sign-in that cannot be saved changes nothing: the previous session
    // stays whole, the API client's token included, and nobody is told of
    // a change.
    void signInThatCannotBeSaved()
    {
        signInAs(R"({"id":"u1","role":"owner"})");
        runTask(session.setLocation("L1"));
        QVERIFY(QDir().mkpath(docPath() + ".tmp"));  // the save cannot open its file
        QSignalSpy spy(&session, &Session::changed);
        bool failed = false;
        // Any exception will do: the test asks that the failure reaches the caller, not what type
        // it has.
        try {
            runTask(session.signIn(answer("tok2", obj(R"({"id":"u1","role":"cashier"})"), obj(R"({"id":"o2"})"))));
        } catch (...) {
            failed = true;
        }
        QVERIFY(failed);
        // Everything from here on must still be the first sign-in, down to the token "tok" in the
        // client and the location set afterwards.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(Api::instance().token(), QString("tok"));
        QCOMPARE(session.orgId(), QString("o1"));
        QCOMPARE(session.role(), QString("owner"));
        QCOMPARE(session.locationId(), QString("L1"));
        QDir().rmdir(docPath() + ".tmp");
    }

    // An answer that arrives after the session changed belongs to the
    // previous one: a "/auth/me" answer never gives its role, nor an edited
    // shop or profile its fields, nor a switch of shop its sign-in, to the
    // new shop or user (or to nobody), and the stored session stays as the
    // change left it.
    void lateAnswerOfThePreviousSession_data()
    {
        QTest::addColumn<QString>("kind");  // the late answer: me, org, user
        QTest::addColumn<QByteArray>("nextUser");
        QTest::addColumn<QByteArray>("nextOrg");
        QTest::addColumn<QString>("nextToken");  // empty: signed out
        // Four kinds of late answer times four changes of session give 16 rows.
        for (const char* kind : {"me", "org", "user", "switch"}) {
            // Names the row and fills its first column, then hands it back so that the caller adds
            // the remaining three.
            const auto row = [kind](const char* change) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind, change))) << QString::fromLatin1(kind);
            };
            row("another shop") << QByteArray(R"({"id":"u1","role":"cashier","name":"Aziza"})") << QByteArray(R"({"id":"o2","name":"Rosa"})") << "tok2";
            row("another user") << QByteArray(R"({"id":"u2","role":"cashier","name":"Bekzod"})") << QByteArray(R"({"id":"o1","name":"Lola"})") << "tok2";
            // User and shop are the same as before and only the token is new, so comparing ids
            // would not reveal that the late answer belongs to an earlier sign-in.
            row("signed in again") << QByteArray(R"({"id":"u1","role":"cashier","name":"Aziza"})") << QByteArray(R"({"id":"o1","name":"Lola"})") << "tok2";
            row("signed out") << QByteArray() << QByteArray() << "";
        }
    }
    void lateAnswerOfThePreviousSession()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, nextUser);
        QFETCH(QByteArray, nextOrg);
        QFETCH(QString, nextToken);
        testsupport::FakeApiServer server;
        QVERIFY(server.start());
        const QString oldBase = Api::instance().baseUrl();
        Api::instance().setBaseUrl(server.baseUrl());
        server.on("GET", "/api/v1/auth/me",
                  testsupport::FakeReply::json(obj(R"({"id":"u1","role":"owner","permissions":["settings"]})")).after(200));
        signInAs(R"({"id":"u1","role":"cashier","name":"Aziza"})");
        // Taken before the change, as a caller would do when sending its request.
        const Session::Ticket asked = session.ticket();
        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda is a named
        // local that lives until the task is done, not a temporary.
        auto refresh = [&]() -> QCoro::Task<> {
            co_await session.refreshMe();
            done = true;
        };
        // Keeps the started task alive across the change; for the other kinds it stays empty.
        std::optional<QCoro::Task<>> running;
        if (kind == "me") {
            running.emplace(refresh());
            // Makes sure the request has left under the old session. Otherwise the change could
            // come first and the answer would not be late.
            QVERIFY(server.waitForRequests(1));
        }
        if (nextToken.isEmpty()) runTask(session.signOut());
        else runTask(session.signIn(answer(nextToken, obj(nextUser.constData()), obj(nextOrg.constData()))));
        // The state to be preserved is recorded after the change and before the late answer is
        // applied. The spy is created here too, so it does not count the change itself.
        const std::optional<QJsonObject> user = session.user();
        const std::optional<QJsonObject> org = session.org();
        const QByteArray stored = docBytes();
        QSignalSpy spy(&session, &Session::changed);
        // Waits until the refresh has fully ended, so the checks below do not run ahead of the
        // late answer.
        if (kind == "me") QVERIFY(QTest::qWaitFor([&] { return done; }, KESTROVA_TRY_TIMEOUT));
        if (kind == "org")
            runTask(session.mergeOrg(obj(R"({"name":"Lola Plus","defaultCurrency":"EUR","storeType":"flowers","settings":{"shiftsEnabled":true}})"), asked));
        if (kind == "user") runTask(session.mergeUser(obj(R"({"name":"Aziza K","email":"a@x.uz"})"), asked));
        if (kind == "switch") {
            const QJsonObject other = answer(QStringLiteral("tok-o9"), obj(R"({"id":"u1","role":"owner"})"), obj(R"({"id":"o9","name":"Iris"})"));
            // A sign-in with an outdated ticket reports false instead of throwing, and the client
            // keeps the token of the newer session.
            QVERIFY(!runTask(session.signIn(other, asked)));
            QCOMPARE(Api::instance().token(), nextToken);
        }
        Api::instance().setBaseUrl(oldBase);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(session.user(), user);
        QCOMPARE(session.org(), org);
        // None of the shops in the rows has a currency, so anything but the fallback would be the
        // EUR of the late answer.
        QCOMPARE(session.currency(), QStringLiteral("UZS"));
        // No user in the rows may open the settings; only the late answers bring an owner.
        QVERIFY(!session.can("settings"));
        QCOMPARE(docBytes(), stored);
    }

    // While a sign-out or a switch of shop leaves the session, no new work
    // of it starts; the work under way is still waited for, and the next
    // session is not held back by a leave of the one before.
    void leavingRefusesNewWork()
    {
        signInAs(R"({"id":"u1","role":"cashier"})");
        // Work that started before the leave; its hold stays valid while the session is being
        // left.
        std::optional<Session::Hold> running = session.tryHold();
        QVERIFY(running);
        {
            const Session::Leave leaving = session.leave();
            QVERIFY(session.leaving());
            QVERIFY(!session.tryHold());
            QVERIFY(session.held());
            // Gives up the only hold, after which there is nothing left to wait for.
            running.reset();
            QVERIFY(!session.held());
            // The new sign-in starts a session of its own while the old Leave object still exists.
            // That object must not block it, so a hold can be taken again.
            signInAs(R"({"id":"u2","role":"cashier"})");
            QVERIFY(!session.leaving());
            QVERIFY(session.tryHold());
        }
        // The old Leave has ended by now, and its end must not mark the new session as leaving.
        QVERIFY(!session.leaving());
        runTask(session.signOut());
    }
};

// Registered as a test without a GUI, which fits because nothing here creates a widget.
KESTROVA_TEST_GUILESS(SessionTest)
#include "test_session.moc"
