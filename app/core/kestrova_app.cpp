/*
 * Shows one page at a time in the root widget, the placeholder shell or the sign-in page, as the
 * Session singleton dictates. The constructor and each Session::changed signal lead to rebuild(),
 * which first applies the language and then compares a key made from the sign-in state and
 * organisation with that of the page on display. Only a different key replaces the page; otherwise
 * the existing one stays and just has its organisation name refreshed.
 */
#include "core/kestrova_app.h"

#include "core/session.h"
#include "platform/platform_services.h"
#include "shell/login_screen.h"
#include "shell/palette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>

namespace core {

namespace {

// A label in the application's font and a palette colour.
QLabel* makeLabel(const QString& text, QWidget* parent, int pixelSize, QFont::Weight weight, QRgb colour,
                  Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment);
    label->setWordWrap(true);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // A widget's palette is changed by editing a copy and setting it back, which leaves the other
    // colour roles as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, shell::palette::color(colour));
    label->setPalette(palette);
    return label;
}

void fill(QWidget* widget, QRgb colour)
{
    // A plain child widget does not paint its own background; with this flag Qt fills it from the
    // palette's Window colour.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, shell::palette::color(colour));
    widget->setPalette(palette);
}

// Stands in for the home shell until it exists: a header with the
// organisation's name at its leading edge above an empty page.
class ShellPlaceholder final : public QWidget {
public:
    ShellPlaceholder(const QString& orgId, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("homeShell"));
        setProperty("orgId", orgId);
        fill(this, shell::palette::page);
        auto* header = new QWidget(this);
        fill(header, shell::palette::headerFill);
        header->setFixedHeight(56);
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(24, 0, 24, 0);
        // Qt::AlignLeft is the leading edge: mirrored right to left.
        name_ = makeLabel(QString(), header, 18, QFont::DemiBold, shell::palette::ink, Qt::AlignLeft | Qt::AlignVCenter);
        name_->setObjectName(QStringLiteral("orgName"));
        headerLayout->addWidget(name_, 1);
        auto* rule = new QWidget(this);
        rule->setFixedHeight(1);
        fill(rule, shell::palette::line);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(header);
        layout->addWidget(rule);
        // Takes up the remaining height, which keeps the header and the rule at the top.
        layout->addStretch();
    }
    // Separate from the constructor so that a changed name can be shown without a new page. An
    // organisation without a name gives an empty label.
    void showOrg(const QJsonObject& org) { name_->setText(org.value(QLatin1String("name")).toString()); }

private:
    QLabel* name_;
};

}  // namespace

bool applyToolkitLanguage(const QString& lang)
{
    // The application does not take ownership of an installed translator, so it has to live on
    // between calls.
    static std::unique_ptr<QTranslator> translator;
    static QString loadedFor;
    const QLocale locale(lang);
    QLocale::setDefault(locale);
    QApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // The locale and direction above are set on each call, but the texts are loaded once per
    // language. A failed load is remembered too and not tried again until the language changes.
    if (lang == loadedFor) return translator != nullptr;
    // The old translator is taken out before the assignment below destroys it.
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
    connect(&Session::instance(), &Session::changed, this, &KestrovaApp::rebuild);
    rebuild();
}

void KestrovaApp::rebuild()
{
    const Session& session = Session::instance();
    // Comes before any page is built, so that new widgets start with the right texts and
    // direction.
    applyToolkitLanguage(session.lang());
    setLocale(QLocale(session.lang()));
    window()->setWindowTitle(QStringLiteral("Kestrova"));

    // The organisation is part of the key, so switching from one to another while signed in also
    // builds a new page.
    const QString key = session.signedIn() ? QStringLiteral("shell:") + session.orgId() : QStringLiteral("login");
    if (key != pageKey_ || !page_) {
        if (page_) {
            // The old page may be the sender of what changed the session.
            layout()->removeWidget(page_);
            // deleteLater() waits for the event loop, so without hiding it the old page would stay
            // visible beside the new one until then.
            page_->hide();
            page_->deleteLater();
        }
        if (session.signedIn())
            page_ = new ShellPlaceholder(session.orgId(), this);
        else
            page_ = shell::createSignedOutPage(this);
        pageKey_ = key;
        layout()->addWidget(page_);
    }
    // Null while the sign-in page is up. Runs for a kept page as well as a new one, and without an
    // organisation it clears the name.
    if (auto* shell = dynamic_cast<ShellPlaceholder*>(page_.data())) shell->showOrg(session.org().value_or(QJsonObject()));
}

}  // namespace core
