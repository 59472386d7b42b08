// Benchmark of the till screen on the store benchmark's catalog of 50 000
// variants: one more character in the search (filtering and the first page
// of 50 tiles laid out), a scanned code to a line in the cart with the
// totals repainted, and a page change of a 120-item list. Then the offline
// checkout of a 30-line cart: from confirming the payment to the sale-done
// screen shown, the durable write of the outbox included.
//
// Run by hand (a release build gives the figures that count):
//   QT_QPA_PLATFORM=offscreen build/bench/bench_till_screen

#include "core/api_client.h"
#include "core/disk.h"
#include "core/item.h"
#include "core/session.h"
#include "core/store.h"
#include "core/till_data.h"
#include "core/ui_language.h"
#include "kit/navigator.h"
#include "platform/platform_services.h"
#include "till/cart.h"
#include "till/payment_sheet.h"
#include "till/receipt_panel.h"
#include "till/sale_done.h"
#include "till/till_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Points both platform folders at one root. main() hands it the QTemporaryDir's path, so what the
// program writes there goes away with that directory. The tmp folder is only named here, not
// created.
class BenchFolders : public platform::PlatformFolders {
public:
    explicit BenchFolders(QString root) : root_(std::move(root)) {}
    QString applicationSupport() const override { return root_; }
    QString temporary() const override { return root_ + QStringLiteral("/tmp"); }

private:
    QString root_;
};

// Blocks until a coroutine has ended, running a local event loop meanwhile so that its timers and
// I/O go on. An exception from the task is swallowed: the caller can't tell it from success.
void run(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    // The coroutine uses the captured locals after it resumes, so the lambda, the loop and the
    // flag have to live until done is set. Waiting below guarantees that.
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    // The runner starts at once and may finish without ever suspending. quit() on a loop that
    // isn't running is lost, so entering exec() in that case would never return.
    if (!done) loop.exec();
}

