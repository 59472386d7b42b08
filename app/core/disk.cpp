#include "core/disk.h"

#include "core/busy_retry.h"
#include "core/json_scan.h"
#include "core/json_write.h"
#include "core/store_worker.h"
#include "platform/memory_release.h"
#include "platform/platform_services.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <limits>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace core {

namespace {

// The remembered folder; empty until the first successful lookup.
QString& rememberedFolder()
{
    static QString folder;
    return folder;
}

// Documents known to be readable (or written) in this process, per folder:
// only these skip the check before a write.
QSet<QString>& checkedDocuments()
{
    static QSet<QString> checked;
    return checked;
}

bool nameAllowed(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QStringLiteral(".."));
}

void requireName(const QString& name)
{
    if (!nameAllowed(name)) throw DiskError("refused document name: " + name.toStdString());
}

bool hasJsonForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& item : array)
            if (!hasJsonForm(item)) return false;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            if (!hasJsonForm(it.value())) return false;
        return true;
    }
    default:
        return true;
    }
}

// The compact JSON text of any value, scalars included (the toolkit's
// document type only holds objects and lists, so a scalar travels inside a
// one-element list whose brackets are then dropped).
QByteArray encodeValue(const QJsonValue& value)
{
    // The fast way gives the toolkit's text for every list and object that
    // has a JSON form; anything else goes the long way.
    if (std::optional<QByteArray> text = json::compactText(value)) return std::move(*text);
    if (!hasJsonForm(value)) throw DiskError("value has no JSON form");
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// The whole of an open file: the block for it is made whole and present
// at once, then filled in one read. False when the file cannot be read.
bool readWhole(QFile& file, QByteArray& text)
{
    const qint64 size = file.size();
    if (size <= 0 || size >= qint64(std::numeric_limits<qsizetype>::max() / 2)) {
        text = file.readAll();
        return file.error() == QFileDevice::NoError;
    }
    // A block kept from an earlier read is used again as it is: its pages
    // are present already.
    const bool fresh = text.capacity() < size || !text.isDetached();
    if (fresh) text = QByteArray(qsizetype(size), Qt::Uninitialized);
    else text.resize(qsizetype(size));
    if (fresh) platform::prefault(text.data(), size_t(text.size()));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(text.data() + got, size - got);
        if (n < 0) return false;
        if (n == 0) break;
        got += n;
    }
    text.truncate(qsizetype(got));
    // A file that grew meanwhile is read to its end.
    if (got == size && !file.atEnd()) text.append(file.readAll());
    return file.error() == QFileDevice::NoError;
}

std::optional<QJsonValue> decode(const QByteArray& text)
{
    // Objects and lists, the usual documents, parse as they stand; only a
    // scalar needs the one-element list (which copies the whole text).
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        // A large stored answer: its long lists are read on several threads.
        if (std::optional<QJsonValue> read = json::readInParts(trimmed)) return read;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
        if (error.error != QJsonParseError::NoError) return std::nullopt;
        if (document.isObject()) return QJsonValue(document.object());
        if (document.isArray()) return QJsonValue(document.array());
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    const QJsonArray outer = document.array();
    if (outer.size() != 1 || outer.first().isNull()) return std::nullopt;
    return outer.first();
}

std::string describe(const QString& what, const QString& path, const QString& reason)
{
    return (what + QLatin1Char(' ') + path + QStringLiteral(": ") + reason).toStdString();
}

#ifndef Q_OS_WIN
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }
#endif

// Forces what was written to the open file onto the disk.
bool syncToDisk(QFile& file)
{
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
#else
    int result;
    do {
        result = ::fsync(file.handle());
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

// Renames from over to, replacing to in one step.
void replaceFile(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // While another handle has the document open (a reader on the window's
    // thread, a virus scanner) the rename is refused for a moment: it is
    // tried again for about a second before the write fails.
    const auto attempt = [&] {
        return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                           reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
            ? 0
            : int(GetLastError());
    };
    const auto busy = [](int code) {
        return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    };
    using std::chrono::milliseconds;
    const int code = retryWhileBusy(attempt, busy,
                                    {milliseconds(10), milliseconds(20), milliseconds(40), milliseconds(80),
                                     milliseconds(160), milliseconds(320), milliseconds(400)});
    if (code != 0)
        throw DiskError(describe(QStringLiteral("cannot rename"), from, QStringLiteral("error %1").arg(code)));
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DiskError(describe(QStringLiteral("cannot rename"), from, systemError()));
#endif
}

// The folder and the documents are the user's alone: they hold the
// customers, the sales and the server's answers. Windows gives a profile's
// folders to their user already.
void makeFolderPrivate(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
#else
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
#endif
}

bool makeFilePrivate(QFile& file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return true;
#else
    return ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
#endif
}

// Makes the rename itself durable: the folder's entry is flushed too. Some
// file systems refuse to sync a folder; the document is in place either way.
void syncFolder(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);  // MOVEFILE_WRITE_THROUGH already waited for the rename.
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#endif
}

}  // namespace

