#include "screens.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

QString screensDir()
{
    const QString dir = QStringLiteral(KESTROVA_TEST_OUTPUT_DIR "/screens");
    QDir().mkpath(dir);
    return dir;
}

QString grabToPng(QWidget* widget, const QString& name, int width, int height)
{
    if (!widget) return {};
    if (width > 0 && height > 0) widget->resize(width, height);
    if (!widget->isVisible()) widget->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QPixmap pixmap = widget->grab();
    const QString path = QDir(screensDir()).filePath(name + QStringLiteral(".png"));
    return pixmap.save(path, "PNG") ? path : QString();
}

}  // namespace testsupport
