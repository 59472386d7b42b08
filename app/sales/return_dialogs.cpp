#include "sales/return_dialogs.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "sales/sale_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sales {

using namespace widgets;

namespace {

// The common frame of the two dialogs: the title, a scrolling column 420
// wide, and the actions under it.
QScrollArea* dialogFrame(QWidget* dialog, const QString& title, QVBoxLayout*& body, QHBoxLayout*& actions)
{
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);
    auto* heading = text(title, kit::textStyle(kit::TextRole::titleLarge), dialog, true);
    heading->setObjectName(QStringLiteral("title"));
    column->addWidget(heading);
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setMaximumWidth(420);
    body = new QVBoxLayout(inner);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    column->addLayout(actions);
    return scroll;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// A line of a dialog: its title (and a second line) taking the free width,
// then the stepper.
QWidget* stepRow(const QString& title, const QString& second, QWidget* stepper)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("line"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, kit::textStyle(kit::TextRole::labelMedium), row, true));
    if (!second.isEmpty()) texts->addWidget(text(second, muted(kit::TextRole::bodySmall), row));
    line->addLayout(texts, 1);
    line->addWidget(stepper, 0, Qt::AlignVCenter);
    return row;
}

// A dialog over the whole window whose column is 420 wide.
kit::ModalRoute::Options dialogLook()
{
    kit::ModalRoute::Options look;
    look.width = 420 + 2 * 24;
    look.closeButton = false;
    return look;
}

}  // namespace

std::optional<bool> yesNo(const QVariant& result)
{
    if (!result.isValid()) return std::nullopt;
    return result.toBool();
}

QCoro::Task<QString> sendSaleWrite(QString path, QJsonObject body, QString key)
{
    try {
        core::PostOptions options;
        options.idempotencyKey = key;
        auto sent = core::Api::instance().post(path, body, options);
        co_await std::move(sent);
        co_return QString();
    } catch (const core::ApiException& e) {
        if (e.status() != 0) co_return e.message();
        co_return core::tr(QStringLiteral("return_needs_network"));
    } catch (const std::exception&) {
        co_return core::tr(QStringLiteral("return_needs_network"));
    }
}

// ---- ReturnDialog ---------------------------------------------------------------

ReturnDialog::ReturnDialog(const QJsonObject& sale, const QList<QJsonObject>& methods, QWidget* parent)
    : QWidget(parent), form_(sale, methods, ReturnForm::Kind::dialog), methods_(methods)
{
    setObjectName(QStringLiteral("returnDialog"));
    QHBoxLayout* actions = nullptr;
    dialogFrame(this, t("return_goods"), rows_, actions);
    cancel_ = new QPushButton(t("cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    submit_ = new QPushButton(t("return_goods"), this);
    submit_->setObjectName(QStringLiteral("submit"));
    kit::setButtonKind(submit_, kit::ButtonKind::danger);
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this, false); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    rebuild();
}

void ReturnDialog::setQty(const QString& orderItemId, int qty)
{
    form_.setQty(orderItemId, qty);
    rebuild();
}

void ReturnDialog::rebuild()
{
    clearLayout(rows_);
    for (const ReturnableLine& line : form_.lines()) {
        const QString id = line.orderItemId;
        auto* stepper = new Stepper(form_.qty(id), 0, line.maxQty, true, [this, id](int q) { setQty(id, q); });
        rows_->addWidget(stepRow(line.title, money(line.unitRefund), stepper));
    }
    rows_->addWidget(text(t("return_reason"), muted(kit::TextRole::labelSmall)));
    rows_->addWidget(reasonsBox(form_.reason(), [this](const QString& r) { form_.setReason(r); }));
    if (!methods_.isEmpty()) {
        rows_->addWidget(text(t("refund_method"), muted(kit::TextRole::labelSmall)));
        rows_->addWidget(methodsBox(methods_, form_.refundMethodId(), [this](const QString& id) { form_.setRefundMethodId(id); }));
    }
    auto* total = text(t("refund_total") + core::colon() + money(form_.refund()),
                       kit::textStyle(kit::TextRole::labelLarge).withWeight(700));
    total->setObjectName(QStringLiteral("refundTotal"));
    rows_->addWidget(total);
    rows_->addStretch(1);
    submit_->setEnabled(!busy_ && form_.canSubmit());
    submit_->setText(busy_ ? QStringLiteral("…") : t("return_goods"));
    cancel_->setEnabled(!busy_);
}

void ReturnDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && submit_->isEnabled()) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> ReturnDialog::submit()
{
    if (busy_ || !form_.canSubmit()) co_return;
    QPointer<ReturnDialog> self(this);
    busy_ = true;
    rebuild();
    auto sent = sendSaleWrite(form_.path(), form_.body(), form_.clientId());
    const QString error = co_await std::move(sent);
    if (!self) co_return;
    if (error.isEmpty()) {
        kit::toast(this, t("return_done"));
        kit::Navigator::popFrom(this, true);
        co_return;
    }
    busy_ = false;
    rebuild();
    kit::toast(this, error, true);
}

