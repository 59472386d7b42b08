#include "shell/sign_out_flow.h"

#include "kit/confirm_dialog.h"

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

QCoro::Task<> signOutFlow(QWidget* context)
{
    if (unsentWrites() > 0) {
        const kit::ConfirmDialog::Texts question{QString(), core::tr(QStringLiteral("sign_out_queue")), QString(),
                                                 core::tr(QStringLiteral("sign_out"))};
        auto asked = kit::confirm(context, question);
        const bool signOut = co_await asked;
        if (!signOut) co_return;
    }
    co_await ShellStore::instance().clearCatalog();
    co_await core::Session::instance().signOut();
}

void signOutFlowDetached(QWidget* context) { signOutFlow(context); }

QCoro::Task<> switchShop(QJsonObject signInAnswer)
{
    // The chosen location is forgotten in the same step as the rest, so a
    // switch that fails leaves the old session whole.
    if (!signInAnswer.value(QLatin1String("location")).isObject())
        signInAnswer.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), QJsonValue(QJsonValue::Null)}});
    co_await ShellStore::instance().clearCatalog();
    std::exception_ptr failure;
    try {
        co_await core::Session::instance().signIn(signInAnswer);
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
