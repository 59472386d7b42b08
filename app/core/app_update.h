#pragma once

#include "core/service_timers.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace core {

// The update manifest ("/downloads/windows/latest.json" on the update
// server). Every key is optional; null counts as absent.
struct UpdateManifest {
    std::optional<QString> version;
    std::optional<QString> notes;
    std::optional<QString> url;
    std::optional<QString> sha256;
    std::optional<qint64> size;  // truncated to a whole number
};

// The longest installer taken: a manifest naming more is refused, and a
// download without a size stops past it.
inline constexpr qint64 kMaxInstallerBytes = qint64(1) << 30;

// The manifest of an answer body; none when it is not a JSON object, a key
// has another type than the manifest allows or the size is below 0 or above
// kMaxInstallerBytes.
std::optional<UpdateManifest> parseUpdateManifest(const QByteArray& body);

// Keeps the desktop application up to date: asks the update server for the
// manifest of the latest version, downloads a newer installer into the
// private update folder while checking its size and SHA-256 digest, remembers
// the verified installer across restarts (preference "update.ready"), starts
// it once automatically at the next start (preference "update.tried") and on
// the user's request.
//
// The update server is reached with the service's own HTTP client, without
// the API's headers. Only https addresses are used (a development build also
// accepts http on 127.0.0.1).
class AppUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kFirstCheck{20};
    static constexpr std::chrono::seconds kCheckInterval{10800};
    static constexpr std::chrono::seconds kManifestLimit{10};
    static constexpr std::chrono::seconds kStallLimit{60};
    static constexpr std::chrono::seconds kFlushWait{8};

    static const QStringList& installerArguments();

    static AppUpdate& instance();
    // A service of its own (tests; the application uses instance()).
    explicit AppUpdate(QObject* parent = nullptr);
    ~AppUpdate() override;

    std::optional<QString> currentVersion() const { return currentVersion_; }
    std::optional<QString> latestVersion() const { return latestVersion_; }
    bool checking() const { return checking_; }
    bool failed() const { return failed_; }
    bool downloading() const { return downloading_; }
    std::optional<double> progress() const { return progress_; }
    bool installing() const { return installing_; }
    std::optional<QString> readyVersion() const { return readyVersion_; }
    std::optional<QString> readyFile() const { return readyFile_; }
    bool isReady() const { return readyVersion_ && readyFile_; }
    // The installer has been started and the application is ending.
    bool exiting() const { return exiting_; }

    // At start: reads the running version, restores a verified installer,
    // starts it once per version (ending the application) or else starts
    // the check timers.
    QCoro::Task<> init();
    // Asks for the manifest and downloads a newer installer. Never fails;
    // does nothing while a check, a download or an installation runs.
    QCoro::Task<> check();
    // Starts the ready installer on the user's request, after giving pending
    // data up to 8 s to reach the server.
    QCoro::Task<> installNow();

    // Whether version a is newer than b (the first three numbers before "+").
    static bool isNewer(const QString& a, const QString& b);
    // A version that may form a file name: numbers separated by dots.
    static bool isPlainVersion(const QString& version);
    // https, or (in a development build) http on 127.0.0.1.
    static bool isAllowedAddress(const QUrl& url);

    // The update folder ("KestrovaUpdate" in the temporary folder), created
    // private to the user when missing. Throws std::runtime_error when it
    // cannot be made so.
    QString updateDir() const;
    // The installer's file in the update folder for a (plain) version.
    QString installerPath(const QString& version, const QString& suffix = QStringLiteral(".exe")) const;

    // The update server (the build setting by default).
    void setServer(const QString& origin) { server_ = origin; }
    QString server() const { return server_; }
    // What the interactive installation waits for: the offline queue's flush
    // and the catalog store's sync (which sends the sales outbox first); the
    // two services' own by default, replaceable for tests.
    using PendingWork = std::function<QCoro::Task<>()>;
    void setPendingWork(PendingWork queueFlush, PendingWork storeSync);
    // Time limits (tests shorten them).
    void setTimeLimits(std::chrono::milliseconds manifest, std::chrono::milliseconds stall,
                       std::chrono::milliseconds flushWait);
    // The longest download taken (kMaxInstallerBytes; tests lower it).
    void setInstallerLimit(qint64 bytes) { installerLimit_ = bytes; }

Q_SIGNALS:
    void changed();

private:
    void restoreReady();
    QCoro::Task<> download(QString version, QUrl url, QString sha256, std::optional<qint64> size);
    QCoro::Task<> run(bool interactive);
    QCoro::Task<> waitForPendingWork();
    void forgetReady();

    QNetworkAccessManager* network_;
    QString server_;
    std::optional<QString> currentVersion_;
    std::optional<QString> latestVersion_;
    bool checking_ = false;
    bool failed_ = false;
    bool downloading_ = false;
    std::optional<double> progress_;
    bool installing_ = false;
    std::optional<QString> readyVersion_;
    std::optional<QString> readyFile_;
    QString readySha256_;
    bool exiting_ = false;
    PendingWork queueFlush_;
    PendingWork storeSync_;
    std::chrono::milliseconds manifestLimit_ = kManifestLimit;
    std::chrono::milliseconds stallLimit_ = kStallLimit;
    std::chrono::milliseconds flushWait_ = kFlushWait;
    qint64 installerLimit_ = kMaxInstallerBytes;
    std::unique_ptr<ServiceTimers::Handle> firstCheck_;
    std::unique_ptr<ServiceTimers::Handle> periodicCheck_;
};

}  // namespace core
