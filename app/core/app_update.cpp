/*
 * Finds, downloads, verifies and starts installers of newer program versions. init() restores an
 * installer kept from an earlier run; if it was not tried yet it is started at once, otherwise
 * timers call check(), which reads the manifest and hands a newer version to download(). A
 * download that passes the size and digest checks is remembered in memory and in the preferences,
 * and run() hashes the file again before launching it. The flags checking_, downloading_ and
 * installing_ keep a new check from overlapping these steps. Coroutines hold a QPointer to the
 * object, since it may be deleted while they wait.
 */
#include "core/app_update.h"

#include "core/signal_wait.h"

#include "core/offline.h"
#include "core/store.h"
#include "kestrova_build_config.h"
#include "platform/platform_services.h"
#include "platform/process_launcher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <cmath>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace core {

namespace {

// Preference with the verified installer as JSON text: version, path and sha256, written by
// download() and read by restoreReady().
const QString kReadyKey = QStringLiteral("update.ready");
// Preference with the version that init() last started by itself, which limits the automatic start
// to one try for each version.
const QString kTriedKey = QStringLiteral("update.tried");
const QString kFolderName = QStringLiteral("KestrovaUpdate");
const QString kManifestPath = QStringLiteral("/downloads/windows/latest.json");

// The text only names the spot for a reader of the code: the catch blocks below turn the exception
// into a flag or a fallback without looking at it.
[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// Reads an optional text key: absent or null gives none, another type fails.
bool readText(const QJsonObject& o, const char* key, std::optional<QString>& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}

// Reads the file through the hash piece by piece, so a large installer is not held in memory. The
// result is lower-case hex, so a digest compared with it has to be in lower case too. Throws when
// the file cannot be read.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail("the installer cannot be read");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) fail("the installer cannot be read");
    return QString::fromLatin1(hash.result().toHex());
}

// Owns a reply until the end of its use: disconnected, aborted when still
// running and deleted later. Tolerates a reply that went away with its
// manager.
class ReplyGuard {
public:
    explicit ReplyGuard(QNetworkReply* reply) : reply_(reply) {}
    ~ReplyGuard() { reset(); }
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
    QNetworkReply* get() const { return reply_; }
    QNetworkReply* operator->() const { return reply_; }
    // The member is cleared first, so a second call, such as the destructor's after an explicit
    // reset, does nothing. Disconnecting comes before abort(), because abort() emits signals that
    // would otherwise reach handlers whose work is over.
    void reset()
    {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        if (!reply) return;
        reply->disconnect();
        if (reply->isRunning()) reply->abort();
        reply->deleteLater();
    }

private:
    QPointer<QNetworkReply> reply_;
};

QNetworkRequest plainRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed only to addresses at least as safe.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Waits for both, then lets the gate fire at once; the gate's own interval
// ends the wait first when they take longer.
QCoro::Task<> finishBoth(QCoro::Task<> first, QCoro::Task<> second, std::shared_ptr<QTimer> gate)
{
    // QCoro tasks run from the moment they are created, so both are already under way and waiting
    // for them in turn costs no extra time. An error in either is swallowed: failed pending work
    // must not hold back the install.
    try {
        co_await std::move(first);
    } catch (...) {
    }
    try {
        co_await std::move(second);
    } catch (...) {
    }
    gate->start(0);
}

QCoro::Task<> nothing() { co_return; }

}  // namespace

// Missing keys are accepted here and left empty; check() decides what it needs. A key of the wrong
// type makes the whole manifest malformed.
std::optional<UpdateManifest> parseUpdateManifest(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    UpdateManifest m;
    if (!readText(o, "version", m.version) || !readText(o, "notes", m.notes) || !readText(o, "url", m.url) ||
        !readText(o, "sha256", m.sha256))
        return std::nullopt;
    // The size may be left out. A fraction is cut off, so 2048.7 counts as 2048, while the string
    // "2048" is refused.
    const QJsonValue size = o.value(QStringLiteral("size"));
    if (!size.isUndefined() && !size.isNull()) {
        if (!size.isDouble() || !std::isfinite(size.toDouble())) return std::nullopt;
        // Checked as a number first: a size past qint64 has no whole value.
        const double whole = std::trunc(size.toDouble());
        if (whole < 0 || whole > double(kMaxInstallerBytes)) return std::nullopt;
        m.size = qint64(whole);
    }
    return m;
}