void Disk::setFolder(const QString& path)
{
    rememberedFolder() = path;
    checkedDocuments().clear();
}

bool Disk::holdsUnsentData(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("outbox"),    QStringLiteral("rejected"),
                                     QStringLiteral("customer_outbox"), QStringLiteral("mutations"),
                                     QStringLiteral("mutations_rejected"), QStringLiteral("held")};
    return names.contains(name);
}

void Disk::setAsideIfDamaged(const QString& folder, const QString& name)
{
    const QString key = folder + QLatin1Char('/') + name;
    if (checkedDocuments().contains(key)) return;
    const QString path = key + QStringLiteral(".json");
    QFile file(path);
    if (!file.exists()) {
        checkedDocuments().insert(key);
        return;
    }
    bool readable = false;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        readable = file.error() == QFileDevice::NoError
            && (decode(text).has_value() || text.trimmed() == QByteArrayLiteral("null"));
        file.close();
    }
    if (readable) {
        checkedDocuments().insert(key);
        return;
    }
    const QString aside = moveDocumentAside(folder, name);
    checkedDocuments().insert(key);
    DamagedDocuments::instance().add(name, aside);
}

void Disk::setAside(const QString& name)
{
    requireName(name);
    const auto folder = dir();
    if (!folder || !QFile::exists(*folder + QLatin1Char('/') + name + QStringLiteral(".json"))) return;
    moveDocumentAside(*folder, name);
}

QString Disk::moveDocumentAside(const QString& folder, const QString& name)
{
    const QString key = folder + QLatin1Char('/') + name;
    const QString path = key + QStringLiteral(".json");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = key + QStringLiteral(".unreadable-") + stamp + QStringLiteral(".json");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = key + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json");
    // Only once it is aside may the name be written again; if it cannot be
    // moved, writing it fails rather than destroy it.
    replaceFile(path, aside);
    syncFolder(folder);
    return aside;
}

DamagedDocuments& DamagedDocuments::instance()
{
    static DamagedDocuments* notices = new DamagedDocuments;
    return *notices;
}

void DamagedDocuments::add(const QString& name, const QString& path)
{
    files_.append(path);
    Q_EMIT found(name, path);
}

std::optional<QString> Disk::dir()
{
    QString& folder = rememberedFolder();
    if (folder.isEmpty()) {
        const QString support = platform::Platform::folders().applicationSupport();
        if (support.isEmpty()) return std::nullopt;
        folder = support + QStringLiteral("/kestrova");
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return std::nullopt;
    // Once per folder (and thread): a folder an older build made open to
    // everyone is closed too.
    thread_local QString madePrivate;
    if (madePrivate != folder) {
        makeFolderPrivate(folder);
        madePrivate = folder;
    }
    return folder;
}

QCoro::Task<std::optional<QJsonValue>> Disk::read(QString name)
{
    if (!nameAllowed(name)) co_return std::nullopt;
    const auto folder = dir();
    if (!folder) co_return std::nullopt;
    const QString key = *folder + QLatin1Char('/') + name;
    QFile file(key + QStringLiteral(".json"));
    // Read whole in one go, without the file's own buffer in between.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (!file.exists()) checkedDocuments().insert(key);
        co_return std::nullopt;
    }
    // The text of the last document read on this thread keeps its block
    // for the next one (up to a limit): a large document's fresh pages cost
    // more than reading it.
    thread_local QByteArray block;
    QByteArray& text = block;
    const bool readOk = readWhole(file, text);
    file.close();
    std::optional<QJsonValue> value = readOk ? decode(text) : std::nullopt;
    if (value || (readOk && text.trimmed() == QByteArrayLiteral("null"))) {
        checkedDocuments().insert(key);
    } else if (holdsUnsentData(name)) {
        // Read as empty, it would be overwritten by the next write.
        checkedDocuments().remove(key);
        try {
            setAsideIfDamaged(*folder, name);
        } catch (const DiskError&) {
            // Left in place; the next write of the name tries again.
        }
    }
    // Kept up to a limit; a longer one goes.
    constexpr qsizetype kKeptBlockBytes = 32 * 1024 * 1024;
    if (text.capacity() > kKeptBlockBytes) text = QByteArray();
    else text.resize(0);
    co_return value;
}

