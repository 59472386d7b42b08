/*
 * Shows a shop's items as category tiles, a paged grid or one long list, under a search field and
 * a row of chips. The caller hands its data to setInput, which compares it with the stored input
 * to decide what to rebuild; taps and typing go out through the Actions callbacks. body() derives
 * the page from the stored input and the showAll_ and listView_ flags, and showBody turns the
 * stack to it, either directly or once queued. The grid and the list each have a model, whose
 * delegates fetch an item's figures when they paint it.
 */
#include "till/till_catalog.h"

#include "catalog/catalog_ui.h"
#include "core/formatting.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/chip.h"
#include "kit/look.h"
#include "kit/pager.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace till {

namespace {

using core::t;

constexpr char32_t kSearchIcon = 0xE151;
constexpr char32_t kFlowerIcon = 0xE2D4;
constexpr char32_t kCategoryIcon = 0xE0D7;
constexpr char32_t kAllIcon = 0xE0FF;
// The gap between cards in the grid. Each card is inset by half of it on every side, so neighbours
// stand 6 + 6 = 12 pixels apart, and relayoutGrid adds it once to the cell's height.
constexpr int kSpacing = 12;

// Building a QColor directly from a QRgb would drop the alpha; fromRgba keeps it.
QColor col(QRgb v) { return QColor::fromRgba(v); }
const QRgb kOrange = 0xFFF79009;
const QRgb kDarkOrange = 0xFFB54708;

// Layouts are computed left to right and flipped here within the row. In a row 400 wide, a picture
// 48 wide at x 12 moves to 400 - 12 - 48 = 340 when the direction is right to left.
QRect mirrored(const QStyleOptionViewItem& option, const QRect& r)
{
    return QStyle::visualRect(option.direction, option.rect, r);
}

// Draws the pill in the upper corner at the end of the reading direction. It is at least 24 wide,
// so a single digit still gets an almost round shape: a text 9 wide gives 21, raised to 24, and
// one 30 wide gives 42. Pen, brush and font stay changed, so the caller sets its own afterwards.
void paintBadge(QPainter& p, const QRect& anchor, const QString& text, Qt::LayoutDirection dir)
{
    const QFont f = kit::textFont(12, 700);
    const QFontMetrics fm(f);
    const int w = std::max(24, fm.horizontalAdvance(text) + 12);
    QRect r(anchor.right() - w - 6, anchor.top() + 6, w, 22);
    if (dir == Qt::RightToLeft) r.moveLeft(anchor.left() + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(col(kit::palette::accent));
    p.drawRoundedRect(r, 11, 11);
    p.setFont(f);
    p.setPen(Qt::white);
    kit::drawText(p, r, Qt::AlignCenter, text);
}

// Draws nothing without a line. The plain tone is bare muted text; the other tones get a tinted
// pill behind the text. The alignment must already be the visual one, since AlignRight is taken
// literally to move the pill.
void paintStockLine(QPainter& p, const QRect& box, const std::optional<StockLine>& line, Qt::Alignment align)
{
    if (!line) return;
    QColor c = col(kit::palette::muted);
    if (line->tone == StockTone::out) c = col(kit::palette::errorRed);
    else if (line->tone == StockTone::low) c = col(kDarkOrange);
    if (line->tone != StockTone::plain) {
        QColor tint = col(kOrange);
        tint.setAlphaF(0.12f);
        // Measured with the painter's own font and device, so that the pill
        // holds the whole text whenever the tile has the room.
        p.setFont(kit::textFont(12, 500));
        const QFontMetricsF fm = p.fontMetrics();
        // Rounding up and adding 1 keeps the text from being cut by a fraction of a pixel: 40.2
        // becomes 42 and the pill 52, whose padding of 5 on each side leaves exactly 42. In a box
        // only 40 wide the pill is 40 and the text is cut to 30.
        const int textWidth = int(std::ceil(fm.horizontalAdvance(line->text))) + 1;
        const int w = std::min(box.width(), textWidth + 10);
        QRect pill(box.left(), box.top(), w, box.height());
        if (align & Qt::AlignRight) pill.moveRight(box.right());
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(pill, 4, 4);
        p.setPen(c);
        kit::drawText(p, pill.adjusted(5, 0, -5, 0), int(align) | Qt::AlignVCenter,
                      fm.elidedText(line->text, Qt::ElideRight, pill.width() - 10));
        return;
    }
    p.setPen(c);
    p.setFont(kit::textFont(12, 500));
    kit::drawText(p, box, int(align) | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(line->text, Qt::ElideRight, box.width()));
}

// One tile of the grid: picture, badge, title, price and stock.
class TileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Set by relayoutGrid together with the view's grid size; the two must stay equal.
    QSize tile;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return tile; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast is unchecked, so the delegate works only on a view whose model is a
        // CatalogModel itself, not a proxy around one.
        const auto* model = static_cast<const CatalogModel*>(index.model());
        const core::ItemPtr item = model->itemAt(index.row());
        if (!item) return;
        // Asked for at each paint, so repainting the viewport is enough to show new reserved
        // amounts.
        const TileData data = model->figures(index.row());
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(kSpacing / 2, kSpacing / 2, -kSpacing / 2, -kSpacing / 2);
        const bool inCart = data.inCart > 0;
        QPainterPath shape;
        // The half pixel puts a line one pixel wide on pixel centres, where antialiasing leaves it
        // sharp.
        shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(shape, Qt::white);
        // The picture takes what the text leaves. A card 200 high gives it 108; the text begins at
        // 116 and its three lines end at 116 + 70 = 186, inside the card. The picture never gets
        // less than 40.
        const int thumbH = std::max(40, card.height() - 92);
        const QRect thumb(card.left(), card.top(), card.width(), thumbH);
        // The clip to the rounded card is for the picture alone; the inner restore lifts it before
        // the badge and the border.
        p.save();
        p.setClipPath(shape);
        catalog::ui::paintThumb(p, QRectF(thumb), item->imageUrl.value_or(QString()), item->name, 0);
        p.restore();
        if (inCart) paintBadge(p, thumb, core::formatQty(data.inCart), option.direction);
        // The border comes after the picture, which would otherwise cover its upper part.
        p.setPen(QPen(col(inCart ? kit::palette::accent : kit::palette::line), inCart ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);

        // Turns left into right for right-to-left layouts; the text boxes span the card's inner
        // width and need no mirroring.
        const Qt::Alignment start = QStyle::visualAlignment(option.direction, Qt::AlignLeft);
        const QRect text = card.adjusted(10, thumbH + 8, -10, -8);
        p.setFont(kit::textFont(14, 600));
        p.setPen(col(kit::palette::ink));
        const QRect titleBox(text.left(), text.top(), text.width(), 20);
        kit::drawText(p, titleBox, int(start) | Qt::AlignVCenter,
                      QFontMetrics(p.font()).elidedText(item->title(), Qt::ElideRight, titleBox.width()));
        // The font has to be set before the text is cut, because the metrics below are taken from
        // the painter's current font.
        p.setFont(kit::moneyFont(15, 700));
        const QRect priceBox(text.left(), text.top() + 24, text.width(), 22);
        kit::drawText(p, priceBox, int(start) | Qt::AlignVCenter,
                      QFontMetrics(p.font()).elidedText(core::formatMoney(item->price, model->currency()), Qt::ElideRight,
                                                        priceBox.width()));
        const QRect stockBox(text.left(), text.top() + 50, text.width(), 20);
        paintStockLine(p, stockBox, stockLine(data), start);
        p.restore();
    }
};

// One row of the list: picture, title, stock, badge and price.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The list stretches its rows to the width it has beside its scroll bar;
    // a width asked here would be kept from before the bar showed, and the
    // list would scroll sideways by the bar's width.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, 64}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // As with the tiles, the view's model must be a CatalogModel itself.
        const auto* model = static_cast<const CatalogModel*>(index.model());
        const core::ItemPtr item = model->itemAt(index.row());
        if (!item) return;
        const TileData data = model->figures(index.row());
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (data.inCart > 0) p.fillRect(r, col(kit::palette::selectionFill));
        p.setPen(col(kit::palette::rowRule));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        const QRect thumb = mirrored(option, QRect(r.left() + 12, r.top() + 8, 48, 48));
        catalog::ui::paintThumb(p, QRectF(thumb), item->imageUrl.value_or(QString()), item->name, 8);

