/*
 * Drives the language picker button and its dialog against the shared Session, with a fake
 * platform under it. Frame nests an inner navigator in a root one, so a test can tell that the
 * dialog opens on the root while the picker sits in the inner tab page. Session and the layout
 * direction outlive a test, so init() loads a known state and cleanup() puts both back. Tests that
 * call pickLanguage() themselves keep its task, close the dialog, and only then wait for the task.
 */
#include "test_registry.h"
#include "shell_fixture.h"

#include "core/session.h"
#include "core/translations.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "kit/language_picker.h"
#include "kit/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace kit;
using core::Session;
using testsupport::runTask;

namespace {

// A window like the application's: the root navigator, and inside its page a
// side menu beside an inner navigator holding a tab page.
struct Frame {
    // A value, while the members below are raw pointers: root becomes its child through the outer
    // layout and is deleted with it.
    QWidget window;
    Navigator* root;
    Navigator* inner;
    QWidget* tab;
    Frame()
    {
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        root = new Navigator;
        outer->addWidget(root);
        auto* shell = new QWidget;
        auto* row = new QHBoxLayout(shell);
        row->setContentsMargins(0, 0, 0, 0);
        auto* menu = new QLabel(QStringLiteral("menu"));
        // A fixed 232 here and a stretch of 1 on the inner navigator give that navigator the rest
        // of the 1100 px window, so its area is clearly smaller than the root's.
        menu->setFixedWidth(232);
        row->addWidget(menu);
        inner = new Navigator;
        row->addWidget(inner, 1);
        root->push(shell);
        tab = new QWidget;
        auto* tabLayout = new QVBoxLayout(tab);
        // The alignment keeps the button at its own width instead of stretching it over the
        // column, and follows the layout direction.
        tabLayout->addWidget(new LanguagePicker, 0, Qt::AlignLeading);
        tabLayout->addStretch();
        inner->push(tab);
        window.resize(1100, 760);
        window.show();
        QApplication::processEvents();
    }
    // Null when the root's top route is not a modal one, so it also answers whether the dialog is
    // still open.
    ModalRoute* dialogRoute() const { return qobject_cast<ModalRoute*>(root->topRoute()); }
    LanguageDialog* dialog() const
    {
        ModalRoute* r = dialogRoute();
        return r ? r->findChild<LanguageDialog*>() : nullptr;
    }
};

}  // namespace

class LanguagePickerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::FakePlatform> platform;

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init()
    {
        platform = std::make_unique<testsupport::FakePlatform>();
        runTask(Session::instance().load());
        // The data rows of pick() count on this start: an ending that applies nothing is expected
        // to leave "ru".
        QCOMPARE(Session::instance().lang(), QStringLiteral("ru"));
    }
    void cleanup()
    {
        // The direction belongs to the whole application and screens() turns it round for "ar", so
        // without this the next test would be laid out from right to left.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        // Done while the fake platform still exists; it is dropped last.
        Session::instance().setLang(QStringLiteral("ru"));
        platform.reset();
    }

    void table()
    {
        const QStringList codes = {"ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"};
        // Compared first because a mismatch returns from the test, which keeps at(i) below within
        // the table. The loop then fixes the order of the codes as well as their presence.
        QCOMPARE(languageTable().size(), codes.size());
        for (int i = 0; i < codes.size(); ++i) QCOMPARE(languageTable().at(i).code, codes.at(i));
        QCOMPARE(languageName(QStringLiteral("uz")), QString::fromUtf8("O\u2018zbekcha"));
        // Looks at the single UTF-16 unit, so a plain ASCII apostrophe in the name would fail
        // here.
        QCOMPARE(languageName(QStringLiteral("uz")).at(1), QChar(0x2018));
        QCOMPARE(languageName(QStringLiteral("ar")), QString::fromUtf8("العربية"));
        // A code outside the table comes back as its own name. unknownCode() relies on this for
        // the button's text.
        QCOMPARE(languageName(QStringLiteral("kk")), QStringLiteral("kk"));
        QCOMPARE(layoutDirectionFor(QStringLiteral("ar")), Qt::RightToLeft);
        QCOMPARE(layoutDirectionFor(QStringLiteral("fr")), Qt::LeftToRight);
    }

    // The ways the dialog ends, and what the session's language becomes.
    void pick_data()
    {
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        // How often Session::changed may fire. Applying the language that is already set must give
        // 0, not a needless notification.
        QTest::addColumn<int>("notifications");
        QTest::newRow("apply unchanged") << "" << "apply" << "ru" << 0;
        QTest::newRow("French applied") << "fr" << "apply" << "fr" << 1;
        QTest::newRow("French, then cancel") << "fr" << "cancel" << "ru" << 0;
        QTest::newRow("French, then close") << "fr" << "close" << "ru" << 0;
        QTest::newRow("French, then outside") << "fr" << "outside" << "ru" << 0;
        // Clicks the radio button inside the row instead of the row itself, since the two receive
        // the mouse separately and both must select.
        QTest::newRow("Arabic by its radio") << "ar-radio" << "apply" << "ar" << 1;
    }
    void pick()
    {
        QFETCH(QString, choose);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        QFETCH(int, notifications);
        Frame f;
        auto* picker = f.tab->findChild<LanguagePicker*>();
        QCOMPARE(picker->text(), QStringLiteral("Русский"));
        // Made after the frame and before the dialog opens, so it counts only what the dialog
        // causes.
        QSignalSpy changed(&Session::instance(), &Session::changed);

        QTest::mouseClick(picker, Qt::LeftButton);
        LanguageDialog* dialog = f.dialog();
        QVERIFY(dialog);  // over the whole window, not the inner navigator
        QCOMPARE(f.inner->depth(), 1);
        QCOMPARE(dialog->selected(), QStringLiteral("ru"));
        QApplication::processEvents();

        if (choose == "fr") {
            QTest::mouseClick(dialog->row(QStringLiteral("fr")), Qt::LeftButton);
            QCOMPARE(dialog->selected(), QStringLiteral("fr"));
        } else if (choose == "ar-radio") {
            QTest::mouseClick(dialog->row(QStringLiteral("ar"))->findChild<QRadioButton*>(), Qt::LeftButton);
            QCOMPARE(dialog->selected(), QStringLiteral("ar"));
        }
        QVERIFY(f.dialogRoute());  // selecting keeps the dialog open
        // The choice lives in the dialog until it is applied; the session must not move yet.
        QCOMPARE(Session::instance().lang(), QStringLiteral("ru"));

        // The outside click at (3, 3) is in the route's own coordinates, near its corner and so
        // clear of the card.
        if (how == "apply") QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        else if (how == "cancel") QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (how == "close") QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        else if (how == "outside") QTest::mouseClick(f.dialogRoute(), Qt::LeftButton, {}, QPoint(3, 3));
        // Checked without waiting, as the route leaves during the click itself. The session and
        // the button's text may follow from the event loop, hence the QTRY checks below.
        QCOMPARE(f.root->depth(), 1);
        QTRY_COMPARE(changed.count(), notifications);
        QCOMPARE(Session::instance().lang(), expected);
        QTRY_COMPARE(picker->text(), languageName(expected));
        if (expected == "fr") QCOMPARE(picker->text(), QStringLiteral("Français"));
    }

    // A code outside the table: shown bare, no row selected, apply changes
    // nothing.
    void unknownCode()
    {
        Session::instance().setLang(QStringLiteral("kk"));
        Frame f;
        auto* picker = f.tab->findChild<LanguagePicker*>();
        QCOMPARE(picker->text(), QStringLiteral("kk"));
        // Made after setLang(), whose own notification would otherwise be counted.
        QSignalSpy changed(&Session::instance(), &Session::changed);
        // The coroutine runs up to its first wait inside this call, so the dialog can be looked up
        // on the next line.
        auto task = pickLanguage(picker);
        LanguageDialog* dialog = f.dialog();
        QVERIFY(dialog);
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) QVERIFY(!r->isChecked());
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        runTask(std::move(task));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(Session::instance().lang(), QStringLiteral("kk"));
    }

    // A short window: the list scrolls, the buttons stay in view.
    void shortWindowScrolls()
    {
        Frame f;
        f.window.resize(700, 420);
        auto task = pickLanguage(f.tab);
        ModalRoute* route = f.dialogRoute();
        QApplication::processEvents();
        // 420 * 0.9 is 378, the tallest the card may be here.
        QVERIFY(route->card()->height() <= int(420 * 0.9));
        LanguageDialog* dialog = f.dialog();
        // The button's corner is mapped into the route's coordinates, because the card's geometry
        // is given in those too.
        const QRect apply(dialog->applyButton()->mapTo(route, QPoint(0, 0)), dialog->applyButton()->size());
        QVERIFY(route->card()->geometry().contains(apply));
        QVERIFY(!testsupport::grabToPng(&f.window, QStringLiteral("language_dialog_short")).isEmpty());
        // Closes the dialog with no value; runTask() below could not finish while it was open.
        f.root->pop();
        runTask(std::move(task));
    }

    void screens_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru";
        QTest::newRow("ar") << "ar";
    }
    void screens()
    {
        QFETCH(QString, lang);
        // Language and direction are set before the frame is built, so its widgets start out with
        // both.
        Session::instance().setLang(lang);
        QApplication::setLayoutDirection(layoutDirectionFor(lang));
        Frame f;
        auto task = pickLanguage(f.tab);
        LanguageDialog* dialog = f.dialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->findChild<QLabel*>()->text().startsWith(QStringLiteral("v3_")));
        if (lang == "ar") QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
        QTest::mouseClick(dialog->row(QStringLiteral("vi")), Qt::LeftButton);
        // Only an empty result fails; the picture is not compared with a stored one.
        QVERIFY(!testsupport::grabToPng(&f.window, QStringLiteral("language_dialog_") + lang).isEmpty());
        // The picker button itself.
        auto* picker = f.tab->findChild<LanguagePicker*>();
        QVERIFY(!testsupport::grabToPng(picker, QStringLiteral("language_picker_") + lang).isEmpty());
        f.root->pop();
        runTask(std::move(task));
    }
};

KESTROVA_TEST(LanguagePickerTest)
#include "test_language_picker.moc"
