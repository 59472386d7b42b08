// The customer screens driven against the development server's demo shop:
// what they show, what they send, and pictures of them wide and narrow in
// Russian and Arabic.

#include "test_registry.h"
#include "kit/text.h"
#include "auth_fixture.h"
#include "shell_fixture.h"

#include "customers/customer_dialogs.h"
#include "customers/customer_edit_screen.h"
#include "customers/customer_screen.h"
#include "customers/customers_screen.h"
#include "customers/customers_widgets.h"

#include "core/api_client.h"
#include "core/offline_seam.h"
#include "kit/detached.h"
#include "core/session.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "demo_screens.h"
#include "dev_server.h"
#include "fake_platform.h"
#include "run_task.h"
#include "screens.h"
#include "kit/pills.h"
#include "kit/table.h"
#include "kit/navigator.h"
#include "kit/split_view.h"
#include "kit/lazy_rows.h"
#include "kit/toast.h"

#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScopeGuard>
#include <QToolTip>
#include <QtTest>

using namespace customers;
using kit::Navigator;
using kit::Route;

namespace {

// Looks an expected text up at the moment of the check, so one comparison serves both the Russian
// and the Arabic run of a test.
QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// Every text a widget tree shows through labels.
QStringList labelTexts(QWidget* root)
{
    QStringList out;
    // isVisibleTo(root) asks whether the label would show if root did. It therefore skips labels
    // on hidden tabs yet still works for a root that is not itself on screen.
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root)) out << l->text();
    for (kit::TextLine* l : root->findChildren<kit::TextLine*>())
        if (l->isVisibleTo(root)) out << l->text();
    return out;
}

// Looks for the needle inside one label at a time, case included. A phrase split over two labels
// is not found.
bool shows(QWidget* root, const QString& needle)
{
    for (const QString& s : labelTexts(root))
        if (s.contains(needle)) return true;
    return false;
}

using Host = testsupport::DemoScreenHost;

// The visible fields and buttons whose right edge passes the window's.
QStringList outsideOf(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QPlainTextEdit*>(w)))
            continue;
        // Positions are mapped to the window because geometry() is relative to the direct parent.
        // QRect::right() is left + width - 1, so in a 420 wide window a 20 wide button at x 400
        // ends at 419 and fits, while a 21 wide one ends at 420 and is reported.
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (at.right() >= window->width()) out << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
    }
    return out;
}

// The label of the tooltip on screen, if one is shown.
QLabel* shownToolTip()
{
    // Qt shows a tooltip as a top-level window of its own, so a search below the host window would
    // not find it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::ToolTip && w->isVisible())
            if (auto* label = qobject_cast<QLabel*>(w)) return label;
    return nullptr;
}

// Offline hooks that fail in an unexpected way once a request got through.
struct FailingHooks : core::OfflineHooks {
    // Throws from inside the handling of a request that succeeded, so the caller meets an error
    // that is neither a refusal by the server nor a lost connection.
    void markReachable(bool) override { throw std::runtime_error("unexpected"); }
};

}  // namespace

// Runs the customer screens in real windows against one demo server that lives from initTestCase()
// to cleanupTestCase(). What a test saves there stays for the tests after it, so those that write
// use customers of their own: "cus-102" is edited and "cus-103" gets new notes. Data arrives
// through the event loop, hence the QTRY checks before anything loaded is read. Functions ending
// in _data supply the rows for the test of the same name.
class CustomerScreensTest : public QObject {
    Q_OBJECT
    testsupport::DemoScreensEnv env;

