/*
 * Draws the list of parked sales as a searchable grid of cards and shows the chosen one beside it
 * as an editable cart. HeldSales owns the list: its change signal leads to rebuild(), which copies
 * the list, filters it, makes new cards and redraws the side panel. Edits go to a draft Cart kept
 * per entry id, whose own change signal redraws just the panel. Resuming hands the draft's
 * contents to the till's cart and closes the page, while deleting goes through HeldSales. Both are
 * coroutines, so they check that the page still exists after each wait.
 */
#include "till/held_page.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toolbar.h"
#include "stock/item_picker.h"
#include "till/customer_picker.h"
#include "till/held_sales.h"
#include "till/till_dialogs.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace till {

namespace {

using core::t;
// fromRgba keeps the alpha byte of the value, which the plain QColor(QRgb) constructor would drop.
QColor col(QRgb v) { return QColor::fromRgba(v); }
QString currency() { return core::Session::instance().currency(); }

constexpr QRgb kOrange = 0xFFF79009;

namespace glyph {
constexpr char32_t warning = 0xE193;
constexpr char32_t pending = 0xE08D;
constexpr char32_t person = 0xE19F;
constexpr char32_t lines = 0xE15B;
constexpr char32_t total = 0xE097;
constexpr char32_t time = 0xE087;
constexpr char32_t bin = 0xE18E;
constexpr char32_t minus = 0xE11C;
constexpr char32_t plus = 0xE13D;
}  // namespace glyph

// Wraps amount and unit in U+202A and U+202C, a left-to-right embedding and its end, so that the
// number stays before its unit inside right-to-left text.
QString unitMoney(double amount)
{
    return QChar(0x202A) + core::groupDigits(amount) + QLatin1Char(' ') + core::currencyUnit(currency()) + QChar(0x202C);
}

QWidget* rule()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget paints no background of its own, so without this the palette colour set
    // below would not show.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, col(kit::palette::line));
    line->setPalette(p);
    return line;
}

// The id as text is the key of drafts_ and the value kept in selectedId_, so comparisons on this
// page go through here.
QString idOf(const QJsonObject& entry) { return core::jsonText(entry.value(QStringLiteral("id"))); }

// The card's time: hours and minutes today, else the short date and time.
QString cardTime(const QJsonObject& entry)
{
    // heldSavedAt returns local time, which is what makes the comparison with today's local date
    // valid. Without a readable time the whole text stays empty, the holder's name included.
    const std::optional<QDateTime> at = heldSavedAt(entry);
    if (!at) return {};
    QString text = at->date() == QDate::currentDate() ? core::formatTime(*at) : core::formatShortDateTime(*at);
    const QString heldBy = core::jsonText(entry.value(QStringLiteral("heldBy")));
    if (!heldBy.isEmpty()) text += QStringLiteral("  ·  ") + heldBy;
    return text;
}

// The button takes no focus, so clicking it leaves the keyboard focus where it was. That matters
// because the panel holding it can be replaced after a click.
QToolButton* stepButton(char32_t icon, const QString& name)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(kit::icon(icon, 16, col(kit::palette::ink)));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(40, 32);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    kit::setButtonKind(b, kit::ButtonKind::outlined);
    return b;
}

// Runs a step nobody waits for. The task is taken by value so that it lives in this coroutine's
// frame until it ends, and a std::exception from it is dropped here.
QCoro::Task<> quietly(QCoro::Task<> step)
{
    try {
        co_await std::move(step);
    } catch (const std::exception&) {
    }
}

}  // namespace

// ---- Card ----------------------------------------------------------------------------------

