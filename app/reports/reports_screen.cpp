/*
 * Puts the AI reports screen together: the window's width decides between a desktop page and a
 * narrow page with a reports tab and a chat tab. The screen alone holds the chosen period and
 * hands its pages a function for it, so each order or question works out its range at that moment.
 * The list and the chat follow one pattern: a coroutine waits for the server, stores what came in
 * members, and rebuild() replaces the widgets from those members. A coroutine holds a QPointer to
 * its widget and tests it after a wait, because the user may have left by then.
 */
#include "reports/reports_screen.h"

#include "reports/markdown_view.h"
#include "reports/reports_pc.h"
#include "reports/reports_ui.h"

#include "analytics/analytics_values.h"
#include "analytics/analytics_widgets.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/date_picker.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/home_shell_parts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

using namespace ui;

namespace {

// The equal stretches above and below hold the text at mid-height. The name goes to the label, not
// to the page, so a lookup by object name finds the text itself.
QWidget* centred(const QString& text, const char* name)
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 24, 24, 24);
    v->addStretch(1);
    QLabel* l = kit::plainLabel(text, kit::TextRole::bodyMedium);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QLatin1String(name));
    v->addWidget(l);
    v->addStretch(1);
    return page;
}

QWidget* spinnerPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 28, 3), 0, Qt::AlignCenter);
    return page;
}

// A rounded fill behind a child.
class Bubble : public QWidget {
public:
    // The margins keep the child's text clear of the rounded corners; the layout makes the bubble
    // the child's parent and so its owner.
    Bubble(QWidget* child, QColor fill, QColor border) : fill_(std::move(fill)), border_(std::move(border))
    {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(14, 10, 14, 10);
        v->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel inward on each side puts a 1 px line exactly on whole pixels: in a bubble
        // 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 100, with nothing cut
        // off at the edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, fill_);
        // A fully transparent border means fill only.
        if (border_.alpha() > 0) {
            p.setPen(QPen(border_, 1));
            p.drawPath(path);
        }
    }

private:
    QColor fill_, border_;
};

}  // namespace

// ---- The screen ----

ReportsScreen::ReportsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportsScreen"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // Made without a parent (as the shell makes its pages), the screen knows
    // its window's width, and so its layout, only once it is put there.
    if (window() != this) build();
}

// Builds a screen that was still unbuilt when shown; built_ keeps later showings from building
// again.
void ReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!built_) build();
}

// The casts hold because build() stores only these types in the pointers. Each is null until the
// layout that has it is built, and again once that layout's widgets are deleted, so callers must
// expect null.
ReportsList* ReportsScreen::list() const { return static_cast<ReportsList*>(list_.data()); }
ChatTab* ReportsScreen::chat() const { return static_cast<ChatTab*>(chat_.data()); }
ReportsPc* ReportsScreen::pcPage() const { return static_cast<ReportsPc*>(pcPage_.data()); }
QTabBar* ReportsScreen::tabs() const { return static_cast<QTabBar*>(tabs_.data()); }

// Worked out anew on each call against the current time, so a relative period such as "7d" moves
// along with the clock while the screen stays open.
LocalRange ReportsScreen::range() const
{
    return periodRange(period_, custom_);
}

// The function can outlive the screen in whoever holds a copy, hence the guarded pointer; without
// the screen it answers with the last 30 days.
RangeFn ReportsScreen::rangeFn()
{
    return [self = QPointer<ReportsScreen>(this)] { return self ? self->range() : periodRange(QStringLiteral("30d"), std::nullopt); };
}

QString ReportsScreen::periodText() const
{
    if (period_ == QLatin1String("custom")) return custom_ ? customRangeText(*custom_) : t("period_custom");
    return core::tr(QStringLiteral("period_") + period_);
}

void ReportsScreen::setPeriod(const QString& period)
{
    // An unknown key is ignored, and so is "custom" before dates were picked. With
    // setCustomRange() storing the dates first, period_ is "custom" only while custom_ has a
    // value.
    if (!periodKeys().contains(period) || (period == QLatin1String("custom") && !custom_)) return;
    period_ = period;
    refreshChips();
}

void ReportsScreen::setCustomRange(const QPair<QDate, QDate>& range)
{
    // custom_ is not cleared when another period is chosen later, so the picker can open on these
    // dates again.
    custom_ = range;
    period_ = QStringLiteral("custom");
    refreshChips();
}

