#include "stock/adjust_sheet.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "stock/stock_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace stock {

AdjustSheet::AdjustSheet(const QJsonObject& row, AdjustMode mode, QWidget* parent)
    : QWidget(parent), row_(row), mode_(mode)
{
    setObjectName(QStringLiteral("adjustSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    auto* title = kit::plainLabel(variantName(row.value(QLatin1String("variant")).toObject()), kit::TextRole::titleLarge);
    title->setWordWrap(true);
    kit::applyTextStyle(title, kit::textStyle(kit::TextRole::titleLarge).withWeight(700));
    column->addWidget(title);
    column->addWidget(kit::plainLabel(core::tr(QStringLiteral("in_stock")) + core::colon()
                                          + core::formatQtyOf(core::asNum(row.value(QLatin1String("quantity"))),
                                                              row.value(QLatin1String("variant")).toObject()),
                                      kit::TextRole::bodySmall));

    modes_ = new kit::SegmentTabs({core::tr(QStringLiteral("adj_add")), core::tr(QStringLiteral("adj_writeoff")),
                                   core::tr(QStringLiteral("adj_set"))},
                                  int(mode), [this](int i) { setMode(AdjustMode(i)); });
    column->addWidget(modes_);

    qty_ = stock::qtyField();
    qty_->setObjectName(QStringLiteral("adjustQty"));
    column->addWidget(captioned(core::tr(QStringLiteral("quantity")), qty_));
    notes_ = new QLineEdit;
    notes_->setObjectName(QStringLiteral("adjustNotes"));
    notes_->setMinimumHeight(44);
    column->addWidget(captioned(core::tr(QStringLiteral("reason")), notes_));
    threshold_ = stock::qtyField(core::formatQty(core::asNum(row.value(QLatin1String("lowStockThreshold")))));
    threshold_->setObjectName(QStringLiteral("adjustThreshold"));
    threshold_->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(captioned(core::tr(QStringLiteral("st_threshold")), threshold_,
                                core::tr(QStringLiteral("st_threshold_hint"))));

    save_ = new BusyButton(core::tr(QStringLiteral("save")), [this] { kit::detach(this, save()); });
    save_->setObjectName(QStringLiteral("adjustSave"));
    column->addSpacing(4);
    column->addWidget(save_);

    // Enter in any field saves, as the button does.
    for (QLineEdit* field : {qty_, notes_, threshold_})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (!busy_) kit::detach(this, save());
        });
}

void AdjustSheet::setMode(AdjustMode mode)
{
    mode_ = mode;
    modes_->setIndex(int(mode));
}

void AdjustSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(qty_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

QCoro::Task<> AdjustSheet::save()
{
    if (busy_) co_return;
    const AdjustPlan plan = planAdjustment(row_, mode_, qty_->text(), notes_->text(), threshold_->text());
    if (plan.error == AdjustPlan::Error::thresholdBad) {
        kit::toast(this, core::tr(QStringLiteral("st_threshold_bad")), true);
        co_return;
    }
    if (plan.error == AdjustPlan::Error::qtyRequired) {
        kit::toast(this, core::tr(QStringLiteral("qty_required")), true);
        co_return;
    }
    QPointer<AdjustSheet> self(this);
    busy_ = true;
    save_->setBusy(true);
    try {
        if (plan.threshold) {
            const QString path = QStringLiteral("/inventory/")
                                 + core::pathSegment(row_.value(QLatin1String("id")).toVariant().toString());
            auto sent = core::Api::instance().patch(path, QJsonObject{{QStringLiteral("lowStockThreshold"), *plan.threshold}});
            co_await sent;
        }
        if (plan.stock) {
            auto sent = core::Api::instance().patch(QStringLiteral("/inventory"), *plan.stock);
            co_await sent;
        }
        if (self) kit::Navigator::popFrom(self, true);
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        busy_ = false;
        save_->setBusy(false);
        kit::toast(this, kit::errorText(e), true);
    }
}

}  // namespace stock