        const QString price = core::formatMoney(item->price, model->currency());
        p.setFont(kit::moneyFont(15, 700));
        const int priceW = QFontMetrics(p.font()).horizontalAdvance(price) + 4;
        const QRect priceBox = mirrored(option, QRect(r.right() - 12 - priceW, r.top(), priceW, r.height()));
        p.setPen(col(kit::palette::ink));
        kit::drawText(p, priceBox, Qt::AlignCenter, price);
        // The right limit for what is still to be placed, counted left to right before mirroring.
        // In a row from 0 to 399 with a price 60 wide it starts at 399 - 12 - 60 - 8 = 319; a
        // badge 24 wide brings it to 287, and the title gets 72 to 287.
        int end = r.right() - 12 - priceW - 8;
        if (data.inCart > 0) {
            const QString n = core::formatQty(data.inCart);
            // The same width rule as in paintBadge, with the badge centred on the row's height.
            const int w = std::max(24, QFontMetrics(kit::textFont(12, 700)).horizontalAdvance(n) + 12);
            const QRect badge = mirrored(option, QRect(end - w, r.top() + (r.height() - 22) / 2, w, 22));
            p.setPen(Qt::NoPen);
            p.setBrush(col(kit::palette::accent));
            p.drawRoundedRect(badge, 11, 11);
            p.setFont(kit::textFont(12, 700));
            p.setPen(Qt::white);
            kit::drawText(p, badge, Qt::AlignCenter, n);
            end -= w + 8;
        }
        const Qt::Alignment start = QStyle::visualAlignment(option.direction, Qt::AlignLeft);
        const int left = r.left() + 12 + 48 + 12;
        // In a very narrow row the limit can fall left of the title's start; the width is then 0
        // instead of negative.
        const QRect titleBox = mirrored(option, QRect(left, r.top() + 10, std::max(0, end - left), 22));
        p.setFont(kit::textFont(15, 600));
        p.setPen(col(kit::palette::ink));
        kit::drawText(p, titleBox, int(start) | Qt::AlignVCenter,
                      QFontMetrics(p.font()).elidedText(item->title(), Qt::ElideRight, titleBox.width()));
        // Items without an availability figure get no second line. A figure of zero or less is
        // still shown, in red.
        if (data.available) {
            QString second = t("available") + core::colon() + core::formatQty(*data.available);
            if (data.reserved > 0) second += QStringLiteral("   ") + t("reserve") + core::colon() + core::formatQty(data.reserved);
            const QRect secondBox = mirrored(option, QRect(left, r.top() + 34, std::max(0, end - left), 18));
            p.setFont(kit::textFont(12, 500));
            p.setPen(col(*data.available <= 0 ? kit::palette::errorRed : kit::palette::muted));
            kit::drawText(p, secondBox, int(start) | Qt::AlignVCenter,
                          QFontMetrics(p.font()).elidedText(second, Qt::ElideRight, secondBox.width()));
        }
        p.restore();
    }
};

