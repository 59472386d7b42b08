/*
 * Lets the user pick one catalog item for a recipe. stemRows filters the store's items, and fill()
 * turns the result into tappable rows, first in the constructor and then from the search field's
 * callback. fill() replaces shown_ and the rows together, so the index a row captures is a
 * position in shown_. choose() closes the sheet with that item's variant id, and pick(), suspended
 * until then, looks the id up in the store.
 */
#include "bouquets/stem_picker.h"

#include "bouquets/bouquets_ui.h"

#include "core/translations.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace bouquets {

QList<core::ItemPtr> stemRows(const QList<core::ItemPtr>& items, const QSet<QString>& excludeProductIds,
                              const QString& query)
{
    const QString q = query.trimmed().toLower();
    QList<core::ItemPtr> out;
    for (const core::ItemPtr& item : items) {
        if (excludeProductIds.contains(item->productId)) continue;
        if (!item->matches(q)) continue;
        out.append(item);
        // Checked after the append, so the list stops at exactly kStemRows; items further down are
        // reached only by a narrower query.
        if (out.size() >= kStemRows) break;
    }
    return out;
}

QString stemSubtitle(const core::Item& item)
{
    QString text = ui::money(item.price);
    if (!item.isService)
        text += QStringLiteral(" · ") + ui::t("stock") + core::colon() +
                core::formatQty(item.stockAt(core::Session::instance().locationId()));
    return text;
}

StemPicker::StemPicker(QSet<QString> excludeProductIds, QHash<QString, int> inRecipe, QWidget* parent)
    : QWidget(parent), exclude_(std::move(excludeProductIds)), inRecipe_(std::move(inRecipe))
{
    setObjectName(QStringLiteral("stemPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 8);
    column->setSpacing(8);
    search_ = new kit::ToolbarSearch(ui::t("fl_pick_stem"), [this](const QString&) { fill(); });
    search_->setObjectName(QStringLiteral("stemSearch"));
    column->addWidget(search_);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(ui::scrolling(list), 1);
    // Comes last because fill() uses both search_ and rows_.
    fill();
}

void StemPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The sheet takes three quarters of the window's height.
    if (QWidget* w = window()) setMinimumHeight(int(w->height() * 0.75) - 80);
    // Focus is set from the event loop, once this show event has been handled. With search_ as the
    // context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, search_, [s = search_] { s->setFocus(); });
}

void StemPicker::fill()
{
    // takeAt() hands over the layout item, which must be deleted here; the row widget is a
    // separate object. It goes by deleteLater(), so an event it is still handling can finish. The
    // trailing stretch has no widget.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    shown_ = stemRows(core::Store::instance().items(), exclude_, search_->text());
    for (int i = 0; i < shown_.size(); ++i) {
        const core::Item& item = *shown_.at(i);
        auto* row = new ui::Box({.fill = Qt::white, .border = QColor(0xF0, 0xF2, 0xF5), .radius = 0, .rule = true},
                                [this, i] { choose(i); });
        row->setObjectName(QStringLiteral("stemRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = ui::label(item.title(), 15, 500);
        title->setObjectName(QStringLiteral("stemTitle"));
        texts->addWidget(title);
        texts->addWidget(ui::label(stemSubtitle(item), 13, 400, 0xFF667085));
        line->addLayout(texts, 1);
        // Marks go by variant id, whereas exclusion goes by product id.
        if (inRecipe_.contains(item.variantId)) {
            QLabel* mark = ui::label(QStringLiteral("×%1").arg(inRecipe_.value(item.variantId)), 15, 700, 0xFF2563EB);
            mark->setObjectName(QStringLiteral("inRecipe"));
            line->addWidget(mark);
        }
        rows_->addWidget(row);
    }
    rows_->addStretch(1);
}

void StemPicker::choose(int row)
{
    if (row < 0 || row >= shown_.size()) return;
    kit::Navigator::popFrom(this, shown_.at(row)->variantId);
}

QCoro::Task<core::ItemPtr> StemPicker::pick(QWidget* context, QSet<QString> excludeProductIds, QHash<QString, int> inRecipe)
{
    auto* picker = new StemPicker(std::move(excludeProductIds), std::move(inRecipe));
    auto shown = kit::showAdaptiveModal(context, picker, true, true);
    const QVariant value = co_await std::move(shown);
    // An invalid value means that the sheet closed without a choice.
    if (!value.isValid()) co_return core::ItemPtr();
    co_return core::Store::instance().byVariant(value.toString());
}

}  // namespace bouquets
