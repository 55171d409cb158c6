#pragma once

#include "client/PelorinAPIClient.h"
#include "core/Error.h"
#include "support/AsyncTest.h"

#include <QCoroTask>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pelorin::test {

// What a started call came to: its value or its failure.
template <class T> struct CallOutcome
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T> QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<CallOutcome<T>> outcome)
{
    try {
        T value = co_await std::move(task);
        outcome->value = std::move(value);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Starts a call and lets the test go on while it runs.
template <class T> std::shared_ptr<CallOutcome<T>> startCall(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<CallOutcome<T>>();
    captureInto(std::move(task), outcome);
    return outcome;
}

// Runs the event loop (real time, bounded: loopback I/O only) until the call ends; gives its value
// or rethrows its failure.
template <class T> T finish(const std::shared_ptr<CallOutcome<T>>& outcome)
{
    if (!waitUntil([&] { return outcome->done; })) {
        throw std::runtime_error("the call did not end");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return std::move(*outcome->value);
}

template <class T> T call(QCoro::Task<T> task)
{
    return finish(startCall(std::move(task)));
}

// The failure of a call that must fail with E.
template <class E, class T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    try {
        call(std::move(task));
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "failed otherwise: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "succeeded";
    return std::nullopt;
}

// A record that decodes anything that is a JSON object with a text "name".
struct NamedThing
{
    QString name;
    bool operator==(const NamedThing&) const = default;
    static NamedThing decode(const JsonReader& reader)
    {
        return NamedThing{reader.required<QString>(QStringLiteral("name"))};
    }
};

} // namespace pelorin::test