QCoro::Task<> ReportsScreen::pickCustom()
{
    QPointer<ReportsScreen> self(this);
    const QDate today = QDate::currentDate();
    // The picker opens on the last custom range, or on today alone the first time, and offers the
    // days from 366 days ago up to today.
    const kit::DateRange initial = custom_ ? kit::DateRange{custom_->first, custom_->second} : kit::DateRange{today, today};
    auto picking = kit::DateRangePicker::pick(this, initial, today.addDays(-366), today);
    const std::optional<kit::DateRange> picked = co_await std::move(picking);
    // No range means nothing was confirmed: the period stays as it was.
    if (!self || !picked) co_return;
    self->setCustomRange({picked->start, picked->end});
}

void ReportsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A parentless screen that is not shown yet would measure itself instead of its future window
    // and might pick the wrong layout, so it waits.
    if (!built_ && window() == this && !isVisible()) return;
    const int w = window()->width() > 0 ? window()->width() : width();
    // After the first build only crossing the desktop limit builds again; other resizes are left
    // to the layouts.
    if (!built_ || kit::isPcWidth(w) != pc_) build();
}

// Switching layouts makes new pages that load their own data, while period_ and custom_ live in
// the screen and carry over.
void ReportsScreen::build()
{
    const int w = window()->width() > 0 ? window()->width() : width();
    const bool pc = kit::isPcWidth(w);
    if (built_ && pc == pc_) return;
    built_ = true;
    // Set before any chips are drawn, since refreshChips() chooses between menu and chip row by
    // it.
    pc_ = pc;
    if (body_) {
        // Hidden at once so that it takes no room beside its successor, but deleted only from the
        // event loop, as one of its own event handlers may still be running.
        body_->hide();
        body_->deleteLater();
    }
    if (pc_) {
        auto* pc = new ReportsPc(rangeFn(), periodMenu());
        pcPage_ = pc;
        body_ = pc;
        root_->addWidget(pc);
        return;
    }
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* tabs = new QTabBar;
    tabs_ = tabs;
    tabs->setObjectName(QStringLiteral("reportsTabs"));
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    tabs->addTab(t("sec_reports"));
    tabs->addTab(t("ai_chat"));
    v->addWidget(tabs);
    auto* chipsBox = new QWidget;
    // The fixed height keeps the page below from jumping while the chip row is replaced.
    chipsBox->setFixedHeight(52);
    chipsHolder_ = new QVBoxLayout(chipsBox);
    chipsHolder_->setContentsMargins(12, 6, 12, 6);
    v->addWidget(chipsBox);
    auto* stack = new QStackedWidget;
    auto* list = new ReportsList(rangeFn());
    auto* chat = new ChatTab(rangeFn());
    list_ = list;
    chat_ = chat;
    // The stack's order must match the tabs' order, because the tab's index is used directly as
    // the page's index.
    stack->addWidget(list);
    stack->addWidget(chat);
    v->addWidget(stack, 1);
    connect(tabs, &QTabBar::currentChanged, stack, &QStackedWidget::setCurrentIndex);
    body_ = page;
    root_->addWidget(page);
    // Comes last because it needs chipsHolder_ and adds the first chip row to it.
    refreshChips();
}

void ReportsScreen::refreshChips()
{
    if (pc_) {
        if (pcPage()) pcPage()->setPeriodMenu(periodMenu());
        return;
    }
    // The period may be set before the screen is built; it is kept in period_ and drawn when
    // build() calls this again.
    if (!chipsHolder_) return;
    if (chips_) {
        chips_->hide();
        // This often runs from a click on one of these very chips, so the row must outlive the
        // handler.
        chips_->deleteLater();
    }
    QList<analytics::Choice> items;
    for (const QString& key : periodKeys()) {
        // The custom chip shows its dates only while it is the chosen one; with "7d" chosen it
        // goes back to the plain label even though custom_ still holds dates.
        if (key == QLatin1String("custom"))
            items.append({key, period_ == key && custom_ ? customRangeText(*custom_) : t("period_custom")});
        else
            items.append({key, core::tr(QStringLiteral("period_") + key)});
    }
    auto* row = analytics::chipRow(items, period_, [self = QPointer<ReportsScreen>(this)](const QVariant& value) {
        if (!self) return;
        const QString key = value.toString();
        // Custom always opens the picker, even with dates already stored, so that they can be
        // changed; the period itself changes only on confirmation.
        if (key == QLatin1String("custom")) kit::detach(self, self->pickCustom());
        else self->setPeriod(key);
    });
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("periodChips"));
    scroll->setWidget(row);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    kit::makeTransparent(scroll);
    chips_ = scroll;
    chipsHolder_->addWidget(scroll);
}

