/*
 * Shows the products in a phone layout or a desktop layout, each built when first needed, over one
 * shared ProductList. Input goes to that list, whose changed signal runs redraw(); redraw()
 * reloads the models of the layout named by desktop_ and sets its widgets from the list's state.
 * Code that writes the list's fields directly has to call redraw() itself. Rows are painted by
 * delegates, not built from widgets, so columnRects() is the common geometry for painting the
 * table, placing its heading and finding the clicked column. The on-sale values are asked for
 * after a paint that follows the making of the desktop page.
 */
#include "catalog/products_screen.h"

#include "catalog/catalog_ui.h"
#include "catalog/product_edit_screen.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/till_data.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/layout.h"
#include "kit/pager.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace catalog {

namespace {

using kit::palette::color;

constexpr int kCheckWidth = 44;
constexpr int kRowHeight = 56;
constexpr int kPad = 16;

// flex is the column's share of the free width; end puts the content at the reading end, which is
// the right in left-to-right and the left in right-to-left.
struct TableCol {
    const char* key;
    int flex;
    bool end;
};
// The order has to follow ProductTableModel::Column from name onwards: with the check box as cell
// 0, cell i is also model column i.
const TableCol kCols[] = {{"col_name", 6, false},  {"sk_sku", 2, false},  {"col_category", 2, false},
                          {"col_price", 2, true},  {"available", 2, true}, {"reserve", 2, true},
                          {"col_status", 2, true}};
// Has to equal the number of entries in kCols. As cell 0 is the check box, it is also the index of
// the last cell, the status, and tapTableRow() relies on that.
constexpr int kColCount = 7;

// The check box place and the seven columns of a row of this width.
QList<QRect> columnRects(const QRect& row, bool rtl)
{
    QList<QRect> out;
    // For a row 1000 wide, inner is 1000 - 32 - 44 = 924 and the gaps take 48. The remaining 876
    // is shared over 18 parts: 292 for the name and 97 for each other column, with 2 pixels left
    // over from rounding down.
    const int inner = row.width() - 2 * kPad - kCheckWidth;
    int total = 0;
    for (const TableCol& c : kCols) total += c.flex;
    const int gaps = 8 * (kColCount - 1);
    int x = row.left() + kPad;
    out.append(QRect(x, row.top(), kCheckWidth, row.height()));
    x += kCheckWidth;
    for (const TableCol& c : kCols) {
        // A row too narrow for the gaps gives empty cells instead of negative widths.
        const int w = std::max(0, (inner - gaps) * c.flex / total);
        out.append(QRect(x, row.top(), w, row.height()));
        x += w + 8;
    }
    // Mirrors each cell within the row: with a row from 0 to 999, the check cell at 16 to 59 moves
    // to 940 to 983, again 16 pixels from the edge.
    if (rtl)
        for (QRect& r : out) r.moveLeft(row.left() + row.right() - r.right());
    return out;
}

QFont textFont(int px, int weight = 400)
{
    QFont f = QApplication::font();
    // Sized in pixels because the rows and cells around the text are fixed in pixels too.
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Here, and in paintSwitch(), end means the right side of the cell whatever the reading direction,
// unlike in paintText(); that is why callers pass !rtl.
void paintPill(QPainter& p, const QRect& cell, const QString& text, kit::Tone tone, bool end)
{
    const kit::ToneColors c = kit::toneColors(tone);
    const QFont f = textFont(12, 600);
    const int w = std::min(cell.width(), QFontMetrics(f).horizontalAdvance(text) + 20);
    // The + 1 is there because QRect::right() is left + width - 1. A radius of 12 on a height of
    // 24 makes the ends fully round.
    const QRect box(end ? cell.right() - w + 1 : cell.left(), cell.center().y() - 12, w, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(c.background);
    p.drawRoundedRect(box, 12, 12);
    p.setFont(f);
    p.setPen(c.foreground);
    // The box is 20 wider than its text and the text may use all but 12 of it, so it is shortened
    // only when the cell has capped the box.
    kit::drawText(p, box, Qt::AlignCenter, QFontMetrics(f).elidedText(text, Qt::ElideRight, box.width() - 12));
}

void paintText(QPainter& p, const QRect& cell, const QString& text, const QColor& ink, bool end, const QFont& f,
               bool rtl)
{
    p.setFont(f);
    p.setPen(ink);
    // Absolute: the cells are already laid out for the reading direction.
    const Qt::Alignment h = end ? (rtl ? Qt::AlignLeft : Qt::AlignRight) : (rtl ? Qt::AlignRight : Qt::AlignLeft);
    kit::drawText(p, cell, int(h | Qt::AlignVCenter | Qt::AlignAbsolute),
                  QFontMetrics(f).elidedText(text, Qt::ElideRight, cell.width()));
}

void paintSwitch(QPainter& p, const QRect& cell, bool on, bool end)
{
    const QRect track(end ? cell.right() - 40 : cell.left(), cell.center().y() - 12, 40, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? color(kit::palette::accent) : QColor(0xD0, 0xD5, 0xDD));
    p.drawRoundedRect(track, 12, 12);
    p.setBrush(Qt::white);
    // The knob is on the right for "on" in both reading directions.
    p.drawEllipse(QRect(on ? track.right() - 21 : track.left() + 3, track.top() + 3, 18, 18));
}

void paintCheck(QPainter& p, const QRect& cell, bool on)
{
    // The offset of 4 has to match the one in TableHeader::resizeEvent(), or the heading's box and
    // the rows' boxes no longer line up.
    const QRect box(cell.left() + 4, cell.center().y() - 9, 18, 18);
    p.setPen(QPen(on ? color(kit::palette::accent) : QColor(0x98, 0xA2, 0xB3), 1.5));
    p.setBrush(on ? color(kit::palette::accent) : Qt::white);
    p.drawRoundedRect(box, 4, 4);
    if (on) {
        p.setPen(QPen(Qt::white, 2));
        p.drawPolyline(QPolygon({QPoint(box.left() + 4, box.center().y()), QPoint(box.left() + 8, box.bottom() - 4),
                                 QPoint(box.right() - 3, box.top() + 5)}));
    }
}

// The rows of the desktop table, painted.
class TableDelegate : public QStyledItemDelegate {
public:
    TableDelegate(ProductList* list, bool canEdit, QObject* parent)
        : QStyledItemDelegate(parent), list_(list), canEdit_(canEdit)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for its rows, so the pen, brush, font and render hint set here
        // must not leak into the next one.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool rtl = option.direction == Qt::RightToLeft;
        const bool selected = index.data(ProductTableModel::SelectedRole).toBool();
        const QRect row = option.rect;
        if (selected) {
            p->fillRect(row, color(kit::palette::selectionFill));
            p->setPen(QPen(color(kit::palette::accent), 1));
            p->setBrush(Qt::NoBrush);
            // An outline drawn with a 1-pixel pen reaches one pixel past the rectangle's width and
            // height, so it is shrunk to stay inside this row.
            p->drawRect(row.adjusted(0, 0, -1, -1));
        } else {
            p->fillRect(row, Qt::white);
            p->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), color(kit::palette::rowRule));
        }
        const QList<QRect> cells = columnRects(row, rtl);
        paintCheck(*p, cells[0], selected);
        const QAbstractItemModel* m = index.model();
        // The list view hands over an index of one column only; the texts of the others are
        // fetched from the model at the same row.
        const auto text = [&](int column) { return m->index(index.row(), column).data().toString(); };
        const bool onSale = index.data(ProductTableModel::OnSaleRole).toBool();
        const bool service = index.data(ProductTableModel::ServiceRole).toBool();
        // Name with its thumbnail.
        QRect nameCell = cells[1];
        const QString title = text(ProductTableModel::name);
        const QRect thumb(rtl ? nameCell.right() - 35 : nameCell.left(), nameCell.center().y() - 18, 36, 36);
        ui::paintThumb(*p, thumb, index.data(ProductTableModel::ImageRole).toString(), title, 8);
        // The name keeps what is left of its cell beside the thumbnail, with a gap between them.
        if (rtl)
            nameCell.setRight(thumb.left() - 10);
        else
            nameCell.setLeft(thumb.right() + 10);
        const QColor ink = color(kit::palette::ink);
        const QColor grey = color(kit::palette::muted);
        // A hidden product is told apart by its grey title.
        paintText(*p, nameCell, title, onSale ? ink : grey, false, textFont(14, 500), rtl);
        paintText(*p, cells[2], text(ProductTableModel::sku), ink, false, textFont(14), rtl);
        paintText(*p, cells[3], text(ProductTableModel::category), ink, false, textFont(14), rtl);
        paintText(*p, cells[4], text(ProductTableModel::price), ink, true, textFont(14, 600), rtl);
        // For a service the available and reserve cells stay blank.
        if (!service) {
            const double available = index.data(ProductTableModel::AvailableRole).toDouble();
            const QString shown = text(ProductTableModel::available);
            // 5 gives a warning pill, 0 or less a danger pill and 5.5 plain text. The phone list
            // goes by stock instead, with its limit at 3, so the two layouts may mark the same
            // product differently.
            if (available <= 5)
                paintPill(*p, cells[5], shown, available <= 0 ? kit::Tone::danger : kit::Tone::warning, !rtl);
            else
                paintText(*p, cells[5], shown, ink, true, textFont(14), rtl);
            paintText(*p, cells[6], text(ProductTableModel::reserve), ink, true, textFont(14), rtl);
        }
        // The switch is painted only where a click on it works; other users get the state as a
        // pill.
        if (canEdit_)
            paintSwitch(*p, cells[7], onSale, !rtl);
        else
            paintPill(*p, cells[7], core::tr(onSale ? QStringLiteral("sk_active") : QStringLiteral("sk_hidden")),
                      onSale ? kit::Tone::success : kit::Tone::neutral, !rtl);
        p->restore();
    }

private:
    ProductList* list_;
    bool canEdit_;
};

