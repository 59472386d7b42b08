// The expenses tab and the expense form against the development server's
// demo shop: the desktop month with its total and card, the phone list, the
// form's typing, suggestions, location and delete, and a cashier's rights.

#include "test_registry.h"
#include "demo_shop_env.h"
#include "../core/offline_fixture.h"

#include "kit/date_picker.h"
#include "sales/expense_form.h"
#include "sales/expense_lists.h"
#include "sales/expense_model.h"
#include "sales/expenses_screen.h"
#include "kit/button.h"
#include "kit/chip.h"
#include "kit/layout.h"
#include "kit/table.h"
#include "kit/toolbar.h"
#include "shell/home_shell_parts.h"
#include "kit/toast.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace salestest;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// The demo shop's records of a type at the main shop in the month of today.
QList<QJsonObject> thisMonth(testsupport::DevApi& api, const QString& type)
{
    const QDate first = sales::monthOf(QDate::currentDate());
    QList<QJsonObject> out;
    for (const QJsonObject& row : api.rows("org-demo", "expenses")) {
        const QDate day = QDate::fromString(row.value("date").toString().left(10), Qt::ISODate);
        if (row.value("type").toString() == type && row.value("locationId").toString() == "loc-main" && day >= first &&
            day <= first.addMonths(1).addDays(-1))
            out << row;
    }
    return out;
}

sales::ExpenseFormScreen* openForm(QWidget* window)
{
    sales::ExpenseFormScreen* form = nullptr;
    QTest::qWaitFor([&] {
        const auto found = window->findChildren<sales::ExpenseFormScreen*>();
        form = found.isEmpty() ? nullptr : found.last();
        return form != nullptr && form->isVisible();
    }, KESTROVA_TRY_TIMEOUT);
    return form;
}

// The fake server pages `rows` by the query's page and limit; every write
// goes unanswered (the queue takes it).
void servePages(offlinetest::Fixture& fx, const QList<QJsonObject>& rows)
{
    fx.respond = [&rows](const RecordedRequest& r) {
        if (r.path == "/api/v1/expenses/categories") return FakeReply::json(QJsonArray{});
        if (r.path == "/api/v1/expenses/summary") return FakeReply::json(QJsonObject{{"expenses", 0}, {"income", 0}, {"netProfit", 0}});
        if (r.method != "GET" || r.path != "/api/v1/expenses") return FakeReply::close();
        const int page = r.query.queryItemValue("page").toInt();
        const int limit = r.query.queryItemValue("limit").toInt();
        QJsonArray out;
        for (int i = (page - 1) * limit; i < std::min<int>(rows.size(), page * limit); ++i) out.append(rows.at(i));
        return FakeReply::json(QJsonObject{{"data", out}});
    };
}

QList<QJsonObject> bulkRows(int count, const QDate& day)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < count; ++i)
        rows << QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"type", "expense"}, {"category", "Bulk"},
                            {"amount", 10}, {"date", day.toString(Qt::ISODate)}, {"locationId", "L1"}};
    return rows;
}

// A record created while the server does not answer: it waits in the queue.
void queueCreation(offlinetest::Fixture& fx, const QString& type, const QDate& day, double amount)
{
    const QJsonObject body{{"type", type}, {"category", "Bulk"}, {"amount", amount}, {"date", day.toString(Qt::ISODate)},
                           {"locationId", "L1"}};
    QVERIFY(fx.run(core::Api::instance().post("/expenses", body)).toObject().value("_queued").toBool());
}

}  // namespace

class ExpenseScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    void init() { DemoShopEnv::setLanguage("ru"); }

    void desktopMonth_data() { testsupport::languageRows(); }
    void desktopMonth()
    {
        QFETCH(QString, lang);
        DemoShopEnv::setLanguage(lang);
        DemoShopEnv env;
        auto* screen = new sales::ExpensesScreen(env.store);
        env.show(screen, 1280);
        sales::MonthExpenses* month = screen->desktop()->month();
        QTRY_VERIFY(!month->loading() && !month->rows().isEmpty());
        QVERIFY(screen->wide());
        const QList<QJsonObject> expected = thisMonth(env.server.api(), "expense");
        QCOMPARE(month->rows().size(), expected.size());
        QCOMPARE(month->total(), sales::expenseTotal(expected));
        QCOMPARE(month->selectedId(), month->rows().first().value("id").toString());
        QTRY_VERIFY(env.showsText(core::tr("sk_from_till")));
        QTRY_VERIFY(env.showsText(core::tr("sk_edit")));
        QVERIFY(env.showsText(core::formatMoney(month->total(), "UZS")));
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "expenses_desktop_" + lang);
        // The desktop width every main screen is drawn at as well.
        testsupport::grabToPng(&env.window, "expenses_1400_" + lang, 1400, env.window.height());

        // The form for a new record, wide.
        screen->desktop()->findChild<kit::KitButton*>("add")->click();
        sales::ExpenseFormScreen* form = openForm(&env.window);
        QVERIFY(form);
        QTRY_VERIFY(!form->suggestions().isEmpty());
        QTest::keyClicks(form->amountField(), "12a34");
        QCOMPARE(form->amountField()->text(), QString("1 234"));
        QTest::keyClicks(form->categoryField(), "Pa");
        QVERIFY(env.rawKeys().isEmpty());
        testsupport::grabToPng(&env.window, "expense_form_" + lang);
    }

    // Beside the open menu of a narrow window the dropdowns and the add
    // button do not fit on one line: the button goes under them, whole, and
    // nothing stands past the column.
    void desktopToolbarBesideTheMenu_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1030") << 1030;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1600") << 1600;
    }
    void desktopToolbarBesideTheMenu()
    {
        QFETCH(int, width);
        DemoShopEnv env;
        auto* screen = new sales::ExpensesScreen(env.store);
        testsupport::BesideMenuHost host(screen, width, 800);
        QTRY_VERIFY(screen->desktop() && !screen->desktop()->month()->loading());
        QTest::qWait(50);
        auto* add = screen->desktop()->findChild<kit::KitButton*>("add");
        QVERIFY(add && add->isVisible());
        QWidget* bar = add->parentWidget();
        const auto place = [bar](const QWidget* w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); };
        QVERIFY(add->width() >= add->sizeHint().width());
        QVERIFY(bar->rect().contains(place(add)));
        QVERIFY(bar->mapTo(screen, QPoint(bar->width(), 0)).x() <= screen->width());
        for (const char* name : {"month", "category", "type"}) {
            auto* dropdown = bar->findChild<kit::ToolbarDropdown*>(QLatin1String(name));
            QVERIFY2(dropdown && dropdown->width() >= dropdown->sizeHint().width(), name);
            QVERIFY2(!place(dropdown).intersects(place(add)), name);
            QVERIFY2(bar->rect().contains(place(dropdown)), name);
        }
        if (width >= 1600) QCOMPARE(place(add).top(), place(bar->findChild<QWidget*>("month")).top());
    }

    // More than one page of records in a month: the table and its total
    // cover all of them.
    void monthTotalCoversEveryRow()
    {
        DemoShopEnv env;
        QList<QJsonObject>& rows = env.server.api().rowsOf("org-demo", "expenses");
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        for (int i = 0; i < 250; ++i)
            rows << QJsonObject{{"id", QStringLiteral("bulk-%1").arg(i)}, {"type", "expense"}, {"category", "Bulk"},
                                {"amount", 1000 + i}, {"date", day}, {"locationId", "loc-main"}};
        auto* screen = new sales::ExpensesScreen(env.store);
        env.show(screen, 1280);
        sales::MonthExpenses* month = screen->desktop()->month();
        QTRY_VERIFY(!month->loading() && month->rows().size() > 200);
        const QList<QJsonObject> expected = thisMonth(env.server.api(), "expense");
        QCOMPARE(month->rows().size(), expected.size());
        QTRY_VERIFY(env.showsText(core::formatMoney(sales::expenseTotal(expected), "UZS")));
    }

    // The form keeps its key for its save and its delete: a second tap
    // after a proxy's 502 (which the server may have applied) is the same
    // write. A save corrected between the tries is another write and takes
    // a new key, so the server does not answer it with the first one.
    void formKeepsItsKeyAcrossTries_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("edited");
        QTest::newRow("create") << "create" << false;
        QTest::newRow("edit") << "edit" << false;
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("edited between tries") << "edit" << true;
    }
    void formKeepsItsKeyAcrossTries()
    {
        QFETCH(QString, action);
        QFETCH(bool, edited);
        storetest::StoreEnv env;
        env.signIn("o1", "u1", "L1");
        env.serveCatalog(QJsonArray{});
        env.startSynced();
        const QJsonObject record{{"id", "e1"}, {"type", "expense"}, {"category", "Rent"}, {"amount", 100},
                                 {"date", QDate::currentDate().toString(Qt::ISODate)}, {"locationId", "L1"}};
        env.server->on("GET", "/api/v1/expenses/e1", FakeReply::json(record));
        env.server->on("GET", "/api/v1/expenses/categories", FakeReply::json(QJsonArray{}));
        const QByteArray method = action == "create" ? "POST" : action == "edit" ? "PATCH" : "DELETE";
        const QString path = action == "create" ? "/api/v1/expenses" : "/api/v1/expenses/e1";
        env.server->on(method, path, FakeReply::error(502, "Bad gateway"));

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new kit::Navigator(&window);
        layout->addWidget(navigator);
        auto* form = new sales::ExpenseFormScreen("expense", action == "create" ? std::nullopt : std::optional<QJsonObject>(record),
                                                  env.store);
        (void)navigator->push(form);
        window.resize(420, 860);
        window.show();
        if (action == "create") {
            QTest::keyClicks(form->categoryField(), "Taxi");
            QTest::keyClicks(form->amountField(), "500");
        } else {
            QTRY_COMPARE(form->amountField()->text(), QString("100"));
        }
        for (int i = 1; i <= 2; ++i) {
            if (action == "delete") {
                form->deleteButton()->click();
                QAbstractButton* yes = nullptr;
                QTRY_VERIFY((yes = window.findChild<QAbstractButton*>("confirmButton")) && yes->isVisible());
                yes->click();
            } else {
                form->saveButton()->click();
            }
            QTRY_COMPARE(env.server->count(method, path), i);
            QTRY_VERIFY(!form->saving() && form->saveButton()->isEnabled());
            QTRY_VERIFY(!window.findChild<QAbstractButton*>("confirmButton"));
            if (edited) {
                form->amountField()->clear();
                QTest::keyClicks(form->amountField(), "150");
            }
        }
        const QList<RecordedRequest> sent = env.server->requests(method, path);
        QVERIFY(!sent.first().header("Idempotency-Key").isEmpty());
        QCOMPARE(sent.last().header("Idempotency-Key") != sent.first().header("Idempotency-Key"), edited);
        if (edited) QCOMPARE(sent.last().json().toObject().value("amount").toDouble(), 150.0);
        delete navigator;
    }

    // The desktop month pages over the server's own rows and lays the
    // records created offline over them once, only those of the month, type
    // and category shown: below, at and above one page of 200, with a queued
    // expense of the month, a queued income and a queued expense of the
    // month before. A queued change of a server row keeps the row where the
    // server put it (on page 1 or 2) and counts toward its page.
    void monthOverlaysQueuedRowsOnce_data()
    {
        QTest::addColumn<int>("serverRows");
        QTest::addColumn<int>("edited");  // the server row changed while offline; -1 none
        QTest::newRow("below a page") << 150 << -1;
        QTest::newRow("one full page") << 200 << -1;
        QTest::newRow("more than a page") << 250 << -1;
        QTest::newRow("edited on page 1") << 250 << 5;
        QTest::newRow("edited on page 2") << 250 << 220;
    }
    void monthOverlaysQueuedRowsOnce()
    {
        QFETCH(int, serverRows);
        QFETCH(int, edited);
        offlinetest::Fixture fx;
        fx.run(fx.offline->load());
        const QDate today = QDate::currentDate();
        const QList<QJsonObject> rows = bulkRows(serverRows, today);
        servePages(fx, rows);
        // Three creations wait in the queue (the server does not answer them).
        queueCreation(fx, "expense", today, 7);
        queueCreation(fx, "income", today, 1000);
        queueCreation(fx, "expense", today.addMonths(-1), 2000);
        double total = 10.0 * serverRows + 7;
        if (edited >= 0) {
            const QJsonObject change{{"category", "Bulk"}, {"amount", 99}, {"date", today.toString(Qt::ISODate)}, {"notes", QJsonValue()},
                                     {"locationId", "L1"}};
            QVERIFY(fx.run(core::Api::instance().patch(QStringLiteral("/expenses/r%1").arg(edited), change)).toObject().value("_queued").toBool());
            total += 99 - 10;
        }
        QCOMPARE(fx.offline->queue().size(), edited >= 0 ? 4 : 3);

        sales::MonthExpenses month;
        month.setType("expense");
        fx.run(month.load());
        QVERIFY2(!month.error(), qPrintable(month.error().value_or(QString())));
        QCOMPARE(month.rows().size(), serverRows + 1);
        QCOMPARE(month.total(), total);
        QCOMPARE(month.rows().first().value("_queued").toBool(), true);
        QVERIFY(month.rows().first().value("id").toString().startsWith("local-"));
        QStringList ids;
        for (const QJsonObject& row : month.rows()) ids << row.value("id").toString();
        ids.removeDuplicates();
        QCOMPARE(ids.size(), serverRows + 1);
        if (edited >= 0) {
            const QJsonObject row = month.rows().at(edited + 1);
            QCOMPARE(row.value("id").toString(), QStringLiteral("r%1").arg(edited));
            QCOMPARE(row.value("amount").toDouble(), 99.0);
        }
    }

    // The phone list pages over the server's rows: a record created offline
    // shows once, on top of page 1, though the queue lays it over page 2
    // too, and does not count toward a page.
    void phonePagesShowACreationOnce()
    {
        offlinetest::Fixture fx;
        fx.run(fx.offline->load());
        const QList<QJsonObject> rows = bulkRows(45, QDate::currentDate());
        servePages(fx, rows);
        queueCreation(fx, "expense", QDate::currentDate(), 7);

        sales::ExpensePages pages;
        fx.run(pages.load());
        QCOMPARE(pages.rows().size(), 41);
        QVERIFY(pages.hasMore());
        fx.run(pages.load(2));
        QCOMPARE(pages.rows().size(), 46);
        QVERIFY(!pages.hasMore());
        QVERIFY(pages.rows().first().value("id").toString().startsWith("local-"));
        QCOMPARE(pages.rows().last().value("id").toString(), QString("r44"));
    }

    // The phone list and the form: typing, suggestions, a new record without
    // a location, an edit to "-" that clears it, and a delete.
    void phoneListAndForm()
    {
        DemoShopEnv env;
        auto* screen = new sales::ExpensesScreen(env.store);
        env.show(screen, 420, 860);
        QTRY_VERIFY(!screen->pages()->loading() && screen->pages()->summary());
        QVERIFY(!screen->wide());
        QTRY_VERIFY(env.showsText(core::tr("this_month") + ": " +
                                  core::formatMoney(sales::expenseTotal(thisMonth(env.server.api(), "expense")), "UZS")));
        testsupport::grabToPng(&env.window, "expenses_narrow_ru");

        screen->addButton()->click();
        sales::ExpenseFormScreen* form = openForm(&env.window);
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), core::tr("cu_ex_new_expense"));
        QVERIFY(!form->deleteButton());
        QTRY_VERIFY(form->chips() && form->chips()->chipCount() > 0);
        QTest::keyClicks(form->categoryField(), "xi");
        QTRY_COMPARE(form->chips()->chipCount(), 1);  // Taxi
        form->chips()->chip(0)->click();
        QTRY_COMPARE(form->categoryField()->text(), QString("Taxi"));
        form->saveButton()->click();
        QTRY_COMPARE(kit::currentToast(&env.window) ? kit::currentToast(&env.window)->text() : QString(),
                     core::tr("expense_fill"));
        QTest::keyClicks(form->amountField(), "25000");
        // Yesterday, from the date picker, which offers days up to tomorrow.
        form->dateButton()->click();
        kit::DatePicker* picker = nullptr;
        QTRY_VERIFY((picker = env.dialog<kit::DatePicker>()));
        QCOMPARE(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(picker->calendar()->maximumDate(), QDate::currentDate().addDays(1));
        picker->calendar()->setSelectedDate(QDate::currentDate().addDays(-1));
        picker->okButton()->click();
        QTRY_COMPARE(form->dateButton()->text(), core::dottedDay(QDate::currentDate().addDays(-1)));
        form->locationBox()->setCurrentIndex(0);
        emit form->locationBox()->activated(0);  // "-"
        form->notesField()->setPlainText("   ");
        const qsizetype before = env.server.api().rows("org-demo", "expenses").size();
        form->saveButton()->click();
        QTRY_COMPARE(env.server.api().rows("org-demo", "expenses").size(), before + 1);
        const QJsonObject made = env.server.api().rows("org-demo", "expenses").last();
        QCOMPARE(made.value("category").toString(), QString("Taxi"));
        QCOMPARE(made.value("amount").toDouble(), 25000.0);
        QCOMPARE(made.value("date").toString(), QDate::currentDate().addDays(-1).toString(Qt::ISODate));
        QVERIFY(made.value("locationId").isNull());
        QVERIFY(made.value("notes").isNull());
        QTRY_VERIFY(env.window.findChildren<sales::ExpenseFormScreen*>().isEmpty());

        // Editing a record of the main shop to "-" sends its location as null.
        const QJsonObject rent = env.server.api().rows("org-demo", "expenses").first();
        QCOMPARE(rent.value("locationId").toString(), QString("loc-main"));
        QCoro::Task<> editing = screen->edit(rent);
        form = openForm(&env.window);
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), core::tr("cu_ex_edit_expense"));
        QTRY_COMPARE(form->amountField()->text(), core::groupDigits(rent.value("amount").toDouble()));
        QCOMPARE(form->locationBox()->currentData().toString(), QString("loc-main"));
        form->locationBox()->setCurrentIndex(0);
        emit form->locationBox()->activated(0);
        form->saveButton()->click();
        QTRY_VERIFY(env.server.api().rows("org-demo", "expenses").first().value("locationId").isNull());
        runTask(std::move(editing));

        // The owner may delete.
        editing = screen->edit(env.server.api().rows("org-demo", "expenses").first());
        form = openForm(&env.window);
        QVERIFY(form && form->deleteButton());
        form->deleteButton()->click();
        QAbstractButton* yes = nullptr;
        QTRY_VERIFY((yes = env.window.findChild<QAbstractButton*>("confirmButton")) && yes->isVisible());
        yes->click();
        QTRY_COMPARE(env.server.api().rows("org-demo", "expenses").size(), before);
        runTask(std::move(editing));
    }

    // The phone's type tabs: the lit tab is the type the list, this month's
    // figure and the add button show, after each tap.
    void phoneTypeTabsShowTheirType_data()
    {
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("type");
        QTest::newRow("as opened") << QList<int>{} << 0 << "expense";
        QTest::newRow("income") << QList<int>{1} << 1 << "income";
        QTest::newRow("income, expenses") << QList<int>{1, 0} << 0 << "expense";
        QTest::newRow("income twice") << QList<int>{1, 1} << 1 << "income";
    }
    void phoneTypeTabsShowTheirType()
    {
        QFETCH(QList<int>, taps);
        QFETCH(int, lit);
        QFETCH(QString, type);
        DemoShopEnv env;
        auto* screen = new sales::ExpensesScreen(env.store);
        env.show(screen, 420, 860);
        QTRY_VERIFY(!screen->pages()->loading() && screen->pages()->summary());
        QVERIFY(!screen->wide());
        kit::SegmentTabs* types = screen->typeSwitch();
        for (int i : taps) {
            QTest::mouseClick(types, Qt::LeftButton, {}, types->partRect(i).center());
            QCOMPARE(types->index(), i);
        }
        QTRY_VERIFY(!screen->pages()->loading() && screen->pages()->summary());
        QCOMPARE(screen->pages()->type(), type);
        QCOMPARE(types->index(), lit);
        QTRY_COMPARE(types->fillOf(lit), 1.0);
        QCOMPARE(types->fillOf(1 - lit), 0.0);
        QVERIFY(!screen->pages()->rows().isEmpty());
        for (const QJsonObject& row : screen->pages()->rows()) QCOMPARE(row.value("type").toString(), type);
        auto* figure = screen->findChild<QLabel*>("monthFigure");
        QVERIFY(figure);
        QCOMPARE(figure->text(), core::tr("this_month") + ": " +
                                     core::formatMoney(sales::expenseTotal(thisMonth(env.server.api(), type)), "UZS"));
        QCOMPARE(screen->addButton()->text(), core::tr(type == "income" ? "sk_income_btn" : "sk_expense_btn"));
    }

    // A cashier reads but does not add, open or edit.
    void cashierReadsOnly()
    {
        DemoShopEnv env("cashier@demo.kestrova.test");
        auto* screen = new sales::ExpensesScreen(env.store);
        env.show(screen, 420, 860);
        QTRY_VERIFY(!screen->pages()->loading() && !screen->pages()->rows().isEmpty());
        QVERIFY(!screen->addButton());
        env.window.resize(1280, 800);
        QTRY_VERIFY(screen->wide());
        QTRY_VERIFY(!screen->desktop()->month()->loading() && screen->desktop()->month()->selected());
        QVERIFY(!screen->desktop()->findChild<kit::KitButton*>("add"));
        QTRY_VERIFY(screen->desktop()->findChild<kit::SideCard*>("sideCard"));
        QVERIFY(!screen->desktop()->findChild<kit::CardActions*>("cardActions"));
    }
};

KESTROVA_TEST(ExpenseScreensTest)
#include "test_expense_screens.moc"
