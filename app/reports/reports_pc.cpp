/*
 * Draws the desktop page for AI reports: a top row of controls, the open report or the history on
 * the left, the chat and the latest reports on the right. Loads, clicks and sends change the
 * members and then call the rebuild methods, which replace whole widgets from that state. Unforced
 * rebuilds compare a JSON key of what would be drawn and leave an unchanged view alone. Each kind
 * of load takes a ticket, so an answer overtaken by a later request is dropped. After every
 * co_await the page may be gone, so members are then reached through a guarded pointer.
 */
#include "reports/reports_pc.h"

#include "reports/markdown_view.h"
#include "reports/reports_ui.h"

#include "analytics/analytics_values.h"
#include "analytics/analytics_widgets.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

using namespace ui;

namespace {

QWidget* centredGrey(const QString& text, const char* name)
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 24, 24, 24);
    QLabel* l = kit::plainLabel(text, kit::TextRole::bodySmall);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QLatin1String(name));
    v->addStretch(1);
    v->addWidget(l);
    v->addStretch(1);
    return page;
}

QScrollArea* scrollOf(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::makeTransparent(scroll);
    scroll->setWidget(content);
    return scroll;
}

const char32_t kSectionIcons[] = {0xE2A3, 0xE191, 0xE1A4, 0xE129, 0xE097, 0xE063, 0xE412};

// Scrolls a freshly built area to where its predecessor was, once its
// content has its size.
void restoreReportScroll(QScrollArea* scroll, int value)
{
    // A scroll bar limits its value to its current range, and a new area may not have its full
    // range yet. The value is therefore set again from the event loop, once the content has been
    // sized.
    scroll->verticalScrollBar()->setValue(value);
    QTimer::singleShot(0, scroll, [area = QPointer<QScrollArea>(scroll), value] {
        if (area && area->widget()) {
            area->widget()->adjustSize();
            area->verticalScrollBar()->setValue(value);
        }
    });
}

}  // namespace

ReportsPc::ReportsPc(RangeFn range, QWidget* periodMenu, QWidget* parent)
    : QWidget(parent), range_(std::move(range)), periodMenu_(periodMenu), poll_(new QTimer(this))
{
    setObjectName(QStringLiteral("reportsPc"));
    // Single shot, because loadReports() starts it again after an answer if a report is still
    // pending. Polls thus wait for the answer before them instead of piling up behind a slow
    // server.
    poll_->setSingleShot(true);
    poll_->setInterval(ReportsList::kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] { kit::detach(this, load()); });

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(16);
    auto* top = new QWidget;
    top_ = new QHBoxLayout(top);
    top_->setContentsMargins(0, 0, 0, 0);
    top_->setSpacing(12);
    v->addWidget(top);

    auto* body = new QWidget;
    auto* h = new QHBoxLayout(body);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    auto* leftBox = new QWidget;
    leftHolder_ = new QVBoxLayout(leftBox);
    leftHolder_->setContentsMargins(0, 0, 0, 0);
    auto* leftPanel = new kit::Panel(leftBox);
    leftPanel->setObjectName(QStringLiteral("reportPane"));
    h->addWidget(leftPanel, 1);

    auto* right = new QWidget;
    right->setFixedWidth(460);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(16);
    // chatCard() also creates the chat holder, the input and the send button, which rebuildChat()
    // uses without a check, so it has to run before rebuildRight() below.
    rv->addWidget(chatCard(), 5);
    auto* latestBox = new QWidget;
    latestHolder_ = new QVBoxLayout(latestBox);
    latestHolder_->setContentsMargins(20, 20, 20, 20);
    latestHolder_->setSpacing(8);
    latestHolder_->addWidget(line(t("v4_report_history"), 20, 800));
    latestHolder_->addWidget(divider());
    auto* latestPanel = new kit::Panel(latestBox);
    latestPanel->setObjectName(QStringLiteral("latestReports"));
    rv->addWidget(latestPanel, 4);
    h->addWidget(right);
    v->addWidget(body, 1);

    // All holder layouts exist by now. The first drawing shows the loading state, and the two
    // loads then fill it independently of each other.
    rebuildTop();
    rebuildLeft();
    rebuildRight();
    kit::detach(this, load());
    kit::detach(this, loadChat());
}