// A category tile: colour or picture, icon, name and count.
class CategoryTile : public QAbstractButton {
public:
    // The name is also set as the button's text and accessible name, although draw paints name_
    // itself.
    CategoryTile(const QString& name, const QString& count, std::optional<QRgb> colour, QString image, bool all,
                 QWidget* parent = nullptr)
        : QAbstractButton(parent), name_(name), count_(count), colour_(colour), image_(std::move(image)), all_(all)
    {
        setObjectName(QStringLiteral("categoryTile"));
        setText(name);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(104);
        setMinimumWidth(60);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(name);
        if (!image_.isEmpty()) {
            // The signal is taken for any picture that arrives, not just this tile's own, so each
            // arrival drops the kept drawing and the next paint makes it again.
            connect(&catalog::ui::ThumbCache::instance(), &catalog::ui::ThumbCache::loaded, this, [this] {
                drawn_ = QPixmap();
                update();
            });
        }
    }

protected:
    // The tile is drawn once for its size and kept: the tiles come back on
    // every emptied search (each scanned code), and a kept picture is
    // only copied.
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        // The size in device pixels: a tile of 200 by 104 at a ratio of 1.5 needs 300 by 156. A
        // move to a screen with another ratio changes it and so forces a new drawing.
        const QSize room = size() * ratio;
        if (drawn_.isNull() || drawn_.size() != room || drawnDirection_ != layoutDirection()) {
            QPixmap picture(room);
            // With the ratio set on the pixmap, draw can work in the widget's own logical
            // coordinates.
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            // What a painter on the widget itself starts with.
            p.setLayoutDirection(layoutDirection());
            p.setFont(font());
            p.setPen(QPen(palette().brush(foregroundRole()), 1));
            draw(p);
            // The painter must be finished with the pixmap before the pixmap is copied into
            // drawn_.
            p.end();
            drawn_ = picture;
            drawnDirection_ = layoutDirection();
        }
        QPainter(this).drawPixmap(0, 0, drawn_);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        drawn_ = QPixmap();
    }

private:
    // Draws one of two layouts. A tile with an image shows it above the name, without the count; a
    // tile without one shows icon, name and count, on its colour if it has one.
    void draw(QPainter& p)
    {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 12, 12);
        const std::optional<QPixmap> picture =
            image_.isEmpty() ? std::nullopt : catalog::ui::ThumbCache::instance().get(image_);
        // An image wins over a colour: a tile that has both stays white with dark text and a
        // border.
        const bool filled = colour_ && image_.isEmpty();
        p.fillPath(shape, filled ? col(*colour_) : QColor(Qt::white));
        const QColor ink = filled ? QColor(Qt::white) : col(kit::palette::ink);
        const Qt::Alignment start = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft);
        const QRect inner = rect().adjusted(12, 10, -12, -10);
        if (!image_.isEmpty()) {
            // The lower 30 pixels are kept for the name, so at the fixed height of 104 the picture
            // is 74 high and the name stands from 76 to 100.
            const QRect pic(0, 0, width(), height() - 30);
            p.save();
            p.setClipPath(shape);
            // While the cache has no picture to give, an icon holds its place; the loaded signal
            // then leads to a new drawing.
            if (picture && !picture->isNull())
                catalog::ui::paintThumb(p, QRectF(pic), image_, name_, 0);
            else
                kit::paintIcon(p, QRectF(pic), kCategoryIcon, 28, col(kit::palette::accent));
            p.restore();
            p.setFont(kit::textFont(14, 600));
            p.setPen(ink);
            const QRect nameBox(inner.left(), height() - 28, inner.width(), 24);
            kit::drawText(p, nameBox, int(start) | Qt::AlignVCenter,
                          QFontMetrics(p.font()).elidedText(name_, Qt::ElideRight, nameBox.width()));
        } else {
            // The icon box is narrower than the tile and has to be mirrored; the text boxes below
            // fill the inner width and only change their alignment.
            const QRect iconBox = QStyle::visualRect(layoutDirection(), rect(), QRect(inner.left(), inner.top(), 26, 26));
            kit::paintIcon(p, QRectF(iconBox), all_ ? kAllIcon : kCategoryIcon, 22,
                           filled ? QColor(Qt::white) : col(kit::palette::accent));
            p.setFont(kit::textFont(15, 600));
            p.setPen(ink);
            const QRect nameBox(inner.left(), inner.top() + 34, inner.width(), 22);
            kit::drawText(p, nameBox, int(start) | Qt::AlignVCenter,
                          QFontMetrics(p.font()).elidedText(name_, Qt::ElideRight, nameBox.width()));
            QColor faded = filled ? QColor(255, 255, 255, 200) : col(kit::palette::muted);
            p.setFont(kit::textFont(13, 500));
            p.setPen(faded);
            const QRect countBox(inner.left(), inner.top() + 58, inner.width(), 18);
            kit::drawText(p, countBox, int(start) | Qt::AlignVCenter, count_);
        }
        // The border comes last, over the picture's edge; a coloured tile does without it.
        if (!filled) {
            p.setPen(QPen(col(kit::palette::line), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
    }

    QString name_;
    QString count_;
    std::optional<QRgb> colour_;
    QString image_;
    bool all_;
    QPixmap drawn_;
    Qt::LayoutDirection drawnDirection_ = Qt::LeftToRight;
};

}  // namespace