QWidget* ReportsScreen::periodMenu()
{
    QList<analytics::Choice> options;
    for (const QString& key : periodKeys()) options.append({key, core::tr(QStringLiteral("period_") + key)});
    // Only the closed menu's label shows the picked dates; its entry in the options keeps the
    // general name.
    const QString label = period_ == QLatin1String("custom") && custom_ ? customRangeText(*custom_) : core::tr(QStringLiteral("period_") + period_);
    auto* menu = new analytics::PeriodMenu(options, period_, label, [self = QPointer<ReportsScreen>(this)](const QVariant& value) {
        if (!self) return;
        const QString key = value.toString();
        if (key == QLatin1String("custom")) kit::detach(self, self->pickCustom());
        else self->setPeriod(key);
    });
    menu->setObjectName(QStringLiteral("reportsPeriodMenu"));
    return menu;
}

// ---- The list ----

ReportsList::ReportsList(RangeFn range, QWidget* parent) : QWidget(parent), range_(std::move(range)), poll_(new QTimer(this))
{
    setObjectName(QStringLiteral("reportsList"));
    // One start gives one load, 4 seconds later. This class never starts the timer itself but
    // hands it to loadReports().
    poll_->setSingleShot(true);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] { kit::detach(this, load()); });
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    order_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("make_report"), [this] { kit::detach(this, generate()); }, 0xE412);
    order_->setObjectName(QStringLiteral("makeReport"));
    // The button belongs to no layout: it floats over the list and is positioned by hand in
    // placeButton().
    order_->setParent(this);
    kit::installRefresh(this, [this] { kit::detach(this, load()); })->hide();
    // Needs root_ and order_, so both are made above.
    rebuild();
    kit::detach(this, load());
}

QCoro::Task<> ReportsList::load()
{
    QPointer<ReportsList> self(this);
    auto loading = loadReports(this, loads_.start(), &state_, poll_);
    // Redraws without force, so a poll that brings the same reports leaves the rows and the scroll
    // position untouched.
    if (co_await loading) self->rebuild(false);
}

QCoro::Task<> ReportsList::generate()
{
    QPointer<ReportsList> self(this);
    if (generating_) co_return;
    // Read before the first wait, so changing the period while the order runs does not alter the
    // order.
    const LocalRange range = range_();
    generating_ = true;
    rebuild();
    auto ordering = orderReport(this, range);
    const bool ordered = co_await ordering;
    // generating_ is still true during this reload, so the button stays busy until the reload has
    // ended and a second order cannot slip in between.
    if (self && ordered) co_await self->load();
    if (!self) co_return;
    self->generating_ = false;
    // Must be forced: generating_ is not part of the key that rebuild() compares, so an unchanged
    // list would otherwise leave the button busy.
    self->rebuild();
}

// The report is taken by value because the row it came from can be deleted while the coroutine
// waits.
QCoro::Task<> ReportsList::remove(QJsonObject report)
{
    QPointer<ReportsList> self(this);
    auto removing = deleteReport(this, report);
    const bool removed = co_await removing;
    if (self && removed) co_await self->load();
}

void ReportsList::open(const QJsonObject& report)
{
    // Rows of other reports have no tap action anyway; this keeps the rule for callers from
    // outside.
    if (asText(report.value(QLatin1String("status"))) != QLatin1String("completed")) return;
    kit::AppRoute::push(this, new ReportDetailScreen(report), kit::AppRoute::detailWidth);
}

void ReportsList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void ReportsList::placeButton()
{
    order_->setEnabled(!generating_);
    if (auto* spinner = order_->findChild<kit::Spinner*>()) spinner->setVisible(generating_);
    const QSize hint = order_->sizeHint();
    const int w = std::max(hint.width(), 160);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Sits 16 px from the bottom and from the end side. In a list 400 x 600 with a hint of 140 x
    // 44 the width becomes 160, x is 400 - 160 - 16 = 224 and y is 600 - 44 - 16 = 540; right to
    // left, x is 16.
    order_->setGeometry(rtl ? 16 : width() - w - 16, height() - hint.height() - 16, w, hint.height());
    // A page added later lies above its older siblings and would cover the button.
    order_->raise();
}

