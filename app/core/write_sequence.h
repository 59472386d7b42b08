#pragma once

#include <QJsonObject>
#include <QList>
#include <QtGlobal>

namespace core {

// One count shared by the offline queue and the sales outbox. Every write
// that may go into either takes its number when the user confirms it, so
// the two queues agree on what was made before what, however long a write
// waited for its answer before it was queued and whatever the clocks said.
// The greatest number a queue stored is kept on the disk beside the
// queues' documents, read at the first number taken; the queues raise the
// count to the greatest number they hold when they load. A number never
// stored in a queue is not kept: nothing stored compares with it.
class WriteSequence {
public:
    // A number greater than every one taken or stored before.
    static qint64 take();
    // An entry with this number was stored in a queue: the count on the
    // disk is at least it from now on.
    static void keep(qint64 seq);
    // Numbers taken from now on are greater than seen.
    static void atLeast(qint64 seen);
    // Numbers taken from now on are greater than every one the entries of
    // a queue hold (as it is loaded).
    static void atLeastOf(const QList<QJsonObject>& entries);
};

}  // namespace core