// ---- CatalogModel ---------------------------------------------------------------

CatalogModel::CatalogModel(ReservedOf reservedOf, QObject* parent)
    : QAbstractListModel(parent), reservedOf_(std::move(reservedOf))
{
}

// Resets the rows but keeps the counts of the cart, which setInCart replaces separately.
void CatalogModel::setItems(QList<core::ItemPtr> items, const QString& locationId, const QString& currency)
{
    beginResetModel();
    items_ = std::move(items);
    locationId_ = locationId;
    currency_ = currency;
    endResetModel();
}

// Reports every row as changed, since any of them may have gained or lost its badge. An empty
// model has no last row to name, hence the test.
void CatalogModel::setInCart(const QHash<QString, double>& inCart)
{
    inCart_ = inCart;
    if (!items_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(items_.size()) - 1));
}

int CatalogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

// Gives only the title. The delegates do not paint from here; they use itemAt and figures.
QVariant CatalogModel::data(const QModelIndex& index, int role) const
{
    const core::ItemPtr item = itemAt(index.row());
    if (!item) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return item->title();
    return {};
}

// Puts the figures together anew at each call from the location, the cart and the callback.
// Without a callback nothing counts as reserved, and an item missing from the cart counts as 0.
TileData CatalogModel::figures(int row) const
{
    const core::ItemPtr item = itemAt(row);
    if (!item) return {};
    const double reserved = reservedOf_ ? reservedOf_(item->variantId) : 0.0;
    return tileData(*item, locationId_, reserved, inCart_.value(item->variantId, 0.0));
}

// ---- TillCatalog ------------------------------------------------------------------

