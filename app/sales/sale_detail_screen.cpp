/*
 * Shows one sale as a phone list, a wide page or a compact card and starts its actions. fetch()
 * brings the sale into sale_ and calls rebuild(), which replaces the drawn content through
 * phone(), page() or card(). The offline queue is the second input: while a write of this sale
 * waits there, return, exchange and undo are not offered, and once it has left, the sale is
 * fetched again. An action that ends with true goes through refreshAfterAction(). The screen can
 * be destroyed during a co_await, so coroutines test a QPointer before they touch it again.
 */
#include "sales/sale_detail_screen.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/dates.h"
#include "kit/facts.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/text_labels.h"
#include "sales/exchange_screen.h"
#include "sales/return_dialogs.h"
#include "sales/sale_return_page.h"
#include "sales/sale_widgets.h"
#include "sales/shifts_ui.h"
#include "shell/feature_registry.h"
#include "shell/home_shell_parts.h"
#include "till/receipt.h"
#include "till/receipt_printer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

using namespace widgets;

namespace {

// The true minus sign (U+2212), set before discounts and returns on the wide page and the card.
// The phone list uses a plain hyphen.
constexpr QChar kMinus(0x2212);

// With no organisation in the session, or one without a name, a fixed text stands in, so receipt()
// never passes on an empty shop name.
QString shopName()
{
    const auto& org = core::Session::instance().org();
    const QString name = org ? core::jsonText(org->value(QLatin1String("name"))) : QString();
    return name.isEmpty() ? QStringLiteral("Kestrova") : name;
}

QString numberOf(const QJsonObject& sale) { return core::jsonText(sale.value(QLatin1String("number"))); }

// A row of the phone list: title and optional lines under it, a trailing
// text at the end.
QWidget* listRow(const QString& title, const QString& subtitle, const QString& trailing, bool bold = false,
                 QWidget* extra = nullptr)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("detailRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const kit::TextStyle titleStyle = kit::textStyle(bold ? kit::TextRole::labelLarge : kit::TextRole::labelMedium);
    // The last argument lets the title wrap; the stretch on the column of texts below keeps the
    // trailing amount at the far end.
    texts->addWidget(text(title, bold ? titleStyle.withWeight(700) : titleStyle, row, true));
    if (!subtitle.isEmpty()) texts->addWidget(text(subtitle, muted(kit::TextRole::bodySmall), row, true));
    if (extra) texts->addWidget(extra);
    line->addLayout(texts, 1);
    if (!trailing.isEmpty()) {
        // Bold dresses the amount as well as the title: size 14 and weight 600 become 16 and 700.
        // Aligned to the top, the amount stays beside the title when the texts run over several
        // lines.
        auto* end = endLine(trailing, kit::moneyStyle(bold ? 16 : 14, kit::palette::color(kit::palette::ink), bold ? 700 : 600), row);
        end->setObjectName(QStringLiteral("trailing"));
        line->addWidget(end, 0, Qt::AlignTop);
    }
    return row;
}

QWidget* sectionHeader(const QString& title)
{
    auto* label = text(title, muted(kit::TextRole::labelSmall).withWeight(600));
    label->setContentsMargins(16, 14, 16, 4);
    label->setObjectName(QStringLiteral("section"));
    return label;
}

// A label and an amount at the ends of one line.
QWidget* amountRow(const QString& label, const QString& amount, const kit::TextStyle& style, QWidget* parent = nullptr)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    line->addWidget(widgets::line(label, style, row), 1);
    // The amount takes size, colour and weight from the label's style, so one argument dresses the
    // whole row: a red return label gets a red amount.
    line->addWidget(endLine(amount, kit::moneyStyle(style.size, style.color, style.weight), row));
    return row;
}

// A fact of the compact card: icon, grey label, value at the end.
QWidget* cardFact(char32_t icon, const QString& label, const QString& value)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("fact"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(8);
    line->addWidget(kit::iconLabel(icon, 16, kit::palette::color(kit::palette::muted), row));
    auto* l = widgets::line(label, muted(kit::TextRole::bodySmall), row);
    // A label keeps its natural width up to 120: one of 80 has a minimum of 80, one of 200 a
    // minimum of 120, so a long label can give way to the value.
    l->setMinimumWidth(std::min(l->naturalWidth(), 120));
    line->addWidget(l);
    auto* v = widgets::line(value, kit::textStyle(kit::TextRole::labelMedium), row);
    v->setAlign(kit::TextLine::Align::End);
    line->addWidget(v, 1);
    return row;
}

// A history event of the wide page: a dot, the label, the time.
QWidget* historyEvent(QRgb dot, const QString& label, const QString& time)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("event"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    auto* d = new kit::PlainLabel(row);
    // The dot is drawn on 20 x 20 real pixels with a ratio of 2, so the painter works in 10 x 10
    // units and the edge stays sharp on dense screens.
    QPixmap pm(10 * 2, 10 * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label; a pixmap should not
        // be copied while it is being painted on.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // fromRgba() keeps the alpha of the colour, which the plain QColor constructor for a QRgb
        // would drop.
        p.setBrush(QColor::fromRgba(dot));
        p.drawEllipse(QRectF(0, 0, 10, 10));
    }
    d->setPixmap(pm);
    d->setFixedSize(10, 10);
    line->addWidget(d);
    line->addWidget(widgets::line(label, kit::textStyle(kit::TextRole::labelMedium), row), 1);
    line->addWidget(endLine(time, muted(kit::TextRole::bodySmall), row));
    return row;
}

