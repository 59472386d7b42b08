// The search for a stem to add to a bouquet line: the store's items with
// their price and stock, at most a hundred, following the query.

#include "till/stem_search.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace till {

namespace {

// The constructor chooses between these two glyphs by the layout direction the page has at that
// moment, so the arrow points the way back in right-to-left layouts too.
constexpr char32_t kStemSearchBack = 0xE048;
constexpr char32_t kStemSearchBackRtl = 0xE049;
// The delegate insets a row by 6 above and below, so 44 of the 56 pixels remain for both text
// lines. Larger fonts in paint need a larger value here.
constexpr int kStemRowHeight = 56;

QString stemText(const char* key) { return core::tr(QString::fromLatin1(key)); }

// Two lines per entry: the title, and the price and stock line under it in
// the muted colour; both cut with an ellipsis to the row's width.
class StemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the same for every row, which the list relies on when it is set to uniform
    // item sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kStemRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for all rows, so font and pen are put back at the end.
        painter->save();
        if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, QColor::fromRgba(kit::palette::selectionFill));
        const QRect box = option.rect.adjusted(12, 6, -12, -6);
        const QFont titleFont = kit::textFont(15, 500);
        const QFont detailFont = kit::textFont(13, 400);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics detailMetrics(detailFont);
        const QRect top(box.left(), box.top(), box.width(), titleMetrics.height());
        const QRect bottom(box.left(), box.bottom() - detailMetrics.height() + 1, box.width(), detailMetrics.height());
        painter->setFont(titleFont);
        painter->setPen(QColor::fromRgba(kit::palette::ink));
        kit::drawText(*painter, top, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, top.width()));
        painter->setFont(detailFont);
        painter->setPen(QColor::fromRgba(kit::palette::muted));
        kit::drawText(*painter, bottom, Qt::AlignLeft | Qt::AlignVCenter,
                      detailMetrics.elidedText(index.data(Qt::UserRole).toString(), Qt::ElideRight, bottom.width()));
        painter->restore();
    }
};

}  // namespace

// The candidates as list rows; the texts are made when a row is drawn.
class StemListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces all rows in one reset, which also clears the view's current row. Location and
    // currency are read from the session here and kept, so a change of either shows only after the
    // next call.
    void setItems(QList<core::ItemPtr> items)
    {
        beginResetModel();
        items_ = std::move(items);
        location_ = core::Session::instance().locationId();
        currency_ = core::Session::instance().currency();
        endResetModel();
    }
    const QList<core::ItemPtr>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(items_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The item is dereferenced without a null check below; that holds because stemCandidates
        // leaves null entries out.
        if (!index.isValid() || index.row() >= items_.size()) return {};
        const core::Item& item = *items_.at(index.row());
        switch (role) {
        case Qt::DisplayRole: return item.title();
        case Qt::ToolTipRole: return item.title() + QLatin1Char('\n') + stemDetail(item, location_, currency_);
        // The user role carries the detail line that StemDelegate paints under the title.
        case Qt::UserRole: return stemDetail(item, location_, currency_);
        default: return {};
        }
    }

private:
    QList<core::ItemPtr> items_;
    QString location_;
    QString currency_;
};

// Walks the items in order and stops at the limit, so a short query on a large store ends early
// while a rare one reads the whole list.
QList<core::ItemPtr> stemCandidates(const QList<core::ItemPtr>& items, const QString& query)
{
    const QString q = query.trimmed().toLower();
    QList<core::ItemPtr> out;
    for (const core::ItemPtr& item : items) {
        // The null test must come first, as the other two read the item.
        if (!item || item->isService || !item->matches(q)) continue;
        out << item;
        if (out.size() >= kStemSearchLimit) break;
    }
    return out;
}

QString stemDetail(const core::Item& item, const QString& locationId, const QString& currency)
{
    const double stock = locationId.isEmpty() ? 0.0 : item.stockAt(locationId);
    return core::formatMoney(item.price, currency) + QStringLiteral(" · ") + stemText("stock") + core::colon()
           + core::formatQty(stock);
}