namespace {

// The set-up shared by the grid and the list. A view does not own its delegate, so the caller must
// give the delegate a parent of its own. Neither view takes the focus, so tapping items leaves the
// keyboard in the search field.
QListView* paintedList(QAbstractItemDelegate* delegate, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setItemDelegate(delegate);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setMouseTracking(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both the viewport and the view stop filling their background, so that what lies behind shows
    // between the cards.
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    kit::setKind(view, "tiles");
    return view;
}

}  // namespace

// Builds the search row, the chip row and the stack with its four pages: tiles, grid, list and the
// empty text. Chips, tiles and items come later with setInput.
TillCatalog::TillCatalog(Actions actions, CatalogModel::ReservedOf reservedOf, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("tillCatalog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(10);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    search_ = new kit::ToolbarSearch(t("search"), [this](const QString& text) {
        // Callbacks may be left empty by the caller, so each is tested before it is called.
        if (actions_.onChanged) actions_.onChanged(text);
    });
    search_->setObjectName(QStringLiteral("tillSearch"));
    search_->setFixedHeight(52);
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (actions_.onSubmitted) actions_.onSubmitted(search_->text());
    });
    searchRow->addWidget(search_, 1);
    // The switch reports whether the grid is wanted, and setListView takes the opposite.
    viewSwitch_ = new kit::ViewSwitch(true, [this](bool grid) { setListView(!grid); });
    viewSwitch_->setToolTip(t("v3_grid") + QStringLiteral(" / ") + t("v3_list"));
    searchRow->addWidget(viewSwitch_);
    bouquetIcon_ = new QToolButton;
    bouquetIcon_->setObjectName(QStringLiteral("bouquetIconButton"));
    bouquetIcon_->setFixedSize(52, 52);
    bouquetIcon_->setIcon(kit::icon(kFlowerIcon, 24, col(kit::palette::accent)));
    bouquetIcon_->setIconSize(QSize(24, 24));
    bouquetIcon_->setToolTip(t("build_bouquet"));
    connect(bouquetIcon_, &QToolButton::clicked, this, [this] {
        if (actions_.onBouquet) actions_.onBouquet();
    });
    searchRow->addWidget(bouquetIcon_);
    column->addLayout(searchRow);

    chipScroll_ = new QScrollArea;
    chipScroll_->setFixedHeight(44);
    chipScroll_->setFrameShape(QFrame::NoFrame);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setWidgetResizable(true);
    kit::makeTransparent(chipScroll_);
    chipRow_ = new QWidget;
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(8);
    chipScroll_->setWidget(chipRow_);
    // Wheel events over a scroll area go to its viewport, so that is where the filter has to sit.
    chipScroll_->viewport()->installEventFilter(this);
    column->addWidget(chipScroll_);

    stack_ = new QStackedWidget;
    tilesScroll_ = new QScrollArea;
    tilesScroll_->setFrameShape(QFrame::NoFrame);
    tilesScroll_->setWidgetResizable(true);
    kit::makeTransparent(tilesScroll_);
    tilesBox_ = new QWidget;
    tilesGrid_ = new QGridLayout(tilesBox_);
    tilesGrid_->setContentsMargins(0, 0, 0, 0);
    tilesGrid_->setSpacing(12);
    tilesScroll_->setWidget(tilesBox_);
    stack_->addWidget(tilesScroll_);

    // Two models, because the grid holds only the current page while the list holds all the items.
    // The callback is copied into both and therefore not moved.
    model_ = new CatalogModel(reservedOf, this);
    listModel_ = new CatalogModel(reservedOf, this);

    gridPage_ = new QWidget;
    auto* gridColumn = new QVBoxLayout(gridPage_);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(4);
    auto* tileDelegate = new TileDelegate(this);
    grid_ = paintedList(tileDelegate, gridPage_);
    grid_->setObjectName(QStringLiteral("catalogGrid"));
    // List mode with wrapping from left to right gives a fixed grid; icon mode would by default
    // let items be dragged.
    grid_->setViewMode(QListView::ListMode);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setUniformItemSizes(true);
    // Items are laid out 60 at a time with the event loop running in between, which matters in a
    // narrow window, where the grid holds all items on one page.
    grid_->setLayoutMode(QListView::Batched);
    grid_->setBatchSize(60);
    grid_->setModel(model_);
    // The tile width depends on the grid's own width, so eventFilter watches its resizes.
    grid_->installEventFilter(this);
    gridColumn->addWidget(grid_, 1);
    pager_ = new kit::PagerFooter(QString(), 0, 1, [this](int page) { setPage(page); });
    gridColumn->addWidget(pager_);
    stack_->addWidget(gridPage_);

    listPage_ = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    auto* listBox = new QWidget;
    kit::makeCard(listBox);
    auto* listBoxLayout = new QVBoxLayout(listBox);
    listBoxLayout->setContentsMargins(1, 1, 1, 1);
    list_ = paintedList(new RowDelegate(this), listBox);
    list_->setObjectName(QStringLiteral("catalogList"));
    list_->setUniformItemSizes(true);
    list_->setModel(listModel_);
    listBoxLayout->addWidget(list_);
    listColumn->addWidget(listBox, 1);
    listFooter_ = kit::plainLabel(QString(), kit::TextRole::bodySmall);
    listColumn->addWidget(listFooter_);
    stack_->addWidget(listPage_);

    empty_ = kit::plainLabel(QString(), kit::TextRole::bodyMedium);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setObjectName(QStringLiteral("catalogEmpty"));
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    for (QListView* view : {grid_, list_}) {
        // The row is looked up in the tapped view's own model, as the same row number means
        // different items in the grid and in the list.
        const auto add = [this, view](const QModelIndex& index) {
            const auto* m = static_cast<const CatalogModel*>(view->model());
            if (const core::ItemPtr item = m->itemAt(index.row()); item && actions_.onAdd) actions_.onAdd(item, 1);
        };
        // Every tap adds one: the second of two quick taps arrives as a
        // double click, not as a click.
        connect(view, &QListView::clicked, this, add);
        connect(view, &QListView::doubleClicked, this, add);
    }
    // Tiles and rows fetch their picture while painting, so a repaint is all that a newly loaded
    // one needs.
    connect(&catalog::ui::ThumbCache::instance(), &catalog::ui::ThumbCache::loaded, this, [this] {
        grid_->viewport()->update();
        list_->viewport()->update();
    });
}

// Judged by the whole window, not by this pane, so a narrow pane in a large window still counts as
// wide.
bool TillCatalog::wide() const
{
    const QWidget* w = window();
    return (w ? w->width() : width()) >= kWideCatalog;
}