    static void setLanguage(const QString& lang) { testsupport::setScreenLanguage(lang); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here stops the whole class, as Qt Test runs no test function after a failed
        // initTestCase(). The sale that follows totals 11 x 25000 = 275000. It is posted with
        // queue off, and customersNarrow() counts it among the purchases.
        QVERIFY(env.start());
        // A sale for the demo's regular, so the card has a purchase to show.
        testsupport::runTask(core::Api::instance().post(
            "/sales", QJsonObject{{"clientId", "cl-screens-1"}, {"customerId", "cus-101"}, {"locationId", "loc-main"},
                                  {"total", 275000}, {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 11}, {"unitPrice", 25000}}}},
                                  {"payments", QJsonArray{}}},
            {.queue = false}));
    }
    // Runs before each test function and each data row, so a test that switched to Arabic does not
    // pass the language on to the next one.
    void init() { setLanguage(QStringLiteral("ru")); }
    void cleanupTestCase() { env.stop(); }

    // The desktop table with the first customer's card in the pane.
    void customersDesktop_data() { testsupport::languageRows(); }
    void customersDesktop()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        auto* screen = new CustomersScreen;
        auto* split = new kit::SplitView(screen, 460);
        Host host(split, 1360, 860);
        QTRY_VERIFY(screen->rows().size() >= 10);
        // At 1360 the list takes its wide form, with a table head and a card opened beside it
        // without a click. customersNarrow() checks the opposite at 420.
        QVERIFY(screen->wide());
        QVERIFY(screen->findChild<kit::TableHead*>());
        QTRY_VERIFY(split->hasOpen());
        auto* card = split->pane()->findChild<CustomerScreen*>();
        QVERIFY(card);
        QTRY_VERIFY(card->card().record().has_value());
        // The same card class is compact inside the pane and not compact when it fills a window,
        // as cardNarrow() checks.
        QVERIFY(card->compact());
        QTRY_VERIFY(shows(screen, "Gulnora Saidova"));
        QTest::qWait(200);
        testsupport::grabToPng(host.window.get(), "customers_desktop_" + lang);
        // The desktop width every main screen is drawn at as well.
        testsupport::grabToPng(host.window.get(), "customers_1400_" + lang, 1400, host.window->height());

        // The birthdays tab: today's birthday first, tinted.
        screen->switchTo(CustomersList::Tab::Birthdays);
        // Waits for the birthdays themselves before looking at rows, because the rows of the
        // previous tab may still be there right after the switch.
        QTRY_VERIFY(screen->list().birthdays().has_value());
        QTRY_VERIFY(!screen->rows().isEmpty());
        QCOMPARE(screen->rows().first()->objectName(), QString("nearRow"));
        QCOMPARE(screen->rows().first()->findChild<DaysBadge*>()->text(), text("cu_today"));
        testsupport::grabToPng(host.window.get(), "customers_desktop_birthdays_" + lang);
    }

    // A customer added while the reader scrolls pushes one of the first
    // page onto the second: listed twice, it has a row for each place.
    void customerListedTwiceHasARowForEach()
    {
        QList<QJsonObject>& rows = env.server->api().rowsOf("org-demo", "customers");
        const QList<QJsonObject> seeded = rows;
        // The server is shared with later tests that count on the seeded customers, so the copy is
        // put back even when a check returns early.
        const auto restore = qScopeGuard([this, seeded] { env.server->api().rowsOf("org-demo", "customers") = seeded; });
        // Forty more customers guarantee a second page behind the first 30. The phone number pads
        // i to four digits: 7 gives "+998907000007".
        for (int i = 0; i < 40; ++i)
            rows << QJsonObject{{"id", QString("cus-many-%1").arg(i)}, {"name", QString("Many %1").arg(i)},
                                {"phone", QString("+99890700%1").arg(i, 4, 10, QChar('0'))}, {"createdDaysAgo", 3}};
        auto* screen = new CustomersScreen;
        auto* split = new kit::SplitView(screen, 460);
        Host host(split, 1360, 860);
        // The first page must be complete before the newcomer is put in front. If it went in
        // earlier, both pages would come from the same order and nothing would repeat.
        QTRY_VERIFY(screen->wide() && !screen->list().loading() && screen->list().loaded().size() == 30);
        env.server->api().rowsOf("org-demo", "customers").prepend(QJsonObject{{"id", "cus-newcomer"}, {"name", "Newcomer"}, {"createdAt", env.server->api().stamp()}});
        // With one customer in front, everyone moves down a place. The one at index 29, last on
        // page one, is now at index 30 on the server and comes back as the first of page two.
        testsupport::runTask(screen->list().load(2));
        QTRY_VERIFY(!screen->list().loading() && screen->list().loaded().size() > 31);
        // Makes sure the repeat really happened, since the row checks below would prove nothing
        // without it.
        const QString twice = screen->list().loaded().at(29).value("id").toString();
        QCOMPARE(screen->list().loaded().at(30).value("id").toString(), twice);
        auto* lazy = screen->findChild<kit::LazyRows*>();
        QVERIFY(lazy);
        // Rows are made on demand, so they are all forced into being before their number is
        // compared with the customers'.
        lazy->makeAll();
        const QList<QWidget*> made = screen->rows();
        QCOMPARE(made.size(), screen->list().customers().size());
        // The set drops repeated pointers. Equal sizes mean that no widget stands for two places,
        // which would happen if rows were looked up by customer id alone.
        QCOMPARE(QSet<QWidget*>(made.begin(), made.end()).size(), made.size());
        // Laid out on a later turn of the event loop (slower under the checks).
        QTRY_VERIFY(std::all_of(made.begin(), made.end(), [](QWidget* row) { return row->isVisible(); }));
        // The two rows of the repeated customer must lie one below the other and not on top of
        // each other.
        QTRY_VERIFY(made.at(29)->geometry().bottom() < made.at(30)->geometry().top());
    }

    void customersNarrow()
    {
        auto* screen = new CustomersScreen;
        auto* split = new kit::SplitView(screen, 460);
        Host host(split, 420, 860);
        QTRY_VERIFY(screen->rows().size() >= 10);
        QVERIFY(!screen->wide());
        QVERIFY(!split->hasOpen());
        QTRY_VERIFY(shows(screen, "Dilnoza Karimova"));
        QVERIFY(shows(screen, text("v3c_purchases").replace("{n}", "6")));  // five seeded sales and the one rung up above
        testsupport::grabToPng(host.window.get(), "customers_narrow_ru");

        // A search waits for the typing to end and shows the match.
        screen->searchField()->setText("gulnora");
        // Retried because the search starts some time after the text is set; until then the full
        // list is still there.
        QTRY_COMPARE(screen->rows().size(), 1);
        QTRY_VERIFY(shows(screen->rows().first(), "Gulnora Saidova"));

        screen->switchTo(CustomersList::Tab::Events);
        QTRY_VERIFY(screen->list().events().has_value() && !screen->rows().isEmpty());
        QTRY_VERIFY(shows(screen, "Office opening"));
        testsupport::grabToPng(host.window.get(), "customers_events_narrow_ru");

        // Back to all: the rebuilt search field holds the search and asks
        // for nothing again.
        int lists = 0;
        // Counts list requests as the server sees them, which also catches one whose answer would
        // change nothing on screen.
        env.server->trace = [&lists](const QByteArray& method, const QString& path, int) {
            if (method == "GET" && path == "/api/v1/customers") ++lists;
        };
        screen->switchTo(CustomersList::Tab::All);
        QCOMPARE(screen->searchField()->text(), QString("gulnora"));
        // A request that must not come cannot be polled for, so the test waits a fixed time in
        // which a delayed search could still start.
        QTest::qWait(900);
        env.server->trace = {};
        QCOMPARE(lists, 0);
        QCOMPARE(screen->rows().size(), 1);
    }

    void cardNarrow_data() { testsupport::languageRows(); }
    void cardNarrow()
    {
        QFETCH(QString, lang);
        setLanguage(lang);
        auto* card = new CustomerScreen("cus-101");
        Host host(card, 440, 900);
        QTRY_VERIFY(card->card().record().has_value());
        // The record and the purchases are waited for separately, as having the one does not mean
        // the other has arrived.
        QTRY_VERIFY(!card->card().sales().isEmpty());
        QVERIFY(!card->compact());
        QTRY_VERIFY(shows(card, "Dilnoza Karimova"));
        // shows() reads QLabel and TextLine texts, so the pills are searched directly. This also
        // requires the word to be on a pill and not just somewhere on the card.
        bool regular = false;
        for (kit::Pill* pill : card->findChildren<kit::Pill*>()) regular = regular || pill->text() == text("v3_regular");
        QVERIFY(regular);
        QVERIFY(shows(card, "Prefers pastel wrapping. Call before delivery."));
        testsupport::grabToPng(host.window.get(), "customer_card_history_" + lang);
        card->showTab(CustomerScreen::Tab::Data);
        QTRY_VERIFY(shows(card, "Wedding anniversary"));
        QVERIFY(shows(card, "@dilnoza.k"));
        testsupport::grabToPng(host.window.get(), "customer_card_data_" + lang);

        // The call button opens only a "tel:" link of "+" and digits.
        card->findChild<QToolButton*>("call")->click();
        // The fake platform records links instead of opening them. The record is shared by both
        // language rows, so the last entry is the one this click added.
        QCOMPARE(env.platform->urls->launched.last(), QUrl("tel:+998901110101"));
    }

    // Leaving the card by Back answers whether it was changed.
    void backAnswersTheChangedFlag_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("untouched") << false;
        QTest::newRow("edited") << true;
    }
    void backAnswersTheChangedFlag()
    {
        QFETCH(bool, changed);
        kit::Navigator nav;
        nav.resize(900, 800);
        // An empty page goes below the card so that back() has somewhere to return to.
        nav.push(new QWidget);
        auto* card = new CustomerScreen("cus-101");
        // push() hands back a task that finishes when the page is left, carrying the page's
        // answer. It is kept here and run only after back(), since waiting for it earlier would
        // not end.
        auto pushed = nav.push(card);
        QTRY_VERIFY(card->card().record().has_value());
        // Sets the flag directly in place of a real edit, so the test covers just the way from the
        // flag to the answer.
        if (changed) card->card().markChanged();
        QVERIFY(nav.back());
        const QVariant result = testsupport::runTask(std::move(pushed));
        QCOMPARE(result.toBool(), changed);
    }

    // Editing: letters in the discount are refused with a message and
    // nothing is sent; "12.5" is saved as 12.5.
    void editorWideAndNarrow()
    {
        const QJsonObject record = testsupport::runTask(core::Api::instance().get("/customers/cus-102")).toObject();
        auto* editor = new CustomerEditScreen(record);
        Host host(editor, 1280, 1000);
        // The spy has to be in place before the event loop runs again. wait() sees only signals
        // emitted after it starts, and would time out if the lists had already loaded.
        QSignalSpy loaded(editor, &CustomerEditScreen::listsLoaded);
        QVERIFY(loaded.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(editor->tagChips().size() >= 5);  // four tags and the new-tag chip
        QCOMPARE(editor->sourceChoice()->currentText(), QString("Friends"));
        QVERIFY(editor->storeFieldsForm());  // a flower shop's fields
        // An existing customer's editor has no button for a new event; newCustomerEditorArabic()
        // checks that a new customer's editor does.
        QVERIFY(!editor->newEventButton());
        testsupport::grabToPng(host.window.get(), "customer_editor_wide_ru");
        testsupport::grabToPng(host.window.get(), "customer_editor_narrow_ru", 420, 1000);
        // Narrow, every field, chip and button stays inside the window.
        QCOMPARE(host.window->width(), 420);
        QVERIFY(editor->saveButton()->isVisible());
        const QStringList outside = outsideOf(host.window.get());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(", ")));

        editor->field("discount")->setText("ten");
        editor->saveButton()->click();
        QTRY_VERIFY(kit::currentToast(host.window.get()));
        QCOMPARE(kit::currentToast(host.window.get())->text(), text("discount_range"));
        // The refusal must also leave the editor out of its saving state, or the corrected value
        // below could not be sent.
        QVERIFY(!editor->saving());

        editor->field("discount")->setText("12.5");
        editor->field("email")->setText("rustam@example.com");
        editor->saveButton()->click();
        // The editor is the one page on the host's navigator, so depth 0 means that it closed
        // itself after saving.
        QTRY_COMPARE(host.navigator->depth(), 0);
        // Read again from the server, because the editor's own fields would show the new values
        // even if nothing had been stored.
        const QJsonObject saved = testsupport::runTask(core::Api::instance().get("/customers/cus-102")).toObject();
        QCOMPARE(saved.value("personalDiscount").toDouble(), 12.5);
        QCOMPARE(saved.value("email").toString(), QString("rustam@example.com"));
        // The tags were not touched in this test, so this checks that saving other fields sends
        // them along unharmed.
        QCOMPARE(saved.value("tags").toArray().size(), 2);
    }

    // A failure nobody expected while saving shows a message and leaves
    // "Save" offered again.
    void editorUnexpectedFailureFreesSave()
    {
        const QJsonObject record = testsupport::runTask(core::Api::instance().get("/customers/cus-104")).toObject();
        auto* editor = new CustomerEditScreen(record);
        Host host(editor, 640, 1000);
        QSignalSpy loaded(editor, &CustomerEditScreen::listsLoaded);
        QVERIFY(loaded.wait(KESTROVA_TRY_TIMEOUT));
        core::OfflineHooks* installed = &core::offlineHooks();
        FailingHooks failing;
        // Installed after the lists have loaded, since those requests would get through as well
        // and hit the throwing hook before "Save" is pressed.
        core::installOfflineHooks(&failing);
        // Covers an early return from a failed check. Being declared after failing, the guard runs
        // before that object is destroyed, so the hooks do not point at a dead one.
        const auto restore = qScopeGuard([installed] { core::installOfflineHooks(installed); });
        editor->saveButton()->click();
        QTRY_VERIFY(kit::currentToast(host.window.get()));
        core::installOfflineHooks(installed);
        // The hook throws "unexpected" while the expected text is built from an error saying "x".
        // They can only match if the message leaves out the exception's own words.
        QCOMPARE(kit::currentToast(host.window.get())->text(), kit::detachedErrorText(std::make_exception_ptr(std::runtime_error("x"))));
        QVERIFY(!editor->saving());
        QVERIFY(editor->saveButton()->isEnabled());
        // Depth 1 means the editor is still open, with what the user typed.
        QCOMPARE(host.navigator->depth(), 1);
    }

    // The card reloads by its button and by F5; a card that failed to load
    // offers the button too.
    void cardRefreshes()
    {
        auto* card = new CustomerScreen("cus-103");
        Host host(card, 440, 900);
        QTRY_VERIFY(card->card().record().has_value());
        // Changes the note past the card, straight through the API. The card can learn of it only
        // by loading again, so the text appearing proves the refresh.
        testsupport::runTask(core::Api::instance().patch("/customers/cus-103", QJsonObject{{"notes", "First refreshed note"}}));
        QVERIFY(card->refreshButton());
        card->refreshButton()->click();
        QTRY_VERIFY(shows(card, "First refreshed note"));
        testsupport::runTask(core::Api::instance().patch("/customers/cus-103", QJsonObject{{"notes", "Second refreshed note"}}));
        card->refreshButton()->setFocus();
        // Sent to whichever widget has the focus, here the refresh button, so F5 has to work from
        // a control inside the card.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QTRY_VERIFY(shows(card, "Second refreshed note"));

        // A card that could not be loaded offers to try again, by the button
        // and by F5, and loads once the server answers.
        for (const bool byKey : {false, true}) {
            env.server->setDown(true);
            // Brings the server back if a check below returns early, as the remaining tests need
            // it. On the normal path it is set up again by hand before the retry.
            auto restore = qScopeGuard([&] { env.server->setDown(false); });
            auto* failed = new CustomerScreen("cus-103");
            (void)host.navigator->push(failed);
            QTRY_VERIFY(!failed->card().loadError().isEmpty());
            QVERIFY(!failed->card().record());
            QTRY_VERIFY(failed->refreshButton() && failed->refreshButton()->isVisible());
            env.server->setDown(false);
            if (byKey) {
                failed->refreshButton()->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            } else {
                failed->refreshButton()->click();
            }
            QTRY_VERIFY(failed->card().record().has_value());
            QTRY_VERIFY(shows(failed, "Second refreshed note"));
        }

        // Here the server is up but has no such customer. The card must offer the button for this
        // kind of failure too.
        auto* missing = new CustomerScreen("cus-missing");
        (void)host.navigator->push(missing);
        QTRY_VERIFY(!missing->card().loadError().isEmpty());
        QVERIFY(missing->refreshButton());
        QTRY_VERIFY(missing->refreshButton()->isVisible());
    }

    // Texts of people and the server are plain text: a tag's tooltip and the
    // insights' summary show the angle brackets.
    void plainTexts()
    {
        ColorBadge badge("<b>VIP</b>", Qt::red);
        QCOMPARE(badge.toolTip(), QString("<b>VIP</b>"));
        // Shows a real tooltip, as the string alone says nothing of how it is drawn. Qt guesses
        // the format of tooltip text, and "<b>VIP</b>" could come out as a bold VIP.
        QToolTip::showText(QPoint(10, 10), badge.toolTip(), &badge);
        QLabel* tip = nullptr;
        QTRY_VERIFY((tip = shownToolTip()) != nullptr);
        QCOMPARE(tip->text(), QString("<b>VIP</b>"));
        QCOMPARE(tip->textFormat(), Qt::PlainText);
        QToolTip::hideText();
        // A name without angle brackets must come through unchanged as well.
        ColorBadge simple("Wedding", Qt::red);
        QCOMPARE(simple.toolTip(), QString("Wedding"));

        const Insights answer = insightsOf(QJsonObject{{"insights", "<b>Loyal</b>"}, {"newThisWeek", 1}});
        InsightsView view(answer, "UZS");
        QLabel* summary = nullptr;
        for (QLabel* l : view.findChildren<QLabel*>())
            if (l->text() == "<b>Loyal</b>") summary = l;
        QVERIFY(summary);
        // A QLabel starts with automatic format detection, which would draw this text as bold, so
        // the view has to set plain text itself.
        QCOMPARE(summary->textFormat(), Qt::PlainText);
    }

    void newCustomerEditorArabic()
    {
        setLanguage("ar");
        // Built without a record, which is what makes it the editor for a new customer.
        auto* editor = new CustomerEditScreen;
        Host host(editor, 420, 1100);
        QSignalSpy loaded(editor, &CustomerEditScreen::listsLoaded);
        QVERIFY(loaded.wait(KESTROVA_TRY_TIMEOUT));
        QVERIFY(editor->newEventButton());
        testsupport::grabToPng(host.window.get(), "customer_editor_new_narrow_ar");
    }

    void eventDialog()
    {
        auto* page = new QWidget;
        Host host(page, 1000, 700);
        auto asked = EventDialog::ask(page, QString("  Silver wedding "), QDate(2025, 3, 8));
        auto* dialog = host.window->findChild<EventDialog*>();
        // The dialog is looked up again until it exists, so the test does not depend on ask()
        // opening it at once.
        QTRY_VERIFY((dialog = host.window->findChild<EventDialog*>()));
        QCOMPARE(dialog->dateButton()->text(), QString("08.03.2025"));
        QVERIFY(dialog->confirmButton()->isEnabled());
        testsupport::grabToPng(host.window.get(), "customer_event_dialog_ru");
        // A title of nothing but spaces counts as empty, and the button is disabled as the text
        // changes, not upon a click.
        dialog->titleField()->setText("   ");
        QVERIFY(!dialog->confirmButton()->isEnabled());
        dialog->titleField()->setText(" Anniversary ");
        dialog->confirmButton()->click();
        // The task returned by ask() ends when the dialog is confirmed, so it is run after the
        // click. The draft is empty if there was no confirmation, hence the check before it is
        // read.
        const auto draft = testsupport::runTask(std::move(asked));
        QVERIFY(draft);
        // The spaces around the typed title are gone in the draft, while the date passed to ask()
        // comes back as it was.
        QCOMPARE(draft->title, QString("Anniversary"));
        QCOMPARE(*draft->date, QDate(2025, 3, 8));
    }

    void insightsDialog()
    {
        auto* screen = new CustomersScreen;
        auto* split = new kit::SplitView(screen, 460);
        Host host(split, 1280, 860);
        QTRY_VERIFY(!screen->rows().isEmpty());
        screen->insightsButton()->click();
        InsightsView* view = nullptr;
        // The view appears after the insights have been fetched, so its presence also means the
        // answer is in. The button must no longer be busy by then.
        QTRY_VERIFY((view = host.window->findChild<InsightsView*>()));
        QVERIFY(!screen->insightsBusy());
        QTRY_VERIFY(shows(view, text("cu_at_risk")));
        QVERIFY(shows(view, text("cu_new_this_week") + ": "));
        QTest::qWait(200);
        testsupport::grabToPng(host.window.get(), "customer_insights_dialog_ru");
    }
};

KESTROVA_TEST(CustomerScreensTest)
#include "test_customer_screens.moc"
