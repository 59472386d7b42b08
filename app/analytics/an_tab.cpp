#include "analytics/an_tab.h"

#include "analytics/an_style.h"
#include "analytics/analytics_values.h"
#include "core/api_exception.h"
#include "core/translations.h"

#include <QApplication>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>
#include <optional>

namespace analytics {

namespace {

struct LoadState {
    QHash<QString, QJsonValue> results;
    std::optional<core::ApiException> error;
};

QCoro::Task<> runOne(AnTab::Request request, std::shared_ptr<LoadState> state)
{
    try {
        auto task = request.load();
        QJsonValue v = co_await std::move(task);
        state->results.insert(request.key, v);
    } catch (const core::ApiException& e) {
        if (!state->error) state->error = e;
    } catch (...) {
        // Any other failure leaves the key out.
    }
}

int widthClass(int w)
{
    return (w >= 700) + (w >= 900) + (w >= 1000) + (w >= 1100);
}

// The name a long table (or column of rows) keeps across builds of the page:
// its object name, else its column titles; a second one of the same name is
// told apart by its turn on the page.
QString rowsKey(const QWidget* rows, const QString& titles, QHash<QString, int>& seen)
{
    const QString name = rows->objectName().isEmpty() ? titles : rows->objectName();
    const int turn = seen[name]++;
    return turn == 0 ? name : name + QLatin1Char('#') + QString::number(turn);
}

// How many of the made rows the reader has come to: those that start above
// the end of the part shown and the screen below it (as much as the rows
// made while scrolling keep ready). Rows stand top to bottom.
template <typename Rows>
int rowsReached(const Rows* rows, const QWidget* page, int reach)
{
    int low = 0;
    int high = rows->madeRows();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (rows->rowWidget(mid)->mapTo(page, QPoint()).y() < reach) low = mid + 1;
        else high = mid;
    }
    return low;
}

}  // namespace

AnTab::AnTab(QWidget* parent) : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(scroll_);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { startReload(); });
}

void AnTab::start()
{
    if (started_) return;
    started_ = true;
    // The first load asks what the layout it is built in shows.
    pcLayout_ = isPc();
    startReload();
    // Answers kept from before may have built the page already.
    if (!built_) rebuild();
}

void AnTab::startReload()
{
    reload();
}

QCoro::Task<> AnTab::reload()
{
    co_await run();
}

QCoro::Task<> AnTab::run()
{
    QPointer<AnTab> self(this);
    const int generation = ++generation_;
    loading_ = true;
    if (built_) rebuild();
    auto state = std::make_shared<LoadState>();
    std::vector<QCoro::Task<>> running;
    for (const Request& r : requests()) running.push_back(runOne(r, state));
    for (auto& task : running) co_await task;
    if (!self) co_return;
    // A load started later owns the page: this one's answers are dropped.
    if (generation != generation_) co_return;
    applyAnswers(state->results, state->error ? errorText(*state->error) : QString());
}

void AnTab::applyAnswers(QHash<QString, QJsonValue> answers, const QString& error)
{
    data_ = std::move(answers);
    error_ = data_.isEmpty() ? error : QString();
    loading_ = false;
    ++version_;
    rebuild();
    Q_EMIT versionChanged(version_);
}

void AnTab::setWindowWidth(int width)
{
    const bool changedClass = widthClass(width) != widthClass(windowWidth_);
    windowWidth_ = width;
    if (built_ && changedClass) rebuild();
}

void AnTab::later(std::function<void()> fn)
{
    QPointer<AnTab> self(this);
    QTimer::singleShot(0, this, [self, fn] {
        if (self) fn();
    });
}

void AnTab::changed()
{
    Q_EMIT periodChanged();
    startReload();
}

AnChart* AnTab::chart(const QString& key, AnChart::Spec spec)
{
    auto* c = new AnChart(std::move(spec));
    c->setObjectName(key);
    c->setPicked(picks_.value(key));
    connect(c, &AnChart::pickedChanged, this, [this, key](int index) { picks_.insert(key, index); });
    return c;
}

void AnTab::rebuild()
{
    built_ = true;
    const bool pc = isPc();
    if (pc != pcLayout_) {
        pcLayout_ = pc;
        if (pc && reloadsOnDesktop()) later([this] { startReload(); });
    }
    const int scrollY = scroll_->verticalScrollBar()->value();
    // The rows the reader had come to in each table made as it scrolls: the
    // same table of the new page makes as many, so the place is still there
    // to scroll back to (rows further down come as the reader goes on).
    QHash<QString, int> reached;
    if (QWidget* old = scroll_->widget()) {
        const int reach = scrollY + 2 * scroll_->viewport()->height();
        QHash<QString, int> seen;
        for (const AnTable* t : old->findChildren<AnTable*>())
            reached.insert(rowsKey(t, t->columns().join(QLatin1Char('|')), seen), rowsReached(t, old, reach));
        for (const AnLazyRows* r : old->findChildren<AnLazyRows*>())
            reached.insert(rowsKey(r, QStringLiteral("rows"), seen), rowsReached(r, old, reach));
    }
    // A field being typed into keeps its focus across the rebuild.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !isAncestorOf(focused)) focused = nullptr;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("anPage"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 32);
    v->setSpacing(0);
    for (QWidget* w : header())
        if (w) v->addWidget(w);
    if (data_.isEmpty()) {
        v->addSpacing(80);
        if (loading_) {
            auto* busy = new QProgressBar;
            busy->setObjectName(QStringLiteral("anBusy"));
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setFixedSize(160, 4);
            v->addWidget(busy, 0, Qt::AlignHCenter);
        } else {
            auto* text = new ClampText(error_.isEmpty() ? core::tr(QStringLiteral("an_no_data")) : error_, 16, 400,
                                       QColor::fromRgba(kGrey), 4, Qt::AlignHCenter);
            text->setObjectName(QStringLiteral("anError"));
            v->addWidget(text);
        }
    } else {
        if (loading_) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("anProgress"));
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedHeight(2);
            v->addWidget(bar);
        }
        for (QWidget* w : body())
            if (w) v->addWidget(w);
    }
    v->addStretch(1);
    if (!reached.isEmpty()) {
        QHash<QString, int> seen;
        for (AnTable* t : content->findChildren<AnTable*>())
            t->makeRowsUpTo(reached.value(rowsKey(t, t->columns().join(QLatin1Char('|')), seen)));
        for (AnLazyRows* r : content->findChildren<AnLazyRows*>())
            r->makeRowsUpTo(reached.value(rowsKey(r, QStringLiteral("rows"), seen)));
    }
    // The old page may be the sender of the action that led here: it goes
    // once control is back in the event loop.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);
    // The scroll area shows the scroll bar a tall page needs only once the
    // event loop is back, after the page's first paint: the page would be
    // laid out and painted a second time, a scroll bar narrower. It is
    // shown now.
    if (scroll_->isVisible()) {
        QEvent settle(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroll_, &settle);
    }
    scroll_->verticalScrollBar()->setValue(scrollY);
    if (focused && content->isAncestorOf(focused)) focused->setFocus();
    QPointer<QScrollArea> area(scroll_);
    QTimer::singleShot(0, scroll_, [area, scrollY] {
        if (area) area->verticalScrollBar()->setValue(scrollY);
    });
}

}  // namespace analytics