// Takes a whole new state. All comparisons with the old input come before input_ is replaced, and
// rebuilding comes after it, since the helpers read input_.
void TillCatalog::setInput(const CatalogInput& input)
{
    const bool categoryChanged = input.category != input_.category;
    const bool lengthChanged = input.items.size() != input_.items.size();
    const bool categoriesChanged = input.categories != input_.categories || input.categoryCounts != input_.categoryCounts
                                   || input.storeItemCount != input_.storeItemCount;
    const bool chipsChanged = categoriesChanged || categoryChanged || input.bouquets != input_.bouquets;
    // A change of location or currency counts like a change of items, because the model keeps both
    // and uses them for its figures and prices.
    const bool itemsChanged = !(input.items == input_.items) || input.locationId != input_.locationId
                              || input.currency != input_.currency;
    input_ = input;
    // Another category or another number of items starts at the first page. An update that keeps
    // both, such as a new price, leaves the user on the page they were on.
    if (categoryChanged || lengthChanged) page_ = 0;
    // Comes before showBody, which sets the selection of the first two chips and has to find the
    // new ones.
    if (chipsChanged) rebuildChips();
    if (categoriesChanged) rebuildTiles();
    bouquetIcon_->setVisible(input_.bouquets && !wide());
    viewSwitch_->setVisible(wide());
    // The pages the body leaves are filled once they are hidden: their
    // pager and grid then change without laying out the window.
    if (const Body next = body(); next == Body::tiles || next == Body::empty) showBody();
    if (itemsChanged || categoryChanged || lengthChanged) applyPage();
    model_->setInCart(input_.inCart);
    listModel_->setInCart(input_.inCart);
    // The page shown follows once the event loop is back, before anything
    // is painted: a code typed at once and emptied by its Enter (a scan)
    // leaves the shown page as it was instead of turning it twice.
    if (bodyPending_) return;
    // The flag lets several inputs in one turn of the event loop share a single queued call, which
    // then reads the latest input. A direct showBody clears it, and the queued call does nothing.
    // With this object as context, the call is dropped if the catalogue is destroyed first.
    bodyPending_ = true;
    QMetaObject::invokeMethod(this, [this] {
        if (bodyPending_) showBody();
    }, Qt::QueuedConnection);
}

// The lighter way when only the cart has changed. The list is updated just while it is on show;
// showBody gives it the counts when it comes back.
void TillCatalog::setInCart(const QHash<QString, double>& inCart)
{
    input_.inCart = inCart;
    model_->setInCart(inCart);
    if (stack_->currentWidget() == listPage_) listModel_->setInCart(inCart);
}

// Reserved amounts are asked for during painting, so no model has to change.
void TillCatalog::refreshFigures()
{
    grid_->viewport()->update();
    list_->viewport()->update();
}

// For each category the pair holds the colour first and the image second. The tiles take both when
// they are built, so they are built again.
void TillCatalog::setStyles(const QHash<QString, QPair<QString, QString>>& styles)
{
    styles_ = styles;
    rebuildTiles();
}

int TillCatalog::pageCount() const
{
    if (!wide()) return 1;
    // Rounds up, so one item more than a full page makes two pages. No items would give 0 and is
    // raised to 1; the upper bound is 1000. A narrow window has no pager and keeps everything on
    // one page.
    return std::clamp(int((input_.items.size() + kPageSize - 1) / kPageSize), 1, 1000);
}

// The number is not checked here; applyPage brings it into range. The scroll position belongs to
// the page before and is reset.
void TillCatalog::setPage(int page)
{
    page_ = page;
    applyPage();
    grid_->scrollToTop();
}

// listView_ must change before showBody, which asks body() for the page. The early return also
// ends the matter should the switch report the same choice back.
void TillCatalog::setListView(bool list)
{
    if (listView_ == list) return;
    listView_ = list;
    viewSwitch_->setGrid(!list);
    showBody();
}

// The tiles need four things at once: categories exist, none is chosen, all products were not
// asked for, and the search is blank. Otherwise having no items comes before the choice of list or
// grid, so a chosen category without items shows the empty text in either view.
TillCatalog::Body TillCatalog::body() const
{
    const bool tiles = !input_.categories.isEmpty() && !input_.category && !showAll_ && input_.search.trimmed().isEmpty();
    if (tiles) return Body::tiles;
    if (input_.items.isEmpty()) return Body::empty;
    return listView_ ? Body::list : Body::grid;
}

// Tells a search or category without a hit from a store that has no items at all.
QString TillCatalog::emptyText() const { return input_.storeItemCount > 0 ? t("not_found") : t("no_products"); }

// Answers from body(), not from the stack, so after setInput it may already speak of the page that
// is still to be turned to. For the grid it counts the current page only.
int TillCatalog::shownItemCount() const
{
    switch (body()) {
    case Body::grid: return model_->rowCount();
    case Body::list: return listModel_->rowCount();
    default: return 0;
    }
}

// For every body but the list the row is looked up in the grid's model, even while tiles are
// shown.
core::ItemPtr TillCatalog::shownItem(int row) const
{
    return body() == Body::list ? listModel_->itemAt(row) : model_->itemAt(row);
}

int TillCatalog::gridColumnCount() const { return gridColumns(width(), wide()); }

