#pragma once

#include "core/TimerSource.h"

#include <QDBusConnection>
#include <memory>

namespace pelorin {

// Keeps the replies that the status item or its menu have queued on their bus connection small.
//
// Qt answers a call on the main thread and hands the reply to its bus thread, which writes one
// message each time the socket is ready. A host that sends thousands of calls at once (each answer
// to an IconPixmap read is about 19 KB) so gets answers made far faster than they leave: the whole
// burst's replies sat in the outgoing queue at once (about 200 MB for 11,000 calls), and the
// allocator kept those pages after they were freed. Once more than `limit` bytes wait, the main
// thread waits (bounded) for the bus thread to write them out before it answers the next call, so
// a burst is answered at the bus's own pace with about `limit` bytes held; a second after a burst
// the freed heap is handed back. Only the bus thread writes: Qt drives the socket from there alone.
class StatusNotifierReplyQueue
{
public:
    static constexpr long limit = 1024 * 1024;
    // The longest wait after one answer: a bus that reads no more is not waited for longer.
    static constexpr int waitLimitMilliseconds = 500;
    static constexpr std::chrono::milliseconds trimDelay{1000};

    explicit StatusNotifierReplyQueue(QDBusConnection connection, TimerSource& timers = TimerSource::system());
    ~StatusNotifierReplyQueue();

    // Called after each call was answered.
    void answered();

    // The bytes waiting to be sent on the connection; -1 when that cannot be told.
    static long outgoingBytes(const QDBusConnection& connection);

private:
    QDBusConnection m_connection;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_trim;
};

} // namespace pelorin
