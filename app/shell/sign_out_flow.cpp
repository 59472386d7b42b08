#include "shell/sign_out_flow.h"

#include "kit/confirm_dialog.h"
#include "kit/detached.h"

#include "core/offline.h"
#include "core/session.h"
#include "core/translations.h"
#include "shell/home_shell_store.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace shell {

int unsentWrites() { return ShellStore::instance().outboxCount() + int(core::Offline::instance().ownQueue().size()); }

QString signOutQuestionKey(int unsentSales, int queuedWrites)
{
    if (queuedWrites > 0) return QStringLiteral("sign_out_queue_changes");
    return unsentSales > 0 ? QStringLiteral("sign_out_queue") : QString();
}

QCoro::Task<> finishSessionWork(QWidget* context)
{
    core::Session& session = core::Session::instance();
    if (!session.held()) co_return;
    if (context) kit::toast(context, core::tr(QStringLiteral("till_busy_wait")));
    auto settling = session.settled();
    co_await std::move(settling);
}

QCoro::Task<> signOutFlow(QWidget* context)
{
    // A sale that is still being completed ends first (and may add to what
    // waits to be sent); none starts from here on.
    const core::Session::Leave leaving = core::Session::instance().leave();
    QPointer<QWidget> asker(context);
    auto finishing = finishSessionWork(context);
    co_await std::move(finishing);
    context = asker.data();
    const QString key = signOutQuestionKey(ShellStore::instance().outboxCount(), int(core::Offline::instance().ownQueue().size()));
    if (!key.isEmpty()) {
        const kit::ConfirmDialog::Texts question{QString(), core::tr(key), QString(), core::tr(QStringLiteral("sign_out"))};
        auto asked = kit::confirm(context, question);
        const bool signOut = co_await asked;
        if (!signOut) co_return;
    }
    // The user is signed out even when a stored file cannot be deleted; what
    // failed is told afterwards.
    std::exception_ptr failure;
    try {
        co_await ShellStore::instance().clearCatalog();
    } catch (...) {
        failure = std::current_exception();
        ShellStore::instance().stop();
    }
    co_await core::Session::instance().signOut();
    if (failure) std::rethrow_exception(failure);
}

void signOutFlowDetached(QWidget* context)
{
    // Signing out takes the shell down, and `context` with it: what failed is
    // told on the window, which stays up.
    QWidget* window = context ? context->window() : nullptr;
    kit::detach(window, [context]() -> QCoro::Task<> { return signOutFlow(context); });
}

QCoro::Task<> switchShop(QJsonObject signInAnswer, core::Session::Ticket asked)
{
    // A late answer: the session that asked has ended (and another may have
    // begun at this till), so it neither clears this one's catalog nor signs
    // anyone in.
    if (core::Session::instance().ticket() != asked) co_return;
    // The chosen location is forgotten in the same step as the rest, so a
    // switch that fails leaves the old session whole.
    if (!signInAnswer.value(QLatin1String("location")).isObject())
        signInAnswer.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), QJsonValue(QJsonValue::Null)}});
    co_await ShellStore::instance().clearCatalog();
    std::exception_ptr failure;
    try {
        // Also ended while the catalog was cleared: nothing is taken.
        auto signingIn = core::Session::instance().signIn(signInAnswer, asked);
        if (!co_await std::move(signingIn)) co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Still the old shop: its store starts again (the catalog comes back
    // with the next sync).
    ShellStore::instance().start();
    std::rethrow_exception(failure);
}

}  // namespace shell
