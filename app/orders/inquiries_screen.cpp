/*
 * Shows customer inquiries as a paged, filtered list and, for one inquiry, a detail page with its
 * facts, history, notes and actions. Small rule functions turn a status or phone number into
 * colours, query parameters and action names, and both screens build their widgets from these. The
 * list keeps its rows in rows_: load() fetches a page, fillRows() draws it and scrolled() decides
 * whether to fetch the next. The detail keeps one JSON object and redraws it whole in rebuild();
 * each change goes through run(), which blocks the buttons, sends the request and loads the
 * inquiry again. Both screens start loading in the constructor and lay themselves out at the first
 * resize, and their coroutines check a QPointer after each wait because the screen may be gone by
 * then.
 */
#include "orders/inquiries_screen.h"

#include "orders/order_form_ui.h"
#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/text_labels.h"
#include "kit/button.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"
#include "kit/split_view.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "platform/platform_services.h"
#include "shell/home_shell.h"
#include "shell/home_shell_parts.h"
#include "till/cart.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace orders {

namespace {

QString field(const QJsonObject& o, const char* key) { return jsonText(o.value(QLatin1String(key))); }
QString inquiryError(const core::ApiException& e) { return kit::errorText(e); }
// Keeps the ASCII digits alone, so "+1 (555) 010-0123" becomes "15550100123". Digits of other
// scripts are dropped too, which QChar::isDigit() would let through.
QString digitsOf(const QString& s)
{
    QString out;
    for (const QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

QString inquiryTitle(const QJsonObject& i)
{
    QString title = field(i, "customerName");
    if (title.isEmpty()) title = field(i, "customerPhone");
    return title.isEmpty() ? QStringLiteral("-") : title;
}

// Joins what is there: a product named "Lamp" and the message "In stock?" give "Lamp · In stock?",
// and with neither the result is empty. A product counts only when it is an object with a name.
QString inquirySubtitle(const QJsonObject& i)
{
    QStringList parts;
    const QJsonValue product = i.value(QLatin1String("product"));
    if (product.isObject() && !jsonText(product.toObject().value(QLatin1String("name"))).isEmpty())
        parts << jsonText(product.toObject().value(QLatin1String("name")));
    const QJsonValue message = i.value(QLatin1String("message"));
    if (!message.isNull() && !message.isUndefined()) parts << jsonText(message);
    return parts.join(QStringLiteral(" · "));
}

// The status doubles as the end of the translation key, so "new" looks up "inq_new". The pill has
// no parent until the caller adds it to a layout.
kit::Pill* inquiryPill(const QString& status)
{
    auto* pill = new kit::Pill(core::tr(QStringLiteral("inq_") + status), inquiryStatusTone(status));
    pill->setObjectName(QStringLiteral("inquiryPill"));
    return pill;
}

// A chip carries its position in this list as its value, and fillRows() turns that back into a
// status, so chips and lookups must both use this one list. The entry without a value stands for
// all statuses.
const QList<std::optional<QString>>& filters()
{
    static const QList<std::optional<QString>> f{std::nullopt, QStringLiteral("new"), QStringLiteral("in_progress"),
                                                 QStringLiteral("resolved"), QStringLiteral("spam")};
    return f;
}

// A section's heading with some room above it.
QLabel* heading(const QString& text)
{
    QLabel* l = textLabel(text, 17, 800);
    l->setContentsMargins(0, 8, 0, 0);
    return l;
}

QString filterName(const std::optional<QString>& f)
{
    return f ? core::tr(QStringLiteral("inq_") + *f) : t("all");
}

}  // namespace

// ---- Rules ----------------------------------------------------------------------------------

QRgb inquiryStatusColor(const QString& status)
{
    if (status == QLatin1String("new")) return 0xFF2563EB;
    if (status == QLatin1String("in_progress")) return 0xFFEF6C00;
    if (status == QLatin1String("resolved")) return 0xFF388E3C;
    // Spam and unlisted statuses share this grey, while inquiryStatusTone() gives spam a tone of
    // its own.
    return 0xFF667085;
}

kit::Tone inquiryStatusTone(const QString& status)
{
    if (status == QLatin1String("new")) return kit::Tone::info;
    if (status == QLatin1String("in_progress")) return kit::Tone::warning;
    if (status == QLatin1String("resolved")) return kit::Tone::success;
    if (status == QLatin1String("spam")) return kit::Tone::danger;
    return kit::Tone::neutral;
}

QVariantMap inquiriesQuery(const std::optional<QString>& status, int page)
{
    // The limit of 30 is also the number load() compares a page's size with to tell whether more
    // may follow; change both together.
    QVariantMap q{{QStringLiteral("page"), page}, {QStringLiteral("limit"), 30}};
    if (status) q.insert(QStringLiteral("status"), *status);
    // An absent status never equals "spam", so the flag goes out with the spam filter alone.
    if (status == QStringLiteral("spam")) q.insert(QStringLiteral("includeSpam"), QStringLiteral("true"));
    return q;
}

// Reduces a number to the part that its local and international spellings share. "+1 555 010 0123"
// has 11 digits and "555 010 0123" has 10, and both give the last nine, "550100123". Up to nine
// digits are kept whole; text without digits gives no key.
std::optional<QString> phoneKey(const QString& phone)
{
    const QString digits = digitsOf(phone);
    if (digits.isEmpty()) return std::nullopt;
    return digits.size() < 10 ? digits : digits.right(9);
}

std::optional<QJsonObject> customerForPhone(const QList<QJsonObject>& customers, const QString& phone)
{
    const auto key = phoneKey(phone);
    // Stopping here matters: an empty key would be the ending of every customer's number.
    if (!key) return std::nullopt;
    // Matching by ending lets a customer saved with a country code be found from a local number.
    // If several customers fit, the first in the list's order wins.
    for (const QJsonObject& c : customers)
        if (digitsOf(field(c, "phone")).endsWith(*key)) return c;
    return std::nullopt;
}

// The names returned here are what runAction() understands, and rebuild() makes one button of each
// in this order. "new" gives order, take, resolve; "in_progress" gives order, resolve; "resolved"
// and "spam" give order, reopen.
QStringList inquiryBarActions(const QString& status)
{
    QStringList out{QStringLiteral("order")};
    if (status == QLatin1String("new")) out << QStringLiteral("take");
    if (status == QLatin1String("resolved") || status == QLatin1String("spam"))
        out << QStringLiteral("reopen");
    else
        out << QStringLiteral("resolve");
    return out;
}

// The result is never empty: "new" gives spam, "spam" gives reopen, and "resolved" gives both.
QStringList inquiryMenuActions(const QString& status)
{
    QStringList out;
    if (status != QLatin1String("spam")) out << QStringLiteral("spam");
    if (status == QLatin1String("resolved") || status == QLatin1String("spam")) out << QStringLiteral("reopen");
    return out;
}

// A plus is kept only at the very start, so " +1 555-010-0123" gives "tel:+15550100123". Without
// digits the result is empty, which the phone button checks before launching.
QString telUrl(const QString& phone)
{
    const QString digits = digitsOf(phone);
    if (digits.isEmpty()) return {};
    return QStringLiteral("tel:") + (phone.trimmed().startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString()) + digits;
}

// ---- The list ---------------------------------------------------------------------------------

InquiriesScreen::InquiriesScreen(OpenTab openTab, QWidget* parent) : QWidget(parent), openTab_(std::move(openTab))
{
    setObjectName(QStringLiteral("inquiriesScreen"));
    // Key presses reach a widget only when it can take the focus; F5 depends on this.
    setFocusPolicy(Qt::StrongFocus);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    // The chrome does not exist yet, so the fillRows() inside this load draws nothing. The first
    // resize builds the chrome and shows whatever state the load has reached.
    kit::detach(this, load(1));
}

void InquiriesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = kit::SplitView::isWide(this);
    // The chrome is rebuilt only the first time and when the width crosses between table and
    // cards; other resizes keep the widgets and the scroll position.
    if (!built_ || wide != wide_) buildChrome();
    // A taller view may leave the rows short of its end.
    QMetaObject::invokeMethod(this, [self = QPointer<InquiriesScreen>(this)] {
        if (self) self->scrolled();
    }, Qt::QueuedConnection);
}

void InquiriesScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        kit::detach(this, load(1));
        return;
    }
    QWidget::keyPressEvent(event);
}

