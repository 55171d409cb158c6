#pragma once

#include "core/WaitList.h"
#include "platform/KeychainError.h"
#include "platform/TokenStore.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace pelorin::test {

// A token store in memory that a test can hold (operations wait until released) or make fail.
// Its log lists every completed operation: "read", "save:<token>", "delete".
class FakeTokenStore final : public TokenStore
{
public:
    struct State
    {
        std::optional<QString> stored;
        bool holdReads = false;
        bool holdWrites = false; // saves and deletes
        std::optional<KeychainError> readFailure;
        std::optional<KeychainError> writeFailure;
        std::optional<KeychainError> deleteFailure;
        int held = 0;
        QStringList log;
        WaitList gate;
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    // Lets every held operation go on (they finish on later turns of the event loop).
    void release()
    {
        state->holdReads = false;
        state->holdWrites = false;
        state->gate.notifyAll();
    }
    int held() const { return state->held; }
    const std::optional<QString>& stored() const { return state->stored; }
    const QStringList& log() const { return state->log; }

    QCoro::Task<std::optional<QString>> readToken() const override
    {
        std::shared_ptr<State> s = state;
        if (s->holdReads) {
            co_await holdOn(s);
        }
        if (s->readFailure) {
            throw *s->readFailure;
        }
        s->log.append(QStringLiteral("read"));
        // A copy: QCoro moves from what co_return names.
        std::optional<QString> stored = s->stored;
        co_return stored;
    }

    QCoro::Task<void> saveToken(QString token) const override
    {
        std::shared_ptr<State> s = state;
        if (s->holdWrites) {
            co_await holdOn(s);
        }
        if (s->writeFailure) {
            throw *s->writeFailure;
        }
        s->stored = token;
        s->log.append(QStringLiteral("save:") + token);
    }

    QCoro::Task<void> deleteToken() const override
    {
        std::shared_ptr<State> s = state;
        if (s->holdWrites) {
            co_await holdOn(s);
        }
        if (s->deleteFailure) {
            throw *s->deleteFailure;
        }
        s->stored.reset();
        s->log.append(QStringLiteral("delete"));
    }

private:
    static QCoro::Task<void> holdOn(std::shared_ptr<State> s)
    {
        ++s->held;
        auto waiter = s->gate.wait();
        co_await waiter;
        --s->held;
    }
};

} // namespace pelorin::test