// The heading row of the desktop table: the page's check box and the labels.
class TableHeader : public QWidget {
public:
    TableHeader(QCheckBox* check, QListView* view, QWidget* parent = nullptr) : QWidget(parent), check_(check), view_(view)
    {
        // The header becomes the check box's parent, so it positions the box and deletes it with
        // itself.
        check_->setParent(this);
        setFixedHeight(44);
    }

protected:
    // The width the rows get: the view's, less its scroll bar.
    QRect rowRect() const
    {
        // The rows are narrower than the header while the scroll bar shows. Without taking the bar
        // off, the labels would drift away from their columns; in right-to-left the bar is on the
        // left.
        QRect r = rect();
        const int bar = view_ && view_->verticalScrollBar()->isVisible() ? view_->verticalScrollBar()->width() : 0;
        if (layoutDirection() == Qt::RightToLeft)
            r.setLeft(bar);
        else
            r.setWidth(width() - bar);
        return r;
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Listens to the table's scroll bar: its coming or going changes the row width although
        // the header keeps its own size, so no resize event would arrive here.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            // A null event is fine only as long as resizeEvent() ignores its argument.
            resizeEvent(nullptr);
            update();
        }
        // The scroll bar still has to handle the event itself.
        return false;
    }
    void resizeEvent(QResizeEvent*) override
    {
        const QRect cell = columnRects(rowRect(), layoutDirection() == Qt::RightToLeft)[0];
        check_->move(cell.left() + 4, cell.center().y() - check_->sizeHint().height() / 2);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), color(kit::palette::headerFill));
        p.fillRect(QRect(0, height() - 1, width(), 1), color(kit::palette::line));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QList<QRect> cells = columnRects(rowRect(), rtl);
        // Cell 0 belongs to the check box, hence the shift by one.
        for (int i = 0; i < kColCount; ++i)
            paintText(p, cells[i + 1], core::tr(QString::fromLatin1(kCols[i].key)), color(kit::palette::muted),
                      kCols[i].end, textFont(12, 600), rtl);
    }

