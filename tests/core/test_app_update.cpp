/*
 * Drives AppUpdate through its whole cycle against a local fake server: reading a manifest,
 * downloading and verifying an installer, remembering it across a restart, and launching it. A
 * test scripts the replies for kManifest and kInstaller, runs the service's coroutines to their
 * end with runTask, then compares the service's getters, the files in the update folder and the
 * stored "update.ready" entry. A service from make() has not run init(); one from started() has,
 * which is where a stored installer is restored and perhaps launched and where the check timers
 * are set. A restart is played by making a second service on the same fakes, so anything init()
 * depends on must be in place before started() is called.
 */
#include "test_registry.h"
#include "core/app_update.h"
#include "kestrova_build_config.h"
#include "platform/process_launcher.h"

#include "fake_api_server.h"
#include "fake_platform.h"
#include "update_env.h"
#include "manual_timers.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

#include <QCoro/QCoroSignal>

using core::AppUpdate;
using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::runTask;

using namespace updatetest;

namespace {

// Two signature bytes plus 180 * 1024 = 184320 fill bytes give 184322 in all. Another fill keeps
// that length and changes only the digest, which lets a test fail the digest check while the size
// check still passes.
QByteArray installerBytes(char fill = 'k')
{
    QByteArray bytes("MZ");
    bytes.append(QByteArray(180 * 1024, fill));
    return bytes;
}

// A piece of pending work that takes far longer than the installation waits.
QCoro::Task<> endless()
{
    // The timer lives in the coroutine's frame, so it stays alive while the coroutine is
    // suspended. Its 600000 ms are ten minutes, against the 300 ms that make() allows for pending
    // work.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(600000);
    co_await qCoro(&timer, &QTimer::timeout);
}

}  // namespace

// The server is started once and shared by all tests, while the platform, launcher and timers are
// replaced for each test function and each data row. The services are locals of the tests, so they
// are gone before cleanup() takes the fakes away.
class AppUpdateTest : public QObject {
    Q_OBJECT

    FakeApiServer server;
    // Set only between init() and cleanup(). The helpers dir(), files() and exe() read through it,
    // so they can be used only inside a running test.
    std::unique_ptr<testsupport::FakePlatform> fake;
    // Shared, because the test goes on reading starts and exits, and sets startResult, after the
    // same object has been installed as the global launcher.
    std::shared_ptr<platform::RecordingProcessLauncher> launcher;
    // Timers do not run out by themselves here; a test fires them by their interval and learns how
    // many were waiting on it.
    std::unique_ptr<testsupport::ManualTimers> timers;
    const QByteArray installer = installerBytes();

