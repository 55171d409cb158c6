// The stand-in service as a process, asked over HTTP what the app asks: each answer has the paths,
// query items and record keys of the service's contract, and every link the app opens in the
// browser gets a page.
#include "core/BuildConfig.h"
#include "core/BuildVersion.h"
#include "support/AsyncTest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

using namespace pelorin;
using pelorin::test::waitUntil;

namespace {

// One HTTP reply copied into plain values, so checks can go on reading it after the network reply
// object is gone.
struct Answer
{
    // Stays 0 when no HTTP response arrived. No case expects 0, so a dead or silent service shows
    // up as a wrong status.
    int status = 0;
    QByteArray type;
    QByteArray body;

    // Parses the body anew on each call. A body that is not JSON, or whose top level is an array,
    // gives an empty object, so lookups find nothing. The project list is such an array and is
    // parsed by hand in its case.
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

// Starts a fresh process with its own folder for each test, and sends requests to it through
// `ask`. SetUp fills `base` and `bearer` from the files the process writes, so no request can be
// made before it has run. A derived fixture changes only the command line, through
// `extraArguments`.
class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        const QString addressFile = scratch.filePath(QStringLiteral("address"));
        const QString tokenFile = scratch.filePath(QStringLiteral("token"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Replaces any inherited value. In a build with AddressSanitizer this turns off the
        // child's leak report at exit; in other builds the variable has no effect.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        standIn.setProcessEnvironment(environment);
        // The child's error output goes straight to the test's own, so the reason for a failed
        // start is in the test log.
        standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // `extraArguments` is virtual and is called from SetUp, not from a constructor, so the
        // derived fixture's override is the one that runs.
        standIn.start(QDir(QCoreApplication::applicationDirPath())
                          .absoluteFilePath(QStringLiteral("../tools/devserver/pelorin-devserver")),
                      QStringList{QStringLiteral("--quiet"), QStringLiteral("--log"), logPath(),
                                  QStringLiteral("--token-file"), tokenFile, QStringLiteral("--address-file"),
                                  addressFile} +
                          extraArguments());
        // The address file is the sign that the service is ready. The wait also ends when the
        // process stops, so a failed start is known at once and not after the full minute.
        ASSERT_TRUE(
            waitUntil([&] { return QFile::exists(addressFile) || standIn.state() == QProcess::NotRunning; }, 60'000));
        // The wait above succeeds for a dead process too, so this check tells the two endings
        // apart.
        ASSERT_EQ(standIn.state(), QProcess::Running);
        QFile address(addressFile);
        QFile token(tokenFile);
        // There is no second wait for the token: the test relies on the token file being in place
        // by the time the address file appears.
        ASSERT_TRUE(address.open(QIODevice::ReadOnly) && token.open(QIODevice::ReadOnly));
        // Targets begin with a slash and are appended as they are, so the address must carry no
        // slash at its end. It is trimmed, while the token is taken byte for byte, because it goes
        // into a header and is later compared exactly.
        base = QString::fromUtf8(address.readAll().trimmed());
        bearer = "Bearer " + token.readAll();
    }

    void TearDown() override
    {
        // Asks the process to end first and kills it only after 20 seconds. This also runs when an
        // assertion in SetUp failed.
        standIn.terminate();
        if (!standIn.waitForFinished(20'000)) {
            standIn.kill();
            standIn.waitForFinished(5'000);
        }
    }

    // Arguments added after the common ones; the plain fixture adds none.
    virtual QStringList extraArguments() const { return {}; }

    QString logPath() const { return scratch.filePath(QStringLiteral("requests.log")); }

    // One request; `target` is the path and query as sent, `body` goes with a POST.
    Answer ask(const QByteArray& method, const QString& target, const QByteArray& body = {}, bool signedIn = true)
    {
        // Strict parsing takes the target as written and does not repair it. Escapes such as `%2C`
        // and `..%2Fetc` are part of what is tested, and the log check later compares the query in
        // its encoded form.
        QNetworkRequest request(QUrl(base + target, QUrl::StrictMode));
        if (signedIn) {
            request.setRawHeader("Authorization", bearer);
        }
        QNetworkReply* reply = nullptr;
        // Anything but "POST" is sent as a GET, and the body is then ignored.
        if (method == "POST") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            reply = network.post(request, body);
        } else {
            reply = network.get(request);
        }
        // The result of the wait is not checked here. A request that got no response yields status
        // 0, and the caller's status check fails.
        waitUntil([&] { return reply->isFinished(); }, 30'000);
        // All values are taken before `deleteLater`, as the reply may not be used once the event
        // loop has deleted it.
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
        reply->deleteLater();
        return answer;
    }

    // Declared first and so destroyed last: the folder is removed only after the process object
    // that uses its files is gone.
    QTemporaryDir scratch;
    QProcess standIn;
    QNetworkAccessManager network;
    // Scheme, host and port only, as the sign-in test checks against the approval link.
    QString base;
    // The whole header value, "Bearer " included, ready to send and to compare.
    QByteArray bearer;
};

// Keeps the argument of each bus signal it is connected to.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // The list is not owned and must outlive the recorder; the test declares the list first for
    // that reason.
    explicit Recorder(QStringList* into) : m_into(into) {}

public Q_SLOTS:
    // Connected by its text signature, `record(QString)`, so a change of name or parameter here
    // must be made in the connect call too; the compiler does not catch a mismatch.
    void record(const QString& value) { m_into->append(value); }

private:
    QStringList* m_into;
};

// The stand-in as the panel's watcher on the test session's bus.
class StandInWatcherTest : public StandInTest
{
protected:
    // Has the process serve as the watcher on the bus besides answering HTTP.
    QStringList extraArguments() const override { return {QStringLiteral("--watcher")}; }

    // What the watcher lists now, read over the bus as a panel or an item reads it.
    static QStringList registeredItems()
    {
        // The list is a property, so it is read with the standard `Get` call, whose two arguments
        // are the interface that owns the property and the property's name.
        QDBusMessage call = QDBusMessage::createMethodCall(
            watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << watcherInterface << QStringLiteral("RegisteredStatusNotifierItems");
        // Blocks this thread for at most 10 seconds. That is no deadlock, because the watcher
        // answers from another process.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10'000);
        // An error is recorded as a test failure before the empty list is returned; otherwise a
        // watcher that had died would look like one with no items left.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ADD_FAILURE() << "the watcher did not answer: " << reply.errorMessage().toStdString();
            return {};
        }
        // `Get` wraps its value in a D-Bus variant, so it is unwrapped once before it can be read
        // as a string list.
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
    }

    // The service and the interface have the same text but are different things on the bus, so
    // each has its own constant.
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
};

// Keeps the order given. A list compared with `keys` must therefore be written in sorted order,
// while one compared with an array states the order the service must answer in.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list) {
        result.append(QString::fromLatin1(name));
    }
    return result;
}

// Sorted, so that comparison does not depend on the order in the answer. Since whole lists are
// compared, an extra key fails a check just as a missing one does.
QStringList keys(const QJsonObject& object)
{
    QStringList names = object.keys();
    names.sort();
    return names;
}

} // namespace

// Runs a table of requests in order against one process. The order matters: a work item must be
// rejected before deciding it again can give 404, and the log check at the end finds entries by
// their position.
TEST_F(StandInTest, AnswersTheAppsRequestsAsTheServiceDoes)
{
    // Integer division drops the part of a minute: 125'000 ms gives 2, times 60'000 is 120'000,
    // the start of that minute.
    const qint64 minute = QDateTime::currentMSecsSinceEpoch() / 60'000 * 60'000;
    const QByteArray liveItem = R"({"project_id":"p-acme","request":{"window_millis":360000,"limit":100,)"
                                R"("source":"pelorin","subwindows":[{"key":"minute_0","since":)" +
                                QByteArray::number(minute) + R"(},{"key":"presence","window_millis":300000}]}})";
    // 25 copies, one over the limit of 24; each but the first has a comma before it, so the body
    // is valid JSON and only its length can be refused.
    QByteArray tooMany = R"({"requests":[)";
    for (int i = 0; i < 25; ++i) {
        tooMany += (i ? "," : "") + liveItem;
    }
    tooMany += "]}";
    const QByteArray question = R"({"operator_prompt":"How are we doing?","correlation_id":"c1",)"
                                R"("conversation_id":"v1","surface":"macos"})";
    // One row of the table. `signedIn` comes last with a default, so only the row without a token
    // has to name it.
    struct Case
    {
        const char* what;
        QByteArray method;
        QString target;
        QByteArray body;
        int status;
        // May be empty, in which case only the status is checked.
        std::function<void(const Answer&)> check;
        bool signedIn = true;
    };
    const QList<Case> cases{
        {"the signed-in user",
         "GET",
         QStringLiteral("/api/v4/users/me"),
         {},
         200,
         [](const Answer& a) { EXPECT_EQ(a.object().value(QStringLiteral("id")), QStringLiteral("u-demo")); }},
        {"the project list",
         "GET",
         QStringLiteral("/api/v4/pelorin/projects?include_archived=false"),
         {},
         200,
         [](const Answer& a) {
             // The top level is an array here, so `object()` would give nothing. The size is
             // asserted first because `first()` needs an element; a failed assertion leaves only
             // this lambda, and the other cases still run.
             const QJsonArray projects = QJsonDocument::fromJson(a.body).array();
             ASSERT_EQ(projects.size(), 4);
             EXPECT_EQ(keys(projects.first().toObject()), names({"default_currency", "id", "name", "owner_user_id",
                                                                 "slug", "stage", "status", "website_url"}));
         }},
        {"the portfolio of a range",
         "GET",
         QStringLiteral("/api/v4/pelorin/portfolio-kpis?range=7d&trend_points=14"),
         {},
         200,
         [](const Answer& a) {
             const QJsonObject range = a.object().value(QStringLiteral("range")).toObject();
             EXPECT_EQ(range.value(QStringLiteral("key")), QStringLiteral("7d"));
             // The first metric of the first project stands for the rest; its trend must have as
             // many points as `trend_points` asked for, 14.
             const QJsonObject metric = a.object()
                                            .value(QStringLiteral("projects"))
                                            .toArray()
                                            .first()
                                            .toObject()
                                            .value(QStringLiteral("metrics"))
                                            .toArray()
                                            .first()
                                            .toObject();
             EXPECT_EQ(metric.value(QStringLiteral("trend")).toArray().size(), 14);
         }},
        // The per-project live snapshot: the app API path "control-tower" with the project and the
        // collections as query items; only the collections asked for come back.
        {"one project's live snapshot",
         "GET",
         QStringLiteral("/api/v4/pelorin/control-tower?project_id=p-acme&collections=alerts%2Caction_queue"),
         {},
         200,
         [](const Answer& a) {
             // The two collections asked for and the list that names them, and no other key.
             EXPECT_EQ(keys(a.object()), names({"action_queue", "alerts", "included_collections"}));
             // Arrays compare in order, so the collections must be named in the order of the
             // query, where `%2C` is the encoded comma between them.
             EXPECT_EQ(a.object().value(QStringLiteral("included_collections")),
                       QJsonArray({QStringLiteral("alerts"), QStringLiteral("action_queue")}));
             EXPECT_EQ(a.object().value(QStringLiteral("action_queue")).toArray().size(), 1);
         }},
        {"a live snapshot without its project", "GET", QStringLiteral("/api/v4/pelorin/control-tower"), {}, 400, {}},
        {"a live snapshot under a path of the project",
         "GET",
         QStringLiteral("/api/v4/pelorin/projects/p-acme/control-tower"),
         {},
         404,
         {}},
        {"live traffic", "POST", QStringLiteral("/api/v4/pelorin/analytics/live/batch"),
         R"({"requests":[)" + liveItem + R"(,{"project_id":"p-gone","request":{"subwindows":[]}}]})", 200,
         [](const Answer& a) {
             // One known and one unknown project go in the same batch. The answer is still 200:
             // results are keyed by project, and the unknown one appears under "errors" without
             // spoiling the other.
             const QJsonObject result =
                 a.object().value(QStringLiteral("results")).toObject().value(QStringLiteral("p-acme")).toObject();
             // One result for each of the two subwindows in `liveItem`.
             EXPECT_EQ(result.value(QStringLiteral("subwindows")).toArray().size(), 2);
             EXPECT_FALSE(result.value(QStringLiteral("current_pages")).toArray().isEmpty());
             EXPECT_TRUE(a.object().value(QStringLiteral("errors")).toObject().contains(QStringLiteral("p-gone")));
         }},
        {"live traffic of more than 24 projects at once",
         "POST",
         QStringLiteral("/api/v4/pelorin/analytics/live/batch"),
         tooMany,
         400,
         {}},
        // Today's figures carry the two keys the popover words, "visitors" and "signups", for the
        // day of the zone asked for.
        {"today's figures",
         "GET",
         QStringLiteral("/api/v4/pelorin/portfolio/today?tz=Europe%2FBerlin"),
         {},
         200,
         [](const Answer& a) {
             // Gathered in the order of the answer and not sorted, so "visitors" must come before
             // "signups".
             QStringList metricKeys;
             for (const auto& metric : a.object().value(QStringLiteral("metrics")).toArray()) {
                 metricKeys.append(metric.toObject().value(QStringLiteral("metric_key")).toString());
             }
             EXPECT_EQ(metricKeys, names({"visitors", "signups"}));
             EXPECT_EQ(a.object().value(QStringLiteral("time_zone")), QStringLiteral("Europe/Berlin"));
             const QTimeZone berlin("Europe/Berlin");
             // JSON numbers are doubles, which hold a millisecond timestamp exactly. Read in
             // Berlin time it must be midnight; a day cut at midnight UTC would read 01:00 or
             // 02:00 there and fail.
             const QDateTime start = QDateTime::fromMSecsSinceEpoch(
                 qint64(a.object().value(QStringLiteral("day_start")).toDouble()), berlin);
             EXPECT_EQ(start.time(), QTime(0, 0));
         }},
        {"the newest activity",
         "GET",
         QStringLiteral("/api/v4/pelorin/portfolio/activity?limit=100"),
         {},
         200,
         [](const Answer& a) {
             EXPECT_EQ(a.object().value(QStringLiteral("events")).toArray().size(), 6);
             EXPECT_EQ(a.object().value(QStringLiteral("cursor")), QStringLiteral("c-6"));
             // A missing key reads as undefined, which does not equal false, so this also proves
             // that the key is there.
             EXPECT_EQ(a.object().value(QStringLiteral("has_more")), false);
         }},
        {"activity after an earlier cursor, one page of two",
         "GET",
         QStringLiteral("/api/v4/pelorin/portfolio/activity?limit=2&after=c-3"),
         {},
         200,
         [](const Answer& a) {
             // After c-3 with a limit of 2 the page ends at c-5. The newest cursor is c-6, so
             // there is more to fetch.
             EXPECT_EQ(a.object().value(QStringLiteral("events")).toArray().size(), 2);
             EXPECT_EQ(a.object().value(QStringLiteral("cursor")), QStringLiteral("c-5"));
             EXPECT_EQ(a.object().value(QStringLiteral("has_more")), true);
         }},
        {"activity after a cursor this stream never gave",
         "GET",
         QStringLiteral("/api/v4/pelorin/portfolio/activity?limit=100&after=c-99"),
         {},
         400,
         [](const Answer& a) { EXPECT_FALSE(a.object().value(QStringLiteral("message")).toString().isEmpty()); }},
        // The popover shows only notes whose action has a label.
        {"the assistant's notes",
         "GET",
         QStringLiteral("/api/v4/pelorin/portfolio/nimbra/notes"),
         {},
         200,
         [](const Answer& a) {
             const QJsonArray notes = a.object().value(QStringLiteral("notes")).toArray();
             // Counted first, because the loop below would pass on an empty list.
             EXPECT_EQ(notes.size(), 2);
             for (const auto& note : notes) {
                 EXPECT_FALSE(note.toObject()
                                  .value(QStringLiteral("action"))
                                  .toObject()
                                  .value(QStringLiteral("label"))
                                  .toString()
                                  .isEmpty());
             }
         }},
        {"one project's work",
         "GET",
         QStringLiteral("/api/v4/pelorin/projects/p-shop/action-queue/page?view=active&limit=50"),
         {},
         200,
         [](const Answer& a) { EXPECT_EQ(a.object().value(QStringLiteral("items")).toArray().size(), 1); }},
        {"rejecting a work item",
         "POST",
         QStringLiteral("/api/v4/pelorin/projects/p-shop/action-queue/w-102/reject"),
         "{}",
         200,
         {}},
        {"deciding it again",
         "POST",
         QStringLiteral("/api/v4/pelorin/projects/p-shop/action-queue/w-102/approve"),
         "{}",
         404,
         {}},
        {"a question about the portfolio", "POST", QStringLiteral("/api/v4/pelorin/portfolio/nimbra/ask"), question,
         201,
         [](const Answer& a) {
             // The question names no project, yet the answer must say which one it was filed
             // under.
             EXPECT_EQ(a.object().value(QStringLiteral("project_id")), QStringLiteral("p-acme"));
             EXPECT_EQ(a.object().value(QStringLiteral("status")), QStringLiteral("queued"));
         }},
        {"a read without the token",
         "GET",
         QStringLiteral("/api/v4/pelorin/portfolio/nimbra/notes"),
         {},
         401,
         {},
         false},
        // The release manifest of this build's own version, and its file.
        {"the release manifest",
         "GET",
         QStringLiteral("/downloads/Pelorin-Helper-Linux.json"),
         {},
         200,
         [this](const Answer& a) {
             // Ties the manifest to the version compiled into this test.
             EXPECT_EQ(a.object().value(QStringLiteral("version")), QString::fromLatin1(build::version));
             const QJsonObject zip = a.object().value(QStringLiteral("zip")).toObject();
             // A second request from inside a check, which is why this lambda captures `this` and
             // why the log holds one line more than the table has rows.
             const Answer file =
                 ask("GET", QStringLiteral("/downloads/") + zip.value(QStringLiteral("file")).toString());
             EXPECT_EQ(file.status, 200);
             // Hashes the bytes as received. `toHex` writes lower-case digits, so the manifest
             // must as well.
             EXPECT_EQ(QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex(),
                       zip.value(QStringLiteral("sha256")).toString().toLatin1());
         }},
        {"a file outside the downloads", "GET", QStringLiteral("/downloads/..%2Fetc"), {}, 404, {}},
    };
    int asked = 0;
    for (const Case& each : cases) {
        // Puts the case's name into each failure reported in this round, those inside its check
        // included.
        SCOPED_TRACE(each.what);
        const Answer answer = ask(each.method, each.target, each.body, each.signedIn);
        ++asked;
        // An expectation and not an assertion, so one wrong answer does not hide the results of
        // the later cases.
        EXPECT_EQ(answer.status, each.status) << answer.body.toStdString();
        // Calling an empty `std::function` throws, so rows without a check are skipped here.
        if (each.check) {
            each.check(answer);
        }
    }

    // Every request is in the log with its status (the manifest's check asked once more).
    QFile log(logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Trimmed first, or the newline at the end would count as one more, empty line.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    // With the 20 rows above this is 21 lines, so refused requests are logged too. A check that
    // sends another request has to be counted here.
    ASSERT_EQ(lines.size(), asked + 1);
    const QJsonObject first = QJsonDocument::fromJson(lines.first()).object();
    EXPECT_EQ(keys(first), names({"method", "ms", "path", "query", "status", "time"}));
    EXPECT_EQ(first.value(QStringLiteral("path")), QStringLiteral("/api/v4/users/me"));
    // Index 3 is the fourth row, the live snapshot of one project; a row inserted before it moves
    // this index.
    const QJsonObject snapshot = QJsonDocument::fromJson(lines.at(3)).object();
    // The query is logged still encoded, with `%2C` and not a comma.
    EXPECT_EQ(snapshot.value(QStringLiteral("query")),
              QStringLiteral("project_id=p-acme&collections=alerts%2Caction_queue"));
    EXPECT_EQ(snapshot.value(QStringLiteral("status")), 200);
}

// Follows one sign-in from start to session: start, poll while pending, open the approval page,
// poll again. The pages are opened between the two polls because loading the first of them is what
// approves the device.
TEST_F(StandInTest, BrowserSignInShowsACodeOfLettersAndDigitsAndItsPagesAreWebPages)
{
    // Sent without the token, as an app that is signing in has none yet.
    const Answer start = ask("POST", QStringLiteral("/api/v4/users/login/qr/start"), "{}", false);
    ASSERT_EQ(start.status, 200);
    // The app shows the device id in groups of six: only letters and digits make a readable code.
    const QString device = start.object().value(QStringLiteral("device_id")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{6,}$")).match(device).hasMatch())
        << device.toStdString();
    // Without path and query only scheme, host and port remain, so this proves that the link leads
    // back to this same process.
    const QUrl approval(start.object().value(QStringLiteral("approve_url")).toString());
    EXPECT_EQ(approval.toString(QUrl::RemovePath | QUrl::RemoveQuery), base);

    // Kept in a variable because the second poll must send the same device id and poll token as
    // the first.
    const QByteArray poll =
        QJsonDocument(QJsonObject{{QStringLiteral("device_id"), device},
                                  {QStringLiteral("poll_token"), start.object().value(QStringLiteral("poll_token"))}})
            .toJson(QJsonDocument::Compact);
    // Must come before the approval page is opened below; after that the answer is "approved".
    EXPECT_EQ(ask("POST", QStringLiteral("/api/v4/users/login/qr/status"), poll, false)
                  .object()
                  .value(QStringLiteral("status")),
              QStringLiteral("pending"));

    // Every page the app opens in the browser is a page that names what it stands for, not an API
    // answer: the approval page (which approves), the board, a project's board (where work is
    // reviewed too).
    struct Page
    {
        QString target;
        int status;
        QString names;
    };
    // The approval link is cut down to path and query, since `ask` puts `base` in front. This row
    // must stay in the list, or the last poll would not be approved.
    const QList<Page> pages{
        {approval.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), 200, QStringLiteral("Sign-in approved")},
        {QStringLiteral("/app/pelorin/projects"), 200, QStringLiteral("board of your portfolio")},
        {QStringLiteral("/app/pelorin/projects?project_id=p-shop"), 200, QStringLiteral("board of my-shop")},
        {QStringLiteral("/app/pelorin/projects?project_id=p-gone"), 404, QStringLiteral("no project p-gone")},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.target.toStdString());
        // Sent without the token, since a browser does not have the app's session.
        const Answer answer = ask("GET", page.target, {}, false);
        EXPECT_EQ(answer.status, page.status);
        // Only the start is compared, so a charset after the type is allowed.
        EXPECT_TRUE(answer.type.startsWith("text/html")) << answer.type.toStdString();
        EXPECT_TRUE(QString::fromUtf8(answer.body).contains(page.names)) << answer.body.toStdString();
    }

    // Approved on its page: the next poll hands over the session in the "Token" header.
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/v4/users/login/qr/status")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Posted directly and not through `ask`, because `Answer` keeps no header but the content type
    // and the session comes in one.
    QNetworkReply* reply = network.post(request, poll);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 30'000));
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("status")),
              QStringLiteral("approved"));
    // The session handed over must be the very token from the token file, so the app's later
    // requests are accepted.
    EXPECT_EQ("Bearer " + reply->rawHeader("Token"), bearer);
    reply->deleteLater();
}

