/*
 * Runs the return and undo dialogs and the sending they share. Each dialog keeps its choices in a
 * form object and redraws its rows from it after a change of quantity or busy state. submit()
 * takes path, body and key from the form and hands them to sendSaleWriteAndClose(), which sends
 * through sendSaleWrite() and then either pops the dialog with true or unlocks it. The popped
 * value comes back through the modal route to the show functions, where yesNo() turns it into
 * true, false or none.
 */
#include "sales/return_dialogs.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/translations.h"
#include "kit/layout.h"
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
// wide for the rows, and under it "cancel" (closing with false) and the
// submit button of the given kind with the title as its text.
void dialogFrame(QWidget* dialog, const QString& title, kit::ButtonKind submitKind, QVBoxLayout*& rows,
                 QPushButton*& cancel, QPushButton*& submit)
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
    // The caller keeps this layout for the dialog's whole life: a rebuild empties and refills it,
    // while the heading and the buttons stay as they are.
    rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    scroll->setWidget(inner);
    // The stretch gives spare height to the scroll area alone, so the heading and the buttons stay
    // in view when the rows are many.
    column->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    column->addLayout(actions);
    cancel = new QPushButton(t("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    submit = new QPushButton(title, dialog);
    submit->setObjectName(QStringLiteral("submit"));
    kit::setButtonKind(submit, submitKind);
    actions->addWidget(cancel);
    actions->addWidget(submit);
    // Pops an explicit false, which yesNo() can tell from a dismissed dialog that leaves no value.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { kit::Navigator::popFrom(dialog, false); });
}

// Enter sends a dialog whose submit button is enabled.
bool entersSubmit(const QKeyEvent* event, const QPushButton* submit)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && submit->isEnabled();
}

// A dialog over the whole window whose column is 420 wide.
kit::ModalRoute::Options dialogLook()
{
    kit::ModalRoute::Options look;
    // The width includes the side margins set in dialogFrame(): 420 + 2 * 24 = 468, which leaves
    // 420 for the rows. Change the two together.
    look.width = 420 + 2 * 24;
    look.closeButton = false;
    return look;
}

}  // namespace

std::optional<bool> yesNo(const QVariant& result)
{
    // An invalid variant would read as false through toBool(), and a dismissed dialog would look
    // like a cancelled one.
    if (!result.isValid()) return std::nullopt;
    return result.toBool();
}

// The arguments are taken by value because the coroutine goes on after the caller's expression has
// ended. Failures that derive from std::exception come back in the result, so the caller can
// handle them without a try block.
QCoro::Task<SaleWriteResult> sendSaleWrite(QString path, QJsonObject body, QString key)
{
    SaleWriteResult result;
    try {
        core::PostOptions options;
        options.idempotencyKey = key;
        auto sent = core::Api::instance().post(path, body, options);
        const QJsonValue answer = co_await std::move(sent);
        // Only an object whose "_queued" is true counts as queued. An answer without that field,
        // or one that is no object, counts as applied.
        const bool queued = answer.isObject() && answer.toObject().value(QLatin1String("_queued")).toBool();
        result.outcome = queued ? SaleWriteResult::Outcome::queued : SaleWriteResult::Outcome::applied;
    } catch (const core::ApiException& e) {
        // Status 0 stands for no answer, so the network text is shown; with a status such as 409
        // the exception's own message is.
        result.error = e.status() != 0 ? e.message() : core::tr(QStringLiteral("return_needs_network"));
    } catch (const std::exception&) {
        result.error = core::tr(QStringLiteral("return_needs_network"));
    }
    co_return result;
}

QCoro::Task<> sendSaleWriteAndClose(QWidget* page, QString path, QJsonObject body, QString key, QString done,
                                    std::function<void(bool)> setBusy)
{
    // The page may be destroyed while the write is on its way. The write is not stopped by that,
    // but neither the page nor setBusy, which captures the dialog, may be used afterwards.
    QPointer<QWidget> self(page);
    setBusy(true);
    auto sent = sendSaleWrite(path, body, key);
    const SaleWriteResult result = co_await std::move(sent);
    if (!self) co_return;
    if (result.outcome != SaleWriteResult::Outcome::failed) {
        kit::toast(page, result.queued() ? t("kept_queued") : done);
        kit::Navigator::popFrom(page, true);
        co_return;
    }
    // The page stays open with its form as it was, so the user can correct it or try again.
    setBusy(false);
    kit::toast(page, result.error, true);
}