    // Gives a service that has not run init(): it has restored nothing from the preferences,
    // launched nothing and scheduled no checks.
    std::unique_ptr<AppUpdate> make()
    {
        auto u = std::make_unique<AppUpdate>();
        u->setServer(server.origin());
        u->setPendingWork([] { return nothing(); }, [] { return nothing(); });
        // The limits are, in order, the wait for the manifest, the longest silence during a
        // download, and the wait for pending work before an installation. They are short so that
        // the failure tests end quickly; tests that depend on one of them set all three again.
        u->setTimeLimits(std::chrono::milliseconds(3000), std::chrono::milliseconds(400), std::chrono::milliseconds(300));
        return u;
    }
    // A service as the entry makes it at start: version from the platform.
    std::unique_ptr<AppUpdate> started()
    {
        // init() reads the running version and the stored "update.ready" and "update.tried"
        // entries and may launch the installer at once, so fake versions, preferences and
        // startResult must be set before this call.
        auto u = make();
        runTask(u->init());
        return u;
    }
    // Digest and size are computed from the given bytes, so the result is consistent with a body
    // of the same bytes. Failure tests start from this and spoil a single field, which ties the
    // failure to that field.
    QJsonObject manifest(const QString& version, const QByteArray& bytes, const QString& path = kInstaller)
    {
        return {{"version", version},
                {"notes", "Fixes"},
                {"url", server.origin() + path},
                {"sha256", sha256Hex(bytes)},
                {"size", double(bytes.size())}};
    }
    // Setting a route again replaces the earlier reply, so a later call moves the server on to a
    // newer version within one test.
    void serve(const QJsonObject& m, const QByteArray& bytes)
    {
        server.on("GET", kManifest, FakeReply::json(m));
        server.on("GET", kInstaller, FakeReply::text(bytes, 200, "application/octet-stream"));
    }
    // Worked out here independently of the service, so a change of the folder's name in the
    // service shows up as a failing test.
    QString dir() const { return fake->folders->temp + QStringLiteral("/KestrovaUpdate"); }
    // Hidden files are listed too, so partial downloads cannot go unnoticed. A folder that does
    // not exist gives an empty list, so an empty result also covers the case where the folder was
    // never made.
    QStringList files() const { return QDir(dir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
    // Native separators are needed because the result is compared as text with the path the
    // service reports, stores and launches.
    QString exe(const QString& v) const { return QDir::toNativeSeparators(dir() + "/KestrovaSetup-" + v + ".exe"); }
    // Downloads version 1.3.0 with a fresh service and gives it back.
    std::unique_ptr<AppUpdate> readyWith130()
    {
        // Uses make() and not started(), so the installer ends up on disk and in the preferences
        // without being launched.
        serve(manifest("1.3.0", installer), installer);
        auto u = make();
        runTask(u->check());
        // QVERIFY leaves its function with a bare return, which would not compile in a function
        // that returns a value. The lambda gives it a void function to leave; a failure is
        // recorded and the caller still gets its service.
        [&] { QVERIFY(u->isReady()); }();
        return u;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    // Qt Test calls this before each test function and each data row, so no row sees the files,
    // preferences or launches of another.
    void init()
    {
        // The server outlives the single test, so old routes and logged requests must go, or the
        // request counts would include those of earlier tests.
        server.clearRoutes();
        server.clearLog();
        fake = std::make_unique<testsupport::FakePlatform>();
        // Lower than the 1.3.0 most tests offer, so that version counts as an update. Tests that
        // need the program to be up to date change this value before started().
        fake->version->versionValue = QStringLiteral("1.1.0");
        launcher = std::make_shared<platform::RecordingProcessLauncher>();
        platform::ProcessLauncher::setInstance(launcher);
        timers = std::make_unique<testsupport::ManualTimers>();
    }
    void cleanup()
    {
        timers.reset();
        // Uninstalls the global launcher so that nothing after the test reaches this recorder; the
        // member itself keeps the object until the next init().
        platform::ProcessLauncher::setInstance(nullptr);
        fake.reset();
    }

    void isNewer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        QTest::newRow("minor beats patch") << "1.2.0" << "1.1.9" << true;
        // Compared as text, "10" would sort before "2"; compared as numbers, 10 is greater than 2.
        QTest::newRow("numbers, not text") << "10.0.0" << "2.0.0" << true;
        QTest::newRow("missing part is 0") << "1.2" << "1.2.0" << false;
        QTest::newRow("build number ignored") << "1.2.0+7" << "1.2.0+6" << false;
        QTest::newRow("fourth part ignored") << "1.2.0.5" << "1.2.0" << false;
        // The part "x" is read as 0, so 1.x.0 equals 1.0.0 and is not newer.
        QTest::newRow("letters count 0") << "1.x.0" << "1.0.0" << false;
        QTest::newRow("older") << "1.0.9" << "1.1.0" << false;
        QTest::newRow("against nothing") << "0.0.1" << "0" << true;
    }
    void isNewer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(AppUpdate::isNewer(a, b), newer);
    }

    // The version becomes part of a file name: only digits and dots pass.
    void plainVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("plain");
        QTest::newRow("three parts") << "1.3.0" << true;
        QTest::newRow("one part") << "2" << true;
        QTest::newRow("four parts") << "1.2.3.4" << true;
        QTest::newRow("parent folder") << "1.3.0/../../x" << false;
        QTest::newRow("backslash") << "1.3.0\\..\\x" << false;
        QTest::newRow("build suffix") << "1.3.0+7" << false;
        // Empty text and the trailing dot below contain no forbidden character and are still
        // refused: a check of the characters alone is not enough, each part needs at least one
        // digit.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing dot") << "1.3." << false;
        QTest::newRow("letters") << "1.x.0" << false;
    }
    void plainVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, plain);
        QCOMPARE(AppUpdate::isPlainVersion(version), plain);
    }

    void allowedAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://download.kestrova.app/x.exe" << true;
        QTest::newRow("http elsewhere") << "http://download.kestrova.app/x.exe" << false;
        // The name is refused even with a port, while the numeric loopback address below may pass.
        // disallowedServerIsNotAsked relies on this difference.
        QTest::newRow("http localhost name") << "http://localhost:8080/x.exe" << false;
        // The expected value follows the build: loopback over plain http is allowed in development
        // builds and refused when KESTROVA_RELEASE is set. The macro must have a value, since it
        // is used in an expression.
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/x.exe" << !KESTROVA_RELEASE;
        QTest::newRow("file") << "file:///tmp/x.exe" << false;
        QTest::newRow("no host") << "https:///x.exe" << false;
    }
    void allowedAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(AppUpdate::isAllowedAddress(QUrl(address)), allowed);
    }

    void parseManifest_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("size");  // -1: none
        // A fraction is cut off, not rounded: 1234.9 becomes 1234, where rounding would give 1235.
        QTest::newRow("full") << QByteArray("{\"version\":\"1.3.0\",\"notes\":\"n\",\"url\":\"https://x/s.exe\",\"sha256\":\"ab\",\"size\":1234.9}")
                              << true << "1.3.0" << qint64(1234);
        // Every field is optional to the parser, so an empty object is valid. Whether the fields
        // suffice for a download is decided later, by check().
        QTest::newRow("empty object") << QByteArray("{}") << true << "" << qint64(-1);
        QTest::newRow("nulls are absent") << QByteArray("{\"version\":\"2.0.0\",\"notes\":null,\"size\":null}") << true
                                          << "2.0.0" << qint64(-1);
        // One field of the wrong type rejects the whole manifest, even with a good version beside
        // it; the field is not just treated as absent like a null.
        QTest::newRow("notes a number") << QByteArray("{\"version\":\"1.3.0\",\"notes\":5}") << false << "" << qint64(-1);
        QTest::newRow("size a text") << QByteArray("{\"version\":\"1.3.0\",\"size\":\"12\"}") << false << "" << qint64(-1);
        QTest::newRow("version a number") << QByteArray("{\"version\":1.3}") << false << "" << qint64(-1);
        QTest::newRow("url an object") << QByteArray("{\"url\":{}}") << false << "" << qint64(-1);
        QTest::newRow("a list") << QByteArray("[{\"version\":\"1.3.0\"}]") << false << "" << qint64(-1);
        QTest::newRow("not JSON") << QByteArray("<html>") << false << "" << qint64(-1);
        // A size past the installer limit (or past any whole number of
        // bytes) is no size a download can meet.
        QTest::newRow("size at the limit") << QByteArray("{\"size\":1073741824}") << true << "" << (qint64(1) << 30);
        QTest::newRow("size past the limit") << QByteArray("{\"size\":1073741825}") << false << "" << qint64(-1);
        // 2^63 is one more than the largest qint64. Converting such a double to qint64 is
        // undefined in C++, so the range has to be tested on the double, before the conversion.
        QTest::newRow("size 2^63") << QByteArray("{\"size\":9223372036854775808}") << false << "" << qint64(-1);
        QTest::newRow("size 1e300") << QByteArray("{\"size\":1e300}") << false << "" << qint64(-1);
        QTest::newRow("size negative") << QByteArray("{\"size\":-5}") << false << "" << qint64(-1);
    }
    void parseManifest()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(QString, version);
        QFETCH(qint64, size);
        const auto m = core::parseUpdateManifest(body);
        QCOMPARE(bool(m), valid);
        // Rejected rows end here, so their version and size columns are only fillers.
        if (!m) return;
        QCOMPARE(m->version.value_or(QString()), version);
        // -1 can stand for "no size" because the parser refuses negative sizes.
        QCOMPARE(m->size.value_or(-1), size);
    }

    void checkDownloadsVerifiedInstaller()
    {
        serve(manifest("1.3.0", installer), installer);
        auto u = make();
        QList<double> shares;
        // The progress is empty outside a download, so only the values reported during it are
        // collected. They must begin at 0.0 and end at 1.0, and the progress must be empty again
        // once check() returns.
        connect(u.get(), &AppUpdate::changed, this, [&] {
            if (u->progress()) shares << *u->progress();
        });
        runTask(u->check());

        QVERIFY(!u->failed());
        QVERIFY(!u->checking());
        QVERIFY(!u->downloading());
        QVERIFY(!u->progress());
        QCOMPARE(u->latestVersion().value_or(QString()), QStringLiteral("1.3.0"));
        QVERIFY(u->isReady());
        QCOMPARE(*u->readyVersion(), QStringLiteral("1.3.0"));
        QCOMPARE(*u->readyFile(), exe("1.3.0"));
        QCOMPARE(files(), QStringList{"KestrovaSetup-1.3.0.exe"});
        QFile f(exe("1.3.0"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), installer);
        QVERIFY(!shares.isEmpty());
        QCOMPARE(shares.first(), 0.0);
        QCOMPARE(shares.last(), 1.0);

        // The entry is JSON kept as text in one preference. Version, path and digest are all
        // needed after a restart, when init() checks the file again before offering it.
        const QJsonObject ready = QJsonDocument::fromJson(fake->preferences->values.value("update.ready").toString().toUtf8()).object();
        QCOMPARE(ready.value("version").toString(), QStringLiteral("1.3.0"));
        QCOMPARE(ready.value("path").toString(), exe("1.3.0"));
        QCOMPARE(ready.value("sha256").toString(), sha256Hex(installer));

        // The manifest request is plain and carries the time.
        const auto asked = server.requests("GET", kManifest);
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().query.hasQueryItem("t"));
        QVERIFY(asked.first().query.queryItemValue("t").toLongLong() > 0);
        QVERIFY(asked.first().header("authorization").isEmpty());
        QVERIFY(asked.first().header("x-lang").isEmpty());