// The rows of the former filter stay on show until page 1 of the new one arrives and replaces
// them.
void InquiriesScreen::setFilter(const std::optional<QString>& status)
{
    filter_ = status;
    kit::detach(this, load(1));
}

// Fetches one page and merges it into rows_. Page 1 starts the list over, later pages are
// appended, so pages must be asked for in order; scrolled() does so with page_ + 1. The code up to
// the first wait runs inside the call, so loading_ is already set when the caller goes on.
QCoro::Task<> InquiriesScreen::load(int page)
{
    QPointer<InquiriesScreen> self(this);
    loading_ = true;
    fillRows();
    // Answers for a filter that is no longer chosen are dropped.
    const auto ticket = loads_.start();
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/inquiries"), inquiriesQuery(filter_, page));
        const QJsonValue answer = co_await std::move(asked);
        // This check has to come before any use of a member, the ticket's included, because the
        // screen can be closed during the wait.
        if (!self) co_return;
        if (ticket.isCurrent()) {
            // An answer of the wrong shape takes the same path as a failed request: the catch
            // below turns it into error_.
            if (!answer.isObject()) throw core::ApiException(0, QString());
            const QList<QJsonObject> rows = rowsOf(answer);
            if (page == 1)
                self->rows_ = rows;
            else
                self->rows_.append(rows);
            self->page_ = page;
            // A full page means there may be more. With 42 inquiries page 1 brings 30 and page 2
            // brings 12, which ends the paging; with 60, a third request comes back empty and ends
            // it.
            self->more_ = rows.size() >= 30;
            self->error_.clear();
        }
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // rows_, page_ and more_ stay as they were, so a later try asks for the same page again.
        if (ticket.isCurrent()) self->error_ = inquiryError(e);
    }
    // An overtaken load leaves without clearing loading_, since that flag now belongs to the newer
    // load, and without emitting loaded().
    if (!self || !ticket.isCurrent()) co_return;
    self->loading_ = false;
    self->fillRows();
    // Once the rows show, a page that leaves the view unfilled asks for the
    // next (the scroll range does not change then).
    QMetaObject::invokeMethod(self, [self] {
        if (self) self->scrolled();
    }, Qt::QueuedConnection);
    // Emitted after a failed load as well as after a good one.
    Q_EMIT self->loaded();
}

