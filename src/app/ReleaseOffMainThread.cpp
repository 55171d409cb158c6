/*
 * Frees handed-over values on one background thread. hand queues a value and wakes the thread, run
 * takes the whole queue and destroys it, and waitUntilIdle blocks until nothing is queued or being
 * freed. One mutex guards the queue and both flags.
 */
#include "app/ReleaseOffMainThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pelorin {

namespace {

class ReleaseThread
{
public:
    ReleaseThread() = default;
    ReleaseThread(const ReleaseThread&) = delete;
    ReleaseThread& operator=(const ReleaseThread&) = delete;

    ~ReleaseThread()
    {
        {
            const std::lock_guard lock(m_mutex);
            // Set under the mutex, so the worker cannot miss it between testing its condition and
            // going to sleep.
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void hand(std::unique_ptr<release::Doomed> doomed)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(doomed));
            // Tested under the mutex, so two first callers cannot both start a thread.
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { run(); });
            }
        }
        m_wake.notify_one();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        // An empty queue is not enough: run empties it before the values are destroyed, and
        // m_freeing covers that gap.
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_freeing; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping ends the loop only once the queue is empty, so values still waiting are
            // freed first.
            if (m_queue.empty()) {
                return;
            }
            std::deque<std::unique_ptr<release::Doomed>> doomed;
            doomed.swap(m_queue);
            m_freeing = true;
            lock.unlock();
            // Destroyed with the mutex released, so a caller of hand does not wait for the
            // freeing.
            doomed.clear();
            lock.lock();
            m_freeing = false;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<release::Doomed>> m_queue;
    bool m_freeing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

ReleaseThread& releaseThread()
{
    static ReleaseThread thread;
    return thread;
}

} // namespace

void release::hand(std::unique_ptr<Doomed> doomed)
{
    releaseThread().hand(std::move(doomed));
}

void waitForReleases()
{
    releaseThread().waitUntilIdle();
}

} // namespace pelorin