void ReportsPc::setPeriodMenu(QWidget* menu)
{
    // The page disposes of the menu it was given before; deletion waits for the event loop, by
    // which time rebuildTop() has put the new one in the row.
    if (periodMenu_) periodMenu_->deleteLater();
    periodMenu_ = menu;
    rebuildTop();
}

std::optional<QJsonObject> ReportsPc::openReport() const
{
    const int i = openReportIndex(state_.reports, selectedId_);
    if (i < 0) return std::nullopt;
    // A copy of the report, so callers can keep it across a co_await while a load replaces the
    // list.
    return state_.reports[i];
}

QCoro::Task<> ReportsPc::load()
{
    QPointer<ReportsPc> self(this);
    auto loading = loadReports(this, loads_.start(), &state_, poll_);
    // loadReports() returns false if this page is gone or a later load has started, so past this
    // line `self` is valid without another check.
    if (!co_await loading) co_return;
    // Unforced, so a poll that brings the same data neither redraws a long report nor disturbs its
    // scrolling.
    self->rebuildLeft(false);
    self->rebuildLatest(false);
    kit::detach(self, self->loadFigures());
}

QCoro::Task<> ReportsPc::loadFigures()
{
    QPointer<ReportsPc> self(this);
    const std::optional<QJsonObject> report = openReport();
    if (!report) co_return;
    const auto span = reportSpan(asText(report->value(QLatin1String("period"))));
    const QString id = asText(report->value(QLatin1String("id")));
    // A period that gives no span has nothing to ask for, and a report whose figures were already
    // requested is not asked about twice, even though every poll comes through here.
    if (!span || id == figuresId_) co_return;
    // Set before the request goes out, so that a load finishing in the meantime sees the id and
    // does not send the same request again.
    figuresId_ = id;
    // Only the answer for the report opened last applies: an older one that
    // arrives later is dropped rather than shown under another report.
    const auto ticket = figureLoads_.start();
    const QJsonObject query = rangeBody(*span);
    std::optional<QJsonObject> figures;
    bool failed = false;
    try {
        auto task = core::Api::instance().get(QStringLiteral("/analytics/overview"), query.toVariantMap());
        const QJsonValue answer = co_await std::move(task);
        // An answer that is not an object leaves the figures empty but counts as answered: the id
        // stays, and later loads do not repeat the request.
        if (answer.isObject()) figures = answer.toObject();
    } catch (const core::ApiException&) {
        failed = true;
    }
    if (!self || !ticket.isCurrent() || self->figuresId_ != id) co_return;
    // Figures that could not be read are asked again by the next load.
    if (failed) self->figuresId_.clear();
    self->figures_ = std::move(figures);
    // The cheap way is tried first; the left side is only rebuilt when the drawn view cannot
    // simply take the figures in.
    if (!self->showFiguresInPlace()) self->rebuildLeft(false);
}

bool ReportsPc::showFiguresInPlace()
{
    // Only figures that came after the view was drawn without them: the
    // rest of the view stays as it is (drawing a long report again costs
    // more than all of it did).
    const auto report = openReport();
    // The slot has to be there and still hidden, for a visible one already holds figures and would
    // get a second row. In the history view there is no place for them at all.
    if (showHistory_ || !report || !figures_ || !figuresSlot_ || !left_ || figuresSlot_->isVisibleTo(left_)) return false;
    const QString id = asText(report->value(QLatin1String("id")));
    // Figures, slot and drawn view must all name the same report; any mismatch means the widgets
    // on screen belong to another one.
    if (figuresId_ != id || figuresSlotId_ != id || leftView_ != QStringLiteral("report:") + id) return false;
    const QString key = leftKey();
    fillFigures(figuresSlot_, *figures_);
    // The key now includes the figures, so the next unforced rebuildLeft() finds the view up to
    // date and does not redraw it.
    leftKey_ = key;
    return true;
}

