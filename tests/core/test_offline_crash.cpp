#include "test_registry.h"
#include "offline_fixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

using offlinetest::Fixture;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// Every document in the folder decodes; temporary files are never read.
void checkReadable(Fixture& f)
{
    QDirIterator it(f.folder, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QFileInfo(file).completeBaseName();
        QVERIFY2(f.doc(name).has_value(), qPrintable("unreadable: " + name));
    }
}

// Starts the child and kills it after `killAfterMs` (or lets it end when
// negative). True when it ended by itself with status 0.
bool runChild(const QStringList& args, int killAfterMs, QByteArray* output = nullptr)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(OFFLINE_CRASH_CHILD), args);
    if (!child.waitForStarted(5000)) return false;
    bool ended = false;
    QDeadlineTimer deadline(killAfterMs < 0 ? 20000 : killAfterMs);
    // The server lives in this process: keep its event loop turning.
    while (!deadline.hasExpired()) {
        if (child.state() == QProcess::NotRunning) {
            ended = true;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        child.waitForFinished(1);
    }
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
        QCoreApplication::processEvents();
    }
    if (output) *output = child.readAllStandardOutput();
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

}  // namespace

class OfflineCrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedFlushLosesNothingAndSendsNothingUnderANewKey()
    {
        const quint32 seed = QRandomGenerator::system()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        Fixture f;
        core::Api& api = core::Api::instance();

        // The queue: creations, changes of the created rows by their
        // temporary ids, deletions and photo uploads; one entry of another shop.
        f.down = true;
        for (int i = 0; i < 12; ++i) {
            const QString local = f.run(api.post("/orders", QJsonObject{{"n", i}})).toObject().value("id").toString();
            f.run(api.patch("/orders/" + local, QJsonObject{{"items", QJsonArray{local, i}}}));
            if (i % 3 == 0) f.run(api.upload("/orders/" + local + "/photo", QByteArray(2000, char('a' + i)), "p.jpg"));
            if (i % 4 == 1) f.run(api.del("/orders/" + local));
        }
        f.who = {"org2", "user1"};
        f.run(api.patch("/products/1", QJsonObject{{"other", true}}));
        f.who = {"org1", "user1"};
        const QList<QJsonObject> queued = f.offline->queue();
        QSet<QString> ownKeys;
        for (const QJsonObject& e : queued)
            if (e.value("orgId").toString() == "org1") ownKeys.insert(e.value("id").toString());
        f.offline.reset();  // the child owns the documents from here
        core::installOfflineHooks(nullptr);

        // An idempotent server: one key, one effect, the same answer again.
        QHash<QString, QJsonObject> answers;
        QHash<QString, QByteArray> firstSeen;
        bool sameEveryTime = true;
        int made = 0;
        f.down = false;
        f.server.clearLog();
        f.respond = [&](const RecordedRequest& r) {
            const QString key = QString::fromUtf8(r.header("idempotency-key"));
            const QByteArray what = r.method + ' ' + r.rawTarget + ' '
                + (r.method == "POST" && r.path.endsWith("/photo") ? QByteArray("upload") : r.body);
            if (firstSeen.contains(key)) sameEveryTime = sameEveryTime && firstSeen.value(key) == what;
            else firstSeen.insert(key, what);
            if (!answers.contains(key))
                answers.insert(key, r.method == "POST" && !r.path.endsWith("/photo")
                                        ? QJsonObject{{"id", QStringLiteral("srv-%1").arg(++made)}}
                                        : QJsonObject{{"ok", true}});
            return FakeReply::json(answers.value(key)).after(10 + int(random.bounded(40)));
        };

        const QStringList args{"flush", f.folder, f.server.baseUrl()};
        bool finished = false;
        int runs = 0;
        for (; runs < 30 && !finished; ++runs) {
            finished = runChild(args, 80 + int(random.bounded(500)));
            checkReadable(f);
        }
        if (!finished) QVERIFY(runChild(args, -1));
        qInfo("%d interrupted runs, %d requests for %d entries", runs - (finished ? 1 : 0),
              int(f.server.requests().size()), int(ownKeys.size()));

        // Every own entry reached the server under its own key, and only
        // those keys; a key always carried the same request.
        QSet<QString> sentKeys;
        for (const RecordedRequest& r : f.server.requests()) {
            sentKeys.insert(QString::fromUtf8(r.header("idempotency-key")));
            QVERIFY2(!r.rawTarget.contains("local-") && !r.body.contains("local-"), r.rawTarget.constData());
            QVERIFY(!r.path.startsWith("/api/v1/products"));  // the other shop's entry waits
        }
        QCOMPARE(sentKeys, ownKeys);
        QVERIFY(sameEveryTime);

        f.makeOffline();
        f.run(f.offline->load());
        QCOMPARE(f.offline->queue().size(), 1);
        QCOMPARE(f.offline->queue().first().value("orgId").toString(), QStringLiteral("org2"));
        QVERIFY(f.offline->rejected().isEmpty());
        QDirIterator uploads(f.folder, {QStringLiteral("upl_*.json")}, QDir::Files);
        while (uploads.hasNext()) {
            // A stray photo document may outlive a kill; its entry never does.
            const QString name = QFileInfo(uploads.next()).completeBaseName();
            QVERIFY(!ownKeys.contains(name.mid(4)) || sentKeys.contains(name.mid(4)));
        }
    }

    void killedCacheWritesLeaveReadableDocuments()
    {
        const quint32 seed = QRandomGenerator::system()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        Fixture f;
        f.offline.reset();
        core::installOfflineHooks(nullptr);
        int first = 0;
        for (int run = 0; run < 20; ++run) {
            runChild({"cache", f.folder, f.server.baseUrl(), QString::number(first)}, 150 + int(random.bounded(500)));
            first += 300;
            checkReadable(f);

            // Every stored answer, indexed or not, is the answer of its own
            // address; what the index lists is either gone or that answer.
            f.makeOffline();
            f.offline->setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
            f.run(f.offline->load());
            QVERIFY(f.offline->index().size() <= 801);
            int stored = 0;
            for (int k = 0; k < 1200; ++k) {
                const QString address = f.address(QStringLiteral("/p?i=%1").arg(k));
                if (!f.fileExists(f.offline->docOf(address))) continue;
                ++stored;
                const auto exact = f.run(f.offline->recall(address));
                QVERIFY(exact.has_value());
                QCOMPARE(exact->toObject().value("i").toInt(), k);
                if (const auto found = f.run(f.offline->peek(address)))
                    QCOMPARE(found->body.toObject().value("i").toInt(), k);
            }
            if (run == 0 || run == 19)
                qInfo("run %d: %d answers on disk, %d indexed", run, stored, int(f.offline->index().size()));
            f.offline.reset();
            core::installOfflineHooks(nullptr);
        }
    }
};

KESTROVA_TEST_GUILESS(OfflineCrashTest)
#include "test_offline_crash.moc"
