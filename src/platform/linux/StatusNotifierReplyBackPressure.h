#pragma once

#include "core/TimerSource.h"

#include <QDBusConnection>
#include <QPointer>
#include <chrono>
#include <memory>

namespace pelorin {

// Holds back the next answer on the status item's or its menu's connection while the replies
// already made wait to be sent.
//
// Qt answers a call on the main thread and hands the reply to its bus thread (as an event), which
// gives it to the bus library; that writes what the socket takes each time it is ready. A host that
// sends thousands of calls at once (each answer to an IconPixmap read is about 19 KB) so gets answers
// made far faster than they leave: the whole burst's replies sat in the two queues at once (about
// 200 MB for 11,000 calls), and the allocator kept those pages after they were freed. So after each
// answer a marker goes to the bus thread behind the reply. Once more than `handOverLimit` answers
// wait for their marker, or more than `limit` bytes wait in the bus library, the main thread waits
// for the bus thread to run the last marker, then reads how much still waits to be sent; while that
// is more than half the limit, it waits on until the bus thread, about to wait for its sockets, finds
// less. The whole wait is bounded: a bus that reads no more is not waited for longer. A burst is then
// answered at the bus's own pace with about `limit` bytes of replies held, and a second after it the
// freed heap is handed back. Only the bus thread writes: Qt drives the socket from there alone.
class StatusNotifierReplyBackPressure
{
public:
    static constexpr long limit = 1024 * 1024;
    static constexpr qint64 handOverLimit = 16;
    static constexpr std::chrono::milliseconds waitLimit{500};
    static constexpr std::chrono::milliseconds trimDelay{1000};

    explicit StatusNotifierReplyBackPressure(QDBusConnection connection, TimerSource& timers = TimerSource::system());
    ~StatusNotifierReplyBackPressure();

    StatusNotifierReplyBackPressure(const StatusNotifierReplyBackPressure&) = delete;
    StatusNotifierReplyBackPressure& operator=(const StatusNotifierReplyBackPressure&) = delete;

    // Called on the main thread after each call was answered.
    void answered();

private:
    struct HandOver;

    // The bytes waiting to be sent on the connection; -1 when that cannot be told.
    static long outgoingBytes(const QDBusConnection& connection);
    // Markers the bus thread has not run yet: answers not yet handed to the bus library.
    qint64 waitingForHandOver() const;

    QDBusConnection m_connection;
    TimerSource& m_timers;
    // An object that lives on Qt's bus thread (none when the connection has no such thread).
    QPointer<QObject> m_busThreadObject;
    // The last marker the bus thread ran, and the wait for it; shared with the markers in flight.
    std::shared_ptr<HandOver> m_handOver;
    qint64 m_markers = 0;
    // The bus thread's look, each time before it waits, at what still waits to be sent.
    QMetaObject::Connection m_idle;
    std::unique_ptr<Timer> m_trim;
};

} // namespace pelorin