QByteArray Disk::encode(const QJsonValue& value) { return encodeValue(value); }

QCoro::Task<std::optional<QByteArray>> Disk::readText(QString name)
{
    co_return textReader(name)();
}

std::function<std::optional<QByteArray>()> Disk::textReader(const QString& name)
{
    if (!nameAllowed(name) || holdsUnsentData(name)) return [] { return std::optional<QByteArray>(); };
    const auto folder = dir();
    if (!folder) return [] { return std::optional<QByteArray>(); };
    return [path = *folder + QLatin1Char('/') + name + QStringLiteral(".json")]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
        QByteArray text;
        if (!readWhole(file, text)) return std::nullopt;
        return text;
    };
}

bool Disk::exists(const QString& name)
{
    if (!nameAllowed(name)) return false;
    const auto folder = dir();
    return folder && QFile::exists(*folder + QLatin1Char('/') + name + QStringLiteral(".json"));
}

qint64 Disk::size(const QString& name)
{
    if (!nameAllowed(name)) return -1;
    const auto folder = dir();
    if (!folder) return -1;
    const QFileInfo file(*folder + QLatin1Char('/') + name + QStringLiteral(".json"));
    return file.exists() ? file.size() : -1;
}

QCoro::Task<> Disk::write(QString name, QJsonValue value)
{
    requireName(name);
    if (!dir()) co_return;
    co_await writeText(std::move(name), encodeValue(value));
}

namespace {

// Writes the text to "<path>.tmp", flushes it to the disk and renames it over
// the document; the steps of Disk::writeText after the checks.
void storeDocumentText(const QString& folder, const QString& path, const QByteArray& text)
{
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DiskError(describe(QStringLiteral("cannot open"), temporary, file.errorString()));
    auto fail = [&](const QString& what) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(temporary);
        throw DiskError(describe(what, temporary, reason));
    };
    if (!makeFilePrivate(file)) fail(QStringLiteral("cannot make private"));
    if (file.write(text) != text.size()) fail(QStringLiteral("cannot write"));
    if (!file.flush()) fail(QStringLiteral("cannot flush"));
    if (!syncToDisk(file)) fail(QStringLiteral("cannot sync"));
    file.close();
    try {
        replaceFile(temporary, path);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    syncFolder(folder);
}

}  // namespace

QCoro::Task<> Disk::writeText(QString name, QByteArray text)
{
    requireName(name);
    const auto folder = dir();
    if (!folder) co_return;
    if (holdsUnsentData(name)) setAsideIfDamaged(*folder, name);
    // From here to the rename nothing gives the event loop a turn.
    storeDocumentText(*folder, *folder + QLatin1Char('/') + name + QStringLiteral(".json"), text);
}

QCoro::Task<> Disk::writeTextOnWorker(QString name, QByteArray text)
{
    requireName(name);
    if (holdsUnsentData(name)) {
        co_await writeText(std::move(name), std::move(text));
        co_return;
    }
    const auto folder = dir();
    if (!folder) co_return;
    const QString path = *folder + QLatin1Char('/') + name + QStringLiteral(".json");
    auto store = [folder = *folder, path, text] {
        storeDocumentText(folder, path, text);
        return true;
    };
    auto storing = onWorker(std::move(store));
    co_await std::move(storing);
}

QCoro::Task<> Disk::remove(QString name)
{
    requireName(name);
    const auto folder = dir();
    if (!folder) co_return;
    QFile file(*folder + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.exists()) co_return;
    if (!file.remove()) throw DiskError(describe(QStringLiteral("cannot delete"), file.fileName(), file.errorString()));
}

}  // namespace core