// The factory captures copies of the id and the handler and not the screen, so it does not depend
// on the list still being there. Afterwards page 1 is loaded again to pick up changes made in the
// detail; this replaces the rows of later pages too.
QCoro::Task<> InquiriesScreen::open(QString id)
{
    QPointer<InquiriesScreen> self(this);
    const auto openTab = openTab_;
    auto opened = kit::SplitView::open(this, [id, openTab] { return new InquiryScreen(id, openTab); }, id, kit::AppRoute::detailWidth);
    co_await std::move(opened);
    if (!self) co_return;
    auto again = self->load(1);
    co_await std::move(again);
}

// Lays out the frame around the rows for the current width: a panel with a table head when wide, a
// plain column for cards otherwise. It holds no data of its own, so the old frame can be dropped
// at any time and refilled from rows_.
void InquiriesScreen::buildChrome()
{
    built_ = true;
    wide_ = kit::SplitView::isWide(this);
    if (chrome_) shell::discardWidget(chrome_);
    chrome_ = new QWidget;
    outer_->addWidget(chrome_);
    auto* column = new QVBoxLayout(chrome_);
    QAbstractButton* refresh = kit::installRefresh(chrome_, [this] { kit::detach(this, load(1)); });
    refresh->setObjectName(QStringLiteral("refresh"));
    // An empty holder: fillRows() puts a new set of chips in it each time, because the counts and
    // the selected chip change with every load.
    chips_ = new QWidget;
    auto* chipsLayout = new QHBoxLayout(chips_);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* rows = nullptr;
    auto* scroll = scrollColumn(&rows, wide_ ? QMargins() : QMargins(0, 0, 0, 16));
    scroll_ = scroll;
    rowsColumn_ = rows;
    if (wide_) {
        kit::SplitView* split = kit::SplitView::of(this);
        // This method runs again at each change of layout. Without the check the same split view
        // would be connected twice and each change of scope handled twice.
        if (split && split != watchedSplit_) {
            watchedSplit_ = split;
            connect(split, &kit::SplitView::scopeChanged, this, &InquiriesScreen::scopeChanged);
        }
        column->setContentsMargins(16, 16, 16, 16);
        auto* body = new QWidget;
        auto* inner = new QVBoxLayout(body);
        inner->setContentsMargins(16, 16, 16, 0);
        inner->setSpacing(12);
        auto* top = new QHBoxLayout;
        top->addWidget(chips_, 1);
        top->addWidget(refresh);
        inner->addLayout(top);
        // fillRows() gives the same titles and figures to each table row; a change here must be
        // made there too, or the cells no longer line up with the head.
        inner->addWidget(new kit::TableHead({{t("customer"), 3}, {t("v3_channel"), 3}, {t("col_message"), 5}, {t("col_time"), 2},
                                             {t("col_status"), 2, true}}));
        inner->addWidget(scroll, 1);
        column->addWidget(new kit::Panel(body), 1);
    } else {
        column->setContentsMargins(16, 12, 16, 0);
        auto* top = new QHBoxLayout;
        top->addWidget(chips_, 1);
        top->addWidget(refresh);
        column->addLayout(top);
        column->addWidget(scroll, 1);
    }
    QScrollBar* bar = scroll->verticalScrollBar();
    // Movement of the view and changes of its range both lead to scrolled() without the reader
    // flag, so neither of them retries a failed page.
    connect(bar, &QScrollBar::valueChanged, scroll, [this] { scrolled(); });
    connect(bar, &QScrollBar::rangeChanged, scroll, [this] { scrolled(); });
    // The reader's own scroll (wheel, keys, the bar) tries a failed page again.
    connect(bar, &QScrollBar::actionTriggered, scroll, [this] { scrolled(true); });
    // The new chrome starts empty, so the rows already loaded are drawn again at once.
    fillRows();
}

// Decides whether the next page is due. It is called often, from the scroll bar, after resizes and
// after loads, so it must be cheap and harmless to repeat; loading_ keeps a second request from
// starting while one is under way.
void InquiriesScreen::scrolled(bool byReader)
{
    // After a failed page only the reader's next scroll asks again: a
    // relayout never does, so a lost connection makes no request loop.
    if (!scroll_ || !more_ || loading_ || (!error_.isEmpty() && !byReader)) return;
    // Near the end, or a page that does not fill the view (nothing to
    // scroll): the next page.
    if (!scroll_->isVisible() || scroll_->viewport()->height() <= 0) return;
    // Rows just added show a moment later; until then they take no room.
    for (QWidget* row : std::as_const(rowWidgets_))
        if (row->isHidden()) return;
    // How much of the rows lies below the view, from the rows' own height:
    // the scroll range may still be that of a layout in progress. A page
    // that does not fill the view has nothing below it.
    const int rowsHeight = scroll_->widget() ? scroll_->widget()->sizeHint().height() : 0;
    // Rows 2100 high in a view of 700, scrolled down by 900, leave 500 below and nothing happens;
    // at 1100 only 300 are left and the next page is fetched. Rows 400 high in the same view give
    // -300, so an underfilled view fetches as well.
    const int below = rowsHeight - scroll_->verticalScrollBar()->value() - scroll_->viewport()->height();
    if (below < 400) kit::detach(this, load(page_ + 1));
}