HeldCard::HeldCard(const QJsonObject& entry, const QString& title, QWidget* parent) : QWidget(parent), entry_(entry)
{
    setObjectName(QStringLiteral("heldCard"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 10);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    title_ = new kit::TextLine(title, kit::textFont(20, 800), col(kit::palette::ink));
    title_->setObjectName(QStringLiteral("heldCardTitle"));
    head->addWidget(title_, 1);
    // Only an entry still kept on this device carries a mark. The state "error" is set by
    // HeldSales when the server refused the upload; otherwise the entry is still waiting to go up.
    if (entry.value(QStringLiteral("source")).toString() == QLatin1String("local")) {
        const bool error = entry.value(QStringLiteral("state")).toString() == QLatin1String("error");
        QLabel* mark = kit::iconLabel(error ? glyph::warning : glyph::pending, 20, col(kOrange));
        mark->setObjectName(error ? QStringLiteral("heldCardError") : QStringLiteral("heldCardPending"));
        head->addWidget(mark);
    }
    head->addStretch(0);
    column->addLayout(head);
    column->addSpacing(8);

    const QJsonValue customer = entry.value(QStringLiteral("customer"));
    const QString name = customer.isObject() ? core::jsonText(customer.toObject().value(QStringLiteral("name"))) : QString();
    // Counts the entries of the lines array, not their quantities: one line with quantity 3 counts
    // as 1.
    const int lineCount = int(entry.value(QStringLiteral("lines")).toArray().size());
    // Describes one icon and text row. The rule flag asks for a separator below it, which the last
    // row goes without, and name becomes the object name of the text.
    struct Row {
        char32_t icon;
        QString text;
        QFont font;
        QRgb color;
        bool rule;
        const char* name;
    };
    const QList<Row> rows{
        {glyph::person, customer.isObject() ? name : t("v3h_no_customer"), kit::textFont(15, 500),
         customer.isObject() ? kit::palette::ink : kit::palette::muted, true, "heldCardCustomer"},
        {glyph::lines, t("v3h_lines").replace(QStringLiteral("{n}"), QString::number(lineCount)), kit::textFont(15, 500),
         kit::palette::ink, true, "heldCardLines"},
        {glyph::total, core::formatMoney(heldEntryTotal(entry), currency()), kit::moneyFont(18, 800), kit::palette::ink, true,
         "heldCardTotal"},
        {glyph::time, cardTime(entry), kit::textFont(14, 400), kit::palette::muted, false, "heldCardTime"},
    };
    for (const Row& r : rows) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(10);
        line->addWidget(kit::iconLabel(r.icon, 20, col(kit::palette::muted)));
        auto* text = new kit::TextLine(r.text, r.font, col(r.color));
        text->setObjectName(QString::fromLatin1(r.name));
        line->addWidget(text, 1);
        column->addLayout(line);
        if (r.rule) column->addWidget(rule());
    }
    // The card has a fixed height, so the stretch takes what the rows leave over instead of
    // spreading them apart.
    column->addStretch(1);
}

QString HeldCard::title() const { return title_->text(); }

// The selection changes just the border, so a repaint is enough and no layout work is needed.
void HeldCard::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void HeldCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the box is inset by half its width to keep the whole
    // stroke inside the widget: 1 for the 2 wide selected border, 0.5 for the 1 wide one.
    const qreal w = selected_ ? 2 : 1;
    QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(col(selected_ ? kit::palette::accent : kit::palette::line), w));
    p.setBrush(col(kit::palette::white));
    p.drawRoundedRect(box, 12, 12);
}

// A press that is dragged off the card and released outside does not count as a click. In a double
// click Qt sends a release before and after the double-click event, so clicked() is emitted around
// doubleClicked() too; a handler of clicked() should leave the card alive.
void HeldCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void HeldCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) Q_EMIT doubleClicked();
}

// ---- Grid ----------------------------------------------------------------------------------

HeldCardGrid::HeldCardGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), since the number of rows, and so the height, depends on
    // the width given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes over the new cards and disposes of the old ones. The two lists must not share a card,
// because a shared one would be shown again and then deleted.
void HeldCardGrid::setCards(const QList<HeldCard*>& cards)
{
    for (HeldCard* card : std::as_const(cards_)) {
        card->hide();
        // Deletion waits for the event loop, so a card whose own signal led here is not destroyed
        // while its handler still runs. Hiding it first takes it off the screen at once.
        card->deleteLater();
    }
    cards_ = cards;
    for (HeldCard* card : std::as_const(cards_)) {
        card->setParent(this);
        // setParent() leaves a widget hidden, so it has to be shown again.
        card->show();
    }
    updateGeometry();
    // The grid's own size may stay the same with other cards, and then no resize event would come
    // to position them.
    place();
}