private:
    QCheckBox* check_;
    // Becomes null if the view is destroyed before the header, and rowRect() then counts no scroll
    // bar.
    QPointer<QListView> view_;
};

// A phone row: thumbnail, title, subtitle, price and stock.
class PhoneDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), 68};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool rtl = option.direction == Qt::RightToLeft;
        QRect r = option.rect.adjusted(16, 0, -16, 0);
        p->fillRect(option.rect, Qt::white);
        p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                    color(kit::palette::rowRule));
        const QString image = index.data(ProductRowsModel::ImageRole).toString();
        const QString title = index.data(ProductRowsModel::TitleRole).toString();
        // Without an image no room is kept for one, and the text starts at the edge.
        if (!image.isEmpty()) {
            const QRect thumb(rtl ? r.right() - 43 : r.left(), r.center().y() - 22, 44, 44);
            ui::paintThumb(*p, thumb, image, title, 8);
            if (rtl)
                r.setRight(thumb.left() - 12);
            else
                r.setLeft(thumb.right() + 12);
        }
        const QString price = index.data(ProductRowsModel::PriceRole).toString();
        const QString stock = index.data(ProductRowsModel::StockTextRole).toString();
        const QFont priceFont = textFont(15, 700);
        // Whole pixels rounded up: an amount is never cut.
        const int endWidth = int(std::ceil(std::max(QFontMetricsF(priceFont).horizontalAdvance(price),
                                                    QFontMetricsF(textFont(13)).horizontalAdvance(stock))));
        // Price and stock share one column as wide as the longer of them, and title and subtitle
        // get the rest. In a row 360 wide without a picture, r runs from 16 to 343; an end width
        // of 60 takes 284 to 343 and the text ends at 272.
        QRect end = rtl ? QRect(r.left(), r.top(), endWidth, r.height()) : QRect(r.right() - endWidth + 1, r.top(), endWidth, r.height());
        QRect text = r;
        if (rtl)
            text.setLeft(end.right() + 12);
        else
            text.setRight(end.left() - 12);
        paintText(*p, QRect(text.left(), r.top() + 12, text.width(), 22), title, color(kit::palette::ink), false,
                  textFont(15, 600), rtl);
        paintText(*p, QRect(text.left(), r.top() + 36, text.width(), 20), index.data(ProductRowsModel::SubtitleRole).toString(),
                  color(kit::palette::muted), false, textFont(13), rtl);
        paintText(*p, QRect(end.left(), r.top() + 12, end.width(), 22), price, color(kit::palette::ink), true,
                  priceFont, rtl);
        const QVariant tone = index.data(ProductRowsModel::StockToneRole);
        // A service has no tone, so its second line at the end stays empty.
        if (tone.isValid()) {
            const QColor c = tone.toInt() == 2 ? QColor(0xB4, 0x23, 0x18) : tone.toInt() == 1 ? QColor(0xB5, 0x47, 0x08)
                                                                                            : color(kit::palette::muted);
            paintText(*p, QRect(end.left(), r.top() + 36, end.width(), 20), stock, c, true, textFont(13), rtl);
        }
        p->restore();
    }
};