// Adds the row of figures and a divider to the slot's layout and shows it. It appends without
// removing anything, so it may run only once for each slot.
void ReportsPc::fillFigures(QWidget* slot, const QJsonObject& f)
{
    const auto figure = [](const QString& label, const QString& value, int px, const char* name) {
        auto* valueLine = new kit::TextLine(value, kit::moneyFont(px, 800), QColor::fromRgba(kit::palette::ink));
        valueLine->setObjectName(QLatin1String(name));
        return vbox({line(label, 14, 500, kit::palette::muted), valueLine}, 4);
    };
    auto* row = hbox({figure(t("v4_revenue_period"), analytics::money(f.value(QLatin1String("revenue"))), 36, "figRevenue"),
                      vline(56),
                      figure(t("v4_orders_n"), core::groupDigits(core::asNum(f.value(QLatin1String("orderCount")))), 20, "figOrders"),
                      vline(56), figure(t("an_kpi_aov"), analytics::money(f.value(QLatin1String("aov"))), 20, "figAov"),
                      vline(56),
                      figure(t("an_kpi_units"), core::formatQty(core::asNum(f.value(QLatin1String("unitsSold")))), 20, "figUnits")},
                     24);
    row->setObjectName(QStringLiteral("reportFigures"));
    auto* scroll = scrollOf(row);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row keeps its natural width, so in a narrow pane it scrolls sideways instead of
    // squeezing the amounts.
    scroll->setWidgetResizable(false);
    row->adjustSize();
    // The height follows the row, with 8 pixels more: a row 60 high gives an area of 68.
    scroll->setFixedHeight(row->sizeHint().height() + 8);
    slot->layout()->addWidget(scroll);
    slot->layout()->addWidget(divider());
    slot->show();
}

QCoro::Task<> ReportsPc::loadChat()
{
    QPointer<ReportsPc> self(this);
    const auto ticket = chatLoads_.start();
    try {
        auto task = core::Api::instance().all(QStringLiteral("/analytics/ai-chat"));
        QList<QJsonObject> list = co_await std::move(task);
        if (!self || !ticket.isCurrent()) co_return;
        self->messages_ = std::move(list);
        self->rebuildRight();
        // Called after the rebuild, because it has to act on the new scroll area and not on the
        // one just replaced.
        self->toEnd();
    } catch (const core::ApiException&) {
        // A failed load of the conversation shows nothing.
    }
}

QCoro::Task<> ReportsPc::generate()
{
    QPointer<ReportsPc> self(this);
    if (generating_) co_return;
    // Read before the first wait, so the report covers the period chosen at the click even if the
    // menu changes while the order is under way.
    const LocalRange range = range_();
    generating_ = true;
    rebuildTop();
    auto ordering = orderReport(this, range);
    const bool ordered = co_await ordering;
    if (self && ordered) {
        // Drops the earlier choice and leaves the history, so the reload decides afresh which
        // report is open.
        self->selectedId_.clear();
        self->showHistory_ = false;
        self->rebuildTop();
        // The button stays busy through the reload as well, since generating_ is only cleared
        // after it.
        co_await self->load();
    }
    if (!self) co_return;
    self->generating_ = false;
    self->rebuildTop();
}

QCoro::Task<> ReportsPc::remove(QJsonObject report)
{
    QPointer<ReportsPc> self(this);
    auto removing = deleteReport(this, report);
    const bool removed = co_await removing;
    // A declined or failed deletion leaves the page as it was.
    if (!self || !removed) co_return;
    self->figuresId_.clear();
    // An answer still on its way may belong to the deleted report, so its ticket is made void. The
    // cleared id lets the load below ask for the figures of whichever report opens next.
    self->figureLoads_.invalidate();
    co_await self->load();
}

