/*
 * Keeps a list of numbered writes for as long as their Entry objects live; creating one adds a
 * record, destroying it removes the record and signals left().
 */
#include "core/open_writes.h"

namespace core {

OpenWrites& OpenWrites::instance()
{
    // Lives until the process ends, like the API client that fills it.
    static OpenWrites* writes = new OpenWrites;
    return *writes;
}

OpenWrites::Entry::Entry(const QString& method, const QString& path, const QJsonValue& body, qint64 seq)
{
    if (seq <= 0) return;
    OpenWrites& writes = instance();
    // Counting starts at 1, which leaves 0 to mark an unlisted entry. The map sorts by this
    // serial, so entries() returns creation order.
    serial_ = ++writes.serial_;
    writes.open_.emplace(serial_, QJsonObject{{QStringLiteral("method"), method},
                                              {QStringLiteral("path"), path},
                                              {QStringLiteral("body"), body},
                                              {QStringLiteral("_seq"), double(seq)}});
}

OpenWrites::Entry::~Entry()
{
    if (serial_ == 0) return;
    OpenWrites& writes = instance();
    // Removed before the signal, so a listener that calls entries() no longer finds it.
    writes.open_.erase(serial_);
    Q_EMIT writes.left();
}

QList<QJsonObject> OpenWrites::entries() const
{
    QList<QJsonObject> out;
    out.reserve(qsizetype(open_.size()));
    for (const auto& [serial, entry] : open_) out << entry;
    return out;
}

}  // namespace core
