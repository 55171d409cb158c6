#pragma once

#include <QtGlobal>
#include <coroutine>
#include <memory>
#include <vector>

namespace pelorin {

// Coroutines on the main thread waiting for something to happen. notifyAll() resumes every waiter
// on a later turn of the event loop (never inside the caller); destroying the list resumes the
// waiters with Cancelled, so no coroutine is left suspended for ever.
class WaitList
{
public:
    struct Entry
    {
        std::coroutine_handle<> handle;
        bool closed = false;
    };

    class Awaiter
    {
    public:
        explicit Awaiter(WaitList& list) : m_list(&list) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        // Throws Cancelled when the list went away first.
        void await_resume() const;

    private:
        WaitList* m_list;
        std::shared_ptr<Entry> m_entry;
    };

    WaitList() = default;
    WaitList(const WaitList&) = delete;
    WaitList& operator=(const WaitList&) = delete;
    ~WaitList();

    // Bind the awaiter to a named local before awaiting it.
    Awaiter wait() { return Awaiter(*this); }
    void notifyAll();
    int waiting() const { return int(m_entries.size()); }

private:
    void resumeAll(bool closed);

    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace pelorin