void InquiriesScreen::scopeChanged()
{
    // Another inquiry opened beside the list: only the highlight moves; the
    // rows are built anew when the list changes between the table and cards.
    if (kit::SplitView::isWide(this) != wide_ || rowWidgets_.size() != rows_.size()) {
        fillRows();
        return;
    }
    // Row widget i belongs to rows_[i], because fillRows() adds both in the same order; the size
    // check above guards this pairing. Cards are not TableRowTile objects, so the cast gives null
    // and they are skipped.
    for (qsizetype i = 0; i < rowWidgets_.size(); ++i)
        if (auto* row = qobject_cast<kit::TableRowTile*>(rowWidgets_.at(i)))
            row->setSelected(kit::SplitView::isOpen(this, field(rows_.at(i), "id")), false);
}

// Redraws the chips and the rows from the current state. It runs at the start and end of a load,
// after the chrome is built and when the layout has changed, and it may be called before there is
// any chrome.
void InquiriesScreen::fillRows()
{
    if (chips_) {
        QLayout* l = chips_->layout();
        // takeAt() hands over the layout item but not its widget, so each needs its own release. A
        // chip's tap leads through setFilter() and load() back to this loop while the chip is
        // still handling its click, so deleting the widget outright would pull it away under its
        // own call.
        while (QLayoutItem* item = l->takeAt(0)) {
            if (item->widget()) shell::discardWidget(item->widget());
            delete item;
        }
        QList<kit::FilterChips::Item> items;
        for (int i = 0; i < filters().size(); ++i) {
            std::optional<qint64> count;
            // Only the chosen filter shows a number, and only in the wide layout once loading is
            // over. It counts the rows fetched so far, so after two full pages it reads 60 even if
            // more exist.
            if (wide_ && filters().at(i) == filter_ && !loading_) count = rows_.size();
            items.append({QVariant(i), filterName(filters().at(i)), count});
        }
        // The chip's value is the position in filters(). A position outside the list would give an
        // empty optional, the same as choosing all.
        auto* chips = new kit::FilterChips(items, QVariant(int(filters().indexOf(filter_))), [this](const QVariant& v) {
            setFilter(filters().value(v.toInt()));
        });
        chips->setObjectName(QStringLiteral("inquiryFilters"));
        l->addWidget(chips);
    }
    if (!rowsColumn_) return;
    kit::clearLayout(rowsColumn_);
    // scrolled() and scopeChanged() walk this list, so it must not keep widgets that have just
    // been cleared from the layout.
    rowWidgets_.clear();
    // The spinner, the error and the empty text appear only when there are no rows. Once rows are
    // on show, a reload or a failed next page leaves them in place.
    if (rows_.isEmpty()) {
        if (loading_)
            rowsColumn_->addWidget(centredSpinner());
        else
            rowsColumn_->addWidget(centredText(error_.isEmpty() ? t("no_inquiries") : error_));
        rowsColumn_->addStretch(1);
        return;
    }
    for (const QJsonObject& i : std::as_const(rows_)) {
        const QString id = field(i, "id");
        const QString status = field(i, "status");
        // A missing or unreadable time gives an empty optional, and the time cell is then left
        // blank.
        const auto at = localInstant(i.value(QLatin1String("createdAt")));
        QWidget* row = nullptr;
        if (wide_) {
            auto* channel = new QWidget;
            auto* c = new QHBoxLayout(channel);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(6);
            c->addWidget(kit::iconLabel(icon::globe, 16, QColor::fromRgba(kit::palette::accent)));
            c->addWidget(new kit::TextLine(t("v3_storefront"), kit::textFont(14, 400), QColor::fromRgba(kit::palette::ink)), 1);
            auto* who = new kit::TextLine(inquiryTitle(i), kit::textFont(14, 600), QColor::fromRgba(kit::palette::ink));
            who->setToolTip(inquiryTitle(i));
            // The row is built with its highlight already right for the inquiry now open; later
            // moves of the highlight are made by scopeChanged() without building rows anew.
            row = new kit::TableRowTile({{t("customer"), 3}, {t("v3_channel"), 3}, {t("col_message"), 5}, {t("col_time"), 2}, {t("col_status"), 2, true}},
                                        {who, channel, kit::Cell(freeTextCell(inquirySubtitle(i))), kit::Cell(at ? core::formatShortDateTime(*at) : QString()),
                                         inquiryPill(status)},
                                        [this, id] { kit::detach(this, open(id)); }, kit::SplitView::isOpen(this, id));
        } else {
            auto* tile = new TapCard({Qt::white, Qt::white, 0, true}, [this, id] { kit::detach(this, open(id)); });
            auto* line = new QHBoxLayout(tile);
            line->setContentsMargins(4, 10, 4, 10);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(textLabel(inquiryTitle(i), 15, 600));
            QLabel* sub = textLabel(inquirySubtitle(i), 13, 400, kit::palette::muted, true);
            kit::clampToLines(sub, 2);
            texts->addWidget(sub);
            line->addLayout(texts, 1);
            auto* right = new QVBoxLayout;
            right->setSpacing(2);
            QLabel* s = textLabel(core::tr(QStringLiteral("inq_") + status), 13, 600, inquiryStatusColor(status));
            s->setAlignment(Qt::AlignTrailing);
            right->addWidget(s);
            QLabel* when = textLabel(at ? core::formatDateTime(*at) : QString(), 12, 400, kit::palette::muted);
            when->setAlignment(Qt::AlignTrailing);
            right->addWidget(when);
            line->addLayout(right);
            row = tile;
        }
        row->setObjectName(QStringLiteral("inquiryRow"));
        // Must stay in step with rows_: one widget for each inquiry, in the same order.
        rowWidgets_ << row;
        rowsColumn_->addWidget(row);
    }
    // The stretch takes up spare height, so a short list stays at the top instead of spreading
    // out.
    rowsColumn_->addStretch(1);
    if (wide_) {
        // first() is valid because an empty list has already returned above.
        const QString id = field(rows_.first(), "id");
        const auto openTab = openTab_;
        kit::SplitView::openFirst(this, [id, openTab] { return new InquiryScreen(id, openTab); }, id);
    }
}

