#pragma once

#include "client/PelorinAPIClient.h"
#include "support/AsyncTest.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <exception>
#include <gtest/gtest.h>
#include <optional>

namespace pelorin::test {

// A service client talking real HTTP to the scripted loopback server; its time-outs run on
// virtual time, so they never fire by themselves.
class ServiceFixture : public ::testing::Test
{
protected:
    static constexpr const char* apiBase = "/api/v4/pelorin/";

    ScriptedServer server;
    VirtualTime time;
    PelorinAPIClient client{APIClientConfiguration{server.baseURL().toString(), QStringLiteral("secret-token")}, time};

    static QByteArray apiPath(const QByteArray& path) { return QByteArray(apiBase) + path; }

    static QJsonObject bodyOf(const ScriptedRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

    // The failure of type E a task ends with; a test failure when it succeeds or fails otherwise.
    // (runTask cannot be used for failing tasks: QCoro's waitFor never leaves its loop for them.)
    template <class E, class T> static std::optional<E> failureOf(QCoro::Task<T> task)
    {
        std::exception_ptr thrown;
        QCoro::waitFor(settle(std::move(task), &thrown));
        if (!thrown) {
            ADD_FAILURE() << "the call succeeded";
            return std::nullopt;
        }
        try {
            std::rethrow_exception(thrown);
        } catch (const E& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "the call failed otherwise: " << other.what();
        }
        return std::nullopt;
    }

private:
    template <class T> static QCoro::Task<void> settle(QCoro::Task<T> task, std::exception_ptr* thrown)
    {
        try {
            co_await task;
        } catch (...) {
            *thrown = std::current_exception();
        }
    }
};

} // namespace pelorin::test
