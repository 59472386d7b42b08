// The whole application over the demo shop, its language switched while it
// runs: no tab shows a text of the language it was in before.

#include "test_registry.h"
#include "demo_env.h"
#include "home_shell_fixture.h"
#include "shell_fixture.h"

#include "core/session.h"
#include "core/translations.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "root/features.h"
#include "shell/home_shell.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTabBar>
#include <QtTest>

namespace {

// Every key of the built-in translation table.
QStringList translationKeys()
{
    // A set, because a key may appear in several files and languages. A file that cannot be opened
    // is passed over here; a table that comes out nearly empty is caught by the caller's check for
    // more than 1000 keys.
    QSet<QString> keys;
    const QString dir = QStringLiteral(":/kestrova/translations/");
    for (const char* half : {"primary_1.json", "primary_2.json"}) {
        QFile file(dir + QLatin1String(half));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
            keys.insert(entry.toObject().value(QLatin1String("key")).toString());
    }
    QFile supplementary(dir + QStringLiteral("supplementary.json"));
    if (supplementary.open(QIODevice::ReadOnly)) {
        // The file maps a language to an object of keys and texts, so the keys of the inner
        // objects are what is wanted.
        const QJsonObject langs = QJsonDocument::fromJson(supplementary.readAll()).object();
        for (const QJsonValue& texts : langs)
            for (const QString& key : texts.toObject().keys()) keys.insert(key);
    }
    // Entries without a key read as an empty string, which is not a key.
    keys.remove(QString());
    return QStringList(keys.begin(), keys.end());
}

// Every text of the demo shop's records (names of products, categories,
// customers): the shop's own words, which may happen to equal a translation.
void collectDataTexts(const QJsonValue& value, QSet<QString>& out)
{
    // Numbers, booleans and null add nothing, and an object's field names are not collected.
    if (value.isString()) out.insert(value.toString().trimmed());
    else if (value.isArray())
        for (const QJsonValue& v : value.toArray()) collectDataTexts(v, out);
    else if (value.isObject())
        for (const QJsonValue& v : value.toObject()) collectDataTexts(v, out);
}

// The texts a person reads in the widget's visible tree.
QStringList visibleTexts(QWidget* root)
{
    QStringList out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Visibility is judged relative to the root, so hidden pages drop out whether or not the
        // window itself is on screen.
        if (!w->isVisibleTo(root)) continue;
        // An entry is the text, two spaces, then the widget's class and object name in brackets,
        // such as "Save  [QLabel title]"; the test cuts at the spaces and bracket to get the text
        // back.
        const auto add = [&out, w](const QString& text) {
            if (!text.trimmed().isEmpty()) out << text.trimmed() + QStringLiteral("  [") + w->metaObject()->className() +
                                                     QLatin1Char(' ') + w->objectName() + QLatin1Char(']');
        };
        if (auto* label = qobject_cast<QLabel*>(w)) add(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) add(button->text());
        else if (auto* line = qobject_cast<kit::TextLine*>(w)) add(line->text());
        else if (auto* pill = qobject_cast<kit::Pill*>(w)) add(pill->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) add(edit->placeholderText());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
    }
    return out;
}

void switchLanguage(const QString& lang)
{
    // The direction is set before setLang(), so widgets that rebuild on the language change
    // already see the new one.
    QGuiApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    core::Session::instance().setLang(lang);
    shelltest::ShellEnv::settle();
}

}  // namespace

class LanguageFollowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        root::registerFeatures();
    }

    void cleanup()
    {
        // Session and direction are process-wide, and cleanup() runs after a failed row too.
        core::Session::instance().setLang(QStringLiteral("ru"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // en, then ru, then ar, wide and narrow: after each change every tab is
    // walked and nothing it shows is the previous language's text of a key
    // unless the current language says the same somewhere.
    void everyTabFollowsTheLanguage_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 420;
    }
    void everyTabFollowsTheLanguage()
    {
        QFETCH(int, width);
        testsupport::DemoApiEnv env;
        // English is in force before the window exists, so the first texts built are English.
        switchLanguage(QStringLiteral("en"));
        shelltest::RootWindow app(width, 900);
        shell::HomeShell* shell = nullptr;
        QTRY_VERIFY((shell = app.shell()));
        QSet<QString> dataTexts;
        collectDataTexts(testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()), dataTexts);
        const QStringList keys = translationKeys();
        // With no keys, or no tabs below, the search for stale texts would find nothing and pass.
        QVERIFY(keys.size() > 1000);
        const QStringList tabs = shell->visibleKeys();
        QVERIFY(tabs.size() > 5);
        const auto walk = [&] {
            for (const QString& tab : tabs) {
                shell->selectTab(tab);
                QTest::qWait(150);
            }
        };
        // Visits each tab once in English, so the later switches meet pages already built and not
        // ones created in the new language.
        walk();

        const core::TranslationTable& table = core::translationTable();
        QString previous = QStringLiteral("en");
        for (const QString& lang : {QStringLiteral("ru"), QStringLiteral("ar")}) {
            // The texts only the previous language has.
            QSet<QString> now;
            for (const QString& key : keys) now.insert(table.lookup(key, lang));
            QHash<QString, QString> old;
            // A text is left out when the new language uses it for some key, when it is in the
            // shop's records or when it is shorter than two characters, since seeing it proves
            // nothing. If "SMS" is the text in both languages, it does not enter the map. Keys
            // sharing a text keep one entry, which only affects the key named in the failure.
            for (const QString& key : keys) {
                const QString text = table.lookup(key, previous);
                if (!now.contains(text) && !dataTexts.contains(text) && text.size() > 1) old.insert(text, key);
            }
            switchLanguage(lang);
            QStringList stale;
            for (const QString& tab : tabs) {
                shell->selectTab(tab);
                QTest::qWait(150);
                for (const QString& shown : visibleTexts(app.window.get())) {
                    // "Save  [QLabel title]" gives "Save". The match is on the whole text, so a
                    // translation with a number or name filled in is not compared.
                    const QString text = shown.section(QStringLiteral("  ["), 0, 0);
                    if (old.contains(text)) stale << tab + QStringLiteral(": ") + shown + QStringLiteral(" (") + old.value(text) + QLatin1Char(')');
                }
            }
            stale.removeDuplicates();
            QVERIFY2(stale.isEmpty(), qPrintable(previous + QStringLiteral(" -> ") + lang + QStringLiteral(":\n") + stale.join(QLatin1Char('\n'))));
            // The next round looks for Russian left over in Arabic, not for English.
            previous = lang;
        }
    }
};

KESTROVA_TEST(LanguageFollowTest)

#include "test_language_follow.moc"
