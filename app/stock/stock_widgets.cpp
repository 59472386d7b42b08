/*
 * Paints and lays out the shared parts of the stock screens: a paged row list, its empty states, a
 * titled page, toolbar chips, form fields and lazily grown tables. Rows go from a plain list in
 * the model to the delegate, which reads them whole and not through item roles, so measuring and
 * painting must use the same line heights and padding. Scroll bar signals drive the paging: the
 * list view reports that its end is near, and the growth helper collects such signals into one
 * queued call. Widgets here hold only display state; taps, presses and further rows are left to
 * callbacks and signals.
 */
#include "stock/stock_widgets.h"

#include "kit/button.h"
#include "kit/number_field.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/chip.h"
#include "kit/toolbar.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "kit/navigator.h"

#include <algorithm>

namespace stock {

namespace {

// Shared by sizeHint and paint: a change here alters the height asked for and the place of the
// text together, which keeps the lines inside the row.
constexpr int kPadX = 16;
constexpr int kLineTitle = 22;
constexpr int kLineSub = 18;
constexpr int kPadY = 10;

QFont titleFont() { return kit::textFont(16, 500); }
QFont subFont() { return kit::textFont(14); }

}  // namespace

// ---- RowsModel ------------------------------------------------------------------

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ListRow& r = rows_.at(index.row());
    // Roles serve tooltips and accessibility only; subtitle, trailing text and colours reach the
    // delegate through row().
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r.title;
    if (role == Qt::ToolTipRole) return r.title;
    return {};
}

Qt::ItemFlags RowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // An untappable row stays enabled, so a click on it can still reach the view's handler, which
    // checks tappable itself.
    return rows_.at(index.row()).tappable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

void RowsModel::setRows(const QList<ListRow>& rows)
{
    // Views drop the indexes they hold on a reset, which suits a replaced list; for a further page
    // appendRows leaves the existing rows valid.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

void RowsModel::appendRows(const QList<ListRow>& rows)
{
    // With nothing to add, the range below would end before it starts (30 to 29 on a list of 30),
    // which beginInsertRows does not accept.
    if (rows.isEmpty()) return;
    // Both ends are inclusive and counted before the rows go in: 30 more rows on a list of 30 are
    // announced as 30 to 59.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + rows.size() - 1));
    rows_ += rows;
    endInsertRows();
}

// ---- RowsDelegate -----------------------------------------------------------------

QSize RowsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked, so the delegate works only directly on a RowsModel; a proxy model
    // between them would break it.
    const auto* model = static_cast<const RowsModel*>(index.model());
    const ListRow& r = model->row(index.row());
    const int lines = int(r.subtitle.size());
    const int right = r.trailingSub.isEmpty() ? kLineTitle : kLineTitle + kLineSub;
    const int left = kLineTitle + lines * kLineSub;
    // The taller column decides, with 56 as the least height. Two grey lines give 22 + 36 + 20 =
    // 78; a title alone gives 42 and is raised to 56.
    return QSize(option.rect.width(), qMax(56, qMax(left, right) + 2 * kPadY));
}