// A grid card: picture, title, price and what is available.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The card of 220 by 230 plus the 6 pixels on each side that paint() leaves around it; the two
    // have to change together.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {232, 242}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect card = QRect(option.rect.topLeft() + QPoint(6, 6), QSize(220, 230));
        p->setPen(QPen(color(kit::palette::line), 1));
        p->setBrush(Qt::white);
        // The inset of half a pixel puts the 1-pixel border on whole pixels, so antialiasing does
        // not smear it over two.
        p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QString title = index.data(ProductRowsModel::TitleRole).toString();
        ui::paintThumb(*p, QRect(card.left() + 12, card.top() + 12, card.width() - 24, 128),
                       index.data(ProductRowsModel::ImageRole).toString(), title, 8);
        // The picture ends 140 below the card's top; the three lines start at 148, 172 and 196,
        // and the last ends at 218 of 230.
        const QRect text(card.left() + 12, card.top() + 148, card.width() - 24, 22);
        paintText(*p, text, title, color(kit::palette::ink), false, textFont(14, 600), rtl);
        paintText(*p, text.translated(0, 24), index.data(ProductRowsModel::PriceRole).toString(),
                  color(kit::palette::ink), false, textFont(15, 700), rtl);
        paintText(*p, text.translated(0, 48), index.data(ProductRowsModel::AvailableTextRole).toString(),
                  color(kit::palette::muted), false, textFont(13), rtl);
        p->restore();
    }
};

QListView* makeListView()
{
    auto* view = new QListView;
    view->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one item for all of them, so a delegate used here has to give the same
    // size for each row.
    view->setUniformItemSizes(true);
    // The selection is kept by product in ProductList::selectedIds and painted from there; the
    // view's own would be a second, conflicting one.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setMouseTracking(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

QString stockLabel(StockFilter f) { return core::tr(stockFilterLabelKey(f)); }

}  // namespace