// The children come without a parent and are adopted through the layout. An empty list leaves a
// block with the title alone.
QWidget* titledBlock(const QString& title, const QList<QWidget*>& children)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(text(title, kit::textStyle(kit::TextRole::titleSmall)));
    for (QWidget* c : children) column->addWidget(c);
    return new kit::Panel(box, QMargins(16, 14, 16, 14));
}

// Takes ownership of the inner widget. The content follows the width of the view and there is no
// horizontal bar, so what it holds has to wrap or shorten to fit.
QScrollArea* scrolling(QWidget* inner)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

// The widget whose navigator is the one enclosing the nearest navigator
// (the nearest one when there is none above it).
QWidget* enclosingContext(QWidget* from)
{
    kit::Navigator* nearest = kit::Navigator::of(from);
    // With a navigator for a side pane inside the window's navigator, this gives the pane
    // navigator's parent, so a page pushed from there goes onto the window's navigator. Without a
    // second navigator the widget itself is good enough.
    if (nearest && nearest->parentWidget() && kit::Navigator::of(nearest->parentWidget()))
        return nearest->parentWidget();
    return from;
}

}  // namespace

SaleDetailScreen::SaleDetailScreen(QString id, core::Store* store, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), store_(store ? store : &core::Store::instance())
{
    setObjectName(QStringLiteral("saleDetail"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    // The offline queue in use (the API client's hooks), when it is one.
    queue_ = dynamic_cast<core::Offline*>(&core::offlineHooks());
    if (queue_) connect(queue_, &core::Offline::changed, this, &SaleDetailScreen::queueChanged);
    // Set before the first rebuild(), because the drawing and the offers read waiting_, and
    // because queueChanged() compares against it later.
    waiting_ = waitingNow();
    // Draws the placeholder at once, so the screen has content while the load started below is
    // under way.
    rebuild();
    kit::detach(this, load());
}

bool SaleDetailScreen::waitingNow() const { return queue_ && saleWriteWaiting(queue_->ownQueue(), id_); }

void SaleDetailScreen::queueChanged()
{
    // The queue also changes for reasons that have nothing to do with this sale. Only a flip of
    // its own state leads to a redraw, so other changes leave the scroll position alone.
    const bool now = waitingNow();
    if (now == waiting_) return;
    waiting_ = now;
    rebuild();
    // Sent: the server's sale now holds the write. A load already running
    // (on opening, or after an action) may bring the sale as it was, and so
    // may a copy kept from before; this one, from the server, replaces it.
    if (!now) kit::detach(this, fetch(true, true));
}

// Decides for the exchange as well as the return. The test of sale_ comes first because the last
// one reads it. A waiting write blocks both, since the sale shown does not contain it yet and
// would offer quantities that the write already uses.
bool SaleDetailScreen::offersReturn() const { return sale_ && !waiting_ && isReturnable(*sale_); }

// Follows the same order as offersReturn(). One sale can offer both, for example when one of its
// units was returned and others can still be.
bool SaleDetailScreen::offersUndo() const { return sale_ && !waiting_ && hasReturns(*sale_); }

// Comes without a parent; the layout it is added to adopts it, so each caller has to add it.
QWidget* SaleDetailScreen::waitingMark() const
{
    auto* pill = new kit::Pill(t("queued"), kit::Tone::warning);
    pill->setObjectName(QStringLiteral("waiting"));
    pill->setToolTip(t("kept_queued"));
    return pill;
}

// The layouts and print() all take their lines and totals from here, so screen and paper agree.
// Without a sale it is built from an empty object instead of reading an empty optional.
till::ReceiptData SaleDetailScreen::receipt() const { return till::ReceiptData::fromSale(sale_.value_or(QJsonObject()), shopName()); }

// The quiet load: it emits no saleChanged and accepts an answer the client has kept.
QCoro::Task<> SaleDetailScreen::load()
{
    auto fetching = fetch(false);
    co_await std::move(fetching);
}

// With tell, a sale that arrives is announced through saleChanged; with fresh, the client is asked
// not to answer from a kept copy. A failed load announces nothing.
QCoro::Task<> SaleDetailScreen::fetch(bool tell, bool fresh)
{
    QPointer<SaleDetailScreen> self(this);
    // Loads can overlap, for example the one on opening and the one after a queued write was sent.
    // The ticket lets an older one notice that it was overtaken and drop its answer.
    const kit::LoadGeneration::Ticket ticket = loads_.start();
    loading_ = true;
    // An answer kept for the screen's size belongs to an older load.
    dueAnswer_ = nullptr;
    std::optional<QJsonObject> sale;
    std::optional<QString> error;
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/sales/") + core::pathSegment(id_), {}, !fresh);
        const QJsonValue answer = co_await std::move(asked);
        if (!self || !ticket.isCurrent()) co_return;
        loading_ = false;
        sale = answer.toObject();
    } catch (const core::ApiException& e) {
        // An overtaken load returns without clearing loading_, which by then belongs to the newer
        // load.
        if (!self || !ticket.isCurrent()) co_return;
        loading_ = false;
        // Status 0 stands for no answer at all, so the general text is shown; otherwise the
        // exception carries the message.
        error = e.status() != 0 ? e.message() : t("no_connection");
    }
    // The sale and the error are captured by value, because this may run after the coroutine has
    // ended. Only what arrived is stored: after an error an earlier sale_ stays and goes on being
    // shown.
    auto apply = [this, sale, error, tell] {
        if (sale) sale_ = *sale;
        if (error) error_ = *error;
        rebuild();
        // Emitted last, when sale_ and the drawing are already up to date for whoever listens.
        if (sale && tell) Q_EMIT saleChanged(*sale_);
    };
    // A visible screen already has its size, so nothing is gained by waiting.
    if (isVisible()) {
        apply();
        co_return;
    }
    // An answer that comes before the screen is placed (one the client kept
    // comes at once) is drawn once, at the screen's size: by the resize that
    // places it, or on the next turn.
    dueAnswer_ = std::move(apply);
    // The fallback for when no resize comes. If a resize has used the answer first, the queued
    // call finds dueAnswer_ empty and does nothing; if the screen is destroyed first, Qt drops the
    // call.
    QMetaObject::invokeMethod(this, [this] { applyDueAnswer(); }, Qt::QueuedConnection);
}

void SaleDetailScreen::applyDueAnswer()
{
    if (!dueAnswer_) return;
    // Taken out and cleared before it runs. The redraw can cause another resize, which would
    // otherwise find the same answer still due and apply it a second time.
    const std::function<void()> apply = std::move(dueAnswer_);
    dueAnswer_ = nullptr;
    apply();
}

void SaleDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Applying the answer rebuilds for the new width anyway, so the comparison below is not needed
    // in this case.
    if (dueAnswer_) {
        applyDueAnswer();
        return;
    }
    const DetailLayout wanted = detailLayout(sale_.has_value(), kit::isPc(this), width());
    // Rebuilds only when the width calls for another layout. Resizing within one layout keeps the
    // widgets, and with them the scroll position.
    if (wanted != shown_) rebuild();
}

