/*
 * Runs a LiveStore against a scripted server and checks what its reads keep, announce and record
 * as failure. A test usually sets the routes, starts the store and lets it settle, then changes a
 * route, moves the test clock and announces a wake to cause the next round of reads. A route
 * therefore has to be in place before the step that triggers its read. The lists of reported
 * cursors, activity, notes and work grow over a whole test, so a size of 1 after several reads
 * means that the later ones announced nothing.
 */
#include "support/LiveStoreFixture.h"

#include <QSignalSpy>

using namespace pelorin;
using namespace pelorin::test;

namespace {

using Read = LiveStore::Read;

// Ids count upwards while times fall by one second per event, so a higher number is an older
// event. events(1, 3, noon) gives e1 at noon, e2 one second earlier and e3 two seconds earlier.
QJsonArray events(int first, int count, qint64 newest)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        list.append(event(QStringLiteral("e%1").arg(first + i), newest - i * second));
    }
    return list;
}

// The ids of events, work items or notes, in order.
template <class Record> QStringList ids(const QList<Record>& records)
{
    QStringList list;
    for (const auto& record : records) {
        list.append(record.id);
    }
    return list;
}

// Gives one entry per request in the order sent, with "-" for a request without a cursor, so that
// a read from the start can be compared in the same list.
QStringList afterValues(const QList<ScriptedRequest>& requests)
{
    QStringList list;
    for (const auto& request : requests) {
        list.append(request.queryValue(QStringLiteral("after")).value_or(QStringLiteral("-")));
    }
    return list;
}

} // namespace

// --- activity ----------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, AResumedCursorReportsWhatIsNew)
{
    // The cursor has to be set before the start, because the very first activity request must
    // already carry it.
    store->resume(QStringLiteral("c"));
    server.route("GET", activityPath, activityPage(events(1, 30, noon), QStringLiteral("d")));
    startAndSettle();
    EXPECT_EQ(afterValues(server.requestsTo("GET", activityPath)), QStringList{QStringLiteral("c")});
    EXPECT_EQ(server.requestsTo("GET", activityPath)[0].queryValue(QStringLiteral("limit")), QStringLiteral("100"));
    EXPECT_EQ(store->activityCursor(), QStringLiteral("d"));
    EXPECT_EQ(reportedCursors, QStringList{QStringLiteral("d")});
    // With a resumed cursor even the first read announces its events, unlike a first read without
    // one. All 30 arrive in a single report.
    ASSERT_EQ(newActivity.size(), 1);
    EXPECT_EQ(newActivity[0].size(), 30);
    EXPECT_EQ(newActivity[0].first().id, QStringLiteral("e1")) << "newest first";
    EXPECT_EQ(store->activity().size(), 30);
}