ProductsScreen::ProductsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("productsScreen"));
    list_ = new ProductList(this);
    tableModel_ = new ProductTableModel(list_, this);
    // The phone list takes all rows that pass. The grid's model asks for the current page instead,
    // which is also all rows while the grid view is on.
    phoneModel_ = new ProductRowsModel(list_, false, this);
    gridModel_ = new ProductRowsModel(list_, true, this);
    // Read once: the buttons and the table's delegate are made according to it.
    canEdit_ = core::Session::instance().can(QStringLiteral("products"));
    openEditor = [this](std::optional<QString> id) {
        auto* page = new ProductEditScreen(id);
        // desktop_ is read at each call, so the editor's width follows the layout in use at that
        // moment.
        auto push = kit::AppRoute::push(this, page, desktop_ ? kit::AppRoute::unlimited : kit::AppRoute::formWidth);
        Q_UNUSED(push);
    };

    stack_ = new QStackedWidget(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(stack_);

    connect(list_, &ProductList::changed, this, &ProductsScreen::redraw);
    // The rows are positions in the store's items, so they have to be worked out again whenever
    // the store changes.
    connect(&core::Store::instance(), &core::Store::changed, this, [this] { list_->refresh(); });
    // The till data's figures (held and in bouquets) are read while painting:
    // the rows are worked out again only when they changed.
    tillReserved_ = core::TillData::instance().reserved();
    tillInBouquets_ = core::TillData::instance().byVariant();
    connect(&core::TillData::instance(), &core::TillData::changed, this, [this] {
        const core::TillData& till = core::TillData::instance();
        if (till.reserved() == tillReserved_ && till.byVariant() == tillInBouquets_) return;
        tillReserved_ = till.reserved();
        tillInBouquets_ = till.byVariant();
        list_->refresh();
    });
    connect(&ui::ThumbCache::instance(), &ui::ThumbCache::loaded, this, [this] {
        // A loaded picture changes no row, so repainting is enough. Views of a layout that has not
        // been built yet are null.
        for (QListView* v : {phoneList_, table_, grid_})
            if (v) v->viewport()->update();
    });
    // Not waited for. It starts after the connection above is in place, so a change it signals is
    // not missed.
    auto refresh = core::TillData::instance().refresh();
    Q_UNUSED(refresh);
    // Comes last because it needs the models, the stack and the connection to redraw().
    chooseLayout();
}

QLineEdit* ProductsScreen::searchField() const { return desktop_ ? desktopSearch_ : phoneSearch_; }

QLabel* ProductsScreen::emptyLabel() const { return desktop_ ? desktopEmpty_ : phoneEmpty_; }

QWidget* ProductsScreen::addButton() const { return desktop_ ? addButton_ : phoneFab_; }

void ProductsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cheap to call on each resize, since chooseLayout() returns early when the layout stays the
    // same.
    chooseLayout();
}

void ProductsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    chooseLayout();
}

void ProductsScreen::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!activePending_) return;
    // Cleared before the load is scheduled, so further paints do not start another.
    activePending_ = false;
    // Leaves the paint event before the load begins; with this as its context, the call is dropped
    // if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        auto load = list_->loadActive();
        Q_UNUSED(load);
    });
}

void ProductsScreen::chooseLayout()
{
    const bool wide = kit::isPc(this);
    // A page just made holds no rows yet, even when the stack made it the
    // current one by itself (the first page added).
    bool made = false;
    // A layout once built is kept, so going back to it costs no rebuilding.
    if (wide && !desktopPage_) {
        desktopPage_ = buildDesktop();
        stack_->addWidget(desktopPage_);
        made = true;
        // The on-sale values (every product of the shop, page by page) are
        // asked for once the rows are on screen.
        activePending_ = true;
        // Makes sure there is a paint event after the flag is set, as that is what starts the
        // load.
        update();
    }
    if (!wide && !phone_) {
        phone_ = buildPhone();
        stack_->addWidget(phone_);
        made = true;
    }
    if (!made && wide == desktop_ && stack_->currentWidget() == (wide ? desktopPage_ : phone_)) return;
    // Set before the list is touched: the list's changed signal runs redraw() at once, and
    // redraw() fills only the layout this flag names.
    desktop_ = wide;
    stack_->setCurrentWidget(wide ? desktopPage_ : phone_);
    // The rows are worked out for the layout; a page just made for the
    // layout the list has already gets them worked out too.
    if (list_->desktop != wide) list_->setDesktop(wide);
    else if (made) list_->refresh();
    // The two layouts share one query; each field shows it.
    for (QLineEdit* field : {phoneSearch_, desktopSearch_})
        if (field && field->text() != list_->query) {
            // Otherwise setting the text would look like typing, and setQuery() would send the
            // user back to the first page.
            const QSignalBlocker block(field);
            field->setText(list_->query);
        }
    // Needed even when the list was not refreshed above, as the page now shown may hold older
    // rows.
    redraw();
}

