#pragma once

#include <QDBusConnection>
#include <chrono>
#include <memory>

namespace pelorin {

// Keeps the calls that Qt's bus thread has read but the main thread has not yet answered few.
//
// Qt reads a connection on its bus thread and queues every call to the thread of the object it is
// for. A host that sends thousands of calls at once so had the whole burst queued for the main
// thread long before it was answered (about 1.5 KB a call: the message, its parsed form and the
// event), and how much of it was queued at once changed from burst to burst. After each read of
// the socket, the bus thread now posts a marker behind the calls it queued; while more than
// `readLimit` reads wait for their marker, it reads no more until the main thread catches up.
//
// The main thread may itself wait for a reply on this connection (a blocking call): when it has
// run no marker and answered no call for `stallLimit`, reading goes on at once and pacing stays
// off until the main thread runs a marker again. The bus library's own bound on received bytes is
// of no use here: it re-enables reading from the thread that frees the last message, and Qt's
// socket notifier ignores that from any thread but its own, so the connection would never read
// again.
class StatusNotifierReadPacing
{
public:
    static constexpr qint64 readLimit = 4;
    static constexpr std::chrono::milliseconds stallLimit{2000};

    explicit StatusNotifierReadPacing(const QDBusConnection& connection);
    ~StatusNotifierReadPacing();

    StatusNotifierReadPacing(const StatusNotifierReadPacing&) = delete;
    StatusNotifierReadPacing& operator=(const StatusNotifierReadPacing&) = delete;

    // Called on the main thread after each call it answered: it is not stalled.
    void answered();

    // Whether the connection's reading is paced (Qt's bus thread and its socket were found);
    // false until the bus thread has looked.
    bool isPacing() const;
    // The most reads whose calls waited for the main thread at once.
    qint64 mostReadsAhead() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace pelorin