TEST_F(LiveStoreFixture, WithoutACursorTheFirstReadFillsOnePageSilently)
{
    // The last argument tells the store that more pages follow. It must not fetch them here, since
    // a first fill has no older position to catch up from.
    server.route("GET", activityPath, activityPage(events(1, 3, noon), QStringLiteral("c1"), true));
    startAndSettle();
    EXPECT_EQ(requests("GET", activityPath), 1) << "one page, however much more there is";
    EXPECT_EQ(ids(store->activity()), (QStringList{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")}));
    EXPECT_EQ(reportedCursors, QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(newActivity.isEmpty());

    // An event of a project the store does not follow is merged and reported like any other.
    server.route("GET", activityPath,
                 activityPage({event(QStringLiteral("e0"), noon + second, QStringLiteral("elsewhere")),
                               event(QStringLiteral("e1"), noon)},
                              QStringLiteral("c2")));
    // The change event leads to a read only as the test clock moves, so time is advanced both
    // before and after it.
    advance(2 * second);
    emitEvent(RealtimeEvent{
        RealtimeEvent::Changed{{QStringLiteral("user"), QStringLiteral("u1")}, {QStringLiteral("activity")}}});
    advance(2 * second);
    EXPECT_EQ(afterValues(server.requestsTo("GET", activityPath)).last(), QStringLiteral("c1"));
    // The answer also repeats e1, which the store already holds, so only e0 counts as new.
    ASSERT_EQ(newActivity.size(), 1);
    EXPECT_EQ(ids(newActivity[0]), QStringList{QStringLiteral("e0")});
    EXPECT_EQ(store->activity().first().id, QStringLiteral("e0"));
}

TEST_F(LiveStoreFixture, AReadFromACursorReadsFivePagesAtMost)
{
    store->resume(QStringLiteral("c0"));
    int page = 0;
    // Every answer promises another page, so nothing but the store's own limit ends the read.
    // Request k returns cursor ck and two events with ids 10k and 10k+1; no id occurs twice, and
    // five pages give 10 events.
    server.routeHandler("GET", activityPath, [&page](const ScriptedRequest&) {
        ++page;
        return activityPage(events(page * 10, 2, noon + page * second), QStringLiteral("c%1").arg(page), true);
    });
    startAndSettle();
    EXPECT_EQ(afterValues(server.requestsTo("GET", activityPath)),
              (QStringList{QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"),
                           QStringLiteral("c4")}));
    EXPECT_EQ(reportedCursors.size(), 5);
    // Cursors are reported page by page, but the events of the five pages are gathered into one
    // report.
    ASSERT_EQ(newActivity.size(), 1);
    EXPECT_EQ(newActivity[0].size(), 10);

    advance(2 * second);
    wake.announceWake();
    settle();
    // Index 5 is the first request of the second read. Only that one is compared, because the
    // handler keeps promising more and further requests follow it.
    EXPECT_EQ(afterValues(server.requestsTo("GET", activityPath)).mid(5, 1), QStringList{QStringLiteral("c5")})
        << "the next read continues after the last cursor";
}

TEST_F(LiveStoreFixture, ARestoredCursorTheServiceRejectsIsDroppedAndTheStreamReadAfresh)
{
    store->resume(QStringLiteral("stale"));
    // Any request with a cursor is refused, whatever its value. That lets the same handler serve
    // both halves of the test: first the restored cursor, later the one that came from a page.
    server.routeHandler("GET", activityPath, [](const ScriptedRequest& request) {
        if (request.queryValue(QStringLiteral("after"))) {
            return ScriptedResponse::json(R"({"message": "unknown cursor"})", 400);
        }
        return activityPage(events(1, 2, noon), QStringLiteral("fresh"), true);
    });
    startAndSettle();
    EXPECT_EQ(afterValues(server.requestsTo("GET", activityPath)),
              (QStringList{QStringLiteral("stale"), QStringLiteral("-")}));
    EXPECT_EQ(store->activityCursor(), QStringLiteral("fresh"));
    EXPECT_EQ(reportedCursors, QStringList{QStringLiteral("fresh")}) << "the dropped cursor is not reported";
    // Reading afresh counts as a first fill, so the two events are taken in without being
    // announced, and the promise of more pages is not followed.
    EXPECT_TRUE(newActivity.isEmpty());
    EXPECT_EQ(store->activity().size(), 2);
    EXPECT_FALSE(store->readErrors().contains(Read::activity));

    // The same answer for a cursor that came from a page fails the read and keeps the cursor.
    advance(2 * second);
    wake.announceWake();
    settle();
    // The last request still carries the cursor, which shows that this time there was no second
    // attempt without it.
    EXPECT_EQ(afterValues(server.requestsTo("GET", activityPath)).last(), QStringLiteral("fresh"));
    EXPECT_EQ(store->activityCursor(), QStringLiteral("fresh"));
    EXPECT_EQ(store->readErrors().value(Read::activity), QStringLiteral("unknown cursor"));
}

TEST_F(LiveStoreFixture, ActivityKeepsThe200NewestAndReportsEveryFreshEvent)
{
    // The ids run from e1000 at noon to e1179 at 179 seconds before noon.
    server.route("GET", activityPath, activityPage(events(1000, 180, noon), QStringLiteral("c1")));
    startAndSettle();
    ASSERT_EQ(store->activity().size(), 180);

    // 40 fresh events, half newer and half older than everything held.
    QJsonArray fresh = events(1, 20, noon + 20 * second);
    // These begin at 180 seconds before noon, one second older than e1179, while e1 to e20 lie
    // between one and 20 seconds after noon. Together that makes 220 events. Cutting to 200
    // removes exactly this older half, yet the report still has all 40, so reporting must not be
    // derived from the trimmed list.
    for (const auto& e : events(2000, 20, noon - 180 * second)) {
        fresh.append(e);
    }
    server.route("GET", activityPath, activityPage(fresh, QStringLiteral("c2")));
    advance(2 * second);
    wake.announceWake();
    settle();
    ASSERT_EQ(newActivity.size(), 1);
    EXPECT_EQ(newActivity[0].size(), 40);
    EXPECT_EQ(store->activity().size(), 200);
    EXPECT_EQ(store->activity().first().id, QStringLiteral("e1"));
    EXPECT_EQ(store->activity().last().id, QStringLiteral("e1179")) << "the 20 oldest, all fresh, fall off";
    // The comparison is strict, so events with equal times would pass in either order.
    EXPECT_TRUE(
        std::is_sorted(store->activity().begin(), store->activity().end(),
                       [](const ActivityEvent& a, const ActivityEvent& b) { return a.occurredAt > b.occurredAt; }));

    // Nothing new: no assignment, no report, but the cursor is still stored and reported.
    QSignalSpy changed(store.get(), &LiveStore::activityChanged);
    // The same ids and times as the three newest events held, so merging them leaves the list as
    // it was.
    server.route("GET", activityPath, activityPage(events(1, 3, noon + 20 * second), QStringLiteral("c3")));
    advance(2 * second);
    wake.announceWake();
    settle();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(newActivity.size(), 1);
    EXPECT_EQ(reportedCursors.last(), QStringLiteral("c3"));
}

TEST_F(LiveStoreFixture, AFailingFollowUpPageStillMergesAndReportsThePagesBeforeIt)
{
    store->resume(QStringLiteral("c0"));
    // The first page succeeds and promises more, then the second request fails with 503.
    server.routeSequence("GET", activityPath,
                         {activityPage(events(1, 2, noon), QStringLiteral("c1"), true),
                          ScriptedResponse::json(R"({"message": "busy"})", 503)});
    startAndSettle();
    EXPECT_EQ(requests("GET", activityPath), 2);
    EXPECT_EQ(store->readErrors().value(Read::activity), QStringLiteral("busy"));
    // The cursor stays at the last page that arrived. The next read would start after c1, so e1
    // and e2 have to be merged and reported now or they would be lost.
    EXPECT_EQ(store->activityCursor(), QStringLiteral("c1"));
    ASSERT_EQ(newActivity.size(), 1) << "the stored cursor moved past them: they are not skipped";
    EXPECT_EQ(ids(newActivity[0]), (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
    EXPECT_EQ(store->activity().size(), 2);
}

// --- notes -------------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, NotesSetABaselineThenReportWhatIsNew)
{
    // The note called "other" belongs to p9, a project the store does not follow, so it must not
    // appear. n2 has the later anchor and has to move ahead of n1.
    server.route("GET", notesPath,
                 notesPage({note(QStringLiteral("n1"), QStringLiteral("p1"), noon),
                            note(QStringLiteral("n2"), QStringLiteral("p1"), noon + second),
                            note(QStringLiteral("other"), QStringLiteral("p9"), noon)}));
    startAndSettle();
    EXPECT_EQ(ids(store->notes()), (QStringList{QStringLiteral("n2"), QStringLiteral("n1")}))
        << "current projects only, newest anchor first";
    EXPECT_TRUE(newNotes.isEmpty()) << "the first read is the baseline";

    // n3 is anchored earlier than both baseline notes and is still announced: a note is new
    // because its id was not there before, not because of its time.
    server.route("GET", notesPath,
                 notesPage({note(QStringLiteral("n3"), QStringLiteral("p1"), noon - second),
                            note(QStringLiteral("n2"), QStringLiteral("p1"), noon + second)}));
    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_EQ(ids(store->notes()), (QStringList{QStringLiteral("n2"), QStringLiteral("n3")}))
        << "n1 is gone without a report";
    ASSERT_EQ(newNotes.size(), 1);
    EXPECT_EQ(ids(newNotes[0]), QStringList{QStringLiteral("n3")});
}

// --- work --------------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, WorkKeepsApprovableItemsOldestFirstAndReportsNewOnesAfterTheBaseline)
{
    // The number in each item sets its place: early 100, upper 200, late 300. The four items that
    // must be dropped carry 1, so any that slipped through would show up at the front. They fail
    // for lack of the approve action, an empty type, an empty entity id and a type outside the
    // bound set.
    server.route(
        "GET", workPath("p1"),
        workPage({workItem(QStringLiteral("late"), QStringLiteral("p1"), 300),
                  workItem(QStringLiteral("upper"), QStringLiteral("p1"), 200, {QStringLiteral("APPROVE")},
                           QStringLiteral("Social_Draft")),
                  workItem(QStringLiteral("early"), QStringLiteral("p1"), 100),
                  workItem(QStringLiteral("rejectOnly"), QStringLiteral("p1"), 1, {QStringLiteral("reject")}),
                  workItem(QStringLiteral("noType"), QStringLiteral("p1"), 1, {QStringLiteral("approve")}, QString()),
                  workItem(QStringLiteral("noEntity"), QStringLiteral("p1"), 1, {QStringLiteral("approve")},
                           QStringLiteral("asset"), QString()),
                  workItem(QStringLiteral("otherType"), QStringLiteral("p1"), 1, {QStringLiteral("approve")},
                           QStringLiteral("invoice"))}));
    startAndSettle();
    const auto query = server.requestsTo("GET", workPath("p1"))[0];
    EXPECT_EQ(query.queryValue(QStringLiteral("view")), QStringLiteral("active"));
    EXPECT_EQ(query.queryValue(QStringLiteral("limit")), QStringLiteral("50"));
    EXPECT_EQ(ids(store->work()),
              (QStringList{QStringLiteral("early"), QStringLiteral("upper"), QStringLiteral("late")}));
    EXPECT_TRUE(newWork.isEmpty()) << "the first read is the baseline";

    // The items arrive out of order, and "upper" returns with its action spelled differently. Its
    // id is known, so only "new" is announced.
    server.route("GET", workPath("p1"),
                 workPage({workItem(QStringLiteral("late"), QStringLiteral("p1"), 300),
                           workItem(QStringLiteral("new"), QStringLiteral("p1"), 250),
                           workItem(QStringLiteral("early"), QStringLiteral("p1"), 100),
                           workItem(QStringLiteral("upper"), QStringLiteral("p1"), 200, {QStringLiteral("approve")})}));
    advance(10 * second);
    wake.announceWake();
    settle();
    ASSERT_EQ(newWork.size(), 1);
    EXPECT_EQ(ids(newWork[0]), QStringList{QStringLiteral("new")});

    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_EQ(newWork.size(), 1) << "the same items again report nothing";
}

// Follows two projects through four states: both answer, p2 fails, p2 recovers, both fail. Items
// of a failing project leave the list while another project still answers, but the store has to
// remember having seen them, or the recovery would announce b as new.
TEST_F(LiveStoreFixture, OneProjectFailingStillGivesTheOthersItemsAndNoReannouncementLater)
{
    server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("a"), QStringLiteral("p1"), 1)}));
    server.route("GET", workPath("p2"), workPage({workItem(QStringLiteral("b"), QStringLiteral("p2"), 2)}));
    startAndSettle({QStringLiteral("p1"), QStringLiteral("p2")});
    ASSERT_EQ(ids(store->work()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    server.route("GET", workPath("p2"), ScriptedResponse::json(R"({"message": "down"})", 500));
    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_EQ(ids(store->work()), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(store->readErrors().contains(Read::work)) << "one project failing is no failure";

    server.route("GET", workPath("p2"), workPage({workItem(QStringLiteral("b"), QStringLiteral("p2"), 2)}));
    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_EQ(ids(store->work()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(newWork.isEmpty()) << "an item comes back without being announced again";

    // The two projects fail in different ways so that the recorded error can be told apart. It is
    // the one from p1's dropped connection and not p2's "down".
    server.route("GET", workPath("p1"), ScriptedResponse::dropConnection());
    server.route("GET", workPath("p2"), ScriptedResponse::json(R"({"message": "down"})", 500));
    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_EQ(store->readErrors().value(Read::work), PelorinAPIError(PelorinAPIError::Kind::invalidResponse).message());
    EXPECT_EQ(ids(store->work()), (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "nothing changes";

    // With no projects left, the items and the earlier error must both go, although no work
    // request can succeed.
    store->setProjects({});
    advance(10 * second);
    wake.announceWake();
    settle();
    EXPECT_TRUE(store->work().isEmpty());
    EXPECT_FALSE(store->readErrors().contains(Read::work)) << "no projects: an empty list, and a success";
}

TEST_F(LiveStoreFixture, PerformSendsOneDecisionPerItemAndRereadsWorkAtOnce)
{
    server.route("GET", workPath("p1"),
                 workPage({workItem(QStringLiteral("w1"), QStringLiteral("p1"), 1),
                           workItem(QStringLiteral("w2"), QStringLiteral("p1"), 2)}));
    startAndSettle();
    ASSERT_EQ(store->work().size(), 2);
    // A copy, because the decision removes the item from the store's list while the test still
    // needs it.
    const WorkItem item = store->work().first();
    const QByteArray approvePath = apiPath("projects/p1/action-queue/w1/approve");
    server.route("POST", approvePath, ScriptedResponse::json("{}"));
    // The hold has to be set before the decision is sent. It keeps the first decision in flight
    // while the second is tried on the same item.
    server.hold("POST", approvePath);

    auto first = std::make_shared<Outcome>();
    // Within this test the name hides the time unit of the same name.
    auto second = std::make_shared<Outcome>();
    capture(store->perform(WorkAction::approve, item), first);
    // A decision for an item that already has one running ends without an error and without a
    // request; the last line confirms that no reject was sent. The running action stays approve.
    capture(store->perform(WorkAction::reject, item), second);
    EXPECT_TRUE(second->done && !second->failure) << "the second decision returns at once";
    EXPECT_EQ(store->workActions(), (LiveStore::WorkActions{{QStringLiteral("w1"), WorkAction::approve}}));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount("POST", approvePath) == 1; }));

    // The route has to change before the release, because the store reads work again by itself
    // once the decision is answered. With the old route that read would bring w1 back.
    server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("w2"), QStringLiteral("p1"), 2)}));
    const int workReads = requests("GET", workPath("p1"));
    server.release("POST", approvePath);
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_FALSE(first->failure);
    EXPECT_EQ(ids(store->work()), QStringList{QStringLiteral("w2")}) << "removed at once";
    EXPECT_TRUE(store->workActions().isEmpty());
    settle();
    // The clock is not advanced after the release, so a read that waited for the gap would be
    // missing from this count.
    EXPECT_EQ(requests("GET", workPath("p1")), workReads + 1) << "read again without waiting out the gap";
    EXPECT_EQ(requests("POST", approvePath), 1);
    EXPECT_EQ(requests("POST", apiPath("projects/p1/action-queue/w1/reject")), 0);
}

TEST_F(LiveStoreFixture, AFailedDecisionLeavesTheItemAndThrows)
{
    server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("w1"), QStringLiteral("p1"), 1)}));
    startAndSettle();
    const WorkItem item = store->work().first();
    server.route("POST", apiPath("projects/p1/action-queue/w1/reject"),
                 ScriptedResponse::json(R"({"message": "no"})", 409));
    const auto outcome = perform(WorkAction::reject, item);
    // Has to stop the test when there is no failure, since rethrowing a null exception pointer is
    // undefined behaviour.
    ASSERT_TRUE(outcome->failure);
    try {
        std::rethrow_exception(outcome->failure);
    } catch (const PelorinAPIError& error) {
        EXPECT_EQ(error.status(), 409);
    }
    // A refused decision keeps the item in the list but clears its running action. Otherwise the
    // next decision on w1 would be swallowed as a duplicate.
    EXPECT_EQ(store->work().size(), 1);
    EXPECT_TRUE(store->workActions().isEmpty());

    server.route("POST", apiPath("projects/p1/action-queue/w1/reject"), ScriptedResponse::json("{}"));
    EXPECT_FALSE(perform(WorkAction::reject, item)->failure) << "another decision can start at once";
}