// Gives the fewest columns that fill the width with no card wider than kMaxWidth. The extra gap
// stands in for the one missing after the last column. Width 896 gives 912 / 456 = 2 columns of
// 440; width 897 rounds up to 3 columns of 288.
int HeldCardGrid::columnsFor(int width) const
{
    return std::max(1, int(std::ceil(double(width + kGap) / double(HeldCard::kMaxWidth + kGap))));
}

int HeldCardGrid::heightForWidth(int width) const
{
    // Without this, zero rows would give a height of minus one gap.
    if (cards_.isEmpty()) return 0;
    const int columns = columnsFor(width);
    // Rounds up so that a partly filled row counts. Five cards in 2 columns make 3 rows, and the
    // height is 3 * 215 + 2 * 16 = 677.
    const int rows = int((cards_.size() + columns - 1) / columns);
    return rows * HeldCard::kHeight + (rows - 1) * kGap;
}

QSize HeldCardGrid::sizeHint() const { return QSize(HeldCard::kMaxWidth, heightForWidth(HeldCard::kMaxWidth)); }

void HeldCardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Uses the same columnsFor() as heightForWidth(), so that the height the layout reserved matches
// the rows placed here.
void HeldCardGrid::place()
{
    const int columns = columnsFor(width());
    const int cardWidth = std::min(HeldCard::kMaxWidth, (width() - (columns - 1) * kGap) / columns);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < cards_.size(); ++i) {
        const int x = (i % columns) * (cardWidth + kGap);
        const int y = (i / columns) * (HeldCard::kHeight + kGap);
        // In a right-to-left layout x is measured from the right edge. At width 897 the second
        // card has x = 304 and width 288, so its left edge lands at 897 - 304 - 288 = 305.
        cards_[i]->setGeometry(rtl ? width() - x - cardWidth : x, y, cardWidth, HeldCard::kHeight);
    }
}

// ---- Page ----------------------------------------------------------------------------------