// Fills the grid with the current page and brings pager, footer and tile size in line with it.
// input_ must already hold the new items.
void TillCatalog::applyPage()
{
    const int pages = pageCount();
    // The list may have become shorter: with 3 pages left, page 5 becomes 2, the last one counted
    // from 0.
    page_ = std::clamp(page_, 0, pages - 1);
    QList<core::ItemPtr> shown = pages <= 1 ? input_.items : input_.items.mid(qsizetype(page_) * kPageSize, kPageSize);
    model_->setItems(std::move(shown), input_.locationId, input_.currency);
    // Setting the items leaves the old cart counts in the model, so the current ones follow here.
    model_->setInCart(input_.inCart);
    pager_->setLabel(core::itemsCount(double(input_.items.size())));
    pager_->setPage(page_, pages);
    pager_->setVisible(wide());
    if (listView_) {
        listModel_->setItems(input_.items, input_.locationId, input_.currency);
        listModel_->setInCart(input_.inCart);
    }
    listFooter_->setText(core::itemsCount(double(input_.items.size())));
    relayoutGrid();
}

// Turns the stack to what body() says and sets the first two chips to match. Clearing the flag
// first makes a call that is still queued do nothing.
void TillCatalog::showBody()
{
    bodyPending_ = false;
    switch (body()) {
    case Body::tiles: stack_->setCurrentWidget(tilesScroll_); break;
    case Body::grid: stack_->setCurrentWidget(gridPage_); break;
    case Body::list:
        if (listModel_->rowCount() != input_.items.size() || listModel_->itemAt(0) != input_.items.value(0)) {
            listModel_->setItems(input_.items, input_.locationId, input_.currency);
        }
        listModel_->setInCart(input_.inCart);
        stack_->setCurrentWidget(listPage_);
        break;
    case Body::empty:
        empty_->setText(emptyText());
        stack_->setCurrentWidget(empty_);
        break;
    }
    for (int i = 0; i < chips_.size(); ++i) {
        // The first two chips follow what the body shows.
        if (i == 0) chips_[i]->setSelected(body() == Body::tiles, false);
        else if (i == 1) chips_[i]->setSelected(body() != Body::tiles && !input_.category, false);
    }
}

// The callback may lead back into setInput with a new category. The direct showBody is still
// needed, for instance when going from the tiles to all products: the category stays empty, and
// only showAll_ has changed.
void TillCatalog::chooseCategory(std::optional<QString> category, bool all)
{
    if (all) showAll_ = true;
    if (actions_.onCategory) actions_.onCategory(std::move(category));
    showBody();
}

