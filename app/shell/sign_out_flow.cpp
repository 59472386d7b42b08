#include "shell/sign_out_flow.h"

#include "core/offline.h"
#include "core/session.h"
#include "core/translations.h"
#include "shell/home_shell_store.h"
#include "kit/navigator.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace shell {

int unsentWrites() { return ShellStore::instance().outboxCount() + int(core::Offline::instance().ownQueue().size()); }

SignOutQuestion::SignOutQuestion(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(24);
    auto* message = new QLabel(core::tr(QStringLiteral("sign_out_queue")), this);
    message->setWordWrap(true);
    kit::applyTextStyle(message, kit::textStyle(kit::TextRole::bodyLarge));
    column->addWidget(message);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(core::tr(QStringLiteral("cancel")), this);
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    confirm_ = new QPushButton(core::tr(QStringLiteral("sign_out")), this);
    kit::setButtonKind(confirm_, kit::ButtonKind::filled);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this, false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this, true); });
}

QCoro::Task<> signOutFlow(QWidget* context)
{
    if (unsentWrites() > 0) {
        kit::ModalRoute::Options options;
        options.closeButton = false;
        const QVariant answer = co_await kit::showAppDialog(context, new SignOutQuestion, options);
        if (answer.toBool() != true) co_return;
    }
    co_await ShellStore::instance().clearCatalog();
    co_await core::Session::instance().signOut();
}

void signOutFlowDetached(QWidget* context) { signOutFlow(context); }

QCoro::Task<> switchShop(QJsonObject signInAnswer)
{
    co_await ShellStore::instance().clearCatalog();
    co_await core::Session::instance().setLocation(QString());
    co_await core::Session::instance().signIn(signInAnswer);
}

}  // namespace shell
