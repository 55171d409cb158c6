/*
 * Checks how UpdateSession fetches a release manifest and downloads a zip, against a scripted
 * local server and a virtual clock. A test routes an answer, runs the session's task to its end
 * and looks at the result, the error or the request the server saw. For time-outs the server holds
 * the request, and the test waits for it to arrive before it moves the clock, so no real time has
 * to pass.
 */
#include "update/UpdateSession.h"

#include "client/ClientIdentity.h"
#include "support/AsyncTest.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"
#include "update/UpdateFailure.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

const QByteArray manifestPath = "/downloads/Pelorin-Helper-Linux.json";
// The digest here is far shorter than a real SHA-256, and the manifest is still expected to read:
// its length is no concern of this step.
const QByteArray manifestBody =
    R"({"bundle_id":"app.pelorin.helper","version":"0.2.0","zip":{"file":"p.zip","sha256":"ab"}})";

// The session is declared after the clock and the server, so it is built last and destroyed first,
// while both still exist.
class UpdateSessionTest : public ::testing::Test
{
protected:
    // The manifest's failure message, or "" when it was read.
    QString manifestOutcome(const QString& base)
    {
        // An exception that is not an Error passes through and fails the test.
        try {
            runTask(session.manifest(base, {}));
            return {};
        } catch (const Error& error) {
            return error.message();
        }
    }
    QString manifestOutcome() { return manifestOutcome(server.baseURL().toString()); }

    VirtualTime time;
    ScriptedServer server;
    UpdateSession session{time};
    // Taken from UpdateFailure itself, so a new wording does not break the comparisons.
    const QString unreadable = UpdateFailure(UpdateFailure::Kind::unreadableManifest).message();
};

} // namespace

TEST_F(UpdateSessionTest, ReadsTheManifestAtTheOriginWithoutCredentials)
{
    server.route("GET", manifestPath, ScriptedResponse::json(manifestBody));
    const ReleaseManifest manifest =
        runTask(session.manifest(server.baseURL().toString() + QStringLiteral("/team/x?y=1#z"), {}));
    EXPECT_EQ(manifest.version, QStringLiteral("0.2.0"));
    const ScriptedRequest request = server.lastRequest();
    EXPECT_EQ(request.rawPath, manifestPath);
    EXPECT_TRUE(request.rawQuery.isEmpty());
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_EQ(request.header("User-Agent"), ClientIdentity::userAgent().toUtf8());
}

TEST_F(UpdateSessionTest, AnythingButAReadableManifestIsUnreadable)
{
    struct Case
    {
        const char* name;
        ScriptedResponse response;
    };
    // The 404 and 201 cases carry a good manifest, so the status alone must refuse them. The
    // padding of the last case is spaces, which JSON allows, so only the size can be at fault.
    const Case cases[] = {
        {"404", ScriptedResponse::json(manifestBody, 404)},
        {"201", ScriptedResponse::json(manifestBody, 201)},
        {"not JSON", ScriptedResponse::text("<html>")},
        {"no zip", ScriptedResponse::json(R"({"bundle_id":"a","version":"1"})")},
        {"over the cap", ScriptedResponse::json(manifestBody + QByteArray(UpdateSession::manifestLimit, ' '))},
    };
    for (const Case& c : cases) {
        server.route("GET", manifestPath, c.response);
        EXPECT_EQ(manifestOutcome(), unreadable) << c.name;
    }
    // Just under the cap is fine.
    server.route(
        "GET", manifestPath,
        ScriptedResponse::json(manifestBody + QByteArray(UpdateSession::manifestLimit - manifestBody.size(), ' ')));
    // With the padding the body is exactly manifestLimit bytes long, so the limit itself still
    // passes.
    EXPECT_EQ(manifestOutcome(), QString());
    // No usable base URL: nothing is asked.
    const int asked = server.requestCount();
    EXPECT_EQ(manifestOutcome(QStringLiteral("http://pelorin.example")), unreadable);
    EXPECT_EQ(server.requestCount(), asked);
}