// Finds the first descendant of type T that is on screen, or null. A widget whose parent is hidden
// doesn't count as visible. The checkout loop below polls this to learn when a page has come or
// gone.
template <typename T>
T* shown(QWidget* root)
{
    for (T* w : root->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

constexpr int kProducts = 25000;  // two variants each: 50 000 items

// Takes a copy, so sorting leaves the caller's samples in their order of measurement. With an even
// count it gives the upper of the two middle values: 100 samples give index 50. The list must not
// be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints "ok" only when the median and the worst sample are both strictly below their limits.
// Callers pass 1e9 as the worst limit where only the median is to be judged. Needs at least one
// sample.
void report(const char* what, const std::vector<double>& ms, double medianLimit, double worstLimit)
{
    const double med = median(ms);
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("%-48s median %8.3f ms (< %g)  worst %8.3f ms (< %g)  %s\n", what, med, medianLimit, worst, worstLimit,
                med < medianLimit && worst < worstLimit ? "ok" : "OVER");
}

// One product with two variants. The barcode is "47", the number padded to eight digits and the
// variant: product 97, variant 1 gives 47000000971. The scan loop in main() builds its codes by
// the same pattern, so the two must change together.
QJsonObject product(int n)
{
    QJsonArray variants;
    for (int v = 0; v < 2; ++v)
        variants << QJsonObject{{"id", QStringLiteral("var-%1-%2").arg(n).arg(v)},
                                {"name", v ? "Large" : "Small"},
                                {"price", 1000 + n % 500},
                                {"sku", QStringLiteral("SKU-%1-%2").arg(n).arg(v)},
                                {"barcode", QStringLiteral("47%1%2").arg(n, 8, 10, QLatin1Char('0')).arg(v)},
                                {"inventory", QJsonArray{QJsonObject{{"locationId", "L1"}, {"quantity", n % 40}}}}};
    return QJsonObject{{"id", QStringLiteral("p-%1").arg(n)},
                       {"name", QStringLiteral("Product %1 rose tulip lily").arg(n)},
                       {"hasVariants", true},
                       {"category", QJsonObject{{"id", "c"}, {"name", QStringLiteral("Category %1").arg(n % 12)}}},
                       {"variants", variants}};
}

// Gives queued events two turns, the second for work queued while the first was running. It
// doesn't wait for timers that are not yet due.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    core::setUiLanguage(QStringLiteral("ru"));
    QTemporaryDir dir;
    // Comes before the sign-in and before the store is built, so that they already find the
    // temporary folder and not the one of an installed program.
    platform::Platform::setFolders(std::make_shared<BenchFolders>(dir.path()));
    core::Disk::setFolder(dir.path() + QStringLiteral("/kestrova"));
    run(core::Session::instance().signIn(QJsonObject{{"token", "bench"},
                                                     {"user", QJsonObject{{"id", "user-1"}, {"name", "Kate"}}},
                                                     {"org", QJsonObject{{"id", "org-1"}, {"name", "Flora"}, {"storeType", "shop"}}},
                                                     {"location", QJsonObject{{"id", "L1"}}}}));
    core::Api::instance().setToken(QString());  // nothing leaves the machine: the sales stay in the outbox
    core::Store store;
    store.setOfflineLink({});
    core::Store::SyncAnswers answers;
    for (int n = 0; n < kProducts; ++n) answers.products << product(n);
    answers.paymentMethods = {QJsonObject{{"id", "cash"}, {"name", "Cash"}, {"type", "cash"}},
                              QJsonObject{{"id", "card"}, {"name", "Card"}, {"type", "card"}}};
    answers.locations = {QJsonObject{{"id", "L1"}}};
    run(store.adoptSyncAnswers(answers));
    core::TillData tillData(&store);
    std::printf("catalog: %d items\n\n", int(store.items().size()));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* navigator = new kit::Navigator;
    layout->addWidget(navigator);
    auto* screen = new till::TillScreen(&store, &tillData);
    navigator->pushRouteNow(new kit::Route(screen));
    window.resize(1280, 800);
    window.show();
    settle();
    // A till that has been open a moment: its idle work is done.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1500) QCoreApplication::processEvents();
    QLineEdit* field = screen->catalog()->searchField();

    // One more character: "p", "pr", ... then back, 100 times.
    std::vector<double> typing;
    const QString word = QStringLiteral("product 1");
    for (int run = 0; run < 100; ++run) {
        // The word has nine characters, so the length runs from 1 to 9 and starts over: run 0
        // types "p", run 8 the whole word, run 9 "p" again.
        const QString text = word.left(1 + run % word.size());
        QElapsedTimer clock;
        clock.start();
        field->setText(text);
        // Item views put their layout off to a later event. Asking for it here makes sure that it
        // falls within the measured time.
        screen->catalog()->gridView()->doItemsLayout();
        settle();
        typing.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("a character in the search, first page laid out", typing, 16, 33);
    field->clear();
    settle();

    // A scanned code to a line and the totals repainted.
    std::vector<double> scans;
    std::vector<double> enters;
    for (int run = 0; run < 200; ++run) {
        // 199 * 97 is 19303, below the number of products, so no product is scanned twice. Run 1
        // gives product 97, variant 1.
        const QString code = QStringLiteral("47%1%2").arg(run * 97 % kProducts, 8, 10, QLatin1Char('0')).arg(run % 2);
        QElapsedTimer clock;
        clock.start();
        field->setText(code);
        // The time up to here is the cost of the text change with its filtering. Subtracting it
        // gives the second figure, Enter to the line alone.
        const qint64 typed = clock.nsecsElapsed();
        screen->onSubmit(code);
        // repaint() paints before it returns, where update() would only queue the painting and
        // leave it out of the figure.
        screen->panel()->repaint();
        scans.push_back(double(clock.nsecsElapsed()) / 1e6);
        enters.push_back(double(clock.nsecsElapsed() - typed) / 1e6);
        // Emptied after every 30th scan, outside the measured time, so the figures are for carts
        // of up to 30 scans and not for one that keeps growing.
        if (run % 30 == 29) till::tillCart().clear();
    }
    report("a scanned code (typed at once) to a line, repainted", scans, 5, 1e9);
    report("  of which Enter to the line, totals repainted", enters, 5, 1e9);
    till::tillCart().clear();

    // A 120-item list: page changes.
    field->setText(QStringLiteral("product 1000"));  // 1000..1009, 10000..: more than 120 items
    settle();
    std::vector<double> pages;
    for (int run = 0; run < 100; ++run) {
        QElapsedTimer clock;
        clock.start();
        // Goes round all pages. The search text above has to match something: a page count of zero
        // would be a division by zero.
        screen->catalog()->setPage(run % screen->catalog()->pageCount());
        screen->catalog()->gridView()->doItemsLayout();
        screen->catalog()->gridView()->viewport()->repaint();
        pages.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("a page change of the grid", pages, 16, 1e9);
    field->clear();
    settle();

    // The offline checkout of a 30-line cart.
    std::vector<double> checkouts;
    for (int run = 0; run < 40; ++run) {
        till::Cart& cart = till::tillCart();
        cart.clear();
        // Within a run the indexes lie 977 apart, so the 30 items differ: run 1 takes items 131,
        // 1108, 2085 and so on. The quantities go 1, 2, 3 in turn.
        for (int i = 0; i < 30; ++i) cart.add(store.items().at((run * 131 + i * 977) % store.items().size()), 1 + i % 3);
        settle();
        // The result is kept in a variable until the end of the run, because the checkout is still
        // under way while the sheet and the sale-done screen are driven below.
        auto paying = screen->pay(QStringLiteral("cash"));
        till::PaymentSheet* sheet = nullptr;
        while (!(sheet = shown<till::PaymentSheet>(&window))) QCoreApplication::processEvents();
        settle();
        // Started once the sheet is up and settled, so building the sheet is not part of the
        // figure.
        QElapsedTimer clock;
        clock.start();
        sheet->done();
        till::SaleDoneScreen* done = nullptr;
        while (!(done = shown<till::SaleDoneScreen>(&window))) QCoreApplication::processEvents(QEventLoop::AllEvents);
        done->repaint();
        checkouts.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The screen is taken off and waited out. Otherwise the next run could find this one still
        // visible and stop its clock too early.
        kit::Navigator::popFrom(done);
        while (shown<till::SaleDoneScreen>(&window)) QCoreApplication::processEvents();
        settle();
    }
    report("offline checkout of 30 lines to the sale-done screen", checkouts, 100, 1e9);
    std::printf("sales in the outbox: %d\n", int(store.outbox().size()));
    return 0;
}
