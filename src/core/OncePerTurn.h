#pragma once

#include <functional>
#include <memory>

class QObject;

namespace pelorin {

// Makes one call out of many requests: every request() in one turn of the event loop gives a single
// call on a later turn, so a view that follows a model's change signals redraws once, after the
// whole burst, and never in the middle of an assignment. The call is posted to `context` (delivered
// once the current turn's events are done), not put on a timer: nothing runs while nobody asks.
// A request made during the call gives one more call, on the next turn. Destroying the helper, or
// its context, drops a pending call. Keep it as a member of its context. Main thread only.
class OncePerTurn final
{
public:
    OncePerTurn(QObject* context, std::function<void()> call);
    ~OncePerTurn();
    OncePerTurn(const OncePerTurn&) = delete;
    OncePerTurn& operator=(const OncePerTurn&) = delete;

    // Asks for the call; nothing more when one is already pending.
    void request();
    bool isPending() const;

private:
    struct State;

    QObject* m_context;
    std::shared_ptr<State> m_state;
};

} // namespace pelorin
