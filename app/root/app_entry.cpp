#include "root/app_entry.h"
#include "kit/file_dialogs.h"

#include "core/app_fonts.h"
#include "core/app_update.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "root/features.h"
#include "root/kestrova_app.h"
#include "host_api.h"
#include "platform/memory_release.h"
#include "platform/platform_services.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImageReader>
#include <QLayout>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>
#include <QWidget>

namespace root {

void applyIdentity()
{
    auto& version = platform::Platform::version();
    QCoreApplication::setOrganizationName(version.companyName());
    QCoreApplication::setApplicationName(version.productName());
    QCoreApplication::setApplicationVersion(version.version());
}

void preloadLibraries()
{
    QThreadPool::globalInstance()->start([] {
        (void)QImageReader::supportedImageFormats();
        if (QSslSocket::supportsSsl()) (void)QSslConfiguration::defaultConfiguration();
    });
}

QCoro::Task<> runEntry(QWidget* window, std::function<void()> onFirstFrame)
{
    // Nothing more when the entry set it first; a caller of its own (tests)
    // gets the same habits.
    platform::keepHeapCompact();
    QPointer<QWidget> target(window);
    co_await core::Session::instance().load();
    // The stored catalog is read while the window is made.
    if (core::Session::instance().signedIn()) core::Store::instance().readAhead();
    // The cache and the write queue answer for the client from the start;
    // the catalog store loads their documents when it starts.
    core::Offline::instance();
    // May start an installer downloaded earlier and end the process.
    co_await core::AppUpdate::instance().init();
    if (core::AppUpdate::instance().exiting() || !target) co_return;
    auto* root = new KestrovaApp(target);
    if (target->layout()) target->layout()->addWidget(root);
    target->setWindowTitle(QStringLiteral("Kestrova"));
    if (onFirstFrame) onFirstFrame();
}

}  // namespace root

extern "C" Q_DECL_EXPORT int kestrova_app_entry(const KestrovaHostContext* context)
{
    // The allocator's habits are set before any other thread allocates: the
    // preloads below already start workers.
    platform::keepHeapCompact();
    if (!context || context->abi != KESTROVA_HOST_ABI || !context->window) return 1;
    // The texts and the libraries the first frames need are read while the
    // rest starts.
    core::preloadTranslations();
    root::preloadLibraries();
    QStringList native;
    for (int i = 0; i < context->nativePluginCount; ++i) native << QString::fromUtf8(context->nativePlugins[i]);
    platform::Platform::registerAll(platform::Platform::standardRegistrations(native, kit::fileDialogs));
    root::applyIdentity();
    kit::registerThemeFonts(core::assetsDir());
    kit::applyTheme(qApp);
    kit::installNoticeToasts();
    root::registerFeatures();

    auto* window = static_cast<QWidget*>(context->window);
    void* hostData = context->hostData;
    auto frameReady = context->frameReady;
    root::runEntry(window, [hostData, frameReady] {
        if (frameReady) frameReady(hostData);
    });
    return 0;
}
