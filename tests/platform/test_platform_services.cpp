/*
 * Checks the Platform registry and the services reached through it, from registration up to the
 * program's entry point. Most tests build the standard list of registrations from the native
 * plugin names they pass in, register it, and then call a service through Platform's static
 * accessors. Where a dialog has to answer, a FakePlatform gives its file service in place of the
 * real one, and the test sets the next answer beforehand. Platform, the application's names and
 * the message handler are shared by the whole process, so tests have to set them up and put them
 * back with care.
 */
#include "test_registry.h"
#include "core/app_fonts.h"
#include "fake_platform.h"
#include "kit/file_dialogs.h"
#include "host_api.h"
#include "platform/platform_services.h"

#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainterPath>
#include <QRawFont>
#include <QVBoxLayout>
#include <QWidget>

// Declared by hand with C linkage. The linker matches the name alone, so a changed parameter or
// return type at the definition has to be repeated here.
extern "C" int kestrova_app_entry(const KestrovaHostContext* context);

using platform::Platform;

namespace {
QStringList debugLines;
// Drops the severity and the context and keeps the text, so messages of every level land in
// debugLines and none is printed while this handler is installed.
void collect(QtMsgType, const QMessageLogContext&, const QString& message) { debugLines << message; }
}  // namespace

class PlatformServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, also after one that a failed check ended early.
    void cleanup() { Platform::reset(); }

    void registrationsRunInOrder()
    {
        // Three names go in and seven registrations come out: the other four are listed whether or
        // not a native plugin is named, each at its fixed place between these.
        const auto regs = Platform::standardRegistrations({"file_selection", "share_sheet", "link_launcher"}, kit::fileDialogs);
        QStringList names;
        for (const auto& r : regs) names << r.name;
        QCOMPARE(names, (QStringList{"file_selection", "image_picking", "version_info", "platform_folders", "share_sheet",
                                     "preferences", "link_launcher"}));
        // The result holds the names that registered, so equality with the whole list shows both
        // that none failed and that the order was kept.
        QCOMPARE(Platform::registerAll(regs), names);
    }

    void failingRegistrationIsPrintedAndTheRestRegister()
    {
        debugLines.clear();
        auto previous = qInstallMessageHandler(collect);
        // The program registered no native share sheet.
        const QStringList done =
            Platform::registerAll(Platform::standardRegistrations({"file_selection", "link_launcher"}, kit::fileDialogs));
        // The first entry throws and the second does nothing. The second can be reported only if
        // the exception is caught for each entry and not around the whole loop.
        QList<Platform::Registration> throwing{{"first", [] { throw std::runtime_error("boom"); }},
                                               {"second", [] {}}};
        const QStringList done2 = Platform::registerAll(throwing);
        // The handler is put back before the first check: a failing QVERIFY returns from the
        // function at once and would leave the collector installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY(!done.contains("share_sheet"));
        // Seven standard registrations less the share sheet leave six.
        QCOMPARE(done.size(), 6);
        QVERIFY(done.contains("link_launcher"));
        QCOMPARE(done2, QStringList{"second"});
        QVERIFY(debugLines.join('\n').contains("share_sheet"));
        QVERIFY(debugLines.join('\n').contains("first: boom"));
        // The unregistered share sheet answers "unavailable" instead of failing.
        QCOMPARE(Platform::share().shareText("x"), platform::ShareResult::Unavailable);
    }

    void versionComesFromTheBuild()
    {
        Platform::registerAll(Platform::standardRegistrations({}, kit::fileDialogs));
        // The expected values are literals, so a new version or build number fails here until they
        // are changed too.
        QCOMPARE(Platform::version().version(), QStringLiteral("1.1.0"));
        QCOMPARE(Platform::version().buildNumber(), QStringLiteral("6"));
        QCOMPARE(Platform::version().productName(), QStringLiteral("Kestrova"));
        QVERIFY(!Platform::version().companyName().isEmpty());
    }

    void sharedTextGoesToTheClipboardWithANotice()
    {
        Platform::registerAll(Platform::standardRegistrations({"share_sheet"}, kit::fileDialogs));
        QStringList notices;
        // Set before sharing, as the notice is expected by the time shareText has returned. The
        // handler gets a key, "copied", and not a translated text.
        Platform::setNoticeHandler([&](const QString& key) { notices << key; });
        QCOMPARE(Platform::share().shareText(QStringLiteral("https://shop.example/i/abc")), platform::ShareResult::Copied);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://shop.example/i/abc"));
        QCOMPARE(notices, QStringList{"copied"});
    }

    void sharedFileIsOfferedThroughASaveDialog()
    {
        testsupport::FakePlatform fake;
        Platform::registerAll(Platform::standardRegistrations({"share_sheet"}, kit::fileDialogs));
        Platform::setFiles(fake.files);  // the dialog answers from the fake
        const QString source = QDir(fake.folders->temp).filePath("export.xlsx");
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
        // Closed before sharing: shareFile is given only the path, and bytes still in this
        // object's buffer would be missing from the copy.
        f.close();
        // An empty answer stands for a dialog closed without a choice, which has to come back as
        // Dismissed and not as a failure.
        fake.files->nextSave.clear();
        QCOMPARE(Platform::share().shareFile(source), platform::ShareResult::Dismissed);
        fake.files->nextSave = QDir(fake.folders->support).filePath("saved.xlsx");
        QCOMPARE(Platform::share().shareFile(source), platform::ShareResult::Saved);
        QFile saved(fake.files->nextSave);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("data"));
        // The dialog was offered the source's own file name, even though the file was then saved
        // as saved.xlsx.
        QVERIFY(fake.files->calls.last().endsWith(":export.xlsx"));
    }

    // Saving over a file the user chose: a copy that fails leaves that file
    // as it was; one that works replaces it whole.
    void savedFileReplacesTheChosenOneOnlyWhenCopied_data()
    {
        QTest::addColumn<bool>("sourceReadable");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("copied") << true << int(platform::ShareResult::Saved) << QByteArray("new sheet");
        QTest::newRow("source gone") << false << int(platform::ShareResult::Unavailable) << QByteArray("the user's file");
    }
    void savedFileReplacesTheChosenOneOnlyWhenCopied()
    {
        QFETCH(bool, sourceReadable);
        QFETCH(int, result);
        QFETCH(QByteArray, left);
        testsupport::FakePlatform fake;
        Platform::registerAll(Platform::standardRegistrations({"share_sheet"}, kit::fileDialogs));
        Platform::setFiles(fake.files);
        const QString source = QDir(fake.folders->temp).filePath("export.xlsx");
        // In the "source gone" row the file is never written, so the copy has nothing to read. In
        // the other row the end of this block closes the file and flushes it before it is shared.
        if (sourceReadable) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("new sheet");
        }
        const QString chosen = QDir(fake.folders->support).filePath("report.xlsx");
        {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's file");
        }
        fake.files->nextSave = chosen;
        QCOMPARE(int(Platform::share().shareFile(source)), result);
        QFile saved(chosen);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), left);
        // The chosen file has to be the only one left in its folder, in both rows. Hidden files
        // are listed too, so a leftover working copy with a leading dot would also fail the test.
        QCOMPARE(QDir(fake.folders->support).entryList(QDir::Files | QDir::Hidden), QStringList{"report.xlsx"});
    }

    void desktopImagePickingOpensTheFileDialog()
    {
        testsupport::FakePlatform fake;
        Platform::registerAll(Platform::standardRegistrations({"file_selection"}, kit::fileDialogs));
        Platform::setFiles(fake.files);
        fake.files->nextOpen = {"/tmp/rose.jpg"};
        // Asking for the camera is answered by the file dialog as well; a dialog closed without a
        // choice gives an empty path.
        QCOMPARE(Platform::images().pickImage(platform::ImageSource::Camera), QStringLiteral("/tmp/rose.jpg"));
        fake.files->nextOpen = {};
        QCOMPARE(Platform::images().pickImage(platform::ImageSource::Gallery), QString());
    }

    void preferencesPersist()
    {
        QTemporaryDir dir;
        // QSettings::setPath does not affect settings objects that already exist, so it has to
        // come before the registrations.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setDefaultFormat(QSettings::NativeFormat);
        QCoreApplication::setOrganizationName("com.kestrova.test");
        QCoreApplication::setApplicationName("PrefsTest");
        Platform::registerAll(Platform::standardRegistrations({}, kit::fileDialogs));
        Platform::preferences().setValue("lang", "uz");
        Platform::preferences().setValue("printer.port", 9100);
        // Resetting and registering again plays the part of a restart: the values have to come
        // back from storage, the port still readable as a number.
        Platform::reset();
        Platform::registerAll(Platform::standardRegistrations({}, kit::fileDialogs));
        QCOMPARE(Platform::preferences().value("lang").toString(), QStringLiteral("uz"));
        QCOMPARE(Platform::preferences().value("printer.port").toInt(), 9100);
        Platform::preferences().remove("lang");
        QVERIFY(!Platform::preferences().contains("lang"));
    }

    void supportFolderIsNamedAfterCompanyAndProduct()
    {
        // The names are process-wide and an earlier test sets others, so this test sets its own
        // before it asks for the folder.
        QCoreApplication::setOrganizationName("com.kestrova");
        QCoreApplication::setApplicationName("Kestrova");
        Platform::registerAll(Platform::standardRegistrations({}, kit::fileDialogs));
        const QString dir = Platform::folders().applicationSupport();
        QVERIFY2(dir.endsWith("com.kestrova/Kestrova"), qPrintable(dir));
        QVERIFY(!Platform::folders().temporary().isEmpty());
    }

    void fontsFromTheAssetsFolder()
    {
        const QStringList families = core::registerFonts(QStringLiteral(KESTROVA_BIN_DIR "/data/assets"));
        QVERIFY2(families.contains("Inter"), qPrintable(families.join(',')));
        QVERIFY2(families.contains("lucide"), qPrintable(families.join(',')));
        // The icon font draws the bell at 0xE059.
        QRawFont raw = QRawFont::fromFont(QFont("lucide", 24));
        QVERIFY(raw.isValid());
        QVERIFY(raw.supportsCharacter(char32_t(0xE059)));
        const auto glyphs = raw.glyphIndexesForString(QString(QChar(0xE059)));
        QCOMPARE(glyphs.size(), 1);
        // Glyph index 0 is the font's "missing" glyph. A font without the icon could still draw a
        // box there, so the index is checked as well as the outline.
        QVERIFY(glyphs.first() != 0);
        QVERIFY(!raw.pathForGlyph(glyphs.first()).isEmpty());
    }

    void entryBuildsTheRootAndAsksForTheFirstFrame()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        int frames = 0;
        const char* native[] = {"file_selection", "share_sheet", "link_launcher"};
        KestrovaHostContext context{};
        context.abi = KESTROVA_HOST_ABI;
        context.window = &window;
        context.nativePluginCount = 3;
        context.nativePlugins = native;
        context.hostData = &frames;
        // The callback is a plain function pointer and cannot capture, so the counter travels
        // through hostData as a void pointer.
        context.frameReady = [](void* data) { ++*static_cast<int*>(data); };
        QCOMPARE(kestrova_app_entry(&context), 0);
        // Polls with the event loop running, since the first frame may be reported after the entry
        // has returned.
        QTRY_COMPARE(frames, 1);
        QCOMPARE(layout->count(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestrova"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kestrova"));

        KestrovaHostContext wrongAbi = context;
        wrongAbi.abi = 99;
        // An unknown ABI number and a null context are both answered with 1. The copy differs from
        // the accepted context in that number alone.
        QCOMPARE(kestrova_app_entry(&wrongAbi), 1);
        QCOMPARE(kestrova_app_entry(nullptr), 1);
    }
};

KESTROVA_TEST(PlatformServicesTest)
#include "test_platform_services.moc"