#ifdef Q_OS_UNIX
        // The update folder is the user's alone.
        QCOMPARE(QFile::permissions(dir()) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    }

    // The digest comparison must ignore case, since a manifest may write its hex digits either
    // way.
    void upperCaseDigestAccepted()
    {
        QJsonObject m = manifest("1.3.0", installer);
        m["sha256"] = sha256Hex(installer).toUpper();
        serve(m, installer);
        auto u = make();
        runTask(u->check());
        QVERIFY(!u->failed());
        QVERIFY(u->isReady());
    }

    // Manifests that never lead to a download; some are failures.
    void manifestWithoutDownload_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("latest");
        // The test replaces %URL% with the fake server's installer address. The digest "00"
        // matches nothing, which does not matter because these rows must stop before a download.
        QTest::newRow("no digest") << QByteArray("{\"version\":\"1.3.0\",\"url\":\"%URL%\"}") << 200 << false << "1.3.0";
        QTest::newRow("no url") << QByteArray("{\"version\":\"1.3.0\",\"sha256\":\"00\"}") << 200 << false << "1.3.0";
        QTest::newRow("same version") << QByteArray("{\"version\":\"1.1.0\",\"url\":\"%URL%\",\"sha256\":\"00\"}") << 200 << false
                                      << "1.1.0";
        // The body is good, yet the latest version stays empty: with an error status the body is
        // not used.
        QTest::newRow("status 500") << QByteArray("{\"version\":\"1.3.0\"}") << 500 << true << "";
        QTest::newRow("not found") << QByteArray("{}") << 404 << true << "";
        QTest::newRow("malformed") << QByteArray("{\"version\":") << 200 << true << "";
        QTest::newRow("wrong type") << QByteArray("{\"version\":\"1.3.0\",\"size\":\"big\"}") << 200 << true << "";
        // This manifest parses, so its version is still reported as the latest; the failure comes
        // from the later check of the version before it becomes a file name. The two address rows
        // below fail at the same stage.
        QTest::newRow("version leaves the folder")
            << QByteArray("{\"version\":\"9.0.0/../../../evil\",\"url\":\"%URL%\",\"sha256\":\"00\"}") << 200 << true
            << "9.0.0/../../../evil";
        QTest::newRow("plain-http installer")
            << QByteArray("{\"version\":\"1.3.0\",\"url\":\"http://localhost:1/setup.exe\",\"sha256\":\"00\"}") << 200 << true
            << "1.3.0";
        QTest::newRow("file installer")
            << QByteArray("{\"version\":\"1.3.0\",\"url\":\"file:///tmp/setup.exe\",\"sha256\":\"00\"}") << 200 << true
            << "1.3.0";
    }
    void manifestWithoutDownload()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, failed);
        QFETCH(QString, latest);
        body.replace("%URL%", (server.origin() + kInstaller).toUtf8());
        server.on("GET", kManifest, FakeReply::text(body, status, "application/json"));
        // A working installer is offered, so a count of 0 shows that the service chose not to ask
        // for it.
        server.on("GET", kInstaller, FakeReply::text(installer, 200, "application/octet-stream"));
        // init() is needed here so that the service knows it runs 1.1.0; otherwise the "same
        // version" row would have nothing to compare with.
        auto u = started();
        runTask(u->check());
        QCOMPARE(u->failed(), failed);
        QVERIFY(!u->checking());
        QCOMPARE(u->latestVersion().value_or(QString()), latest);
        QCOMPARE(server.count("GET", kInstaller), 0);
        QVERIFY(!u->isReady());
        QVERIFY(files().isEmpty());
        QVERIFY(!fake->preferences->contains("update.ready"));
    }

    // A download that does not match the manifest leaves nothing behind.
    void badDownloadLeavesNothing_data()
    {
        // Shifts the size the manifest claims, not the body: the server sends 184322 bytes while
        // the manifest says 184321 for -1 and 184323 for 1.
        QTest::addColumn<int>("sizeDelta");
        QTest::addColumn<bool>("wrongDigest");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withSize");
        QTest::addColumn<qint64>("limitDelta");  // the download limit less the installer's length; 0: the default
        QTest::addColumn<int>("asked");
        QTest::newRow("shorter than size") << -1 << false << 200 << true << qint64(0) << 1;
        QTest::newRow("longer than size") << 1 << false << 200 << true << qint64(0) << 1;
        QTest::newRow("wrong digest") << 0 << true << 200 << true << qint64(0) << 1;
        QTest::newRow("installer missing") << 0 << false << 404 << true << qint64(0) << 1;
        // With the limit at 184321 and no size in the manifest, the excess shows only while the
        // body arrives, so one request is made. In the next row the claimed 184322 already exceeds
        // the limit, and the installer is never asked for.
        QTest::newRow("no size, longer than the limit") << 0 << false << 200 << false << qint64(-1) << 1;
        QTest::newRow("size longer than the limit") << 0 << false << 200 << true << qint64(-1) << 0;
    }
    void badDownloadLeavesNothing()
    {
        QFETCH(int, sizeDelta);
        QFETCH(bool, wrongDigest);
        QFETCH(int, status);
        QFETCH(bool, withSize);
        QFETCH(qint64, limitDelta);
        QFETCH(int, asked);
        QJsonObject m = manifest("1.3.0", installer);
        m["size"] = double(installer.size() + sizeDelta);
        if (!withSize) m.remove("size");
        if (wrongDigest) m["sha256"] = sha256Hex(installerBytes('x'));
        server.on("GET", kManifest, FakeReply::json(m));
        server.on("GET", kInstaller, FakeReply::text(installer, status, "application/octet-stream"));
        auto u = make();
        // Zero leaves the service's own limit in place, which is far above the test installer's
        // length.
        if (limitDelta) u->setInstallerLimit(installer.size() + limitDelta);
        runTask(u->check());
        QCOMPARE(server.count("GET", kInstaller), asked);
        QVERIFY(u->failed());
        QVERIFY(!u->isReady());
        QVERIFY(!u->downloading());
        QVERIFY(!u->progress());
        QVERIFY2(files().isEmpty(), qPrintable(files().join(',')));
        QVERIFY(!fake->preferences->contains("update.ready"));
    }

    // A connection that stops sending ends as a failure; the next check runs.
    void stalledDownloadFails()
    {
        server.on("GET", kManifest, FakeReply::json(manifest("1.3.0", installer)));
        // The manifest answers normally and only the installer stays silent, so it is the 400 ms
        // stall limit from make() that ends this check.
        server.on("GET", kInstaller, FakeReply::never());
        auto u = make();
        QElapsedTimer clock;
        clock.start();
        runTask(u->check());
        QVERIFY(u->failed());
        QVERIFY(!u->downloading());
        QVERIFY(files().isEmpty());
        // A wide margin over the 400 ms stall limit, so a slow machine does not fail the test but
        // a missing limit does.
        QVERIFY(clock.elapsed() < 5000);

        server.on("GET", kInstaller, FakeReply::text(installer, 200, "application/octet-stream"));
        // The same service is used again: the failure must leave no state that blocks a new check,
        // and a success must clear failed().
        runTask(u->check());
        QVERIFY(!u->failed());
        QVERIFY(u->isReady());
    }

    void slowManifestFails()
    {
        server.on("GET", kManifest, FakeReply::never());
        auto u = make();
        // Only the first limit differs from make(): 300 ms instead of 3000 for the manifest.
        u->setTimeLimits(std::chrono::milliseconds(300), std::chrono::milliseconds(400), std::chrono::milliseconds(300));
        runTask(u->check());
        QVERIFY(u->failed());
        QVERIFY(!u->checking());
        QVERIFY(!u->latestVersion());
    }

    void disallowedServerIsNotAsked()
    {
        auto u = make();
        // The port is that of the running server, so a request sent in spite of the rule could
        // arrive and be counted.
        u->setServer(QStringLiteral("http://localhost:%1").arg(server.port()));
        runTask(u->check());
        QVERIFY(u->failed());
        QCOMPARE(server.requests().size(), 0);
    }

    void linkedUpdateFolderRefused()
    {
#ifdef Q_OS_UNIX
        const QString elsewhere = fake->folders->temp + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // The link takes the folder's place before the first check and leads to a real, writable
        // folder. Following it would succeed silently, so the service has to refuse the link
        // itself.
        QVERIFY(QFile::link(elsewhere, dir()));
        serve(manifest("1.3.0", installer), installer);
        auto u = make();
        runTask(u->check());
        QVERIFY(u->failed());
        QVERIFY(!u->isReady());
        QVERIFY(QDir(elsewhere).entryList(QDir::Files).isEmpty());
#else
        QSKIP("symbolic links need rights on this system");
#endif
    }

    void checkRefusedWhileDownloading()
    {
        server.on("GET", kManifest, FakeReply::json(manifest("1.3.0", installer)));
        server.on("GET", kInstaller, FakeReply::text(installer, 200, "application/octet-stream").after(300));
        auto u = make();
        // The answer's delay must not count as a stall on a slow machine.
        u->setTimeLimits(std::chrono::milliseconds(3000), std::chrono::milliseconds(10000), std::chrono::milliseconds(300));
        // The task is kept and not waited for, so the first check is still in progress when the
        // second one is made. QTRY_VERIFY runs the event loop until the download has begun.
        auto first = u->check();
        QTRY_VERIFY(u->downloading());
        runTask(u->check());  // returns at once
        QCOMPARE(server.count("GET", kManifest), 1);
        // The first check must be finished before the test returns, because it still uses the
        // service and the fakes.
        runTask(std::move(first));
        QVERIFY(u->isReady());
    }

    void readyVersionNotDownloadedAgain()
    {
        auto u = readyWith130();
        // Drops the requests of the first download, so the counts below belong to the second check
        // alone: the manifest is read again, the installer is not.
        server.clearLog();
        runTask(u->check());
        QCOMPARE(server.count("GET", kManifest), 1);
        QCOMPARE(server.count("GET", kInstaller), 0);
        QVERIFY(!u->failed());
    }

    void newerInstallerReplacesOlder()
    {
        auto u = readyWith130();
        const QByteArray newer = installerBytes('n');
        serve(manifest("1.4.0", newer), newer);
        // An abandoned partial file of yet another version. A successful download clears it away
        // along with the 1.3.0 installer, leaving just the new one.
        QFile leftover(dir() + QStringLiteral("/KestrovaSetup-0.9.0.part"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        runTask(u->check());
        QCOMPARE(*u->readyVersion(), QStringLiteral("1.4.0"));
        QCOMPARE(files(), QStringList{"KestrovaSetup-1.4.0.exe"});
    }

    void failedDownloadKeepsOlderReady()
    {
        auto u = readyWith130();
        QJsonObject m = manifest("1.4.0", installer);
        // The server still sends the same installer and the size agrees, so the digest is the only
        // thing wrong. The older installer may be removed only after the new one has been
        // verified, or this failure would leave nothing to offer.
        m["sha256"] = QString(64, QLatin1Char('0'));
        server.on("GET", kManifest, FakeReply::json(m));
        runTask(u->check());
        QVERIFY(u->failed());
        QCOMPARE(*u->readyVersion(), QStringLiteral("1.3.0"));
        QCOMPARE(files(), QStringList{"KestrovaSetup-1.3.0.exe"});
    }

    void readyStateSurvivesRestart()
    {
        // The returned service is dropped at once, as when the program closes; only the file and
        // the preferences remain.
        readyWith130();
        // Marks 1.3.0 as already tried, so init() restores the installer without launching it.
        fake->preferences->setValue("update.tried", "1.3.0");
        auto u = started();
        QVERIFY(u->isReady());
        QCOMPARE(*u->readyVersion(), QStringLiteral("1.3.0"));
        QCOMPARE(*u->readyFile(), exe("1.3.0"));
        QCOMPARE(u->currentVersion().value_or(QString()), QStringLiteral("1.1.0"));
        QVERIFY(launcher->starts.isEmpty());
    }

    // The installer starts by itself once per version; after that the controls
    // offer it and the checks run.
    void installerRunsOncePerVersion()
    {
        // startResult is left untouched, so the recorder notes the launch and reports that it
        // failed.
        readyWith130();
        auto first = started();
        QCOMPARE(launcher->starts.size(), 1);
        QCOMPARE(launcher->starts.first().program, exe("1.3.0"));
        QCOMPARE(launcher->starts.first().arguments,
                 (QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/SP-"}));
        // The attempt is remembered even though the start failed. Without that, an installer that
        // cannot run would be launched again at each start of the program.
        QCOMPARE(fake->preferences->values.value("update.tried").toString(), QStringLiteral("1.3.0"));
        // It could not start: still ready, no checks scheduled.
        QVERIFY(first->isReady());
        QVERIFY(!first->installing());
        QVERIFY(!first->exiting());
        QCOMPARE(timers->runningTotal(), 0);

        // "update.tried" now equals the ready version, so nothing is launched and the checks are
        // scheduled instead. The first service set no timers, so the counts below come from this
        // one.
        auto second = started();
        QCOMPARE(launcher->starts.size(), 1);
        QVERIFY(second->isReady());
        QCOMPARE(timers->running(AppUpdate::kFirstCheck), 1);
        QCOMPARE(timers->running(AppUpdate::kCheckInterval), 1);
        QVERIFY(launcher->exits.isEmpty());
    }

    void startedInstallerEndsApplication()
    {
        readyWith130();
        launcher->startResult = true;
        auto u = started();
        QCOMPARE(launcher->starts.size(), 1);
        // The recorder only notes the exit code, so the test process carries on after the service
        // has asked to end the application.
        QCOMPARE(launcher->exits, QList<int>{0});
        QVERIFY(u->exiting());
        QCOMPARE(timers->runningTotal(), 0);
    }

    void checksRunOnTheirTimers()
    {
        server.on("GET", kManifest, FakeReply::json(QJsonObject{{"version", "1.1.0"}}));
        auto u = started();
        // init() only sets the timers; no request goes out before the first of them fires.
        QCOMPARE(server.count("GET", kManifest), 0);
        QCOMPARE(timers->fire(AppUpdate::kFirstCheck), 1);
        QTRY_COMPARE(server.count("GET", kManifest), 1);
        // Lets the first check end before the interval timer is fired, so that the two cannot
        // overlap.
        QTRY_VERIFY(!u->checking());
        QCOMPARE(timers->fire(AppUpdate::kFirstCheck), 0);  // once
        QCOMPARE(timers->fire(AppUpdate::kCheckInterval), 1);
        QTRY_COMPARE(server.count("GET", kManifest), 2);
    }

    // At the ready version (the update worked) or with a changed, moved or
    // foreign file, the stored installer is forgotten.
    void staleReadyForgotten_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("change");
        QTest::newRow("updated") << "1.3.0" << "";
        QTest::newRow("newer running") << "1.4.0" << "";
        QTest::newRow("file changed") << "1.1.0" << "tamper";
        QTest::newRow("file gone") << "1.1.0" << "delete";
        QTest::newRow("path outside the folder") << "1.1.0" << "outside";
        QTest::newRow("not JSON") << "1.1.0" << "garbage";
    }
    void staleReadyForgotten()
    {
        QFETCH(QString, running);
        QFETCH(QString, change);
        readyWith130();
        if (change == "tamper") {
            // One added byte leaves version and path correct, so only computing the digest again
            // can expose the change.
            QFile f(exe("1.3.0"));
            QVERIFY(f.open(QIODevice::Append));
            f.write("x");
        } else if (change == "delete") {
            QVERIFY(QFile::remove(exe("1.3.0")));
        } else if (change == "outside") {
            // The copy has the right name and digest and is refused for its location alone: a
            // stored path must lie in the update folder.
            const QString copy = fake->folders->temp + QStringLiteral("/KestrovaSetup-1.3.0.exe");
            QVERIFY(QFile::copy(exe("1.3.0"), copy));
            const QJsonObject ready{{"version", "1.3.0"}, {"path", copy}, {"sha256", sha256Hex(installer)}};
            fake->preferences->setValue("update.ready", QString::fromUtf8(QJsonDocument(ready).toJson()));
        } else if (change == "garbage") {
            fake->preferences->setValue("update.ready", "{\"version\":");
        }
        // Changed after the download and before started(), since init() reads the version. It
        // stands for the program having been updated in between.
        fake->version->versionValue = running;
        auto u = started();
        QVERIFY(!u->isReady());
        QVERIFY(!fake->preferences->contains("update.ready"));
        QVERIFY(launcher->starts.isEmpty());
    }

    void installNowWaitsForPendingWorkAtMostTheLimit()
    {
        auto u = readyWith130();
        int flushes = 0;
        int syncs = 0;
        // The flush never ends within the test while the sync ends at once. The sync must still be
        // called, so running out of time on one must not cancel the other.
        u->setPendingWork(
            [&] {
                ++flushes;
                return endless();
            },
            [&] {
                ++syncs;
                return nothing();
            });
        launcher->startResult = true;
        QList<bool> installing;
        connect(u.get(), &AppUpdate::changed, this, [&] { installing << u->installing(); });
        QElapsedTimer clock;
        clock.start();
        runTask(u->installNow());
        // The limit is 300 ms; checking for 250 leaves room for timers that fire a little early.
        // The upper bound of 20000 is far below the 600000 of the endless flush.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(clock.elapsed() < 20000);  // the endless flush is not waited for
        QCOMPARE(flushes, 1);
        QCOMPARE(syncs, 1);
        QCOMPARE(launcher->starts.size(), 1);
        QCOMPARE(launcher->exits, QList<int>{0});
        // Exactly one change is reported, with installing already true. It is not reset
        // afterwards, because the application is about to end.
        QCOMPARE(installing, QList<bool>{true});
    }

    void installNowRefusesChangedInstaller()
    {
        auto u = readyWith130();
        QFile f(exe("1.3.0"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("MZ other program");
        // Closing writes the buffered bytes to disk, so the service reads the replaced content.
        f.close();
        launcher->startResult = true;
        // This service verified the file itself when downloading it, yet the file has changed
        // since. installNow() must therefore check the digest again right before launching, and
        // must drop the stored entry when it differs.
        runTask(u->installNow());
        QVERIFY(launcher->starts.isEmpty());
        QVERIFY(!u->isReady());
        QVERIFY(!u->installing());
        QVERIFY(!fake->preferences->contains("update.ready"));
    }

    // Without a ready installer the call returns quietly, so it needs no check by its caller.
    void installNowWithoutReadyDoesNothing()
    {
        auto u = make();
        runTask(u->installNow());
        QVERIFY(launcher->starts.isEmpty());
        QVERIFY(!u->installing());
    }
};

// The moc output is included after this because a Q_OBJECT class defined in a source file needs
// its generated code in the same translation unit, after the class.
KESTROVA_TEST(AppUpdateTest)
#include "test_app_update.moc"
