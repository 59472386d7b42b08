#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

// The application's view of the platform: seven services reached through one
// registry. Each has a real implementation over Qt and, in the tests, a
// recording fake.

namespace platform {

// 1. Native file-selection dialog.
class FileSelector {
public:
    virtual ~FileSelector() = default;
    // Paths of the chosen files; empty when the user cancelled.
    virtual QStringList openFiles(const QString& title, const QStringList& nameFilters, bool multiple) = 0;
    // Path to save to; empty when the user cancelled.
    virtual QString saveFile(const QString& title, const QString& suggestedName) = 0;
};

enum class ImageSource { Camera, Gallery };

// 2. Picking an image; on the desktop both sources open the file dialog.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // Path of the picked image; empty when cancelled.
    virtual QString pickImage(ImageSource source) = 0;
};

// 3. The application's version, from the program's version resource.
class VersionInfo {
public:
    virtual ~VersionInfo() = default;
    virtual QString version() const = 0;      // "1.1.0"
    virtual QString buildNumber() const = 0;  // "6"
    virtual QString companyName() const = 0;
    virtual QString productName() const = 0;
};

// 4. Platform folders.
class PlatformFolders {
public:
    virtual ~PlatformFolders() = default;
    virtual QString applicationSupport() const = 0;
    virtual QString temporary() const = 0;
};

enum class ShareResult { Shared, Copied, Saved, Dismissed, Unavailable };

// 5. Sharing texts and files. On this desktop a text goes to the clipboard and
// a file is offered through a save dialog.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual ShareResult shareText(const QString& text, const QString& subject = {}) = 0;
    virtual ShareResult shareFile(const QString& path, const QString& text = {}) = 0;
};

// 6. Persistent key-value preferences.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual QVariant value(const QString& key, const QVariant& fallback = {}) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
};

// 7. Opening links (web pages, telephone numbers) outside the application.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool launch(const QUrl& url) = 0;
};

// Splits "1.1.0+6" into its version and build number ("" when there is no "+").
struct VersionParts {
    QString version;
    QString build;
};
VersionParts splitVersion(const QString& full);

// The registry. Services not registered answer with a stand-in that does
// nothing (dialogs cancelled, links not opened, an empty preferences store).
class Platform {
public:
    static FileSelector& files();
    static ImagePicker& images();
    static VersionInfo& version();
    static PlatformFolders& folders();
    static ShareSheet& share();
    static Preferences& preferences();
    static UrlLauncher& urls();

    static void setFiles(std::shared_ptr<FileSelector> s);
    static void setImages(std::shared_ptr<ImagePicker> s);
    static void setVersion(std::shared_ptr<VersionInfo> s);
    static void setFolders(std::shared_ptr<PlatformFolders> s);
    static void setShare(std::shared_ptr<ShareSheet> s);
    static void setPreferences(std::shared_ptr<Preferences> s);
    static void setUrls(std::shared_ptr<UrlLauncher> s);

    // Where the services tell the user something brief (the share sheet's
    // "copied"): the shell installs a toast here. The argument is a
    // translation key.
    static void setNoticeHandler(std::function<void(const QString& key)> handler);
    static void notice(const QString& key);

    // The system's short click sound (a scan that found its item). Tests
    // and other hosts may put their own in place; none restores the system's.
    static void click();
    static void setClickHandler(std::function<void()> handler);

    // Drops every registration (tests).
    static void reset();

    // One registration step: a name and a function that registers the
    // service or throws.
    struct Registration {
        QString name;
        std::function<void()> run;
    };

    // The seven registrations of the real services, in order. The file
    // selector, the share sheet and the link launcher need their native half,
    // which the program lists in nativePlugins. The file dialogs are widgets,
    // so the layer above makes them (kit::fileDialogs).
    static QList<Registration> standardRegistrations(const QStringList& nativePlugins,
                                                     std::function<std::shared_ptr<FileSelector>()> fileDialogs);

    // Runs each registration on its own; a failing one is printed to the debug
    // output and the rest still run. Returns the names that registered.
    static QStringList registerAll(const QList<Registration>& registrations);
};

}  // namespace platform
