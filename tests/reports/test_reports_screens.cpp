/*
 * Drives the report screens, the chat, the insight dialog and the desktop insights page as real
 * widgets, and checks both what they show and which requests they make. Each test that needs a
 * server creates an Env first and then puts its page into a Host window; the page's requests reach
 * Env, which answers from its demo data or from an entry in env.overrides under a "METHOD /path"
 * key, and records them for counting. Loading is asynchronous, so the tests wait for a state with
 * waitFor before they look at getters, widgets found by object name, or the texts gathered by
 * texts(). Window width decides between the narrow screen and the desktop page.
 */
#include "test_registry.h"
#include "reports_env.h"
#include "reports/ai_dialog.h"
#include "reports/ai_insights.h"
#include "reports/ai_insights_pc.h"
#include "reports/markdown_view.h"
#include "reports/reports_pc.h"
#include "reports/reports_screen.h"
#include "reports/reports_ui.h"
#include "stock/stock_tab.h"

#include "analytics/analytics_widgets.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "screens.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QtTest>

using namespace reports;
using namespace reportstest;

namespace {

QString tx(const char* key) { return core::tr(QLatin1String(key)); }

// Gathers the texts under root that are not hidden within it; isVisibleTo ignores whether root
// itself is on screen. They come grouped by widget class and not in reading order, so callers
// should test with contains and not by position. A new kind of text widget must be added here
// before tests can see it.
QStringList texts(QWidget* root)
{
    QStringList out;
    for (auto* t : root->findChildren<kit::TextLine*>())
        if (t->isVisibleTo(root)) out << t->text();
    for (auto* t : root->findChildren<analytics::ClampText*>())
        if (t->isVisibleTo(root)) out << t->text();
    // The rows hand out their cell texts through paintedTexts, so they are asked directly instead
    // of being searched for labels.
    for (auto* r : root->findChildren<analytics::AnTableRow*>())
        if (r->isVisibleTo(root)) out << r->paintedTexts();
    for (auto* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root)) out << l->text();
    for (auto* p : root->findChildren<kit::Pill*>())
        if (p->isVisibleTo(root)) out << p->text();
    for (auto* b : root->findChildren<kit::KitButton*>())
        if (b->isVisibleTo(root)) out << b->text();
    return out;
}

// Looks only at the frames directly under the root, so a table nested in another would not be
// counted.
int tables(QTextDocument* doc)
{
    int n = 0;
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (qobject_cast<QTextTable*>(f)) ++n;
    return n;
}

// A body that is not a JSON object gives an empty one, and the checks on its fields then compare
// against empty strings.
QJsonObject bodyOf(const RecordedRequest& r) { return r.json().toObject(); }

// A window with a navigator, so that routes and dialogs have somewhere to go.
struct Host {
    // Held by value, so the window goes away with the Host. The tests declare Host after Env,
    // which means the widgets are destroyed while the server they talk to still exists.
    kit::Navigator navigator;
    QWidget* page;
    Host(QWidget* content, int w, int h) : page(content)
    {
        // The size is set before the content goes in, so a screen that picks its layout by width
        // meets the final width at once. ReportsScreen is narrow at 800 and a desktop page at
        // 1400.
        navigator.resize(w, h);
        navigator.pushRouteNow(new kit::Route(content));
        navigator.show();
        settle(50);
    }
};

}  // namespace

class ReportsScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }
    // Runs before each test function and each data row, which undoes the languages that
    // chatLanguages and desktopInsightsFitTheirColumn set.
    void init() { core::setUiLanguage(QStringLiteral("en")); }

    // The list: no timer while nothing is pending; an order lists a pending
    // report and polls every 4 s until it is finished.
    void listAndPolling()
    {
        Env env;
        auto* screen = new ReportsScreen;
        Host host(screen, 800, 900);
        QVERIFY(!screen->isPcLayout());
        ReportsList* list = screen->list();
        QVERIFY(waitFor([&] { return !list->loading(); }));
        settle(50);
        // The demo data holds three reports and none is pending, so the timer must be at rest
        // here.
        QCOMPARE(list->reports().size(), 3);
        QVERIFY(!list->pollTimer()->isActive());
        const QStringList shown = texts(list);
        // The reason a report failed is readable in the list itself, without opening it.
        QVERIFY(shown.contains(QStringLiteral("The report service did not answer in time. Try again.")));
        QVERIFY(!testsupport::grabToPng(&host.navigator, QStringLiteral("reports_list")).isEmpty());

        screen->setPeriod(QStringLiteral("7d"));
        list->orderButton()->click();
        // Both conditions are needed: the request is counted when the server receives it, while
        // generating() ends only after the reply has been handled.
        QVERIFY(waitFor([&] { return env.count("POST", QStringLiteral("/analytics/ai-report")) == 1 && !list->generating(); }));
        const QJsonObject body = bodyOf(env.requests("POST", QStringLiteral("/analytics/ai-report")).first());
        // The expected range is worked out a moment after the click. That is harmless for its
        // start, a local midnight, and for the end only the closing seconds are compared.
        const LocalRange expected = periodRange(QStringLiteral("7d"), std::nullopt);
        QCOMPARE(body.value("from").toString(), rangeBody(expected).value("from").toString());
        QVERIFY(body.value("to").toString().endsWith(QLatin1String(":59.000Z")));
        QCOMPARE(list->reports().size(), 4);
        // The ordered report goes to the front of the list, ahead of the three that were there.
        QVERIFY(isPending(list->reports().first()));
        QVERIFY(list->pollTimer()->isActive());
        QCOMPARE(list->pollTimer()->interval(), 4000);
        // The server finishes the report; a later poll shows it (the list may
        // be read from the cache first and revalidated) and the polling stops.
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(10);
        // The fake server decides by its own clock when a report is done. Moving that clock 10 s
        // ahead finishes the report without waiting, and the 15 s limit leaves room for three
        // polls of 4 s.
        env.api->now = [later] { return later; };
        QVERIFY(waitFor([&] { return !isPending(list->reports().first()); }, 15000));
        settle(50);
        QVERIFY(!list->pollTimer()->isActive());
        QCOMPARE(list->reports().first().value("status").toString(), QStringLiteral("completed"));
    }

    // Opens the second report, which is completed and contains a table, and follows it to the
    // detail screen.
    void detailWithTable()
    {
        Env env;
        ReportsList* list = nullptr;
        auto* screen = new ReportsScreen;
        Host host(screen, 800, 900);
        list = screen->list();
        QVERIFY(waitFor([&] { return !list->loading(); }));
        list->open(list->reports().at(1));
        settle(100);
        // The detail is searched from the navigator because it opens as a new route there, not
        // inside the list.
        auto* detail = host.navigator.findChild<ReportDetailScreen*>();
        QVERIFY(detail);
        auto* text = detail->findChild<MarkdownView*>(QStringLiteral("reportText"));
        QVERIFY(text);
        // A table in the Markdown source must become a real table in the document, not lines of
        // text with bars.
        QCOMPARE(tables(text->document()), 1);
        // The best sellers are the shop's own products.
        bool named = false;
        // One product name found in the text is enough; the report need not mention the whole
        // assortment.
        for (const QJsonObject& p : env.api->rows(QStringLiteral("org-demo"), QStringLiteral("products")))
            named = named || text->plainShown().contains(p.value("name").toString());
        QVERIFY(named);
        // Bold marks left in the shown text would mean that the Markdown was not parsed.
        QVERIFY(!text->plainShown().contains(QStringLiteral("**")));
        QVERIFY(!testsupport::grabToPng(&host.navigator, QStringLiteral("report_detail")).isEmpty());
        // A pending or failed row does not open.
        const int depth = host.navigator.depth();
        list->open(list->reports().at(0));
        settle(50);
        QCOMPARE(host.navigator.depth(), depth);
    }

    // Text from the server: raw HTML off, nothing loaded, links inert.
    void markdownIsSafe()
    {
        // Four things in one text: raw HTML in the paragraph starting with "Hello", two Markdown
        // images in a paragraph of their own, a link, and a table that must still work.
        const QString md = QStringLiteral(
            "Hello <img src=\"file:///etc/passwd\"> and <script>alert(1)</script>\n\n"
            "![secret](file:///etc/passwd) ![remote](http://127.0.0.1:9/x.png)\n\n"
            "[a link](http://example.com)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
        MarkdownView view(md);
        view.resize(500, 300);
        view.show();
        settle(50);
        // Drawing is what makes the document ask for its images. Without the grab the counter
        // below could still be zero.
        view.grab();
        // The images were asked for while drawing, and refused (counted
        // before the test asks for them itself).
        QVERIFY(view.safeDocument()->refusedLoads() > 0);
        QTextDocument* doc = view.document();
        // Asks the document directly as well: neither the local file nor the network address may
        // give any data.
        QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))).isNull());
        QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/x.png"))).isNull());
        // No HTML element came through: no image from the tag, no script.
        int htmlImages = 0;
        // The Markdown image uses the same file address and does leave an image in the document.
        // Only one in the block starting with "Hello" could come from the raw img tag, so the
        // count is narrowed to that block.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isImageFormat() && f.toImageFormat().name() == QLatin1String("file:///etc/passwd")
                    && !it.fragment().text().isEmpty() && b.text().startsWith(QLatin1String("Hello")))
                    ++htmlImages;
            }
        QCOMPARE(htmlImages, 0);
        // Raw HTML is shown as the text it is, not taken as markup.
        QVERIFY(view.plainShown().contains(QLatin1String("<script>alert(1)</script>")));
        QVERIFY(view.plainShown().contains(QLatin1String("<img src=\"file:///etc/passwd\">")));
        QCOMPARE(tables(doc), 1);
        // Both switches matter: one would let the view follow a link itself, the other would hand
        // it to the system's browser.
        QVERIFY(!view.openLinks());
        QVERIFY(!view.openExternalLinks());
        testsupport::grabToPng(&view, QStringLiteral("markdown_safety"));
    }

    // The height given for a width is the shown text's own at that width,
    // also for widths asked again after others.
    void markdownHeightFollowsWidth()
    {
        // The long paragraph, the list and the table wrap differently as the width shrinks, so a
        // height taken from another width would be visibly wrong.
        const QString md = QStringLiteral(
            "## Week\n\nRevenue rose by **12 %** against the week before, led by roses and tulips in the "
            "morning hours.\n\n- Roses: 42 sold\n- Tulips: 31 sold\n\n| Product | Sold |\n|---|---|\n| Roses | 42 |\n");
        MarkdownView view(md);
        view.resize(500, 300);
        view.show();
        settle(20);
        const QMargins m = view.contentsMargins();
        // The widths go up and down, and 500 and 180 come twice, so that a remembered height is
        // also checked after other widths were asked in between.
        for (int width : {500, 180, 333, 260, 90, 500, 180}) {
            QTextDocument* doc = view.document();
            // The test measures with the view's own document and puts the old width back before
            // asking the view. Otherwise the view could answer correctly just because the test had
            // already laid the text out.
            const qreal old = doc->textWidth();
            doc->setTextWidth(std::max(1, width - m.left() - m.right()));
            // The document's height is rounded up, then the margins and 2 spare pixels are added.
            // This must stay in step with the view's own sum, because the comparison is exact.
            const int expected = int(std::ceil(doc->size().height())) + m.top() + m.bottom() + 2;
            doc->setTextWidth(old);
            QCOMPARE(view.heightForWidth(width), expected);
        }
        // Guards against a height that ignores the width: the same text has to be taller at 90
        // than at 500.
        QVERIFY(view.heightForWidth(90) > view.heightForWidth(500));
    }

    // The questions use Cyrillic and Arabic letters, so the comparisons below also show that the
    // text reaches the server unchanged.
    void chatLanguages_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("question");
        QTest::newRow("ru") << "ru" << QStringLiteral("Какие товары продавались лучше всего?");
        QTest::newRow("ar") << "ar" << QStringLiteral("ما هي المنتجات الأكثر مبيعاً؟");
    }
    void chatLanguages()
    {
        QFETCH(QString, lang);
        QFETCH(QString, question);
        Env env;
        core::setUiLanguage(lang);
        // The layout direction belongs to the whole application, so it is turned back further
        // down, after the screenshot.
        if (lang == QLatin1String("ar")) QApplication::setLayoutDirection(Qt::RightToLeft);
        auto* screen = new ReportsScreen;
        Host host(screen, 800, 900);
        // The second tab is the chat; it is selected before its state is looked at.
        screen->tabs()->setCurrentIndex(1);
        ChatTab* chat = screen->chat();
        // The empty page goes into the tab's layout, which shows it on the
        // event loop's next turn: wait for the text itself.
        QVERIFY(waitFor([&] { return !chat->loading() && texts(chat).contains(tx("chat_empty")); }));
        // With no messages there is nothing to clear, so the control exists but is hidden.
        QVERIFY(!chat->findChild<QWidget*>(QStringLiteral("chatClear"))->isVisibleTo(chat));
        // A question of spaces sends no request and stays in the input as it was typed.
        chat->input()->setText(QStringLiteral("   "));
        QTest::keyClick(chat->input(), Qt::Key_Return);
        settle(50);
        QCOMPARE(env.count("POST", QStringLiteral("/analytics/ai-chat")), 0);
        QCOMPARE(chat->input()->text(), QStringLiteral("   "));
        chat->input()->setText(question);
        QTest::keyClick(chat->input(), Qt::Key_Return);
        // Checked straight after the key press, with no wait in between: the question must already
        // be listed and the waiting sign shown before the server has answered.
        QVERIFY(chat->sending());
        QCOMPARE(chat->messages().last().value("content").toString(), question);
        QVERIFY(chat->findChild<QWidget*>(QStringLiteral("chatWaiting")));
        QVERIFY(waitFor([&] { return !chat->sending(); }));
        settle(100);
        const QJsonObject body = bodyOf(env.requests("POST", QStringLiteral("/analytics/ai-chat")).first());
        QCOMPARE(body.value("message").toString(), question);
        // The chat sends a time range with the question, and its start is written in UTC.
        QVERIFY(body.value("from").toString().endsWith(QLatin1Char('Z')));
        // One message for the question and one for the answer. The question shown early must not
        // be added a second time when the reply comes.
        QCOMPARE(chat->messages().size(), 2);
        QCOMPARE(chat->messages().first().value("role").toString(), QStringLiteral("user"));
        QVERIFY(chat->findChild<QWidget*>(QStringLiteral("userBubble")));
        QVERIFY(chat->findChild<QWidget*>(QStringLiteral("assistantBubble")));
        QVERIFY(chat->input()->text().isEmpty());
        testsupport::grabToPng(&host.navigator, QStringLiteral("chat_") + lang);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        // Clearing asks nothing and shows the empty text.
        testsupport::runTask(chat->clear());
        QVERIFY(chat->messages().isEmpty());
        // Waited for, like the empty text at the start, because the page is put into the layout on
        // a later turn of the event loop.
        QVERIFY(waitFor([&] { return texts(chat).contains(tx("chat_empty")); }));
    }

    // The desktop page: the open report with its figures and sections.
    // Made without a parent, as the shell makes its pages, and put in a wide
    // window: the desktop page is the only one built, so the list and the
    // chat are each asked for once.
    void aScreenPutInAWideWindowBuildsTheDesktopPageAlone()
    {
        Env env;
        auto* screen = new ReportsScreen;
        // Right after construction neither page exists. Which one is built is settled when the
        // Host gives the screen a window and a width.
        QVERIFY(!screen->list() && !screen->pcPage());
        Host host(screen, 1400, 950);
        QVERIFY(screen->isPcLayout());
        QVERIFY(screen->pcPage());
        QVERIFY(!screen->list());
        QVERIFY(waitFor([&] { return !screen->pcPage()->reports().isEmpty(); }));
        settle(100);
        // A narrow page built first and then thrown away would have asked for the same lists, and
        // these counts would be 2.
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/ai-report")), 1);
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/ai-chat")), 1);
    }

    // One long walk over a single page. The overview requests are counted cumulatively, 1, 2 and
    // then 3, so a step added in between that loads figures changes the later numbers.
    void desktopReports()
    {
        Env env;
        auto* screen = new ReportsScreen;
        Host host(screen, 1400, 950);
        QVERIFY(screen->isPcLayout());
        ReportsPc* pc = screen->pcPage();
        QVERIFY(pc);
        QVERIFY(waitFor([&] { return pc->figures().has_value(); }));
        settle(100);
        // Nothing was picked yet: this is the report the page opens by itself, and its figures
        // cost one request.
        QCOMPARE(pc->openReport()->value("id").toString(), QStringLiteral("air-seed-2"));
        const auto overview = env.requests("GET", QStringLiteral("/analytics/overview"));
        QCOMPARE(overview.size(), 1);
        QVERIFY(pc->findChild<QWidget*>(QStringLiteral("reportFigures")));
        QCOMPARE(pc->findChildren<QWidget*>(QStringLiteral("reportSection")).size(), 4);
        QStringList titles;
        for (auto* t : pc->findChildren<analytics::ClampText*>(QStringLiteral("sectionTitle"))) titles << t->text();
        QCOMPARE(titles.first(), QStringLiteral("Summary"));
        const QStringList shown = texts(pc);
        QVERIFY(shown.contains(tx("v4_ask_1")));
        QCOMPARE(pc->findChildren<QWidget*>(QStringLiteral("suggestion")).size(), 3);
        QVERIFY(!testsupport::grabToPng(&host.navigator, QStringLiteral("reports_desktop")).isEmpty());

        // A report without dates in its period shows no figures of the
        // previous one, also when that one's figures come after the pick.
        env.overrides.insert(QStringLiteral("GET /analytics/overview"), [&env](const testsupport::RecordedRequest& r) {
            FakeReply reply = env.api->handle(r);
            reply.after(400);
            return reply;
        });
        testsupport::runTask(core::Offline::instance().clearCache());  // no kept copy answers at once
        pc->pick(*pc->openReport());  // its figures are asked for again, and come late
        // The third report has no dates in its period, so no figures can be asked for it.
        pc->pick(pc->reports().at(2));
        // Longer than the 400 ms delay, so the late figures have arrived by now and had their
        // chance to show under the wrong report.
        settle(700);
        env.overrides.remove(QStringLiteral("GET /analytics/overview"));
        QCOMPARE(pc->openReport()->value("id").toString(), QStringLiteral("air-seed-1"));
        QVERIFY(!pc->figures());
        QVERIFY(!pc->findChild<QWidget*>(QStringLiteral("reportFigures")));
        // The second request belongs to the repeated pick of air-seed-2; the report without dates
        // made none.
        QCOMPARE(env.requests("GET", QStringLiteral("/analytics/overview")).size(), 2);

        // Figures that come after the report is drawn go into the same view,
        // above its sections; the report is not drawn again.
        for (const QJsonObject& r : pc->reports())
            if (r.value("id").toString() == QStringLiteral("air-seed-2")) pc->pick(r);
        // Drawn once: the view it replaces (gone once the event loop runs)
        // and the new one, whether the figures came at once (a kept copy) or later.
        QCOMPARE(pc->findChildren<QWidget*>(QStringLiteral("reportView")).size(), 2);
        // The replaced view is still among the children, so the last one is the new view. The
        // guarded pointer turns null if the page throws that view away, which would make the wait
        // below fail.
        const QPointer<QWidget> drawn = pc->findChildren<QWidget*>(QStringLiteral("reportView")).last();
        QVERIFY(waitFor([&] { return drawn && drawn->findChild<QWidget*>(QStringLiteral("reportFigures")) != nullptr; }));
        settle(100);
        // Comparing with a list of this one pointer proves two things: the old view is gone, and
        // the remaining one is the same widget and not a redrawn copy.
        QCOMPARE(pc->findChildren<QWidget*>(QStringLiteral("reportView")), QList<QWidget*>{drawn.data()});
        QWidget* figuresRow = drawn->findChild<QWidget*>(QStringLiteral("reportFigures"));
        QVERIFY(figuresRow && figuresRow->isVisibleTo(drawn));
        // Both positions are taken relative to the view, because the two widgets may have
        // different parents.
        QVERIFY(figuresRow->mapTo(drawn, QPoint(0, 0)).y() <
                drawn->findChild<QWidget*>(QStringLiteral("reportSection"))->mapTo(drawn, QPoint(0, 0)).y());
        QCOMPARE(env.requests("GET", QStringLiteral("/analytics/overview")).size(), 3);

        // A suggestion is sent as the question and empties the input.
        pc->input()->setText(QStringLiteral("typed"));
        // The text is passed as an argument and not typed, yet what stood in the input is cleared
        // as well.
        testsupport::runTask(pc->send(tx("v4_ask_2")));
        settle(100);
        QCOMPARE(bodyOf(env.requests("POST", QStringLiteral("/analytics/ai-chat")).first()).value("message").toString(), tx("v4_ask_2"));
        QVERIFY(pc->input()->text().isEmpty());
        QCOMPARE(pc->messages().size(), 2);

        // Ordering while the full list shows goes back to the report view.
        pc->setShowHistory(true);
        settle(50);
        QVERIFY(pc->findChild<QWidget*>(QStringLiteral("historyList")));
        testsupport::grabToPng(&host.navigator, QStringLiteral("reports_desktop_history"));
        testsupport::runTask(pc->generate());
        settle(50);
        QVERIFY(!pc->showHistory());
        // The new report is pending, so the desktop page has to start polling just as the narrow
        // list does.
        QVERIFY(pc->pollTimer()->isActive());
        testsupport::grabToPng(&host.navigator, QStringLiteral("reports_desktop_chat"));
    }

    // Figures the server failed to give are asked again by the next load,
    // not left out of the report for good.
    void desktopFiguresRetriedAfterAFailure()
    {
        Env env;
        // The reply function holds this flag by reference, so changing it later changes the
        // answers without a new override.
        bool serverFails = true;
        env.overrides.insert("GET /analytics/overview", [&serverFails](const RecordedRequest&) {
            return serverFails ? FakeReply::error(500, "Server error") : FakeReply::json(QJsonObject{{"revenue", 1000}});
        });
        auto* screen = new ReportsScreen;
        Host host(screen, 1400, 950);
        ReportsPc* pc = screen->pcPage();
        QVERIFY(pc);
        // The request is counted before its error has been handled, and figures are empty from the
        // start. The pause and the second check after it are what cover the handled failure.
        QVERIFY(waitFor([&] { return env.requests("GET", QStringLiteral("/analytics/overview")).size() == 1 && !pc->figures(); }));
        settle(100);
        QVERIFY(!pc->figures());
        serverFails = false;
        testsupport::runTask(pc->load());
        QVERIFY(waitFor([&] { return pc->figures().has_value(); }));
        // One failed request and one repeated by load(); more would mean that the page keeps
        // asking by itself.
        QCOMPARE(env.requests("GET", QStringLiteral("/analytics/overview")).size(), 2);
    }

    // Figures asked for a report that is no longer open never show under
    // the one that is; a poll that brings the same reports leaves the open
    // report, the list and the chat where they were scrolled to, and draws
    // anew only what changed.
    void desktopReportsStayPut()
    {
        // Works with its own reports, figures and chat instead of the demo data, so that timing
        // and lengths are known.
        Env env;
        QString longText;
        // Eight sections of thirty sentences make the report tall enough to be scrolled by 300
        // pixels.
        for (int i = 1; i <= 8; ++i)
            longText += QStringLiteral("## %1. Part %1\n\n").arg(i) + QString(QStringLiteral("Roses sold well this week. ")).repeated(30) + "\n\n";
        const auto report = [&](const char* id, const char* period, const char* status) {
            QJsonObject r{{"id", id}, {"title", QStringLiteral("Report ") + id}, {"period", period}, {"status", status},
                          {"createdAt", "2026-12-01T05:30:00.000Z"}};
            // Only a completed report has content, as a report still being written has none to
            // show.
            if (QLatin1String(status) == QLatin1String("completed")) r.insert("content", longText);
            return r;
        };
        // The first report is still processing, which keeps the poll timer running; the page opens
        // the next one, r-b, by itself.
        QJsonArray reports{report("r-new", "01.12.26 - 07.12.26", "processing"), report("r-b", "01.11.26 - 30.11.26", "completed"),
                           report("r-a", "01.10.26 - 31.10.26", "completed")};
        // The array is captured by reference, so replacing an entry further down changes what the
        // next poll brings.
        env.overrides.insert("GET /analytics/ai-report", [&](const RecordedRequest&) { return FakeReply::json(reports); });
        env.overrides.insert("GET /analytics/overview", [](const RecordedRequest& r) {
            const bool october = r.query.queryItemValue("from", QUrl::FullyDecoded).startsWith(QLatin1String("2026-09-30"))
                                 || r.query.queryItemValue("from", QUrl::FullyDecoded).startsWith(QLatin1String("2026-10"));
            FakeReply reply = FakeReply::json(QJsonObject{{"revenue", october ? 111 : 222}, {"orderCount", 1}});
            // The reply is held for 900 ms, longer than the 100 ms between the two picks below, so
            // that it comes after the other report has been opened.
            if (october) reply.after(900);
            return reply;
        });
        QJsonArray chat;
        // Twelve messages, taking turns between user and assistant, fill the chat beyond its
        // height.
        for (int i = 0; i < 12; ++i)
            chat.append(QJsonObject{{"role", i % 2 ? "assistant" : "user"}, {"content", QStringLiteral("Message %1 about roses and tulips").arg(i)}});
        env.overrides.insert("GET /analytics/ai-chat", [&](const RecordedRequest&) { return FakeReply::json(chat); });

        auto* screen = new ReportsScreen;
        Host host(screen, 1400, 950);
        ReportsPc* pc = screen->pcPage();
        QVERIFY(pc);
        QVERIFY(waitFor([&] { return pc->figures().has_value(); }));
        QCOMPARE(pc->openReport()->value("id").toString(), QStringLiteral("r-b"));
        QVERIFY(pc->pollTimer()->isActive());

        // October asked first and answering late; November asked after it.
        pc->pick(reports.at(2).toObject());
        // Leaves time for the first request to go out before the pick changes; otherwise there
        // would be no late answer to test.
        settle(100);
        pc->pick(reports.at(1).toObject());
        QVERIFY(waitFor([&] { return pc->figures() && pc->figuresId() == QStringLiteral("r-b"); }));
        settle(1400);  // October's answer arrives now
        QCOMPARE(pc->figuresId(), QStringLiteral("r-b"));
        // The id alone could be right with the wrong numbers under it, so the revenue is checked
        // too.
        QCOMPARE(pc->figures()->value("revenue").toInt(), 222);

        // Scrolled down in the report and the chat, then a poll.
        QVERIFY(waitFor([&] { return pc->findChild<QScrollArea*>("pcChatList") != nullptr; }));
        settle(100);
        // A scroll area puts its content into a viewport, so the way up is two steps: from the
        // view to the viewport and from there to the scroll area.
        auto* reportScroll = qobject_cast<QScrollArea*>(pc->findChild<QWidget*>("reportView")->parentWidget()->parentWidget());
        QVERIFY(reportScroll);
        // A scroll bar limits the value it is given to its maximum, so without enough height the
        // position 300 could not be reached and the later comparison would mean nothing.
        QVERIFY(reportScroll->verticalScrollBar()->maximum() > 300);
        reportScroll->verticalScrollBar()->setValue(300);
        auto* chatScroll = pc->findChild<QScrollArea*>("pcChatList");
        QVERIFY(chatScroll->verticalScrollBar()->maximum() > 40);
        chatScroll->verticalScrollBar()->setValue(20);
        // Guarded pointers turn null when their widget is destroyed. Being still set after a poll
        // shows that the view and the chat list were kept, not rebuilt at the same position.
        const QPointer<QWidget> view = pc->findChild<QWidget*>("reportView");
        const QPointer<QScrollArea> chatBefore = chatScroll;
        const int polls = env.count("GET", QStringLiteral("/analytics/ai-report"));
        // Six seconds cover one interval of 4 s. The pause after it lets the reply be handled,
        // since the request is counted before that.
        QVERIFY(waitFor([&] { return env.count("GET", QStringLiteral("/analytics/ai-report")) > polls; }, 6000));
        settle(200);
        QVERIFY(view);  // the same report, not drawn anew
        QCOMPARE(reportScroll->verticalScrollBar()->value(), 300);
        QVERIFY(chatBefore);
        QCOMPARE(chatBefore->verticalScrollBar()->value(), 20);

        // The report being written is finished: the latest list changes, the
        // open report stays where it was.
        reports.replace(0, report("r-new", "01.12.26 - 07.12.26", "completed"));
        QVERIFY(waitFor([&] { return pc->reports().first().value("status").toString() == QLatin1String("completed"); }, 15000));
        settle(200);
        QVERIFY(view);
        QCOMPARE(reportScroll->verticalScrollBar()->value(), 300);
        QCOMPARE(chatBefore->verticalScrollBar()->value(), 20);
        // The latest list was redrawn for the changed status and must have replaced its rows, not
        // added three more.
        QCOMPARE(pc->findChild<QWidget*>("latestReports")->findChildren<QWidget*>("historyRow").size(), 3);
    }

    // The narrow list keeps its place through the polls, and the narrow chat
    // shows the answer as it came (only the desktop cleans its dashes).
    void narrowListAndChatStayPut()
    {
        Env env;
        QJsonArray reports;
        // One pending report is enough to keep the polling going; the thirty after it make the
        // list long enough to scroll.
        reports.append(QJsonObject{{"id", "r-0"}, {"title", "Being written"}, {"period", "7d"}, {"status", "pending"}});
        for (int i = 1; i <= 30; ++i)
            reports.append(QJsonObject{{"id", QStringLiteral("r-%1").arg(i)}, {"title", QStringLiteral("Report %1").arg(i)}, {"period", "30d"},
                                       {"status", "completed"}, {"content", "Short text"}, {"createdAt", "2026-12-01T05:30:00.000Z"}});
        // Taken by reference, so the status changed further down reaches the list with the next
        // poll.
        env.overrides.insert("GET /analytics/ai-report", [&](const RecordedRequest&) { return FakeReply::json(reports); });
        const QString answer = QStringLiteral("Roses — the best sellers — grew.");
        env.overrides.insert("GET /analytics/ai-chat", [answer](const RecordedRequest&) {
            return FakeReply::json(QJsonArray{QJsonObject{{"role", "user"}, {"content", "How?"}},
                                              QJsonObject{{"role", "assistant"}, {"content", answer}}});
        });
        auto* screen = new ReportsScreen;
        Host host(screen, 800, 900);
        ReportsList* list = screen->list();
        QVERIFY(waitFor([&] { return !list->loading() && list->reports().size() == 31; }));
        settle(100);
        QVERIFY(list->pollTimer()->isActive());
        auto* scroll = list->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 200);
        scroll->verticalScrollBar()->setValue(200);
        // As long as the reports are the same, the scroll area itself has to survive the poll, not
        // just its position.
        const QPointer<QScrollArea> before = scroll;
        const int polls = env.count("GET", QStringLiteral("/analytics/ai-report"));
        QVERIFY(waitFor([&] { return env.count("GET", QStringLiteral("/analytics/ai-report")) > polls; }, 6000));
        settle(200);
        QVERIFY(before);
        QCOMPARE(before->verticalScrollBar()->value(), 200);
        // A change draws the list anew at the same place.
        reports.replace(0, QJsonObject{{"id", "r-0"}, {"title", "Being written"}, {"period", "7d"}, {"status", "failed"}});
        QVERIFY(waitFor([&] { return list->reports().first().value("status").toString() == QLatin1String("failed"); }, 15000));
        settle(200);
        // The list was drawn anew, so the scroll area is looked up again instead of using the old
        // pointer. The check is repeated until it holds, because the position can be set only once
        // the new content has its height.
        QTRY_COMPARE(list->findChild<QScrollArea*>()->verticalScrollBar()->value(), 200);

        screen->tabs()->setCurrentIndex(1);
        ChatTab* chat = screen->chat();
        QVERIFY(waitFor([&] { return !chat->loading() && chat->messages().size() == 2; }));
        settle(50);
        auto* bubble = chat->findChild<QWidget*>(QStringLiteral("assistantBubble"));
        QVERIFY(bubble);
        auto* shown = bubble->findChild<MarkdownView*>();
        QVERIFY(shown);
        // The dashes in the answer are still there, so the narrow bubble shows the text without
        // cleaning.
        QVERIFY(shown->plainShown().contains(answer));
        // The desktop bubble of the same answer is cleaned.
        std::unique_ptr<QWidget> desktop(chatBubble(QJsonObject{{"role", "assistant"}, {"content", answer}}, 440, true));
        QVERIFY(!desktop->findChild<MarkdownView*>()->plainShown().contains(answer));
    }

    // The insight dialog: the stock kind without a location sends no query.
    void insightDialog()
    {
        Env env;
        auto* page = new QWidget;
        Host host(page, 1100, 900);
        // The call returns at once with a result that becomes ready later; it is kept here to
        // check that closing the dialog completes it.
        auto shown = showAiInsight(page, AiInsight::inventory);
        QVERIFY(waitFor([&] { return env.count("GET", QStringLiteral("/ai/inventory-forecast")) == 1; }));
        auto* dialog = host.navigator.findChild<AiDialog*>();
        QVERIFY(dialog);
        QVERIFY(waitFor([&] { return dialog->data().has_value(); }));
        settle(100);
        // With no location given the parameter is left out altogether, not sent empty.
        QCOMPARE(env.requests("GET", QStringLiteral("/ai/inventory-forecast")).first().query.isEmpty(), true);
        QVERIFY(texts(dialog).contains(tx("an_ai_title_inventory")));
        QVERIFY(!dialog->findChildren<QLabel*>(QStringLiteral("aiParagraph")).isEmpty());
        QVERIFY(!testsupport::grabToPng(&host.navigator, QStringLiteral("ai_insight_dialog")).isEmpty());
        dialog->findChild<kit::KitButton*>(QStringLiteral("aiClose"))->click();
        QVERIFY(waitFor([&] { return shown.isReady(); }));
    }

    // The stock views open the dialog for the location they show.
    void stockOpensInsight()
    {
        Env env;
        auto* page = new QWidget;
        Host host(page, 1100, 900);
        // The same request as in the dialog test, but the location shown in the stock view must
        // now be in the query.
        stock::openInventoryInsight(page, QStringLiteral("loc-main"));
        QVERIFY(waitFor([&] { return env.count("GET", QStringLiteral("/ai/inventory-forecast")) == 1; }));
        QCOMPARE(env.requests("GET", QStringLiteral("/ai/inventory-forecast")).first().query.queryItemValue(QStringLiteral("locationId")),
                 QStringLiteral("loc-main"));
        QVERIFY(host.navigator.findChild<AiDialog*>());
    }

    void insightDialogOffline()
    {
        Env env;
        bool offline = true;
        // The override refers to the flag below, so one change turns the dropped connection into
        // the usual answer.
        env.overrides.insert(QStringLiteral("GET /ai/purchase-recommendations"), [&](const RecordedRequest& r) {
            if (offline) return FakeReply::close();
            return env.api->handle(r);
        });
        auto* page = new QWidget;
        Host host(page, 1100, 900);
        auto shown = showAiInsight(page, AiInsight::purchases);
        AiDialog* dialog = nullptr;
        // The dialog is looked up inside the condition because it may not exist on the first
        // tries; the pointer is then used for the rest of the test.
        QVERIFY(waitFor([&] { return (dialog = host.navigator.findChild<AiDialog*>()) && dialog->error().has_value(); }));
        settle(50);
        // A lost connection has its own translated text.
        QCOMPARE(*dialog->error(), tx("an_ai_offline"));
        auto* again = dialog->findChild<kit::KitButton*>(QStringLiteral("aiAgain"));
        QVERIFY(again);
        offline = false;
        again->click();
        // Checked right after the click: the old error goes away when the new attempt starts, not
        // when its answer arrives.
        QVERIFY(!dialog->error().has_value());
        QVERIFY(waitFor([&] { return dialog->data().has_value(); }));
        settle(50);
        // Once there is data, the button for another try is removed and not merely hidden, since
        // findChild would still find a hidden one.
        QVERIFY(!dialog->findChild<kit::KitButton*>(QStringLiteral("aiAgain")));
    }

    void customersInsightBody()
    {
        Env env;
        // Twelve customers with names, the first without a phone, and a thirteenth with neither
        // name nor phone. The insights text contains a blank paragraph.
        env.overrides.insert(QStringLiteral("GET /ai/customer-insights"), [](const RecordedRequest&) {
            QJsonArray risk;
            for (int i = 0; i < 12; ++i) risk.append(QJsonObject{{"name", QStringLiteral("C%1").arg(i)}, {"phone", i == 0 ? "" : "+998"}, {"totalSpent", 1000}});
            risk.append(QJsonObject{{"phone", ""}});
            return FakeReply::json(QJsonObject{{"insights", "one\n\ntwo\n\n  \n\nthree"}, {"atRisk", risk}});
        });
        auto* page = new QWidget;
        Host host(page, 1100, 900);
        auto shown = showAiInsight(page, AiInsight::customers);
        AiDialog* dialog = nullptr;
        QVERIFY(waitFor([&] { return (dialog = host.navigator.findChild<AiDialog*>()) && dialog->data().has_value(); }));
        settle(50);
        // The paragraph of spaces is dropped, which leaves one, two and three.
        QCOMPARE(dialog->findChildren<QLabel*>(QStringLiteral("aiParagraph")).size(), 3);
        const QStringList shownTexts = texts(dialog);
        // Without a phone the name stands alone; with one, the two are joined by a dot, as for C1.
        QVERIFY(shownTexts.contains(QStringLiteral("C0")));
        QVERIFY(shownTexts.contains(QStringLiteral("C1 · +998")));
        QVERIFY(!shownTexts.contains(QStringLiteral("C10")));
        auto* table = dialog->findChild<analytics::AnTable*>(QStringLiteral("aiTable"));
        // Only ten customers are shown, C0 to C9: the row at index 9 exists and the one at index
        // 10 does not.
        QVERIFY(table && table->rowWidget(9) && !table->rowWidget(10));
        testsupport::grabToPng(&host.navigator, QStringLiteral("ai_insight_customers"));
    }

    void desktopInsights()
    {
        Env env;
        auto* page = new AiInsightsPc;
        Host host(page, 1400, 950);
        QVERIFY(waitFor([&] { return !page->loading(); }));
        settle(100);
        // Two product lists are needed because growth compares one period with the one before it;
        // the dead stock is asked for once.
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/products")), 2);
        QCOMPARE(env.count("GET", QStringLiteral("/analytics/dead-stock")), 1);
        QVERIFY(page->updatedAt().has_value());
        QVERIFY(!page->insights().isEmpty());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("insightDetail")));
        QVERIFY(!testsupport::grabToPng(&host.navigator, QStringLiteral("ai_insights_desktop")).isEmpty());
        // A question of spaces is not sent; a real one opens the answer.
        page->input()->setText(QStringLiteral("  "));
        testsupport::runTask(page->send());
        QCOMPARE(env.count("POST", QStringLiteral("/analytics/ai-chat")), 0);
        page->input()->setText(QStringLiteral("What sells best?"));
        // The task is kept in a variable while the test waits for the answer text, so that the
        // opened answer can be looked at.
        auto sending = page->send();
        QVERIFY(waitFor([&] { return !page->lastAnswer().isEmpty(); }));
        settle(100);
        QVERIFY(page->input()->text().isEmpty());
        QVERIFY(host.navigator.findChild<QWidget*>(QStringLiteral("aiAnswer")));
        testsupport::grabToPng(&host.navigator, QStringLiteral("ai_insights_answer"));
    }

    // In a narrow desktop window, and in Russian, a card's facts go onto a
    // further line: every card and every fact stays within the column.
    void desktopInsightsFitTheirColumn_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* language : {"en", "ru", "ar"}) QTest::newRow(language) << QString::fromLatin1(language);
    }
    void desktopInsightsFitTheirColumn()
    {
        QFETCH(QString, language);
        // Set before the page is created, so that its texts are laid out in this language from the
        // start.
        core::setUiLanguage(language);
        Env env;
        auto* page = new AiInsightsPc;
        Host host(page, 1030, 800);
        QVERIFY(waitFor([&] { return !page->loading(); }));
        settle(100);
        const QList<QWidget*> cards = page->findChildren<QWidget*>(QStringLiteral("insightCard"));
        QVERIFY(!cards.isEmpty());
        // Three steps up: from the card to the content widget, to the viewport, to the scroll
        // area.
        const auto* scroll = qobject_cast<QScrollArea*>(cards.first()->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        const QRect column = scroll->viewport()->rect();
        // Counts the facts that were looked at. Without it the inner loop would pass silently if
        // the cards had none or their object name changed.
        int chips = 0;
        for (QWidget* card : cards) {
            // Only left and right are compared below, since a card further down may lie outside
            // the visible height and be reached by scrolling.
            const QRect inColumn(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
            QVERIFY2(inColumn.left() >= column.left() && inColumn.right() <= column.right(), qPrintable(language));
            for (QWidget* chip : card->findChildren<QWidget*>(QStringLiteral("factChip"))) {
                ++chips;
                // A fact must lie inside its card in both directions, so a card that did not grow
                // for the further line fails here.
                QVERIFY(card->rect().contains(QRect(chip->mapTo(card, QPoint(0, 0)), chip->size())));
            }
        }
        QVERIFY(chips > 0);
        testsupport::grabToPng(&host.navigator, QStringLiteral("ai_insights_narrow_") + language);
    }

    // With the stock plan, the products and the dead stock failing, the page still has to finish
    // loading. It shows its calm state instead of cards, and the line with the update time is not
    // left blank.
    void desktopInsightsCalm()
    {
        Env env;
        for (const char* path : {"GET /analytics/inventory-planning", "GET /analytics/products", "GET /analytics/dead-stock"})
            env.overrides.insert(QLatin1String(path), [](const RecordedRequest&) { return FakeReply::error(500, QStringLiteral("down")); });
        auto* page = new AiInsightsPc;
        Host host(page, 1400, 900);
        QVERIFY(waitFor([&] { return !page->loading(); }));
        settle(50);
        QVERIFY(page->insights().isEmpty());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("aiCalm")));
        QVERIFY(!page->findChild<kit::TextLine*>(QStringLiteral("aiUpdated"))->text().isEmpty());
    }

    void insightCard()
    {
        const QJsonArray reports{QJsonObject{{"status", "completed"}, {"content", "## 1. Summary\nSales grew — a lot. Keep going!"}}};
        // An empty callback will do here because this card's button is only read and not pressed.
        std::unique_ptr<QWidget> card(aiInsightCard(reports, {}));
        QCOMPARE(card->findChild<analytics::ClampText*>(QStringLiteral("insightHead"))->text(), QStringLiteral("Sales grew, a lot."));
        QCOMPARE(card->findChild<kit::KitButton*>(QStringLiteral("insightButton"))->text(), tx("v4_open_report"));
        int opened = 0;
        // A failed report gives no insight, so the card offers to make a report instead of opening
        // one. The counter shows that one click calls the callback exactly once.
        std::unique_ptr<QWidget> none(aiInsightCard(QJsonArray{QJsonObject{{"status", "failed"}}}, [&] { ++opened; }));
        QVERIFY(none->findChild<QWidget*>(QStringLiteral("insightNone")));
        auto* button = none->findChild<kit::KitButton*>(QStringLiteral("insightButton"));
        QCOMPARE(button->text(), tx("v4_make_report"));
        button->click();
        QCOMPARE(opened, 1);
    }
};

KESTROVA_TEST(ReportsScreensTest)

#include "test_reports_screens.moc"