// A dropped connection or a time-out must not be reported as an unreadable manifest, since the
// user can do something else about it.
TEST_F(UpdateSessionTest, TransportFailuresKeepTheirOwnText)
{
    server.route("GET", manifestPath, ScriptedResponse::dropConnection());
    const QString dropped = manifestOutcome();
    EXPECT_NE(dropped, unreadable);
    EXPECT_FALSE(dropped.isEmpty());

    server.route("GET", manifestPath, ScriptedResponse::json(manifestBody));
    server.hold("GET", manifestPath);
    QCoro::Task<ReleaseManifest> task = session.manifest(server.baseURL().toString(), {});
    // The clock may move only once the request is under way; otherwise the time-out would not yet
    // be running.
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    time.advance(UpdateSession::manifestTimeout);
    try {
        runTask(std::move(task));
        FAIL() << "no time-out";
    } catch (const TransportError& error) {
        EXPECT_TRUE(error.isTimeout());
    }

    // A download that stalls for its idle time-out fails the same way.
    QTemporaryDir dir;
    server.route("GET", "/downloads/p.zip", ScriptedResponse::text("zip"));
    server.hold("GET", "/downloads/p.zip");
    QCoro::Task<void> download =
        session.download(server.url(QStringLiteral("/downloads/p.zip")), dir.filePath(QStringLiteral("a")), {});
    ASSERT_TRUE(server.waitForRequests(server.requestCount() + 1));
    time.advance(UpdateSession::downloadIdleTimeout);
    try {
        runTask(std::move(download));
        FAIL() << "no time-out";
    } catch (const TransportError& error) {
        EXPECT_TRUE(error.isTimeout());
    }
}

// Covers a body of 200'000 bytes, the refusal to overwrite, both sides of the size limit, and
// redirects.
TEST_F(UpdateSessionTest, DownloadStreamsToANewFileWithinItsCap)
{
    QTemporaryDir dir;
    const QByteArray body(200'000, 'z');
    server.route("GET", "/downloads/p.zip", ScriptedResponse::text(body));
    const QUrl url = server.url(QStringLiteral("/downloads/p.zip"));
    runTask(session.download(url, dir.filePath(QStringLiteral("a.zip")), {}));
    QFile file(dir.filePath(QStringLiteral("a.zip")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    EXPECT_FALSE(server.lastRequest().hasHeader("Authorization"));

    // Gives the failure's message, or an empty string when the download succeeded.
    const auto outcome = [&](const QString& name) {
        try {
            runTask(session.download(url, dir.filePath(name), {}));
            return QString();
        } catch (const Error& error) {
            return error.message();
        }
    };
    const QString failed = UpdateFailure(UpdateFailure::Kind::download).message();
    // An existing file is never overwritten.
    EXPECT_FALSE(outcome(QStringLiteral("a.zip")).isEmpty());
    // A limit of 199'999 refuses the 200'000 bytes, and a limit of 200'000 lets them through.
    session.setDownloadLimit(body.size() - 1);
    EXPECT_EQ(outcome(QStringLiteral("b.zip")), failed);
    session.setDownloadLimit(body.size());
    EXPECT_EQ(outcome(QStringLiteral("c.zip")), QString());
    server.route("GET", "/downloads/p.zip", ScriptedResponse::redirect(302, "/downloads/q.zip"));
    server.route("GET", "/downloads/q.zip", ScriptedResponse::text("moved"));
    EXPECT_EQ(outcome(QStringLiteral("d.zip")), QString());
    // The redirect from p.zip is still in place, so this checks the status at the end of the
    // redirect.
    server.route("GET", "/downloads/q.zip", ScriptedResponse::text("gone", 404));
    EXPECT_EQ(outcome(QStringLiteral("e.zip")), failed);
}

// Uses no fixture, because the session has to go in mid-test while the clock and the server live
// on.
TEST(UpdateSessionLifetime, ACallInFlightEndsCancelledWhenTheSessionGoes)
{
    VirtualTime time;
    ScriptedServer server;
    server.route("GET", "/downloads/p.zip", ScriptedResponse::text("zip"));
    server.hold("GET", "/downloads/p.zip");
    QTemporaryDir dir;
    auto session = std::make_unique<UpdateSession>(time);
    QCoro::Task<void> task =
        session->download(server.url(QStringLiteral("/downloads/p.zip")), dir.filePath(QStringLiteral("a")), {});
    ASSERT_TRUE(server.waitForRequests(1));
    // The request is still held here, so the task must be ended by the session's destruction and
    // not by an answer.
    session.reset();
    EXPECT_THROW(runTask(std::move(task)), Cancelled);
}
