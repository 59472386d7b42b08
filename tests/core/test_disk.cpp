#include "test_registry.h"
#include "core/disk.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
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

    // Writers that resume from the event loop in between each other and
    // readers: every read sees one whole value and the last write wins.
    void concurrentWritesOfOneDocument()
    {
        constexpr int writers = 40;
        int done = 0;
        QStringList problems;
        QString big(20000, QLatin1Char('x'));
        const QString doc = QStringLiteral("doc");
        auto writer = [&](int i) -> QCoro::Task<> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(i % 3);
            co_await timer;
            QJsonObject value;
            value.insert(QStringLiteral("i"), i);
            value.insert(QStringLiteral("pad"), big);
            co_await Disk::write(doc, value);
            const auto seen = co_await Disk::read(doc);
            if (!seen || !seen->isObject() || seen->toObject().value("pad").toString() != big)
                problems << QString::number(i);
            ++done;
        };
        for (int i = 0; i < writers; ++i) writer(i);
        QTRY_COMPARE(done, writers);
        QCOMPARE(problems, QStringList());
        const auto last = readNow(QStringLiteral("doc"));
        QVERIFY(last && last->isObject());
        QCOMPARE(last->toObject().value("pad").toString(), big);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("doc.json")});
    }
};

KESTROVA_TEST_GUILESS(DiskTest)
#include "test_disk.moc"