QCoro::Task<> ReportsPc::send(QString text)
{
    QPointer<ReportsPc> self(this);
    // A null text means the input field is to be read; the suggestion buttons pass their own text.
    // Both are trimmed, so a field with only spaces gives an empty question and nothing is sent.
    const QString question = (text.isNull() ? input_->text() : text).trimmed();
    if (question.isEmpty() || sending_) co_return;
    const LocalRange range = range_();
    input_->clear();
    sending_ = true;
    // The question appears at once, before the server has it. A successful loadChat() later
    // replaces the whole list with the server's conversation; until then, or if asking fails, this
    // local entry stays.
    messages_.append(QJsonObject{{"role", "user"}, {"content", question}});
    rebuildRight();
    toEnd();
    auto asking = askChat(this, question, range);
    const bool asked = co_await asking;
    // sending_ is still true here, so the rebuild within loadChat() keeps the input disabled and
    // the spinner visible. The rebuild at the end removes both.
    if (self && asked) co_await self->loadChat();
    if (!self) co_return;
    self->sending_ = false;
    self->rebuildRight();
}

void ReportsPc::pick(const QJsonObject& report)
{
    // Reports that are pending or failed have nothing to open.
    if (asText(report.value(QLatin1String("status"))) != QLatin1String("completed")) return;
    selectedId_ = asText(report.value(QLatin1String("id")));
    showHistory_ = false;
    figures_.reset();
    figuresId_.clear();
    // Needed even though loadFigures() starts a ticket of its own: for a report without a span it
    // returns before that, and a request still running for the former report would keep a valid
    // ticket.
    figureLoads_.invalidate();
    rebuildTop();
    rebuildLeft();
    kit::detach(this, loadFigures());
}

void ReportsPc::setShowHistory(bool on)
{
    // The selected id is kept, so switching back from the history returns to the same report.
    showHistory_ = on;
    rebuildTop();
    rebuildLeft();
}

void ReportsPc::rebuildTop()
{
    if (topRow_) {
        // The menu outlives the row. It is taken out first, because deleting the row would delete
        // its children, and it is then added to the new row below.
        if (periodMenu_ && periodMenu_->parent() == topRow_) periodMenu_->setParent(nullptr);
        topRow_->hide();
        // Deleted later, not at once: the call can come from a click on the report button inside
        // this very row, through generate().
        topRow_->deleteLater();
    }
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* segments = new kit::SegmentTabs({t("v4_ai_report"), t("v4_history")}, showHistory_ ? 1 : 0,
                                          [self = QPointer<ReportsPc>(this)](int i) {
                                              // Run from the event loop, since setShowHistory()
                                              // replaces the row these tabs are in, and their
                                              // callback should have returned by then.
                                              if (self) QTimer::singleShot(0, self, [self, i] { if (self) self->setShowHistory(i == 1); });
                                          });
    segments->setObjectName(QStringLiteral("reportSegments"));
    segments->setMinimumWidth(300);
    h->addWidget(segments);
    h->addWidget(vline(28));
    if (periodMenu_) h->addWidget(periodMenu_);
    h->addStretch(1);
    // While a report is being ordered the button has no text, icon or action, only a spinner in
    // its middle.
    auto* make = new kit::KitButton(kit::KitButton::Kind::Filled, generating_ ? QString() : t("v4_make_report_now"),
                                    generating_ ? std::function<void()>()
                                                : std::function<void()>([this] { kit::detach(this, generate()); }),
                                    generating_ ? std::nullopt : std::optional<char32_t>(0xE412));
    make->setObjectName(QStringLiteral("makeReportNow"));
    make->setFixedSize(460, 52);
    if (generating_) {
        auto* spin = new kit::Spinner(Qt::white, 20, 2, make);
        // Centres the 20 pixel spinner in the 460 by 52 button, at 220, 16.
        spin->move((460 - 20) / 2, (52 - 20) / 2);
    }
    h->addWidget(make);
    topRow_ = row;
    top_->addWidget(row);
}

