/*
 * Implements one-shot cancellation around a state that a source and its tokens share.
 * Registrations refer to that state weakly, so holding one does not keep it alive. Firing sets the
 * flag, then runs the callbacks in order of registration. Nothing here locks, so callers must keep
 * one state's use to one thread at a time.
 */
#include "core/CancelToken.h"

#include "core/Error.h"

#include <map>
#include <vector>

namespace pelorin {

namespace detail {
struct CancelState
{
    bool cancelled = false;
    quint64 nextID = 1;
    std::map<quint64, std::function<void()>> callbacks;
    CancelRegistration parentLink;

    void fire()
    {
        if (cancelled) {
            return;
        }
        cancelled = true;
        // Once fired, this state needs nothing from its parent, so its entry leaves the parent's
        // map.
        parentLink.reset();
        // Take the callbacks out first: one of them may drop the last reference to this state.
        std::vector<std::function<void()>> pending;
        pending.reserve(callbacks.size());
        for (auto& [id, callback] : callbacks) {
            pending.push_back(std::move(callback));
        }
        callbacks.clear();
        for (auto& callback : pending) {
            callback();
        }
    }
};
} // namespace detail

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    other.m_id = 0;
}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CancelRegistration::~CancelRegistration()
{
    reset();
}

void CancelRegistration::reset()
{
    // Erasing an id that has already fired finds nothing and does no harm.
    if (auto state = m_state.lock()) {
        state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

bool CancelToken::isCancelled() const
{
    return m_state && m_state->cancelled;
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled()) {
        throw Cancelled();
    }
}

CancelRegistration CancelToken::onCancel(std::function<void()> callback) const
{
    // A token without a state can never fire, so the callback is dropped.
    if (!m_state) {
        return {};
    }
    if (m_state->cancelled) {
        callback();
        return {};
    }
    const quint64 id = m_state->nextID++;
    m_state->callbacks.emplace(id, std::move(callback));
    return CancelRegistration(m_state, id);
}

CancelSource::CancelSource() : m_state(std::make_shared<detail::CancelState>()) {}

CancelSource::CancelSource(const CancelToken& parent) : CancelSource()
{
    // Weak, so that the parent's callback does not keep a discarded child alive. If the parent has
    // already fired, onCancel runs the lambda at once and the new source starts out cancelled.
    std::weak_ptr<detail::CancelState> weak = m_state;
    m_state->parentLink = parent.onCancel([weak] {
        if (auto state = weak.lock()) {
            state->fire();
        }
    });
}

void CancelSource::cancel()
{
    // Keep the state alive while its callbacks run.
    auto keep = m_state;
    keep->fire();
}

bool CancelSource::isCancelled() const
{
    return m_state->cancelled;
}

} // namespace pelorin
