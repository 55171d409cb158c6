#include "platform/linux/StatusNotifierReplyQueue.h"

#include "platform/MemoryTrim.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <dlfcn.h>

namespace pelorin {

namespace {

// The one call of the bus library (which Qt itself is linked against) that tells the queue's size;
// looked up in the process rather than linked, so no development files are needed for it. It only
// reads the count under the connection's lock.
using OutgoingSize = long (*)(void*);

OutgoingSize outgoingSizeFunction()
{
    static const auto function =
        reinterpret_cast<OutgoingSize>(::dlsym(RTLD_DEFAULT, "dbus_connection_get_outgoing_size"));
    return function;
}

} // namespace

StatusNotifierReplyQueue::StatusNotifierReplyQueue(QDBusConnection connection, TimerSource& timers)
    : m_connection(std::move(connection)), m_timers(timers)
{}

StatusNotifierReplyQueue::~StatusNotifierReplyQueue() = default;

long StatusNotifierReplyQueue::outgoingBytes(const QDBusConnection& connection)
{
    const OutgoingSize outgoingSize = outgoingSizeFunction();
    void* bus = connection.internalPointer();
    if (!outgoingSize || !bus || !connection.isConnected()) {
        return -1;
    }
    return outgoingSize(bus);
}

void StatusNotifierReplyQueue::answered()
{
    if (outgoingBytes(m_connection) <= limit) {
        return;
    }
    const QDeadlineTimer deadline(waitLimitMilliseconds);
    while (outgoingBytes(m_connection) > limit / 2 && !deadline.hasExpired()) {
        QThread::usleep(500);
    }
    // A burst: once it is over, the pages its replies took go back to the system.
    m_trim = m_timers.start(trimDelay,
                            [] { QThreadPool::globalInstance()->start([] { MemoryTrim::releaseFreedMemory(); }); });
}

} // namespace pelorin
