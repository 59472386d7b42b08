#include "platform/platform_services.h"

#include "host_api.h"
#include "kestrova_build_config.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

VersionParts splitVersion(const QString& full)
{
    // The cut is at the first plus sign, so "1.1.0+6+2" gives version "1.1.0" and build "6+2".
    const qsizetype plus = full.indexOf(QLatin1Char('+'));
    if (plus < 0) return {full.trimmed(), QString()};
    return {full.left(plus).trimmed(), full.mid(plus + 1).trimmed()};
}

namespace {

// ---- stand-ins for services that are not registered -----------------------

class NoFiles final : public FileSelector {
public:
    QStringList openFiles(const QString&, const QStringList&, bool) override { return {}; }
    QString saveFile(const QString&, const QString&) override { return {}; }
};

class NoImages final : public ImagePicker {
public:
    QString pickImage(ImageSource) override { return {}; }
};

// Answers from the build settings alone; ProgramVersion starts from the same macros but lets the
// Windows version block override them.
class BuiltInVersion final : public VersionInfo {
public:
    QString version() const override { return splitVersion(QStringLiteral(KESTROVA_VERSION_FULL)).version; }
    QString buildNumber() const override { return splitVersion(QStringLiteral(KESTROVA_VERSION_FULL)).build; }
    QString companyName() const override { return QStringLiteral(KESTROVA_COMPANY_NAME); }
    QString productName() const override { return QStringLiteral(KESTROVA_PRODUCT_NAME); }
};

// The temporary folder is real even here, while an empty applicationSupport() means there is no
// folder to store in.
class NoFolders final : public PlatformFolders {
public:
    QString applicationSupport() const override { return {}; }
    QString temporary() const override { return QDir::tempPath(); }
};

// Unavailable, not Dismissed, lets a caller tell a missing service from a user who closed the
// dialog.
class NoShare final : public ShareSheet {
public:
    ShareResult shareText(const QString&, const QString&) override { return ShareResult::Unavailable; }
    ShareResult shareFile(const QString&, const QString&) override { return ShareResult::Unavailable; }
};

// A working store, but in memory only: values last as long as this object does, and installing
// other preferences does not carry them over.
class MemoryPreferences final : public Preferences {
public:
    QVariant value(const QString& key, const QVariant& fallback) const override { return values_.value(key, fallback); }
    void setValue(const QString& key, const QVariant& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }
    bool contains(const QString& key) const override { return values_.contains(key); }

private:
    QVariantMap values_;
};

class NoUrls final : public UrlLauncher {
public:
    bool launch(const QUrl&) override { return false; }
};

// ---- real services ---------------------------------------------------------

// On the desktop, camera and gallery both open the file dialog.
class DesktopImages final : public ImagePicker {
public:
    QString pickImage(ImageSource) override
    {
        const QStringList picked = Platform::files().openFiles(
            QString(), {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")}, false);
        // first() must not be called on an empty list, hence the check.
        return picked.isEmpty() ? QString() : picked.first();
    }
};

class ProgramVersion final : public VersionInfo {
public:
    ProgramVersion()
    {
        // The built-in values go in first, so that each early return in readResource() leaves
        // usable ones behind.
        full_ = QStringLiteral(KESTROVA_VERSION_FULL);
        company_ = QStringLiteral(KESTROVA_COMPANY_NAME);
        product_ = QStringLiteral(KESTROVA_PRODUCT_NAME);
#ifdef Q_OS_WIN
        readResource();
#endif
    }
    QString version() const override { return splitVersion(full_).version; }
    QString buildNumber() const override { return splitVersion(full_).build; }
    QString companyName() const override { return company_; }
    QString productName() const override { return product_; }

private:
#ifdef Q_OS_WIN
    // The program's version block is the source on Windows; the built-in
    // values above come from the same CMake settings.
    void readResource()
    {
        wchar_t path[MAX_PATH] = {};
        if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return;
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path, &handle);
        if (!size) return;
        QByteArray block(int(size), 0);
        if (!GetFileVersionInfoW(path, 0, size, block.data())) return;
        auto read = [&](const wchar_t* field) -> QString {
            // Strings are looked up in this one table of the version block; a field not found
            // there comes back empty.
            const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + field;
            void* value = nullptr;
            UINT length = 0;
            if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !length) return {};
            // value points into block, which dies with readResource(), so the text is copied into
            // a QString here.
            return QString::fromWCharArray(static_cast<const wchar_t*>(value)).trimmed();
        };
        // Each field is replaced on its own: a block without CompanyName still supplies the
        // version and product name, and the built-in company name stays.
        if (const QString v = read(L"ProductVersion"); !v.isEmpty()) full_ = v;
        if (const QString v = read(L"CompanyName"); !v.isEmpty()) company_ = v;
        if (const QString v = read(L"ProductName"); !v.isEmpty()) product_ = v;
    }
#endif
    QString full_;
    QString company_;
    QString product_;
};

class StandardFolders final : public PlatformFolders {
public:
    QString applicationSupport() const override
    {
        // Qt derives this path from the application's organisation and name, so both must be set
        // before anyone asks for it.
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QString temporary() const override { return QDir::tempPath(); }
};

class DesktopShare final : public ShareSheet {
public:
    ShareResult shareText(const QString& text, const QString&) override
    {
        // The clipboard has no visible effect, so the notice handler is told as well; the subject
        // is not used.
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
            Platform::notice(QStringLiteral("copied"));
            return ShareResult::Copied;
        }
        return ShareResult::Unavailable;
    }
    ShareResult shareFile(const QString& path, const QString&) override
    {
        // The file's own name is suggested: sharing "/tmp/a/report.pdf" offers "report.pdf". An
        // empty answer means the user cancelled, and nothing has been opened yet.
        const QString target = Platform::files().saveFile(QString(), QFileInfo(path).fileName());
        if (target.isEmpty()) return ShareResult::Dismissed;
        // Choosing the file itself needs no copy, as the content is already where the user wants
        // it.
        if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) return ShareResult::Saved;
        // Copied under a temporary name in the chosen folder, then renamed
        // over the chosen file: a copy that fails leaves a file already
        // there as it was.
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) return ShareResult::Unavailable;
        QSaveFile copy(target);
        if (!copy.open(QIODevice::WriteOnly)) return ShareResult::Unavailable;
        // Copying in pieces of 1 MiB keeps memory use flat: a file of 2.5 MiB goes over as 1, 1
        // and 0.5 MiB.
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
                copy.cancelWriting();
                break;
            }
            if (copy.write(chunk) != chunk.size()) {
                copy.cancelWriting();
                break;
            }
        }
        // After cancelWriting(), commit() returns false and the target is not replaced, so a
        // failed read, a short write and a failed rename all end as Unavailable.
        return copy.commit() ? ShareResult::Saved : ShareResult::Unavailable;
    }
};

