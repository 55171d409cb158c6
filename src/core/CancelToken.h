#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace pelorin {

namespace detail {
struct CancelState;
}

// Keeps a cancel callback registered; unregisters it when destroyed.
class CancelRegistration
{
public:
    CancelRegistration() = default;
    CancelRegistration(std::weak_ptr<detail::CancelState> state, quint64 id) : m_state(std::move(state)), m_id(id) {}
    CancelRegistration(CancelRegistration&& other) noexcept;
    CancelRegistration& operator=(CancelRegistration&& other) noexcept;
    CancelRegistration(const CancelRegistration&) = delete;
    CancelRegistration& operator=(const CancelRegistration&) = delete;
    ~CancelRegistration();

    void reset();

private:
    std::weak_ptr<detail::CancelState> m_state;
    quint64 m_id = 0;
};

// The observing side of a cancellation. A default-constructed token is never cancelled.
class CancelToken
{
public:
    CancelToken() = default;

    bool isCancelled() const;
    // Throws Cancelled when the token has fired.
    void throwIfCancelled() const;

    // Calls `callback` once when the token fires (at once when it already has). Callbacks run
    // synchronously inside cancel(): anything that resumes a coroutine must post that to the event loop.
    [[nodiscard]] CancelRegistration onCancel(std::function<void()> callback) const;

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<detail::CancelState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::CancelState> m_state;
};

// The owning side. A source made from a parent token is cancelled when the parent is.
class CancelSource
{
public:
    CancelSource();
    explicit CancelSource(const CancelToken& parent);

    CancelToken token() const { return CancelToken(m_state); }
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancelState> m_state;
};

} // namespace pelorin