void ReportsList::rebuild(bool force)
{
    // The key is everything the page is drawn from: loading state, error and the full reports as
    // compact JSON. A change in any field of a report therefore causes a redraw.
    QJsonArray shown{state_.loading, state_.error};
    for (const QJsonObject& r : state_.reports) shown.append(r);
    const QString key = QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    if (!force && body_ && key == shownKey_) return;
    shownKey_ = key;
    int scrolled = 0;
    // Read before the old page goes; a spinner or text page is no scroll area and leaves 0.
    if (auto* old = qobject_cast<QScrollArea*>(body_.data())) scrolled = old->verticalScrollBar()->value();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    QWidget* page;
    // The spinner and the error text appear only without reports; while there are some, the rows
    // stay on show.
    if (state_.reports.isEmpty()) {
        if (state_.loading) page = spinnerPage();
        else page = centred(state_.error.isEmpty() ? t("no_reports") : state_.error, "reportsEmpty");
    } else {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, Qt::white);
        content->setPalette(pal);
        auto* v = new QVBoxLayout(content);
        // The space at the bottom lets the last row scroll clear of the floating button.
        v->setContentsMargins(0, 0, 0, 96);
        v->setSpacing(0);
        for (int i = 0; i < state_.reports.size(); ++i) {
            // Lines go between rows only: three reports get two.
            if (i > 0) {
                auto* rule = new QWidget;
                auto* rl = new QHBoxLayout(rule);
                rl->setContentsMargins(16, 0, 0, 0);
                rl->addWidget(divider());
                v->addWidget(rule);
            }
            v->addWidget(row(state_.reports[i]));
        }
        v->addStretch(1);
        scroll->setWidget(content);
        page = scroll;
    }
    body_ = page;
    root_->addWidget(page);
    if (auto* scroll = qobject_cast<QScrollArea*>(page); scroll && scrolled > 0) {
        scroll->verticalScrollBar()->setValue(scrolled);
        // The bar limits a value to its present range, which covers the new rows only once they
        // are laid out. The position is therefore set again from the event loop, after the content
        // has been given its size.
        QTimer::singleShot(0, scroll, [area = QPointer<QScrollArea>(scroll), scrolled] {
            if (area && area->widget()) {
                area->widget()->adjustSize();
                area->verticalScrollBar()->setValue(scrolled);
            }
        });
    }
    order_->setText(t("make_report"));
    // While an order runs the button has an empty action as well as being disabled.
    order_->setAction(generating_ ? std::function<void()>() : std::function<void()>([this] { kit::detach(this, generate()); }));
    placeButton();
}

QWidget* ReportsList::row(const QJsonObject& report)
{
    const QString status = asText(report.value(QLatin1String("status")));
    const bool done = status == QLatin1String("completed");
    // The lambda holds its own copy of the report, so it stays valid when a load replaces
    // state_.reports. Reports that are not completed get an empty action.
    auto* tile = new TapArea(done ? std::function<void()>([this, report] { open(report); }) : std::function<void()>());
    tile->setObjectName(QStringLiteral("reportRow"));
    tile->setProperty("reportId", asText(report.value(QLatin1String("id"))));
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(16);
    QWidget* lead;
    if (status == QLatin1String("failed")) lead = glyph(0xE077, 22, 0xFFD32F2F);
    else if (done) lead = glyph(0xE0CC, 22, kit::palette::accent);
    else lead = new kit::Spinner(QColor::fromRgba(kit::palette::accent), 22, 2);
    h->addWidget(lead, 0, Qt::AlignTop);
    QDateTime created = analytics::parseMoment(asText(report.value(QLatin1String("createdAt"))));
    // A missing or unreadable creation time is shown as the current time.
    if (!created.isValid()) created = QDateTime::currentDateTime();
    auto* preview = para(reportPreview(report), 14, 400, kit::palette::muted, 2);
    preview->setObjectName(QStringLiteral("reportPreview"));
    auto* texts = vbox({line(asText(report.value(QLatin1String("title"))), 16, 600),
                        line(core::formatDateTime(created), 14, 400, kit::palette::muted), preview},
                       2);
    h->addWidget(texts, 1);
    if (done) h->addWidget(glyph(0xE06F, 18, kit::palette::muted), 0, Qt::AlignVCenter);
    // Offered on rows of every status, so a failed or unfinished report can be removed too.
    kit::installContextMenu(tile, [self = QPointer<ReportsList>(this), report](const QPoint&) {
        if (self) kit::detach(self, self->remove(report));
    });
    return tile;
}