// Paints the end column first, because its measured width decides how much room the title and grey
// lines get before they are elided.
void RowsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const RowsModel*>(index.model());
    const ListRow& r = model->row(index.row());
    const QRect box = option.rect;
    const bool rtl = option.direction == Qt::RightToLeft;
    // The view uses one painter for its rows, so the font, pen and render hint set here are put
    // back by restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if ((option.state & QStyle::State_MouseOver) && r.tappable)
        p->fillRect(box, kit::palette::color(kit::palette::headerFill));
    // The rule below.
    p->setPen(QPen(kit::palette::color(kit::palette::rowRule), 1));
    p->drawLine(box.bottomLeft(), box.bottomRight());

    // The end column: the trailing text (or pill) and the line under it.
    int endWidth = 0;
    const QFont trailFont = kit::moneyFont(16, r.trailingWeight);
    const QFont trailSubFont = kit::moneyFont(13, 600);
    const int contentH = r.trailingSub.isEmpty() ? kLineTitle : kLineTitle + kLineSub;
    // Centres the end column by itself: in a row 78 high, two trailing lines take 40 and start 19
    // below the top.
    int y = box.top() + (box.height() - contentH) / 2;
    if (!r.trailing.isEmpty()) {
        // A pill stands alone in the middle of the row: trailingSub is not painted beside it, and
        // endWidth is the pill's own width.
        if (r.pill) {
            const kit::ToneColors tone = kit::toneColors(*r.pill);
            const QFont pf = kit::textFont(12, 600);
            const int w = QFontMetrics(pf).horizontalAdvance(r.trailing) + 20;
            const QRect pr(rtl ? box.left() + kPadX : box.right() - kPadX - w, box.top() + (box.height() - 24) / 2, w, 24);
            QPainterPath path;
            path.addRoundedRect(QRectF(pr), 12, 12);
            p->fillPath(path, tone.background);
            p->setFont(pf);
            p->setPen(tone.foreground);
            kit::drawText(*p, pr, Qt::AlignCenter, r.trailing);
            endWidth = w;
        } else {
            const QFontMetrics fm(trailFont);
            endWidth = fm.horizontalAdvance(r.trailing);
            p->setFont(trailFont);
            p->setPen(r.trailingColor.isValid() ? r.trailingColor : kit::palette::color(kit::palette::ink));
            const QRect tr(box.left() + kPadX, y, box.width() - 2 * kPadX, kLineTitle);
            // The box spans the row between its paddings and the alignment moves the text to the
            // end. The side is already chosen from rtl, so AlignAbsolute keeps Qt from mirroring
            // it a second time.
            kit::drawText(*p, tr, int(Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute), r.trailing);
            if (!r.trailingSub.isEmpty()) {
                p->setFont(trailSubFont);
                p->setPen(r.trailingSubColor.isValid() ? r.trailingSubColor : kit::palette::color(kit::palette::muted));
                const QRect sr(box.left() + kPadX, y + kLineTitle, box.width() - 2 * kPadX, kLineSub);
                kit::drawText(*p, sr, int(Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute),
                              r.trailingSub);
                // The wider of the two lines sets the room kept free, so the title runs under
                // neither.
                endWidth = qMax(endWidth, QFontMetrics(trailSubFont).horizontalAdvance(r.trailingSub));
            }
        }
    }

    // The start column: the title and the grey lines.
    const int gap = endWidth > 0 ? endWidth + 16 : 0;
    const int leftH = kLineTitle + int(r.subtitle.size()) * kLineSub;
    y = box.top() + (box.height() - leftH) / 2;
    // In a row 360 wide with trailing text of 60, the gap is 76 and 360 - 32 - 76 = 252 is left. A
    // row too narrow for both gives 0, not a negative width.
    const int textW = qMax(0, box.width() - 2 * kPadX - gap);
    // QRect::right() is left + width - 1, hence the + 1: with the numbers above the text starts at
    // 359 - 16 - 252 + 1 = 92 and ends 16 short of the edge.
    const int textX = rtl ? box.right() - kPadX - textW + 1 : box.left() + kPadX;
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p->setFont(titleFont());
    p->setPen(kit::palette::color(kit::palette::ink));
    kit::drawText(*p, QRect(textX, y, textW, kLineTitle), int(align),
                  QFontMetrics(titleFont()).elidedText(r.title, Qt::ElideRight, textW));
    p->setFont(subFont());
    p->setPen(kit::palette::color(kit::palette::muted));
    y += kLineTitle;
    for (const QString& line : r.subtitle) {
        kit::drawText(*p, QRect(textX, y, textW, kLineSub), int(align),
                      QFontMetrics(subFont()).elidedText(line, Qt::ElideRight, textW));
        y += kLineSub;
    }
    p->restore();
}

// ---- RowsView ---------------------------------------------------------------------

RowsView::RowsView(QWidget* parent) : QListView(parent), model_(new RowsModel(this))
{
    setModel(model_);
    setItemDelegate(new RowsDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the scroll bar count pixels; per item, remainingBelow() would return a number of rows
    // and the limit in checkEnd() would mean something else.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    // Row heights differ with the number of grey lines, so the view must ask sizeHint for them and
    // not reuse the first one.
    setUniformItemSizes(false);
    kit::makeTransparent(this);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        // onTap is looked up at the click, so it may be set after construction or left empty.
        if (index.isValid() && model_->row(index.row()).tappable && onTap) onTap(index.row());
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkEnd(); });
    // A range change matters without any scrolling: rows that do not fill the view leave the bar
    // at 0, and this is what then asks for more.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkEnd(); });
}

int RowsView::remainingBelow() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

void RowsView::checkEnd()
{
    // With a maximum of 1200, a value of 850 leaves 350 and emits, while 800 leaves exactly 400
    // and does not. It emits again on further changes below the limit, so a receiver must cope
    // with repeats while a page is loading. An empty list stays quiet.
    if (model_->rowCount() > 0 && remainingBelow() < 400) Q_EMIT nearEnd();
}

// ---- ListState --------------------------------------------------------------------