void SaleDetailScreen::rebuild()
{
    // page() and card() read *sale_ without a check, so detailLayout() must answer phone for as
    // long as there is no sale. The choice is kept in shown_ for resizeEvent() to compare with.
    shown_ = detailLayout(sale_.has_value(), kit::isPc(this), width());
    // The first call, from the constructor, has nothing to discard. Later calls must remove the
    // old content first, as outer_ is meant to hold one widget.
    if (content_) shell::discardWidget(content_);
    switch (shown_) {
    case DetailLayout::phone: content_ = phone(); break;
    case DetailLayout::page: content_ = page(); break;
    case DetailLayout::card: content_ = card(); break;
    }
    outer_->addWidget(content_);
}

// The kind is a kit::ButtonKind passed as an int and cast back, so it has to be a valid value of
// that enum. The name becomes the object name, by which the same action is found in each layout.
QPushButton* SaleDetailScreen::actionButton(const QString& label, char32_t icon, int kind, std::function<void()> onTap,
                                        const QString& name)
{
    auto* b = new QPushButton(label);
    b->setObjectName(name);
    // A danger button gets a white icon, the other kinds one in the accent colour.
    b->setIcon(kit::icon(icon, 18, kind == int(kit::ButtonKind::danger) ? kit::palette::color(kit::palette::white)
                                                                          : kit::palette::color(kit::palette::accent)));
    kit::setButtonKind(b, kit::ButtonKind(kind));
    connect(b, &QPushButton::clicked, this, [onTap] { onTap(); });
    return b;
}

// ---- Phone ------------------------------------------------------------------------

QWidget* SaleDetailScreen::phone()
{
    // Also draws the states without a sale: the placeholder while loading and the error text after
    // a failed load. Only the bar and that note are shown then, without the print action.
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new shell::ShellAppBar(sale_ ? numberOf(*sale_) : t("sale"), frame);
    bar->setAutoBack(true);
    if (sale_) {
        auto* printButton = iconButton(kPrintIcon, t("print_receipt"), bar);
        printButton->setObjectName(QStringLiteral("printAction"));
        connect(printButton, &QToolButton::clicked, this, [this] { kit::detach(this, print()); });
        bar->addAction(printButton);
    }
    column->addWidget(bar);
    if (!sale_) {
        auto* note = ui::centredNote(error_.value_or(QStringLiteral("…")), frame);
        // Only the loading note gets this name, which sets it apart from an error note drawn by
        // the same widget.
        if (!error_) note->setObjectName(QStringLiteral("spinner"));
        column->addWidget(note, 1);
        return frame;
    }
    column->addWidget(scrolling(phoneBody()), 1);
    return frame;
}