TEST_F(LiveStoreFixture, AFailedDecisionIsLoggedOncePerNewFailure)
{
    server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("w1"), QStringLiteral("p1"), 1)}));
    startAndSettle();
    const WorkItem item = store->work().first();
    // Drops what the start logged, so that the messages below come from the decisions alone.
    log.clear();
    // Sets the answer for this one action and then runs the decision. A status of 200 stands for
    // success, any other becomes an error with a message.
    const auto decide = [&](WorkAction action, int status) {
        server.route("POST", apiPath("projects/p1/action-queue/w1/") + rawValue(action).toUtf8(),
                     status == 200 ? ScriptedResponse::json("{}")
                                   : ScriptedResponse::json(R"({"message": "upstream said no"})", status));
        perform(action, item);
    };
    // Again only after another failure or a decision that went through.
    decide(WorkAction::reject, 409);
    // Six decisions give three log lines. The first reject is logged and its repeat is not;
    // approve is a different failure and is logged, its repeat is not. The success then resets the
    // memory, so the last 409 is logged although it equals the earlier one.
    decide(WorkAction::reject, 409);
    decide(WorkAction::approve, 409);
    decide(WorkAction::approve, 409);
    decide(WorkAction::approve, 200);
    decide(WorkAction::approve, 409);
    const QString host = QStringLiteral(", host ") + server.baseURL().host();
    // The comparison is exact, so it also shows that the server's own message text stays out of
    // these log lines.
    EXPECT_EQ(log.messages().filter(QStringLiteral("a work item's")),
              (QStringList{QStringLiteral("a work item's reject failed: HTTP 409") + host,
                           QStringLiteral("a work item's approve failed: HTTP 409") + host,
                           QStringLiteral("a work item's approve failed: HTTP 409") + host}));
}