QString ReportsPc::leftKey() const
{
    // The key holds what the left side draws and no more. With a report open, a change to some
    // other report leaves the key equal; in the history each report counts, so the same change
    // causes a redraw.
    QJsonArray key{showHistory_, state_.loading, state_.error};
    if (showHistory_) {
        for (const QJsonObject& r : state_.reports) key.append(r);
    } else if (const auto report = openReport()) {
        key.append(*report);
        // Figures count only for the report they belong to, the same test reportView() uses to
        // show them.
        if (figures_ && figuresId_ == asText(report->value(QLatin1String("id")))) key.append(*figures_);
    }
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

void ReportsPc::rebuildLeft(bool force)
{
    const QString key = leftKey();
    if (!force && left_ && key == leftKey_) return;
    leftKey_ = key;
    // The same view drawn anew keeps where it was scrolled to.
    QString view = showHistory_ ? QStringLiteral("history") : QString();
    if (!showHistory_)
        if (const auto report = openReport()) view = QStringLiteral("report:") + asText(report->value(QLatin1String("id")));
    int scrolled = 0;
    // The position carries over only between two drawings of the same named view, such as the
    // history or one report's id. The spinner and the grey notice have an empty name, so whatever
    // follows them starts at the top.
    if (auto* old = qobject_cast<QScrollArea*>(left_.data()); old && view == leftView_ && !view.isEmpty())
        scrolled = old->verticalScrollBar()->value();
    leftView_ = view;
    if (left_) {
        left_->hide();
        // The old page may contain the history row whose click led here through pick(), so it has
        // to survive until that click has been handled.
        left_->deleteLater();
    }
    QWidget* page;
    // The order matters: an open report comes before the spinner and the error, so a failed reload
    // does not take a report off the screen.
    if (showHistory_) {
        page = historyList();
    } else if (const auto report = openReport()) {
        page = reportView(*report);
    } else if (state_.loading) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 28, 3), 0, Qt::AlignCenter);
        page = box;
    } else {
        page = centredGrey(state_.error.isEmpty() ? t("v4_no_ai_report") : state_.error, "noAiReport");
    }
    left_ = page;
    leftHolder_->addWidget(page);
    if (auto* scroll = qobject_cast<QScrollArea*>(page); scroll && scrolled > 0) restoreReportScroll(scroll, scrolled);
}

