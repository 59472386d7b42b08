/*
 * Turns analytics answers into findings and shows them as selectable cards beside a detail pane,
 * with a box for questions below. load() sends its requests side by side, hands the answers to
 * buildInsights() and calls rebuild(), which replaces the refresh row and the body with widgets
 * made from the member state, so a change to that state shows after a rebuild(). send() posts a
 * question, reads the chat back and opens the reply in a dialog. Both check after waiting that the
 * page still exists. AiTabPage chooses between this page and the reports screen by window width.
 */
#include "reports/ai_insights_pc.h"

#include "reports/markdown_view.h"
#include "reports/reports_screen.h"
#include "reports/reports_ui.h"

#include "analytics/analytics_values.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/detached.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/home_shell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace reports {

using namespace ui;

namespace {

constexpr QRgb kPrimary = 0xFF2563EB;

// The icon box of a finding in its tone; danger is a solid red box.
QWidget* iconBox(const Insight& f, int size = 52)
{
    if (f.tone == 2) return iconTile(f.icon, size, QColor::fromRgba(0xFFF04438), Qt::white, 8);
    // The tone number is cast straight to kit::Tone, so the numbers the findings carry must stay
    // in step with the order of that enum.
    const kit::ToneColors c = kit::toneColors(kit::Tone(f.tone));
    return iconTile(f.icon, size, c.background, c.foreground, 8);
}

// A card of a finding: the selected one has a blue border on light blue.
class InsightCard : public TapArea {
public:
    InsightCard(bool selected, std::function<void()> onTap) : TapArea(std::move(onTap)), selected_(selected) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = selected_ ? 1.5 : 1;
        QPainterPath path;
        // A pen paints half its width on either side of the path, so the path is moved in by that
        // half. At 1.5 it runs 0.75 inside the edge and the stroke covers 0 to 1.5; without the
        // inset the outer half would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
        p.fillPath(path, selected_ ? QColor(0xF5, 0xF8, 0xFF) : QColor(Qt::white));
        p.setPen(QPen(selected_ ? QColor::fromRgba(kPrimary) : QColor::fromRgba(kit::palette::line), w));
        p.drawPath(path);
    }

private:
    bool selected_;
};

// Collects the answers of one load(). Each fetch() writes its own slot, and a slot whose request
// failed stays a null value.
struct Loaded {
    QJsonValue planning, thisWeek, previousWeek, deadStock;
};

// Stores one answer in the member that slot points to. The parameters are taken by value because
// the coroutine goes on after the caller's temporaries are gone, and the shared pointer keeps the
// target alive until the last request has ended.
QCoro::Task<> fetch(QString path, core::ApiQuery query, std::shared_ptr<Loaded> into, QJsonValue Loaded::*slot)
{
    try {
        auto task = core::Api::instance().get(path, query);
        (*into).*slot = co_await std::move(task);
    } catch (const core::ApiException&) {
        // A failed answer only removes the findings that need it.
    }
}

}  // namespace

AiInsightsPc::AiInsightsPc(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aiInsightsPc"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 24, 16, 16);
    v->setSpacing(12);
    v->addWidget(line(t("v4_ai_title"), 32, 800));
    // This layout and bodyHolder_ keep the places between the title and the ask box. rebuild()
    // swaps the widgets inside them, so the input field with its half-typed question is left
    // alone.
    refreshHolder_ = new QVBoxLayout;
    refreshHolder_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(refreshHolder_);
    bodyHolder_ = new QVBoxLayout;
    bodyHolder_->setContentsMargins(0, 4, 0, 4);
    v->addLayout(bodyHolder_, 1);

    auto* ask = new QWidget;
    auto* h = new QHBoxLayout(ask);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("aiAskInput"));
    input_->setPlaceholderText(t("v4_ai_ask"));
    input_->addAction(kit::icon(0xE116, 18, QColor::fromRgba(kit::palette::muted)), QLineEdit::LeadingPosition);
    input_->setMinimumHeight(56);
    // Enter and the button both end in send(), which turns down a second call while one is under
    // way.
    connect(input_, &QLineEdit::returnPressed, this, [this] { kit::detach(this, send()); });
    h->addWidget(input_, 1);
    auto* sendButton = new kit::KitButton(kit::KitButton::Kind::Filled, QString(), [this] { kit::detach(this, send()); }, 0xE152);
    sendButton->setObjectName(QStringLiteral("aiAskSend"));
    sendButton->setFixedSize(64, 56);
    sendButton_ = sendButton;
    h->addWidget(sendButton);
    v->addWidget(ask);
    rebuild();
    // Comes last because a QCoro task runs up to its first wait as soon as it is called, and
    // load() calls rebuild() before that, which needs both holders.
    kit::detach(this, load());
}