// Needs sale_ to be set; phone() calls it only after its own test.
QWidget* SaleDetailScreen::phoneBody()
{
    const QJsonObject& sale = *sale_;
    const till::ReceiptData r = receipt();
    const QList<QJsonObject> items = saleItems(sale);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("phoneBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    QStringList summary;
    if (r.cashier) summary << t("cashier") + core::colon() + *r.cashier;
    if (r.customer && !r.customer->isEmpty()) summary << t("customer") + core::colon() + *r.customer;
    if (sale.value(QLatin1String("status")).toString() == QLatin1String("returned")) summary << t("fully_returned");
    // The date serves as the title and the facts gathered above as wrapped lines under it. With no
    // facts the joined text is empty and listRow() leaves the subtitle out.
    column->addWidget(listRow(ltr(core::formatDateTime(r.date)), summary.join(QLatin1Char('\n')), QString()));
    if (waiting_) {
        auto* mark = new QWidget;
        auto* markLine = new QHBoxLayout(mark);
        markLine->setContentsMargins(16, 4, 16, 4);
        markLine->addWidget(waitingMark());
        markLine->addStretch(1);
        column->addWidget(mark);
    }

    column->addWidget(sectionHeader(t("items")));
    for (int i = 0; i < r.lines.size(); ++i) {
        const till::ReceiptLine& line = r.lines.at(i);
        QWidget* recipe = nullptr;
        // Receipt lines and sale items are matched by position, so both lists must keep the same
        // order. value() gives an empty object past the end of the items, where at() would fail.
        const QJsonObject item = items.value(i);
        if (isBouquetItem(item)) {
            const QJsonObject product = item.value(QLatin1String("product")).toObject();
            // Passes the composition stored with this item along with the product's id. listRow()
            // accepts a null widget, so a line without a recipe needs no case of its own.
            recipe = shell::features::recipeInline(core::jsonText(product.value(QLatin1String("id"))), std::nullopt,
                                                   item.value(QLatin1String("composition")).toArray());
        }
        column->addWidget(listRow(line.title, core::formatQty(line.quantity) + QStringLiteral(" × ") + money(line.unitPrice),
                                  money(line.lineTotal), false, recipe));
    }
    if (r.discount > 0) column->addWidget(listRow(t("discount"), QString(), ltr(QStringLiteral("-") + money(r.discount))));
    column->addWidget(listRow(t("total"), QString(), money(r.total), true));
    // The card exists for flower shops only, and the hook may still answer null; then the list
    // simply goes on with the payments.
    if (core::Session::instance().isFlowerShop())
        if (QWidget* generated = shell::features::generatedBouquetsCard(idText(sale.value(QLatin1String("id")))))
            column->addWidget(generated);

    column->addWidget(sectionHeader(t("payment")));
    for (const till::ReceiptPayment& p : r.payments) column->addWidget(listRow(p.name, QString(), money(p.amount)));

    if (hasReturns(sale)) {
        column->addWidget(sectionHeader(t("returns")));
        for (const SaleReturnEntry& ret : saleReturns(sale, QDateTime::currentDateTime()))
            column->addWidget(listRow(ltr(core::formatDateTime(ret.at)), QString(), ltr(QStringLiteral("-") + money(ret.total))));
    }

    // Read once for both rows of buttons. Return sits in the first row beside print; exchange and
    // undo share the second.
    const bool returnable = offersReturn();
    const bool returns = offersUndo();
    auto* buttons = new QWidget;
    auto* first = new QHBoxLayout(buttons);
    first->setContentsMargins(16, 16, 16, 0);
    first->setSpacing(8);
    first->addWidget(actionButton(t("print_receipt"), kPrintIcon, int(kit::ButtonKind::outlined),
                                  [this] { kit::detach(this, print()); }, QStringLiteral("print")), 1);
    if (returnable)
        first->addWidget(actionButton(t("return_goods"), kReturnIcon, int(kit::ButtonKind::danger),
                                      [this] { kit::detach(this, startReturn()); }, QStringLiteral("return")), 1);
    column->addWidget(buttons);
    // The second row is made only when at least one of its buttons will be in it, so that no empty
    // strip is left under the first.
    if (returnable || returns) {
        auto* second = new QWidget;
        auto* row = new QHBoxLayout(second);
        row->setContentsMargins(16, 8, 16, 0);
        row->setSpacing(8);
        if (returnable)
            row->addWidget(actionButton(t("exchange"), kExchangeIcon, int(kit::ButtonKind::outlined),
                                        [this] { kit::detach(this, startExchange()); }, QStringLiteral("exchange")), 1);
        if (returns)
            row->addWidget(actionButton(t("undo_return"), kUndoIcon, int(kit::ButtonKind::outlined),
                                        [this] { kit::detach(this, startUndo()); }, QStringLiteral("undo")), 1);
        column->addWidget(second);
    }
    column->addStretch(1);
    return body;
}

// ---- Wide page ----------------------------------------------------------------------

QWidget* SaleDetailScreen::page()
{
    // Needs sale_ to be set. The left part holds the items, totals and actions, the right part the
    // facts, payments and history, and the whole page scrolls as one.
    const QJsonObject& sale = *sale_;
    const till::ReceiptData r = receipt();
    const QList<QJsonObject> items = saleItems(sale);
    const QString title = t("sale") + QLatin1Char(' ') + numberOf(sale);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("widePage"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Shared by the breadcrumb and the back arrow. The navigator is looked up at the click, and
    // without one the click does nothing.
    const auto close = [this] {
        if (kit::Navigator* nav = kit::Navigator::of(this)) nav->maybePop();
    };
    auto* crumbs = new QHBoxLayout;
    crumbs->setSpacing(6);
    auto* link = new QPushButton(t("sales"), body);
    link->setObjectName(QStringLiteral("breadcrumb"));
    kit::setButtonKind(link, kit::ButtonKind::text);
    connect(link, &QPushButton::clicked, this, close);
    crumbs->addWidget(link);
    crumbs->addWidget(kit::iconLabel(kChevronIcon, 14, kit::palette::color(kit::palette::muted), body));
    crumbs->addWidget(text(title, muted(kit::TextRole::bodySmall), body));
    crumbs->addStretch(1);
    column->addLayout(crumbs);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* back = iconButton(kBackIcon, t("sales"), body);
    connect(back, &QToolButton::clicked, this, close);
    heading->addWidget(back);
    heading->addWidget(text(title, kit::textStyle(kit::TextRole::headlineSmall), body));
    heading->addWidget(saleStatusPill(sale.value(QLatin1String("status")).toString(), body));
    if (waiting_) heading->addWidget(waitingMark());
    heading->addStretch(1);
    column->addLayout(heading);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);

    // Left: the items with the totals and the actions.
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    // The head and every row get this same list, which is what keeps their columns in line.
    const QList<kit::Col> cols{{t("product"), 5, false}, {t("qty"), 2, true}, {t("price"), 2, true}, {t("amount"), 2, true}};
    leftColumn->addWidget(new kit::TableHead(cols));
    for (int i = 0; i < r.lines.size(); ++i) {
        const till::ReceiptLine& line = r.lines.at(i);
        // Matched by position as in phoneBody(). A line without an item gives an empty image
        // address, and the thumbnail still gets the line's title.
        const QJsonObject product = items.value(i).value(QLatin1String("product")).toObject();
        auto* productCell = new QWidget;
        auto* pl = new QHBoxLayout(productCell);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(10);
        auto* thumb = new kit::ProductThumb(core::jsonText(product.value(QLatin1String("imageUrl"))), line.title, 8, productCell);
        thumb->setFixedSize(40, 40);
        pl->addWidget(thumb);
        pl->addWidget(widgets::line(line.title, kit::textStyle(kit::TextRole::labelMedium).withWeight(700), productCell), 1);
        auto* amount = endLine(money(line.lineTotal), kit::moneyStyle(14), nullptr);
        leftColumn->addWidget(new kit::TableRowTile(
            cols, {productCell, core::formatQty(line.quantity) + QLatin1Char(' ') + t("pcs"), money(line.unitPrice), amount}));
    }
    auto* totals = new QWidget;
    auto* tl = new QVBoxLayout(totals);
    tl->setContentsMargins(16, 12, 16, 12);
    tl->setSpacing(2);
    const kit::TextStyle big = kit::textStyle(kit::TextRole::titleMedium).withWeight(700);
    // Shown only when there is one, so a sale without a discount has no row with a zero.
    if (r.discount > 0) tl->addWidget(amountRow(t("discount"), ltr(kMinus + money(r.discount)), kit::textStyle(kit::TextRole::labelMedium)));
    for (const SaleReturnEntry& ret : saleReturns(sale, QDateTime::currentDateTime())) {
        auto* row = amountRow(t("returns") + QStringLiteral(" · ") + ltr(core::formatDateTime(ret.at)), ltr(kMinus + money(ret.total)),
                              kit::textStyle(kit::TextRole::labelMedium).withColor(kit::palette::color(kit::palette::errorRed)));
        row->setObjectName(QStringLiteral("returnRow"));
        tl->addWidget(row);
    }
    tl->addWidget(amountRow(t("total"), money(r.total), big));
    tl->addSpacing(8);
    tl->addWidget(rule());
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(8);
    actions->addWidget(actionButton(t("print_receipt"), kPrintIcon, int(kit::ButtonKind::outlined),
                                    [this] { kit::detach(this, print()); }, QStringLiteral("print")));
    // Return and exchange depend on one condition and come or go together; undo has its own, and
    // print is there for each sale.
    if (offersReturn()) {
        actions->addWidget(actionButton(t("v3_return"), kReturnIcon, int(kit::ButtonKind::text),
                                        [this] { kit::detach(this, startReturn()); }, QStringLiteral("return")));
        actions->addWidget(actionButton(t("exchange"), kExchangeIcon, int(kit::ButtonKind::text),
                                        [this] { kit::detach(this, startExchange()); }, QStringLiteral("exchange")));
    }
    if (offersUndo())
        actions->addWidget(actionButton(t("undo_return"), kUndoIcon, int(kit::ButtonKind::text),
                                        [this] { kit::detach(this, startUndo()); }, QStringLiteral("undo")));
    actions->addStretch(1);
    tl->addLayout(actions);
    leftColumn->addWidget(totals);
    // The holder puts the stretch under the panel, so the panel keeps its own height when the
    // right column is the taller one.
    auto* leftHolder = new QWidget;
    auto* lh = new QVBoxLayout(leftHolder);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(16);
    lh->addWidget(new kit::Panel(left));
    if (core::Session::instance().isFlowerShop())
        if (QWidget* generated = shell::features::generatedBouquetsCard(idText(sale.value(QLatin1String("id")))))
            lh->addWidget(generated);
    lh->addStretch(1);
    // The stretches 3 here and 2 for the right part share the width: of 1000 pixels left after the
    // gap, about 600 go to the items and 400 to the facts.
    columns->addWidget(leftHolder, 3);

    // Right: the facts, the payments and the history.
    auto* right = new QWidget;
    auto* rc = new QVBoxLayout(right);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(16);
    const kit::TextStyle factStyle = kit::textStyle(kit::TextRole::labelMedium);
    QList<QWidget*> info{new kit::InfoRow(t("customer"), (r.customer && !r.customer->isEmpty() ? *r.customer : t("no_customer")))};
    QString phoneText = core::jsonText(sale.value(QLatin1String("customerPhone")));
    // The number stored on the sale itself goes first and the customer's own is used only when
    // that is empty. With neither, the row is left out.
    if (phoneText.isEmpty()) phoneText = core::jsonText(sale.value(QLatin1String("customer")).toObject().value(QLatin1String("phone")));
    if (!phoneText.isEmpty()) info << new kit::InfoRow(t("phone"), ltr(phoneText));
    info << new kit::InfoRow(t("date"), ltr(core::formatDateTime(r.date)));
    if (r.cashier) info << new kit::InfoRow(t("cashier"), *r.cashier);
    const QJsonValue location = sale.value(QLatin1String("location"));
    // The location may be missing or something other than an object; the name is then empty and no
    // row is added.
    const QString locationName = location.isObject() ? core::jsonText(location.toObject().value(QLatin1String("name"))) : QString();
    if (!locationName.isEmpty()) info << new kit::InfoRow(t("v3_point_of_sale"), locationName);
    info << new kit::InfoRow(t("v3_pay_method"), salePaymentLabel(sale));
    Q_UNUSED(factStyle);
    rc->addWidget(titledBlock(t("v3_sale_info"), info));

    QList<QWidget*> pays;
    // Shows the amount handed over where one was recorded, else the amount of the payment. The
    // change has its own row below.
    for (const till::ReceiptPayment& p : r.payments) pays << new kit::InfoRow(p.name, money(p.tenderedAmount.value_or(p.amount)));
    const double paid = paidSum(sale);
    // Change appears only when more was paid than the total: 1000 paid for a total of 800 gives a
    // row with 200, and an exact payment gives none.
    if (paid > r.total) pays << new kit::InfoRow(t("change"), money(paid - r.total), true);
    rc->addWidget(titledBlock(t("payment"), pays));

    QList<QWidget*> events;
    // An event whose date is missing or cannot be read is left out. The stored time is turned into
    // local time, and only the time of day is shown.
    if (auto created = kit::parseDate(sale.value(QLatin1String("createdAt"))))
        events << historyEvent(kGreen, t("v3_ev_created"), core::formatTime(created->toLocalTime()));
    if (auto closed = kit::parseDate(sale.value(QLatin1String("closedAt"))))
        events << historyEvent(kGreen, t("v3_ev_paid"), core::formatTime(closed->toLocalTime()));
    // The returns are added after the two events above whatever their times are; the list is not
    // sorted.
    for (const SaleReturnEntry& ret : saleReturns(sale, QDateTime::currentDateTime()))
        events << historyEvent(kit::palette::errorRed, t("returns"), core::formatTime(ret.at));
    rc->addWidget(titledBlock(t("v3_history"), events));
    rc->addStretch(1);
    columns->addWidget(right, 2);
    column->addLayout(columns);
    column->addStretch(1);
    return scrolling(body);
}

// ---- Compact card ---------------------------------------------------------------------

QStringList SaleDetailScreen::menuValues() const
{
    // These texts are keys, not labels: the card's menu looks up a label for each and runMenu()
    // picks the action, so a new one has to be added in both places. While a write waits, "print"
    // is the only one left.
    QStringList values{QStringLiteral("print")};
    if (offersReturn()) values << QStringLiteral("return") << QStringLiteral("exchange");
    if (offersUndo()) values << QStringLiteral("undo");
    return values;
}

// A menu can stay open while the sale changes. The start methods test their offer again, so a
// choice that no longer applies does nothing, and an unknown key is ignored.
void SaleDetailScreen::runMenu(const QString& value)
{
    if (value == QLatin1String("print")) kit::detach(this, print());
    else if (value == QLatin1String("return")) kit::detach(this, startReturn());
    else if (value == QLatin1String("exchange")) kit::detach(this, startExchange());
    else if (value == QLatin1String("undo")) kit::detach(this, startUndo());
}

// Needs sale_ to be set. The facts and lines scroll, while the footer with its buttons lies
// outside the scroll area and stays in view.
QWidget* SaleDetailScreen::card()
{
    const QJsonObject& sale = *sale_;
    const till::ReceiptData r = receipt();
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("compactCard"));
    // A plain QWidget does not paint a background of its own; this flag makes it fill itself with
    // the Window colour set below.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::white));
    frame->setPalette(pal);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->addWidget(widgets::line(t("receipt_title") + QLatin1Char(' ') + numberOf(sale), kit::textStyle(kit::TextRole::titleLarge), body), 1);
    auto* menuButton = iconButton(kMenuIcon, QString(), body);
    menuButton->setObjectName(QStringLiteral("menu"));
    connect(menuButton, &QToolButton::clicked, this, [this, menuButton] {
        // Not a nested loop: the card may be rebuilt or closed while the
        // menu is open; the menu goes with its button, and a choice acts
        // only on the screen that is still there.
        auto* menu = new QMenu(menuButton);
        menu->setObjectName(QStringLiteral("saleMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QHash<QString, QString> labels{{QStringLiteral("print"), t("print_receipt")},
                                             {QStringLiteral("return"), t("return_goods")},
                                             {QStringLiteral("exchange"), t("exchange")},
                                             {QStringLiteral("undo"), t("undo_return")}};
        // The values are asked for at the click, so the menu follows the present state of the
        // sale. The key travels as the action's data, and the translated label is only shown.
        for (const QString& v : menuValues()) menu->addAction(labels.value(v))->setData(v);
        QPointer<SaleDetailScreen> self(this);
        connect(menu, &QMenu::triggered, this, [self](QAction* chosen) {
            if (self && chosen) self->runMenu(chosen->data().toString());
        });
        // Opens at the button's lower left corner and returns at once.
        menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    if (waiting_) heading->addWidget(waitingMark());
    heading->addWidget(menuButton);
    column->addLayout(heading);
    column->addWidget(cardFact(kUserIcon, t("customer"), (r.customer && !r.customer->isEmpty() ? *r.customer : t("no_customer"))));
    column->addWidget(cardFact(kCardIcon, t("payment"), salePaymentLabel(sale)));
    if (r.cashier) column->addWidget(cardFact(kUserIcon, t("cashier"), *r.cashier));
    column->addWidget(cardFact(kClockIcon, t("col_time"), ltr(core::formatDateTime(r.date))));
    column->addWidget(rule());
    for (const till::ReceiptLine& line : r.lines) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("cardLine"));
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 6, 0, 6);
        l->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(line.title, kit::textStyle(kit::TextRole::labelMedium).withWeight(700), row, true));
        texts->addWidget(widgets::line(money(line.unitPrice) + QStringLiteral(" × ") + core::formatQty(line.quantity),
                                       muted(kit::TextRole::bodySmall), row));
        l->addLayout(texts, 1);
        l->addWidget(endLine(money(line.lineTotal), kit::moneyStyle(14), row), 0, Qt::AlignTop);
        column->addWidget(row);
        column->addWidget(rule());
    }
    if (r.discount > 0) column->addWidget(amountRow(t("discount"), ltr(kMinus + money(r.discount)), kit::textStyle(kit::TextRole::labelMedium)));
    for (const SaleReturnEntry& ret : saleReturns(sale, QDateTime::currentDateTime())) {
        auto* row = amountRow(t("returns"), ltr(kMinus + money(ret.total)),
                              kit::textStyle(kit::TextRole::labelMedium).withColor(kit::palette::color(kit::palette::errorRed)));
        row->setObjectName(QStringLiteral("returnRow"));
        column->addWidget(row);
    }
    column->addWidget(amountRow(t("total"), money(r.total), kit::textStyle(kit::TextRole::titleLarge).withWeight(700)));
    column->addStretch(1);
    outer->addWidget(scrolling(body), 1);

    auto* footer = new QWidget;
    auto* fl = new QVBoxLayout(footer);
    fl->setContentsMargins(20, 8, 20, 16);
    fl->setSpacing(8);
    auto* open = new QPushButton(t("v3_open_sale"), footer);
    open->setObjectName(QStringLiteral("openSale"));
    kit::setButtonKind(open, kit::ButtonKind::filled);
    open->setMinimumHeight(48);
    connect(open, &QPushButton::clicked, this, [this] {
        // Guards the wait for the opened page, during which this card may be replaced or closed.
        QPointer<SaleDetailScreen> self(this);
        // The pointer is a parameter and not a capture: the coroutine keeps its own copy of
        // parameters, while captures would die with the temporary lambda at the first suspension.
        kit::detach(this, [](QPointer<SaleDetailScreen> me) -> QCoro::Task<> {
            // Opens the same sale and store in a second screen, on the enclosing navigator, so
            // that the sale is not squeezed into the card's own pane.
            auto pushed = kit::AppRoute::push(enclosingContext(me), new SaleDetailScreen(me->id_, me->store_), kit::AppRoute::unlimited);
            co_await std::move(pushed);
            if (!me) co_return;
            // The sale may have been returned or exchanged in the opened page, so the card loads
            // it again whatever way that page was closed.
            auto reloaded = me->load();
            co_await std::move(reloaded);
        }(self));
    });
    fl->addWidget(open);
    auto* printButton = actionButton(t("v3_print"), kPrintIcon, int(kit::ButtonKind::outlined),
                                     [this] { kit::detach(this, print()); }, QStringLiteral("print"));
    printButton->setMinimumHeight(48);
    fl->addWidget(printButton);
    if (offersReturn()) {
        auto* ret = actionButton(t("v3_return"), kReturnIcon, int(kit::ButtonKind::outlined),
                                 [this] { kit::detach(this, startReturn()); }, QStringLiteral("return"));
        ret->setMinimumHeight(48);
        // Replaces the accent coloured icon that actionButton() has just set for this kind.
        ret->setIcon(kit::icon(kReturnIcon, 18, kit::palette::color(kit::palette::muted)));
        fl->addWidget(ret);
    }
    outer->addWidget(footer);
    return frame;
}

