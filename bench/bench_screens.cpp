// Benchmark of every screen on a big shop: the whole application (its root
// view, the home shell and the features as the program registers them) in
// one window of 1400 x 900, against the development server's logic in a
// process of its own, filled with the demo shop grown big (20 000 products,
// 50 000 variants, 5 000 customers, 20 000 sales over a year, 2 000 orders,
// 500 purchase orders, stocktakes of 200 lines). The memory figure is the
// application's process alone.
//
// What is timed is the application's part: the time the server's handlers
// take (the application waits for them) is taken out of every figure, and a
// first round, not counted, lets the server keep its answers so later
// rounds get them at once. A search's
// delay before it asks again (its debounce) is not counted either: the
// timers are set to fire at once while a keystroke is timed.
//
// A screen's time runs from the switch (or the keystroke) to the last
// repaint of the shown page (the header and the side menu left out) before
// it stays still for a moment, the data shown.
//
// Run by hand, from an optimised build:
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_screens [rounds]
// (KESTROVA_BENCH_SKIP, a comma-separated list of tab keys, leaves tabs out;
// KESTROVA_BENCH_ONLY times the listed tabs alone; "selling" is the sales
// tab's case of sales made while it holds every page).

#include "dev_api.h"
#include "dev_big_shop.h"
#include "fake_api_server.h"
#include "fake_platform.h"

#include "analytics/analytics_screen.h"
#include "core/api_client.h"
#include "customers/customers_list.h"
#include "core/app_fonts.h"
#include "core/client_id.h"
#include "core/disk.h"
#include "core/item.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "orders/orders_screen.h"
#include "root/app_entry.h"
#include "root/features.h"
#include "sales/sales_screen.h"
#include "shell/home_shell.h"
#include "stock/stock_pc.h"
#include "till/cart.h"
#include "till/receipt_panel.h"
#include "till/till_catalog.h"
#include "till/till_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Times shared by the two processes: the steady clock is one clock for both.
double nowMs()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()) / 1e6;
}

// What the server's process tells the application's: the time spent in its
// handlers and when it last answered, in memory both see.
struct ServerTimes {
    std::atomic<double> serverMs{0};
    std::atomic<double> lastAnswer{0};
};
ServerTimes* server = nullptr;

// The development server's logic behind a socket of its own process (so the
// application's memory is measured alone), with its time counted apart and
// its answers to reads kept until the next write.
class BenchServer {
public:
    explicit BenchServer(const QJsonObject& fixture) : api(fixture)
    {
        http.setRecording(false);
        for (const QByteArray method : {QByteArray("GET"), QByteArray("POST"), QByteArray("PATCH"), QByteArray("PUT"), QByteArray("DELETE")})
            http.on(method, QStringLiteral("/api/v1/*"), [this](const testsupport::RecordedRequest& r) { return answer(r); });
    }
    testsupport::FakeApiServer http;
    testsupport::DevApi api;

private:
    testsupport::FakeReply answer(const testsupport::RecordedRequest& r)
    {
        const double start = nowMs();
        const QByteArray key = r.method + ' ' + r.rawTarget + ' ' + r.header("authorization");
        testsupport::FakeReply reply;
        if (r.method == "GET" && cache_.contains(key)) {
            reply = cache_.value(key);
        } else {
            reply = api.handle(r);
            if (r.method == "GET") cache_.insert(key, reply);
            else cache_.clear();
            const double took = nowMs() - start;
            // Told once per path, as it happens (the first answers are the slow ones).
            const QString path = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
            if (took > 200 && !told_.contains(path)) {
                told_.insert(path);
                std::printf("  server: %s took %.0f ms\n", qPrintable(path), took);
            }
        }
        const double end = nowMs();
        server->serverMs = server->serverMs.load() + (end - start);
        server->lastAnswer = end;
        return reply;
    }
    QHash<QByteArray, testsupport::FakeReply> cache_;
    QSet<QString> told_;
};