// May run inside the click of one of the chips it replaces, through chooseCategory, the callback
// and setInput. The old widgets are therefore hidden now and deleted later, not at once.
void TillCatalog::rebuildChips()
{
    for (kit::KitChip* chip : std::as_const(chips_)) {
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    if (bouquetButton_) {
        bouquetButton_->hide();
        bouquetButton_->deleteLater();
    }
    // The layout's items are deleted separately from the widgets they held, and with them the
    // stretch at the end.
    bouquetButton_ = nullptr;
    while (QLayoutItem* item = chipLayout_->takeAt(0)) delete item;
    const bool wideBouquet = input_.bouquets && wide();
    // The whole row disappears when it would hold neither chips nor the bouquet button.
    chipScroll_->setVisible(!input_.categories.isEmpty() || wideBouquet);
    const kit::KitChip::Style style = kit::toolbarChipStyle(QMargins(14, 8, 14, 8));
    auto addChip = [&](const QString& label, std::function<void()> tap) {
        auto* chip = new kit::KitChip(style, label);
        chip->setFocusPolicy(Qt::NoFocus);
        // A fixed minimum keeps the chips from being squeezed when there are many; the row grows
        // wider than the view and scrolls instead.
        chip->setMinimumSize(chip->sizeHint());
        connect(chip, &QAbstractButton::clicked, this, std::move(tap));
        chipLayout_->addWidget(chip);
        chips_ << chip;
        return chip;
    };
    if (!input_.categories.isEmpty()) {
        // showBody knows this chip and the next by their positions 0 and 1, so they must stay
        // first.
        addChip(t("categories"), [this] {
            // Cleared before chooseCategory, because body() would otherwise go on showing all
            // products instead of the tiles.
            showAll_ = false;
            chooseCategory(std::nullopt, false);
        });
        addChip(t("all_products"), [this] { chooseCategory(std::nullopt, true); });
        for (const QString& name : std::as_const(input_.categories)) {
            kit::KitChip* chip = addChip(name, [this, name] { chooseCategory(name, false); });
            chip->setSelected(input_.category == name, false);
        }
    }
    // A wide window gets the labelled button here; a narrow one gets the icon beside the search
    // field instead.
    if (wideBouquet) {
        bouquetButton_ = new kit::KitButton(kit::KitButton::Kind::Outlined, t("build_bouquet"), [this] {
            if (actions_.onBouquet) actions_.onBouquet();
        }, kFlowerIcon);
        bouquetButton_->setObjectName(QStringLiteral("bouquetButton"));
        bouquetButton_->setMinHeight(40);
        bouquetButton_->setFocusPolicy(Qt::NoFocus);
        bouquetButton_->setMinimumSize(bouquetButton_->sizeHint());
        chipLayout_->addWidget(bouquetButton_);
    }
    chipLayout_->addStretch(1);
}

// Throws all tiles away and builds them in the order of the categories, with the tile for all
// products last. As with the chips, a tile may be replaced during its own click, hence the later
// deletion.
void TillCatalog::rebuildTiles()
{
    while (QLayoutItem* item = tilesGrid_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Kept in step with the tiles, one entry for each in the same order, because tapTile looks up
    // the category by position.
    tileCategories_.clear();
    if (input_.categories.isEmpty()) return;
    const int columns = categoryColumns(width(), wide());
    tileColumns_ = columns;
    int i = 0;
    auto place = [&](QWidget* tile) {
        // Fills row by row: with 3 columns the fifth tile has i = 4 and goes to row 1, column 1.
        tilesGrid_->addWidget(tile, i / columns, i % columns);
        ++i;
    };
    for (const QString& name : std::as_const(input_.categories)) {
        const QPair<QString, QString> style = styles_.value(name);
        const std::optional<QRgb> colour = categoryColour(style.first);
        auto* tile = new CategoryTile(name, core::itemsCount(input_.categoryCounts.value(name)), colour, style.second, false);
        connect(tile, &QAbstractButton::clicked, this, [this, name] { chooseCategory(name, false); });
        place(tile);
        tileCategories_ << name;
    }
    auto* all = new CategoryTile(t("all_products"), core::itemsCount(input_.storeItemCount), std::nullopt, QString(), true);
    connect(all, &QAbstractButton::clicked, this, [this] { chooseCategory(std::nullopt, true); });
    place(all);
    // No category stands for all products; tapTile relies on it.
    tileCategories_ << std::nullopt;
    // Stretches of an earlier build with more columns or rows would keep
    // their share of the room for columns and rows that are now empty.
    for (int c = 0; c < tilesGrid_->columnCount(); ++c) tilesGrid_->setColumnStretch(c, c < columns ? 1 : 0);
    // i has already moved past the last tile, hence the - 1. Six tiles in 3 columns end in row 5 /
    // 3 = 1, and the empty row 2 takes all the spare height, so the tiles stay at the top.
    const int lastRow = (i - 1) / columns;
    for (int r = 0; r < tilesGrid_->rowCount(); ++r) tilesGrid_->setRowStretch(r, 0);
    tilesGrid_->setRowStretch(lastRow + 1, 1);
}

// Does what a click on the tile at this position does; positions out of range are ignored.
void TillCatalog::tapTile(int index)
{
    if (index < 0 || index >= tileCategories_.size()) return;
    const std::optional<QString> category = tileCategories_.at(index);
    chooseCategory(category, !category);
}

// Works out the cell size from the pane's width and hands it to both the delegate and the view.
// Called after each resize of the pane or the grid and after each change of page.
void TillCatalog::relayoutGrid()
{
    const int paneWidth = width();
    const int columns = gridColumns(paneWidth, wide());
    // The room beside the scroll bar, whether it shows now or not.
    const int inner = std::max(1, grid_->width() - grid_->verticalScrollBar()->sizeHint().width() - 2);
    // For a grid 800 wide with a bar of 14, the room is 784 and 4 columns get 783 / 4 = 195 each,
    // 780 together. Rounding down keeps the last column from wrapping into the next row.
    const int tileW = std::max(60, (inner - 1) / columns);
    // The delegate takes the spacing off again when it insets the card.
    const int tileH = int(std::lround(tileHeight(paneWidth, columns))) + kSpacing;
    auto* delegate = static_cast<TileDelegate*>(grid_->itemDelegate());
    // A new grid size makes the view lay out all its items, so it is set only when it differs.
    if (delegate->tile != QSize(tileW, tileH)) {
        delegate->tile = QSize(tileW, tileH);
        grid_->setGridSize(delegate->tile);
    }
}

// Crossing the wide limit changes the bouquet button, the view switch and the number of pages, so
// all of these are renewed. The tiles are rebuilt only when their column count changes, not at
// every step of a drag.
void TillCatalog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool nowWide = wide();
    if (nowWide != lastWide_) {
        lastWide_ = nowWide;
        rebuildChips();
        bouquetIcon_->setVisible(input_.bouquets && !nowWide);
        viewSwitch_->setVisible(nowWide);
        applyPage();
        showBody();
    }
    if (categoryColumns(width(), nowWide) != tileColumns_) rebuildTiles();
    relayoutGrid();
}

bool TillCatalog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed, not kept: the grid still handles its resize afterwards.
    if (watched == grid_ && event->type() == QEvent::Resize) relayoutGrid();
    // A mouse wheel over the chip row scrolls it sideways.
    if (watched == chipScroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = chipScroll_->horizontalScrollBar();
        // Turning the wheel down gives a negative delta and moves the chips towards the end: one
        // usual notch of -120 takes the bar from 0 to 120. The bar itself stops at its limits.
        bar->setValue(bar->value() - wheel->angleDelta().y());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace till