// ---- Actions --------------------------------------------------------------------------

QCoro::Task<> SaleDetailScreen::print()
{
    // The button in the phone's bar, the buttons in the layouts and the menu all end here, so the
    // tests for a sale and for a printer are made in one place.
    if (!sale_) co_return;
    QPointer<SaleDetailScreen> self(this);
    // Loaded for each print, so a printer set up in the meantime is used without opening the sale
    // again.
    const till::PrinterSettings settings = till::PrinterSettings::load();
    if (!settings.configured()) {
        kit::toast(this, t("no_printer"), true);
        co_return;
    }
    // The text is laid out for the printer's width before anything is awaited, so a reload during
    // the printing cannot change what is printed.
    const QStringList lines = receipt().toLines(settings.width, currency(), till::ReceiptTarget::Printer);
    try {
        auto printing = till::ReceiptPrinter::printLines(settings, lines);
        co_await std::move(printing);
        // The receipt may finish after the screen was closed; then there is nowhere to show the
        // message and it is dropped.
        if (self) kit::toast(self, t("printed"));
    } catch (const till::PrinterException& e) {
        if (self) kit::toast(self, t("printer_error") + core::colon() + e.message(), true);
    }
}

// The offer is tested again because the state may have changed since the button was drawn. Both
// forms of the question end in the same optional answer, so the rest of the method need not know
// which one was shown.
QCoro::Task<> SaleDetailScreen::startReturn()
{
    if (!offersReturn()) co_return;
    QPointer<SaleDetailScreen> self(this);
    // A copy, since sale_ can be replaced or cleared by a reload while the return is being filled
    // in.
    const QJsonObject sale = *sale_;
    std::optional<bool> done;
    if (kit::isPc(this)) {
        // On a PC the return is a page of its own on the enclosing navigator; elsewhere it is the
        // dialog, which gets the payment methods from the store.
        auto pushed = kit::AppRoute::push(enclosingContext(this), new SaleReturnPage(sale, store_), kit::AppRoute::unlimited);
        done = yesNo(co_await std::move(pushed));
    } else {
        auto asked = showReturnDialog(this, sale, store_->paymentMethods());
        done = co_await std::move(asked);
    }
    // Only true leads to a refresh. Cancel gives false and dismissal gives none, and neither
    // equals an optional that holds true.
    if (!self || done != std::optional<bool>(true)) co_return;
    auto refreshed = self->refreshAfterAction();
    co_await std::move(refreshed);
}

