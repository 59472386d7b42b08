/*
 * Starts the program inside a window that the host owns. The exported function checks the host's
 * context, sets up platform services, fonts, theme and features, then starts runEntry(), which
 * loads the session, lets the updater go first and finally builds the root widget.
 */
#include "core/app_entry.h"

#include "core/app_fonts.h"
#include "core/app_update.h"
#include "analytics/feature.h"
#include "catalog/feature.h"
#include "core/kestrova_app.h"
#include "core/offline.h"
#include "customers/feature.h"
#include "core/session.h"
#include "host_api.h"
#include "platform/platform_services.h"
#include "shell/theme.h"
#include "shell/toast.h"
#include "till/feature.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace core {

void applyIdentity()
{
    auto& version = platform::Platform::version();
    QCoreApplication::setOrganizationName(version.companyName());
    QCoreApplication::setApplicationName(version.productName());
    QCoreApplication::setApplicationVersion(version.version());
}

QCoro::Task<> runEntry(QWidget* window, std::function<void()> onFirstFrame)
{
    // The window may be closed during the waits below; the pointer then turns null and no root
    // widget is built.
    QPointer<QWidget> target(window);
    co_await Session::instance().load();
    // The cache and the write queue answer for the client from the start;
    // the catalog store loads their documents when it starts.
    Offline::instance();
    // May start an installer downloaded earlier and end the process.
    co_await AppUpdate::instance().init();
    if (AppUpdate::instance().exiting() || !target) co_return;
    auto* root = new KestrovaApp(target);
    if (target->layout()) target->layout()->addWidget(root);
    target->setWindowTitle(QStringLiteral("Kestrova"));
    if (onFirstFrame) onFirstFrame();
}

}  // namespace core

extern "C" Q_DECL_EXPORT int kestrova_app_entry(const KestrovaHostContext* context)
{
    // The ABI number is compared before the window is read, since another ABI may lay the fields
    // out differently.
    if (!context || context->abi != KESTROVA_HOST_ABI || !context->window) return 1;
    QStringList native;
    for (int i = 0; i < context->nativePluginCount; ++i) native << QString::fromUtf8(context->nativePlugins[i]);
    // Comes first because applyIdentity() already asks the platform for its version data.
    platform::Platform::registerAll(platform::Platform::standardRegistrations(native));
    core::applyIdentity();
    shell::registerThemeFonts(core::assetsDir());
    shell::applyTheme(qApp);
    shell::installNoticeToasts();
    catalog::registerFeature();
    analytics::registerFeature();
    till::registerFeature();
    customers::registerFeature();

    // The start-up may go on after this function returns, so the callback copies these values and
    // does not hold the context.
    auto* window = static_cast<QWidget*>(context->window);
    void* hostData = context->hostData;
    auto frameReady = context->frameReady;
    core::runEntry(window, [hostData, frameReady] {
        if (frameReady) frameReady(hostData);
    });
    return 0;
}
