#pragma once

#include "core/CancelToken.h"

#include <QtGlobal>
#include <optional>

namespace pelorin {

// Holds the one running task of a kind: its cancel source and its id. Starting a new task cancels
// the old one; a task clears the slot only while the slot still holds its own id.
class TaskSlot
{
public:
    struct Ticket
    {
        quint64 id = 0;
        CancelToken token;
    };

    TaskSlot() = default;
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;
    ~TaskSlot() { cancel(); }

    // Cancels the running task, if any, and hands out the ticket of the next one.
    // With a parent token the new task is also cancelled when the parent is.
    Ticket begin(const CancelToken& parent = {});

    // Called by a task when it ends; does nothing when a newer task has taken the slot.
    void finish(quint64 id);

    void cancel();
    bool isRunning() const { return m_source.has_value(); }
    bool holds(quint64 id) const { return m_source.has_value() && m_id == id; }

private:
    std::optional<CancelSource> m_source;
    quint64 m_id = 0;
    quint64 m_nextID = 1;
};

} // namespace pelorin