// A null store means the shared instance. Only a reference is kept, so a store passed in must
// outlive the page.
StemSearch::StemSearch(core::Store* store, QWidget* parent)
    : QWidget(parent), store_(store ? *store : core::Store::instance())
{
    setObjectName(QStringLiteral("stemSearch"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton;
    back->setIcon(kit::icon(layoutDirection() == Qt::RightToLeft ? kStemSearchBackRtl : kStemSearchBack, 18,
                            QColor::fromRgba(kit::palette::muted)));
    back->setIconSize(QSize(18, 18));
    back->setFixedSize(44, 44);
    back->setAutoRaise(true);
    back->setToolTip(stemText("back"));
    // Without focus on click, the button does not take the keyboard from the query field.
    back->setFocusPolicy(Qt::NoFocus);
    back->setObjectName(QStringLiteral("stemSearchBack"));
    connect(back, &QToolButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    bar->addWidget(back);
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("stemQuery"));
    query_->setPlaceholderText(stemText("search"));
    query_->setClearButtonEnabled(true);
    query_->setMinimumHeight(44);
    // The filter sees the Down key before the field does; see eventFilter.
    query_->installEventFilter(this);
    // Any edit ends the results state, while a refill after a store change leaves it as it is.
    connect(query_, &QLineEdit::textChanged, this, [this] {
        results_ = false;
        refill();
    });
    connect(query_, &QLineEdit::returnPressed, this, &StemSearch::submit);
    bar->addWidget(query_, 1);
    // The button and the field were made without a parent; they become children of the page when
    // their row joins its layout.
    column->addLayout(bar);

    model_ = new StemListModel(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("stemList"));
    list_->setModel(model_);
    list_->setItemDelegate(new StemDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->installEventFilter(this);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    column->addWidget(list_, 1);

    // The candidates follow the store while the page is open; the connection ends with the page.
    connect(&store_, &core::Store::changed, this, &StemSearch::refill);
    refill();
}

const QList<core::ItemPtr>& StemSearch::shown() const { return model_->items(); }

void StemSearch::refill() { model_->setItems(stemCandidates(store_.items(), query_->text())); }

// Runs for Enter and for Down in the field. The results state is set even when nothing matches,
// but the focus then stays in the field.
void StemSearch::submit()
{
    // The results view: the same list, with the keys in it.
    results_ = true;
    if (model_->rowCount() == 0) return;
    // With the first row current, a second Enter chooses it straight away.
    list_->setCurrentIndex(model_->index(0));
    list_->setFocus(Qt::OtherFocusReason);
}

// The item travels as a QVariant through the navigator to pick, which unpacks it. An invalid index
// has row -1 and is refused here, so Enter without a current row does nothing.
void StemSearch::choose(int row)
{
    if (row < 0 || row >= model_->items().size()) return;
    kit::Navigator::popFrom(this, QVariant::fromValue(model_->items().at(row)));
}

// Takes Enter from the list and Down from the field; returning true keeps the key from the widget
// itself. All other keys go on, so the arrows still move the list's current row.
bool StemSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(list_->currentIndex().row());
            return true;
        }
    }
    if (watched == query_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        submit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Key events that the focused child leaves unhandled arrive here. Closing without a value gives
// pick an invalid answer.
void StemSearch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        kit::Navigator::popFrom(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void StemSearch::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    query_->setFocus(Qt::OtherFocusReason);
}

// Pushes the page and suspends until it is popped. The context, the store and the page are used
// only before the co_await; after it only the answer is read.
QCoro::Task<core::ItemPtr> StemSearch::pick(QWidget* context, core::Store* store)
{
    auto* page = new StemSearch(store);
    auto pushed = kit::AppRoute::push(context, page, kit::AppRoute::unlimited);
    page->query_->setFocus(Qt::OtherFocusReason);
    const QVariant answer = co_await std::move(pushed);
    // Leaving by Escape or the back button brings no value, which becomes a null item.
    if (!answer.isValid() || !answer.canConvert<core::ItemPtr>()) co_return core::ItemPtr();
    co_return answer.value<core::ItemPtr>();
}

}  // namespace till
