#include "core/write_sequence.h"

#include "core/disk.h"
#include "core/document_writer.h"
#include "core/offline_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace core {

namespace {

const QString kSequenceDocument = QStringLiteral("write_sequence");

struct SequenceCount {
    bool read = false;
    QString folder;  // the folder the count was read from
    qint64 last = 0;
    qint64 kept = 0;  // the greatest number written to the disk
};

SequenceCount& sequenceCount()
{
    static SequenceCount c;
    return c;
}

// The stored count, once per folder; numbers only ever grow.
void readStoredSequence()
{
    SequenceCount& c = sequenceCount();
    const QString folder = Disk::folder();
    if (c.read && c.folder == folder) return;
    c.read = true;
    c.folder = folder;
    const std::optional<QByteArray> text = Disk::textReader(kSequenceDocument)();
    if (!text) return;
    // A count the queues' rules could not read as a number (too great,
    // below one, not whole) is no count: numbers taken above it would not
    // read either, and every write would go unnumbered. The queues raise
    // the count from their entries when they load, as for a missing one.
    const std::optional<qint64> last =
        offline::sequenceNumber(QJsonDocument::fromJson(*text).object().value(QLatin1String("last")));
    if (!last || *last >= offline::kMaxSequence) return;
    c.last = std::max(c.last, *last);
    c.kept = std::max(c.kept, *last);
}

// Built outside the coroutine: braced lists inside them trip some compilers.
QJsonObject sequenceDocument(qint64 last) { return QJsonObject{{QStringLiteral("last"), double(last)}}; }

QCoro::Task<> storeSequence(qint64 last)
{
    try {
        co_await DocumentWriter::instance().write(kSequenceDocument, sequenceDocument(last));
    } catch (...) {
        // A count not stored is raised again from the queues' entries when
        // they load, which hold the number themselves.
    }
}

}  // namespace

qint64 WriteSequence::take()
{
    readStoredSequence();
    return ++sequenceCount().last;
}

void WriteSequence::keep(qint64 seq)
{
    readStoredSequence();
    SequenceCount& c = sequenceCount();
    if (seq > c.last) c.last = seq;
    if (seq <= c.kept) return;
    c.kept = seq;
    storeSequence(seq);
}

void WriteSequence::atLeast(qint64 seen)
{
    readStoredSequence();
    SequenceCount& c = sequenceCount();
    if (seen > c.last) c.last = seen;
}

void WriteSequence::atLeastOf(const QList<QJsonObject>& entries)
{
    for (const QJsonObject& entry : entries)
        if (const std::optional<qint64> seq = offline::sequenceOf(entry)) atLeast(*seq);
}

}  // namespace core