// Fetches the data anew and replaces the findings in one go. Until the answers are in, rebuild()
// keeps the old cards on screen, or shows the spinner when there are none yet.
QCoro::Task<> AiInsightsPc::load()
{
    QPointer<AiInsightsPc> self(this);
    // Marks this run, so that answers of a load that has been overtaken by a newer one can be told
    // apart and dropped.
    const auto ticket = loads_.start();
    loading_ = true;
    rebuild();
    auto loaded = std::make_shared<Loaded>();
    std::vector<QCoro::Task<>> running;
    running.push_back(fetch(QStringLiteral("/analytics/inventory-planning"), {{QStringLiteral("lookbackDays"), 30}}, loaded, &Loaded::planning));
    running.push_back(fetch(QStringLiteral("/analytics/products"), analytics::lastDays(7), loaded, &Loaded::thisWeek));
    running.push_back(fetch(QStringLiteral("/analytics/products"), previousWeekQuery(), loaded, &Loaded::previousWeek));
    running.push_back(fetch(QStringLiteral("/analytics/dead-stock"), {}, loaded, &Loaded::deadStock));
    // The requests are already out, since the tasks started when they were pushed. Waiting for
    // them in turn therefore takes about as long as the slowest one, not the sum of all.
    for (auto& task : running) co_await task;
    // The page is tested before the ticket, and nothing of it is touched if it is gone. An
    // overtaken load leaves loading_ set, because the newer one is still running and clears it
    // itself.
    if (!self || !ticket.isCurrent()) co_return;
    self->insights_ = buildInsights(analytics::asMap(loaded->planning), analytics::asList(loaded->thisWeek),
                                    analytics::asList(loaded->previousWeek), analytics::asMap(loaded->deadStock));
    // The old index means nothing in the new list, so the selection goes back to the first
    // finding.
    self->selected_ = 0;
    self->updatedAt_ = QDateTime::currentDateTime();
    self->loading_ = false;
    self->rebuild();
}

// Posts the question, then reads the whole chat to find the reply. After a failure the question
// stays in the input so it can be sent again; after a success the input is emptied.
QCoro::Task<> AiInsightsPc::send()
{
    QPointer<AiInsightsPc> self(this);
    const QString question = input_->text().trimmed();
    // sending_ is tested and set without a wait in between, so pressing Enter twice quickly posts
    // the question once.
    if (question.isEmpty() || sending_) co_return;
    sending_ = true;
    input_->setEnabled(false);
    sendButton_->setEnabled(false);
    QJsonObject body = QJsonObject::fromVariantMap(analytics::lastDays(30));
    body.insert(QStringLiteral("message"), question);
    QString answer;
    bool ok = false;
    try {
        auto post = core::Api::instance().post(QStringLiteral("/analytics/ai-chat"), body, {.queue = true, .timeout = core::Api::kTransferTimeout});
        co_await std::move(post);
        auto read = core::Api::instance().all(QStringLiteral("/analytics/ai-chat"));
        const QList<QJsonObject> chat = co_await std::move(read);
        // Walks back from the end of the chat and stops at the first assistant entry it meets. For
        // user, assistant, user, assistant that is the fourth entry, not the second.
        for (auto it = chat.crbegin(); it != chat.crend(); ++it)
            if (asText(it->value(QLatin1String("role"))) == QLatin1String("assistant")) {
                answer = asText(it->value(QLatin1String("content")));
                break;
            }
        ok = true;
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, analytics::errorText(e), true);
    }
    // The page may have been closed during either request, so from here on its members are reached
    // through self.
    if (!self) co_return;
    if (ok) self->input_->clear();
    self->sending_ = false;
    self->input_->setEnabled(true);
    self->sendButton_->setEnabled(true);
    // Also set after a failure, when the answer is empty, so the text of an earlier question does
    // not linger here.
    self->lastAnswer_ = answer;
    // Ends without a dialog after a failed request, and also when the chat holds no assistant
    // entry with text. The controls have been enabled again by then.
    if (answer.isEmpty()) co_return;
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("aiAnswer"));
    auto* v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 0, 24, 0);
    v->setSpacing(16);
    QLabel* title = kit::plainLabel(question, kit::TextRole::titleLarge);
    title->setWordWrap(true);
    v->addWidget(title);
    MarkdownView::Look look;
    look.inlined = false;
    auto* text = new MarkdownView(answer, look);
    text->setMinimumHeight(280);
    v->addWidget(text, 1);
    auto* done = new kit::KitButton(kit::KitButton::Kind::Outlined, t("done"), [dialog] { kit::Navigator::popFrom(dialog); });
    done->setMinHeight(40);
    v->addWidget(done, 0, Qt::AlignRight);
    kit::ModalRoute::Options options;
    // 640 for the text plus the left and right margins of 24 each, which makes 688.
    options.width = 640 + 48;
    auto shown = kit::showAppDialog(self, dialog, options);
    co_await std::move(shown);
}

