#include "platform/linux/StatusNotifierReplyBackPressure.h"

#include "platform/MemoryTrim.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnectionInterface>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>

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

// What the main thread waits on; the bus thread tells it.
struct StatusNotifierReplyBackPressure::HandOver
{
    explicit HandOver(QDBusConnection bus) : connection(std::move(bus)) {}

    const QDBusConnection connection;
    std::mutex lock;
    std::condition_variable changed;
    // The last marker the bus thread ran.
    qint64 lastRun = 0;
    // Set while the main thread waits for the replies to be written out.
    std::atomic<bool> waitingForWrites{false};

    void markerRan(qint64 marker)
    {
        {
            const std::lock_guard guard(lock);
            lastRun = marker;
        }
        changed.notify_all();
    }

    // Bus thread, each time before it waits for its sockets: the bus library has written what they
    // took.
    void idle()
    {
        if (!waitingForWrites.load(std::memory_order_acquire) || outgoingBytes(connection) > limit / 2) {
            return;
        }
        {
            const std::lock_guard guard(lock);
            waitingForWrites = false;
        }
        changed.notify_all();
    }
};

StatusNotifierReplyBackPressure::StatusNotifierReplyBackPressure(QDBusConnection connection, TimerSource& timers)
    : m_connection(std::move(connection)), m_timers(timers), m_handOver(std::make_shared<HandOver>(m_connection))
{
    // Qt keeps the bus's own interface object on its bus thread, where the replies are handed over and
    // written; events posted to one thread run in the order they were posted.
    QObject* busObject = m_connection.isConnected() ? m_connection.interface() : nullptr;
    if (!busObject || busObject->thread() == QThread::currentThread()) {
        return;
    }
    m_busThreadObject = busObject;
    if (QAbstractEventDispatcher* dispatcher = busObject->thread()->eventDispatcher()) {
        m_idle = QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
            [handOver = m_handOver] { handOver->idle(); }, Qt::DirectConnection);
    }
}

StatusNotifierReplyBackPressure::~StatusNotifierReplyBackPressure()
{
    QObject::disconnect(m_idle);
}

long StatusNotifierReplyBackPressure::outgoingBytes(const QDBusConnection& connection)
{
    const OutgoingSize outgoingSize = outgoingSizeFunction();
    void* bus = connection.internalPointer();
    if (!outgoingSize || !bus || !connection.isConnected()) {
        return -1;
    }
    return outgoingSize(bus);
}

qint64 StatusNotifierReplyBackPressure::waitingForHandOver() const
{
    const std::lock_guard guard(m_handOver->lock);
    return m_markers - m_handOver->lastRun;
}

void StatusNotifierReplyBackPressure::answered()
{
    if (!m_busThreadObject) {
        return;
    }
    QMetaObject::invokeMethod(
        m_busThreadObject, [handOver = m_handOver, marker = ++m_markers] { handOver->markerRan(marker); },
        Qt::QueuedConnection);
    if (waitingForHandOver() <= handOverLimit && outgoingBytes(m_connection) <= limit) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    std::unique_lock guard(m_handOver->lock);
    // Once the last marker ran, every reply so far was handed over, and the bus library has written
    // what the socket took at once.
    const bool handedOver =
        m_handOver->changed.wait_until(guard, deadline, [this] { return m_handOver->lastRun == m_markers; });
    // The rest leaves as the socket takes it: the bus thread says when no more than half the limit waits.
    if (handedOver && m_idle && outgoingBytes(m_connection) > limit / 2) {
        m_handOver->waitingForWrites = true;
        m_handOver->changed.wait_until(guard, deadline, [this] { return !m_handOver->waitingForWrites; });
        m_handOver->waitingForWrites = false;
    }
    guard.unlock();
    // A burst: once it is over, the pages its replies took go back to the system.
    m_trim = m_timers.start(trimDelay,
                            [] { QThreadPool::globalInstance()->start([] { MemoryTrim::releaseFreedMemory(); }); });
}

} // namespace pelorin
