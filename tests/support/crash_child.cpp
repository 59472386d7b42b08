/*
 * Runs a till in a child process that a test kills in mid-work, then asks a last child what
 * survived. The child takes its folder and server address from the caller, signs in, starts its
 * store and appends to a journal file. The parent watches that file grow to know the child is
 * working before killing it. Successive children share one folder and journal, so each starts from
 * what the killed one left.
 */
#include "crash_child.h"

#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include "core/api_client.h"
#include "core/disk.h"
#include "core/session.h"
#include "core/store.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdio>

namespace testsupport {

namespace {

class NoTicker : public core::SyncTicker {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void stop() override {}
    bool active() const override { return false; }
};

}  // namespace

void signInChildTill(const QString& folder, const QString& baseUrl, double timeScale)
{
    auto folders = std::make_shared<FakeFolders>();
    folders->support = folder;
    folders->temp = folder + QStringLiteral("/tmp");
    platform::Platform::setFolders(folders);
    platform::Platform::setPreferences(std::make_shared<FakePreferences>());
    core::Disk::setFolder(folder + QStringLiteral("/kestrova"));

    core::Api& api = core::Api::instance();
    api.setBaseUrl(baseUrl);
    api.setTimeLimitScale(timeScale);
    // The ids are fixed, so each child started on the same folder signs in as the same user,
    // organization and location.
    runTask(core::Session::instance().signIn(QJsonObject{
        {QStringLiteral("token"), QStringLiteral("tok")},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")}}},
        {QStringLiteral("org"), QJsonObject{{QStringLiteral("id"), QStringLiteral("o1")}}},
        {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), QStringLiteral("L1")}}}}));
}

void startChildStore(core::Store& store)
{
    store.setTicker(std::make_unique<NoTicker>());
    store.setOfflineLink({});
    runTask(store.start());
}

void journalLine(QFile& journal, const QString& line)
{
    // Latin-1 here matches the decoding in journalLines; characters outside it would be lost.
    journal.write(line.toLatin1() + '\n');
    // Without the flush, a line still in QFile's own buffer would die with the killed process.
    journal.flush();
}

void printReport(const QJsonObject& report)
{
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void serveTillStart(FakeApiServer& server, std::function<QJsonArray()> products)
{
    // products() runs at each request, so its answer may change between children; whatever it
    // captures must live as long as this handler.
    server.on("GET", "/api/v1/products", [products = std::move(products)](const RecordedRequest&) { return FakeReply::json(products()); });
    server.on("GET", "/api/v1/payment-methods", FakeReply::json(QJsonArray{QJsonObject{{"id", "cash"}}}));
    server.on("GET", "/api/v1/locations", FakeReply::json(QJsonArray{QJsonObject{{"id", "L1"}}}));
    server.on("GET", "/api/v1/customers", FakeReply::json(QJsonArray{}));
    server.on("GET", "/api/v1/organizations/me", FakeReply::json(QJsonObject{{"settings", QJsonObject{}}}));
}

void killAtRandomPoints(const QString& program, const QString& mode, const QString& folder, const QString& baseUrl,
                        const QString& journalPath, int runs, quint32 timingSeed, int spreadMs)
{
    // The same seed repeats the same series of waits.
    QRandomGenerator timing(timingSeed);
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, {mode, folder, baseUrl, journalPath, QString::number(run + 1)});
        QVERIFY(child.waitForStarted());
        const qint64 before = QFileInfo(journalPath).size();
        // bounded() excludes its limit: a spreadMs of 400 waits 150 to 549 ms.
        QTest::qWait(150 + int(timing.bounded(spreadMs)));
        // A slow machine (or a sanitizer build) may still be starting the
        // child: let it work at least once, or the runs prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(journalPath).size() > before; }, 60000));
        QCOMPARE(child.state(), QProcess::Running);  // it works until killed
        child.kill();
        // The killed child must be gone before the next one opens the same folder and journal.
        QVERIFY(child.waitForFinished());
    }
}

QStringList journalLines(const QString& journalPath)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QJsonObject runCheck(const QString& program, const QString& folder, const QString& baseUrl)
{
    QJsonObject report;
    // QVERIFY and QCOMPARE leave by a bare return, which needs a void function; a failure ends
    // only this lambda, and the report stays empty.
    [&] {
        QProcess check;
        check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        check.start(program, {QStringLiteral("check"), folder, baseUrl});
        QVERIFY(check.waitForStarted());
        // qWaitFor keeps this thread's event loop turning while the child runs, which a blocking
        // waitForFinished would not.
        QVERIFY(QTest::qWaitFor([&] { return check.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(check.exitCode(), 0);
        // The whole standard output is parsed as one document, so any other text printed there
        // would give an empty report.
        report = QJsonDocument::fromJson(check.readAllStandardOutput().trimmed()).object();
    }();
    return report;
}

}  // namespace testsupport