// Switches for an unattended install: no windows, message boxes or opening prompt, no restart of
// the computer, and programs that hold the installer's files are closed.
const QStringList& AppUpdate::installerArguments()
{
    static const QStringList args{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                  QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                  QStringLiteral("/SP-")};
    return args;
}

// Created on first use and held by a plain pointer, so no destructor runs among the static ones at
// exit.
AppUpdate& AppUpdate::instance()
{
    static AppUpdate* service = new AppUpdate;
    return *service;
}

AppUpdate::AppUpdate(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), server_(QStringLiteral(KESTROVA_UPDATE_SERVER))
{
    queueFlush_ = [] { return Offline::instance().flush(); };
    storeSync_ = [] { return Store::instance().sync(); };
}

AppUpdate::~AppUpdate() = default;

// Replaces the two jobs that an interactive install waits for. Either may be empty and then counts
// as finished.
void AppUpdate::setPendingWork(PendingWork queueFlush, PendingWork storeSync)
{
    queueFlush_ = std::move(queueFlush);
    storeSync_ = std::move(storeSync);
}

// `manifest` bounds the wait for the manifest, `stall` the silence allowed during a download, and
// `flushWait` the wait for pending work before an install. Each is read when its step begins, so a
// step already running keeps its old limit.
void AppUpdate::setTimeLimits(std::chrono::milliseconds manifest, std::chrono::milliseconds stall,
                              std::chrono::milliseconds flushWait)
{
    manifestLimit_ = manifest;
    stallLimit_ = stall;
    flushWait_ = flushWait;
}

// Compares the first three numbers and ignores everything from "+" on. "1.10.0+5" gives 1, 10, 0
// and "1.9.3" gives 1, 9, 3; the second numbers decide, 10 against 9, so the first is newer. A
// missing or unreadable part counts as 0, which makes "1.2" equal to "1.2.0".
bool AppUpdate::isNewer(const QString& a, const QString& b)
{
    auto parts = [](const QString& v) {
        const QStringList pieces = v.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
        QList<qint64> n;
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const qint64 value = i < pieces.size() ? pieces[i].toLongLong(&ok) : 0;
            n.append(ok ? value : 0);
        }
        return n;
    };
    const QList<qint64> x = parts(a);
    const QList<qint64> y = parts(b);
    for (int i = 0; i < 3; ++i)
        if (x[i] != y[i]) return x[i] > y[i];
    return false;
}

// Stricter than isNewer(), because the version becomes part of a file name: one to four groups of
// one to nine digits. "1.4.0" passes, while "1.4.0+7" and "../1" do not.
bool AppUpdate::isPlainVersion(const QString& version)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return plain.match(version).hasMatch();
}

bool AppUpdate::isAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
#if !KESTROVA_RELEASE
    if (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1")) return true;
#endif
    return false;
}

QString AppUpdate::updateDir() const
{
    const QString path = QDir::cleanPath(QDir(platform::Platform::folders().temporary()).absoluteFilePath(kFolderName));
    const QFileInfo before(path);
    // Tested before exists(), which follows links and reports a dangling one as absent. The folder
    // is looked at again below, after mkpath(), because what stands there may have changed in
    // between.
    if (before.isSymLink()) fail("the update folder is a link");
    if (!before.exists() && !QDir().mkpath(path)) fail("the update folder cannot be created");
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink()) fail("the update folder is not a folder");
#ifdef Q_OS_UNIX
    // In a temporary folder that others share, a folder of that name made by
    // somebody else must never receive an installer.
    if (info.ownerId() != ::getuid()) fail("the update folder belongs to another user");
#endif
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::setPermissions(path, privateOnly)) fail("the update folder cannot be made private");
    return path;
}

// The one place that builds an installer's file name, so download() and restoreReady() agree on
// it. The result has native separators; code that compares it must bring the other path to the
// same form. Throws when the version or the folder is refused.
QString AppUpdate::installerPath(const QString& version, const QString& suffix) const
{
    if (!isPlainVersion(version)) fail("the version is not a plain number");
    const QString dir = updateDir();
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + QStringLiteral("KestrovaSetup-") + version + suffix);
    if (QFileInfo(path).absolutePath() != dir) fail("the installer would leave the update folder");
    return QDir::toNativeSeparators(path);
}

