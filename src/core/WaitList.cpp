/*
 * Parks coroutine handles in entries and passes them to resumeOnNextTurn() on a notification or
 * when the list is destroyed.
 */
#include "core/WaitList.h"

#include "core/Error.h"
#include "core/NextTurn.h"

namespace pelorin {

void WaitList::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    // Shared with the awaiter, which reads the closed flag after the list may be gone.
    m_entry = std::make_shared<Entry>();
    m_entry->handle = handle;
    m_list->m_entries.push_back(m_entry);
}

void WaitList::Awaiter::await_resume() const
{
    if (m_entry && m_entry->closed) {
        throw Cancelled();
    }
}

WaitList::~WaitList()
{
    resumeAll(true);
}

void WaitList::notifyAll()
{
    resumeAll(false);
}

void WaitList::resumeAll(bool closed)
{
    // Emptied first, so a coroutine that waits again gets a new entry for the next notification.
    std::vector<std::shared_ptr<Entry>> entries;
    entries.swap(m_entries);
    for (const std::shared_ptr<Entry>& entry : entries) {
        entry->closed = closed;
        resumeOnNextTurn(entry->handle);
    }
}

} // namespace pelorin