// ---- The detail ----------------------------------------------------------------------------------

InquiryScreen::InquiryScreen(const QString& id, std::function<void(const QString& key)> openTab, QWidget* parent)
    : QWidget(parent), id_(id), openTab_(std::move(openTab))
{
    setObjectName(QStringLiteral("inquiryScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // The note field is made once and belongs to the screen, not to the content that rebuild()
    // throws away. That is how a half-written note survives a resize or a status change.
    note_ = new QPlainTextEdit(this);
    note_->hide();
    note_->setObjectName(QStringLiteral("noteField"));
    note_->setPlaceholderText(t("new_note"));
    note_->setTabChangesFocus(true);
    // Room for two lines plus 20 for frame and margins: with a line spacing of 17 the field is 54
    // high.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 + 20);
    kit::detach(this, load());
}

void InquiryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Two limits are watched, 700 for the pane look on a PC and 600 for the buttons in one row. At
    // 650 on a PC the page is a pane with one row of buttons, at 500 a pane with stacked buttons.
    // Only crossing a limit rebuilds the page.
    const bool pane = kit::isPc(this) && width() < 700;
    const bool oneRow = width() >= 600;
    if (!built_ || pane != pane_ || oneRow != oneRow_) {
        // Stored here because rebuild() records built_ and pane_ itself but not this one; without
        // it every resize after a crossing would rebuild the page.
        oneRow_ = oneRow;
        rebuild();
    }
}

// Handles its own request errors and does not pass them on, so run() shows a toast only when the
// action itself has failed.
QCoro::Task<> InquiryScreen::load()
{
    QPointer<InquiryScreen> self(this);
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/inquiries/") + core::pathSegment(id_));
        const QJsonValue answer = co_await std::move(asked);
        if (!self) co_return;
        if (!answer.isObject()) throw core::ApiException(0, QString());
        self->inquiry_ = answer.toObject();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // rebuild() shows this text only while no inquiry has been loaded; after a failed reload
        // the earlier inquiry stays on the page.
        self->error_ = inquiryError(e);
    }
    if (!self) co_return;
    self->rebuild();
    Q_EMIT self->loaded();
}

// The common path of every change to the inquiry. It sets busy_, redraws so the buttons are
// blocked, performs the action, then loads the inquiry again so the page shows the server's state
// and not a local guess.
QCoro::Task<> InquiryScreen::run(std::function<QCoro::Task<>()> action)
{
    QPointer<InquiryScreen> self(this);
    busy_ = true;
    rebuild();
    try {
        // The action must live in this coroutine's own parameter: a lambda coroutine reads its
        // captures from the lambda object, which has to last until the wait is over.
        auto acted = action();
        co_await std::move(acted);
        // The request may finish after the page was closed; the change is then made, but nothing
        // is reloaded.
        if (self) {
            auto again = self->load();
            co_await std::move(again);
        }
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, inquiryError(e), true);
    }
    if (!self) co_return;
    // load() has redrawn the page while busy_ was still set, so one more rebuild is needed to
    // bring the buttons back. It is reached after a failure too.
    self->busy_ = false;
    self->rebuild();
}

QCoro::Task<> InquiryScreen::setStatus(QString status, std::optional<QString> outcome)
{
    const QString path = QStringLiteral("/inquiries/") + core::pathSegment(id_);
    QJsonObject body{{QStringLiteral("status"), status}};
    if (outcome) body.insert(QStringLiteral("outcome"), *outcome);
    // The lambda takes copies of the path and body and not the screen, so closing the page does
    // not disturb a request on its way.
    auto ran = run([path, body]() -> QCoro::Task<> {
        auto sent = core::Api::instance().patch(path, body);
        co_await std::move(sent);
    });
    co_await std::move(ran);
}

