#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace core {

// A failure to write or delete a local document (opening, encoding, writing,
// flushing, renaming or removing), or a document name that is refused.
class DiskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's local state as named JSON documents, one file per
// document ("<folder>/<name>.json") in the application's own folder
// ("<application support>/kestrova"), always read and written whole.
//
// A write goes to "<name>.json.tmp", is flushed to the disk (fsync) and then
// renamed over the document, so a reader sees the old or the new content and
// a power cut never leaves a half-written or empty document behind. A write
// runs from opening the temporary file to the rename without giving the event
// loop a turn, so writes of one document never share the temporary file.
//
// Document names are fixed words or a prefix and a generated key; a name that
// holds "/", "\" or ".." (or is empty) is refused.
class Disk {
public:
    // The decoded value of the document; none when there is no folder, the
    // file does not exist or cannot be read or decoded, the name is refused,
    // or the document holds "null". Never throws.
    static QCoro::Task<std::optional<QJsonValue>> read(QString name);

    // Replaces the document with the JSON encoding of value. Nothing happens
    // when there is no folder. Throws DiskError when the value has no JSON
    // form (undefined, a number that is not finite), the name is refused, or
    // the file system fails; the previous document is then untouched.
    static QCoro::Task<> write(QString name, QJsonValue value);

    // The document's text as stored, not decoded: for a large document that
    // its owner reads itself. None when there is no folder, the file does
    // not exist or cannot be read, or the name is refused. Not for documents
    // with unsent data (gives none for them: they go through read()).
    static QCoro::Task<std::optional<QByteArray>> readText(QString name);
    // The same read to do later, on any thread: the folder and the name are
    // checked now, the file is read when the reader is called.
    static std::function<std::optional<QByteArray>()> textReader(const QString& name);
    // Whether a document of that name is on disk (its text may still turn
    // out unreadable).
    static bool exists(const QString& name);
    // The size in bytes of the document's file; -1 when it is not there.
    static qint64 size(const QString& name);

    // Moves a document that its owner's reader refused aside as
    // "<name>.unreadable-<time>.json" (as damaged documents with unsent data
    // are, without announcing it: the owner gets its data again). Nothing
    // happens when there is no folder or no such file. Throws DiskError when
    // the name is refused or the file cannot be moved.
    static void setAside(const QString& name);

    // Replaces the document with text, which the caller made as JSON (see
    // encode()); otherwise as write().
    static QCoro::Task<> writeText(QString name, QByteArray text);

    // The same with the file written on a worker thread while the event
    // loop goes on: for a large document that has one writer, which waits
    // for each write before the next (the document writer). Documents with
    // unsent data are written as writeText() does.
    static QCoro::Task<> writeTextOnWorker(QString name, QByteArray text);

    // The compact JSON text that write() stores for value; throws DiskError
    // when the value has no JSON form.
    static QByteArray encode(const QJsonValue& value);

    // Removes the document's file when it exists. Nothing happens when there
    // is no folder. Throws DiskError when the name is refused or the removal
    // fails.
    static QCoro::Task<> remove(QString name);

    // Documents that hold data not yet on the server (the outboxes, the
    // refused sales, the offline queue, the held sales). One that exists but
    // cannot be decoded is never overwritten: before it is read as empty, or
    // before anything writes that name, it is moved aside as
    // "<name>.unreadable-<time>.json" and announced by DamagedDocuments.
    static bool holdsUnsentData(const QString& name);

    // Puts the documents in path from now on (tests give each test its own
    // temporary folder). An empty path forgets the folder, so the next call
    // asks the platform's application support folder again.
    static void setFolder(const QString& path);
    // The folder the documents are in now; empty when there is none.
    static QString folder() { return dir().value_or(QString()); }

private:
    // Moves an existing document that cannot be decoded aside (once per
    // document and process); throws DiskError when it cannot be moved.
    static void setAsideIfDamaged(const QString& folder, const QString& name);
    // Moves the existing document aside; gives where it went.
    static QString moveDocumentAside(const QString& folder, const QString& name);

    // The folder, created when missing; none when the platform names no
    // application support folder or the folder cannot be created.
    static std::optional<QString> dir();
};

// Documents with unsent data that could not be read and were moved aside;
// the shell tells the user. Lives for the whole process.
class DamagedDocuments : public QObject {
    Q_OBJECT
public:
    static DamagedDocuments& instance();
    // The full paths of the files moved aside in this process, oldest first.
    const QStringList& files() const { return files_; }

Q_SIGNALS:
    void found(const QString& name, const QString& path);

private:
    friend class Disk;
    DamagedDocuments() = default;
    void add(const QString& name, const QString& path);
    QStringList files_;
};

}  // namespace core