// The server's process: makes the big shop, listens, signs the owner in
// and writes the port and the session's answer to `out`, then serves until
// killed.
int serveBigShop(int argc, char** argv, int out)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    const double t = nowMs();
    BenchServer big(testsupport::bigShopFixture(testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath())));
    big.api.warmUp();  // as the standalone server does before its first client
    if (!big.http.start()) return 1;
    std::printf("big shop made in %.0f ms\n", nowMs() - t);
    testsupport::RecordedRequest signIn;
    signIn.method = "POST";
    signIn.path = QStringLiteral("/api/v1/auth/login");
    const auto owner = big.api.demoLogins().first();
    signIn.body = QJsonDocument(QJsonObject{{"email", owner.email}, {"password", owner.password}}).toJson();
    signIn.headers.insert("content-type", "application/json");
    const QByteArray message = QByteArray::number(big.http.port()) + '\n' + big.api.handle(signIn).body;
    for (qsizetype done = 0; done < message.size();) {
        const ssize_t n = ::write(out, message.constData() + done, size_t(message.size() - done));
        if (n <= 0) return 1;
        done += n;
    }
    ::close(out);
    return app.exec();
}

double mainThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The last repaint of any widget of the window.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) {}
    double lastPaint = 0;
    QString lastPainted;  // what painted last (for a screen that never settles)
    // The first repaint of the page once `firstWhen` holds, with the
    // server's time and this thread's working time at that moment.
    std::function<bool()> firstWhen;
    double firstAt = -1;
    double serverAtFirst = 0;
    double cpuAtFirst = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            // The shown page only, once there is a shell: the header's and
            // the side menu's own repaints are not the screen's.
            QWidget* page = shell::HomeShell::current() ? shell::HomeShell::current()->pageFrame() : nullptr;
            if (w->window() == window_ && (!page || page == w || page->isAncestorOf(w))) {
                lastPaint = nowMs();
                lastPainted = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
                if (firstAt < 0 && firstWhen && firstWhen()) {
                    firstAt = lastPaint;
                    serverAtFirst = server->serverMs.load();
                    cpuAtFirst = mainThreadCpuMs();
                }
            }
        }
        return false;
    }

private:
    QWidget* window_;
};

PaintWatch* watch = nullptr;

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until nothing was painted or answered for quietMs
// (and `ready` holds); gives the time from t0 to the last repaint, the
// server's time since t0 taken out. Negative after timeoutMs.
double settleFrom(double t0, double serverAtStart, const std::function<bool()>& ready = {}, int quietMs = 250,
                  int timeoutMs = 30000)
{
    for (;;) {
        spin(5);
        const double now = nowMs();
        const double last = std::max({watch->lastPaint, server->lastAnswer.load(), t0});
        if (now - last > quietMs && (!ready || ready())) break;
        // The server's own time does not count against the limit either.
        if (now - t0 - (server->serverMs.load() - serverAtStart) > timeoutMs) return -1;
    }
    return watch->lastPaint - t0 - (server->serverMs.load() - serverAtStart);
}

double timed(const std::function<void()>& act, const std::function<bool()>& ready = {})
{
    const double serverAtStart = server->serverMs.load();
    watch->lastPaint = 0;
    const double t0 = nowMs();
    act();
    return settleFrom(t0, serverAtStart, ready);
}

shell::HomeShell* shellNow() { return shell::HomeShell::current(); }

template <typename T>
T* inPage()
{
    shell::HomeShell* shell = shellNow();
    if (!shell || !shell->page()) return nullptr;
    if (auto* self = qobject_cast<T*>(shell->page())) return self;
    return shell->page()->findChild<T*>();
}

// The search field of the shown page: a visible line edit named or marked
// as a search.
QLineEdit* searchField()
{
    shell::HomeShell* shell = shellNow();
    if (!shell || !shell->pageFrame()) return nullptr;
    QLineEdit* any = nullptr;
    for (QLineEdit* e : shell->pageFrame()->findChildren<QLineEdit*>()) {
        if (!e->isVisible() || e->isReadOnly()) continue;
        if (e->objectName().contains(QLatin1String("search"), Qt::CaseInsensitive)) return e;
        if (!any) any = e;
    }
    return any;
}

