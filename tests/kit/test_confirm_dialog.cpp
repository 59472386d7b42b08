/*
 * Asks the confirmation question in a real window and answers it by button or key, checking the
 * true or false that comes back. Each row starts a coroutine that awaits kit::confirm; the test
 * then looks the dialog up in the window, checks its look and texts, and sends one click or key
 * press. The coroutine writes the answer into a local optional, which the test polls before it
 * compares.
 */
#include "test_registry.h"
#include "shell_fixture.h"

#include "core/translations.h"
#include "fake_platform.h"
#include "kit/confirm_dialog.h"
#include "kit/navigator.h"
#include "run_task.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <optional>

using testsupport::runTask;

namespace {

// A window with a root navigator holding one page, as the application has.
struct Host {
    // Owns the whole window. The page is handed over to the route, so nothing here deletes it.
    std::unique_ptr<kit::Navigator> window = std::make_unique<kit::Navigator>();
    QWidget* page = new QWidget;

    Host()
    {
        window->resize(900, 700);
        window->pushRouteNow(new kit::Route(page));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

void usePlatform()
{
    // Built on the first call and kept until the process ends, so it outlives every window of the
    // tests.
    static auto* platform = new testsupport::FakePlatform;
    Q_UNUSED(platform);
}

template <typename T>
T* waitFor(QWidget* root)
{
    // Written by the polled lambda, and still null if no such child appears within 3 seconds.
    T* found = nullptr;
    QTest::qWaitFor([&] { return (found = root->findChild<T*>()) != nullptr; }, 3000);
    return found;
}

}  // namespace

// The one question of the application: its answers and its danger look.
class ConfirmDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        usePlatform();
        shelltest::setUpTheme();
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << "confirm" << false << true;
        QTest::newRow("danger confirm") << "confirm" << true << true;
        QTest::newRow("cancel") << "cancel" << true << false;
        QTest::newRow("enter") << "enter" << false << true;
        QTest::newRow("escape") << "escape" << true << false;
    }

    void answers()
    {
        QFETCH(QString, how);
        QFETCH(bool, danger);
        QFETCH(bool, answer);
        Host host;
        std::optional<bool> result;
        // The coroutine reaches the locals through this lambda's captures, so the lambda, host and
        // result must all stay alive until it has finished.
        auto ask = [&]() -> QCoro::Task<> {
            // The markup in the title is there to show that it is displayed as typed and not
            // rendered.
            const kit::ConfirmDialog::Texts question{QStringLiteral("Delete <b>Roses</b>?"),
                                                     QStringLiteral("Gone for good."), QString(), QStringLiteral("Delete")};
            auto asked = kit::confirm(host.page, question, danger);
            result = co_await asked;
        };
        // The coroutine runs at once up to its first wait; the dialog is then searched for while
        // the event loop turns.
        auto running = ask();
        auto* dialog = waitFor<kit::ConfirmDialog>(host.window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->isDanger(), danger);
        QCOMPARE(dialog->confirmButton()->property("kind").toString(),
                 danger ? QStringLiteral("danger") : QStringLiteral("filled"));
        QCOMPARE(dialog->cancelButton()->text(), core::tr(QStringLiteral("cancel")));
        // A name from the server stays text.
        QCOMPARE(dialog->titleLabel()->textFormat(), Qt::PlainText);
        if (how == "confirm") QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        if (how == "cancel") QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        if (how == "enter") QTest::keyClick(dialog, Qt::Key_Return);
        if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        // An optional keeps "not answered yet" apart from the answer false.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
        runTask(std::move(running));
    }
};

KESTROVA_TEST(ConfirmDialogTest)
#include "test_confirm_dialog.moc"