// The demo's terminal holds what its script prints: seeding the app's keyring item and settings
// adds no line of its own, while a failure still says what went wrong.
TEST(StandInSeeding, SaysNothingUnlessSomethingFails)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // Runs the process once with its settings under `configHome` and returns all it wrote to its
    // error output. `serves` says whether it is expected to come up. The fixture is not used
    // because it forwards that output, while here it has to be captured.
    const auto seed = [&scratch](const QString& configHome, bool serves) {
        QProcess standIn;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        // Sends the settings into the scratch folder, so the settings of the user running the test
        // are left alone.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        // Inherited logging rules could silence the expected warning or add lines to the run that
        // must be silent.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        standIn.setProcessEnvironment(environment);
        const QString addressFile = scratch.filePath(QStringLiteral("address"));
        // Both runs use the same path. A file left from the first would end the second run's wait
        // at once, before the process had a chance to fail.
        QFile::remove(addressFile);
        standIn.start(
            QDir(QCoreApplication::applicationDirPath())
                .absoluteFilePath(QStringLiteral("../tools/devserver/pelorin-devserver")),
            {QStringLiteral("--seed"), QStringLiteral("--quiet"), QStringLiteral("--address-file"), addressFile});
        // An expectation, as gtest's fatal assertions cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(
            waitUntil([&] { return QFile::exists(addressFile) || standIn.state() == QProcess::NotRunning; }, 60'000));
        EXPECT_EQ(standIn.state() == QProcess::Running, serves);
        standIn.terminate();
        // If the process has already ended, as in the blocked run, `waitForFinished` returns false
        // at once and `kill` does nothing.
        if (!standIn.waitForFinished(20'000)) {
            standIn.kill();
            standIn.waitForFinished(5'000);
        }
        return QString::fromUtf8(standIn.readAllStandardError());
    };

    const QString config = scratch.filePath(QStringLiteral("config"));
    // Compared with nothing at all, so even one stray line from a library fails.
    EXPECT_EQ(seed(config, true), QString());

    // Where the settings file cannot be, the log's warning and the stand-in's own words show.
    const QString blocked = scratch.filePath(QStringLiteral("blocked"));
    // Makes a folder with the very name of the settings file, so saving to that path cannot work,
    // whatever rights the test runs with.
    ASSERT_TRUE(
        QDir().mkpath(blocked + QLatin1Char('/') + QString::fromLatin1(build::appID) + QStringLiteral(".json")));
    // The process must stop instead of serving without its settings, and must have said why on the
    // way.
    const QString said = seed(blocked, false);
    EXPECT_TRUE(said.contains(QStringLiteral("is not a regular file"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("devserver: could not save the app's settings"))) << said.toStdString();
}

// Registers an item from a second bus connection, drops that connection, then checks both ways of
// learning about it: the property must become empty and the signal must name the item.
TEST_F(StandInWatcherTest, AnItemIsListedWhileTheConnectionThatRegisteredItLives)
{
    // A name of its own gives a connection apart from the shared session one, which has to stay
    // open to read the list and receive the signal.
    const QString name = QStringLiteral("stand-in-item-owner");
    QStringList unregistered;
    Recorder recorder(&unregistered);
    // Connected before the item exists, so its removal cannot be missed.
    ASSERT_TRUE(QDBusConnection::sessionBus().connect(watcherService, watcherPath, watcherInterface,
                                                      QStringLiteral("StatusNotifierItemUnregistered"), &recorder,
                                                      SLOT(record(QString))));
    QString item;
    {
        // Held in a block of its own, so this handle is gone before the connection is closed by
        // name; a handle still in scope would keep it alive.
        QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        ASSERT_TRUE(owner.isConnected());
        // Only the object path is sent when registering. The watcher must put the caller's unique
        // bus name in front, as in ":1.42/StatusNotifierItem".
        item = owner.baseService() + QStringLiteral("/StatusNotifierItem");
        const QDBusMessage reply =
            owner.call(QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                      QStringLiteral("RegisterStatusNotifierItem"))
                           << QStringLiteral("/StatusNotifierItem"),
                       QDBus::Block, 10'000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(registeredItems(), QStringList{item});
    }
    // Closes the connection without unregistering the item, as happens when an app crashes; the
    // watcher has to notice that the owner left the bus.
    QDBusConnection::disconnectFromBus(name);

    EXPECT_TRUE(waitUntil([] { return registeredItems().isEmpty(); }, 10'000)) << "still listed";
    // The whole list is compared, so the signal must carry the same text that the property listed.
    EXPECT_TRUE(waitUntil([&] { return unregistered == QStringList{item}; }, 10'000))
        << unregistered.join(u' ').toStdString();
}

#include "StandInTest.moc"
