// Text from the server or a person is never read as markup: every label that
// shows it is plain before its text is set, so sizing it before it is shown
// (before the style polishes it) loads nothing a markup text asks for.
#include "test_registry.h"
#include "home_shell_fixture.h"
#include "shell_fixture.h"

#include "account/invitations.h"
#include "core/notifications.h"
#include "core/offline.h"
#include "kit/sized_label.h"
#include "kit/style.h"
#include "kit/text_labels.h"
#include "shell/header_controls.h"
#include "shell/more_screen.h"
#include "shell/notifications_screen.h"
#include "shell/sync_badge.h"

#include "../core/notifications_env.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

using shelltest::ShellEnv;
using testsupport::FakeReply;
using testsupport::runTask;

namespace {

// A style sheet that a markup text links to, watched for anyone opening it
// (where the system tells).
struct Probe {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("probe.css"));
    QString text = QStringLiteral("<link type=\"text/css\" href=\"%1\">x").arg(QUrl::fromLocalFile(path).toString());
    int watch = -1;

    Probe()
    {
        QFile css(path);
        if (css.open(QIODevice::WriteOnly)) css.write("p { color: red; }\n");
        css.close();
#ifdef Q_OS_LINUX
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch >= 0 && inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) < 0) {
            ::close(watch);
            watch = -1;
        }
#endif
    }
    ~Probe()
    {
#ifdef Q_OS_LINUX
        if (watch >= 0) ::close(watch);
#endif
    }
    bool watching() const { return watch >= 0; }
    // Whether the file was opened since the last call.
    bool opened() const
    {
        bool any = false;
#ifdef Q_OS_LINUX
        alignas(inotify_event) char events[4096];
        while (watch >= 0 && ::read(watch, events, sizeof events) > 0) any = true;
#endif
        return any;
    }
};

// What a label tree showed when it was built: checked before anything
// polishes it, then sized the ways a layout sizes a label.
struct Inspection {
    bool done = false;
    int shown = 0;  // labels showing the probe
    QStringList notPlain;
    bool opened = false;

    void of(QWidget* root, const Probe& probe)
    {
        const QList<QLabel*> labels = root->findChildren<QLabel*>();
        for (QLabel* label : labels) {
            shown += label->text() == probe.text;
            if (label->textFormat() != Qt::PlainText) notPlain << label->text();
        }
        for (QLabel* label : labels) {
            label->heightForWidth(200);
            label->sizeHint();
        }
        root->sizeHint();
        opened = probe.opened();
        done = true;
    }
};

enum class Site {
    plainLabelClass,
    plainLabelTextLater,
    plainLabelRole,
    plainLabelFont,
    sizedLabelWrapped,
    sizedLabelLine,
    notification,
    rejectedWrite,
    shopSheet,
    shopMenu,
    listRow,
    pendingInvitation,
};

}  // namespace

Q_DECLARE_METATYPE(Site)

class PlainLabelsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShellEnv> env;

    // Builds, not shown, the widget that shows `text` where the site puts a
    // text from outside, and inspects it as soon as its labels are made.
    std::unique_ptr<QWidget> build(Site site, const Probe& probe, Inspection& inspection)
    {
        const QString& text = probe.text;
        auto root = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(root.get());
        switch (site) {
        case Site::plainLabelClass:
            column->addWidget(new kit::PlainLabel(text));
            break;
        case Site::plainLabelTextLater: {
            auto* label = new kit::PlainLabel;
            label->setText(text);
            column->addWidget(label);
            break;
        }
        case Site::plainLabelRole:
            column->addWidget(kit::plainLabel(text, kit::TextRole::bodyMedium));
            break;
        case Site::plainLabelFont:
            column->addWidget(kit::plainLabel(text, kit::textFont(14), 0xFF000000));
            break;
        case Site::sizedLabelWrapped:
            column->addWidget(kit::sizedLabel(text, 14, 400, 0xFF000000, true));
            break;
        case Site::sizedLabelLine:
            column->addWidget(kit::sizedLabel(text, 14, 400, 0xFF000000, false));
            break;
        case Site::notification: {
            const QJsonObject note = notificationstest::note("n1", "order_new", false, text, text);
            notificationstest::serveNotifications(*env->server, {note}, 1);
            env->server->on("GET", notificationstest::kEvents, FakeReply::json(QJsonArray{}));
            runTask(core::NotificationsFeed::instance().load());
            // The rows are made with the screen.
            column->addWidget(new shell::NotificationsScreen(true));
            break;
        }
        case Site::rejectedWrite: {
            env->server->on("POST", "/api/v1/expenses", FakeReply::close());
            const QJsonValue answer = runTask(core::Api::instance().post("/expenses", QJsonObject{{"amount", 5}}));
            if (!answer.toObject().value("_queued").toBool()) return {};
            env->server->on("POST", "/api/v1/expenses", FakeReply::error(422, text));
            runTask(core::Offline::instance().flush());
            auto* dialog = new shell::RejectedWritesDialog;
            column->addWidget(dialog);
            if (dialog->rows().size() != 1) return {};
            break;
        }
        case Site::shopSheet:
            column->addWidget(new shell::ShopSheet({}, text));
            break;
        case Site::shopMenu:
            column->addWidget(new shell::ShopMenu({}, text, QRect(0, 0, 10, 10), 280));
            break;
        case Site::listRow:
            column->addWidget(new shell::ShellListRow(0xE7FD, text, text));
            break;
        case Site::pendingInvitation: {
            env->server->on("GET", "/api/v1/invitations",
                            FakeReply::json(QJsonArray{QJsonObject{{"id", "i1"}, {"email", text}, {"role", "cashier"}}}));
            auto* pending = new account::PendingInvites;
            column->addWidget(pending);
            // The rows are made when the list arrives, just before it says so.
            connect(pending, &account::PendingInvites::loaded, pending,
                    [pending, &probe, &inspection] { inspection.of(pending, probe); });
            if (!QTest::qWaitFor([&] { return inspection.done; }, 5000)) return {};
            return root;
        }
        }
        inspection.of(root.get(), probe);
        return root;
    }

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        env = std::make_unique<ShellEnv>();
        env->signIn(R"({"id":"u1","role":"owner","name":"Aziza Karimova"})");
        runTask(core::Offline::instance().load());
        core::NotificationsFeed::instance().reset();
    }
    void cleanup()
    {
        auto& offline = core::Offline::instance();
        for (const QJsonObject& entry : offline.rejected()) runTask(offline.dismissRejected(entry.value("id").toString()));
        offline.markReachable(true);
        core::NotificationsFeed::instance().reset();
        env.reset();
    }

    // The probe itself: a label that reads its text as markup opens the
    // linked style sheet when it is first measured.
    void markupOpensTheProbe()
    {
        Probe probe;
        if (!probe.watching()) QSKIP("opening a file is watched on Linux only");
        QLabel label;
        label.setText(probe.text);
        QVERIFY(!probe.opened());
        label.heightForWidth(200);
        QVERIFY(probe.opened());
    }

    void outsideTextStaysText_data()
    {
        QTest::addColumn<Site>("site");
        QTest::addColumn<int>("shows");  // how many labels show the text
        QTest::newRow("kit PlainLabel") << Site::plainLabelClass << 1;
        QTest::newRow("kit PlainLabel, text set later") << Site::plainLabelTextLater << 1;
        QTest::newRow("kit plain label (role)") << Site::plainLabelRole << 1;
        QTest::newRow("kit plain label (font)") << Site::plainLabelFont << 1;
        QTest::newRow("kit sized label, wrapped") << Site::sizedLabelWrapped << 1;
        QTest::newRow("kit sized label, one line") << Site::sizedLabelLine << 1;
        QTest::newRow("notification title and body") << Site::notification << 2;
        QTest::newRow("refused write's error") << Site::rejectedWrite << 1;
        QTest::newRow("shop sheet, the only shop") << Site::shopSheet << 1;
        QTest::newRow("shop menu, the only shop") << Site::shopMenu << 1;
        QTest::newRow("list row title and subtitle") << Site::listRow << 2;
        QTest::newRow("pending invitation's address") << Site::pendingInvitation << 1;
    }
    void outsideTextStaysText()
    {
        QFETCH(Site, site);
        QFETCH(int, shows);
        Probe probe;
        Inspection inspection;
        std::unique_ptr<QWidget> root = build(site, probe, inspection);
        QVERIFY(root);
        QVERIFY(inspection.done);
        QVERIFY(!root->isVisible());
        QCOMPARE(inspection.shown, shows);
        QVERIFY(!inspection.opened);  // always false where opening is not watched
        QCOMPARE(inspection.notPlain, QStringList());
    }
};

KESTROVA_TEST(PlainLabelsTest)

#include "test_plain_labels.moc"
