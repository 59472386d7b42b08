/*
 * Starts the application through root::runEntry() in a bare window and checks that KestrovaApp
 * shows the right page for the session: the home shell for a signed-in shop, the sign-in screen
 * otherwise. Tests change the shared Session and then look at root->page(), the layout direction
 * or the texts. init() gives each test its own platform, server and catalog store, and cleanup()
 * takes them down in a fixed order, because the shell reaches the store through ShellStore until
 * that is uninstalled.
 */
#include "test_registry.h"
#include "core/api_client.h"
#include "root/app_entry.h"
#include "core/app_fonts.h"
#include "core/disk.h"
#include "root/kestrova_app.h"
#include "core/session.h"
#include "core/store.h"
#include "shell/home_shell_store.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using core::Api;
using root::KestrovaApp;
using core::Session;
using testsupport::runTask;

namespace {

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

QJsonObject answer(const char* org)
{
    QJsonObject a;
    a.insert("token", "tok-1");
    a.insert("user", obj(R"({"role":"owner","name":"Aziza"})"));
    a.insert("org", obj(org));
    return a;
}

// The shop's name as the home shell shows it: in the wide header's shop
// switcher, or in the narrow layout's drawer.
QString orgName(QWidget* page)
{
    // A missing page and a page with neither widget both give an empty string, so a comparison
    // fails instead of crashing.
    if (!page) return {};
    auto* shown = page->findChild<QAbstractButton*>("shopSwitcher");
    if (!shown) shown = page->findChild<QAbstractButton*>("drawerOrgRow");
    return shown ? shown->text() : QString();
}

}  // namespace

class KestrovaAppTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::FakePlatform> fake;
    // The home shell asks the server for the user and the menu badges.
    std::unique_ptr<testsupport::FakeApiServer> server;
    // A catalog store of each test's own, which the home shell starts.
    std::unique_ptr<core::Store> store;
    // Built on the store and installed in ShellStore as a plain pointer, so it must be uninstalled
    // before it is deleted, and deleted before the store.
    std::unique_ptr<shell::CoreStoreLink> link;
    Session& session = Session::instance();

    // The main window as the program hands it over: a widget with a
    // zero-margin layout.
    std::unique_ptr<QWidget> startApp()
    {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        bool firstFrame = false;
        // The callback writes to a local, so it has to run before runTask() returns; the next line
        // checks that it did.
        runTask(root::runEntry(window.get(), [&] { firstFrame = true; }));
        // QVERIFY returns without a value when it fails, which would not compile in a function
        // returning a unique_ptr; the lambda gives it a void function to leave.
        [&] { QVERIFY(firstFrame); }();
        return window;
    }
    static KestrovaApp* rootOf(QWidget* window) { return window->findChild<KestrovaApp*>(); }

    // Leaves a stored session behind, as a previous run would, and forgets it
    // in memory, as a new process starts.
    void storeSession(const char* org)
    {
        // The token is cleared after signIn(), which is given one; the stored copy is left for the
        // next startApp() to find.
        runTask(session.signIn(answer(org)));
        Api::instance().setToken(QString());
    }

