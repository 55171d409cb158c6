#include "platform/linux/StatusNotifierReadPacing.h"

#include <QDBusConnectionInterface>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>

namespace pelorin {

struct StatusNotifierReadPacing::State
{
    // Reads of the socket seen on the bus thread, and the last of them whose marker the main
    // thread has run (every call read before it has been answered).
    std::atomic<qint64> reads{0};
    std::atomic<qint64> caughtUp{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> pacing{false};
    std::atomic<qint64> mostAhead{0};
    // Calls the main thread answered: progress between its markers.
    std::atomic<qint64> answered{0};

    // The objects posted to: one on the main thread, one on the bus thread. Taken away (under the
    // lock) before they go, so that neither thread posts to an object being deleted.
    std::mutex lock;
    QObject* mainContext = nullptr;
    QObject* busContext = nullptr;

    // Bus thread only.
    QPointer<QSocketNotifier> reader;
    QTimer* stall = nullptr;
    qint64 answeredAtStart = 0;
    // While the main thread stalled: pacing is off until it has caught up past this read.
    qint64 stalledAt = -1;

    template <class Function> void postToMain(Function function)
    {
        const std::lock_guard guard(lock);
        if (mainContext) {
            QMetaObject::invokeMethod(mainContext, std::move(function), Qt::QueuedConnection);
        }
    }

    template <class Function> void postToBus(Function function)
    {
        const std::lock_guard guard(lock);
        if (busContext) {
            QMetaObject::invokeMethod(busContext, std::move(function), Qt::QueuedConnection);
        }
    }

    // Bus thread: Qt has read the socket and queued what it read; the marker goes behind it.
    static void afterRead(const std::shared_ptr<State>& self)
    {
        const qint64 read = ++self->reads;
        self->postToMain([self, read] {
            self->caughtUp.store(read, std::memory_order_release);
            if (self->paused.load(std::memory_order_acquire)) {
                self->postToBus([self] { self->mainCaughtUp(); });
            }
        });
        const qint64 caughtUp = self->caughtUp.load(std::memory_order_acquire);
        if (read - caughtUp > self->mostAhead.load()) {
            self->mostAhead = read - caughtUp;
        }
        if (self->stalledAt >= 0) {
            if (caughtUp <= self->stalledAt) {
                return;
            }
            self->stalledAt = -1;
        }
        if (read - caughtUp > readLimit && !self->paused && self->reader) {
            self->reader->setEnabled(false);
            self->paused = true;
            self->watchForStall();
        }
    }

    // Bus thread: the main thread ran a marker while reading was paused.
    void mainCaughtUp()
    {
        if (!paused) {
            return;
        }
        if (reads.load() - caughtUp.load(std::memory_order_acquire) <= 1) {
            resume();
        } else {
            watchForStall(); // it is still answering: not stalled
        }
    }

    void watchForStall()
    {
        answeredAtStart = answered.load();
        stall->start();
    }

    void resume()
    {
        stall->stop();
        paused = false;
        if (reader) {
            reader->setEnabled(true);
        }
    }

    // Bus thread: the main thread ran no marker for the stall limit.
    void stalled()
    {
        if (paused && answered.load() != answeredAtStart) {
            watchForStall(); // a long call, not a wait for this connection
            return;
        }
        if (paused) {
            stalledAt = caughtUp.load(std::memory_order_acquire);
            resume();
        }
    }
};

StatusNotifierReadPacing::StatusNotifierReadPacing(const QDBusConnection& connection)
    : m_state(std::make_shared<State>())
{
    QObject* busObject = connection.isConnected() ? connection.interface() : nullptr;
    if (!busObject || busObject->thread() == QThread::currentThread()) {
        return;
    }
    m_state->mainContext = new QObject;
    auto* busContext = new QObject;
    busContext->moveToThread(busObject->thread());
    m_state->busContext = busContext;
    m_state->postToBus([self = m_state, connection, busContext] {
        // Qt keeps the connection's socket notifiers beside the bus's interface object, under its
        // private connection object; reading is paced only where exactly one reader is found.
        QObject* owner = connection.interface() ? connection.interface()->parent() : nullptr;
        if (!owner || qstrcmp(owner->metaObject()->className(), "QDBusConnectionPrivate") != 0) {
            return;
        }
        QSocketNotifier* reader = nullptr;
        for (QSocketNotifier* notifier : owner->findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
            if (notifier->type() == QSocketNotifier::Read) {
                if (reader) {
                    return;
                }
                reader = notifier;
            }
        }
        if (!reader) {
            return;
        }
        self->reader = reader;
        self->stall = new QTimer(busContext);
        self->stall->setSingleShot(true);
        self->stall->setInterval(stallLimit);
        QObject::connect(self->stall, &QTimer::timeout, busContext, [state = self.get()] { state->stalled(); });
        // Connected after Qt's own reading slot, so it runs once Qt has queued what it read.
        QObject::connect(reader, &QSocketNotifier::activated, busContext, [self] { State::afterRead(self); });
        self->pacing = true;
    });
}

StatusNotifierReadPacing::~StatusNotifierReadPacing()
{
    QObject* mainContext = nullptr;
    QObject* busContext = nullptr;
    {
        const std::lock_guard guard(m_state->lock);
        mainContext = std::exchange(m_state->mainContext, nullptr);
        busContext = std::exchange(m_state->busContext, nullptr);
    }
    delete mainContext;
    if (busContext) {
        // Reading is never left paused; the context goes after that, on its own thread.
        QMetaObject::invokeMethod(
            busContext,
            [self = m_state] {
                if (self->paused) {
                    self->resume();
                }
            },
            Qt::QueuedConnection);
        busContext->deleteLater();
    }
}

void StatusNotifierReadPacing::answered()
{
    ++m_state->answered;
}

bool StatusNotifierReadPacing::isPacing() const
{
    return m_state->pacing.load();
}

qint64 StatusNotifierReadPacing::mostReadsAhead() const
{
    return m_state->mostAhead.load();
}

} // namespace pelorin
