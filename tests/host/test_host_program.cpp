// Runs the real program against a stub application library placed in a
// fresh install folder, and checks what it hands over and how it ends.
#include "test_registry.h"
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// Each test lays out an install folder with install(), starts the copied program through run(),
// and compares the exit code and the JSON record left by the stub library.
class HostProgramTest : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the program does not start or does not finish in time. A crash gives -2,
        // so neither can be taken for the 0 or 1 the tests expect.
        int exitCode = -1;
        QJsonObject record;
    };

    // Lays out <dir>/Kestrova and, when withLibrary, <dir>/data/app.so.
    static QString install(const QTemporaryDir& dir, bool withLibrary)
    {
        const QString program = dir.filePath(QStringLiteral("Kestrova"));
        // The program is copied, not run where it was built, so that its own folder is the fresh
        // one and the test alone decides whether data/app.so lies beside it.
        QFile::copy(QStringLiteral(KESTROVA_PROGRAM), program);
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        if (withLibrary) {
            QDir(dir.path()).mkpath(QStringLiteral("data"));
            QFile::copy(QStringLiteral(KESTROVA_STUB_APP), dir.filePath(QStringLiteral("data/app.so")));
        }
        return program;
    }

    // Blocks until the program ends. The mode reaches the stub through the environment, so the
    // argument list stays exactly what the test passed.
    static Run run(const QString& program, const QStringList& args, const QByteArray& mode = {})
    {
        // Removed when run() returns, so the record has to be read before that.
        QTemporaryDir scratch;
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KESTROVA_STUB_OUT"), scratch.filePath(QStringLiteral("out.json")));
        env.insert(QStringLiteral("KESTROVA_STUB_MODE"), QString::fromLatin1(mode));
        p.setProcessEnvironment(env);
        // Starting from another folder shows the library is found by the program's own path.
        p.setWorkingDirectory(scratch.path());
        p.start(program, args);
        Run r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            return r;
        }
        // exitCode() means something only after a normal exit, hence the separate value for a
        // crash.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        QFile f(scratch.filePath(QStringLiteral("out.json")));
        // With no file, or one that is not a JSON object, the record stays empty.
        if (f.open(QIODevice::ReadOnly)) r.record = QJsonDocument::fromJson(f.readAll()).object();
        return r;
    }

private Q_SLOTS:
    void startsTheApplicationAndEndsWithZero()
    {
        QTemporaryDir dir;
        // The Cyrillic word shows that the encoding survives, and the empty last argument that it
        // is not dropped.
        const Run r = run(install(dir, true), {QStringLiteral("--first"), QStringLiteral("второй"), QString()});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.record.value("args").toArray(),
                 (QJsonArray{QStringLiteral("--first"), QStringLiteral("второй"), QString()}));
        QCOMPARE(r.record.value("native").toArray(),
                 (QJsonArray{QStringLiteral("file_selection"), QStringLiteral("share_sheet"), QStringLiteral("link_launcher")}));
        QCOMPARE(r.record.value("title").toString(), QStringLiteral("Kestrova"));
        QCOMPARE(r.record.value("visibleBeforeFrame").toBool(), false);
        QCOMPARE(r.record.value("visibleAfterFrame").toBool(), true);
        QCOMPARE(r.record.value("logicalWidth").toInt(), 1280);
        QCOMPARE(r.record.value("logicalHeight").toInt(), 720);
    }

    void noArgumentsGivesEmptyList()
    {
        QTemporaryDir dir;
        const Run r = run(install(dir, true), {});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.record.value("args").toArray().isEmpty());
    }

    void missingLibraryEndsWithOne()
    {
        QTemporaryDir dir;
        const Run r = run(install(dir, false), {});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.record.isEmpty());
    }

    void applicationThatCannotStartEndsWithOne()
    {
        QTemporaryDir dir;
        // The library is in place here, so the 1 comes from the stub's mode and not from a missing
        // file.
        const Run r = run(install(dir, true), {}, "fail");
        QCOMPARE(r.exitCode, 1);
    }
};

KESTROVA_TEST_GUILESS(HostProgramTest)
#include "test_host_program.moc"