private Q_SLOTS:
    void initTestCase() { core::registerFonts(QStringLiteral(KESTROVA_BIN_DIR "/data/assets")); }
    void init()
    {
        fake = std::make_unique<testsupport::FakePlatform>();
        server = std::make_unique<testsupport::FakeApiServer>();
        server->start();
        Api::instance().setBaseUrl(server->baseUrl());
        Api::instance().setToken(QString());
        store = std::make_unique<core::Store>();
        link = std::make_unique<shell::CoreStoreLink>(*store);
        shell::ShellStore::install(link.get());
        // Session is one object for the whole run. Loading it from the fresh platform drops what
        // an earlier test left in memory, and a fixed language keeps the Arabic rows from leaking
        // into later tests.
        runTask(session.load());
        session.setLang("ru");
    }
    void cleanup()
    {
        // The shell started the catalog store: its runs end before the
        // server and the folders of this test go.
        shell::ShellStore::install(nullptr);
        link.reset();
        store->stop();
        QTest::qWaitFor([this] { return !store->busy(); }, 10000);
        store.reset();
        fake.reset();
        server.reset();
        // The direction belongs to the application, so a test that chose Arabic would otherwise
        // leave it right to left.
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void restoresStoredSession()
    {
        storeSession(R"({"id":"org-7","name":"Lola Flowers"})");
        const auto window = startApp();
        KestrovaApp* root = rootOf(window.get());
        QVERIFY(root);
        QCOMPARE(window->windowTitle(), QStringLiteral("Kestrova"));
        QCOMPARE(root->page()->objectName(), QStringLiteral("homeShell"));
        QCOMPARE(root->page()->property("orgId").toString(), QStringLiteral("org-7"));
        QCOMPARE(orgName(root->page()), QStringLiteral("Lola Flowers"));
    }

    void signedOutShowsLogin_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("nothing stored") << QByteArray();
        QTest::newRow("token without organisation") << QByteArray(R"({"token":"t","user":{"role":"owner"},"org":null})");
    }
    void signedOutShowsLogin()
    {
        QFETCH(QByteArray, document);
        // An empty document means that no session is written at all. Writing comes before
        // startApp(), since the session is read at start.
        if (!document.isEmpty()) runTask(core::Disk::write("session", QJsonDocument::fromJson(document).object()));
        const auto window = startApp();
        QCOMPARE(rootOf(window.get())->page()->objectName(), QStringLiteral("loginScreen"));
    }

    // The shell is kept across language and location changes and created
    // anew for another shop; sign-out brings the sign-in screen back.
    void followsTheSession()
    {
        const auto window = startApp();
        KestrovaApp* root = rootOf(window.get());
        runTask(session.signIn(answer(R"({"id":"o1","name":"Lola"})")));
        QPointer<QWidget> shell = root->page();
        QCOMPARE(shell->objectName(), QStringLiteral("homeShell"));

        session.setLang("ar");
        runTask(session.setLocation("l2"));
        // Only the name is sent, so the id stays o1: the shell must be the same object and its
        // switcher must go from Lola to Lola Plus.
        runTask(session.mergeOrg(obj(R"({"name":"Lola Plus"})"), session.ticket()));
        QCOMPARE(root->page(), shell.data());
        QCOMPARE(orgName(shell), QStringLiteral("Lola Plus"));

        runTask(session.signIn(answer(R"({"id":"o2","name":"Rosa"})")));
        // The id goes from o1 to o2, so a new shell is expected at once, while the old one may be
        // deleted a little later and is waited for.
        QVERIFY(root->page() != shell.data());
        QCOMPARE(root->page()->property("orgId").toString(), QStringLiteral("o2"));
        QTRY_VERIFY(shell.isNull());

        runTask(session.signOut());
        QCOMPARE(root->page()->objectName(), QStringLiteral("loginScreen"));
        // Direct children only: pages are held by the root itself, and the signed-out shell may
        // outlive the page change by some event loop turns.
        QTRY_COMPARE(root->findChildren<QWidget*>("homeShell", Qt::FindDirectChildrenOnly).size(), 0);
    }

    void languageReachesTheToolkit_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("cancel");  // the toolkit's own "Cancel"
        QTest::newRow("ru") << "ru" << Qt::LeftToRight << QString::fromUtf8("Отмена");
        QTest::newRow("ar") << "ar" << Qt::RightToLeft << QString::fromUtf8("ألغِ");
        QTest::newRow("pt") << "pt" << Qt::LeftToRight << "Cancelar";
        QTest::newRow("tr") << "tr" << Qt::LeftToRight << QString::fromUtf8("İptal");
        // The toolkit has no translation for this language or the next, so the source text itself
        // is expected.
        QTest::newRow("uz has no texts") << "uz" << Qt::LeftToRight << "Cancel";
        QTest::newRow("vi has no texts") << "vi" << Qt::LeftToRight << "Cancel";
    }
    void languageReachesTheToolkit()
    {
        QFETCH(QString, lang);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, cancel);
        const auto window = startApp();
        KestrovaApp* root = rootOf(window.get());
        // French goes in first so that each row is a real change: for uz and vi, a French text
        // left installed would show up instead of the English source.
        session.setLang("fr");
        session.setLang(lang);
        QCOMPARE(QApplication::layoutDirection(), direction);
        QCOMPARE(root->layoutDirection(), direction);
        // The name can carry a region, as in ar_EG, so only its first two letters are compared.
        QCOMPARE(root->locale().name().left(2), lang);
        QCOMPARE(QLocale().language(), QLocale(lang).language());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    }

    void screens_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("width");
        QTest::newRow("root_ru_shell") << "ru" << true << 1000;
        QTest::newRow("root_ru_login") << "ru" << false << 1000;
        QTest::newRow("root_ar_shell") << "ar" << true << 1000;
        QTest::newRow("root_ar_login") << "ar" << false << 1000;
        QTest::newRow("root_ar_shell_narrow") << "ar" << true << 390;
    }
    void screens()
    {
        QFETCH(QString, lang);
        QFETCH(bool, signedIn);
        QFETCH(int, width);
        const auto window = startApp();
        if (signedIn) {
            const char* org = lang == "ar" ? R"({"id":"o1","name":"مركز الزهور"})" : R"({"id":"o1","name":"Гулчехра гуллари"})";
            runTask(session.signIn(answer(org)));
        }
        // Set after sign-in, so the shell is already built and has to follow the change.
        session.setLang(lang);
        // Only an empty result fails; how the picture looks is not compared.
        QVERIFY(!testsupport::grabToPng(window.get(), QTest::currentDataTag(), width, 700).isEmpty());
    }
};

KESTROVA_TEST(KestrovaAppTest)
#include "test_kestrova_app.moc"