// Keeps the index as it is given. rebuild() and card() bring it into range when they read it,
// while selected() returns the stored number.
void AiInsightsPc::select(int index)
{
    selected_ = index;
    rebuild();
}

void AiInsightsPc::openTab(const QString& tab)
{
    shell::HomeShell::openTab(this, tab);
}

// Makes the refresh row and the body afresh from loading_, insights_, selected_ and updatedAt_.
// The body is a spinner, the cards with the detail pane, or a calm line when a finished load has
// brought no findings.
void AiInsightsPc::rebuild()
{
    // The old widgets are deleted later, not at once, because rebuild() can be running inside the
    // tap handler of the refresh row or of a card that is being replaced. Hiding them keeps old
    // and new from showing together until then.
    if (refreshRow_) {
        refreshRow_->hide();
        refreshRow_->deleteLater();
    }
    const QString time = updatedAt_ ? updatedAt_->toString(QStringLiteral("HH:mm")) : QString();
    // While a load runs, the row gets an empty handler and is disabled below, so a tap cannot
    // start another one.
    auto* refresh = new TapArea(loading_ ? std::function<void()>() : std::function<void()>([this] { kit::detach(this, load()); }));
    refresh->setObjectName(QStringLiteral("aiRefresh"));
    auto* rh = new QHBoxLayout(refresh);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->setSpacing(6);
    rh->addWidget(glyph(0xE145, 16, kit::palette::muted));
    auto* updated = line(updatedAt_ ? fill(t("v4_ai_updated"), {{QStringLiteral("t"), time}}) : QString(), 14, 500, kit::palette::muted);
    updated->setObjectName(QStringLiteral("aiUpdated"));
    rh->addWidget(updated);
    refresh->setEnabled(!loading_);
    auto* row = hbox({glyph(0xE063, 16, kit::palette::muted), line(t("v4_ai_window"), 14, 500, kit::palette::muted), vline(18), refresh}, 8);
    ui::stretch(row);
    refreshRow_ = row;
    refreshHolder_->addWidget(row);

    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    QWidget* body;
    if (loading_ && insights_.isEmpty()) {
        body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->addWidget(new kit::Spinner(QColor::fromRgba(kPrimary), 28, 3), 0, Qt::AlignCenter);
    } else if (!insights_.isEmpty()) {
        // std::clamp needs an upper bound that is not below the lower one, which holds because
        // this branch has at least one finding. With three findings a selected_ of 5 becomes 2.
        const int sel = std::clamp(selected_, 0, int(insights_.size()) - 1);
        auto* cards = new QWidget;
        auto* cv = new QVBoxLayout(cards);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(16);
        for (int i = 0; i < insights_.size(); ++i) cv->addWidget(card(i));
        cv->addStretch(1);
        // Puts the content into a scroll area, which takes ownership of it. Cards and detail get
        // one each and so scroll apart from each other. There is no horizontal bar, so the content
        // has to wrap to the given width.
        const auto scroll = [](QWidget* content) {
            auto* s = new QScrollArea;
            s->setWidgetResizable(true);
            s->setFrameShape(QFrame::NoFrame);
            s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            kit::makeTransparent(s);
            s->setWidget(content);
            return s;
        };
        body = new QWidget;
        auto* h = new QHBoxLayout(body);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(16);
        h->addWidget(scroll(cards), 3);
        h->addWidget(scroll(detail(insights_[sel])), 2);
    } else {
        body = new QWidget;
        auto* v = new QVBoxLayout(body);
        auto* calm = line(t("v4_ai_calm"), 17, 400, kit::palette::muted);
        calm->setAlign(kit::TextLine::Align::Center);
        calm->setObjectName(QStringLiteral("aiCalm"));
        v->addWidget(calm, 0, Qt::AlignVCenter);
    }
    body_ = body;
    bodyHolder_->addWidget(body);
}