HeldReceiptsPage::HeldReceiptsPage(Cart& cart, HeldEnv env, QWidget* toastContext, QWidget* parent)
    : QWidget(parent), cart_(cart), env_(env), toastContext_(toastContext)
{
    setObjectName(QStringLiteral("heldReceiptsPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, col(kit::palette::page));
    setPalette(p);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(20);

    auto* main = new QVBoxLayout;
    main->setSpacing(12);
    auto* crumbs = new QHBoxLayout;
    crumbs->setSpacing(0);
    auto* till = new QPushButton(t("v3h_till"));
    till->setObjectName(QStringLiteral("heldBreadcrumb"));
    kit::setButtonKind(till, kit::ButtonKind::link);
    till->setFont(kit::textFont(15, 600));
    till->setCursor(Qt::PointingHandCursor);
    connect(till, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    crumbs->addWidget(till);
    crumbs->addWidget(kit::plainLabel(QStringLiteral("  /  ") + t("v3_held_receipts"), kit::textFont(15, 500), kit::palette::muted));
    crumbs->addStretch(1);
    main->addLayout(crumbs);
    QLabel* heading = kit::plainLabel(t("v3_held_receipts"), kit::textFont(30, 800), kit::palette::ink);
    heading->setObjectName(QStringLiteral("heldHeading"));
    main->addWidget(heading);
    search_ = new kit::ToolbarSearch(t("v3h_search"), [this](const QString& text) { setSearch(text); });
    search_->setObjectName(QStringLiteral("heldSearch"));
    main->addWidget(search_);
    main->addSpacing(4);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    grid_ = new HeldCardGrid;
    holderColumn->addWidget(grid_);
    // Takes the height below the last row, so the cards stay at the top when they do not fill the
    // view.
    holderColumn->addStretch(1);
    scroll_->setWidget(holder);
    kit::makeTransparent(scroll_);
    main->addWidget(scroll_, 1);
    empty_ = kit::plainLabel(QString(), kit::textFont(16, 500), kit::palette::muted);
    empty_->setObjectName(QStringLiteral("heldEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    // Has the same stretch as the scroll area above. rebuild() shows one of the two at a time, so
    // they take turns in the same space.
    main->addWidget(empty_, 1);
    row->addLayout(main, 1);

    auto* sideHolder = new QWidget;
    // The width belongs to the holder, not to the panel inside it, so the grid keeps its width
    // while the panel is replaced or absent.
    sideHolder->setFixedWidth(kSideWidth);
    sideColumn_ = new QVBoxLayout(sideHolder);
    sideColumn_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sideHolder);

    connect(&env_.sales(), &HeldSales::changed, this, &HeldReceiptsPage::rebuild);
    // An uploaded entry keeps its edits and its selection under its new id.
    connect(&env_.sales(), &HeldSales::uploaded, this, [this](const QString& localId, const QString& serverId) {
        // HeldSales emits uploaded before it announces the changed list, so the draft is already
        // under the server id when the list is rebuilt. Otherwise draft() would find nothing there
        // and start afresh without the edits.
        if (Cart* made = drafts_.take(localId)) {
            // A draft made under the server id in the meantime gives way to the one moved over
            // from the local id.
            if (Cart* stale = drafts_.take(serverId)) stale->deleteLater();
            drafts_.insert(serverId, made);
        }
        if (selectedId_ == localId) selectedId_ = serverId;
    });
    // Not awaited: rebuild() below shows what is already in memory, and a later change signal
    // brings in what the server answers.
    quietly(env_.sales().refresh());
    rebuild();
}

const QList<HeldCard*>& HeldReceiptsPage::cards() const { return grid_->cards(); }

void HeldReceiptsPage::setSearch(const QString& text)
{
    search_text_ = text;
    rebuild();
}

// Marks the existing cards instead of making new ones, so the card being clicked survives its own
// signal. An id found in no entry marks no card, and selected() then falls back to the first one.
void HeldReceiptsPage::select(const QString& id)
{
    selectedId_ = id;
    for (HeldCard* card : grid_->cards()) card->setSelected(idOf(card->entry()) == id);
    rebuildSide();
}

std::optional<QJsonObject> HeldReceiptsPage::selected() const
{
    // The chosen entry is looked up in the whole list, not among the cards, so it stays in the
    // side panel while a search hides its card.
    if (selectedId_)
        for (const QJsonObject& entry : all_)
            if (idOf(entry) == *selectedId_) return entry;
    // Returns in the first pass: with no valid choice the first visible card counts as selected.
    // selectedId_ is not set by this, so the fallback follows whichever card comes first.
    for (HeldCard* card : grid_->cards()) return card->entry();
    return std::nullopt;
}

Cart* HeldReceiptsPage::draft(const QJsonObject& entry)
{
    const QString id = idOf(entry);
    // An existing draft is returned as it is, so its edits survive refreshes of the list and
    // moving between cards.
    if (Cart* made = drafts_.value(id)) return made;
    auto* made = new Cart(this);
    core::Store* shop = &env_.shop();
    // The held lines name their goods by variant id, which the shop's store turns back into items.
    made->restore(entry, [shop](const QString& variantId) { return shop->byVariant(variantId); });
    drafts_.insert(id, made);
    // Connected after the draft is filled and stored, so signals sent during restore() cannot
    // re-enter rebuildSide(), which may be the caller. The page owns the draft, and a change in
    // one that is not on show redraws nothing.
    connect(made, &Cart::changed, this, [this, made] {
        // By the entry's current id: an upload gives it the server's.
        const std::optional<QJsonObject> shown = selected();
        if (shown && drafts_.value(idOf(*shown)) == made) rebuildSide();
    });
    // The held copy of a customer lacks the personal discount.
    if (const std::optional<QJsonObject> customer = made->customer()) quietly(loadFullCustomer(made, *customer));
    return made;
}

// The one place that copies the list from HeldSales. The steps build on each other: all_, then the
// cards, then the selection, which may fall back on a card, and last the side panel.
void HeldReceiptsPage::rebuild()
{
    all_ = env_.sales().all();
    QList<HeldCard*> cards;
    for (int i = 0; i < all_.size(); ++i) {
        const QJsonObject& entry = all_[i];
        // The title is made from the position in the full list, before the search filter, so
        // numbers do not shift while typing. With 3 unlabelled entries, newest first, the numbers
        // run 003, 002, 001.
        const QString title = heldCardTitle(entry, i, int(all_.size()));
        if (!heldMatches(entry, title, search_text_)) continue;
        auto* card = new HeldCard(entry, title);
        const QString id = idOf(entry);
        connect(card, &HeldCard::clicked, this, [this, id] { select(id); });
        // The entry is captured by value because all_ is replaced by the next rebuild while the
        // coroutine may still be running.
        connect(card, &HeldCard::doubleClicked, this, [this, entry] { kit::detach(this, resume(entry)); });
        cards << card;
    }
    grid_->setCards(cards);
    const bool none = cards.isEmpty();
    scroll_->setVisible(!none);
    empty_->setVisible(none);
    // Tells an empty list apart from a search that matches nothing.
    empty_->setText(all_.isEmpty() ? t("held_empty") : t("not_found"));
    // Must follow setCards(), as selected() may answer with the first card of the grid.
    const std::optional<QJsonObject> now = selected();
    for (HeldCard* card : grid_->cards()) card->setSelected(now && idOf(card->entry()) == idOf(*now));
    rebuildSide();
}

void HeldReceiptsPage::rebuildSide()
{
    if (side_) {
        sideColumn_->removeWidget(side_);
        side_->hide();
        // A button inside the panel can lead here through the draft's change signal, so the old
        // panel has to outlive that click.
        side_->deleteLater();
        side_ = nullptr;
    }
    // These pointed into the old panel. They stay null when nothing is selected, and the public
    // accessors then return null.
    continue_ = delete_ = addItem_ = nullptr;
    const std::optional<QJsonObject> entry = selected();
    if (!entry) return;
    // Finds the position in the full list again, so that the panel's title equals the one on the
    // card.
    int index = 0;
    for (int i = 0; i < all_.size(); ++i)
        if (idOf(all_[i]) == idOf(*entry)) index = i;
    const QString title = heldCardTitle(*entry, index, int(all_.size()));
    side_ = new kit::Panel(buildSide(*entry, title, *draft(*entry)), QMargins(20, 18, 20, 18));
    side_->setObjectName(QStringLiteral("heldSide"));
    sideColumn_->addWidget(side_);
}

QWidget* HeldReceiptsPage::buildSide(const QJsonObject& entry, const QString& title, Cart& draft)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* heading = new kit::TextLine(title, kit::textFont(26, 800), col(kit::palette::ink));
    heading->setObjectName(QStringLiteral("heldSideTitle"));
    column->addWidget(heading);
    const bool local = entry.value(QStringLiteral("source")).toString() == QLatin1String("local");
    QString state;
    // A refused upload shows the server's reason; a local entry without an error is reported as
    // queued. A server entry normally leaves the text empty and gets no note.
    if (entry.value(QStringLiteral("state")).toString() == QLatin1String("error"))
        state = t("fl_held_device_only") + core::colon() + core::jsonText(entry.value(QStringLiteral("error")));
    else if (local) state = t("fl_held_queued");
    if (!state.isEmpty()) {
        QLabel* note = kit::plainLabel(state, kit::textFont(14, 500), kOrange);
        note->setObjectName(QStringLiteral("heldSideState"));
        note->setWordWrap(true);
        column->addWidget(note);
    }

    if (const std::optional<QJsonObject> customer = draft.customer()) {
        const QString name = core::jsonText(customer->value(QStringLiteral("name")));
        const QString phone = core::jsonText(customer->value(QStringLiteral("phone")));
        auto* who = new QFrame;
        who->setObjectName(QStringLiteral("heldSideCustomer"));
        auto* whoRow = new QHBoxLayout(who);
        whoRow->setContentsMargins(12, 8, 12, 8);
        whoRow->setSpacing(10);
        whoRow->addWidget(kit::iconLabel(glyph::person, 20, col(kit::palette::muted)));
        auto* whoText = new QVBoxLayout;
        whoText->setSpacing(0);
        whoText->addWidget(kit::plainLabel(name.isEmpty() ? phone : name, kit::textFont(15, 600), kit::palette::ink));
        if (!phone.isEmpty()) whoText->addWidget(kit::plainLabel(phone, kit::textFont(13, 400), kit::palette::muted));
        whoRow->addLayout(whoText, 1);
        column->addWidget(who);
    }

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listBox = new QWidget;
    listBox->setObjectName(QStringLiteral("heldDraftLines"));
    // Ignoring the width hint lets the scroll area set the list's width, so long item names wrap
    // instead of pushing it wider than the view, where no horizontal bar could reach.
    listBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* list = new QVBoxLayout(listBox);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(0);
    // The handlers below hold the draft weakly, since a draft can be deleted when an upload moves
    // another one onto its id.
    QPointer<Cart> target(&draft);
    // The last line cannot be binned, and the minus button stops at 1, so these controls cannot
    // empty the draft. Dropping the whole sale is left to the delete button.
    const bool single = draft.lines().size() <= 1;
    for (const CartLinePtr& line : draft.lines()) {
        auto* lineRow = new QWidget;
        lineRow->setObjectName(QStringLiteral("heldDraftLine"));
        auto* h = new QHBoxLayout(lineRow);
        h->setContentsMargins(0, 8, 0, 8);
        h->setSpacing(8);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        QLabel* name = kit::plainLabel(line->item->title(), kit::textFont(15, 700), kit::palette::ink);
        name->setWordWrap(true);
        left->addWidget(name);
        left->addWidget(kit::plainLabel(unitMoney(line->unitPrice) + QStringLiteral(" × ") + core::formatQty(line->quantity),
                                        kit::textFont(13, 400), kit::palette::muted));
        h->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(4);
        QLabel* amount = kit::plainLabel(unitMoney(line->amount()), kit::moneyFont(15, 700), kit::palette::ink);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(amount);
        auto* steps = new QHBoxLayout;
        steps->setSpacing(0);
        QToolButton* minus = stepButton(glyph::minus, QStringLiteral("heldMinus"));
        minus->setEnabled(line->quantity > 1);
        QLabel* qty = kit::plainLabel(core::formatQty(line->quantity), kit::textFont(15, 600), kit::palette::ink);
        qty->setFixedWidth(40);
        qty->setAlignment(Qt::AlignCenter);
        QToolButton* plus = stepButton(glyph::plus, QStringLiteral("heldPlus"));
        connect(minus, &QToolButton::clicked, this, [target, line] {
            // The quantity is read at the click, not when the row was built, so a step starts from
            // the line's current value.
            if (target) target->setQty(line, line->quantity - 1);
        });
        connect(plus, &QToolButton::clicked, this, [target, line] {
            if (target) target->setQty(line, line->quantity + 1);
        });
        steps->addWidget(minus);
        steps->addWidget(qty);
        steps->addWidget(plus);
        right->addLayout(steps);
        h->addLayout(right);
        auto* bin = new QToolButton;
        bin->setObjectName(QStringLiteral("heldBin"));
        bin->setIcon(kit::icon(glyph::bin, 18, col(kit::palette::ink)));
        bin->setIconSize(QSize(18, 18));
        bin->setFixedSize(36, 36);
        bin->setAutoRaise(true);
        bin->setToolTip(t("delete"));
        bin->setFocusPolicy(Qt::NoFocus);
        bin->setEnabled(!single);
        connect(bin, &QToolButton::clicked, this, [target, line] {
            if (target) target->setQty(line, 0);
        });
        h->addWidget(bin, 0, Qt::AlignVCenter);
        list->addWidget(lineRow);
        list->addWidget(rule());
    }
    list->addSpacing(10);
    const QString id = idOf(entry);
    addItem_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("v3h_add_item"),
                                  [this, id] { kit::detach(this, addItem(id)); }, glyph::plus);
    addItem_->setObjectName(QStringLiteral("heldAddItem"));
    addItem_->setMinHeight(44);
    list->addWidget(addItem_);
    list->addStretch(1);
    scroll->setWidget(listBox);
    kit::makeTransparent(scroll);
    column->addWidget(scroll, 1);

    column->addWidget(rule());
    const QString cur = currency();
    // Captures by reference, which works because it is called just within this function. The
    // colour applies to the value; the label stays in ink.
    auto figureRow = [&](const QString& label, const QString& value, const QFont& font, QRgb color, const char* name) {
        auto* r = new QHBoxLayout;
        QLabel* l = kit::plainLabel(label, font, kit::palette::ink);
        QLabel* v = kit::plainLabel(value, font, color);
        v->setObjectName(QString::fromLatin1(name));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        r->addWidget(l, 1);
        r->addWidget(v);
        column->addLayout(r);
    };
    figureRow(t("v3h_lines").replace(QStringLiteral("{n}"), core::formatQty(draft.count())),
              core::formatMoney(draft.subtotal(), cur), kit::textFont(15, 500), kit::palette::ink, "heldSideSubtotal");
    if (draft.discount() > 0)
        figureRow(t("discount"), QString(QChar(0x2212)) + core::formatMoney(draft.discount(), cur), kit::textFont(15, 500),
                  kit::palette::errorRed, "heldSideDiscount");
    figureRow(t("total"), core::formatMoney(draft.total(), cur), kit::moneyFont(24, 800), kit::palette::ink, "heldSideTotal");

    continue_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("v3h_continue"));
    continue_->setObjectName(QStringLiteral("heldContinue"));
    continue_->setMinHeight(56);
    // An empty draft gets no action, so this button cannot resume a sale without lines.
    if (!draft.isEmpty()) continue_->setAction([this, entry] { kit::detach(this, resume(entry)); });
    column->addWidget(continue_);
    delete_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("v3h_delete"),
                                 [this, entry, title] { kit::detach(this, remove(entry, title)); });
    delete_->setObjectName(QStringLiteral("heldDelete"));
    delete_->setMinHeight(52);
    column->addWidget(delete_);
    return box;
}

