#include "platform/linux/StatusNotifierReplyQueue.h"

#include "platform/MemoryTrim.h"

#include <QDBusConnectionInterface>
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
{
    // Qt keeps the bus's own interface object on its bus thread, where the replies are handed over;
    // events posted to one thread run in the order they were posted.
    QObject* busObject = m_connection.isConnected() ? m_connection.interface() : nullptr;
    if (busObject && busObject->thread() != QThread::currentThread()) {
        m_busThreadObject = busObject;
    }
}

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

qint64 StatusNotifierReplyQueue::waitingForHandOver() const
{
    return m_busThreadObject ? m_answered - m_handedOver->load(std::memory_order_acquire) : 0;
}

void StatusNotifierReplyQueue::answered()
{
    ++m_answered;
    if (m_busThreadObject) {
        QMetaObject::invokeMethod(
            m_busThreadObject,
            [handedOver = m_handedOver, count = m_answered] { handedOver->store(count, std::memory_order_release); },
            Qt::QueuedConnection);
    }
    if (waitingForHandOver() <= handOverLimit && outgoingBytes(m_connection) <= limit) {
        return;
    }
    const QDeadlineTimer deadline(waitLimitMilliseconds);
    while ((waitingForHandOver() > 0 || outgoingBytes(m_connection) > limit / 2) && !deadline.hasExpired()) {
        QThread::usleep(500);
    }
    // A burst: once it is over, the pages its replies took go back to the system.
    m_trim = m_timers.start(trimDelay,
                            [] { QThreadPool::globalInstance()->start([] { MemoryTrim::releaseFreedMemory(); }); });
}

} // namespace pelorin