class SettingsPreferences final : public Preferences {
public:
    QVariant value(const QString& key, const QVariant& fallback) const override { return settings_.value(key, fallback); }
    void setValue(const QString& key, const QVariant& value) override
    {
        settings_.setValue(key, value);
        // Writes the change out now rather than at some later turn of the event loop, so a crash
        // soon after does not lose it.
        settings_.sync();
    }
    void remove(const QString& key) override
    {
        settings_.remove(key);
        settings_.sync();
    }
    bool contains(const QString& key) const override { return settings_.contains(key); }

private:
    // Built without arguments, it takes its storage place from the organisation and application
    // names set on QCoreApplication, which must therefore be set before the preferences are
    // registered.
    mutable QSettings settings_;
};

class DesktopUrls final : public UrlLauncher {
public:
    // An invalid address is refused before the system is asked; true means the system accepted the
    // request, not that a page has loaded.
    bool launch(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

// Ownership is shared, so whoever installs a service may keep a handle on it, as a test does to
// inspect its fake.
struct Registry {
    std::shared_ptr<FileSelector> files;
    std::shared_ptr<ImagePicker> images;
    std::shared_ptr<VersionInfo> version;
    std::shared_ptr<PlatformFolders> folders;
    std::shared_ptr<ShareSheet> share;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<UrlLauncher> urls;
    std::function<void(const QString&)> notice;
    std::function<void()> click;
};

Registry& registry()
{
    // Created on first use, so it is ready even for calls made while other static objects are
    // being set up.
    static Registry r;
    return r;
}

template <typename T, typename Fallback>
T& serviceOr(std::shared_ptr<T>& slot)
{
    if (!slot) slot = std::make_shared<Fallback>();
    return *slot;
}

// Throwing stops the registration step before it touches its slot, and registerAll turns the
// exception into a debug line.
void requireNative(const QStringList& nativePlugins, const char* name)
{
    if (!nativePlugins.contains(QLatin1String(name)))
        throw std::runtime_error(std::string("native plugin \"") + name + "\" is not registered by the program");
}

}  // namespace

FileSelector& Platform::files() { return serviceOr<FileSelector, NoFiles>(registry().files); }
ImagePicker& Platform::images() { return serviceOr<ImagePicker, NoImages>(registry().images); }
VersionInfo& Platform::version() { return serviceOr<VersionInfo, BuiltInVersion>(registry().version); }
PlatformFolders& Platform::folders() { return serviceOr<PlatformFolders, NoFolders>(registry().folders); }
ShareSheet& Platform::share() { return serviceOr<ShareSheet, NoShare>(registry().share); }
Preferences& Platform::preferences() { return serviceOr<Preferences, MemoryPreferences>(registry().preferences); }
UrlLauncher& Platform::urls() { return serviceOr<UrlLauncher, NoUrls>(registry().urls); }

void Platform::setFiles(std::shared_ptr<FileSelector> s) { registry().files = std::move(s); }
void Platform::setImages(std::shared_ptr<ImagePicker> s) { registry().images = std::move(s); }
void Platform::setVersion(std::shared_ptr<VersionInfo> s) { registry().version = std::move(s); }
void Platform::setFolders(std::shared_ptr<PlatformFolders> s) { registry().folders = std::move(s); }
void Platform::setShare(std::shared_ptr<ShareSheet> s) { registry().share = std::move(s); }
void Platform::setPreferences(std::shared_ptr<Preferences> s) { registry().preferences = std::move(s); }
void Platform::setUrls(std::shared_ptr<UrlLauncher> s) { registry().urls = std::move(s); }

void Platform::setNoticeHandler(std::function<void(const QString&)> handler) { registry().notice = std::move(handler); }

void Platform::notice(const QString& key)
{
    // Without a handler the message is dropped, and the caller is not told.
    if (registry().notice) registry().notice(key);
}

void Platform::click()
{
    // An installed handler replaces the system sound entirely. Without one, Windows beeps and
    // other systems stay silent.
    if (registry().click) {
        registry().click();
        return;
    }
#ifdef Q_OS_WIN
    MessageBeep(MB_OK);
#endif
}

void Platform::setClickHandler(std::function<void()> handler) { registry().click = std::move(handler); }

// Clears both handlers along with the services, so references obtained earlier must not be used
// afterwards.
void Platform::reset() { registry() = Registry{}; }

QList<Platform::Registration> Platform::standardRegistrations(const QStringList& nativePlugins,
                                                             std::function<std::shared_ptr<FileSelector>()> fileDialogs)
{
    // Nothing is registered here: the steps take effect when run. They capture their arguments by
    // value because the list outlives this call.
    return {
        {QStringLiteral("file_selection"),
         [nativePlugins, fileDialogs] {
             requireNative(nativePlugins, KESTROVA_NATIVE_FILE_SELECTOR);
             if (!fileDialogs) throw std::runtime_error("no file dialogs were given");
             // The dialogs are made only now, when the step runs, after both checks have passed.
             setFiles(fileDialogs());
         }},
        {QStringLiteral("image_picking"), [] { setImages(std::make_shared<DesktopImages>()); }},
        {QStringLiteral("version_info"), [] { setVersion(std::make_shared<ProgramVersion>()); }},
        {QStringLiteral("platform_folders"), [] { setFolders(std::make_shared<StandardFolders>()); }},
        {QStringLiteral("share_sheet"),
         [nativePlugins] {
             requireNative(nativePlugins, KESTROVA_NATIVE_SHARE);
             setShare(std::make_shared<DesktopShare>());
         }},
        {QStringLiteral("preferences"), [] { setPreferences(std::make_shared<SettingsPreferences>()); }},
        {QStringLiteral("link_launcher"),
         [nativePlugins] {
             requireNative(nativePlugins, KESTROVA_NATIVE_URL_LAUNCHER);
             setUrls(std::make_shared<DesktopUrls>());
         }},
    };
}

QStringList Platform::registerAll(const QList<Registration>& registrations)
{
    QStringList done;
    for (const Registration& r : registrations) {
        try {
            r.run();
            // Reached only if run() did not throw, so a failed step is missing from the result.
            done << r.name;
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("Error registering plugin %1: %2").arg(r.name, QString::fromUtf8(e.what()));
        } catch (...) {
            // Catches what does not derive from std::exception, so that it cannot stop the
            // remaining steps either.
            qDebug().noquote() << QStringLiteral("Error registering plugin %1: unknown error").arg(r.name);
        }
    }
    return done;
}

}  // namespace platform
