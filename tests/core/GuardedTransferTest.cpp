#include "core/GuardedTransfer.h"

#include "support/AsyncTest.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

class GuardedTransferTest : public ::testing::Test
{
protected:
    GuardedTransfer::Answer get(const QString& path, GuardedTransfer::Options options)
    {
        return runTask(GuardedTransfer::run(QNetworkRequest(server.url(path)), std::move(options), time, {}));
    }

    VirtualTime time;
    ScriptedServer server;
};

// A failure of the sink's own kind.
class SinkFull final : public Error
{
public:
    QString message() const override { return u"full"_s; }
    QString logDescription() const override { return message(); }
};

GuardedTransfer::RedirectRule followAll()
{
    return [](const QUrl&, const QUrl& to) -> std::optional<QUrl> { return to; };
}

} // namespace

TEST_F(GuardedTransferTest, ASinkTakesOnlyTheBodyOfASuccessfulFinalAnswer)
{
    ScriptedResponse redirect = ScriptedResponse::redirect(302, "/moved");
    redirect.body = "redirect page";
    server.route("GET", "/file", redirect);
    server.route("GET", "/moved", ScriptedResponse::text("payload"));
    server.route("GET", "/missing", ScriptedResponse::text("error page", 404));

    QByteArray taken;
    GuardedTransfer::Options options;
    options.maximumRedirects = 1;
    options.redirect = followAll();
    options.sink = [&taken](const QByteArray& chunk) { taken += chunk; };

    const GuardedTransfer::Answer moved = get(u"/file"_s, options);
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.url, server.url(u"/moved"_s));
    EXPECT_EQ(taken, "payload");
    EXPECT_TRUE(moved.body.isEmpty());

    // An error page is not streamed, nor kept.
    taken.clear();
    const GuardedTransfer::Answer missing = get(u"/missing"_s, options);
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_TRUE(missing.body.isEmpty());

    // Without a sink the same error page is the answer's body.
    options.sink = {};
    EXPECT_EQ(get(u"/missing"_s, options).body, "error page");
}

TEST_F(GuardedTransferTest, WhatTheSinkThrowsEndsTheTransfer)
{
    server.route("GET", "/big", ScriptedResponse::text(QByteArray(4 * 1024 * 1024, 'b')));
    int calls = 0;
    GuardedTransfer::Options options;
    options.sink = [&calls](const QByteArray&) {
        ++calls;
        throw SinkFull();
    };
    EXPECT_THROW(get(u"/big"_s, options), SinkFull);
    EXPECT_EQ(calls, 1);
}

TEST_F(GuardedTransferTest, TheRedirectRuleJudgesEveryHopAndNamesTheNextAddress)
{
    server.route("GET", "/a", ScriptedResponse::redirect(302, "/b"));
    server.route("GET", "/elsewhere", ScriptedResponse::redirect(307, "/c"));
    server.route("GET", "/c", ScriptedResponse::redirect(301, "ftp://127.0.0.1/d"));

    QList<std::pair<QString, QString>> hops;
    GuardedTransfer::Options options;
    options.maximumRedirects = 5;
    options.redirect = [&hops, this](const QUrl& from, const QUrl& to) -> std::optional<QUrl> {
        hops.append({from.path(), to.toString()});
        if (to.scheme() != u"http") {
            return std::nullopt;
        }
        // The rule may send the next hop somewhere else than the Location says.
        return to.path() == u"/b" ? server.url(u"/elsewhere"_s) : to;
    };

    const GuardedTransfer::Answer answer = get(u"/a"_s, options);
    // The redirect the rule stopped at is the answer, with its headers.
    EXPECT_EQ(answer.status, 301);
    EXPECT_EQ(answer.header("location"), "ftp://127.0.0.1/d");
    EXPECT_EQ(answer.url, server.url(u"/c"_s));
    const QList<std::pair<QString, QString>> expected = {
        {u"/a"_s, server.url(u"/b"_s).toString()},
        {u"/elsewhere"_s, server.url(u"/c"_s).toString()},
        {u"/c"_s, u"ftp://127.0.0.1/d"_s},
    };
    EXPECT_EQ(hops, expected);
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_EQ(server.request(1).rawPath, "/elsewhere");

    // A hop the rule lets through past the limit fails the transfer.
    options.maximumRedirects = 1;
    try {
        get(u"/a"_s, options);
        ADD_FAILURE() << "no failure";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.code(), QNetworkReply::TooManyRedirectsError);
    }
}

TEST_F(GuardedTransferTest, WhatIsNotAReadReachesTheServerAtMostOnceWhenItsConnectionDrops)
{
    struct Case
    {
        QByteArray verb;
        std::optional<QByteArray> body;
    };
    // Each on a server of its own: Qt's budget for sending again belongs to the connection, and a
    // connection that spent it sends nothing again.
    const auto dropped = [this](const Case& c, ScriptedServer& fresh) -> std::optional<TransportError> {
        fresh.route(c.verb, "/dropped", ScriptedResponse::dropConnection());
        GuardedTransfer::Options options;
        options.verb = c.verb;
        options.body = c.body;
        try {
            runTask(GuardedTransfer::run(QNetworkRequest(fresh.url(u"/dropped"_s)), options, time, {}));
        } catch (const TransportError& error) {
            return error;
        }
        ADD_FAILURE() << c.verb.constData() << ": no transport error";
        return std::nullopt;
    };

    // Read by the server, then closed without an answer: Qt may send a read again by itself.
    ScriptedServer readServer;
    const std::optional<TransportError> read = dropped({"GET", std::nullopt}, readServer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->code(), QNetworkReply::RemoteHostClosedError);

    for (const Case& c :
         {Case{"POST", R"({"a":1})"}, Case{"POST", QByteArray()}, Case{"POST", std::nullopt}, Case{"PUT", "x"}}) {
        SCOPED_TRACE(c.verb.toStdString() + " " + c.body.value_or("(none)").toStdString());
        ScriptedServer fresh;
        const std::optional<TransportError> failure = dropped(c, fresh);
        ASSERT_TRUE(failure);
        // The same failure as the read's, so callers word it as before.
        EXPECT_EQ(failure->code(), read->code());
        EXPECT_EQ(failure->message(), read->message());
        EXPECT_EQ(fresh.requestCount(), 1);
        EXPECT_EQ(fresh.request(0).body, c.body.value_or(QByteArray()));
        EXPECT_TRUE(fresh.request(0).dropped);
    }
}
