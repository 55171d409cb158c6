#include "core/OncePerTurn.h"

#include <QMetaObject>
#include <QObject>

namespace pelorin {

struct OncePerTurn::State
{
    std::function<void()> call;
    bool pending = false;
};

OncePerTurn::OncePerTurn(QObject* context, std::function<void()> call)
    : m_context(context), m_state(std::make_shared<State>(State{std::move(call)}))
{}

OncePerTurn::~OncePerTurn() = default;

void OncePerTurn::request()
{
    if (m_state->pending) {
        return;
    }
    m_state->pending = true;
    // The posted call holds the state weakly: once the helper is gone it does nothing. While it runs
    // it holds the state, so the call may even destroy the helper.
    QMetaObject::invokeMethod(
        m_context,
        [weak = std::weak_ptr<State>(m_state)] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state) {
                return;
            }
            state->pending = false;
            if (state->call) {
                state->call();
            }
        },
        Qt::QueuedConnection);
}

bool OncePerTurn::isPending() const
{
    return m_state->pending;
}

} // namespace pelorin