QCoro::Task<std::optional<bool>> showReturnDialog(QWidget* context, QJsonObject sale, QList<QJsonObject> methods)
{
    const kit::ModalRoute::Options look = dialogLook();
    auto shown = kit::showAppDialog(context, new ReturnDialog(sale, methods), look);
    const QVariant result = co_await std::move(shown);
    co_return yesNo(result);
}

// ---- UndoDialog -----------------------------------------------------------------

UndoDialog::UndoDialog(const QJsonObject& sale, QWidget* parent) : QWidget(parent), form_(sale)
{
    setObjectName(QStringLiteral("undoDialog"));
    QHBoxLayout* actions = nullptr;
    dialogFrame(this, t("undo_return"), rows_, actions);
    cancel_ = new QPushButton(t("cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    submit_ = new QPushButton(t("undo_return"), this);
    submit_->setObjectName(QStringLiteral("submit"));
    kit::setButtonKind(submit_, kit::ButtonKind::filled);
    actions->addWidget(cancel_);
    actions->addWidget(submit_);
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this, false); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    rebuild();
}

void UndoDialog::setQty(const QString& orderItemId, int qty)
{
    form_.setQty(orderItemId, qty);
    rebuild();
}

void UndoDialog::rebuild()
{
    clearLayout(rows_);
    rows_->addWidget(text(t("undo_return_hint"), muted(kit::TextRole::bodySmall), nullptr, true));
    for (const ReturnedLine& line : form_.lines()) {
        const QString id = line.orderItemId;
        auto* stepper = new Stepper(form_.qty(id), 0, line.quantity, true, [this, id](int q) { setQty(id, q); });
        rows_->addWidget(stepRow(line.title, QString(), stepper));
    }
    rows_->addStretch(1);
    submit_->setEnabled(!busy_ && form_.canSubmit());
    cancel_->setEnabled(!busy_);
}

void UndoDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && submit_->isEnabled()) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> UndoDialog::submit()
{
    if (busy_ || !form_.canSubmit()) co_return;
    QPointer<UndoDialog> self(this);
    busy_ = true;
    rebuild();
    auto sent = sendSaleWrite(form_.path(), form_.body(), form_.clientId());
    const QString error = co_await std::move(sent);
    if (!self) co_return;
    if (error.isEmpty()) {
        kit::toast(this, t("undo_return_done"));
        kit::Navigator::popFrom(this, true);
        co_return;
    }
    busy_ = false;
    rebuild();
    kit::toast(this, error, true);
}

QCoro::Task<std::optional<bool>> showUndoReturnDialog(QWidget* context, QJsonObject sale)
{
    const kit::ModalRoute::Options look = dialogLook();
    auto shown = kit::showAppDialog(context, new UndoDialog(sale), look);
    const QVariant result = co_await std::move(shown);
    co_return yesNo(result);
}

}  // namespace sales
