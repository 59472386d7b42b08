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

const QString kDocument = QStringLiteral("write_sequence");

struct Count {
    bool read = false;
    QString folder;  // the folder the count was read from
    qint64 last = 0;
};

Count& count()
{
    static Count c;
    return c;
}

// The stored count, once per folder; numbers only ever grow.
void readStored()
{
    Count& c = count();
    const QString folder = Disk::folder();
    if (c.read && c.folder == folder) return;
    c.read = true;
    c.folder = folder;
    const std::optional<QByteArray> text = Disk::textReader(kDocument)();
    if (!text) return;
    const QJsonValue last = QJsonDocument::fromJson(*text).object().value(QLatin1String("last"));
    if (last.isDouble()) c.last = std::max(c.last, wholeNumber(last.toDouble()));
}

// Built outside the coroutine: braced lists inside them trip some compilers.
QJsonObject countDocument(qint64 last) { return QJsonObject{{QStringLiteral("last"), double(last)}}; }

QCoro::Task<> store(qint64 last)
{
    try {
        co_await DocumentWriter::instance().write(kDocument, countDocument(last));
    } catch (...) {
        // A count not stored is raised again from the queues' entries when
        // they load: none of them holds a greater number than it.
    }
}

}  // namespace

qint64 WriteSequence::take()
{
    readStored();
    const qint64 next = ++count().last;
    store(next);
    return next;
}

void WriteSequence::atLeast(qint64 seen)
{
    readStored();
    Count& c = count();
    if (seen > c.last) c.last = seen;
}

}  // namespace core
