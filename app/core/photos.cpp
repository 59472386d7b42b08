/*
 * Turns an image file into JPEG bytes with an upload name. pickPhoto() gets the path from the
 * platform's picker and passes it to preparePhoto(), which reads, shrinks, flattens and encodes in
 * that order.
 */
#include "core/photos.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <stdexcept>

namespace core {

PickedPhoto preparePhoto(const QString& path, int maxWidth)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);  // camera pictures carry their orientation
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("the picked file is not a readable image: " + reader.errorString().toStdString());
    // With a limit of 1600, a 4000x3000 picture becomes 1600x1200. A limit of zero or less turns
    // scaling off.
    if (maxWidth > 0 && image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: what was transparent turns white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", kPhotoQuality)) throw std::runtime_error("the picked image could not be encoded");
    // Only the last extension is replaced: "a.b.png" becomes "a.b.jpg", while ".png" has no base
    // name and gives an empty name.
    const QString base = QFileInfo(path).completeBaseName();
    return {path, base.isEmpty() ? QString() : base + QStringLiteral(".jpg"), bytes};
}

QCoro::Task<std::optional<PickedPhoto>> pickPhoto(platform::ImageSource source, int maxWidth)
{
    const QString path = platform::Platform::images().pickImage(source);
    if (path.isEmpty()) co_return std::nullopt;
    co_return preparePhoto(path, maxWidth);
}

}  // namespace core
