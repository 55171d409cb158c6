#pragma once

#include "core/WaitList.h"

#include <QCoroTask>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace pelorin {

// Runs asynchronous steps one at a time, in the order their tickets were taken. A caller takes a
// ticket at once (so the order is that of the calls), awaits its turn, and holds the turn until its
// Turn is released or destroyed.
class TurnQueue
{
public:
    class Turn
    {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept : m_queue(std::exchange(other.m_queue, {})) {}
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { release(); }

        void release();

    private:
        friend class TurnQueue;
        explicit Turn(std::weak_ptr<TurnQueue*> queue) : m_queue(std::move(queue)) {}
        std::weak_ptr<TurnQueue*> m_queue;
    };

    TurnQueue() = default;
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;

    quint64 takeTicket() { return m_nextTicket++; }
    // Resumes when every earlier ticket's turn has ended. Throws Cancelled when the queue goes away
    // first.
    QCoro::Task<Turn> waitForTurn(quint64 ticket);
    // Both at once: the ticket is taken before the first suspension.
    QCoro::Task<Turn> enter() { return waitForTurn(takeTicket()); }
    // The same, with nothing in place of a throw when the queue goes away first (its owner is going
    // away, and so is whatever waited).
    QCoro::Task<std::optional<Turn>> tryEnter();

private:
    void advance();

    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    WaitList m_waiters;
    std::shared_ptr<TurnQueue*> m_self = std::make_shared<TurnQueue*>(this);
};

} // namespace pelorin