// Builds the page of one report from top to bottom: title and delete button, the slot for the
// figures, one block per section of the content, and a closing note. The result is a scroll area,
// which rebuildLeft() relies on to read and restore the position.
QWidget* ReportsPc::reportView(const QJsonObject& report)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reportView"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(16);

    QStringList sub;
    const QString period = asText(report.value(QLatin1String("period")));
    if (report.contains(QLatin1String("period")) && !period.isEmpty())
        sub << fill(t("v4_report_for"), {{QStringLiteral("p"), periodLabel(period)}});
    const QString shop = asText(core::Session::instance().org().value_or(QJsonObject()).value(QLatin1String("name")));
    if (!shop.isEmpty()) sub << shop;
    auto* title = para(asText(report.value(QLatin1String("title"))), 28, 800, kit::palette::ink, 2);
    title->setObjectName(QStringLiteral("reportTitle"));
    auto* subtitle = line(sub.join(QStringLiteral(" • ")), 15, 400, kit::palette::muted);
    subtitle->setObjectName(QStringLiteral("reportSubtitle"));
    auto* del = new QToolButton;
    del->setObjectName(QStringLiteral("deleteReport"));
    del->setIcon(kit::icon(57742, 20, QColor::fromRgba(0xFFD92D20)));
    del->setToolTip(t("delete"));
    del->setAutoRaise(true);
    del->setFixedSize(40, 40);
    // The lambda holds its own copy of the report, so the button deletes the one drawn here even
    // after a reload has replaced the list.
    connect(del, &QToolButton::clicked, this, [this, report] { kit::detach(this, remove(report)); });
    auto* header = hbox({vbox({title, subtitle}, 4), del}, 12);
    // The titles take all spare width, which keeps the delete button at the far edge.
    static_cast<QHBoxLayout*>(header->layout())->setStretch(0, 1);
    v->addWidget(header);
    v->addWidget(divider());

    // Figures only for the report they were asked for: a report without a
    // span shows none rather than another report's. Their place stays
    // hidden (taking no room) until they come.
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("reportFiguresSlot"));
    auto* sv = new QVBoxLayout(slot);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(16);
    v->addWidget(slot);
    figuresSlot_ = slot;
    // Remembers whose slot this is, so that showFiguresInPlace() can tell whether figures arriving
    // later belong in it.
    figuresSlotId_ = asText(report.value(QLatin1String("id")));
    if (figures_ && figuresId_ == figuresSlotId_) fillFigures(slot, *figures_);
    else slot->hide();

    const auto sections = reportSections(asText(report.value(QLatin1String("content"))));
    for (int i = 0; i < sections.size(); ++i) {
        if (i > 0) v->addWidget(divider());
        // The seven icons repeat: the section at index 7, the eighth, gets the first icon again.
        const char32_t icon = kSectionIcons[i % 7];
        auto* tile = iconTile(icon, 56, QColor(0xEA, 0xF0, 0xFF), QColor::fromRgba(kit::palette::accent), 12);
        auto* column = new QWidget;
        auto* cv = new QVBoxLayout(column);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(8);
        const QString heading = cleanDashes(sections[i].first);
        if (!heading.isEmpty()) {
            auto* h = para(heading, 22, 800, kit::palette::ink, 2);
            h->setObjectName(QStringLiteral("sectionTitle"));
            cv->addWidget(h);
        }
        // `inlined` keeps its default of true, so each section grows with its text and only the
        // page around it scrolls.
        MarkdownView::Look look;
        look.fontPx = 16;
        look.lineHeight = 1.5;
        auto* body = new MarkdownView(cleanDashes(sections[i].second), look);
        body->setObjectName(QStringLiteral("sectionBody"));
        cv->addWidget(body);
        auto* block = new QWidget;
        auto* bh = new QHBoxLayout(block);
        bh->setContentsMargins(0, 0, 0, 0);
        bh->setSpacing(16);
        bh->addWidget(tile, 0, Qt::AlignTop);
        bh->addWidget(column, 1);
        block->setObjectName(QStringLiteral("reportSection"));
        v->addWidget(block);
    }

    auto* note = new QWidget;
    note->setObjectName(QStringLiteral("reportNote"));
    auto* nh = new QHBoxLayout(note);
    nh->setContentsMargins(16, 12, 16, 12);
    nh->setSpacing(10);
    nh->addWidget(glyph(0xE0F9, 18, kit::palette::accent), 0, Qt::AlignTop);
    QLabel* noteText = kit::plainLabel(t("v4_report_note"), kit::TextRole::bodySmall);
    noteText->setWordWrap(true);
    nh->addWidget(noteText, 1);
    auto* noteBox = new kit::Panel(note);
    v->addWidget(noteBox);
    v->addStretch(1);
    return scrollOf(content);
}

QWidget* ReportsPc::historyList()
{
    // The error takes the place of the list only when there are no reports; otherwise the reports
    // already loaded stay visible.
    if (state_.reports.isEmpty()) return centredGrey(state_.error.isEmpty() ? t("no_reports") : state_.error, "noReports");
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 8, 16, 8);
    v->setSpacing(0);
    for (const QJsonObject& r : state_.reports) v->addWidget(historyRow(r, true));
    v->addStretch(1);
    content->setObjectName(QStringLiteral("historyList"));
    return scrollOf(content);
}

