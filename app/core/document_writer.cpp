/*
 * Runs the operations on each document name one at a time by ticket: each takes its lane's next
 * number, waits until serving reaches it, calls Disk, then advances serving. Lanes count
 * separately but share one wake-up signal.
 */
#include "core/document_writer.h"

#include "core/disk.h"
#include "core/signal_wait.h"

namespace core {

DocumentWriter& DocumentWriter::instance()
{
    static DocumentWriter* writer = new DocumentWriter();
    return *writer;
}

QCoro::Task<> DocumentWriter::waitTurn(const QString& name, quint64 ticket)
{
    // The signal may be for another lane, so the ticket is compared again after each wake-up.
    while (lanes_[name].serving != ticket) {
        NextEmission released(this, &DocumentWriter::released);
        co_await released;
    }
}

void DocumentWriter::done(const QString& name)
{
    ++lanes_[name].serving;
    Q_EMIT released();
}

QCoro::Task<> DocumentWriter::write(QString name, QJsonValue value)
{
    // Taken before the first suspension, so tickets follow the order of the calls.
    const quint64 ticket = lanes_[name].next++;
    co_await waitTurn(name, ticket);
    try {
        co_await Disk::write(name, value);
    } catch (...) {
        // A failed operation must give up its turn too, or later tickets on this name would wait
        // forever.
        done(name);
        throw;
    }
    done(name);
}

QCoro::Task<> DocumentWriter::writeText(QString name, QByteArray text)
{
    const quint64 ticket = lanes_[name].next++;
    co_await waitTurn(name, ticket);
    try {
        co_await Disk::writeTextOnWorker(name, std::move(text));
    } catch (...) {
        done(name);
        throw;
    }
    done(name);
}

QCoro::Task<> DocumentWriter::remove(QString name)
{
    const quint64 ticket = lanes_[name].next++;
    co_await waitTurn(name, ticket);
    try {
        co_await Disk::remove(name);
    } catch (...) {
        done(name);
        throw;
    }
    done(name);
}

}  // namespace core