// ---- The report's page ----

ReportDetailScreen::ReportDetailScreen(const QJsonObject& report, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportDetail"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Title and text are read once, here; the page does not follow later reloads of the list.
    auto* bar = new shell::ShellAppBar(asText(report.value(QLatin1String("title"))));
    bar->setAutoBack(true);
    v->addWidget(bar);
    MarkdownView::Look look;
    look.inlined = false;
    look.fontPx = 16;
    auto* text = new MarkdownView(asText(report.value(QLatin1String("content"))), look);
    text->setObjectName(QStringLiteral("reportText"));
    text->document()->setDocumentMargin(16);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::white);
    page->setPalette(pal);
    auto* pv = new QVBoxLayout(page);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->addWidget(text);
    v->addWidget(page, 1);
}

// ---- The chat ----

QWidget* chatBubble(const QJsonObject& message, int maxWidth, bool desktop)
{
    // Any role other than "user" is drawn as the assistant's.
    const bool mine = asText(message.value(QLatin1String("role"))) == QLatin1String("user");
    QWidget* content;
    if (mine) {
        QLabel* l = kit::plainLabel(asText(message.value(QLatin1String("content"))), kit::TextRole::bodyMedium);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The narrow layout fills the question with the accent colour and needs white text; the
        // desktop's pale fill keeps the normal text colour.
        if (!desktop) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, Qt::white);
            l->setPalette(p);
        }
        content = l;
    } else {
        // The desktop's chat cleans the dashes of the answer; the narrow one
        // shows it as it came.
        const QString answer = asText(message.value(QLatin1String("content")));
        content = new MarkdownView(desktop ? cleanDashes(answer) : answer);
    }
    QColor fill, border(Qt::transparent);
    if (mine) fill = desktop ? QColor(0xEA, 0xF0, 0xFF) : QColor::fromRgba(kit::palette::accent);
    else if (desktop) fill = QColor(0xF2, 0xF4, 0xF7);
    else {
        fill = Qt::white;
        border = QColor::fromRgba(kit::palette::line);
    }
    auto* bubble = new Bubble(content, fill, border);
    bubble->setObjectName(mine ? QStringLiteral("userBubble") : QStringLiteral("assistantBubble"));
    // At least 120 px, whatever the caller's share of the window comes to: 90 becomes 120, 344
    // stays.
    bubble->setMaximumWidth(std::max(120, maxWidth));
    bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    if (mine) h->addStretch(1);
    // The question takes its own width after the stretch and so ends up at the end side; the
    // answer takes the free width up to its maximum.
    h->addWidget(bubble, mine ? 0 : 1);
    if (!mine) h->addStretch(0);
    return row;
}

