/*
 * Asks a yes/no question in a dialog and hands the answer back as an awaitable bool. The buttons
 * close the dialog through the navigator with true or false; that value comes out of showAppDialog
 * as a QVariant, which answerOf turns into the bool. The delete helper builds on the same question
 * and sends its request only after a yes.
 */
#include "kit/confirm_dialog.h"

#include "core/api_client.h"
#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kit {

ConfirmDialog::ConfirmDialog(const Texts& texts, bool danger, QWidget* parent) : QWidget(parent), danger_(danger)
{
    setObjectName(QStringLiteral("confirmDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);
    // An empty title or message creates no label at all, so its pointer stays null and the
    // accessor returns null.
    if (!texts.title.isEmpty()) {
        title_ = plainLabel(texts.title, TextRole::titleLarge, this);
        title_->setObjectName(QStringLiteral("confirmTitle"));
        column->addWidget(title_);
    }
    if (!texts.message.isEmpty()) {
        // A message without a title takes the larger text role, since it then stands as the
        // question itself.
        message_ = plainLabel(texts.message, title_ ? TextRole::bodyMedium : TextRole::bodyLarge, this);
        message_->setObjectName(QStringLiteral("confirmMessage"));
        column->addWidget(message_);
    }
    column->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(texts.cancel.isEmpty() ? core::tr(QStringLiteral("cancel")) : texts.cancel, this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    setButtonKind(cancel_, ButtonKind::text);
    confirm_ = new QPushButton(texts.confirm.isEmpty() ? core::tr(QStringLiteral("ok")) : texts.confirm, this);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    setButtonKind(confirm_, danger ? ButtonKind::danger : ButtonKind::filled);
    confirm_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this, false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { Navigator::popFrom(this, true); });
    // Focus given to the dialog as a whole lands on the confirming button.
    setFocusProxy(confirm_);
}

// Going through click() makes Enter emit the same clicked signal as the mouse, and a disabled
// button ignores it. Other keys, Escape among them, go on to the base class.
void ConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConfirmDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    confirm_->setFocus();
}

namespace {

// Takes the task by value, so it lives in this coroutine's frame for the whole wait. A dialog
// closed without a value gives an invalid QVariant, which toBool() reads as false.
QCoro::Task<bool> answerOf(QCoro::Task<QVariant> shown)
{
    const QVariant answer = co_await shown;
    co_return answer.toBool();
}

}  // namespace

QCoro::Task<bool> confirm(QWidget* context, const ConfirmDialog::Texts& texts, bool danger, int width)
{
    // Not a coroutine itself: the texts are read here, before anything waits.
    auto* dialog = new ConfirmDialog(texts, danger);
    ModalRoute::Options options;
    options.closeButton = false;
    options.width = width;
    return answerOf(showAppDialog(context, dialog, options));
}

// The strings are taken by value because this coroutine still needs the path and key after the
// caller's own copies may be gone.
QCoro::Task<bool> confirmAndDelete(QWidget* context, QString question, QString path, QString idempotencyKey)
{
    // The context may be destroyed while the dialog or the request is pending; the guarded pointer
    // then turns null.
    QPointer<QWidget> self(context);
    const ConfirmDialog::Texts texts{question, QString(), core::tr(QStringLiteral("cancel")),
                                     core::tr(QStringLiteral("delete"))};
    auto asked = confirm(context, texts, true);
    const bool yes = co_await asked;
    if (!self || !yes) co_return false;
    auto request = core::Api::instance().del(path, true, idempotencyKey);
    // An exception from the request passes through to whoever awaits this task.
    co_await request;
    // False here means the context went away during the request, not that the deletion failed.
    co_return bool(self);
}

}  // namespace kit