QCoro::Task<> AppUpdate::init()
{
    const QString version = platform::Platform::version().version();
    currentVersion_ = version.isEmpty() ? std::nullopt : std::optional<QString>(version);
    restoreReady();
    auto& prefs = platform::Platform::preferences();
    // Runs after restoreReady(), which is what makes isReady() true at a start.
    if (isReady() && prefs.value(kTriedKey).toString() != *readyVersion_) {
        // Noted before run(), which may end the process. If the installer then fails to update the
        // program, the next start finds the same version here and goes on to the timers;
        // installNow() can still run it.
        prefs.setValue(kTriedKey, *readyVersion_);
        co_await run(false);
        co_return;
    }
    firstCheck_ = ServiceTimers::start(kFirstCheck, false, [this] { check(); });
    periodicCheck_ = ServiceTimers::start(kCheckInterval, true, [this] { check(); });
}

// Takes back the installer that download() noted. The entry survives only when its version is
// newer than the running one, its path is the one installerPath() builds and the file still has
// the noted digest. Otherwise, unreadable JSON included, it is removed. Once the program itself is
// 1.4.0, a noted 1.4.0 is no longer newer, so the entry goes.
void AppUpdate::restoreReady()
{
    auto& prefs = platform::Platform::preferences();
    if (!prefs.contains(kReadyKey)) return;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(prefs.value(kReadyKey).toString().toUtf8());
        if (!doc.isObject()) fail("not an object");
        const QJsonObject o = doc.object();
        const QJsonValue version = o.value(QStringLiteral("version"));
        const QJsonValue path = o.value(QStringLiteral("path"));
        if (!version.isString() || !path.isString()) fail("no version or path");
        const QString sha = o.value(QStringLiteral("sha256")).toString().toLower();
        // Only the installer that a download of this version left in the
        // update folder is ever taken.
        const QString expected = installerPath(version.toString());
        if (QDir::cleanPath(QDir::fromNativeSeparators(path.toString())) != QDir::fromNativeSeparators(expected))
            fail("the installer is not in the update folder");
        // The digest comes last, so an outdated version or a missing file costs no read of the
        // whole installer.
        if (isNewer(version.toString(), currentVersion_.value_or(QStringLiteral("0"))) && QFileInfo::exists(expected) &&
            !sha.isEmpty() && sha256Of(expected) == sha) {
            readyVersion_ = version.toString();
            readyFile_ = expected;
            readySha256_ = sha;
            return;
        }
    } catch (const std::exception&) {
    }
    prefs.remove(kReadyKey);
}

void AppUpdate::forgetReady()
{
    readyVersion_.reset();
    readyFile_.reset();
    readySha256_.clear();
    platform::Platform::preferences().remove(kReadyKey);
}