ChatTab::ChatTab(RangeFn range, QWidget* parent) : QWidget(parent), range_(std::move(range))
{
    setObjectName(QStringLiteral("chatTab"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Only what is in this layout is replaced by rebuild(), so text being typed below survives a
    // redraw.
    listHolder_ = new QVBoxLayout;
    listHolder_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(listHolder_, 1);

    auto* bottom = new QWidget;
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(12, 8, 12, 12);
    h->setSpacing(8);
    auto* clearButton = new QToolButton;
    clearButton->setObjectName(QStringLiteral("chatClear"));
    clearButton->setIcon(kit::icon(57742, 20, QColor::fromRgba(kit::palette::muted)));
    clearButton->setToolTip(t("chat_clear"));
    clearButton->setAutoRaise(true);
    clearButton->setFixedSize(44, 44);
    connect(clearButton, &QToolButton::clicked, this, [this] { kit::detach(this, clear()); });
    clearButton_ = clearButton;
    h->addWidget(clearButton);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("chatInput"));
    input_->setPlaceholderText(t("chat_hint"));
    input_->setMinimumHeight(44);
    // Enter and the button both lead to send(), which does the checks for both.
    connect(input_, &QLineEdit::returnPressed, this, [this] { kit::detach(this, send()); });
    h->addWidget(input_, 1);
    sendButton_ = new kit::KitButton(kit::KitButton::Kind::Filled, QString(), [this] { kit::detach(this, send()); }, 0xE152);
    sendButton_->setObjectName(QStringLiteral("chatSend"));
    sendButton_->setMinHeight(44);
    h->addWidget(sendButton_);
    v->addWidget(bottom);
    // Only possible now: rebuild() touches the clear and send buttons first of all. It shows the
    // spinner, as loading_ starts out true.
    rebuild();
    kit::detach(this, load());
}

QCoro::Task<> ChatTab::load()
{
    QPointer<ChatTab> self(this);
    const auto ticket = loads_.start();
    try {
        auto task = core::Api::instance().all(QStringLiteral("/analytics/ai-chat"));
        QList<QJsonObject> list = co_await std::move(task);
        // An answer overtaken by a newer load is dropped, so a slow old answer cannot replace
        // newer messages.
        if (!self || !ticket.isCurrent()) co_return;
        self->messages_ = std::move(list);
        self->error_.clear();
        self->loading_ = false;
        self->rebuild();
        self->toEnd();
        co_return;
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        // messages_ stays as it is, so the error text shows only in an empty chat.
        self->error_ = kit::errorText(e);
    }
    self->loading_ = false;
    self->rebuild();
}

QCoro::Task<> ChatTab::send()
{
    QPointer<ChatTab> self(this);
    const QString text = input_->text().trimmed();
    // The button is disabled while an answer is awaited, but Enter still gets here, so sending_ is
    // tested too.
    if (text.isEmpty() || sending_) co_return;
    const LocalRange range = range_();
    input_->clear();
    sending_ = true;
    // The question appears at once, before the server has it; the load after the answer replaces
    // the whole list, this entry included.
    messages_.append(QJsonObject{{"role", "user"}, {"content", text}});
    rebuild();
    toEnd();
    auto asking = askChat(this, text, range);
    const bool asked = co_await asking;
    if (self && asked) co_await self->load();
    if (!self) co_return;
    // Reset only after the reload, so the waiting spinner stays until then; the redraw takes it
    // away and frees the controls.
    self->sending_ = false;
    self->rebuild();
}

QCoro::Task<> ChatTab::clear()
{
    QPointer<ChatTab> self(this);
    try {
        auto del = core::Api::instance().del(QStringLiteral("/analytics/ai-chat"));
        co_await std::move(del);
        // The list is read again instead of being emptied here, so the chat shows what the server
        // holds. After a failed deletion the messages stay and a toast tells why.
        if (self) co_await self->load();
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    }
}

void ChatTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bubbles' maximum widths are fixed when they are made, so a new width needs new bubbles;
    // a change of height does not.
    if (event->oldSize().width() != event->size().width() && !messages_.isEmpty()) rebuild();
}

void ChatTab::syncControls()
{
    clearButton_->setVisible(!messages_.isEmpty());
    clearButton_->setEnabled(!sending_);
    sendButton_->setEnabled(!sending_);
    sendButton_->setAction(sending_ ? std::function<void()>() : std::function<void()>([this] { kit::detach(this, send()); }));
}

void ChatTab::rebuild()
{
    // Before the early return below, so the controls are right for an empty chat too.
    syncControls();
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    // A plain pointer to an area about to be deleted; an empty chat leaves it null, which toEnd()
    // tests for.
    scroll_ = nullptr;
    if (messages_.isEmpty()) {
        // loading_ is never set back to true, so the spinner page belongs to the first load; later
        // loads of an empty chat keep the text.
        if (loading_) list_ = spinnerPage();
        else list_ = centred(error_.isEmpty() ? t("chat_empty") : error_, "chatEmpty");
        listHolder_->addWidget(list_);
        return;
    }
    const int ww = window()->width() > 0 ? window()->width() : width();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("chatList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::makeTransparent(scroll);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    // A bubble may take 86 % of the window's width: 400 gives 344.
    for (const QJsonObject& m : messages_) v->addWidget(chatBubble(m, int(ww * 0.86), false));
    if (sending_) {
        auto* wait = new kit::Spinner(QColor::fromRgba(kit::palette::accent), 20, 2);
        wait->setObjectName(QStringLiteral("chatWaiting"));
        v->addWidget(wait, 0, Qt::AlignLeading);
    }
    v->addStretch(1);
    scroll->setWidget(content);
    scroll_ = scroll;
    list_ = scroll;
    listHolder_->addWidget(scroll);
}

void ChatTab::toEnd()
{
    // Waits for the event loop so that the bar's maximum takes in the new bubbles. scroll_ is read
    // only then, so the call also works when a redraw, such as the last one in send(), has
    // replaced the area meanwhile.
    QTimer::singleShot(0, this, [self = QPointer<ChatTab>(this)] {
        if (!self || !self->scroll_) return;
        QScrollBar* bar = self->scroll_->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

}  // namespace reports