QWidget* AiInsightsPc::card(int index)
{
    const Insight& f = insights_[index];
    // The same clamp as in rebuild(), so the highlighted card is the one whose detail is shown.
    const bool selected = index == std::clamp(selected_, 0, int(insights_.size()) - 1);
    auto* c = new InsightCard(selected, [this, index] { select(index); });
    c->setObjectName(QStringLiteral("insightCard"));
    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(24, 24, 24, 24);
    h->setSpacing(16);
    h->addWidget(iconBox(f), 0, Qt::AlignTop);
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(para(f.title, 20, 800, kit::palette::ink, 2));
    v->addWidget(para(f.text, 15, 400, kit::palette::muted, 3));
    // The facts wrap onto further lines rather than widen the card.
    auto* chips = new QWidget;
    auto* ch = new kit::FlowLayout(chips, 8, 8);
    ch->setContentsMargins(0, 0, 0, 0);
    // A card shows the first three facts at most; detail() lists them all in its table.
    for (int i = 0; i < f.facts.size() && i < 3; ++i) {
        auto* chip = filledBadge(f.facts[i].first + core::colon() + f.facts[i].second, QColor(0xF7, 0xF8, 0xFA),
                                 QColor::fromRgba(kit::palette::ink), 14, 700, 0);
        chip->setObjectName(QStringLiteral("factChip"));
        ch->addWidget(chip);
    }
    v->addWidget(chips);
    // Copied because f refers into insights_, which the next load() replaces while the button may
    // still exist.
    const QString tab = f.tab;
    auto* action = new kit::KitButton(kit::KitButton::Kind::Outlined, f.actionLabel, [this, tab] { openTab(tab); });
    action->setMinHeight(40);
    v->addWidget(action, 0, Qt::AlignLeading);
    h->addWidget(column, 1);
    return c;
}

QWidget* AiInsightsPc::detail(const Insight& f)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("insightDetail"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    auto* head = hbox({iconBox(f, 56), para(f.title, 22, 800, kit::palette::ink, 3)}, 14);
    // Gives the spare width to the title, the second item, so that it wraps beside the icon. The
    // cast relies on hbox() making a QHBoxLayout.
    static_cast<QHBoxLayout*>(head->layout())->setStretch(1, 1);
    v->addWidget(head);
    v->addWidget(divider());
    v->addWidget(line(t("v4_ai_evidence"), 20, 800));
    const QList<kit::Col> cols{{t("v4_ai_metric"), 3}, {t("v4_ai_value"), 2, true}};
    QList<QStringList> rows;
    for (const auto& [label, value] : f.facts) rows << QStringList{label, value};
    auto* table = new kit::MiniTable(cols, rows);
    table->setObjectName(QStringLiteral("evidence"));
    v->addWidget(table);
    auto* advice = new QWidget;
    auto* av = new QVBoxLayout(advice);
    av->setContentsMargins(24, 24, 24, 24);
    av->setSpacing(8);
    av->addWidget(hbox({glyph(0xE412, 28, kPrimary), line(t("v4_ai_advice"), 20, 800)}, 10));
    QLabel* adviceText = kit::plainLabel(f.advice, kit::TextRole::titleMedium);
    adviceText->setWordWrap(true);
    adviceText->setObjectName(QStringLiteral("adviceText"));
    av->addWidget(adviceText);
    // A plain QWidget does not paint its palette's window colour by itself; without this flag the
    // light blue set below would not show.
    advice->setAutoFillBackground(true);
    QPalette pal = advice->palette();
    pal.setColor(QPalette::Window, QColor(0xEA, 0xF0, 0xFF));
    advice->setPalette(pal);
    v->addWidget(advice);
    auto* check = hbox({glyph(0xE0F9, 16, kit::palette::muted), para(t("v4_ai_check"), 14, 400, kit::palette::muted, 3)}, 8);
    static_cast<QHBoxLayout*>(check->layout())->setStretch(1, 1);
    v->addWidget(check);
    const QString tab = f.tab;
    auto* action = new kit::KitButton(kit::KitButton::Kind::Filled, f.actionLabel, [this, tab] { openTab(tab); });
    action->setMinHeight(64);
    v->addWidget(action);
    v->addStretch(1);
    return new kit::Panel(box, QMargins(24, 24, 24, 24));
}

