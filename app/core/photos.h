#pragma once

#include "platform/platform_services.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

namespace core {

// A photo the user picked, ready to upload.
struct PickedPhoto {
    QString path;      // the file the user chose
    QString name;      // the name to upload it under ("<base name>.jpg"; empty when the file has no base name)
    QByteArray bytes;  // JPEG, at most the asked width
};

// The JPEG quality of picked photos.
inline constexpr int kPhotoQuality = 85;

// Lets the user take or choose one image (on the desktop both open the file
// dialog) and gives it back as JPEG of quality 85, scaled down to `maxWidth`
// when it is wider (its height follows; it is never enlarged). None when the
// user cancelled. Throws std::runtime_error when the file cannot be read or
// is no image.
QCoro::Task<std::optional<PickedPhoto>> pickPhoto(platform::ImageSource source, int maxWidth);

// The same conversion of a file already chosen.
PickedPhoto preparePhoto(const QString& path, int maxWidth);

}  // namespace core
