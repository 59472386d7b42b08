/*
 * Checks the small functions the host program needs around starting the application: turning
 * UTF-16 arguments into UTF-8, choosing the title bar, splitting a version and locating the
 * application library. They are called with plain values and share no state, so the tests can run
 * in any order. The argument tests build on the conversion tests, since entryArguments yields an
 * empty string where a text cannot be converted.
 */
#include "test_registry.h"
#include "host_core.h"
#include "platform/platform_services.h"

#include <QtTest>

using namespace host;

class HostCoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void conversion_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << QStringLiteral("--demo") << QByteArray("--demo");
        QTest::newRow("cyrillic") << QStringLiteral("Привет") << QString::fromUtf8("Привет").toUtf8();
        QTest::newRow("arabic") << QStringLiteral("مرحبا") << QString::fromUtf8("مرحبا").toUtf8();
        // The literal is split before the b, which would otherwise be read as one more hexadecimal
        // digit of the last escape.
        QTest::newRow("emoji pair") << QString::fromUtf8("a🌷b") << QByteArray("a\xF0\x9F\x8C\xB7" "b");
        QTest::newRow("empty") << QString() << QByteArray();
        // An unpaired surrogate makes the whole result empty; the valid x beside it is not kept.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83C)) + QStringLiteral("x") << QByteArray();
        QTest::newRow("lone low surrogate") << QStringLiteral("x") + QString(QChar(0xDF37)) << QByteArray();
        QTest::newRow("high surrogate at end") << QStringLiteral("ab") + QString(QChar(0xD83C)) << QByteArray();
    }
    void conversion()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, expected);
        // The function receives just a pointer and finds the end by the terminating zero, which
        // c_str provides.
        const std::u16string wide(reinterpret_cast<const char16_t*>(input.utf16()), std::size_t(input.size()));
        QCOMPARE(QByteArray::fromStdString(utf16ToUtf8(wide.c_str())), expected);
    }

    void nullArgumentIsEmpty() { QCOMPARE(utf16ToUtf8(nullptr), std::string()); }

    void longArgumentIsCut()
    {
        // The limit is 32767 units: 40000 are cut to it, and a text of exactly that length passes
        // whole. Each x is one byte in UTF-8, so the sizes can be compared directly.
        const std::u16string longArg(40000, u'x');
        QCOMPARE(utf16ToUtf8(longArg.c_str()).size(), std::size_t(32767));
        const std::u16string exact(32767, u'y');
        QCOMPARE(utf16ToUtf8(exact.c_str()).size(), std::size_t(32767));
    }

    void argumentsDropProgramNameAndKeepOrder()
    {
        // A list with just the program name and a list with nothing in it both give no arguments.
        QVERIFY(entryArguments({u"Kestrova.exe"}).empty());
        QVERIFY(entryArguments({}).empty());
        const std::u16string bad = std::u16string(u"x") + char16_t(0xD800);
        // Four entries give three arguments. The one ending in an unpaired surrogate keeps its
        // place, so "три" stays at index 2.
        const auto args = entryArguments({u"Kestrova.exe", u"one", bad, u"три"});
        QCOMPARE(args.size(), std::size_t(3));
        QCOMPARE(args[0], std::string("one"));
        QCOMPARE(args[1], std::string());  // not convertible: empty in its place
        QCOMPARE(QString::fromStdString(args[2]), QStringLiteral("три"));
    }

    void titleBar()
    {
        // Zero means dark and any other number means light, 7 as well as 1. Without a value the
        // answer is no value, not light.
        QCOMPARE(darkTitleBar(0u), std::optional<bool>(true));
        QCOMPARE(darkTitleBar(1u), std::optional<bool>(false));
        QCOMPARE(darkTitleBar(7u), std::optional<bool>(false));
        QCOMPARE(darkTitleBar(std::nullopt), std::optional<bool>());
    }

    void versionSplit_data()
    {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        // The text is split at the plus sign; without one it is all version and the build is
        // empty.
        QTest::newRow("product version") << "1.1.0+6" << "1.1.0" << "6";
        QTest::newRow("no build") << "2.0.1" << "2.0.1" << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void versionSplit()
    {
        QFETCH(QString, full);
        QFETCH(QString, version);
        QFETCH(QString, build);
        const auto parts = platform::splitVersion(full);
        QCOMPARE(parts.version, version);
        QCOMPARE(parts.build, build);
    }

    void libraryPathIsAbsoluteInData()
    {
        const QString path = applicationLibraryPath(QStringLiteral("/opt/kestrova"));
        QVERIFY(QDir::isAbsolutePath(path));
        // Just the start is compared, which leaves the library's file extension open.
        QVERIFY(path.startsWith(QStringLiteral("/opt/kestrova/data/app.")));
    }
};

KESTROVA_TEST_APPLESS(HostCoreTest)
#include "test_host_core.moc"
