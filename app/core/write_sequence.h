#pragma once

#include <QtGlobal>

namespace core {

// One count shared by the offline queue and the sales outbox. Every write
// that may go into either takes its number when the user confirms it, so
// the two queues agree on what was made before what, however long a write
// waited for its answer before it was queued and whatever the clocks said.
// The last number taken is kept on the disk beside the queues' documents;
// the queues raise it to the greatest number they hold when they load.
class WriteSequence {
public:
    // A number greater than every one taken or stored before.
    static qint64 take();
    // Numbers taken from now on are greater than seen.
    static void atLeast(qint64 seen);
};

}  // namespace core