// Asks for the outcome first and changes the status only after a choice. Each row closes the
// picker with its own value, and that value is what the wait below returns.
QCoro::Task<> InquiryScreen::resolve()
{
    QPointer<InquiryScreen> self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("outcomePicker"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(4);
    QPointer<QWidget> guard(content);
    // Each word serves as object name, as the value sent to the server and as the end of a
    // translation key, such as "outcome_sold". The detail page builds the same key when it shows
    // the outcome.
    for (const char* outcome : {"sold", "no_purchase", "other"}) {
        auto* row = new shell::TextRowButton(core::tr(QStringLiteral("outcome_") + QLatin1String(outcome)),
                                             {kit::textFont(16, 500), QColor::fromRgba(kit::palette::ink),
                                              QColor::fromRgba(kit::palette::selectionFill), 48, std::nullopt, QColor()});
        row->setObjectName(QLatin1String(outcome));
        const QString value = QLatin1String(outcome);
        connect(row, &QAbstractButton::clicked, content, [guard, value] {
            if (guard) kit::Navigator::popFrom(guard, value);
        });
        column->addWidget(row);
    }
    auto shown = kit::showAdaptiveModal(this, content, false, true);
    const QVariant picked = co_await std::move(shown);
    // Closing the picker without a choice gives an invalid QVariant, and the inquiry stays as it
    // is.
    if (!self || !picked.isValid()) co_return;
    auto set = self->setStatus(QStringLiteral("resolved"), picked.toString());
    co_await std::move(set);
}

QCoro::Task<> InquiryScreen::addNote()
{
    const QString text = note_->toPlainText().trimmed();
    // A note of nothing but spaces and line breaks is not sent.
    if (text.isEmpty()) co_return;
    QPointer<InquiryScreen> self(this);
    const QString path = QStringLiteral("/inquiries/") + core::pathSegment(id_) + QStringLiteral("/notes");
    // The field gets a guard of its own because the lambda below may go on after the screen, and
    // the field with it, has been destroyed.
    QPointer<QPlainTextEdit> note = note_;
    auto ran = run([path, text, note]() -> QCoro::Task<> {
        auto sent = core::Api::instance().post(path, QJsonObject{{QStringLiteral("body"), text}});
        co_await std::move(sent);
        // Reached only when the post has succeeded; an exception skips it, so the text remains for
        // another try.
        if (note) note->clear();
    });
    co_await std::move(ran);
}

// The note is not taken off the page by hand: it disappears when run() loads the inquiry again.
QCoro::Task<> InquiryScreen::deleteNote(QString noteId)
{
    const QString path = QStringLiteral("/inquiries/notes/") + core::pathSegment(noteId);
    auto ran = run([path]() -> QCoro::Task<> {
        auto sent = core::Api::instance().del(path);
        co_await std::move(sent);
    });
    co_await std::move(ran);
}

void InquiryScreen::newOrder()
{
    if (!inquiry_) return;
    // The inquiry carries only a phone number, so the customer is looked up among those in the
    // store. Without a match the cart keeps the customer it had.
    if (const auto customer = customerForPhone(core::Store::instance().customers(), field(*inquiry_, "customerPhone")))
        till::tillCart().setCustomer(*customer);
    // The till tab, with the pages above the shell closed.
    if (openTab_)
        openTab_(QStringLiteral("till"));
    else
        shell::HomeShell::openTab(this, QStringLiteral("till"));
}

// Takes the names made by inquiryBarActions() and inquiryMenuActions(); any other name does
// nothing. "take" and "reopen" both send "in_progress", so a reopened inquiry does not become
// "new" again.
void InquiryScreen::runAction(const QString& action)
{
    if (action == QLatin1String("order"))
        newOrder();
    else if (action == QLatin1String("take"))
        kit::detach(this, setStatus(QStringLiteral("in_progress")));
    else if (action == QLatin1String("resolve"))
        kit::detach(this, resolve());
    else if (action == QLatin1String("reopen"))
        kit::detach(this, setStatus(QStringLiteral("in_progress")));
    else if (action == QLatin1String("spam"))
        kit::detach(this, setStatus(QStringLiteral("spam")));
}

QStringList InquiryScreen::menuEntries() const
{
    return inquiry_ ? inquiryMenuActions(field(*inquiry_, "status")) : QStringList();
}

// Throws the page's content away and builds it again from inquiry_, busy_ and the width. Apart
// from the note field no widget outlives a call, so pointers to the others must not be kept across
// one.
void InquiryScreen::rebuild()
{
    built_ = true;
    pane_ = kit::isPc(this) && width() < 700;
    // By now the note field sits inside the old content. It has to be moved back to the screen
    // before that content is discarded, or it would go with it, along with the typed text.
    note_->setParent(this);
    note_->hide();
    barButtons_.clear();
    deletes_.clear();
    // Often called from the click of a button inside this very content, by way of runAction() and
    // run(), so the content must not be deleted on the spot.
    if (content_) shell::discardWidget(content_);
    content_ = new QWidget;
    outer_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!pane_) {
        auto* bar = new shell::ShellAppBar(t("inquiry"));
        bar->setObjectName(QStringLiteral("inquiryBar"));
        bar->setAutoBack(true);
        column->addWidget(bar);
    }
    // Before the first answer there is only the spinner or the error; the note field stays hidden.
    if (!inquiry_) {
        column->addWidget(error_.isEmpty() ? centredSpinner() : static_cast<QWidget*>(centredText(error_)));
        column->addStretch(1);
        return;
    }
    const QJsonObject& i = *inquiry_;
    const QString status = field(i, "status");
    const int side = pane_ ? 24 : 16;
    QVBoxLayout* body = nullptr;
    auto* scroll = scrollColumn(&body, {side, 16, side, 16}, 10);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(textLabel(t("inquiry"), 22, 800), 1);
    head->addWidget(inquiryPill(status));
    menuButton_ = new QToolButton;
    menuButton_->setObjectName(QStringLiteral("inquiryMenu"));
    menuButton_->setIcon(kit::icon(icon::menu, 20));
    menuButton_->setAutoRaise(true);
    // The menu is a child of its button and so goes away with it at the next rebuild.
    auto* menu = new QMenu(menuButton_);
    for (const QString& action : inquiryMenuActions(status)) {
        QAction* a = menu->addAction(action == QLatin1String("spam") ? t("mark_spam") : t("reopen"), this, [this, action] { runAction(action); });
        a->setObjectName(action);
    }
    connect(menuButton_, &QToolButton::clicked, menuButton_, [this, menu] {
        menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    });
    head->addWidget(menuButton_);
    body->addLayout(head);

    const auto fact = [body](char32_t glyph, const QString& text, QRgb color, const char* name) -> QWidget* {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        // Ink text gets a muted icon beside it; any other colour would be used for text and icon
        // alike.
        row->addWidget(kit::iconLabel(glyph, 16, QColor::fromRgba(color == kit::palette::ink ? kit::palette::muted : color)));
        QLabel* l = textLabel(text, 15, 500, color, true);
        l->setObjectName(QLatin1String(name));
        row->addWidget(l, 1);
        body->addWidget(w);
        return w;
    };
    const QString name = field(i, "customerName");
    fact(icon::user, name.isEmpty() ? QStringLiteral("-") : name, kit::palette::ink, "factName");
    fact(icon::globe, t("v3_storefront"), kit::palette::ink, "factChannel");
    const auto at = localInstant(i.value(QLatin1String("createdAt")));
    fact(icon::clock, at ? core::formatShortDateTime(*at) : QString(), kit::palette::ink, "factTime");

    const QJsonValue product = i.value(QLatin1String("product"));
    if (product.isObject()) {
        body->addWidget(heading(t("v3_requested_item")));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        const QString productName = jsonText(product.toObject().value(QLatin1String("name")));
        auto* thumb = new kit::ProductThumb(jsonText(product.toObject().value(QLatin1String("imageUrl"))), productName, 8);
        thumb->setFixedSize(56, 56);
        row->addWidget(thumb);
        row->addWidget(textLabel(productName, 15, 700, kit::palette::ink, true), 1);
        body->addLayout(row);
    }
    const QJsonValue message = i.value(QLatin1String("message"));
    if (!message.isNull() && !message.isUndefined()) {
        body->addWidget(heading(t("v3_client_message")));
        auto* box = new TapCard({QColor(0xF2, 0xF4, 0xF7), QColor(0xF2, 0xF4, 0xF7), 10}, {});
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 10, 12, 10);
        QLabel* text = textLabel(jsonText(message), 15, 400, kit::palette::ink, true);
        text->setObjectName(QStringLiteral("message"));
        inner->addWidget(text);
        body->addWidget(box);
    }
    const QString phone = field(i, "customerPhone");
    if (!phone.isEmpty()) {
        auto* call = new QToolButton;
        call->setObjectName(QStringLiteral("phoneLink"));
        // Without the embedding marks a right-to-left layout could move the leading plus to the
        // other end of the number.
        call->setText(QChar(0x202A) + phone + QChar(0x202C));  // digits read left to right
        call->setIcon(kit::icon(icon::phone, 16, QColor::fromRgba(kit::palette::accent)));
        call->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        call->setAutoRaise(true);
        const QString url = telUrl(phone);
        connect(call, &QToolButton::clicked, call, [url] {
            if (!url.isEmpty()) platform::Platform::urls().launch(QUrl(url));
        });
        body->addWidget(call, 0, Qt::AlignLeading);
    }
    const QJsonValue outcome = i.value(QLatin1String("outcome"));
    if (!outcome.isNull() && !outcome.isUndefined())
        fact(icon::done, t("outcome") + core::colon() + core::tr(QStringLiteral("outcome_") + jsonText(outcome)), kit::palette::ink,
             "factOutcome");

    body->addWidget(heading(t("v3_inquiry_history")));
    // Adds one entry: a dot, the text, an optional smaller line and an optional widget at the end.
    // The end holds the time for the first entry and the delete button for notes; null leaves it
    // out.
    const auto historyLine = [body](QRgb dot, const QString& text, const QString& sub, QWidget* trailing) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(colorDot(dot, 8), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* main = textLabel(text, 14, 500, kit::palette::ink, true);
        main->setObjectName(QStringLiteral("historyText"));
        texts->addWidget(main);
        if (!sub.isEmpty()) texts->addWidget(textLabel(sub, 12, 400, kit::palette::muted));
        row->addLayout(texts, 1);
        if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
        body->addLayout(row);
    };
    // This entry comes from the inquiry's creation time and not from its notes, so the history has
    // at least one line.
    historyLine(0xFF2563EB, t("v3_received"), QString(), textLabel(at ? at->toString(QStringLiteral("HH:mm")) : QString(), 12, 400, kit::palette::muted));
    const QString me = core::Session::instance().user() ? jsonText(core::Session::instance().user()->value(QLatin1String("id"))) : QString();
    for (const QJsonValue& v : i.value(QLatin1String("notes")).toArray()) {
        const QJsonObject n = v.toObject();
        const QJsonValue kind = n.value(QLatin1String("kind"));
        // An entry without a kind counts as a note. Entries of other kinds are listed in the same
        // way but cannot be deleted.
        const bool isNote = kind.isNull() || kind.isUndefined() || jsonText(kind) == QLatin1String("note");
        const QString author = jsonText(n.value(QLatin1String("author")).toObject().value(QLatin1String("name")));
        const auto written = localInstant(n.value(QLatin1String("createdAt")));
        QToolButton* del = nullptr;
        // Only the signed-in user's own notes get a delete button, and those marked `_queued` do
        // not. The test for an empty id matters: with nobody signed in, a note lacking an author
        // id would otherwise match.
        if (isNote && !me.isEmpty() && field(n, "authorId") == me && n.value(QLatin1String("_queued")) != QJsonValue(true)) {
            del = new QToolButton;
            del->setObjectName(QStringLiteral("deleteNote"));
            del->setIcon(kit::icon(icon::trash, 16, QColor::fromRgba(kit::palette::muted)));
            del->setToolTip(t("st_note_delete"));
            del->setAutoRaise(true);
            del->setEnabled(!busy_);
            const QString noteId = field(n, "id");
            connect(del, &QToolButton::clicked, this, [this, noteId] { kit::detach(this, deleteNote(noteId)); });
            deletes_ << del;
        }
        historyLine(kPaidGreen, field(n, "body"), author + QStringLiteral(" · ") + (written ? core::formatShortDateTime(*written) : QString()), del);
    }
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(8);
    // Undoes the hide() at the top of this method; adding the field to the layout then moves it
    // into the new content.
    note_->show();
    noteRow->addWidget(note_, 1);
    auto* send = new QToolButton;
    send->setObjectName(QStringLiteral("sendNote"));
    send->setIcon(kit::icon(icon::send, 18, QColor::fromRgba(kit::palette::accent)));
    send->setAutoRaise(true);
    send->setEnabled(!busy_);
    connect(send, &QToolButton::clicked, this, [this] { kit::detach(this, addNote()); });
    noteRow->addWidget(send, 0, Qt::AlignBottom);
    body->addLayout(noteRow);
    body->addStretch(1);
    column->addWidget(scroll, 1);

    // The action bar goes into the outer column after the scroll area, so it stays in view while
    // the rest scrolls.
    auto* bottom = new TapCard({Qt::white, QColor::fromRgba(kit::palette::line), 0}, {});
    bottom->setObjectName(QStringLiteral("inquiryActions"));
    auto* rows = new QVBoxLayout(bottom);
    rows->setContentsMargins(side, 10, side, 12);
    rows->setSpacing(8);
    // Side by side when there is room; else the new order above the others.
    const bool oneRow = width() >= 600;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const QString& action : inquiryBarActions(status)) {
        // "reopen" needs no test of its own, being the only other name that inquiryBarActions()
        // gives.
        const char* key = action == QLatin1String("order")  ? "v3_create_order"
                          : action == QLatin1String("take")  ? "take_in_work"
                          : action == QLatin1String("resolve") ? "resolve"
                                                                : "reopen";
        const bool primary = action == QLatin1String("order");
        auto* b = new kit::KitButton(primary ? kit::KitButton::Kind::Filled : kit::KitButton::Kind::Outlined, t(key));
        b->setObjectName(action);
        b->setMinHeight(primary ? 46 : 44);
        // While a request runs the buttons get no action, so a press starts nothing; the last
        // rebuild in run() sets the actions again.
        if (!busy_) b->setAction([this, action] { runAction(action); });
        barButtons_ << b;
        // In one row the new order takes two shares and the others one each, so for a "new"
        // inquiry it gets about half the width and take and resolve a quarter each.
        if (primary && !oneRow)
            rows->addWidget(b);
        else
            row->addWidget(b, primary ? 2 : 1);
    }
    rows->addLayout(row);
    column->addWidget(bottom);
}

}  // namespace orders