// The id is taken by value so that it stays valid in the coroutine's frame while the picker is
// open.
QCoro::Task<> HeldReceiptsPage::addItem(QString id)
{
    QPointer<HeldReceiptsPage> self(this);
    auto picking = stock::pickItem(this);
    const core::ItemPtr item = co_await std::move(picking);
    // The page may have been closed during the choice, so self is tested before any member is
    // touched. No item means nothing was picked.
    if (!self || !item) co_return;
    if (Cart* made = self->drafts_.value(id)) made->add(item, 1);
}

QCoro::Task<> HeldReceiptsPage::resume(QJsonObject entry)
{
    // A second click or a double click during a running resume is ignored, so the same sale is not
    // put into the cart twice.
    if (busy_) co_return;
    busy_ = true;
    QPointer<HeldReceiptsPage> self(this);
    // Copied out of the page, as is env, because both are needed at times when the page may
    // already be gone.
    QPointer<QWidget> screen = toastContext_;
    const HeldEnv env = env_;
    // Takes the edited draft, not the entry as it was held, and does so before the first wait, so
    // later changes to the draft do not count.
    const QJsonObject map = draft(entry)->toHeld();
    std::optional<int> dropped;
    try {
        auto going = resumeHeld(env, &cart_, entry, map);
        dropped = co_await std::move(going);
    } catch (...) {
        if (self) {
            // Clears the flag so that another attempt is possible, then passes the exception on to
            // whoever runs this task.
            self->busy_ = false;
            Q_EMIT self->settled();
        }
        throw;
    }
    if (!self) co_return;
    // Done before the result is looked at, so a refused resume can be tried again from the open
    // page.
    busy_ = false;
    Q_EMIT settled();
    // Refused: the list stays open and nothing is said to be restored.
    if (!dropped) co_return;
    // The page may be destroyed from here on, so what follows uses locals alone.
    kit::Navigator::popFrom(this);
    resumedToast(screen ? screen.data() : nullptr, *dropped);
}

QCoro::Task<> HeldReceiptsPage::remove(QJsonObject entry, QString title)
{
    if (busy_) co_return;
    QPointer<HeldReceiptsPage> self(this);
    const HeldEnv env = env_;
    const kit::ConfirmDialog::Texts texts{t("fl_discard_held"), title, t("cancel"), t("delete")};
    auto asked = kit::confirm(this, texts, true);
    const bool yes = co_await std::move(asked);
    // If the page went away while the question was open, nothing is deleted, whatever the answer.
    if (!self) co_return;
    if (yes) {
        // For a server entry this ends once the stored copy of the list is saved; the request that
        // deletes it on the server goes on unawaited.
        auto removing = env.sales().remove(entry);
        co_await std::move(removing);
        // Runs on the local env before the page is tested, so the data is refreshed even if the
        // page was closed meanwhile.
        env.data().refresh();
        if (!self) co_return;
        // The chosen entry is gone, so the selection returns to the first card.
        self->selectedId_.reset();
        self->rebuild();
    }
    // Also emitted when the question was answered with no.
    Q_EMIT self->settled();
}

}  // namespace till