// ---- The overview's insight card ----

QWidget* aiInsightCard(const QJsonArray& reports, std::function<void()> openAiTab)
{
    // An empty head stands for no report to quote. It decides three things together: the text
    // shown, the button's label and its icon.
    const InsightLine l = insightLine(reports);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiInsightCard"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(hbox({iconTile(58386, 36, QColor(0xEA, 0xF0, 0xFF), QColor::fromRgba(kPrimary), 8), line(t("v4_ai_insight"), 20, 800)}, 10));
    if (l.head.isEmpty()) {
        auto* none = para(t("v4_no_ai_report"), 14, 400, kit::palette::muted, 3);
        none->setObjectName(QStringLiteral("insightNone"));
        v->addWidget(none);
    } else {
        auto* head = para(l.head, 17, 700, kit::palette::ink, 3);
        head->setObjectName(QStringLiteral("insightHead"));
        v->addWidget(head);
        if (!l.rest.isEmpty()) {
            auto* rest = para(l.rest, 14, 400, kit::palette::muted, 3);
            rest->setObjectName(QStringLiteral("insightRest"));
            v->addWidget(rest);
        }
    }
    v->addStretch(1);
    v->addWidget(divider());
    const bool none = l.head.isEmpty();
    auto* button = new kit::KitButton(kit::KitButton::Kind::Outlined, t(none ? "v4_make_report" : "v4_open_report"),
                                      [openAiTab] {
                                          // Calling an empty std::function throws, so a card made
                                          // without a handler has a button that does nothing.
                                          if (openAiTab) openAiTab();
                                      },
                                      none ? 58386 : 57548);
    button->setObjectName(QStringLiteral("insightButton"));
    button->setMinHeight(44);
    v->addWidget(button);
    return new kit::Panel(box, QMargins(20, 20, 20, 20));
}

// ---- The analytics screen's AI tab ----

AiTabPage::AiTabPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aiTabPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    build();
}

// Narrowing or widening the window reaches the page as a resize, which is where the choice of page
// is checked again. showEvent() covers a page that was put into its window after it was made.
void AiTabPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    build();
}

void AiTabPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    build();
}

void AiTabPage::build()
{
    // Made without a parent, the page learns its window's width only once
    // it is put there.
    if (window() == this && !isVisible()) return;
    // The window's width counts, not the page's own, which may be smaller when other things stand
    // beside it. The page's width serves as long as the window has none.
    const int w = window()->width() > 0 ? window()->width() : width();
    const int pc = kit::isPcWidth(w) ? 1 : 0;
    // pc_ starts at -1, which equals neither 0 nor 1, so the first call gets through and builds a
    // page. After that only crossing the width limit does, which keeps the many calls during a
    // resize cheap.
    if (pc == pc_) return;
    pc_ = pc;
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    // The other page starts from nothing: a new AiInsightsPc has no findings or selection from
    // before and loads again.
    page_ = pc ? static_cast<QWidget*>(new AiInsightsPc) : static_cast<QWidget*>(new ReportsScreen);
    layout()->addWidget(page_);
}

}  // namespace reports