QCoro::Task<> AppUpdate::check()
{
    // A timer's check that falls into a running check, download or install is dropped, not queued;
    // the next one comes with the periodic timer.
    if (checking_ || downloading_ || installing_) co_return;
    checking_ = true;
    failed_ = false;
    emit changed();
    QPointer<AppUpdate> self(this);
    try {
        QString origin = server_;
        while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
        QUrl url(origin + kManifestPath);
        if (!isAllowedAddress(url)) fail("the update server's address is not allowed");
        QUrlQuery query;
        // The changing time makes each check's address a new one, so a cache on the way does not
        // answer with an older manifest.
        query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
        url.setQuery(query);
        ReplyGuard reply(network_->get(plainRequest(url)));
        auto waited = waitForReply(reply.get(), manifestLimit_);
        const bool finished = co_await waited;
        // The object may have been deleted during the wait, so no member may be touched before
        // this test.
        if (!self) co_return;
        if (!finished) fail("the manifest took too long");
        if (reply->error() != QNetworkReply::NoError ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            fail("the manifest could not be fetched");
        const std::optional<UpdateManifest> manifest = parseUpdateManifest(reply->readAll());
        if (!manifest) fail("the manifest is malformed");
        latestVersion_ = manifest->version;
        // The check itself ends here; a download that follows runs under downloading_ instead.
        checking_ = false;
        emit changed();

        // Without all three there is nothing that could be fetched and verified. This is not a
        // failure: latestVersion_ is already set and failed_ stays false.
        if (!manifest->version || !manifest->url || !manifest->sha256) co_return;
        const QString version = *manifest->version;
        if (!isNewer(version, currentVersion_.value_or(QStringLiteral("0")))) co_return;
        if (readyVersion_ && version == *readyVersion_) co_return;
        // The version names the installer's file; the address must be safe.
        if (!isPlainVersion(version)) fail("the manifest's version is not a plain number");
        const QUrl installer(*manifest->url);
        if (!isAllowedAddress(installer)) fail("the installer's address is not allowed");
        co_await download(version, installer, *manifest->sha256, manifest->size);
    } catch (const std::exception&) {
        if (!self) co_return;
        checking_ = false;
        failed_ = true;
        emit changed();
    }
}

// Writes the installer to a ".part" file, hashing the bytes as they arrive, and gives it its final
// name only after size and digest agree. The final name therefore does not stand for a
// half-written download. Errors end inside this coroutine as failed_, and both outcomes clear
// downloading_ and the progress at the end.
QCoro::Task<> AppUpdate::download(QString version, QUrl url, QString sha256, std::optional<qint64> size)
{
    QPointer<AppUpdate> self(this);
    downloading_ = true;
    progress_ = 0.0;
    emit changed();

    QString part;
    QFile file;
    bool done = false;
    try {
        part = installerPath(version, QStringLiteral(".part"));
        const QString exe = installerPath(version);
        file.setFileName(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("the installer cannot be written");

        // A size that is already too large ends the download before a request is sent.
        if (size && *size > installerLimit_) fail("the installer is too long");
        ReplyGuard reply(network_->get(plainRequest(url)));
        QNetworkReply* r = reply.get();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 received = 0;
        qint64 expected = 0;
        bool stalled = false;
        bool badStatus = false;
        bool writeFailed = false;
        bool tooLong = false;

        // A connection that brings nothing for the stall limit ends the
        // download, so a later check can start again.
        QTimer stall;
        stall.setSingleShot(true);
        stall.setInterval(stallLimit_);
        connect(&stall, &QTimer::timeout, r, [&] {
            // Set before abort(), which emits finished: the code waiting for the reply may resume
            // inside that call and has to find the flag.
            stalled = true;
            r->abort();
        });
        // Moves what has arrived into the file and the hash. It only records problems in the
        // flags, since it runs as a signal handler; the code after the wait turns them into
        // exceptions.
        auto drain = [&] {
            const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && status.toInt() != 200) {
                // Not the installer: stop the transfer once this signal is done.
                if (!badStatus) QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
                badStatus = true;
                r->readAll();
                return;
            }
            // The manifest's size goes before the Content-Length header. With neither known this
            // stays 0 and the progress stays at 0.0.
            if (expected == 0) {
                if (size)
                    expected = *size;
                else
                    expected = qMax<qint64>(0, r->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            }
            if (expected > installerLimit_ && !tooLong) {
                tooLong = true;
                QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            }
            if (tooLong) {
                r->readAll();
                return;
            }
            bool any = false;
            while (r->bytesAvailable() > 0 && !writeFailed && !tooLong) {
                const QByteArray chunk = r->read(256 * 1024);
                if (chunk.isEmpty()) break;
                // Never more than the manifest's size, or the limit without one.
                if (received + chunk.size() > (size ? *size : installerLimit_)) {
                    // With a manifest size of 1000 and 900 bytes received, a chunk of 200 would
                    // make 1100, so it is dropped unwritten and the transfer ends.
                    tooLong = true;
                    QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
                    return;
                }
                if (file.write(chunk) != chunk.size()) {
                    writeFailed = true;
                    QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
                    return;
                }
                hash.addData(chunk);
                received += chunk.size();
                any = true;
            }
            if (any) {
                // Arriving data restarts the timer, so the limit is on silence and not on the
                // length of the whole download.
                stall.start();
                if (expected > 0) {
                    progress_ = double(received) / double(expected);
                    emit changed();
                }
            }
        };
        connect(r, &QNetworkReply::readyRead, this, drain);
        stall.start();
        co_await qCoro(r).waitForFinished();
        if (!self) co_return;
        stall.stop();
        // Takes the bytes still in the reply's buffer. This may set the flags as well, so they are
        // tested only afterwards.
        if (!stalled && !badStatus && !writeFailed && !tooLong && r->error() == QNetworkReply::NoError) drain();
        if (stalled) fail("the installer download stalled");
        if (tooLong) fail("the installer is too long");
        if (badStatus || writeFailed) fail("the installer download failed");
        if (r->error() != QNetworkReply::NoError) fail("the installer download failed");
        if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) fail("the installer answer is not 200");
        // Read before reset(), after which the reply must not be used. A missing header gives 0,
        // which switches off the comparison below.
        const qint64 declared = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        reply.reset();

        if (!file.flush()) fail("the installer cannot be written");
        file.close();
        // Too many bytes were stopped in drain, so this catches a transfer that ended early, such
        // as 990 of 1000 bytes.
        if (size && received != *size) fail("the installer's size differs from the manifest");
        if (!size && declared > 0 && received != declared) fail("the installer arrived incomplete");
        if (QString::fromLatin1(hash.result().toHex()) != sha256.toLower()) fail("the installer's digest differs");

        // QFile::rename() does not overwrite, so an earlier file of the same version has to go
        // first. The part file was closed above, as Windows does not rename a file that is open
        // for writing.
        if (QFileInfo::exists(exe) && !QFile::remove(exe)) fail("the old installer cannot be replaced");
        if (!QFile::rename(part, exe)) fail("the installer cannot be renamed");
        // Older installers and leftovers go.
        const QString dir = updateDir();
        for (const QFileInfo& entry :
             QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (QDir::toNativeSeparators(entry.absoluteFilePath()) == exe) continue;
            // A link to a folder also counts as a folder; it is removed as a link, so the contents
            // of its target stay.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
        readyVersion_ = version;
        readyFile_ = exe;
        readySha256_ = sha256.toLower();
        // Written only after the file has its final name, so the entry does not point to a file
        // still to come.
        const QJsonObject ready{{QStringLiteral("version"), version},
                                {QStringLiteral("path"), exe},
                                {QStringLiteral("sha256"), sha256}};
        platform::Platform::preferences().setValue(
            kReadyKey, QString::fromUtf8(QJsonDocument(ready).toJson(QJsonDocument::Compact)));
        done = true;
    } catch (const std::exception&) {
        if (!self) co_return;
        failed_ = true;
    }
    // The file is closed before it is removed, which Windows requires. `part` is empty when
    // installerPath() threw before a name was made.
    if (!done) {
        file.close();
        if (!part.isEmpty() && QFileInfo::exists(part)) QFile::remove(part);
    }
    downloading_ = false;
    progress_.reset();
    emit changed();
}

QCoro::Task<> AppUpdate::installNow() { return run(true); }

// Waits until the queue flush and the store sync have ended, but at most flushWait_. Work that
// takes longer is not canceled; it goes on while the install proceeds.
QCoro::Task<> AppUpdate::waitForPendingWork()
{
    auto gate = std::make_shared<QTimer>();
    gate->setSingleShot(true);
    gate->setInterval(flushWait_);
    gate->start();
    // Even if both jobs finish at once, the timer fires only from the event loop, so the signal
    // cannot come before the wait below is set up. The shared pointer keeps the timer alive for a
    // job that ends after the limit.
    finishBoth(queueFlush_ ? queueFlush_() : nothing(), storeSync_ ? storeSync_() : nothing(), gate);
    NextEmission fired(gate.get(), &QTimer::timeout);
    co_await fired;
}

QCoro::Task<> AppUpdate::run(bool interactive)
{
    if (!isReady() || installing_) co_return;
    // Set before the first wait, so a second installNow() or a timer's check() returns at once.
    installing_ = true;
    emit changed();
    QPointer<AppUpdate> self(this);
    // Only an install through installNow() waits for pending work; the automatic one from init()
    // goes straight on.
    if (interactive) {
        co_await waitForPendingWork();
        if (!self) co_return;
    }
    // The file is checked again right before it runs: only the installer
    // whose digest was verified is ever started.
    bool intact = false;
    try {
        intact = readyFile_ && sha256Of(*readyFile_) == readySha256_;
    } catch (const std::exception&) {
    }
    if (!intact) {
        // A missing or changed file also loses its preference entry, so a later check can download
        // the version again.
        forgetReady();
        installing_ = false;
        emit changed();
        co_return;
    }
    auto& launcher = platform::ProcessLauncher::instance();
    // On success installing_ stays set while the process ends, and exiting_ keeps runEntry() from
    // building the window. If the launch fails, the installer remains ready and installNow() can
    // try it again.
    if (launcher.startDetached(*readyFile_, installerArguments())) {
        exiting_ = true;
        launcher.exitApplication(0);
        co_return;
    }
    installing_ = false;
    emit changed();
}

}  // namespace core