QWidget* ReportsPc::historyRow(const QJsonObject& report, bool showStatus)
{
    const QString status = asText(report.value(QLatin1String("status")));
    // A row has three states, and only a completed report reacts to a click. Any status other than
    // completed or failed is shown as still being generated.
    const bool done = status == QLatin1String("completed");
    auto* tile = new TapArea(done ? std::function<void()>([this, report] { pick(report); }) : std::function<void()>());
    tile->setObjectName(QStringLiteral("historyRow"));
    auto* outer = new QVBoxLayout(tile);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 10, 0, 10);
    h->setSpacing(12);
    QWidget* lead;
    if (done) lead = iconTile(0xE0CC, 52, QColor(0xF2, 0xF4, 0xF7), QColor(0x34, 0x40, 0x54), 10);
    else if (status == QLatin1String("failed")) lead = iconTile(0xE077, 52, QColor(0xF2, 0xF4, 0xF7), QColor::fromRgba(0xFFD32F2F), 10);
    else {
        lead = iconTile(0, 52, QColor(0xF2, 0xF4, 0xF7), Qt::transparent, 10);
        auto* spin = new kit::Spinner(QColor::fromRgba(kit::palette::accent), 22, 2, lead);
        // Centres the 22 pixel spinner in the 52 pixel tile: (52 - 22) / 2 = 15.
        spin->move(15, 15);
    }
    h->addWidget(lead);
    const QString period = asText(report.value(QLatin1String("period")));
    const QString title = asText(report.value(QLatin1String("title")));
    QString second = title;
    const QDateTime created = analytics::parseMoment(asText(report.value(QLatin1String("createdAt"))));
    // When the line wraps, the date and time stay together on the second line.
    if (created.isValid()) second += QStringLiteral(" • ") + core::formatDateTime(created).replace(QLatin1Char(' '), QChar::Nbsp);
    // The first line is the period, or the title when the report has none. The second has the
    // title and, if it could be parsed, the creation time.
    h->addWidget(vbox({line(period.isEmpty() ? title : periodLabel(period), 15, 700), para(second, 13, 400, kit::palette::muted, 2)}, 2), 1);
    if (showStatus) {
        kit::Pill* pill;
        if (done) pill = new kit::Pill(t("v3_report_ready"), kit::Tone::success);
        else if (status == QLatin1String("failed")) pill = new kit::Pill(t("report_failed"), kit::Tone::danger);
        else pill = new kit::Pill(t("report_generating"), kit::Tone::info);
        pill->setObjectName(QStringLiteral("reportState"));
        h->addWidget(pill);
    }
    if (done) h->addWidget(glyph(0xE06F, 18, kit::palette::muted));
    outer->addLayout(h);
    outer->addWidget(divider());
    return tile;
}

void ReportsPc::rebuildRight()
{
    rebuildLatest();
    rebuildChat();
}

void ReportsPc::rebuildLatest(bool force)
{
    // The latest finished reports.
    QList<QJsonObject> done;
    // The key is made of the shown reports alone. A pending report that changes without being
    // completed leaves it equal, and an unforced call then redraws nothing.
    QJsonArray key;
    for (const QJsonObject& r : state_.reports)
        if (asText(r.value(QLatin1String("status"))) == QLatin1String("completed") && done.size() < 3) {
            // Takes the first three completed reports in the order of the list: with completed,
            // pending, completed, completed, completed, the fifth is left out.
            done << r;
            key.append(r);
        }
    const QString latestKey = QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
    if (!force && latest_ && latestKey == latestKey_) return;
    latestKey_ = latestKey;
    if (latest_) {
        latest_->hide();
        latest_->deleteLater();
    }
    if (done.isEmpty()) {
        latest_ = centredGrey(t("no_reports"), "noLatest");
    } else {
        auto* column = new QWidget;
        auto* v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        for (const QJsonObject& r : done) v->addWidget(historyRow(r, false));
        v->addStretch(1);
        latest_ = scrollOf(column);
    }
    latestHolder_->addWidget(latest_, 1);
}

