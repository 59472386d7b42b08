#include "core/write_sequence.h"

#include "core/disk.h"
#include "core/document_writer.h"
#include "core/whole_numbers.h"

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
    const QJsonValue last = QJsonDocument::fromJson(*text).object().value(QLatin1String("last"));
    if (last.isDouble()) c.last = std::max(c.last, wholeNumber(last.toDouble()));
}

// Built outside the coroutine: braced lists inside them trip some compilers.
QJsonObject sequenceDocument(qint64 last) { return QJsonObject{{QStringLiteral("last"), double(last)}}; }

QCoro::Task<> storeSequence(qint64 last)
{
    try {
        co_await DocumentWriter::instance().write(kSequenceDocument, sequenceDocument(last));
    } catch (...) {
        // A count not stored is raised again from the queues' entries when
        // they load: none of them holds a greater number than it.
    }
}

}  // namespace

qint64 WriteSequence::take()
{
    readStoredSequence();
    const qint64 next = ++sequenceCount().last;
    storeSequence(next);
    return next;
}

void WriteSequence::atLeast(qint64 seen)
{
    readStoredSequence();
    SequenceCount& c = sequenceCount();
    if (seen > c.last) c.last = seen;
}

}  // namespace core