ListState::ListState(QWidget* list, QWidget* parent) : QWidget(parent), list_(list)
{
    stack_ = new QStackedLayout(this);
    // The order of adding fixes the indexes used by show(), showsList() and showsSpinner(): 0 the
    // list, 1 the spinner, 2 the text.
    stack_->addWidget(list);
    auto* spinBox = new QWidget;
    auto* spinLayout = new QVBoxLayout(spinBox);
    spinner_ = new kit::Spinner(kit::palette::color(kit::palette::accent), 32, 3);
    spinLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    stack_->addWidget(spinBox);
    auto* textBox = new QWidget;
    auto* textLayout = new QVBoxLayout(textBox);
    textLayout->setContentsMargins(24, 24, 24, 24);
    text_ = kit::plainLabel(QString(), kit::TextRole::bodyMedium);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    kit::applyTextStyle(text_, kit::textStyle(kit::TextRole::bodyMedium).withColor(kit::palette::color(kit::palette::muted)));
    textLayout->addWidget(text_, 0, Qt::AlignCenter);
    stack_->addWidget(textBox);
}

void ListState::show(bool empty, bool loading, const QString& text)
{
    // Rows win over loading, so fetching a further page does not replace the list with the
    // spinner. The text is set only when it is the page shown.
    if (!empty) stack_->setCurrentIndex(0);
    else if (loading) stack_->setCurrentIndex(1);
    else {
        text_->setText(text);
        stack_->setCurrentIndex(2);
    }
}

bool ListState::showsList() const { return stack_->currentIndex() == 0; }
bool ListState::showsSpinner() const { return stack_->currentIndex() == 1; }

// ---- TitledPage -------------------------------------------------------------------

TitledPage::TitledPage(const QString& title, QWidget* body, QWidget* parent) : QWidget(parent), body_(body)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::page));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    bar->setAutoFillBackground(true);
    QPalette barPal = bar->palette();
    barPal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(barPal);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto* backButton = new QToolButton;
    backButton->setObjectName(QStringLiteral("stockPageBack"));
    backButton->setIcon(kit::icon(glyph::back, 22));
    backButton->setIconSize(QSize(22, 22));
    backButton->setAutoRaise(true);
    backButton->setCursor(Qt::PointingHandCursor);
    backButton->setAccessibleName(QStringLiteral("back"));
    connect(backButton, &QToolButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    row->addWidget(backButton);
    auto* heading = kit::plainLabel(title, kit::TextRole::titleLarge);
    row->addWidget(heading, 1);
    column->addWidget(bar);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    // The layout makes the body a child of this page, so it is destroyed with it; the stretch
    // gives it the height left under the bar.
    column->addWidget(body, 1);
}

QWidget* sidewaysStrip(kit::FilterChips* chips, int margin)
{
    int width = 0, height = 0;
    // Adds up the chips' own widths with 8 between neighbours: chips of 60, 80 and 70 give 226.
    // This is measured once, so chips changed later do not resize the strip.
    for (int i = 0; i < chips->chipCount(); ++i) {
        const QSize hint = chips->chip(i)->sizeHint();
        width += hint.width() + (i > 0 ? 8 : 0);
        height = qMax(height, hint.height());
    }
    chips->setFixedSize(width + 2, height);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(margin, 0, margin, 0);
    row->addWidget(chips);
    row->addStretch(1);
    auto* strip = new QScrollArea;
    strip->setWidget(holder);
    // The holder follows the strip's width when there is room, with the stretch filling the rest;
    // its minimum width, set below, is what makes a narrower strip scroll.
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for the horizontal bar is kept from the start, so the chips are not covered when it
    // appears.
    strip->setFixedHeight(height + 4 + strip->horizontalScrollBar()->sizeHint().height());
    kit::makeTransparent(strip);
    holder->setMinimumWidth(width + 2 * margin + 2);
    return strip;
}

// ---- CounterChip ------------------------------------------------------------------

