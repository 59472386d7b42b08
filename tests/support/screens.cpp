#include "screens.h"

#include "core/translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTabBar>
#include <QTest>
#include <QWidget>

namespace testsupport {

QString screensDir()
{
    const QString dir = QStringLiteral(KESTROVA_TEST_OUTPUT_DIR "/screens");
    QDir().mkpath(dir);
    return dir;
}

QStringList rawKeysShown(QWidget* root)
{
    QStringList found;
    if (!root) return found;
    const core::TranslationTable& table = core::translationTable();
    auto check = [&](const QString& text) {
        const QString t = text.trimmed();
        if (!t.isEmpty() && !t.contains(QLatin1Char(' ')) && table.contains(t) && core::tr(t) != t) found << t;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w != root && !w->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) check(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) check(button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) check(edit->placeholderText());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) check(tabs->tabText(i));
    }
    return found;
}

QString grabToPng(QWidget* widget, const QString& name, int width, int height)
{
    if (!widget) return {};
    if (width > 0 && height > 0) widget->resize(width, height);
    if (!widget->isVisible()) widget->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // What is grabbed is also checked: a screen on show with a size, and no
    // translation key standing where its text should be.
    const QStringList raw = rawKeysShown(widget);
    if (!raw.isEmpty()) {
        const QByteArray what = "raw translation keys on " + name.toUtf8() + ": " + raw.join(", ").toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        return {};
    }
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) {
        const QByteArray what = "nothing to grab for " + name.toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        return {};
    }
    const QPixmap pixmap = widget->grab();
    const QString path = QDir(screensDir()).filePath(name + QStringLiteral(".png"));
    return pixmap.save(path, "PNG") ? path : QString();
}

}  // namespace testsupport