// One keystroke in the field with the screen's debounce timers made instant.
double keystroke(const QPointer<QLineEdit>& field, QChar c)
{
    QList<QPair<QPointer<QTimer>, int>> timers;
    QWidget* frame = shellNow() ? shellNow()->pageFrame() : nullptr;
    QList<QTimer*> candidates = frame ? frame->findChildren<QTimer*>() : QList<QTimer*>();
    if (frame)
        for (customers::CustomersList* list : frame->findChildren<customers::CustomersList*>()) candidates << &list->searchTimer();
    for (QTimer* t : candidates)
        if (t->isSingleShot() && t->interval() >= 100 && t->interval() <= 1000) {
            timers << qMakePair(QPointer<QTimer>(t), t->interval());
            t->setInterval(0);
        }
    const double ms = timed([&] {
        if (field) QTest::keyClick(field, c.toLatin1());
    });
    for (const auto& [t, interval] : timers)
        if (t) t->setInterval(interval);
    return ms;
}

void clearField(const QPointer<QLineEdit>& field)
{
    if (!field) return;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    settleFrom(nowMs(), server->serverMs.load());
}

struct Row {
    QString name;
    std::vector<double> ms;
    double medianLimit, worstLimit;
};
std::vector<Row> rows;

void add(const QString& name, double ms, double medianLimit, double worstLimit)
{
    for (Row& r : rows)
        if (r.name == name) {
            r.ms.push_back(ms);
            return;
        }
    rows.push_back(Row{name, {ms}, medianLimit, worstLimit});
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct TabCase {
    const char* key;
    const char* name;
};

const TabCase kTabs[] = {
    {"sales", "sales"},         {"shifts", "shifts"},         {"expenses", "expenses"},
    {"products", "products"},   {"inventory", "stock"},       {"stocktakes", "stocktakes"},
    {"bouquets", "bouquets"},   {"customers", "customers"},   {"orders", "orders (list)"},
    {"inquiries", "inquiries"}, {"purchases", "purchasing"},  {"suppliers", "suppliers"},
    {"analytics", "analytics"}, {"reports", "reports"},       {"settings", "settings"},
    {"till", "till"},
};

// One round over every screen; `record` false for the warm-up round.
void round(bool record)
{
    auto put = [&](const QString& name, double ms, double med, double worst) {
        // Each figure as it comes, for a run cut short.
        std::printf("  %-58s %9.1f%s\n", qPrintable(name), ms, record ? "" : "  (warm-up)");
        if (record && ms >= 0) add(name, ms, med, worst);
        if (ms < 0) std::printf("  %s: did not settle (still painting: %s)\n", qPrintable(name), qPrintable(watch->lastPainted));
    };
    // KESTROVA_BENCH_SKIP="analytics,orders" leaves tabs out (a run of an
    // old build whose tab takes minutes).
    // KESTROVA_BENCH_ONLY="orders,inquiries" times those tabs alone.
    const QStringList skipped = qEnvironmentVariable("KESTROVA_BENCH_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList only = qEnvironmentVariable("KESTROVA_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const TabCase& tab : kTabs) {
        const QString key = QString::fromLatin1(tab.key);
        if (skipped.contains(key) || (!only.isEmpty() && !only.contains(key))) continue;
        const QString name = QString::fromLatin1(tab.name);
        // A switch to the tab already shown makes nothing: leave it first.
        if (shellNow()->selectedKey() == key) {
            shellNow()->selectTab(QStringLiteral("home"));
            settleFrom(nowMs(), server->serverMs.load());
        }
        put(name + QStringLiteral(": switch to first paint"), timed([&] { shellNow()->selectTab(key); }), 100, 200);
        if (!record) std::printf("  resident %.0f MB\n", residentMb());
        if (key == QLatin1String("orders")) {
            // The shell may make its page anew (a revalidation found new
            // data): the screen is looked up again for every step.
            if (QPointer<orders::OrdersScreen> orders = inPage<orders::OrdersScreen>()) {
                const auto mode = [&orders](orders::OrdersScreen::Mode m) {
                    if (!orders) orders = inPage<orders::OrdersScreen>();
                    if (orders) orders->setMode(m);
                };
                put(QStringLiteral("orders (kanban): switch to first paint"),
                    timed([&] { mode(orders::OrdersScreen::Mode::kanban); }), 100, 200);
                put(QStringLiteral("orders (week): switch to first paint"),
                    timed([&] { mode(orders::OrdersScreen::Mode::calendar); }), 100, 200);
                timed([&] { mode(orders::OrdersScreen::Mode::list); });
            }
        }
        if (key == QLatin1String("analytics")) {
            if (QPointer<analytics::AnalyticsScreen> analytics = inPage<analytics::AnalyticsScreen>()) {
                const auto show = [&analytics](int i) {
                    if (!analytics) analytics = inPage<analytics::AnalyticsScreen>();
                    if (analytics) analytics->setCurrentIndex(i);
                };
                const QStringList keys = analytics::AnalyticsScreen::tabKeys();
                for (int i = 1; i < keys.size(); ++i)
                    put(QStringLiteral("analytics %1: switch to first paint").arg(keys.at(i)), timed([&] { show(i); }), 100, 200);
                for (int i = 0; i < 6; ++i)
                    put(QStringLiteral("analytics: between two loaded tabs"), timed([&] { show(i % 2); }), 16, 33);
            }
        }
        if (key == QLatin1String("inventory")) {
            // Every row is reachable: an item near the end of the catalog is
            // found by the server's search and shown.
            QPointer<stock::StockPc> view = inPage<stock::StockPc>();
            const auto& items = core::Store::instance().items();
            for (int run = 0; run < 3 && view && !items.isEmpty(); ++run) {
                const core::ItemPtr item = items.at(items.size() - 1 - run * 7 % items.size());
                const QString code = item->barcode ? *item->barcode : QString();
                if (code.isEmpty()) continue;
                // The search as it goes out once the typing pauses (the pause
                // itself left out of the figure).
                const double ms = timed([&] {
                    view->setQuery(code);
                    kit::detach(view, view->loadPage());
                }, [&] {
                    return !view || (!view->loading() && !view->model().rows().isEmpty());
                });
                // Found: a row of the answer carries the code (any rows
                // at all would also come from a search the server ignored).
                const QString wanted = code.toLower();
                const bool found = view && std::any_of(view->model().rows().begin(), view->model().rows().end(),
                                                       [&](const stock::PcRow& r) { return r.haystack.contains(wanted); });
                put(QStringLiteral("stock: search near the end to its row painted"), found ? ms : -1, 100, 200);
                if (view) {
                    view->setQuery(QString());
                    kit::detach(view, view->loadPage());
                }
                settleFrom(nowMs(), server->serverMs.load());
            }
        }
        if (key == QLatin1String("till")) {
            QPointer<till::TillScreen> till = inPage<till::TillScreen>();
            if (!till) continue;
            QPointer<QLineEdit> field = till->catalog()->searchField();
            const auto& items = core::Store::instance().items();
            for (int run = 0; run < 20 && !items.isEmpty() && till && field; ++run) {
                const core::ItemPtr item = items.at((run * 2477 + 13) % items.size());
                if (!item->barcode) continue;
                const QString code = *item->barcode;
                const double t0 = nowMs();
                const double s0 = server->serverMs.load();
                field->setText(code);
                till->onSubmit(code);
                // What the event loop does next, at once: lay out the new
                // line (a posted layout request), then paint what changed.
                // A repaint of the panel alone came before the new line had
                // its place, and left its showing out of the figure.
                for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents();
                put(QStringLiteral("till: scanned code to line and totals repainted"), nowMs() - t0 - (server->serverMs.load() - s0), 5, 1e9);
                settleFrom(nowMs(), server->serverMs.load());
            }
            till::tillCart().clear();
            settleFrom(nowMs(), server->serverMs.load());
        }
        for (int run = 0; run < 3; ++run) {
            QPointer<QLineEdit> field = key == QLatin1String("analytics") ? nullptr : searchField();
            if (!field) break;
            clearField(field);
            if (!field) break;
            put(name + QStringLiteral(": keystroke to list repainted"), keystroke(field, QLatin1Char("ra"[run % 2])), 16, 33);
            clearField(field);
        }
    }
}


// The sales tab holding many pages of sales (a chip or the reader paged on)
// while sales are made: each sale waits in the outbox a moment, which turns
// the table into the list (something waits) and back once it is sent. Timed
// from the sale stored to the last repaint once it is sent.
void salesWhileSelling(int times)
{
    std::printf("sales tab: paging on...\n");
    shellNow()->selectTab(QStringLiteral("sales"));
    settleFrom(nowMs(), server->serverMs.load());
    QPointer<sales::SalesScreen> screen = inPage<sales::SalesScreen>();
    const double pagingFrom = nowMs();
    while (screen && screen->sales() && screen->hasMore() && nowMs() - pagingFrom < 180000) {
        const int pages = screen->pagesLoaded();
        kit::detach(screen, screen->loadMore());
        while (screen && screen->pagesLoaded() == pages && screen->hasMore() && nowMs() - pagingFrom < 180000) spin(1);
    }
    if (!screen || !screen->sales()) {
        std::printf("sales tab: no sales held\n");
        return;
    }
    settleFrom(nowMs(), server->serverMs.load());
    const int held = int(screen->sales()->size());
    std::printf("sales tab: %d sales held in %d pages\n", held, screen->pagesLoaded());

    core::Store& store = core::Store::instance();
    const QString location = core::Session::instance().locationId();
    core::ItemPtr item;
    for (const core::ItemPtr& i : store.items())
        if (i->price > 0 && i->stockAt(location) >= times + 1) {
            item = i;
            break;
        }
    QJsonObject cash;
    for (const QJsonObject& m : store.paymentMethods())
        if (m.value(QStringLiteral("type")).toString() == QLatin1String("cash")) cash = m;
    if (!item || cash.isEmpty()) {
        std::printf("sales tab: no item or cash method to sell\n");
        return;
    }
    const QString name = QStringLiteral("sales tab holding %1 sales: a sale made, to sent and repainted").arg(held);
    for (int run = 0; run < times && screen; ++run) {
        const QJsonObject payload{
            {QStringLiteral("locationId"), location},
            {QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("variantId"), item->variantId},
                                                             {QStringLiteral("quantity"), 1},
                                                             {QStringLiteral("unitPrice"), item->price}}}},
            {QStringLiteral("payments"), QJsonArray{QJsonObject{{QStringLiteral("paymentMethodId"), cash.value(QStringLiteral("id"))},
                                                                {QStringLiteral("amount"), item->price}}}},
            {QStringLiteral("clientId"), core::newClientId()}};
        const QJsonObject meta{{QStringLiteral("total"), item->price}, {QStringLiteral("lines"), QJsonArray{item->name + QStringLiteral(" × 1")}}};
        const auto sell = [&store, payload, meta]() -> QCoro::Task<> {
            auto stored = store.addSale(payload, meta);
            co_await stored;
        };
        const double ms = timed([&] { kit::detach(screen, sell); },
                                [&] { return store.outbox().isEmpty() && !store.busy(); });
        std::printf("  %-58s %9.1f\n", qPrintable(name), ms);
        if (!store.rejected().isEmpty()) {
            std::printf("  the sale was refused: %s\n", qPrintable(store.rejected().last().value(QStringLiteral("_error")).toString()));
            return;
        }
        if (ms >= 0) add(name, ms, 100, 200);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The server in a process of its own, before anything of Qt exists.
    server = new (mmap(nullptr, sizeof(ServerTimes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) ServerTimes;
    int link[2];
    if (pipe(link) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::close(link[0]);
        return serveBigShop(argc, argv, link[1]);
    }
    ::close(link[1]);
    QByteArray message;
    for (char buffer[4096];;) {
        const ssize_t n = ::read(link[0], buffer, sizeof buffer);
        if (n <= 0) break;
        message.append(buffer, n);
    }
    ::close(link[0]);
    const qsizetype newline = message.indexOf('\n');
    if (newline <= 0) {
        std::printf("the server did not start\n");
        return 1;
    }
    const int port = message.left(newline).toInt();
    const QJsonObject session = QJsonDocument::fromJson(message.mid(newline + 1)).object();

    QApplication app(argc, argv);
    // "--later-start": only the start of a program that has run before, on
    // the documents (the catalog among them) its first run left on disk.
    const bool laterStart = app.arguments().contains(QStringLiteral("--later-start"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    testsupport::FakePlatform platform;
    const QString diskFolder = laterStart ? qEnvironmentVariable("KESTROVA_BENCH_DISK")
                                          : platform.folders->support + QStringLiteral("/kestrova");
    core::Disk::setFolder(diskFolder);
    core::preloadTranslations();  // as the application's entry does
    root::preloadLibraries();
    kit::registerThemeFonts(core::assetsDir());
    kit::applyTheme(qApp);
    root::registerFeatures();
    core::Api::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
    {
        QEventLoop loop;
        bool done = false;
        auto signing = [&]() -> QCoro::Task<> {
            co_await core::Session::instance().signIn(session);
            done = true;
            loop.quit();
        }();
        if (!done) loop.exec();
    }
    const double baseMb = residentMb();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1400, 900);
    PaintWatch paints(&window);
    watch = &paints;
    app.installEventFilter(&paints);
    window.show();

    // Root created to the till's first paint with the catalog.
    const auto catalogLoaded = [] { return core::Store::instance().items().size() > 40000; };
    if (laterStart) {
        // The first paint of the till once the catalog is there (a refresh
        // from the server may follow; it is not waited for).
        const double rootAt = nowMs();
        root::runEntry(&window, {});
        double shownAt = -1;
        while (nowMs() - rootAt < 30000) {
            spin(1);
            const bool tillWithCatalog = catalogLoaded() && inPage<till::TillScreen>() && watch->lastPaint > 0;
            if (tillWithCatalog && shownAt < 0) {
                shownAt = nowMs();
                watch->lastPaint = 0;  // the next paint is the first with both
            } else if (shownAt >= 0 && watch->lastPaint > 0) {
                break;
            }
        }
        std::printf("later start: %.1f ms\n", shownAt < 0 ? -1.0 : watch->lastPaint - rootAt);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 0;
    }
    // The server makes its first answers here, in its own process, while
    // the application may work on others: taking its time out of the wall
    // time could take out the application's own. The main thread's working
    // time bounds the figure from below. The figure ends at the first
    // repaint of the till with the catalog: the page goes on repainting
    // afterwards (the search field's cursor blinks), which is not its
    // first paint.
    const double cpuAtStart = mainThreadCpuMs();
    const double serverAtRoot = server->serverMs.load();
    const double rootAt = nowMs();
    paints.firstWhen = [&] { return catalogLoaded() && inPage<till::TillScreen>() != nullptr; };
    const double settled = timed([&] { root::runEntry(&window, {}); }, catalogLoaded);
    paints.firstWhen = {};
    std::printf("root to the till: %.0f ms in all, the server %.0f ms of it, the main thread working %.0f ms\n",
                paints.lastPaint - rootAt, server->serverMs.load() - serverAtRoot, mainThreadCpuMs() - cpuAtStart);
    double tillFirst = -1;
    if (settled >= 0 && paints.firstAt >= 0) {
        const double wall = paints.firstAt - rootAt;
        const double cpu = paints.cpuAtFirst - cpuAtStart;
        tillFirst = std::max(wall - (paints.serverAtFirst - serverAtRoot), std::min(cpu, wall));
        std::printf("the till's first paint with the catalog: %.0f ms in all, the server %.0f ms of it, the main thread working %.0f ms\n",
                    wall, paints.serverAtFirst - serverAtRoot, cpu);
    }
    std::printf("items in the catalog: %d\n", int(core::Store::instance().items().size()));
    if (tillFirst < 0) std::printf("  the till did not settle (still painting: %s)\n", qPrintable(paints.lastPainted));
    if (!shellNow()) {
        std::printf("no home shell\n");
        return 1;
    }

    std::printf("warming up (answers kept)...\n");
    round(false);
    spin(3000);  // at rest: what the program keeps, not what it is between pages
    const double afterAllMb = residentMb();
    {
        const struct mallinfo2 heap = mallinfo2();
        std::printf("heap: in use %.0f MB, free in the heap %.0f MB, mapped apart %.0f MB\n", heap.uordblks / 1048576.0,
                    heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0);
    }
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d\n", r + 1);
        std::fflush(stdout);
        round(true);
    }
    // After the rounds: its sales change what the server answers them.
    {
        const QStringList skipped = qEnvironmentVariable("KESTROVA_BENCH_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QStringList only = qEnvironmentVariable("KESTROVA_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QString key = QStringLiteral("selling");
        if (!skipped.contains(key) && (only.isEmpty() || only.contains(key))) salesWhileSelling(rounds);
    }

    std::printf("\n%-58s %9s %9s %9s %9s\n", "", "median", "target", "worst", "target");
    auto line = [](const QString& name, double med, double medLimit, double worst, double worstLimit) {
        const bool ok = med <= medLimit && worst <= worstLimit;
        std::printf("%-58s %9.1f %9g %9.1f %9s %s\n", qPrintable(name), med, medLimit, worst,
                    worstLimit < 1e8 ? qPrintable(QString::number(worstLimit)) : "-", ok ? "ok" : "OVER");
    };
    line(QStringLiteral("root created to the till's first paint, 50 000 variants"), tillFirst, 300, tillFirst, 1e9);
    {
        // The same again as a later start of the program, on this run's disk.
        QProcess later;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTROVA_BENCH_DISK"), diskFolder);
        // KESTROVA_BENCH_KEEP_DISK=<folder> keeps a copy of this run's disk
        // for later starts run by hand (--later-start).
        const QString keep = qEnvironmentVariable("KESTROVA_BENCH_KEEP_DISK");
        if (!keep.isEmpty()) QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), diskFolder, keep});
        later.setProcessEnvironment(env);
        later.start(QCoreApplication::applicationFilePath(), {QStringLiteral("1"), QStringLiteral("--later-start")});
        later.waitForFinished(120000);
        const QByteArray out = later.readAllStandardOutput();
        const qsizetype at = out.indexOf("later start: ");
        const double ms = at < 0 ? -1 : out.mid(at + 13).split(' ').first().toDouble();
        if (at < 0) std::printf("the later start said:\n%s\n%s\n", out.constData(), later.readAllStandardError().constData());
        line(QStringLiteral("  the same at a later start (catalog on disk)"), ms, 300, ms, 1e9);
    }
    for (Row& r : rows) {
        std::sort(r.ms.begin(), r.ms.end());
        line(r.name, r.ms[r.ms.size() / 2], r.medianLimit, r.ms.back(), r.worstLimit);
    }
    std::printf("%-58s %9.0f %9d %9s %9s %s\n", "resident memory after every tab, MB (the program)", afterAllMb, 300, "", "",
                afterAllMb <= 300 ? "ok" : "OVER");
    std::printf("%-58s %9.0f\n", "  of which signed in, before the root", baseMb);
    std::fflush(stdout);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return 0;
}
