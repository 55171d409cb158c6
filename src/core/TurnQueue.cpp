#include "core/TurnQueue.h"

namespace pelorin {

TurnQueue::Turn& TurnQueue::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_queue = std::exchange(other.m_queue, {});
    }
    return *this;
}

void TurnQueue::Turn::release()
{
    if (auto queue = m_queue.lock()) {
        (*queue)->advance();
    }
    m_queue.reset();
}

QCoro::Task<TurnQueue::Turn> TurnQueue::waitForTurn(quint64 ticket)
{
    // The queue may go away while this waits: its wait list then resumes us with Cancelled.
    while (m_serving != ticket) {
        auto awaiter = m_waiters.wait();
        co_await awaiter;
    }
    co_return Turn(m_self);
}

QCoro::Task<std::optional<TurnQueue::Turn>> TurnQueue::tryEnter()
{
    auto waiting = enter();
    std::optional<Turn> turn;
    try {
        turn = co_await waiting;
    } catch (...) {
        turn.reset();
    }
    co_return turn;
}

void TurnQueue::advance()
{
    ++m_serving;
    m_waiters.notifyAll();
}

} // namespace pelorin