TEST_F(LiveStoreFixture, NotesAndWorkOfAProjectThatLeftDuringTheReadAreNotTakenIn)
{
    server.route("GET", notesPath,
                 notesPage({note(QStringLiteral("n1"), QStringLiteral("p1"), noon),
                            note(QStringLiteral("n2"), QStringLiteral("p2"), noon)}));
    server.route("GET", workPath("p1"), workPage({workItem(QStringLiteral("w1"), QStringLiteral("p1"), 1)}));
    server.route("GET", workPath("p2"), workPage({workItem(QStringLiteral("w2"), QStringLiteral("p2"), 2)}));
    // Only the notes and p2's work are held. The work of p1 is answered normally, yet the work
    // read cannot finish before p2's answer arrives.
    server.hold("GET", notesPath);
    server.hold("GET", workPath("p2"));
    store->start({QStringLiteral("p1"), QStringLiteral("p2")});
    // Both requests have to be under way before p2 leaves, otherwise p2 would simply not be asked
    // for.
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 2; }));

    // p2 leaves while both answers are on the way: forgotten data must not come back with them.
    store->setProjects({QStringLiteral("p1")});
    // The holds are lifted before the release so that later requests to the same paths are not
    // caught again.
    server.unhold("GET", notesPath);
    server.unhold("GET", workPath("p2"));
    server.releaseAll();
    settle();
    // Both answers still contain p2's records, so the filter has to use the projects at the time
    // of arrival and not those at the time of the request.
    EXPECT_EQ(ids(store->notes()), QStringList{QStringLiteral("n1")});
    EXPECT_EQ(ids(store->work()), QStringList{QStringLiteral("w1")});
}

