/*
 * Lets the user pick one catalog item by typing. The search text and changes of the store both
 * lead to refill(), which filters the store's items into shown_ and mirrors them in the list. A
 * tap or Enter goes through choose(), which closes the route with the item, and pickItem() turns
 * that result back into an item pointer for its caller.
 */
#include "stock/item_picker.h"

#include "core/store.h"
#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/toolbar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace stock {

QList<core::ItemPtr> pickerCandidates(const QList<core::ItemPtr>& items, const QString& query, int limit)
{
    const QString q = query.trimmed().toLower();
    QList<core::ItemPtr> out;
    // Needed before the loop: there the limit is tested after the append, so a limit of 0 would
    // still return one item.
    if (limit <= 0) return out;
    out.reserve(qMin(limit, int(items.size())));
    for (const core::ItemPtr& item : items) {
        if (!item || item->isService) continue;
        if (!item->matches(q)) continue;
        out.append(item);
        if (out.size() >= limit) break;
    }
    return out;
}

ItemPicker::ItemPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("itemPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    search_ = new kit::ToolbarSearch(core::tr(QStringLiteral("search")), [this](const QString& text) {
        query_ = text;
        refill();
    });
    search_->setObjectName(QStringLiteral("itemPickerSearch"));
    search_->installEventFilter(this);
    // With nothing listed this asks for row 0, which choose() rejects as out of range.
    connect(search_, &QLineEdit::returnPressed, this, [this] { choose(list_->currentRow() < 0 ? 0 : list_->currentRow()); });
    column->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("itemPickerList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFocusPolicy(Qt::NoFocus);  // the keys stay in the search field
    list_->setFont(kit::textStyle(kit::TextRole::bodyMedium).font());
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    column->addWidget(list_, 1);

    connect(&core::Store::instance(), &core::Store::changed, this, [this] { refill(); });
    refill();
}

// shown_ and the list are filled in the same order, so a list row is an index into shown_. The
// current row goes back to the first hit after a refill, also when the store caused it.
void ItemPicker::refill()
{
    shown_ = pickerCandidates(core::Store::instance().items(), query_);
    list_->clear();
    for (const core::ItemPtr& item : shown_) {
        auto* row = new QListWidgetItem(item->title(), list_);
        row->setSizeHint(QSize(0, 48));
        row->setToolTip(item->title());
    }
    if (!shown_.isEmpty()) list_->setCurrentRow(0);
}

void ItemPicker::choose(int row)
{
    if (row < 0 || row >= shown_.size()) return;
    const core::ItemPtr item = shown_.at(row);
    kit::Navigator::popFrom(this, QVariant::fromValue(item));
}

QSize ItemPicker::sizeHint() const
{
    const QWidget* w = window();
    // A window 1000 high gives 700; 480 is used while the picker is itself the window.
    const int height = (w && w != this) ? int(w->height() * 0.7) : 480;
    return QSize(QWidget::sizeHint().width(), height);
}

void ItemPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Follow the window's height: the route lays the card out from our hint.
    QWidget* w = window();
    // pickItem() makes the picker without a parent, so the window it ends up in is known here and
    // not yet in the constructor. Moving to another window takes the filter off the old one.
    if (w != watchedWindow_ && w != this) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        w->installEventFilter(this);
        updateGeometry();
    }
    // After the route has taken the focus for itself.
    QMetaObject::invokeMethod(search_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

bool ItemPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        updateGeometry();
    } else if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int count = list_->count();
        if (count > 0 && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            // With five rows, Down on row 4 stays at 4 and Up on row 0 stays at 0. Returning true
            // keeps the key from the search field.
            list_->setCurrentRow(qBound(0, list_->currentRow() + step, count - 1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<core::ItemPtr> pickItem(QWidget* context)
{
    auto* picker = new ItemPicker;
    auto shown = kit::showAdaptiveModal(context, picker, true, true);
    const QVariant result = co_await shown;
    // Closing without a choice leaves no usable value, which becomes a null item.
    if (!result.isValid() || !result.canConvert<core::ItemPtr>()) co_return core::ItemPtr();
    co_return result.value<core::ItemPtr>();
}

}  // namespace stock
