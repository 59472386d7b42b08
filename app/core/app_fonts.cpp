/*
 * Loads the fonts shipped beside the program from memory, so that a transform can change their
 * bytes before the toolkit sees them.
 */
#include "core/app_fonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace core {

QStringList registerFonts(const QString& assetsDir, const FontTransform& transform)
{
    QStringList families;
    const QDir dir(QDir(assetsDir).filePath(QStringLiteral("fonts")));
    // Sorted by name, so the order of registration does not depend on the file system.
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        // An unreadable or broken font is skipped and the others still load.
        if (!file.open(QIODevice::ReadOnly)) continue;
        QByteArray data = file.readAll();
        if (transform) data = transform(name, std::move(data));
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) {
            qDebug().noquote() << "Cannot load font" << dir.filePath(name);
            continue;
        }
        // Regular and bold files of one family add its name once.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family)) families << family;
    }
    return families;
}

QString assetsDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
}

}  // namespace core
