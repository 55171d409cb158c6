#pragma once

#include "core/TimerSource.h"

#include <QDBusConnection>
#include <QPointer>
#include <atomic>
#include <memory>

namespace pelorin {

// Keeps the replies that the status item or its menu have queued on their bus connection small.
//
// Qt answers a call on the main thread and hands the reply to its bus thread (as an event), which
// gives it to the bus library; that writes one message each time the socket is ready. A host that
// sends thousands of calls at once (each answer to an IconPixmap read is about 19 KB) so gets answers
// made far faster than they leave: the whole burst's replies sat in the two queues at once (about
// 200 MB for 11,000 calls), and the allocator kept those pages after they were freed. So after each
// answer a marker goes to the bus thread behind the reply; once more than `handOverLimit` answers
// wait for their marker, or more than `limit` bytes wait in the bus library, the main thread waits
// (bounded) for the bus thread to hand them over and write them out before it answers the next call.
// A burst is then answered at the bus's own pace with about `limit` bytes of replies held, and a
// second after it the freed heap is handed back. Only the bus thread writes: Qt drives the socket
// from there alone.
class StatusNotifierReplyQueue
{
public:
    static constexpr long limit = 1024 * 1024;
    static constexpr qint64 handOverLimit = 16;
    // The longest wait after one answer: a bus that reads no more is not waited for longer.
    static constexpr int waitLimitMilliseconds = 500;
    static constexpr std::chrono::milliseconds trimDelay{1000};

    explicit StatusNotifierReplyQueue(QDBusConnection connection, TimerSource& timers = TimerSource::system());
    ~StatusNotifierReplyQueue();

    // Called after each call was answered.
    void answered();

    // The bytes waiting to be sent on the connection; -1 when that cannot be told.
    static long outgoingBytes(const QDBusConnection& connection);

    // Answers not yet handed to the bus library, as far as the markers tell.
    qint64 waitingForHandOver() const;

private:
    QDBusConnection m_connection;
    TimerSource& m_timers;
    // An object that lives on Qt's bus thread (none when the connection has no such thread).
    QPointer<QObject> m_busThreadObject;
    // How many answers the bus thread has seen the marker of; written there, read here.
    std::shared_ptr<std::atomic<qint64>> m_handedOver = std::make_shared<std::atomic<qint64>>(0);
    qint64 m_answered = 0;
    std::unique_ptr<Timer> m_trim;
};

} // namespace pelorin
