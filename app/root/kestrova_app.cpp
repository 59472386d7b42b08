/*
 * Keeps the root view in step with the session. Each change signal runs rebuild, which always
 * applies the language but replaces the navigator and its first page only when the page key
 * differs or the page is gone. The translator lives in function statics, so it is shared by the
 * whole process and not tied to one view.
 */
#include "root/kestrova_app.h"

#include "core/session.h"
#include "platform/platform_services.h"
#include "shell/home_shell.h"
#include "account/login_screen.h"
#include "kit/navigator.h"
#include "kit/palette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>

namespace root {

bool applyToolkitLanguage(const QString& lang)
{
    static std::unique_ptr<QTranslator> translator;
    static QString loadedFor;
    const QLocale locale(lang);
    QLocale::setDefault(locale);
    QApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // The locale and direction above are set on every call; only the loading is skipped. A
    // language without texts is remembered too, so it is not searched for again.
    if (lang == loadedFor) return translator != nullptr;
    // The application keeps only a plain pointer, so the old translator is taken out before the
    // next line destroys it.
    if (translator) QCoreApplication::removeTranslator(translator.get());
    translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
    } else {
        translator.reset();  // no texts in this language: the toolkit's English
    }
    loadedFor = lang;
    return translator != nullptr;
}

KestrovaApp::KestrovaApp(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&core::Session::instance(), &core::Session::changed, this, &KestrovaApp::rebuild);
    // The signal reports only later changes, so the first page is built here.
    rebuild();
}

void KestrovaApp::rebuild()
{
    const core::Session& session = core::Session::instance();
    applyToolkitLanguage(session.lang());
    setLocale(QLocale(session.lang()));
    window()->setWindowTitle(QStringLiteral("Kestrova"));

    const QString key = session.signedIn() ? QStringLiteral("shell:") + session.orgId() : QStringLiteral("login");
    // A language change within one organisation leaves the key, such as "shell:7", unchanged, and
    // the open page survives.
    if (key != pageKey_ || !page_) {
        if (navigator_) {
            // The old page may be the sender of what changed the session;
            // its navigator goes with it, closing what was open over it.
            navigator_->hide();
            // This takes the navigator out of the layout at once, while its deletion waits for the
            // event loop.
            navigator_->setParent(nullptr);
            navigator_->deleteLater();
        }
        navigator_ = new kit::Navigator(this);
        navigator_->setObjectName(QStringLiteral("rootNavigator"));
        if (session.signedIn())
            page_ = new shell::HomeShell;
        else
            page_ = new account::LoginScreen;
        pageKey_ = key;
        navigator_->pushRouteNow(new kit::Route(page_));
        layout()->addWidget(navigator_);
    }
}

}  // namespace root
