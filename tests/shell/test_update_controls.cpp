/*
 * Drives a real AppUpdate against a local HTTP server and checks what the header button and the
 * status row show in each state it passes through. Both controls watch the same AppUpdate, so one
 * check() moves them together. A test serves a manifest and an installer, builds a frame, then
 * either runs check() to its end or holds the task to look at the controls halfway. Installing
 * goes through a recording launcher, so tests count the starts and no program runs. The update
 * object must exist before the frame and outlive it, which init, the local frame and cleanup
 * ensure.
 */
#include "test_registry.h"
#include "core/app_update.h"
#include "shell/update_controls.h"
#include "core/ui_language.h"
#include "platform/process_launcher.h"

#include "shell_fixture.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "../core/update_env.h"
#include "manual_timers.h"
#include "run_task.h"
#include "screens.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoro/QCoroSignal>

using core::AppUpdate;
using shell::UpdateButton;
using shell::UpdateStatusRow;
using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::runTask;

using namespace updatetest;

namespace {

// Pending work that ends when the gate fires.
QCoro::Task<> until(QTimer* gate) { co_await qCoro(gate, &QTimer::timeout); }

}  // namespace

// The header's button and the More screen's row, over the update states.
class UpdateControlsTest : public QObject {
    Q_OBJECT

    FakeApiServer server;
    std::unique_ptr<testsupport::FakePlatform> fake;
    std::unique_ptr<testsupport::ManualTimers> timers;
    // Shared with ProcessLauncher, which holds it as its instance, so a test can read here what
    // the update code tried to start.
    std::shared_ptr<platform::RecordingProcessLauncher> launcher;
    std::unique_ptr<AppUpdate> update;
    // The body served as the installer, 2 + 65536 = 65538 bytes. The manifest takes its hash and
    // default size from it, so the two agree unless a test passes another size.
    const QByteArray installer = QByteArray("MZ") + QByteArray(64 * 1024, 'i');

