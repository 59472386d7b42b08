/*
 * Logs each picker or share call and returns a preset answer without showing anything.
 * FakePlatform's constructor makes the folders on disk first, then registers the fakes through
 * static setters; its destructor resets that registration.
 */
#include "fake_platform.h"

#include "core/disk.h"

#include <QDir>

namespace testsupport {

QStringList FakeFiles::openFiles(const QString& title, const QStringList&, bool)
{
    calls << QStringLiteral("open:") + title;
    return nextOpen;
}

QString FakeFiles::saveFile(const QString& title, const QString& suggestedName)
{
    // Title "Export" with the name "a.csv" is logged as "save:Export:a.csv".
    calls << QStringLiteral("save:") + title + QLatin1Char(':') + suggestedName;
    return nextSave;
}

QString FakeImages::pickImage(platform::ImageSource source)
{
    calls << source;
    return next;
}

platform::ShareResult FakeShare::shareText(const QString& text, const QString&)
{
    texts << text;
    return result;
}

platform::ShareResult FakeShare::shareFile(const QString& path, const QString&)
{
    files << path;
    return result;
}

FakePlatform::FakePlatform() : dir(std::make_unique<QTemporaryDir>())
{
    folders->support = QDir(dir->path()).filePath(QStringLiteral("support"));
    folders->temp = QDir(dir->path()).filePath(QStringLiteral("tmp"));
    // QTemporaryDir creates only its root, so both subfolders have to be made here.
    QDir().mkpath(folders->support);
    QDir().mkpath(folders->temp);
    using platform::Platform;
    Platform::setFiles(files);
    Platform::setImages(images);
    Platform::setVersion(version);
    Platform::setFolders(folders);
    Platform::setShare(share);
    Platform::setPreferences(preferences);
    Platform::setUrls(urls);
    // Local documents of this test live in its own temporary folder.
    core::Disk::setFolder(folders->support + QStringLiteral("/kestrova"));
}

FakePlatform::~FakePlatform()
{
    // This body runs before the members are destroyed, so the temporary folder still exists while
    // Disk is pointed away from it.
    core::Disk::setFolder(QString());
    platform::Platform::reset();
}

}  // namespace testsupport