QWidget* ProductsScreen::buildPhone()
{
    // Made without a parent; the stack takes it over in chooseLayout().
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("productsPhone"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(10);
    phoneSearch_ = ui::lineEdit(list_->query, core::tr(QStringLiteral("search")));
    phoneSearch_->setObjectName(QStringLiteral("phoneSearch"));
    // Connected once the initial text is in, so building the page does not run the query again.
    connect(phoneSearch_, &QLineEdit::textChanged, this, [this](const QString& t) { list_->setQuery(t); });
    col->addWidget(phoneSearch_);
    QList<kit::FilterChips::Item> chips;
    // The filter travels as an int in the chip's value: the callback casts it back, and redraw()
    // selects the chip by the same number.
    for (StockFilter f : {StockFilter::all, StockFilter::low, StockFilter::out})
        chips.append({QVariant(int(f)), stockLabel(f), std::nullopt});
    chips_ = new kit::FilterChips(chips, QVariant(int(list_->filter)), [this](const QVariant& v) {
        list_->setFilter(StockFilter(v.toInt()));
    });
    col->addWidget(chips_);
    phoneList_ = makeListView();
    phoneList_->setObjectName(QStringLiteral("phoneList"));
    phoneList_->setModel(phoneModel_);
    phoneList_->setItemDelegate(new PhoneDelegate(phoneList_));
    connect(phoneList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Without the right to edit, a tap on a row does nothing.
        if (canEdit_) openEditor(index.data(ProductRowsModel::ProductIdRole).toString());
    });
    col->addWidget(phoneList_, 1);
    phoneEmpty_ = ui::muted(QString());
    phoneEmpty_->setAlignment(Qt::AlignCenter);
    // The label and the list have the same stretch; redraw() shows one of them and it fills the
    // space.
    col->addWidget(phoneEmpty_, 1);
    if (canEdit_) phoneFab_ = ui::floatingAddButton(page, [this] { openEditor(std::nullopt); });
    return page;
}

