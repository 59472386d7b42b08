/*
 * Shows either the desktop stock view or the three phone tabs and swaps them when kit::isPc
 * changes its answer. Show and resize events both end in choose(), which compares the wanted
 * layout with the one noted in desktop_ and rebuilds the content when they differ. showTab() keeps
 * the phone tabs and their page stack on the same index.
 */
#include "stock/inventory_screen.h"

#include "core/translations.h"
#include "kit/layout.h"
#include "kit/toolbar.h"
#include "stock/movements_tab.h"
#include "stock/stock_pc.h"
#include "stock/stock_tab.h"
#include "stock/transfer_tab.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace stock {

InventoryScreen::InventoryScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inventoryScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void InventoryScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    choose();
}

void InventoryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    choose();
}

// desktop_ starts at -1, so the first call builds a layout whatever the width. A later switch
// starts from new pages; what the old ones held is not carried over.
void InventoryScreen::choose()
{
    const int desktop = kit::isPc(this) ? 1 : 0;
    if (desktop == desktop_) return;
    desktop_ = desktop;
    if (content_) {
        // Hidden at once because deleteLater leaves it alive until control is back in the event
        // loop.
        content_->hide();
        content_->deleteLater();
    }
    tabs_ = nullptr;
    pages_ = nullptr;
    // Made in the screen: a big page moved into its parent afterwards is
    // restyled widget by widget.
    if (desktop) {
        content_ = new StockPc(this);
    } else {
        content_ = new QWidget(this);
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(0);
        pages_ = new QStackedWidget;
        pages_->addWidget(new StockTab);
        pages_->addWidget(new MovementsTab);
        pages_->addWidget(new TransferTab);
        tabs_ = new kit::SegmentTabs({core::tr(QStringLiteral("stock_tab")), core::tr(QStringLiteral("movements")),
                                      core::tr(QStringLiteral("transfer"))},
                                     0, [this](int i) { showTab(i); });
        auto* bar = new QWidget;
        auto* barRow = new QVBoxLayout(bar);
        barRow->setContentsMargins(16, 0, 16, 0);
        barRow->addWidget(tabs_);
        column->addWidget(bar);
        column->addWidget(pages_, 1);
    }
    layout()->addWidget(content_);
}

void InventoryScreen::showTab(int index)
{
    if (!pages_) return;
    pages_->setCurrentIndex(index);
    if (tabs_->index() != index) tabs_->setIndex(index);
}

}  // namespace stock