// ---- ReturnDialog ---------------------------------------------------------------

ReturnDialog::ReturnDialog(const QJsonObject& sale, const QList<QJsonObject>& methods, QWidget* parent)
    : QWidget(parent), form_(sale, methods, ReturnForm::Kind::dialog), methods_(methods)
{
    setObjectName(QStringLiteral("returnDialog"));
    // Fills rows_, cancel_ and submit_, so it has to come before the connect and before rebuild(),
    // which use them.
    dialogFrame(this, t("return_goods"), kit::ButtonKind::danger, rows_, cancel_, submit_);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    rebuild();
}

// Redraws everything, since the refund total and the submit button depend on the quantities too.
void ReturnDialog::setQty(const QString& orderItemId, int qty)
{
    form_.setQty(orderItemId, qty);
    rebuild();
}

void ReturnDialog::rebuild()
{
    kit::clearLayout(rows_);
    for (const ReturnableLine& line : form_.lines()) {
        // A copy of its own, because the stepper's callback is called long after the loop's line
        // is gone.
        const QString id = line.orderItemId;
        auto* stepper = new Stepper(form_.qty(id), 0, line.maxQty, true, [this, id](int q) { setQty(id, q); });
        rows_->addWidget(stepRow(line.title, money(line.unitRefund), stepper));
    }
    rows_->addWidget(text(t("return_reason"), muted(kit::TextRole::labelSmall)));
    // The reason and the refund method go straight into the form without a redraw; the next
    // rebuild() reads them back, so they survive a change of quantity.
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
    if (entersSubmit(event, submit_)) {
        submit();
        return;
    }
    // The base class ignores the key, so it goes on to the parent widget; this includes Enter
    // while the submit button is disabled.
    QWidget::keyPressEvent(event);
}

QCoro::Task<> ReturnDialog::submit()
{
    // Checked here as well as on the button, because submit() is public and can be called without
    // a click.
    if (busy_ || !form_.canSubmit()) co_return;
    // Called once before the sending and again only after a failure with the dialog still alive,
    // so the captured pointer is valid both times.
    const std::function<void(bool)> setBusy = [this](bool on) {
        busy_ = on;
        rebuild();
    };
    auto sent = sendSaleWriteAndClose(this, form_.path(), form_.body(), form_.clientId(), t("return_done"), setBusy);
    co_await std::move(sent);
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
    dialogFrame(this, t("undo_return"), kit::ButtonKind::filled, rows_, cancel_, submit_);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    rebuild();
}

void UndoDialog::setQty(const QString& orderItemId, int qty)
{
    form_.setQty(orderItemId, qty);
    rebuild();
}

// The busy state shows only in the disabled buttons here; the submit button keeps its text.
void UndoDialog::rebuild()
{
    kit::clearLayout(rows_);
    rows_->addWidget(text(t("undo_return_hint"), muted(kit::TextRole::bodySmall), nullptr, true));
    for (const ReturnedLine& line : form_.lines()) {
        const QString id = line.orderItemId;
        // The upper limit is what was returned: with 3 units returned the stepper runs from 0 to
        // 3.
        auto* stepper = new Stepper(form_.qty(id), 0, line.quantity, true, [this, id](int q) { setQty(id, q); });
        rows_->addWidget(stepRow(line.title, QString(), stepper));
    }
    rows_->addStretch(1);
    submit_->setEnabled(!busy_ && form_.canSubmit());
    cancel_->setEnabled(!busy_);
}

void UndoDialog::keyPressEvent(QKeyEvent* event)
{
    if (entersSubmit(event, submit_)) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> UndoDialog::submit()
{
    if (busy_ || !form_.canSubmit()) co_return;
    const std::function<void(bool)> setBusy = [this](bool on) {
        busy_ = on;
        rebuild();
    };
    auto sent = sendSaleWriteAndClose(this, form_.path(), form_.body(), form_.clientId(), t("undo_return_done"), setBusy);
    co_await std::move(sent);
}

// Gives true once the undo was sent or queued, false on cancel and none when dismissed.
QCoro::Task<std::optional<bool>> showUndoReturnDialog(QWidget* context, QJsonObject sale)
{
    const kit::ModalRoute::Options look = dialogLook();
    auto shown = kit::showAppDialog(context, new UndoDialog(sale), look);
    const QVariant result = co_await std::move(shown);
    co_return yesNo(result);
}

}  // namespace sales