// --- live traffic ------------------------------------------------------------------------------------

TEST_F(LiveStoreFixture, LiveReadsBackfillMissingMinutesOnlyWhileTheHistoryHasGaps)
{
    online = {{QStringLiteral("p1"), 3}};
    startAndSettle();
    EXPECT_EQ(requests("POST", batchPath), 5) << "the board and four backfill requests";
    EXPECT_EQ(store->projectLive().value(QStringLiteral("p1")).presenceCount(), 3);
    // Asks for the 30 columns up to now across all projects; each must have a value, which shows
    // that the backfill closed the gaps.
    const auto columns = store->minutes().columns(std::nullopt, time.now(), 30);
    EXPECT_TRUE(std::all_of(columns.begin(), columns.end(), [](const auto& c) { return c.has_value(); }));

    // The new minute adds one request, from 5 to 6, so the board answer alone is enough to fill
    // its column.
    advance(minute);
    EXPECT_EQ(requests("POST", batchPath), 6) << "a filled history needs the board only";

    // Answers without minute windows leave the columns empty: every read backfills.
    server.routeHandler("POST", batchPath,
                        [this](const ScriptedRequest& request) { return liveAnswer(request, online, false); });
    // Taken after the handler is replaced and before time moves. The next read then has to send
    // the board and four backfill requests again.
    const int before = requests("POST", batchPath);
    advance(minute);
    EXPECT_EQ(requests("POST", batchPath), before + 5);
}