void ReportsPc::rebuildChat()
{
    // The conversation, where it was scrolled to.
    int scrolled = 0;
    // Read before the old area is let go below, as afterwards there is nothing left to ask.
    if (chatScroll_) scrolled = chatScroll_->verticalScrollBar()->value();
    if (chatBody_) {
        chatBody_->hide();
        chatBody_->deleteLater();
    }
    // The suggestions have no scroll area, so the pointer must be empty for them; toEnd() and the
    // restoring below both test it.
    chatScroll_ = nullptr;
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // An empty conversation offers three ready questions instead. Clicking one sends its text and
    // leaves this branch, because send() adds the message before it rebuilds.
    if (messages_.isEmpty()) {
        const char* keys[] = {"v4_ask_1", "v4_ask_2", "v4_ask_3"};
        for (int i = 0; i < 3; ++i) {
            const QString text = t(keys[i]);
            auto* b = new kit::KitButton(i == 0 ? kit::KitButton::Kind::Filled : kit::KitButton::Kind::Outlined, text,
                                         sending_ ? std::function<void()>()
                                                  : std::function<void()>([this, text] { kit::detach(this, send(text)); }),
                                         0xE116);
            b->setObjectName(QStringLiteral("suggestion"));
            b->setMinHeight(44);
            v->addWidget(b);
        }
        v->addStretch(1);
        chatBody_ = content;
    } else {
        for (const QJsonObject& m : messages_) v->addWidget(chatBubble(m, 440, true));
        if (sending_) {
            auto* wait = new kit::Spinner(QColor::fromRgba(kit::palette::accent), 20, 2);
            wait->setObjectName(QStringLiteral("chatWaiting"));
            v->addWidget(wait, 0, Qt::AlignLeading);
        }
        v->addStretch(1);
        chatScroll_ = scrollOf(content);
        chatScroll_->setObjectName(QStringLiteral("pcChatList"));
        // Here the body and the scroll area are the same widget, so deleting the body at the next
        // rebuild removes both.
        chatBody_ = chatScroll_;
    }
    chatHolder_->addWidget(chatBody_, 1);
    // Keeps the reader's place. A caller that wants the newest message in view calls toEnd() after
    // the rebuild, as send() and loadChat() do.
    if (chatScroll_ && scrolled > 0) restoreReportScroll(chatScroll_, scrolled);
    // Locked during a question, in step with the check on sending_ in send(), which allows one
    // question at a time.
    input_->setEnabled(!sending_);
    sendButton_->setEnabled(!sending_);
}

QWidget* ReportsPc::chatCard()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(8);
    v->addWidget(line(t("v4_ask_title"), 20, 800));
    v->addWidget(para(t("v4_ask_sub"), 14, 400, kit::palette::muted, 2));
    chatHolder_ = new QVBoxLayout;
    chatHolder_->setContentsMargins(0, 8, 0, 8);
    v->addLayout(chatHolder_, 1);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("pcChatInput"));
    input_->setPlaceholderText(t("v4_ask_hint"));
    input_->setMinimumHeight(56);
    // Enter and the send button both call send() without a text, which makes it read this field.
    connect(input_, &QLineEdit::returnPressed, this, [this] { kit::detach(this, send()); });
    h->addWidget(input_, 1);
    auto* sendButton = new kit::KitButton(kit::KitButton::Kind::Filled, QString(), [this] { kit::detach(this, send()); }, 0xE152);
    sendButton->setObjectName(QStringLiteral("pcChatSend"));
    sendButton->setFixedSize(56, 56);
    sendButton_ = sendButton;
    h->addWidget(sendButton);
    v->addWidget(row);
    auto* card = new kit::Panel(box);
    card->setObjectName(QStringLiteral("chatCard"));
    return card;
}

void ReportsPc::toEnd()
{
    // The maximum is only right once the new messages have been laid out, so the jump waits for
    // the event loop. The area is looked up at that moment, since another rebuild may have
    // replaced or removed it.
    QTimer::singleShot(0, this, [self = QPointer<ReportsPc>(this)] {
        if (!self || !self->chatScroll_) return;
        QScrollBar* bar = self->chatScroll_->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

}  // namespace reports
