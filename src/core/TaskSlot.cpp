#include "core/TaskSlot.h"

namespace pelorin {

TaskSlot::Ticket TaskSlot::begin(const CancelToken& parent)
{
    cancel();
    m_source.emplace(parent);
    m_id = m_nextID++;
    return Ticket{m_id, m_source->token()};
}

void TaskSlot::finish(quint64 id)
{
    if (holds(id)) {
        m_source.reset();
    }
}

void TaskSlot::cancel()
{
    if (m_source) {
        // Move out first: a cancel callback may start a new task in this slot.
        CancelSource old = std::move(*m_source);
        m_source.reset();
        old.cancel();
    }
}

} // namespace pelorin