QWidget* ProductsScreen::buildDesktop()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("productsDesktop"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 16, 24, 8);
    col->setSpacing(12);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    auto* search = new kit::ToolbarSearch(core::tr(QStringLiteral("search")), [this](const QString& t) {
        // A report of unchanged text is ignored, as setQuery() would reset the page for nothing.
        if (t != list_->query) list_->setQuery(t);
    });
    search->setObjectName(QStringLiteral("desktopSearch"));
    desktopSearch_ = search;
    toolbar->addWidget(search, 1);

    // An invalid value stands for no category filter; the callback turns it into none, and a name
    // into a filter.
    QList<kit::ToolbarDropdown::Item> categories{{QVariant(), core::tr(QStringLiteral("all"))}};
    for (const QString& name : categoryNames(list_->items())) categories.append({name, name});
    // The heading text starts empty because redraw() writes it together with the current choice.
    categoryDrop_ = new kit::ToolbarDropdown(QString(), categories, [this](const QVariant& v) {
        list_->setCategory(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    toolbar->addWidget(categoryDrop_);
    QList<kit::ToolbarDropdown::Item> stocks;
    for (StockFilter f : {StockFilter::all, StockFilter::low, StockFilter::out}) stocks.append({int(f), stockLabel(f)});
    stockDrop_ = new kit::ToolbarDropdown(QString(), stocks, [this](const QVariant& v) { list_->setFilter(StockFilter(v.toInt())); });
    toolbar->addWidget(stockDrop_);
    // Three states: invalid for all, true and false. The callback has to test isValid() first,
    // since toBool() alone would turn "all" into "hidden".
    const QList<kit::ToolbarDropdown::Item> statuses{{QVariant(), core::tr(QStringLiteral("all"))},
                                                       {true, core::tr(QStringLiteral("sk_active"))},
                                                       {false, core::tr(QStringLiteral("sk_hidden"))}};
    statusDrop_ = new kit::ToolbarDropdown(QString(), statuses, [this](const QVariant& v) {
        list_->setStatus(v.isValid() ? std::optional<bool>(v.toBool()) : std::nullopt);
    });
    toolbar->addWidget(statusDrop_);
    viewSwitch_ = new kit::ViewSwitch(list_->gridView, [this](bool grid) {
        // The rows that pass do not depend on the view, so redrawing is enough; pageRows() gives
        // all rows or one page accordingly.
        list_->gridView = grid;
        redraw();
    });
    toolbar->addWidget(viewSwitch_);
    if (canEdit_) {
        auto* add = kit::toolbarPrimary(core::tr(QStringLiteral("product_btn")), [this] { openEditor(std::nullopt); });
        add->setObjectName(QStringLiteral("addProduct"));
        addButton_ = add;
        toolbar->addWidget(add);
    }
    col->addLayout(toolbar);

    selectionBar_ = new QWidget;
    selectionBar_->setObjectName(QStringLiteral("selectionBar"));
    auto* bar = new QHBoxLayout(selectionBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    selectionLabel_ = ui::plain(QString());
    bar->addWidget(selectionLabel_);
    bar->addStretch(1);
    // Showing and hiding products needs the right to change them.
    QWidget* showButton = nullptr;
    QWidget* hideButton = nullptr;
    if (canEdit_) {
        showButton = kit::toolbarOutlined(core::tr(QStringLiteral("sk_show")), [this] {
            // Acts on the whole selection, including products on other pages or filtered out
            // since. The ids are copied, so a later change of the selection does not affect the
            // requests.
            setActive(QStringList(list_->selectedIds.begin(), list_->selectedIds.end()), true);
        });
        showButton->setObjectName(QStringLiteral("showSelected"));
        hideButton = kit::toolbarOutlined(core::tr(QStringLiteral("sk_hide")), [this] {
            setActive(QStringList(list_->selectedIds.begin(), list_->selectedIds.end()), false);
        });
        hideButton->setObjectName(QStringLiteral("hideSelected"));
    }
    auto* clear = kit::toolbarOutlined(QString(), [this] {
        // Changes the set directly, without a signal from the list, hence the redraw by hand.
        list_->selectedIds.clear();
        redraw();
    }, ui::glyph::close);
    clear->setObjectName(QStringLiteral("clearSelection"));
    if (showButton) bar->addWidget(showButton);
    if (hideButton) bar->addWidget(hideButton);
    bar->addWidget(clear);
    col->addWidget(selectionBar_);

    tableBox_ = new QWidget;
    auto* tableCol = new QVBoxLayout(tableBox_);
    tableCol->setContentsMargins(0, 0, 0, 0);
    tableCol->setSpacing(0);
    headerCheck_ = new QCheckBox;
    headerCheck_->setObjectName(QStringLiteral("pageCheck"));
    // clicked comes only from the user. With toggled, the setChecked() in redraw() would feed back
    // into the selection.
    connect(headerCheck_, &QCheckBox::clicked, this, [this](bool on) { list_->setPageSelected(on); });
    table_ = makeListView();
    auto* header = new TableHeader(headerCheck_, table_);
    tableCol->addWidget(header);
    // Reports the scroll bar's Show and Hide events to the header, which then lines its labels up
    // again.
    table_->verticalScrollBar()->installEventFilter(header);
    table_->setObjectName(QStringLiteral("productTable"));
    table_->setModel(tableModel_);
    table_->setItemDelegate(new TableDelegate(list_, canEdit_, table_));
    connect(table_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The clicked signal carries no position, so the cursor's is taken and mapped to the
        // viewport, the coordinates visualRect() uses.
        const QPoint at = table_->viewport()->mapFromGlobal(QCursor::pos());
        const QList<QRect> cells = columnRects(table_->visualRect(index), layoutDirection() == Qt::RightToLeft);
        // A click in a gap or in the side padding hits no cell and counts as one on the name,
        // which opens the editor.
        int column = 1;
        for (int i = 0; i < cells.size(); ++i)
            if (cells[i].contains(at)) column = i;
        tapTableRow(index.row(), column);
    });
    tableCol->addWidget(table_, 1);
    auto* tablePanel = new kit::Panel(tableBox_);
    // From here on the member means the panel around the table, so redraw() hides the frame
    // together with its content.
    tableBox_ = tablePanel;
    col->addWidget(tablePanel, 1);

    grid_ = makeListView();
    grid_->setObjectName(QStringLiteral("productGrid"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    // In icon mode a list view would otherwise let the user drag items around.
    grid_->setMovement(QListView::Static);
    // The space between cards is already part of the delegate's size.
    grid_->setSpacing(0);
    grid_->setModel(gridModel_);
    grid_->setItemDelegate(new GridDelegate(grid_));
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (canEdit_) openEditor(index.data(ProductRowsModel::ProductIdRole).toString());
    });
    col->addWidget(grid_, 1);

    desktopEmpty_ = ui::muted(QString());
    desktopEmpty_->setAlignment(Qt::AlignCenter);
    col->addWidget(desktopEmpty_, 1);

    // The label and page numbers are placeholders until redraw() sets them; pages count from 0, as
    // in the list.
    pager_ = new kit::PagerFooter(QString(), 0, 1, [this](int page) { list_->setPage(page); });
    col->addWidget(pager_);
    return page;
}

void ProductsScreen::tapTableRow(int row, int column)
{
    const int position = tableModel_->positionAt(row);
    // A row outside the model's current rows gives -1.
    if (position < 0) return;
    const core::Item& item = list_->itemAt(position);
    // Handled before the check for the right to edit, so ticking rows works for everyone.
    if (column == 0) {
        list_->setSelected(item.productId, !list_->selectedIds.contains(item.productId));
        return;
    }
    if (!canEdit_) return;
    if (column == kColCount) {
        // The default of true matches what the row shows for a product of unknown state, so the
        // first click hides it.
        setActive({item.productId}, !list_->activeById.value(item.productId, true));
        return;
    }
    openEditor(item.productId);
}

void ProductsScreen::setActive(QStringList ids, bool value)
{
    if (!canEdit_ || ids.isEmpty()) return;
    QPointer<ProductsScreen> self(this);
    // Everything is passed as a parameter, not captured: the lambda object is gone after this
    // statement, while the coroutine keeps its own copies of the parameters until it ends.
    [](QPointer<ProductsScreen> self, QStringList ids, bool value) -> QCoro::Task<> {
        auto task = self->list_->setActive(ids, value);
        const std::optional<QString> error = co_await task;
        // The screen may have been closed while the requests ran; then there is nowhere to show
        // the message.
        if (self && error) ui::showError(self, *error);
    }(self, ids, value);
}

void ProductsScreen::redraw()
{
    // Tells an empty catalog from filters that let nothing through.
    const bool storeHasItems = !list_->items().isEmpty();
    const QString emptyText = core::tr(storeHasItems ? QStringLiteral("not_found") : QStringLiteral("no_products"));
    const bool empty = list_->rows().isEmpty();
    // Only the layout in use is brought up to date; the other one catches up when chooseLayout()
    // switches to it.
    if (phone_ && !desktop_) {
        phoneModel_->reload();
        phoneList_->setVisible(!empty);
        phoneEmpty_->setVisible(empty);
        phoneEmpty_->setText(emptyText);
        if (chips_) chips_->setSelected(int(list_->filter));
    }
    if (desktopPage_ && desktop_) {
        categoryDrop_->label()->setText(core::tr(QStringLiteral("sk_category_is"))
                                            .replace(QStringLiteral("{v}"), list_->categoryFilter.value_or(core::tr(QStringLiteral("all")))));
        stockDrop_->label()->setText(core::tr(QStringLiteral("sk_stock_is")).replace(QStringLiteral("{v}"), stockLabel(list_->filter)));
        const QString status = !list_->statusFilter ? core::tr(QStringLiteral("all"))
            : *list_->statusFilter                 ? core::tr(QStringLiteral("sk_active"))
                                                   : core::tr(QStringLiteral("sk_hidden"));
        statusDrop_->label()->setText(core::tr(QStringLiteral("sk_status_is")).replace(QStringLiteral("{v}"), status));
        // The new texts may need another width, so the toolbar has to measure the dropdowns again.
        for (auto* d : {categoryDrop_, stockDrop_, statusDrop_}) d->updateGeometry();
        viewSwitch_->setGrid(list_->gridView);
        selectionBar_->setVisible(!list_->selectedIds.isEmpty());
        selectionLabel_->setText(core::tr(QStringLiteral("sk_selected_n")).replace(QStringLiteral("{n}"), QString::number(list_->selectedIds.size())));
        tableModel_->reload();
        gridModel_->reload();
        headerCheck_->setChecked(list_->pageAllSelected());
        const bool grid = list_->gridView;
        // One of the table, the grid and the empty text is visible at a time.
        tableBox_->setVisible(!empty && !grid);
        grid_->setVisible(!empty && grid);
        desktopEmpty_->setVisible(empty);
        desktopEmpty_->setText(emptyText);
        // Counts the rows of all pages; a product with several rows counts several times.
        pager_->setLabel(core::tr(QStringLiteral("sk_products_count")).replace(QStringLiteral("{n}"), QString::number(list_->rows().size())));
        // The grid shows all rows at once, which the pager gets as page 0 of 1.
        pager_->setPage(grid ? 0 : list_->page(), grid ? 1 : list_->pageCount());
    }
}

}  // namespace catalog