CounterChip::CounterChip(const QString& label, qint64 number, kit::Tone tone, QWidget* parent)
    : QWidget(parent), label_(label), number_(number), tone_(tone)
{
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CounterChip::setNumber(qint64 number)
{
    number_ = number;
    // The width depends on the digits, so going from 99 to 100 needs a new layout as well as a
    // repaint.
    updateGeometry();
    update();
}

QSize CounterChip::sizeHint() const
{
    // The fonts and distances must match paintEvent: 8 between label and number, and 14 at each
    // side.
    const int w = QFontMetrics(kit::textFont(14, 500)).horizontalAdvance(label_)
                  + QFontMetrics(kit::moneyFont(15, 700)).horizontalAdvance(QString::number(number_)) + 8 + 28;
    return QSize(w, 40);
}

void CounterChip::paintEvent(QPaintEvent*)
{
    const kit::ToneColors tone = kit::toneColors(tone_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, tone.background);
    const QFont labelFont = kit::textFont(14, 500);
    const QFont numberFont = kit::moneyFont(15, 700);
    const int lw = QFontMetrics(labelFont).horizontalAdvance(label_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect labelBox = rtl ? QRect(width() - 14 - lw, 0, lw, height()) : QRect(14, 0, lw, height());
    // Both directions leave the number the same room. With a label of 50 and a number of 20 the
    // chip is 106 wide: mirrored, 42 - 8 - 14 = 20; otherwise 106 - 63 - 9 - 14 = 20. The 9 is the
    // gap of 8 plus one, as right() is the last pixel inside the label.
    const QRect numberBox = rtl ? QRect(14, 0, labelBox.left() - 8 - 14, height())
                                : QRect(labelBox.right() + 9, 0, width() - labelBox.right() - 9 - 14, height());
    p.setFont(labelFont);
    p.setPen(tone.foreground);
    kit::drawText(p, labelBox, int(Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft), label_);
    p.setFont(numberFont);
    kit::drawText(p, numberBox, int(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
                  QString::number(number_));
}

// ---- Forms ------------------------------------------------------------------------

QWidget* captioned(const QString& caption, QWidget* field, const QString& hint)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = kit::plainLabel(caption, kit::TextRole::labelMedium);
    column->addWidget(label);
    column->addWidget(field);
    if (!hint.isEmpty()) {
        auto* h = kit::plainLabel(hint, kit::TextRole::bodySmall);
        h->setWordWrap(true);
        column->addWidget(h);
    }
    return box;
}

QLineEdit* qtyField(const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setMinimumHeight(44);
    kit::selectOnFirstFocus(field);
    return field;
}

BusyButton::BusyButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), label_(label), onPressed_(std::move(onPressed))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Passes the member, because the parameter has been moved into it by now.
    button_ = new kit::KitButton(kit::KitButton::Kind::Filled, label, onPressed_);
    layout->addWidget(button_);
    // Kept out of the layout so that it can lie over the button; resizeEvent places it.
    spinner_ = new kit::Spinner(kit::palette::color(kit::palette::muted), 20, 2, this);
    spinner_->hide();
}

void BusyButton::setBusy(bool busy)
{
    busy_ = busy;
    button_->setText(busy ? QString() : label_);
    // The action is taken away while busy and restored from onPressed_. Both states are set
    // outright, so repeating a call with the same value does no harm.
    button_->setAction(busy ? std::function<void()>() : onPressed_);
    spinner_->setVisible(busy);
    spinner_->raise();
    // Centres the spinner without waiting for a real resize; the handler does not read its event,
    // so null will do.
    resizeEvent(nullptr);
}

void BusyButton::resizeEvent(QResizeEvent*)
{
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

// ---- Rows made as far as the reader sees --------------------------------------------

int rowsToFill(const QScrollArea* scroll, const QWidget* page, int rowHeight, bool ahead)
{
    // A view on screen has its height; a new one will have a part of its
    // window's (which is already more than it shows).
    const QWidget* view = scroll->viewport();
    // A visible view of 100 or less is treated as not laid out yet, and the window's height, at
    // least 300, stands in for it.
    const bool shown = scroll->isVisible() && view->height() > 100;
    const int height = shown ? view->height() : std::max(300, page->window()->height());
    // The result counts rows from the top, not rows to add. For a view 800 high scrolled by 400
    // with rows of 40, a plain call wants 1400 and gives 36 rows, while ahead wants 2000 and gives
    // 51.
    const int want = scroll->verticalScrollBar()->value() + (ahead ? 2 * height : shown ? height + height / 4 : height);
    // The + 1 covers a row cut off at the bottom; a row height of 0 or less counts as 1 to avoid
    // dividing by zero.
    return want / std::max(1, rowHeight) + 1;
}

RowsGrowth::RowsGrowth(QScrollArea* scroll, std::function<void(bool ahead)> grow) : QObject(scroll), grow_(std::move(grow))
{
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { later(true); });
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { later(false); });
    // A taller view may show more rows without being scrolled, so resizes of the viewport are
    // watched too.
    scroll->viewport()->installEventFilter(this);
}

bool RowsGrowth::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) later(false);
    // The event is passed on, not consumed, so the scroll area still handles its own resize.
    return QObject::eventFilter(watched, event);
}

void RowsGrowth::later(bool ahead)
{
    // The signals come while the scroll area lays itself out (or is taken
    // apart with its page): the rows are made after that, once for all the
    // signals of one turn.
    ahead_ = ahead_ || ahead;
    // A call is already queued and will pick up ahead_: two range changes and a scroll in one turn
    // end in a single grow_(true).
    if (waiting_) return;
    waiting_ = true;
    // Bound to this object, so the queued call is dropped if the scroll area is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // Both flags are cleared before grow_ runs, since new rows can change the scroll range and
        // call later() again; cleared afterwards, that request would be lost.
        waiting_ = false;
        const bool ahead = ahead_;
        ahead_ = false;
        grow_(ahead);
    }, Qt::QueuedConnection);
}

}  // namespace stock