TEST_F(LiveStoreFixture, ProjectsRemovedWhileALiveReadRunsAreNotRecorded)
{
    startAndSettle({QStringLiteral("p1"), QStringLiteral("p2")});
    advance(minute);
    ASSERT_EQ(store->projectLive().size(), 2);

    // The board answer arrives after p2 has left.
    store->setProjects({QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")});
    // The hold comes before the clock moves, so the board request for p1, p2 and p3 is caught in
    // flight.
    server.hold("POST", batchPath);
    // The clock is moved directly and the test waits for the held request itself, since this read
    // cannot complete until it is released.
    time.advance(std::chrono::milliseconds(11 * second));
    ASSERT_TRUE(waitUntil([this] { return server.heldCount("POST", batchPath) == 1; }));
    store->setProjects({QStringLiteral("p1"), QStringLiteral("p3")});
    server.unhold("POST", batchPath);
    server.releaseAll();
    settle();
    EXPECT_EQ(store->projectLive().keys(), (QList<QString>{QStringLiteral("p1"), QStringLiteral("p3")}));
    EXPECT_FALSE(store->minutes().byProject.contains(QStringLiteral("p2")));

    // A backfill answer that arrives after its project has left records nothing for it either.
    dropStore();
    // A new store starts without recorded minutes, so its first live read needs the backfill
    // again.
    makeStore();
    int batches = 0;
    server.routeHandler("POST", batchPath, [&](const ScriptedRequest& request) {
        // The board request is the first batch and still covers p2. The second batch is the first
        // backfill request, and p2 leaves before its answer is returned. Doing this inside the
        // handler fixes the order without holds or waiting.
        if (++batches == 2) {
            store->setProjects({QStringLiteral("p1")});
        }
        return liveAnswer(request, online);
    });
    startAndSettle({QStringLiteral("p1"), QStringLiteral("p2")});
    // The removal does not cut the read short: the board and the four backfill requests are all
    // sent, and p2 is left out when the answers are recorded.
    EXPECT_EQ(batches, 5);
    EXPECT_EQ(store->projectLive().keys(), QList<QString>{QStringLiteral("p1")});
    EXPECT_EQ(store->minutes().byProject.keys(), QList<QString>{QStringLiteral("p1")});
}

TEST_F(LiveStoreFixture, ALiveReadWithoutProjectsSendsNothingAndSucceeds)
{
    // An empty project list must still mark the live read as successful. Otherwise a store without
    // projects would look as if it had never been read.
    startAndSettle({});
    EXPECT_EQ(requests("POST", batchPath), 0);
    EXPECT_TRUE(store->projectLive().isEmpty());
    EXPECT_TRUE(store->lastSuccess().contains(Read::live));
}
