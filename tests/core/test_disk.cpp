#include "test_registry.h"
#include "core/busy_retry.h"
#include "core/disk.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

using core::Disk;
using core::DiskError;

namespace {

std::optional<QJsonValue> readNow(const QString& name) { return testsupport::runTask(Disk::read(name)); }
void writeNow(const QString& name, const QJsonValue& value) { testsupport::runTask(Disk::write(name, value)); }

}  // namespace

class DiskTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString folder;

    QString pathOf(const QString& name) const { return folder + QLatin1Char('/') + name + QStringLiteral(".json"); }
    void putRaw(const QString& file, const QByteArray& bytes)
    {
        QFile f(folder + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray raw(const QString& name) const
    {
        QFile f(pathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        folder = tmp->path() + QStringLiteral("/docs");
        Disk::setFolder(folder);
    }
    void cleanup()
    {
        Disk::setFolder(QString());
        tmp.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("object") << QJsonValue(QJsonObject{{"token", "t"}, {"n", 3}, {"user", QJsonObject{{"name", "Дилноза"}}}});
        QTest::newRow("list") << QJsonValue(QJsonArray{1, "two", true, QJsonValue::Null, QJsonArray{}});
        QTest::newRow("empty list") << QJsonValue(QJsonArray{});
        QTest::newRow("empty object") << QJsonValue(QJsonObject{});
        QTest::newRow("text") << QJsonValue(QStringLiteral("سلام \"quoted\""));
        QTest::newRow("number") << QJsonValue(1234.5);
        QTest::newRow("false") << QJsonValue(false);
    }
    void roundTrip()
    {
        QFETCH(QJsonValue, value);
        writeNow(QStringLiteral("doc"), value);
        const auto back = readNow(QStringLiteral("doc"));
        QVERIFY(back.has_value());
        QCOMPARE(*back, value);
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("doc")) + QStringLiteral(".tmp")));
    }

    // What a file already on the disk reads as.
    void readsFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("truncated object") << QByteArray("{") << false << QJsonValue();
        QTest::newRow("truncated mid-text") << QByteArray("{\"token\":\"abc") << false << QJsonValue();
        QTest::newRow("null") << QByteArray("null") << false << QJsonValue();
        QTest::newRow("empty file") << QByteArray() << false << QJsonValue();
        QTest::newRow("two values") << QByteArray("1,2") << false << QJsonValue();
        QTest::newRow("bracket games") << QByteArray("1][2") << false << QJsonValue();
        QTest::newRow("not utf-8") << QByteArray("\"\xff\xfe\"") << false << QJsonValue();
        QTest::newRow("empty list") << QByteArray("[]") << true << QJsonValue(QJsonArray{});
        QTest::newRow("spaced object") << QByteArray(" {\"a\":1}\n") << true << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("text") << QByteArray("\"hi\"") << true << QJsonValue(QStringLiteral("hi"));
    }
    void readsFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, present);
        QFETCH(QJsonValue, value);
        QVERIFY(QDir().mkpath(folder));
        putRaw(QStringLiteral("doc.json"), bytes);
        const auto got = readNow(QStringLiteral("doc"));
        QCOMPARE(got.has_value(), present);
        if (present) QCOMPARE(*got, value);
    }

    // Large documents are read in runs on several threads, into a block
    // kept from the last read: each read gives its own document whatever
    // was read before it, and a large damaged one is refused as a small one.
    void documentsReadOneAfterAnother()
    {
        QVERIFY(QDir().mkpath(folder));
        QJsonArray big, other;
        for (int i = 0; i < 40000; ++i) {
            big << QJsonObject{{"id", i}, {"name", QStringLiteral("Роза, \"%1\"").arg(i)}};
            other << QJsonObject{{"n", i % 7}};
        }
        const QByteArray bigText = QJsonDocument(QJsonObject{{"items", big}, {"total", 40000}}).toJson(QJsonDocument::Compact);
        // A value left out between two runs.
        QByteArray damaged = bigText;
        damaged.insert(damaged.indexOf("},{", damaged.size() / 2) + 1, ",");
        putRaw(QStringLiteral("big.json"), bigText);
        putRaw(QStringLiteral("other.json"), QJsonDocument(other).toJson(QJsonDocument::Compact));
        putRaw(QStringLiteral("small.json"), "{\"a\":1}");
        putRaw(QStringLiteral("damaged.json"), damaged);
        const QJsonValue bigValue = QJsonObject{{"items", big}, {"total", 40000}};
        const QList<QPair<QString, std::optional<QJsonValue>>> reads{
            {QStringLiteral("big"), bigValue},
            {QStringLiteral("small"), QJsonValue(QJsonObject{{"a", 1}})},
            {QStringLiteral("other"), QJsonValue(other)},
            {QStringLiteral("damaged"), std::nullopt},
            {QStringLiteral("big"), bigValue},
            {QStringLiteral("small"), QJsonValue(QJsonObject{{"a", 1}})},
        };
        for (const auto& [name, expected] : reads) {
            const std::optional<QJsonValue> got = readNow(name);
            QCOMPARE(got.has_value(), expected.has_value());
            if (expected) QVERIFY2(*got == *expected, qPrintable(name));
        }
    }

    void missingAndDelete()
    {
        QVERIFY(!readNow(QStringLiteral("nothing")).has_value());
        testsupport::runTask(Disk::remove(QStringLiteral("nothing")));  // no error
        writeNow(QStringLiteral("doc"), QJsonObject{{"a", 1}});
        QVERIFY(QFile::exists(pathOf(QStringLiteral("doc"))));
        testsupport::runTask(Disk::remove(QStringLiteral("doc")));
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("doc"))));
        QVERIFY(!readNow(QStringLiteral("doc")).has_value());
    }

    void folderIsCreatedWhenMissing()
    {
        Disk::setFolder(folder + QStringLiteral("/a/b"));
        writeNow(QStringLiteral("doc"), QJsonArray{1});
        QVERIFY(QFile::exists(folder + QStringLiteral("/a/b/doc.json")));
    }

    // The folder and its documents are readable by the user alone, also
    // when an older build left them open to others.
    void documentsAreTheUsersAlone_data()
    {
        QTest::addColumn<bool>("olderOpen");
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("new folder") << false << false;
        QTest::newRow("new folder, written on a worker") << false << true;
        QTest::newRow("left open by an older build") << true << false;
        QTest::newRow("left open, written on a worker") << true << true;
    }
    void documentsAreTheUsersAlone()
    {
#ifdef Q_OS_WIN
        QSKIP("a profile's folders are the user's own on Windows");
#endif
        QFETCH(bool, olderOpen);
        QFETCH(bool, onWorker);
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (olderOpen) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
            putRaw(QStringLiteral("sales.json"), "{}");
            putRaw(QStringLiteral("sales.json.tmp"), "{");
            QVERIFY(QFile::setPermissions(pathOf(QStringLiteral("sales")), open));
            QVERIFY(QFile::setPermissions(pathOf(QStringLiteral("sales")) + QStringLiteral(".tmp"), open));
        }
        if (onWorker) testsupport::runTask(Disk::writeTextOnWorker(QStringLiteral("sales"), "{\"v\":1}"));
        else writeNow(QStringLiteral("sales"), QJsonObject{{"v", 1}});
        const auto owner = QFile::ReadOwner | QFile::WriteOwner;
        const auto ownerUser = QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(pathOf(QStringLiteral("sales"))), owner | ownerUser);
        QCOMPARE(QFile::permissions(folder), owner | ownerUser | QFile::ExeOwner | QFile::ExeUser);
    }

    // A step refused while another handle holds the file for a moment (the
    // replacing rename on Windows, while a reader has the document open) is
    // tried again after each pause; another failure ends it at once.
    void busyStepIsTriedAgain_data()
    {
        QTest::addColumn<QList<int>>("codes");  // what each attempt gives
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("attempts");
        QTest::newRow("done at once") << QList<int>{0} << 0 << 1;
        QTest::newRow("busy twice, then done") << QList<int>{32, 32, 0} << 0 << 3;
        QTest::newRow("busy, then refused") << QList<int>{32, 5, 0} << 5 << 2;
        QTest::newRow("refused") << QList<int>{5, 0} << 5 << 1;
        QTest::newRow("busy throughout") << QList<int>{32, 32, 32, 32, 32} << 32 << 4;
    }
    void busyStepIsTriedAgain()
    {
        QFETCH(QList<int>, codes);
        QFETCH(int, result);
        QFETCH(int, attempts);
        int tried = 0;
        const auto attempt = [&] { return codes.at(std::min<qsizetype>(tried++, codes.size() - 1)); };
        const auto busy = [](int code) { return code == 32; };
        using std::chrono::milliseconds;
        QCOMPARE(core::retryWhileBusy(attempt, busy, {milliseconds(1), milliseconds(2), milliseconds(3)}), result);
        QCOMPARE(tried, attempts);
    }

    // Without an injected folder the documents live in "kestrova" inside the
    // platform's application support folder; without one there, nowhere.
    void folderFromPlatform()
    {
        Disk::setFolder(QString());
        {
            testsupport::FakePlatform fake;
            Disk::setFolder(QString());
            writeNow(QStringLiteral("session"), QJsonObject{{"a", 1}});
            QVERIFY(QFile::exists(fake.folders->support + QStringLiteral("/kestrova/session.json")));
        }
        Disk::setFolder(QString());  // the platform now names no folder
        writeNow(QStringLiteral("session"), QJsonObject{{"a", 1}});
        QVERIFY(!readNow(QStringLiteral("session")).has_value());
        testsupport::runTask(Disk::remove(QStringLiteral("session")));
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("parent") << QStringLiteral("../session");
        QTest::newRow("dots") << QStringLiteral("..");
        QTest::newRow("dots inside") << QStringLiteral("c_..x");
        QTest::newRow("absolute") << QStringLiteral("/tmp/x");
        QTest::newRow("empty") << QString();
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/a")));
        QVERIFY_THROWS_EXCEPTION(DiskError, writeNow(name, QJsonObject{{"x", 1}}));
        QVERIFY_THROWS_EXCEPTION(DiskError, testsupport::runTask(Disk::remove(name)));
        QVERIFY(!readNow(name).has_value());
        // Nothing landed anywhere: not in the folder, its subfolder or its parent.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(folder + QStringLiteral("/a")).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList());
    }

    // A value without JSON form fails before anything is touched.
    void encodingFailureKeepsDocument_data()
    {
        QTest::addColumn<QJsonValue>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("nan") << QJsonValue(nan);
        QTest::newRow("nested infinity") << QJsonValue(QJsonObject{{"a", QJsonArray{1, std::numeric_limits<double>::infinity()}}});
    }
    void encodingFailureKeepsDocument()
    {
        QFETCH(QJsonValue, value);
        writeNow(QStringLiteral("doc"), QJsonObject{{"v", 1}});
        QVERIFY_THROWS_EXCEPTION(DiskError, writeNow(QStringLiteral("doc"), value));
        QCOMPARE(*readNow(QStringLiteral("doc")), QJsonValue(QJsonObject{{"v", 1}}));
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("doc")) + QStringLiteral(".tmp")));
    }

    // A temporary file left by an interrupted write is never read and is
    // replaced by the next write.
    void leftoverTemporaryFile()
    {
        writeNow(QStringLiteral("doc"), QJsonObject{{"v", 1}});
        putRaw(QStringLiteral("doc.json.tmp"), "{\"v\":2,\"half");
        QCOMPARE(*readNow(QStringLiteral("doc")), QJsonValue(QJsonObject{{"v", 1}}));
        putRaw(QStringLiteral("other.json.tmp"), "{\"v\":9}");
        QVERIFY(!readNow(QStringLiteral("other")).has_value());
        writeNow(QStringLiteral("doc"), QJsonObject{{"v", 3}});
        QCOMPARE(raw(QStringLiteral("doc")), QByteArray("{\"v\":3}"));
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("doc")) + QStringLiteral(".tmp")));
    }

    // When the file system refuses a step, the error reaches the caller and
    // the document keeps what it held.
    void fileSystemFailures()
    {
        writeNow(QStringLiteral("doc"), QJsonObject{{"v", 1}});
        // The temporary file cannot be opened: a folder sits in its place.
        QVERIFY(QDir().mkpath(pathOf(QStringLiteral("doc")) + QStringLiteral(".tmp")));
        QVERIFY_THROWS_EXCEPTION(DiskError, writeNow(QStringLiteral("doc"), QJsonObject{{"v", 2}}));
        QCOMPARE(*readNow(QStringLiteral("doc")), QJsonValue(QJsonObject{{"v", 1}}));
        QVERIFY(QDir().rmdir(pathOf(QStringLiteral("doc")) + QStringLiteral(".tmp")));

        // The rename cannot replace the document: it is a folder that holds a file.
        QVERIFY(QDir().mkpath(pathOf(QStringLiteral("blocked")) + QStringLiteral("/inner")));
        QVERIFY_THROWS_EXCEPTION(DiskError, writeNow(QStringLiteral("blocked"), QJsonObject{{"v", 2}}));
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("blocked")) + QStringLiteral(".tmp")));
        QVERIFY_THROWS_EXCEPTION(DiskError, testsupport::runTask(Disk::remove(QStringLiteral("blocked"))));
    }

    // A write on a worker thread stores the same text, and its failures
    // reach the caller as those of a write here do; the document keeps
    // what it held.
    void writeOnWorker()
    {
        const QByteArray text = "{\"v\":1,\"pad\":\"" + QByteArray(300000, 'x') + "\"}";
        testsupport::runTask(Disk::writeTextOnWorker(QStringLiteral("doc"), text));
        QCOMPARE(raw(QStringLiteral("doc")), text);
        QVERIFY(QDir().mkpath(pathOf(QStringLiteral("doc")) + QStringLiteral(".tmp")));
        QVERIFY_THROWS_EXCEPTION(DiskError, testsupport::runTask(Disk::writeTextOnWorker(QStringLiteral("doc"), "{}")));
        QCOMPARE(raw(QStringLiteral("doc")), text);
        QVERIFY_THROWS_EXCEPTION(DiskError, testsupport::runTask(Disk::writeTextOnWorker(QStringLiteral("../doc"), "{}")));
    }

    // Two writes of one document never share its temporary file because a
    // write does not give the event loop a turn between opening that file
    // and the rename: each one has replaced the document before its task is
    // even awaited, in the order they were started.
    void writeCompletesWithoutYielding()
    {
        const QString big(20000, QLatin1Char('x'));
        auto first = Disk::write(QStringLiteral("doc"), QJsonObject{{"i", 1}, {"pad", big}});
        QCOMPARE(raw(QStringLiteral("doc")), QByteArray(R"({"i":1,"pad":")") + big.toLatin1() + "\"}");
        auto second = Disk::write(QStringLiteral("doc"), QJsonObject{{"i", 2}});
        QCOMPARE(raw(QStringLiteral("doc")), QByteArray(R"({"i":2})"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("doc.json")});
        testsupport::runTask(std::move(first));
        testsupport::runTask(std::move(second));
        QCOMPARE(readNow(QStringLiteral("doc"))->toObject().value("i").toInt(), 2);
    }

    // A document that holds unsent data and cannot be read is moved aside
    // (never overwritten) before it is read as empty or written again; other
    // documents are not.
    void unreadableUnsentDataIsMovedAside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<bool>("kept");
        QTest::newRow("outbox, read") << "outbox" << true << true;
        QTest::newRow("outbox, written at once") << "outbox" << false << true;
        QTest::newRow("offline queue") << "mutations" << true << true;
        QTest::newRow("held sales") << "held" << false << true;
        QTest::newRow("a cache document") << "catalog" << false << false;
    }
    void unreadableUnsentDataIsMovedAside()
    {
        QFETCH(QString, name);
        QFETCH(bool, readFirst);
        QFETCH(bool, kept);
        QVERIFY(QDir().mkpath(folder));
        putRaw(name + ".json", "[{\"clientId\":\"s1\"");
        QSignalSpy found(&core::DamagedDocuments::instance(), &core::DamagedDocuments::found);
        if (readFirst) QVERIFY(!readNow(name));
        writeNow(name, QJsonArray{QJsonObject{{"clientId", "s2"}}});
        QCOMPARE(raw(name), QByteArray(R"([{"clientId":"s2"}])"));
        const QStringList aside = QDir(folder).entryList({name + ".unreadable-*.json"});
        QCOMPARE(aside.size(), kept ? 1 : 0);
        QCOMPARE(found.count(), kept ? 1 : 0);
        if (!kept) return;
        QFile file(folder + "/" + aside.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[{\"clientId\":\"s1\""));
        QCOMPARE(found.first().at(0).toString(), name);
        QCOMPARE(found.first().at(1).toString(), QFileInfo(file).absoluteFilePath());
    }
};

KESTROVA_TEST_GUILESS(DiskTest)
#include "test_disk.moc"
