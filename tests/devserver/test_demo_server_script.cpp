// scripts/demo-server against real development servers: it takes down and
// brings up the server that scripts/run started from its tree (the one
// named in build-demo/dev-server.pid), never another development server
// running on the machine, and signals nothing when that file is missing or
// names a process that is not that server any more.

#include "test_registry.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// Whether the server answers a request; one taken down closes every
// connection unanswered.
bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) return false;
    socket.write("GET /api/v1/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray got;
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState && got.isEmpty()) {
        socket.waitForReadyRead(50);
        got += socket.readAll();
    }
    got += socket.readAll();
    return got.startsWith("HTTP/1.1 ");
}

// A development server of its own on a free port, ended with the test.
struct DevServer {
    QProcess process;
    quint16 port = 0;

    bool start()
    {
        port = freePort();
        process.setProgram(QStringLiteral(KESTROVA_BIN_DIR "/kestrova-dev-server"));
        process.setArguments({QString::number(port), QStringLiteral("--quiet"), QStringLiteral("--printer-port"),
                              QStringLiteral("0")});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000)) return false;
        return QTest::qWaitFor([this] { return answers(port); }, 20000);
    }
    qint64 pid() const { return process.processId(); }
    ~DevServer()
    {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
};

// A tree as scripts/run leaves it: the script, and the pid file when given.
struct Tree {
    QTemporaryDir dir;
    Tree()
    {
        QDir(dir.path()).mkpath(QStringLiteral("scripts"));
        QDir(dir.path()).mkpath(QStringLiteral("build-demo"));
        QFile::copy(QStringLiteral(KESTROVA_SOURCE_DIR "/scripts/demo-server"), script());
    }
    QString script() const { return dir.filePath(QStringLiteral("scripts/demo-server")); }
    QString pidFile() const { return dir.filePath(QStringLiteral("build-demo/dev-server.pid")); }
    void name(qint64 pid) const
    {
        QFile file(pidFile());
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::number(pid) + '\n');
    }
    // Runs the script; its exit code.
    int run(const QString& what) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"), {script(), what});
        if (!p.waitForFinished(20000)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

}  // namespace

class DemoServerScriptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void downAndUpSignalOnlyThatServer_data()
    {
        QTest::addColumn<int>("fileEarlier");  // seconds the file's time reads before the server's start
        QTest::newRow("named as it started") << 0;
        // The process's start and the file's time are read in whole
        // seconds from two clocks: the file may read a moment older.
        QTest::newRow("the file's time a moment before the start") << 3;
    }
    void downAndUpSignalOnlyThatServer()
    {
        QFETCH(int, fileEarlier);
        DevServer ours;
        DevServer other;  // another helper's, or another tree's
        const QDateTime startedAt = QDateTime::currentDateTime();
        QVERIFY(ours.start());
        QVERIFY(other.start());
        Tree tree;
        tree.name(ours.pid());
        if (fileEarlier > 0) {
            QFile named(tree.pidFile());
            QVERIFY(named.open(QIODevice::ReadWrite));
            QVERIFY(named.setFileTime(startedAt.addSecs(-fileEarlier), QFileDevice::FileModificationTime));
        }

        QCOMPARE(tree.run(QStringLiteral("down")), 0);
        QTRY_VERIFY(!answers(ours.port));
        QTest::qWait(200);
        QVERIFY(answers(other.port));

        QCOMPARE(tree.run(QStringLiteral("up")), 0);
        QTRY_VERIFY(answers(ours.port));
        QVERIFY(answers(other.port));
    }

    // Whatever the file says, no process but that server gets a signal.
    void nothingSignalledWithoutThatServer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("no file") << "none";
        QTest::newRow("not a number") << "junk";
        QTest::newRow("a process that is no server") << "sleeper";
        QTest::newRow("a server that has ended") << "ended";
        QTest::newRow("a server younger than the file") << "younger";
    }
    void nothingSignalledWithoutThatServer()
    {
        QFETCH(QString, file);
        DevServer other;
        QVERIFY(other.start());
        QProcess sleeper;  // a signal it gets ends it
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted(5000));
        const auto endSleeper = qScopeGuard([&sleeper] {
            sleeper.kill();
            sleeper.waitForFinished(5000);
        });
        Tree tree;
        if (file == "junk") {
            QFile junk(tree.pidFile());
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("kestrova\n");
        } else if (file == "sleeper") {
            tree.name(sleeper.processId());
        } else if (file == "ended") {
            auto ended = std::make_unique<DevServer>();
            QVERIFY(ended->start());
            tree.name(ended->pid());
            ended.reset();
        } else if (file == "younger") {
            // The number was written long before this server started: it
            // went to another process since.
            tree.name(other.pid());
            QFile named(tree.pidFile());
            QVERIFY(named.open(QIODevice::ReadWrite));
            QVERIFY(named.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }

        QVERIFY(tree.run(QStringLiteral("down")) != 0);
        QTest::qWait(300);
        QVERIFY(answers(other.port));
        QCOMPARE(sleeper.state(), QProcess::Running);
    }
};

KESTROVA_TEST_GUILESS(DemoServerScriptTest)
#include "test_demo_server_script.moc"