// Open under the same condition as the return. The screen is pushed from this widget's nearest
// navigator and at form width on each platform, unlike the return page.
QCoro::Task<> SaleDetailScreen::startExchange()
{
    if (!offersReturn()) co_return;
    QPointer<SaleDetailScreen> self(this);
    auto pushed = kit::AppRoute::push(this, new ExchangeScreen(*sale_, store_), kit::AppRoute::formWidth);
    const std::optional<bool> done = yesNo(co_await std::move(pushed));
    if (!self || done != std::optional<bool>(true)) co_return;
    auto refreshed = self->refreshAfterAction();
    co_await std::move(refreshed);
}

// Uses the dialog on each platform. A queued undo also answers true, so the refresh runs for it as
// well.
QCoro::Task<> SaleDetailScreen::startUndo()
{
    if (!offersUndo()) co_return;
    QPointer<SaleDetailScreen> self(this);
    auto asked = showUndoReturnDialog(this, *sale_);
    const std::optional<bool> done = co_await std::move(asked);
    if (!self || done != std::optional<bool>(true)) co_return;
    auto refreshed = self->refreshAfterAction();
    co_await std::move(refreshed);
}

// Runs after a return, exchange or undo that was sent or queued. The sale is loaded first, so this
// screen is up to date before the wider sync of the store begins.
QCoro::Task<> SaleDetailScreen::refreshAfterAction()
{
    QPointer<SaleDetailScreen> self(this);
    core::Store* store = store_;
    // Without a sale offersReturn() and offersUndo() are false and rebuild() draws the
    // placeholder, so no second action can start from the old quantities while the new ones are
    // loading.
    sale_.reset();
    rebuild();
    // Asks for the saleChanged signal, by which listeners learn of the sale as it is after the
    // action.
    auto reloaded = fetch(true);
    co_await std::move(reloaded);
    if (!self) co_return;
    auto synced = store->sync();
    co_await std::move(synced);
}

}  // namespace sales
