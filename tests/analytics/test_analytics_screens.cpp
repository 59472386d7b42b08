#include "test_registry.h"
#include "analytics/an_style.h"
#include "analytics/an_tab.h"
#include "analytics/analytics_models.h"
#include "analytics/analytics_screen.h"
#include "analytics/analytics_tabs.h"
#include "analytics/analytics_widgets.h"
#include "core/api_client.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "demo_env.h"
#include "dev_api.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "customers/customer_screen.h"
#include "kit/date_picker.h"
#include "kit/chip.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "run_task.h"
#include "screen_host.h"
#include "screens.h"
#include "home_shell_fixture.h"
#include "shell_fixture.h"
#include "analytics/feature.h"
#include "shell/home_shell.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QtTest>

#include <functional>
#include <memory>

using namespace analytics;
using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// The fake server answers from the development server's logic, signed in as
// the demo owner; every request stays in its log.
struct Env : testsupport::DemoApiEnv {
    QList<RecordedRequest> analytics(const QString& path) const { return requests("GET", path); }
};

void settle(int ms = 30)
{
    testsupport::spin(ms);
    QCoreApplication::processEvents();
}

// Waits until the tab's last load has ended and no follow-up is pending.
bool idle(AnTab* tab, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        settle(40);
        const int started = tab->loadsStarted();
        if (tab->loading()) continue;
        settle(60);
        if (!tab->loading() && tab->loadsStarted() == started) return true;
    }
    return false;
}

// Texts that still are translation keys.
QStringList rawKeys(QWidget* root)
{
    static const QRegularExpression key(QStringLiteral("^(an|an3|v4|pm|order_status)_[a-z0-9_]+$"));
    QStringList out;
    for (auto* t : root->findChildren<ClampText*>())
        if (key.match(t->text()).hasMatch()) out << t->text();
    for (auto* r : root->findChildren<analytics::AnTableRow*>())
        for (const QString& text : r->paintedTexts())
            if (key.match(text).hasMatch()) out << text;
    for (auto* c : root->findChildren<AnCard*>())
        if (key.match(c->title()).hasMatch()) out << c->title();
    return out;
}

QStringList texts(QWidget* root)
{
    QStringList out;
    for (auto* t : root->findChildren<ClampText*>()) out << t->text();
    for (auto* w : root->findChildren<QWidget*>())
        if (!w->accessibleName().isEmpty()) out << w->accessibleName();  // badges
    if (auto* self = qobject_cast<analytics::AnTableRow*>(root)) out << self->paintedTexts();
    for (auto* r : root->findChildren<analytics::AnTableRow*>()) out << r->paintedTexts();  // table cells
    return out;
}

// The numbers on the visible tree that a widget paints out of their order:
// each hand-painted text's numbers must show in their order in the lines the
// widget paints (a text cut with an ellipsis only up to the cut).
QStringList numbersOutOfOrderOn(QWidget* root)
{
    QStringList out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : std::as_const(widgets)) {
        if (!w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0) continue;
        QStringList told;
        if (auto* row = qobject_cast<AnTableRow*>(w))
            for (int i = 0; i < row->paintedTexts().size(); ++i) told << row->shownText(i).split(QLatin1Char('\n'));
        else if (auto* clamp = qobject_cast<ClampText*>(w)) told << clamp->text();
        else if (auto* bars = qobject_cast<Bars*>(w))
            for (const Bars::Row& r : bars->rows()) told << r.label << r.text;
        else if (auto* kpi = qobject_cast<Kpi*>(w)) told << kpi->spec().label << kpi->spec().value << kpi->changeText();
        else if (auto* pill = qobject_cast<kit::Pill*>(w)) told << pill->shownText();
        else if (auto* line = qobject_cast<kit::TextLine*>(w)) told << line->shownText();
        else if (!w->accessibleName().isEmpty() && w->findChildren<QWidget*>().isEmpty()) told << w->accessibleName();  // badges
        if (told.isEmpty()) continue;
        const QStringList lines = testsupport::paintedLines(w);
        // A text the widget clamped shows whole up to its ellipsis.
        if (std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains(QChar(0x2026)); })) continue;
        for (const QString& text : std::as_const(told))
            for (const QString& number : testsupport::numbersOutOfOrder(lines, text))
                out << QStringLiteral("%1 \"%2\" paints %3 as: %4").arg(QString::fromLatin1(w->metaObject()->className()), text, number, lines.join(" / "));
    }
    return out;
}

// The analytics screen in a shown window of the given width.
AnalyticsScreen* showScreen(QWidget& window, int width = 1440)
{
    window.resize(width, 900);
    auto* screen = new AnalyticsScreen(std::function<void(const QString&)>(), &window);
    screen->resize(width, 900);
    window.show();
    return screen;
}

}  // namespace

class AnalyticsScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        core::setUiLanguage(QStringLiteral("ru"));
    }

    void overviewAsksTheWarmUpQueriesAndTheDesktopAddsItsOwn()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window, 420);
        AnTab* overview = screen->tab(0);
        QVERIFY(overview);
        QVERIFY(idle(overview));
        const QVariantMap q = lastDays(30);
        const QStringList always{"/analytics/overview", "/analytics/chart", "/analytics/products", "/analytics/categories",
                                 "/analytics/payment-methods", "/analytics/funnel", "/analytics/hourly", "/analytics/abc",
                                 "/analytics/channels", "/analytics/basket", "/analytics/geo", "/analytics/concentration",
                                 "/analytics/inquiries"};
        for (const QString& path : always) {
            const auto got = env.analytics(path);
            QVERIFY2(got.size() == 1, qPrintable(path));
            QCOMPARE(got[0].query.queryItemValue("from", QUrl::FullyDecoded), q.value("from").toString());
            QCOMPARE(got[0].query.queryItemValue("to", QUrl::FullyDecoded), q.value("to").toString());
            QVERIFY(!got[0].query.hasQueryItem("locationId"));
        }
        QCOMPARE(env.analytics("/analytics/rfm").size(), 1);
        QVERIFY(env.analytics("/analytics/rfm")[0].query.isEmpty());
        QCOMPARE(env.analytics("/analytics/uz-calendar").size(), 1);  // a flower shop
        QCOMPARE(env.analytics("/analytics/uz-calendar")[0].query.queryItemValue("lang"), "ru");
        QCOMPARE(env.analytics("/analytics/store-insights").size(), 0);
        QCOMPARE(env.analytics("/analytics/profit").size(), 0);
        QCOMPARE(env.analytics("/analytics/ai-report").size(), 0);
        QCOMPARE(overview->loadsStarted(), 1);

        // Widening to the desktop loads once more, with the previous span and the profit.
        window.resize(1440, 900);
        screen->resize(1440, 900);
        QVERIFY(idle(overview));
        QCOMPARE(overview->loadsStarted(), 2);
        QCOMPARE(env.analytics("/analytics/chart").size(), 3);
        QCOMPARE(env.analytics("/analytics/profit").size(), 1);
        QCOMPARE(env.analytics("/analytics/ai-report").size(), 1);
        QVERIFY(overview->data().contains("chartPrev"));
        QVERIFY(screen->headerPeriod());
        // Narrowing does not load.
        window.resize(420, 900);
        screen->resize(420, 900);
        settle(100);
        QCOMPARE(overview->loadsStarted(), 2);
    }

    // Made without a parent, as the shell makes its pages, and put in a wide
    // window: the overview loads once, with the desktop's requests, and is
    // built once for that window.
    void aScreenMadeWithoutAParentLoadsOnceForItsWindow()
    {
        Env env;
        QWidget window;
        window.resize(1400, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new AnalyticsScreen(std::function<void(const QString&)>());
        AnTab* overview = screen->tab(0);
        QVERIFY(overview);
        QCOMPARE(overview->loadsStarted(), 0);
        layout->addWidget(screen);
        window.show();
        QVERIFY(idle(overview));
        QCOMPARE(overview->loadsStarted(), 1);
        QCOMPARE(overview->version(), 1);
        QVERIFY(overview->pcLayout());
        QCOMPARE(env.analytics("/analytics/overview").size(), 1);
        QCOMPARE(env.analytics("/analytics/chart").size(), 2);  // the span and the one before it
        QCOMPARE(env.analytics("/analytics/profit").size(), 1);
        QVERIFY(screen->headerPeriod());
    }

    // Choosing a plan line on the desktop marks it and shows its card in the
    // page as it stands; the list keeps the attention order of planList.
    void planningSelectionKeepsThePage()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window);
        screen->setCurrentIndex(2);
        auto* planning = qobject_cast<PlanningTab*>(screen->tab(2));
        QVERIFY(idle(planning));
        settle(100);
        const QList<QJsonObject> lines = asList(planning->data().value("plan").toObject().value("items"));
        const QList<QJsonObject> ordered = planList(lines, {}, QStringLiteral("all"));
        QVERIFY(ordered.size() >= 3);
        // The most urgent line with a variant is chosen first.
        QString first;
        for (const QJsonObject& line : ordered)
            if (!line.value("variantId").toString().isEmpty()) {
                first = line.value("variantId").toString();
                break;
            }
        QCOMPARE(planning->selectedVariant(), first);
        const auto rows = [planning] { return planning->scrollArea()->widget()->findChildren<QWidget*>(QStringLiteral("planRow")); };
        QVERIFY(rows().size() >= 3);
        QPointer<QWidget> page = planning->scrollArea()->widget();

        QString other;
        for (const QJsonObject& line : ordered)
            if (!line.value("variantId").toString().isEmpty() && line.value("variantId").toString() != first) {
                other = line.value("variantId").toString();
                break;
            }
        // Only a left click released on the row it pressed chooses the line:
        // not a right click, nor a press dragged off the row.
        QWidget* otherRow = rows().value(ordered.indexOf(*std::find_if(ordered.begin(), ordered.end(), [&other](const QJsonObject& l) {
            return l.value("variantId").toString() == other;
        })));
        QVERIFY(otherRow);
        QTest::mouseClick(otherRow, Qt::RightButton, {}, otherRow->rect().center());
        QTest::mousePress(otherRow, Qt::LeftButton, {}, otherRow->rect().center());
        QTest::mouseRelease(otherRow, Qt::LeftButton, {}, QPoint(otherRow->width() / 2, otherRow->height() + 40));
        settle(50);
        QCOMPARE(planning->selectedVariant(), first);
        QTest::mouseClick(otherRow, Qt::LeftButton, {}, otherRow->rect().center());
        QTRY_COMPARE(planning->selectedVariant(), other);
        planning->select(first);
        settle(50);

        const int loads = planning->movementLoads();
        planning->select(other);
        settle(100);
        QCOMPARE(planning->selectedVariant(), other);
        QVERIFY(planning->movementLoads() > loads);
        QCOMPARE(planning->scrollArea()->widget(), page.data());
        QWidget* detail = page->findChild<QWidget*>(QStringLiteral("planDetail"));
        QVERIFY(detail && detail->isVisible());
        QString name;
        for (const QJsonObject& line : ordered)
            if (line.value("variantId").toString() == other) name = line.value("name").toString();
        QVERIFY(texts(detail).contains(name));
        QVERIFY(detail->findChild<QWidget*>(QStringLiteral("createPurchase")));

        // The search lists what planList lists, in its order.
        planning->setSearch(ordered.last().value("name").toString().left(3));
        settle(50);
        const QList<QJsonObject> found = planList(lines, ordered.last().value("name").toString().left(3), QStringLiteral("all"));
        // The rows made are the first of what planList finds, in its order.
        const auto shownRows = rows();
        QVERIFY(!shownRows.isEmpty());
        QVERIFY(shownRows.size() <= found.size());
        QVERIFY(shownRows.size() >= std::min<qsizetype>(found.size(), 10));
        for (qsizetype i = 0; i < shownRows.size(); ++i)
            QVERIFY2(texts(shownRows.at(i)).join(' ').contains(found.at(i).value("name").toString()),
                     qPrintable(found.at(i).value("name").toString()));
    }

    // A plan line without a picture of its own shows its product's, as the
    // latest catalog sync has it.
    void planningPicturesFollowTheCatalogSync()
    {
        Env env;
        const auto cleared = qScopeGuard([] { testsupport::runTask(core::Store::instance().clearCatalog()); });
        const auto setPicture = [&env](const QString& url) {
            QJsonObject& product = env.api->rowsOf("org-demo", "products").first();
            product.insert("imageUrl", url);
            product.insert("updatedAt", env.api->stamp());
            return product.value("id").toString();
        };
        const QString productId = setPicture("https://img.example/first.jpg");
        testsupport::runTask(core::Store::instance().sync());
        PlanningTab planning;
        const QJsonObject line{{"variantId", "var-not-in-the-catalog"}, {"productId", productId}};
        QCOMPARE(planning.imageOfLine(line), QStringLiteral("https://img.example/first.jpg"));
        setPicture("https://img.example/second.jpg");
        QTest::qWait(5);
        testsupport::runTask(core::Store::instance().sync());
        QCOMPARE(planning.imageOfLine(line), QStringLiteral("https://img.example/second.jpg"));
    }

    // The most urgent line's card is made with the page that lists it, so
    // that the page's first paint shows it, not a later one.
    void planningCardComesWithThePage()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window);
        screen->setCurrentIndex(2);
        auto* loaded = qobject_cast<PlanningTab*>(screen->tab(2));
        QVERIFY(idle(loaded));
        const QString first = loaded->selectedVariant();
        QVERIFY(!first.isEmpty());

        PlanningTab planning;
        planning.setWindowWidth(1440);
        planning.resize(1440, 836);
        planning.show();
        planning.applyAnswers(loaded->data());
        QCOMPARE(planning.selectedVariant(), first);
        QWidget* detail = planning.scrollArea()->widget()->findChild<QWidget*>(QStringLiteral("planDetail"));
        QVERIFY(detail && detail->isVisible());
        QVERIFY(detail->findChild<QWidget*>(QStringLiteral("createPurchase")));
        // The page is built once: the chosen line's sales come into its card.
        QPointer<QWidget> page = planning.scrollArea()->widget();
        settle(100);
        QCOMPARE(planning.scrollArea()->widget(), page.data());
        QCOMPARE(planning.selectedVariant(), first);
    }

    // A page taller than the window comes with its scroll bar: it is laid
    // out at the width it keeps from its first frame on, not painted once
    // as wide as the window and again a scroll bar narrower.
    void aTallPageHasItsScrollBarFromItsFirstFrame()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window);
        AnTab* overview = screen->tab(0);
        QVERIFY(idle(overview));
        const QHash<QString, QJsonValue> answers = overview->data();
        QScrollArea* area = overview->scrollArea();
        // From a short page (nothing to show) to the tall one.
        overview->applyAnswers({});
        settle(50);
        QVERIFY(!area->verticalScrollBar()->isVisible());
        overview->applyAnswers(answers);
        QVERIFY(area->widget()->height() > area->viewport()->height());
        QVERIFY(area->verticalScrollBar()->isVisible());
        QCOMPARE(area->widget()->width(), area->viewport()->width());
        const int width = area->widget()->width();
        settle(50);
        QCOMPARE(area->widget()->width(), width);
    }

    // A switch back to a loaded tab shows its period control as it was; a
    // period chosen in it is shown by the control that follows.
    void aTabKeepsItsPeriodControlWhileHidden()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window);
        QVERIFY(idle(screen->tab(0)));
        screen->setCurrentIndex(1);
        QVERIFY(idle(screen->tab(1)));
        const QPointer<PeriodMenu> products = qobject_cast<PeriodMenu*>(screen->headerPeriod());
        QVERIFY(products);
        screen->setCurrentIndex(0);
        QVERIFY(products && !products->isVisible());
        QVERIFY(screen->headerPeriod() != products.data());
        screen->setCurrentIndex(1);
        QCOMPARE(screen->headerPeriod(), products.data());
        QVERIFY(products->isVisible());

        products->choose(90);
        QVERIFY(idle(screen->tab(1)));
        auto* shown = qobject_cast<PeriodMenu*>(screen->headerPeriod());
        QVERIFY(shown && shown->isVisible());
        QVERIFY(shown->label().endsWith(core::tr(QStringLiteral("an_p_90d"))));
        QVERIFY(!products);  // the control that showed the old period is gone
        screen->setCurrentIndex(0);
        screen->setCurrentIndex(1);
        QCOMPARE(screen->headerPeriod(), shown);
    }

    void overviewPeriodsMoveAndTheArrowsStopAtToday()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window);
        auto* overview = qobject_cast<OverviewTab*>(screen->tab(0));
        QVERIFY(idle(overview));
        auto* menu = qobject_cast<PeriodMenu*>(screen->headerPeriod());
        QVERIFY(menu);
        QVERIFY(menu->hasPrev());
        QVERIFY(!menu->hasNext());

        overview->choosePeriod("7d");
        QVERIFY(idle(overview));
        env.server.clearLog();
        menu = qobject_cast<PeriodMenu*>(screen->headerPeriod());
        menu->prev();
        QVERIFY(idle(overview));
        const QDate today = QDate::currentDate();
        QCOMPARE(overview->period(), "custom");
        QCOMPARE(overview->customRange()->start, today.addDays(-15));
        QCOMPARE(overview->customRange()->end, today.addDays(-8));
        const auto chart = env.analytics("/analytics/chart");
        QVERIFY(!chart.isEmpty());
        QCOMPARE(chart[0].query.queryItemValue("from", QUrl::FullyDecoded),
                 isoUtc(QDateTime(today.addDays(-15), QTime(0, 0))));
        menu = qobject_cast<PeriodMenu*>(screen->headerPeriod());
        QCOMPARE(menu->label(), fullDate(today.addDays(-15)) + " - " + fullDate(today.addDays(-8)));
        QVERIFY(menu->hasNext());
        menu->next();
        QVERIFY(idle(overview));
        QCOMPARE(overview->customRange()->end, today);
        QVERIFY(!qobject_cast<PeriodMenu*>(screen->headerPeriod())->hasNext());

        // A range moved beyond the picker's year opens it clamped.
        overview->setCustomRange({today.addDays(-800), today.addDays(-790)});
        QVERIFY(idle(overview));
        std::optional<DateRange> offered;
        overview->pickRange = [&](std::optional<DateRange> initial) {
            offered = initial;
            return std::optional<DateRange>();
        };
        overview->choosePeriod("custom");
        QVERIFY(offered);
        QCOMPARE(offered->start, pickerEarliest());
        QCOMPARE(offered->end, pickerEarliest());
    }

    void aSlowOlderAnswerNeverReplacesANewerOne()
    {
        testsupport::FakePlatform platform;
        FakeApiServer server;
        const QString oldFrom = lastDays(30).value("from").toString();
        server.on("GET", "/api/v1/*", FakeReply::json(QJsonArray()));
        server.on("GET", "/api/v1/analytics/overview", [oldFrom](const RecordedRequest& r) {
            const bool old = r.query.queryItemValue("from", QUrl::FullyDecoded) == oldFrom;
            FakeReply reply = FakeReply::json(QJsonObject{{"revenue", old ? 111 : 222}});
            if (old) reply.after(700);
            return reply;
        });
        server.start();
        core::Api::instance().setBaseUrl(server.baseUrl());
        testsupport::runTask(core::Session::instance().signIn(QJsonObject{
            {"token", "t"}, {"user", QJsonObject{{"id", "u1"}, {"role", "owner"}}}, {"org", QJsonObject{{"id", "o-slow"}, {"storeType", "flowers"}}}}));
        testsupport::runTask(core::Offline::instance().clearCache());
        OverviewTab tab;
        tab.setWindowWidth(420);
        tab.resize(420, 800);
        tab.start();
        settle(50);
        tab.choosePeriod("7d");
        QVERIFY(idle(&tab));
        settle(900);  // the old answer arrives now
        QCOMPARE(tab.data().value("overview").toObject().value("revenue").toInt(), 222);
        QCOMPARE(tab.period(), "7d");
        QVERIFY(!tab.loading());
        testsupport::runTask(core::Session::instance().signOut());
    }

    void everyTabAsksForItsPeriods()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window);
        QVERIFY(idle(screen->tab(0)));

        // Products: 90 days at first, all six requests with the previous span.
        screen->setCurrentIndex(1);
        auto* products = qobject_cast<ProductsTab*>(screen->tab(1));
        QVERIFY(idle(products));
        const QVariantMap q90 = lastDays(90), p90 = prevDays(90);
        QCOMPARE(env.analytics("/analytics/abc-full").size(), 2);
        QCOMPARE(env.analytics("/analytics/turnover")[0].query.queryItemValue("from", QUrl::FullyDecoded), q90.value("from").toString());
        QStringList overviewFroms;
        for (const auto& r : env.analytics("/analytics/overview")) overviewFroms << r.query.queryItemValue("from", QUrl::FullyDecoded);
        QVERIFY(overviewFroms.contains(p90.value("from").toString()));
        env.server.clearLog();
        products->setDays(365);
        QVERIFY(idle(products));
        QCOMPARE(env.analytics("/analytics/profit")[0].query.queryItemValue("from", QUrl::FullyDecoded),
                 lastDays(365).value("from").toString());

        // Planning: the defaults, then lead time typed within the debounce.
        screen->setCurrentIndex(2);
        auto* planning = qobject_cast<PlanningTab*>(screen->tab(2));
        QVERIFY(idle(planning));
        auto plan = env.analytics("/analytics/inventory-planning");
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].query.queryItemValue("lookbackDays"), "30");
        QCOMPARE(plan[0].query.queryItemValue("safetyDays"), "3");
        QVERIFY(!plan[0].query.hasQueryItem("leadTimeDays"));
        env.server.clearLog();
        QLineEdit* lead = planning->leadField();
        QElapsedTimer typed;
        typed.start();
        QTest::keyClick(lead, Qt::Key_1);
        QTest::keyClick(lead, Qt::Key_4);
        settle(200);
        // Within the half-second pause nothing is asked (a busy machine may
        // take longer than that over the steps above).
        if (typed.elapsed() < 450) QCOMPARE(env.analytics("/analytics/inventory-planning").size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(env.analytics("/analytics/inventory-planning").size(), 1, 3000);
        QVERIFY(idle(planning));
        plan = env.analytics("/analytics/inventory-planning");
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].query.queryItemValue("leadTimeDays"), "14");
        QVERIFY(!planning->selectedVariant().isEmpty());  // the most urgent line is chosen
        QVERIFY(planning->movementLoads() >= 1);

        // Forecast: months, and on the desktop the 56 days of daily revenue.
        screen->setCurrentIndex(3);
        auto* forecast = qobject_cast<ForecastTab*>(screen->tab(3));
        QVERIFY(idle(forecast));
        QCOMPARE(env.analytics("/analytics/forecast").last().query.queryItemValue("months"), "3");
        QCOMPARE(env.analytics("/analytics/chart").last().query.queryItemValue("from", QUrl::FullyDecoded),
                 lastDays(56).value("from").toString());
        const int loads = forecast->loadsStarted();
        forecast->setHorizon(30);
        settle(100);
        QCOMPARE(forecast->loadsStarted(), loads);  // recomputed without a request

        // Customers: the churn window goes as days.
        screen->setCurrentIndex(4);
        auto* customers = qobject_cast<CustomersTab*>(screen->tab(4));
        QVERIFY(idle(customers));
        customers->setChurnDays(90);
        QVERIFY(idle(customers));
        QCOMPARE(env.analytics("/analytics/churn").last().query.queryItemValue("days"), "90");
        QCOMPARE(env.analytics("/analytics/funnel").last().query.queryItemValue("from", QUrl::FullyDecoded),
                 lastDays(30).value("from").toString());

        // Operations: the range, and on the desktop the order figures.
        screen->setCurrentIndex(5);
        auto* ops = qobject_cast<OperationsTab*>(screen->tab(5));
        QVERIFY(idle(ops));
        const auto stats = env.server.requests("GET", "/api/v1/orders/stats");
        QVERIFY(stats.size() >= 2);
        QCOMPARE(stats[0].query.queryItemValue("deliveryDateFrom", QUrl::FullyDecoded), q90.value("from").toString());
        ops->setDays(30);
        QVERIFY(idle(ops));
        QCOMPARE(env.analytics("/analytics/employees").last().query.queryItemValue("from", QUrl::FullyDecoded),
                 lastDays(30).value("from").toString());

        // Finance: 180 days, and the payment methods on the desktop.
        screen->setCurrentIndex(6);
        auto* finance = qobject_cast<FinanceTab*>(screen->tab(6));
        QVERIFY(idle(finance));
        QCOMPARE(env.analytics("/analytics/pnl").last().query.queryItemValue("from", QUrl::FullyDecoded),
                 lastDays(180).value("from").toString());
        QVERIFY(finance->data().contains("pay"));

        // The header follows the tab: no period for planning, forecast and customers.
        screen->setCurrentIndex(2);
        QVERIFY(!screen->headerPeriod());
        screen->setCurrentIndex(7);
        QVERIFY(!screen->headerPeriod());
        screen->setCurrentIndex(6);
        QVERIFY(screen->headerPeriod());
    }

    // A screen the shell lets go (hidden, then deleted later) in a shown
    // window stays until the window's next repaint has been handled; one
    // deleted in any other way goes at once.
    void letGoScreenGoesAfterTheNextPaint_data()
    {
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("waits");
        QTest::newRow("let go in a shown window") << true << true << true;
        QTest::newRow("deleted while shown") << true << false << false;
        QTest::newRow("window not shown") << false << true << false;
    }
    void letGoScreenGoesAfterTheNextPaint()
    {
        QFETCH(bool, windowShown);
        QFETCH(bool, hidden);
        QFETCH(bool, waits);
        Env env;
        QWidget window;
        window.resize(1440, 900);
        auto* layout = new QVBoxLayout(&window);
        QPointer<AnalyticsScreen> screen = new AnalyticsScreen(std::function<void(const QString&)>());
        layout->addWidget(screen);
        // The page that takes the screen's place, counting its paints.
        struct Page : QWidget {
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        };
        auto* page = new Page;
        layout->addWidget(page);
        if (windowShown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(idle(screen->tab(0)));
        }
        QPointer<AnTab> overview = screen->tab(0);
        if (hidden) screen->hide();
        screen->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!waits) {
            QVERIFY(!screen);
            QVERIFY(!overview);
            return;
        }
        QVERIFY(screen);
        QVERIFY(screen->releasing());
        // The repaint, then the deletion it leaves behind; the page is not
        // painted again for it.
        window.update();
        QCoreApplication::sendPostedEvents();
        const int paints = page->paints;
        QVERIFY(paints > 0);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!screen);
        QVERIFY(!overview);
        settle(AnalyticsScreen::kReleaseWaitMs + 100);
        QCOMPARE(page->paints, paints);
    }

    // A window closed while a let-go screen waits takes it along.
    void letGoScreenGoesWithItsWindow()
    {
        Env env;
        auto window = std::make_unique<QWidget>();
        window->resize(1440, 900);
        auto* layout = new QVBoxLayout(window.get());
        QPointer<AnalyticsScreen> screen = new AnalyticsScreen(std::function<void(const QString&)>());
        layout->addWidget(screen);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        screen->hide();
        screen->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen && screen->releasing());
        window.reset();
        QVERIFY(!screen);
        settle(AnalyticsScreen::kReleaseWaitMs + 100);
    }

    // The custom period and the shop's holiday are asked in routes of the
    // window's navigator: the screen may go while one is open (the session
    // ends and the shell signs out) and nothing waits on it in a nested loop.
    void overviewDialogsOutliveTheScreen()
    {
        Env env;
        kit::Navigator window;
        window.resize(1440, 900);
        QPointer<AnalyticsScreen> screen = new AnalyticsScreen(std::function<void(const QString&)>());
        window.pushRouteNow(new kit::Route(screen));
        window.show();
        auto* overview = qobject_cast<OverviewTab*>(screen->tab(0));
        QVERIFY(idle(overview));

        // A range picked in the kit's picker becomes the period.
        overview->choosePeriod("custom");
        QTRY_VERIFY(window.findChild<kit::DateRangePicker*>());
        auto* picker = window.findChild<kit::DateRangePicker*>();
        const QDate today = QDate::currentDate();
        picker->startCalendar()->setSelectedDate(today.addDays(-3));
        picker->endCalendar()->setSelectedDate(today.addDays(-1));
        picker->doneButton()->click();
        QTRY_COMPARE(overview->period(), "custom");
        QCOMPARE(overview->customRange()->start, today.addDays(-3));
        QCOMPARE(overview->customRange()->end, today.addDays(-1));
        QVERIFY(idle(overview));
        QTRY_VERIFY(!window.findChild<kit::DateRangePicker*>());

        // The holiday's fields are read when "save" is pressed.
        env.server.clearLog();
        kit::detach(overview, overview->addHoliday());
        QTRY_VERIFY(window.findChild<QWidget*>("holidayDialog"));
        QWidget* form = window.findChild<QWidget*>("holidayDialog");
        auto* save = form->findChild<QPushButton*>("holidaySave");
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(form->findChild<QLineEdit*>("holidayName"), " Our day ");
        QTest::keyClicks(form->findChild<QLineEdit*>("holidayDay"), "12");
        QTest::keyClicks(form->findChild<QLineEdit*>("holidayMonth"), "6");
        QTest::keyClicks(form->findChild<QLineEdit*>("holidayNote"), "shop birthday");
        QVERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(env.server.count("POST", "/api/v1/analytics/custom-holidays"), 1);
        QCOMPARE(env.server.requests("POST", "/api/v1/analytics/custom-holidays")[0].json().toObject(),
                 (QJsonObject{{"name", "Our day"}, {"day", 12}, {"month", 6}, {"note", "shop birthday"}}));
        QVERIFY(idle(overview));
        QTRY_VERIFY(!window.findChild<QWidget*>("holidayDialog"));

        // The screen goes while the picker is open, then while the holiday
        // form is open: neither answer reaches it.
        bool pickerOpen = false;
        QTimer::singleShot(300, &window, [&] {
            pickerOpen = window.findChild<kit::DateRangePicker*>() != nullptr;
            delete screen.data();
        });
        overview->choosePeriod("custom");
        QTRY_VERIFY(!screen);
        QVERIFY(pickerOpen);
        window.findChild<kit::DateRangePicker*>()->doneButton()->click();
        settle(100);

        screen = new AnalyticsScreen(std::function<void(const QString&)>());
        window.pushRouteNow(new kit::Route(screen));
        overview = qobject_cast<OverviewTab*>(screen->tab(0));
        QVERIFY(idle(overview));
        env.server.clearLog();
        kit::detach(overview, overview->addHoliday());
        QTRY_VERIFY(window.findChild<QWidget*>("holidayDialog"));
        form = window.findChild<QWidget*>("holidayDialog");
        delete screen.data();
        QTest::keyClicks(form->findChild<QLineEdit*>("holidayName"), "Late");
        QTest::keyClicks(form->findChild<QLineEdit*>("holidayDay"), "1");
        QTest::keyClicks(form->findChild<QLineEdit*>("holidayMonth"), "2");
        form->findChild<QPushButton*>("holidaySave")->click();
        settle(200);
        QCOMPARE(env.server.count("POST", "/api/v1/analytics/custom-holidays"), 0);
    }

    // What was typed into the desktop planning fields survives a failed
    // reload (which replaces the body) and goes with the next request; a plan
    // whose lines have no variant selects none and asks nothing more.
    void planningKeepsItsFieldsAndNeverLoops()
    {
        Env env;
        QWidget window;
        auto* screen = showScreen(window);
        screen->setCurrentIndex(2);
        auto* planning = qobject_cast<PlanningTab*>(screen->tab(2));
        QVERIFY(idle(planning));
        QTest::keyClicks(planning->leadField(), "14");
        planning->safetyField()->selectAll();
        QTest::keyClicks(planning->safetyField(), "5");
        QTRY_VERIFY_WITH_TIMEOUT(env.analytics("/analytics/inventory-planning").last().query.queryItemValue("leadTimeDays") == "14", 3000);
        QVERIFY(idle(planning));

        // Another window that the server cannot answer (and no copy of it
        // was kept): the error stands where the body was.
        env.overrides.insert("GET /analytics/inventory-planning", [](const RecordedRequest&) { return FakeReply::error(500, "down"); });
        planning->setLookback(60);
        QVERIFY(idle(planning));
        QVERIFY(planning->data().isEmpty());
        env.overrides.remove("GET /analytics/inventory-planning");
        env.server.clearLog();
        planning->setLookback(90);
        QVERIFY(idle(planning));
        const auto plan = env.analytics("/analytics/inventory-planning");
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].query.queryItemValue("lookbackDays"), "90");
        QCOMPARE(plan[0].query.queryItemValue("leadTimeDays"), "14");
        QCOMPARE(plan[0].query.queryItemValue("safetyDays"), "5");
        QCOMPARE(planning->leadField()->text(), "14");
        QCOMPARE(planning->safetyField()->text(), "5");

        QJsonArray lines;
        for (const char* name : {"Rose", "Tulip"})
            lines.append(QJsonObject{{"productId", "p-" + QString::fromLatin1(name)}, {"name", name}, {"stock", 1}, {"daysUntilStockout", 2}});
        env.overrides.insert("GET /analytics/inventory-planning", [lines](const RecordedRequest&) {
            return FakeReply::json(QJsonObject{{"items", lines}, {"params", QJsonObject{{"leadTimeDays", 7}}}});
        });
        delete screen;
        testsupport::runTask(core::Offline::instance().clearCache());
        auto* fresh = new AnalyticsScreen(std::function<void(const QString&)>(), &window);
        fresh->resize(1440, 900);
        fresh->show();
        fresh->setCurrentIndex(2);
        auto* bare = qobject_cast<PlanningTab*>(fresh->tab(2));
        QVERIFY(idle(bare));
        env.server.clearLog();
        const int loads = bare->movementLoads();
        settle(500);
        QCOMPARE(bare->movementLoads(), loads);
        int unnamed = 0;
        for (const auto& r : env.server.requests("GET", "/api/v1/inventory/movements"))
            if (r.query.queryItemValue("variantId").isEmpty()) ++unnamed;
        QCOMPARE(unnamed, 0);
    }

    void operationsNewOrderOpensTheTill()
    {
        Env env;
        QStringList opened;
        QWidget window;
        window.resize(1440, 900);
        auto* screen = new AnalyticsScreen([&](const QString& key) { opened << key; }, &window);
        screen->resize(1440, 900);
        window.show();
        screen->setCurrentIndex(5);
        auto* ops = qobject_cast<OperationsTab*>(screen->tab(5));
        QVERIFY(idle(ops));
        auto* button = ops->findChild<QAbstractButton*>("newOrder");
        QVERIFY(button);
        button->click();
        QCOMPARE(opened, QStringList{"till"});
        // The heat map keeps its selection across a reload, shown with the
        // figures of the new period.
        QJsonObject busy;
        for (const QJsonObject& c : asList(asMap(ops->data().value("ops")).value("heatmap").toObject().value("cells")))
            if (c.value("count").toDouble() > 0) busy = c;
        QVERIFY(!busy.isEmpty());
        const int dow = busy.value("dow").toInt(), hour = busy.value("hour").toInt();
        ops->selectCell(dow, hour);
        ops->setDays(365);
        QVERIFY(idle(ops));
        QCOMPARE(ops->selectedCell().value_or(QPair<int, int>(-1, -1)), (QPair<int, int>(dow, hour)));
        int orders = -1;  // the cell's orders in the year, as the server counts them
        for (const QJsonObject& c : asList(asMap(ops->data().value("ops")).value("heatmap").toObject().value("cells")))
            if (c.value("dow").toInt() == dow && c.value("hour").toInt() == hour) orders = c.value("count").toInt();
        QVERIFY(orders > busy.value("count").toInt());  // a year holds more than a month
        auto* shown = ops->findChild<ClampText*>("heatSelection");
        QVERIFY(shown);
        QVERIFY2(shown->text().startsWith(dowLabel(dow) + " " + hourLabel(hour) + " · " + QString::number(orders) + " " +
                                          core::tr(QStringLiteral("an_cell_orders")) + " · "),
                 qPrintable(shown->text()));
    }

    // Texts painted by hand keep the side they were placed on when the
    // application runs right to left, as the program sets it for Arabic.
    void handPaintedTextsRightToLeft()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
        // The first and last pixel columns of dark text within the rows.
        const auto ink = [](QWidget* w, int top, int bottom) {
            const QImage image = w->grab().toImage();
            int lo = image.width(), hi = -1;
            for (int y = top; y < std::min(bottom, image.height()); ++y)
                for (int x = 2; x < image.width() - 2; ++x)
                    if (qGray(image.pixel(x, y)) < 150) {
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
            return QPair<int, int>(lo, hi);
        };

        Kpi tile(Kpi::Spec{QStringLiteral("ab"), QStringLiteral("12"), std::nullopt, false, std::nullopt, QString()});
        QCOMPARE(tile.layoutDirection(), Qt::RightToLeft);
        tile.resize(260, 110);
        auto columns = ink(&tile, 0, 110);
        QVERIFY2(columns.first > 130 && columns.second > 260 - 30, qPrintable(QString::number(columns.first)));

        Bars bars({Bars::Row{QStringLiteral("ab"), QStringLiteral("12"), 5}}, false);
        bars.resize(300, bars.heightForWidth(300));
        columns = ink(&bars, 5, 25);
        QVERIFY2(columns.second >= 300 - 12, qPrintable(QString::number(columns.second)));

        std::unique_ptr<QWidget> button(style::boxButton(QStringLiteral("ab"), 0xE063, false, {}));
        button->setFixedWidth(300);
        button->resize(300, 44);
        columns = ink(button.get(), 4, 40);
        QVERIFY2(columns.first > 150, qPrintable(QString::number(columns.first)));
    }

    // Hand-painted figures in a narrow column show their whole texts: a bar's
    // label goes above its figure, a chart's readout and a tile's note take
    // further lines.
    void handPaintedTextsNarrow()
    {
        const QString longLabel = QStringLiteral("Online storefront · 98");
        const QString longNote = QStringLiteral("Revenue - Cost of goods sold");
        const QString readout = QStringLiteral("December 2026 · 229 985 720 UZS · 1 204 orders");
        struct Case {
            const char* name;
            std::function<QWidget*()> make;
        };
        const QList<Case> cases{
            {"bars", [&] { return new Bars({Bars::Row{longLabel, QStringLiteral("31 351 000 UZS  12%"), 5}}, true); }},
            {"chart readout",
             [&] {
                 AnChart::Spec spec;
                 spec.labels = {QStringLiteral("Nov"), QStringLiteral("Dec")};
                 spec.series = {ChartSeries{QStringLiteral("Revenue"), {1, 2}, QColor(Qt::blue)}};
                 spec.tip = [readout](int) { return readout; };
                 return new AnChart(spec);
             }},
            {"tile note",
             [&] {
                 auto* tile = new Kpi(Kpi::Spec{QStringLiteral("Net profit"), QStringLiteral("12 000 UZS"), std::nullopt,
                                                false, std::nullopt, longNote});
                 tile->setFixedHeight(120);
                 return tile;
             }},
        };
        QStringList failures;
        for (const Case& c : cases) {
            QWidget host;
            auto* layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(c.make());
            layout->addStretch(1);
            host.setFixedWidth(180);
            host.resize(180, 400);
            host.show();
            settle(20);
            const QStringList problems = testsupport::fitProblems(&host);
            if (!problems.isEmpty()) failures << QString::fromLatin1(c.name) + ": " + problems.join("; ");
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // Every number a hand-painted text holds reads in its order in Arabic as
    // in English: its digit groups, its sign and its percent, whatever the
    // words around it (a right-to-left line once painted "000 250 1",
    // "1-" and "15.8%+").
    void numbersReadInOrder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("lang");
        for (const char* kind : {"table row", "narrow table", "clamped text", "bars", "funnel", "tile", "pill", "badge"})
            for (const char* lang : {"en", "ar"}) QTest::addRow("%s %s", kind, lang) << QString::fromLatin1(kind) << QString::fromLatin1(lang);
    }
    void numbersReadInOrder()
    {
        QFETCH(QString, kind);
        QFETCH(QString, lang);
        const bool ar = lang == "ar";
        testsupport::setScreenLanguage(lang);
        const auto restore = qScopeGuard([] { testsupport::setScreenLanguage("ru"); });
        const QString word = ar ? QStringLiteral("الورود") : QStringLiteral("Roses");
        const QString pieces = ar ? QStringLiteral("قطعة") : QStringLiteral("pcs");
        const QString minus = QStringLiteral("\u22121");
        // What each kind is given, and the widget that paints it.
        QStringList given;
        std::unique_ptr<QWidget> made;
        QWidget* painter = nullptr;
        if (kind == "table row" || kind == "narrow table") {
            const bool wide = kind == "table row";
            given = {word, QStringLiteral("1 250 000"), QStringLiteral("2 438 ") + pieces, minus, QStringLiteral("+15.8%")};
            made.reset(new AnTable({word, word, word, word, word},
                                   {AnRow{{given[0], AnCell::styled(given[1], 600, QColor(Qt::darkGreen)), given[2], given[3], given[4]}, {}, {}}},
                                   {3, 2, 2, 1, 1}, wide));
            made->resize(wide ? 900 : 360, made->sizeHint().height());
        } else if (kind == "clamped text") {
            given = {word + QStringLiteral(" 1 250 000 · 2 438 ") + pieces + QStringLiteral(" · ") + minus + QStringLiteral(" · +15.8%")};
            made.reset(new ClampText(given[0], 14, 400, style::ink(), 2));
            made->resize(600, 40);
        } else if (kind == "bars" || kind == "funnel") {
            // A share row, and a step of the overview's funnel: count and share of the whole.
            given = kind == "bars" ? QStringList{word, QStringLiteral("2 438 ") + pieces + QStringLiteral("  ") + minus + QLatin1Char('%')}
                                   : QStringList{word, QStringLiteral("1 250 000 (+15.8%)")};
            made.reset(new Bars({Bars::Row{given[0], given[1], 5}}, kind == "bars"));
            made->resize(400, static_cast<Bars*>(made.get())->heightForWidth(400));
        } else if (kind == "tile") {
            given = {word, QStringLiteral("1 250 000"), QStringLiteral("+15.8%"), QStringLiteral("2 438 ") + pieces + QStringLiteral(" · ") + minus};
            made.reset(new Kpi(Kpi::Spec{given[0], given[1], 15.8, true, std::nullopt, given[3]}));
            made->resize(320, 150);
        } else if (kind == "pill") {
            given = {minus + QLatin1Char('%')};
            made.reset(style::pill(given[0], 2, 0xE190));
            made->resize(made->sizeHint());
        } else {
            given = {QStringLiteral("\u00D72 438")};
            made.reset(badge(given[0], QColor(Qt::blue)));
            made->resize(made->sizeHint());
        }
        made->show();
        QVERIFY(QTest::qWaitForWindowExposed(made.get()));
        painter = made.get();
        if (auto* table = qobject_cast<AnTable*>(made.get())) {
            table->makeVisibleRows();
            painter = table->rowWidget(0);
            QVERIFY(painter);
        }
        QCOMPARE(painter->layoutDirection(), ar ? Qt::RightToLeft : Qt::LeftToRight);
        // A narrow table shows its cells as views of their own.
        QList<QWidget*> painters{painter};
        for (QWidget* child : painter->findChildren<QWidget*>())
            if (child->isVisibleTo(painter)) painters << child;
        QStringList lines;
        for (QWidget* w : std::as_const(painters)) lines << testsupport::paintedLines(w);
        QStringList numbers, problems;
        for (const QString& text : std::as_const(given)) {
            numbers << testsupport::numbersIn(text);
            problems << testsupport::numbersOutOfOrder(lines, text);
        }
        QVERIFY2(!numbers.isEmpty(), qPrintable(given.join(" / ")));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ") + " not in " + lines.join(" / ")));
    }

    // Every analytics tab of the demo shop in Arabic, beside the open menu:
    // the numbers its tables, bars, tiles, pills and lines paint read in
    // their order.
    void numbersReadInOrderOnEveryTab_data()
    {
        QTest::addColumn<int>("tab");
        const QStringList keys = AnalyticsScreen::tabKeys();
        for (int i = 0; i < 7; ++i) QTest::newRow(qPrintable(keys[i])) << i;  // the AI tab is the reports' own
    }
    void numbersReadInOrderOnEveryTab()
    {
        QFETCH(int, tab);
        Env env;
        testsupport::setScreenLanguage("ar");
        const auto restore = qScopeGuard([] { testsupport::setScreenLanguage("ru"); });
        auto* screen = new AnalyticsScreen(std::function<void(const QString&)>());
        testsupport::BesideMenuHost host(screen, 1280, 900);
        screen->setCurrentIndex(tab);
        AnTab* page = screen->tab(tab);
        QVERIFY(idle(page));
        QVERIFY(!page->data().isEmpty());
        settle(50);
        const QStringList problems = numbersOutOfOrderOn(page->scrollArea()->widget());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::newRow("ru wide") << "ru" << 1400;
        QTest::newRow("ru narrow") << "ru" << 420;
        QTest::newRow("ar wide") << "ar" << 1400;
        QTest::newRow("ar narrow") << "ar" << 420;
    }
    void pictures()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        core::setUiLanguage(lang);
        Env env;
        core::setUiLanguage(lang);
        // The program sets the application's direction for Arabic.
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
        QWidget window;
        window.resize(width, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new AnalyticsScreen(std::function<void(const QString&)>());
        layout->addWidget(screen);
        window.show();
        const QStringList keys = AnalyticsScreen::tabKeys();
        for (int i = 0; i < 7; ++i) {
            screen->setCurrentIndex(i);
            AnTab* tab = screen->tab(i);
            QVERIFY(idle(tab));
            QVERIFY2(tab->error().isEmpty(), qPrintable(tab->error()));
            QVERIFY2(!tab->data().isEmpty(), qPrintable(keys[i]));
            const QStringList raw = rawKeys(screen);
            QVERIFY2(raw.isEmpty(), qPrintable(keys[i] + ": " + raw.join(", ")));
            // The whole page, as tall as its content.
            QWidget* page = tab->scrollArea()->widget();
            const int height = std::max(900, page->sizeHint().height() + 120);
            window.resize(width, std::min(height, 6000));
            settle(50);
            const QString name = QStringLiteral("analytics_%1_%2_%3").arg(keys[i], width >= 1000 ? "wide" : "narrow", lang);
            QVERIFY(!testsupport::grabToPng(&window, name).isEmpty());
            window.resize(width, 900);
            settle(20);
        }
        if (lang == "ar") QCOMPARE(screen->tab(0)->layoutDirection(), Qt::RightToLeft);
        QVERIFY(texts(screen->tab(0)).contains(core::tr("an_chart_hourly")));
        core::setUiLanguage("ru");
    }

    // Entered from the menu, and again after a language change (the shell
    // builds the screen anew): the overview shows its loading state at once
    // and then its figures, without a visit to another tab.
    void overviewLoadsOnArrival_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 420;
    }
    void overviewLoadsOnArrival()
    {
        QFETCH(int, width);
        Env env;
        analytics::registerFeature();
        core::Session::instance().setLang(QStringLiteral("en"));
        const auto restore = qScopeGuard([] {
            core::Session::instance().setLang(QStringLiteral("ru"));
            QApplication::setLayoutDirection(Qt::LeftToRight);
        });
        shelltest::RootWindow app(width, 900);
        shell::HomeShell* shell = app.shell();
        QVERIFY(shell);
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            if (lang != core::Session::instance().lang()) {
                QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
                core::Session::instance().setLang(lang);
            }
            // The tabs settle first (the shifts tab comes with the shop's
            // settings, and the selection keeps its position).
            QTRY_VERIFY(shell->visibleKeys().contains(QStringLiteral("analytics")) && shell->visibleKeys().contains(QStringLiteral("shifts")));
            shell->selectTab(QStringLiteral("analytics"));
            QCoreApplication::processEvents();
            auto* screen = qobject_cast<AnalyticsScreen*>(shell->page());
            QVERIFY(screen);
            AnTab* overview = screen->tab(0);
            QVERIFY(overview);
            const auto shows = [overview](const char* name) {
                QWidget* w = overview->scrollArea()->widget() ? overview->scrollArea()->widget()->findChild<QWidget*>(name) : nullptr;
                return w && w->isVisible();
            };
            QVERIFY2(overview->loading() ? shows("anBusy") || shows("anProgress") : !overview->data().isEmpty(), qPrintable(lang));
            // The shell may build its page again meanwhile (a background
            // check found newer data): the overview shown now fills.
            const auto shownOverview = [shell]() -> AnTab* {
                auto* now = qobject_cast<AnalyticsScreen*>(shell->page());
                return now ? now->tab(0) : nullptr;
            };
            QTRY_VERIFY2(shownOverview() && !shownOverview()->loading() && shownOverview()->isVisible()
                             && texts(shownOverview()).contains(core::tr("an_chart_hourly")),
                         qPrintable(lang));
            QVERIFY(shownOverview()->scrollArea()->widget()->isVisible());
            QVERIFY(shownOverview()->scrollArea()->widget()->height() > 900);
            QVERIFY(!testsupport::grabToPng(app.window.get(), QStringLiteral("analytics_arrival_%1_%2").arg(lang).arg(width)).isEmpty());
            // The products tab in the same room (the best five's bars).
            QPointer<AnalyticsScreen> now = qobject_cast<AnalyticsScreen*>(shell->page());
            now->setCurrentIndex(1);
            QPointer<AnTab> products = now->tab(1);
            QTRY_VERIFY(!products || (!products->loading() && !products->data().isEmpty()));
            QVERIFY(products);
            QVERIFY(!testsupport::grabToPng(app.window.get(), QStringLiteral("analytics_products_in_shell_%1_%2").arg(lang).arg(width)).isEmpty());
            shell->selectTab(QStringLiteral("till"));
        }
    }

    // The desktop tab chips stand on one line that scrolls sideways: beside
    // the open menu of a narrow desktop window, every chip is scrolled into
    // view by the wheel, painted where it stands, and opens its tab.
    void everyTabChipCanBeReached_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* lang : {"ru", "en", "ar"})
            for (const int width : {1100, 1280})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(lang)).arg(width))) << QString::fromLatin1(lang) << width;
    }
    void everyTabChipCanBeReached()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        Env env;
        analytics::registerFeature();
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        core::Session::instance().setLang(lang);
        const auto restore = qScopeGuard([] {
            core::Session::instance().setLang(QStringLiteral("ru"));
            core::setUiLanguage(QStringLiteral("ru"));
            QApplication::setLayoutDirection(Qt::LeftToRight);
        });
        shelltest::RootWindow app(width, 800);
        shell::HomeShell* shell = app.shell();
        QVERIFY(shell);
        QVERIFY(!shell->collapsed());
        QTRY_VERIFY(shell->visibleKeys().contains(QStringLiteral("analytics")));
        shell->selectTab(QStringLiteral("analytics"));
        QCoreApplication::processEvents();
        // The shell may build its page again meanwhile (a background check
        // found newer data): each step looks at the screen shown then.
        AnalyticsScreen* screen = nullptr;
        QAbstractScrollArea* strip = nullptr;
        QList<kit::KitChip*> chips;
        const auto look = [&] {
            screen = qobject_cast<AnalyticsScreen*>(shell->page());
            QWidget* header = screen ? screen->findChild<QWidget*>(QStringLiteral("analyticsPcHeader")) : nullptr;
            strip = header ? header->findChild<QAbstractScrollArea*>() : nullptr;
            chips = strip ? strip->findChildren<kit::KitChip*>() : QList<kit::KitChip*>();
            return screen && screen->isPcLayout() && chips.size() == AnalyticsScreen::tabKeys().size();
        };
        QVERIFY(look());
        QWidget* window = app.window.get();
        const auto inView = [&](int i) {
            if (!look()) return false;
            const QRect at(chips[i]->mapTo(strip->viewport(), QPoint()), chips[i]->size());
            return chips[i]->isVisible() && strip->viewport()->rect().contains(at);
        };
        for (int i = 0; i < AnalyticsScreen::tabKeys().size(); ++i) {
            // Wheel turns towards the end of the line, as a reader would.
            for (int turn = 0; turn < 40 && !inView(i); ++turn) {
                const QPointF at = QPointF(strip->viewport()->rect().center());
                QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(strip->viewport(), &wheel);
                QCoreApplication::processEvents();
            }
            QVERIFY2(inView(i), qPrintable(QString::number(i)));
            kit::KitChip* chip = chips[i];
            const QString name = QStringLiteral("%1 (%2)").arg(chip->label()).arg(i);
            QVERIFY2(window->childAt(chip->mapTo(window, chip->rect().center())) == chip, qPrintable(name));
            QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
            QTRY_VERIFY2(look() && screen->currentIndex() == i, qPrintable(name));
            QVERIFY2(chips[i]->isSelected(), qPrintable(name));
            QVERIFY2(inView(i), qPrintable(name));
            QWidget* page = i < 7 ? static_cast<QWidget*>(screen->tab(i)) : screen->aiPage();
            QTRY_VERIFY2(page && page->isVisible(), qPrintable(name));
        }
        // A switch made elsewhere (a notification opens the first tab) brings
        // its chip back into view.
        QVERIFY(look());
        screen->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(inView(0));

        // The screen alone in the room the menu leaves, scrolled to its end.
        core::setUiLanguage(lang);
        QWidget room;
        room.resize(width, 300);
        auto* line = new QHBoxLayout(&room);
        line->setContentsMargins(0, 0, 0, 0);
        auto* menu = new QWidget;
        menu->setFixedWidth(240);
        line->addWidget(menu);
        auto* alone = new AnalyticsScreen(std::function<void(const QString&)>());
        line->addWidget(alone, 1);
        room.show();
        alone->setCurrentIndex(7);
        QVERIFY(!testsupport::grabToPng(&room, QStringLiteral("analytics_tab_chips_%1_%2").arg(lang).arg(width)).isEmpty());
    }

    // The operations tab's four figures, in the room the shell leaves at
    // 1400: every label shows on its line whole.
    void operationsFiguresShowTheirLabels_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"en", "ru", "ar"}) QTest::newRow(lang) << lang;
    }
    void operationsFiguresShowTheirLabels()
    {
        QFETCH(QString, lang);
        Env env;
        core::setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        const auto restore = qScopeGuard([] {
            core::setUiLanguage("ru");
            QApplication::setLayoutDirection(Qt::LeftToRight);
        });
        QWidget window;
        window.resize(1400 - 232, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new AnalyticsScreen(std::function<void(const QString&)>());
        layout->addWidget(screen);
        window.show();
        screen->setCurrentIndex(5);
        AnTab* operations = screen->tab(5);
        QVERIFY(idle(operations));
        QVERIFY(!operations->data().isEmpty());
        settle(50);
        QVERIFY(!testsupport::grabToPng(&window, "analytics_operations_1400_" + lang).isEmpty());
        int labels = 0;
        for (const char* key : {"v4_orders_n", "an_col_receipts", "an_kpi_aov", "v4_cancels"})
            for (ClampText* label : operations->findChildren<ClampText*>())
                if (label->isVisible() && label->text() == core::tr(key)) {
                    ++labels;
                    QVERIFY2(label->width() >= label->sizeHint().width() - 1,
                             qPrintable(QStringLiteral("%1: %2 of %3").arg(label->text()).arg(label->width()).arg(label->sizeHint().width())));
                }
        QVERIFY(labels >= 4);

        // The weekday names have their own column: a click on the longest
        // name selects no hour of the grid.
        auto* grid = operations->findChild<QWidget*>("heatGrid");
        QVERIFY(grid);
        const QFontMetricsF fm(analytics::style::font(12, 400));
        qreal longest = 0;
        for (int d = 1; d <= 7; ++d) longest = std::max(longest, fm.horizontalAdvance(analytics::dowLabel(d)));
        QCOMPARE(operations->findChild<ClampText*>("heatSelection")->text(), core::tr("an_heat_tap"));
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(int(longest) - 1, 18 + 12));
        settle(20);
        QCOMPARE(operations->findChild<ClampText*>("heatSelection")->text(), core::tr("an_heat_tap"));
    }

    // The figure cards beside the open menu, at the widths where the cards
    // are narrowest for their figures: every figure is drawn whole inside
    // its card (shrunk, never cut or elided), its digits in their order,
    // whatever the language and reading direction.
    void figuresStayWhole_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        const QList<QPair<const char*, int>> tabs{{"overview", 0}, {"operations", 5}, {"finance", 6}};
        for (const auto& [name, index] : tabs)
            for (const char* lang : {"en", "ru", "ar"})
                for (int width : {1100, 1280})
                    QTest::addRow("%s %s %d", name, lang, width) << index << QString::fromLatin1(lang) << width;
    }
    void figuresStayWhole()
    {
        QFETCH(int, tab);
        QFETCH(QString, lang);
        QFETCH(int, width);
        Env env;
        testsupport::setScreenLanguage(lang);
        const auto restore = qScopeGuard([] { testsupport::setScreenLanguage("ru"); });
        auto* screen = new AnalyticsScreen(std::function<void(const QString&)>());
        testsupport::BesideMenuHost host(screen, width, 900);
        screen->setCurrentIndex(tab);
        AnTab* page = screen->tab(tab);
        QVERIFY(idle(page));
        QVERIFY(!page->data().isEmpty());
        settle(50);
        // A table's cells are not figures; a tile tells its value.
        const auto figureText = [](const QWidget* w) -> std::optional<QString> {
            if (qobject_cast<const AnTableRow*>(w)) return std::nullopt;
            if (const auto* kpi = qobject_cast<const Kpi*>(w)) return kpi->spec().value;
            return QString();
        };
        int figures = 0;
        const QStringList problems = testsupport::figureProblems(page, figureText, &figures);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        QVERIFY2(figures >= 3, qPrintable(QString::number(figures)));
        if (lang == "ar" || width == 1280)
            QVERIFY(host.window->grab().save(QDir(testsupport::screensDir())
                                                 .filePath(QStringLiteral("analytics_figures_%1_%2_%3.png")
                                                               .arg(AnalyticsScreen::tabKeys().value(tab), lang)
                                                               .arg(width))));
    }

    // A segment with customers opens its sheet; an entry closes the sheet and
    // opens the customer's card; an empty segment does not react.
    void segmentSheetOpensTheCustomer()
    {
        Env env;
        kit::Navigator window;
        window.resize(1440, 900);
        auto* screen = new AnalyticsScreen(std::function<void(const QString&)>());
        window.pushRouteNow(new kit::Route(screen));
        window.show();
        AnTab* overview = screen->tab(0);
        QVERIFY(idle(overview));
        settle(50);
        const auto tiles = overview->findChildren<QWidget*>(QStringLiteral("segmentTile"));
        QCOMPARE(tiles.size(), 5);
        const auto rfm = testsupport::runTask(core::Api::instance().get(QStringLiteral("/analytics/rfm"))).toObject();
        const QStringList order{"champions", "loyal", "atRisk", "newCustomers", "hibernating"};
        int opened = -1;
        for (int i = 0; i < order.size(); ++i) {
            const int count = rfm.value("counts").toObject().value(order[i]).toInt();
            QCOMPARE(tiles[i]->cursor().shape() == Qt::PointingHandCursor, count != 0);
            if (count == 0) {
                QTest::mouseClick(tiles[i], Qt::LeftButton);
                settle(50);
                QCOMPARE(window.depth(), 1);
            } else if (opened < 0 && rfm.value(order[i]).toArray().size() > 0) {
                opened = i;
            }
        }
        QVERIFY(opened >= 0);
        const QJsonArray customers = rfm.value(order[opened]).toArray();
        QTest::mouseClick(tiles[opened], Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget*>(QStringLiteral("segmentSheet")));
        QWidget* sheet = window.findChild<QWidget*>(QStringLiteral("segmentSheet"));
        settle(100);
        QCOMPARE(sheet->findChildren<QWidget*>(QStringLiteral("segmentEntry")).size(), customers.size());
        QVERIFY(texts(sheet).contains(core::tr(order[opened] == "champions" ? "an_rfm_champions"
                                               : order[opened] == "loyal"   ? "an_rfm_loyal"
                                               : order[opened] == "atRisk"  ? "an_rfm_at_risk"
                                               : order[opened] == "newCustomers" ? "an_rfm_new"
                                                                                  : "an_rfm_sleeping")
                                      + " · " + QString::number(customers.size()) + " " + core::tr("an_customers_word")));
        QVERIFY(!testsupport::grabToPng(&window, "analytics_segment_sheet").isEmpty());
        auto* first = sheet->findChildren<QWidget*>(QStringLiteral("segmentEntry")).first()->findChild<ClampText*>();
        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_VERIFY(!window.findChild<QWidget*>(QStringLiteral("segmentSheet")));
        QTRY_COMPARE(window.depth(), 2);
        auto* card = window.findChild<customers::CustomerScreen*>();
        QVERIFY(card);
        const QString id = customers.first().toObject().value("customerId").toString();
        QTRY_VERIFY(!env.server.requests("GET", "/api/v1/customers/" + id).isEmpty());
    }

    void holidaysWrittenOfflineShowAtOnce()
    {
        testsupport::FakePlatform platform;
        FakeApiServer server;
        server.on("GET", "/api/v1/*", FakeReply::json(QJsonArray()));
        server.on("GET", "/api/v1/analytics/uz-calendar",
                  FakeReply::json(QJsonArray{QJsonObject{{"id", "h1"}, {"name", "Navruz"}, {"daysUntil", 40}, {"custom", false}}}));
        server.on("POST", "/api/v1/analytics/custom-holidays", FakeReply::close());
        server.on("DELETE", "/api/v1/analytics/custom-holidays/*", FakeReply::close());
        server.start();
        core::Api::instance().setBaseUrl(server.baseUrl());
        testsupport::runTask(core::Session::instance().signIn(QJsonObject{
            {"token", "t"}, {"user", QJsonObject{{"id", "u1"}, {"role", "owner"}}}, {"org", QJsonObject{{"id", "o-cal"}, {"storeType", "flowers"}}}}));
        testsupport::runTask(core::Offline::instance().clearCache());
        OverviewTab tab;
        tab.setWindowWidth(420);
        tab.resize(420, 900);
        tab.start();
        QVERIFY(idle(&tab));
        tab.askHoliday = [] { return holidayOf("Our day", "12", "6", {}); };
        testsupport::runTask(tab.addHoliday());
        auto list = tab.holidayList();
        QCOMPARE(list.size(), 2);
        QJsonObject ours;
        for (const auto& h : list)
            if (h.value("name").toString() == "Our day") ours = h;
        QVERIFY(ours.value("_queued").toBool());
        QVERIFY(ours.value("custom").toBool());
        QVERIFY(ours.value("id").toString().startsWith("local-"));
        QCOMPARE(ours.value("daysUntil").toInt(), daysUntil(6, 12));
        QVERIFY(texts(&tab).contains(core::tr("an_queued")));
        testsupport::runTask(tab.deleteHoliday(ours.value("id").toString()));
        QCOMPARE(tab.holidayList().size(), 1);
        testsupport::runTask(core::Session::instance().signOut());
    }

    void staleChartPickCountsAsNone()
    {
        int lastAsked = -1;
        AnChart::Spec spec;
        spec.labels = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        spec.series = {ChartSeries{"s", {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}, Qt::blue}};
        spec.tipOnTap = true;
        spec.tip = [&](int i) {
            lastAsked = i;
            return QString::number(i);
        };
        AnChart chart(spec);
        chart.resize(456, 300);
        chart.pickAt(456);
        QCOMPARE(chart.readout(), "9");
        lastAsked = -1;
        spec.labels = spec.labels.mid(0, 5);
        chart.setSpec(spec);
        QCOMPARE(chart.picked(), std::nullopt);
        QCOMPARE(chart.shownIndex(), 4);
        QCOMPARE(chart.readout(), QString());  // tip on tap: no pick, no readout
        QImage image(456, 300, QImage::Format_ARGB32);
        chart.render(&image);
        QCOMPARE(lastAsked, -1);  // nothing picked: no tip is asked for
        chart.pickAt(456);
        chart.render(&image);
        QCOMPARE(lastAsked, 4);   // the last of the new labels, never the stale 9
    }

    // The band, the area under a line and the line land where the values put
    // them, whatever the painter's offset and the device's pixel ratio.
    void chartFillsLandOnTheirValues_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("plain") << 1.0 << QPointF();
        QTest::newRow("moved") << 1.0 << QPointF(37, 23);
        QTest::newRow("double density, moved") << 2.0 << QPointF(13, 7);
        QTest::newRow("fractional ratio, moved") << 1.5 << QPointF(13, 7);
    }
    void chartFillsLandOnTheirValues()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPointF, offset);
        const QColor blue(0x25, 0x63, 0xEB);
        AnChart::Spec spec;
        spec.kind = ChartKind::Line;
        spec.height = 260;
        ChartSeries low{"low", {}, blue, false, true};
        for (int i = 0; i < 40; ++i) {
            spec.labels << QString::number(i);
            low.values << 2.0;
            spec.band << BandPair(QPair<double, double>(3, 4));
        }
        spec.series = {low};
        // The range is [0, 4]: the band spans the top quarter of the drawing
        // area, the line its middle, the area its lower half.
        const QSizeF size(600, 260);
        const qreal m = size.height() - chart::kBottom;
        QImage image((QSizeF(offset.x() + size.width(), offset.y() + size.height()) * ratio).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(offset);
            AnChart::paintPlot(p, QRectF(QPointF(), size), spec, 0, QFont());
        }
        const auto at = [&](qreal y) { return image.pixelColor(((offset + QPointF(330, y)) * ratio).toPoint()); };
        const auto over = [](const QColor& c, qreal alpha) {
            return QColor(int(std::lround(255 + (c.red() - 255) * alpha)), int(std::lround(255 + (c.green() - 255) * alpha)),
                          int(std::lround(255 + (c.blue() - 255) * alpha)));
        };
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
        };
        const QColor band = at(m / 8), gap = at(3 * m / 8), line = at(m / 2), area = at(3 * m / 4);
        QVERIFY2(near(band, over(blue, 31 / 255.0)), qPrintable(band.name()));
        QCOMPARE(gap, QColor(Qt::white));
        QVERIFY2(near(line, blue), qPrintable(line.name()));
        QVERIFY2(near(area, over(blue, 0.14)), qPrintable(area.name()));
        // Nothing spills above the plot or left of the drawing area.
        if (offset.y() > 0) QCOMPARE(at(-2), QColor(Qt::white));
        QCOMPARE(image.pixelColor(((offset + QPointF(chart::kLeft - 3, 3 * m / 4)) * ratio).toPoint()), QColor(Qt::white));
    }

    // A dashed line is 6 on and 4 off from its start, and the rhythm runs on
    // through its points rather than starting again at each.
    void dashedLineKeepsItsRhythmThroughItsPoints()
    {
        AnChart::Spec spec;
        spec.kind = ChartKind::Line;
        spec.height = 100;
        spec.labels = {"a", "b", "c"};
        // The middle point lies 203 along the line, in the middle of a dash.
        spec.series = {ChartSeries{"top", {4.0, 4.0, 4.0}, Qt::black}, ChartSeries{"dashed", {2.0, 2.0, 2.0}, Qt::blue, true}};
        const qreal width = chart::kLeft + 406, y = (100 - chart::kBottom) / 2;
        QImage image(int(width), 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            AnChart::paintPlot(p, QRectF(0, 0, width, 100), spec, -1, QFont());
        }
        QString wrong;
        for (int x = int(chart::kLeft); x < int(width) - 1; ++x) {
            const qreal phase = std::fmod(x + 0.5 - chart::kLeft, 10);
            if (std::abs(phase - 6) < 1 || phase < 1 || phase > 9) continue;  // edges of a dash
            const bool on = qBlue(image.pixel(x, int(y))) > 200 && qRed(image.pixel(x, int(y))) < 60;
            if (on != (phase < 6)) wrong += QString::number(x) + ' ';
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A line bends round: the outside of a sharp bend is filled as a round
    // join fills it, without a notch between the two pieces.
    void sharpBendIsRound()
    {
        AnChart::Spec spec;
        spec.kind = ChartKind::Line;
        spec.height = 100;
        spec.labels = {"", "", ""};
        // From the top down to a point 40 lower and 20 along, and up again.
        spec.series = {ChartSeries{"v", {4.0, 2.0, 4.0}, Qt::blue}, ChartSeries{"floor", {0.0, 0.0, 0.0}, Qt::white}};
        const qreal width = chart::kLeft + 40;
        QImage image(int(width), 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            AnChart::paintPlot(p, QRectF(0, 0, width, 100), spec, -1, QFont());
        }
        // The bend is at (76, 40); the two pixels under it lie inside the round.
        for (const QPoint at : {QPoint(75, 40), QPoint(76, 40)}) {
            const QColor c = image.pixelColor(at);
            QVERIFY2(c.red() < 90 && c.blue() > 240, qPrintable(c.name()));
        }
    }
};

KESTROVA_TEST(AnalyticsScreensTest)
#include "test_analytics_screens.moc"