    // A negative size means the installer's real one. Passing a different size makes the manifest
    // disagree with the download, which downloadProgress uses to get a share it can predict.
    QJsonObject manifest(const QString& version, qint64 size = -1)
    {
        return {{"version", version},
                {"url", server.origin() + kInstaller},
                {"sha256", sha256Hex(installer)},
                {"size", double(size < 0 ? installer.size() : size)}};
    }
    // Only the installer is delayed: the manifest answers at once, so the update reaches its
    // downloading state and stays there long enough to be checked.
    void serve(const QJsonObject& m, int installerDelay = 0)
    {
        server.on("GET", kManifest, FakeReply::json(m));
        server.on("GET", kInstaller, FakeReply::text(installer, 200, "application/octet-stream").after(installerDelay));
    }
    // Brings the update to the ready state by a full check and download. The version must be newer
    // than the 1.1.0 that init installs.
    void makeReady(const QString& version)
    {
        serve(manifest(version));
        runTask(update->check());
        QVERIFY(update->isReady());
    }
    // A window with the button in a header row and the row below it.
    struct Frame {
        // The window is held by value and owns the button and the row through its layouts, so both
        // pointers are valid just as long as the Frame.
        QWidget window;
        UpdateButton* button;
        UpdateStatusRow* row;
    };
    std::unique_ptr<Frame> frame()
    {
        auto f = std::make_unique<Frame>();
        f->window.setAutoFillBackground(true);
        // A fixed background colour keeps the pictures independent of the palette the window would
        // otherwise inherit.
        QPalette pal = f->window.palette();
        pal.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xFB));
        f->window.setPalette(pal);
        auto* col = new QVBoxLayout(&f->window);
        col->setContentsMargins(16, 12, 16, 12);
        auto* header = new QHBoxLayout;
        header->addWidget(new QLabel("Header"));
        header->addStretch(1);
        f->button = new UpdateButton(update.get());
        header->addWidget(f->button);
        col->addLayout(header);
        col->addSpacing(12);
        f->row = new UpdateStatusRow(update.get());
        col->addWidget(f->row);
        col->addStretch(1);
        f->window.resize(560, 170);
        f->window.show();
        return f;
    }
    void png(Frame& f, const QString& name) { QVERIFY(!testsupport::grabToPng(&f.window, name, 560, 170).isEmpty()); }

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        QVERIFY(server.start());
    }
    void init()
    {
        // The server runs for the whole class, so routes and logged requests of the previous test
        // have to be cleared here.
        server.clearRoutes();
        server.clearLog();
        fake = std::make_unique<testsupport::FakePlatform>();
        // The installed version must be known before AppUpdate is created and initialised. Against
        // it a manifest of 1.1.0 is up to date, and 1.3.0 is an update.
        fake->version->versionValue = "1.1.0";
        timers = std::make_unique<testsupport::ManualTimers>();
        launcher = std::make_shared<platform::RecordingProcessLauncher>();
        platform::ProcessLauncher::setInstance(launcher);
        core::setUiLanguage("en");
        update = std::make_unique<AppUpdate>();
        update->setServer(server.origin());
        // With no pending work an install has nothing to wait for; readyOffersInstall replaces the
        // first function to hold it back.
        update->setPendingWork([] { return nothing(); }, [] { return nothing(); });
        update->setTimeLimits(std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                              std::chrono::milliseconds(3000));
        runTask(update->init());
    }
    void cleanup()
    {
        // The update goes first, while the launcher and the fake platform it was built on are
        // still in place.
        update.reset();
        platform::ProcessLauncher::setInstance(nullptr);
        timers.reset();
        fake.reset();
    }

    // Before any check the row only invites one: no version in the subtitle and no spinner, unlike
    // the state after a check that found nothing newer.
    void nothingKnown()
    {
        auto f = frame();
        QCOMPARE(f->button->shows(), UpdateButton::Shows::Nothing);
        QVERIFY(!f->button->isVisible());
        QCOMPARE(f->row->title(), QStringLiteral("Check for updates"));
        QCOMPARE(f->row->subtitle(), QString());
        QVERIFY(!f->row->spinnerShown());
        png(*f, "update_controls_idle");
    }

    // No newer version: the button stays away, the row names the latest.
    void upToDate()
    {
        // Only the manifest is served, because an equal version leaves no installer to fetch.
        server.on("GET", kManifest, FakeReply::json(manifest("1.1.0")));
        auto f = frame();
        runTask(update->check());
        QCOMPARE(f->button->shows(), UpdateButton::Shows::Nothing);
        QCOMPARE(f->row->subtitle(), QStringLiteral("Up to date: 1.1.0"));
        png(*f, "update_controls_latest");
    }

    // A failed check, then a tap on the row: the failure text goes at once,
    // the spinner shows, and the latest version follows.
    void failedThenTapChecksAgain()
    {
        server.on("GET", kManifest, FakeReply::error(500, "down"));
        auto f = frame();
        runTask(update->check());
        QCOMPARE(f->row->subtitle(), QStringLiteral("Update server unreachable"));
        png(*f, "update_controls_failed");

        // The new route takes the place of the failing one, and its delay leaves time to see the
        // spinner.
        server.on("GET", kManifest, FakeReply::json(manifest("1.1.0")).after(300));
        QTest::mouseClick(f->row, Qt::LeftButton);
        // Compared without waiting: the click is delivered inside mouseClick, so the row must drop
        // the failure text during the click itself.
        QCOMPARE(f->row->subtitle(), QString());
        QVERIFY(f->row->spinnerShown());
        png(*f, "update_controls_checking");
        QTRY_COMPARE(f->row->subtitle(), QStringLiteral("Up to date: 1.1.0"));
        QVERIFY(!f->row->spinnerShown());
    }

    // At the start of a download the ring spins and the row says 0 %; a
    // share of 0.125 is 13 %.
    void downloadProgress()
    {
        // The manifest claims 65538 * 8 = 524304 bytes, so the whole body is a share of 65538 /
        // 524304 = 0.125, shown as 13%. The download then ends short of the promised size, so the
        // check fails.
        serve(manifest("1.3.0", qint64(installer.size()) * 8), 400);
        auto f = frame();
        QStringList subtitles;
        QList<bool> spinning;
        // Progress passes between two polls, so each change is recorded as it is signalled.
        // Connecting after frame() matters: Qt calls slots in connection order, so controls that
        // connected when they were built have already updated. The button may have no ring in some
        // states, hence the test for null.
        connect(update.get(), &AppUpdate::changed, this, [&] {
            subtitles << f->row->subtitle();
            if (f->button->ring()) spinning << f->button->ring()->isSpinning();
        });
        // The task starts running at once and is held here, so the test can look at the download
        // before runTask finishes it.
        auto task = update->check();
        QTRY_VERIFY(update->downloading());
        QCOMPARE(f->button->shows(), UpdateButton::Shows::Downloading);
        QVERIFY(f->button->ring()->isSpinning());
        QCOMPARE(f->button->ring()->toolTip(), QStringLiteral("Downloading update"));
        QCOMPARE(f->row->subtitle(), QStringLiteral("Downloading update 0%"));
        png(*f, "update_controls_download_start");
        runTask(std::move(task));
        QVERIFY(subtitles.contains(QStringLiteral("Downloading update 13%")));
        // Once the share is known the ring must have stopped turning at least once.
        QVERIFY(spinning.contains(false));
        QVERIFY(update->failed());  // the size did not match in the end
    }

    // A known share shows as an arc instead of the turning one.
    void ringWithShare()
    {
        QWidget strip;
        auto* line = new QHBoxLayout(&strip);
        line->addWidget(new QLabel("Share 0.4"));
        auto* ring = new shell::UpdateProgressRing;
        ring->setShare(0.4);
        QVERIFY(!ring->isSpinning());
        line->addWidget(ring);
        line->addStretch(1);
        QVERIFY(!testsupport::grabToPng(&strip, "update_controls_ring_share", 200, 48).isEmpty());
        // A share of zero counts as not known yet, so the ring turns again, as it does at the
        // start of a download.
        ring->setShare(0.0);
        QVERIFY(ring->isSpinning());
    }

    // Follows one update from ready through installing and back, checking the pill and the row
    // together before the tap.
    void readyOffersInstall()
    {
        makeReady("1.3.0");
        auto f = frame();
        QCOMPARE(f->button->shows(), UpdateButton::Shows::Ready);
        QCOMPARE(f->button->pillText(), QStringLiteral("Update 1.3.0"));
        QCOMPARE(f->button->pill()->toolTip(),
                 QStringLiteral("New version downloaded. Tap: Kestrova restarts in a few seconds"));
        QCOMPARE(f->button->pill()->height(), 44);
        QCOMPARE(f->row->title(), QStringLiteral("Update"));
        QCOMPARE(f->row->subtitle(), QStringLiteral("Update 1.3.0"));
        png(*f, "update_controls_ready");

        // A tap on the pill installs: the pill turns into "Updating".
        QTimer gate;
        // The gate keeps the pending work open, so the Installing state lasts until the test has
        // seen and pictured it. It is started only after that, since a timeout that fires before
        // anyone awaits it would be lost.
        gate.setSingleShot(true);
        update->setPendingWork([&] { return until(&gate); }, [] { return nothing(); });
        QTest::mouseClick(f->button->pill(), Qt::LeftButton);
        QTRY_COMPARE(f->button->shows(), UpdateButton::Shows::Installing);
        QCOMPARE(f->button->pillText(), QStringLiteral("Updating"));
        png(*f, "update_controls_installing");
        gate.start(0);
        QTRY_COMPARE(launcher->starts.size(), 1);
        // Nothing started here: back to ready.
        QTRY_COMPARE(f->button->shows(), UpdateButton::Shows::Ready);
    }

    // With 1.3.0 ready and 1.4.0 downloading, both controls offer 1.3.0.
    void readyWinsOverDownload()
    {
        // The order matters: 1.3.0 must be fully downloaded before the routes change to 1.4.0,
        // whose delayed installer keeps the second download running during the checks.
        makeReady("1.3.0");
        auto f = frame();
        serve(manifest("1.4.0"), 400);
        auto task = update->check();
        QTRY_VERIFY(update->downloading());
        QCOMPARE(f->button->shows(), UpdateButton::Shows::Ready);
        QCOMPARE(f->button->pillText(), QStringLiteral("Update 1.3.0"));
        QCOMPARE(f->row->subtitle(), QStringLiteral("Update 1.3.0"));
        runTask(std::move(task));

        // A tap on the row installs the ready one.
        QTest::mouseClick(f->row, Qt::LeftButton);
        QTRY_COMPARE(launcher->starts.size(), 1);
    }

    // Only the window's direction changes, and its children inherit it, so the header and the row
    // are mirrored while the texts stay English.
    void rowPng()
    {
        makeReady("1.3.0");
        auto f = frame();
        f->window.setLayoutDirection(Qt::RightToLeft);
        png(*f, "update_controls_ready_rtl");
    }
};

KESTROVA_TEST(UpdateControlsTest)
#include "test_update_controls.moc"
