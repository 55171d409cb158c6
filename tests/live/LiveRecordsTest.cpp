/*
 * Decodes small JSON bodies into the records of the live pages and checks which fields must be
 * present, which may be absent, and how records judge themselves afterwards. The first two helpers
 * splice a test's fragment into a fixed body, so the expected result depends on the fragment
 * alone. The work item tests mostly skip JSON and build the record directly, because the rules
 * under test read its fields and not its source.
 */
#include "core/JsonReader.h"
#include "live/ActivityFeedPage.h"
#include "live/NimbraNotesPage.h"
#include "live/PortfolioToday.h"
#include "live/WorkAction.h"
#include "live/WorkPage.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// The fragment lands inside the project list of a single metric, so it may hold several objects
// separated by commas. The metric has no total, which one test relies on.
QByteArray todayBody(const QByteArray& series)
{
    return R"({"time_zone": "Europe/Berlin", "day_start": 1714946400000, "as_of": 1714996800000,
               "bucket_millis": 3600000, "metrics": [{"metric_key": "visitors", "projects": [)" +
           series + "]}]}";
}

// The fragment follows the value of recorded_at directly, so it has to begin with a comma. An
// empty fragment still gives valid JSON, but the event then has no occurred_at.
QByteArray eventBody(const QByteArray& extra)
{
    return R"({"has_more": false, "events": [{"id": "e1", "project_id": "p1", "kind": "signup",
               "recorded_at": 2)" +
           extra + "}]}";
}

// An absent action list and an empty one are different inputs here, and both are tested. The same
// holds for an absent entity id and an empty one.
WorkItem item(std::optional<QList<QString>> actions, std::optional<QString> entityType = std::nullopt,
              std::optional<QString> entityID = std::nullopt)
{
    WorkItem work;
    work.id = QStringLiteral("w1");
    work.projectID = QStringLiteral("p1");
    work.title = QStringLiteral("Post the launch thread");
    work.availableActions = std::move(actions);
    work.entityType = std::move(entityType);
    work.entityID = std::move(entityID);
    return work;
}

} // namespace

TEST(PortfolioToday, DecodesSeriesWithOptionalParts)
{
    // The first series carries every optional part. The second leaves out project_id and typical,
    // which must come back as nullopt and not fail the body.
    const auto today = JsonReader::decodeBody<PortfolioToday>(todayBody(
        R"({"project_id": "p1", "available": true, "value": 12, "cumulative": [1, 5, 12],
            "typical": {"low": [0], "median": [1], "high": [2]}},
           {"available": false, "value": 0, "cumulative": []})"));

    EXPECT_EQ(today.timeZone, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(today.bucketMillis, 3'600'000);
    ASSERT_EQ(today.metrics.size(), 1);
    const auto& metric = today.metrics[0];
    EXPECT_EQ(metric.metricKey, QStringLiteral("visitors"));
    // The body names no total, and that must stay distinguishable from a total of 0.
    EXPECT_EQ(metric.total, std::nullopt);
    ASSERT_EQ(metric.projects.size(), 2);
    EXPECT_EQ(metric.projects[0].cumulative, (QList<double>{1, 5, 12}));
    EXPECT_EQ(metric.projects[0].typical, (PortfolioTodayTypical{{0}, {1}, {2}}));
    EXPECT_EQ(metric.projects[1].projectID, std::nullopt);
    EXPECT_EQ(metric.projects[1].typical, std::nullopt);
}

TEST(PortfolioToday, AMissingRequiredPartFailsTheWholeAnswer)
{
    // One defect per series: cumulative is missing, cumulative holds a string among its numbers,
    // and typical lacks its median. The last shows that an optional object must be complete once
    // it is there.
    const char* series[] = {
        R"({"project_id": "p1", "available": true, "value": 12})",
        R"({"project_id": "p1", "available": true, "value": 12, "cumulative": [1, "2"]})",
        R"({"project_id": "p1", "available": true, "value": 1, "cumulative": [], "typical": {"low": [], "high": []}})",
    };
    for (const char* s : series) {
        // Names the series in the failure output, since the three share one expectation.
        SCOPED_TRACE(s);
        EXPECT_THROW(JsonReader::decodeBody<PortfolioToday>(todayBody(s)), DecodeError);
    }
}

TEST(ActivityFeedPage, DecodesEventsStrictly)
{
    // A null amount must read like an absent one, and the blanks around the provider must survive,
    // so text is not trimmed on decoding.
    const auto page = JsonReader::decodeBody<ActivityFeedPage>(eventBody(
        R"(, "occurred_at": 1, "amount": null, "provider": " stripe ", "reference_id": "g1", "landing_path": "/x")"));
    EXPECT_EQ(page.cursor, std::nullopt);
    EXPECT_FALSE(page.hasMore);
    ASSERT_EQ(page.events.size(), 1);
    const auto& event = page.events[0];
    EXPECT_EQ(event.occurredAt, 1);
    // This 2 comes from the helper's body, while occurred_at comes from the fragment. Different
    // numbers reveal a mix-up of the two times.
    EXPECT_EQ(event.recordedAt, 2);
    EXPECT_EQ(event.amount, std::nullopt);
    EXPECT_EQ(event.provider, QStringLiteral(" stripe "));
    EXPECT_EQ(event.referenceID, QStringLiteral("g1"));
    EXPECT_EQ(event.landingPath, QStringLiteral("/x"));

    const auto money = JsonReader::decodeBody<ActivityFeedPage>(eventBody(R"(, "occurred_at": 1, "amount": 19.5)"));
    EXPECT_EQ(money.events[0].amount, 19.5);

    // Without occurred_at the event fails, and in the next line the string "1" fails as well,
    // because text is not converted to a number.
    EXPECT_THROW(JsonReader::decodeBody<ActivityFeedPage>(eventBody("")), DecodeError);
    EXPECT_THROW(JsonReader::decodeBody<ActivityFeedPage>(eventBody(R"(, "occurred_at": "1")")), DecodeError);
}

// Types are compared exactly: "Risk" and "risk " are both left out. A title only has to be
// non-empty, so note 3 with "" is dropped while note 5 with a single blank is shown. Of the seven
// notes, 1, 5 and 6 remain, in the order of the body.
TEST(NimbraNotesPage, ShowsOnlyTheThreeTypesWithATitleInOrder)
{
    const auto page = JsonReader::decodeBody<NimbraNotesPage>(R"({"notes": [
        {"id": "1", "project_id": "p", "type": "worked", "title": "Kept", "anchored_at": 5,
         "action": {"label": "Open", "target": null}},
        {"id": "2", "project_id": "p", "type": "Risk", "title": "Capital type", "anchored_at": 5},
        {"id": "3", "project_id": "p", "type": "risk", "title": "", "anchored_at": 5},
        {"id": "4", "project_id": "p", "type": "insight", "title": "Other type", "anchored_at": 5},
        {"id": "5", "project_id": "p", "type": "risk", "title": " ", "anchored_at": 5, "expires_at": 9},
        {"id": "6", "project_id": "p", "type": "opportunity", "title": "Third", "anchored_at": 5},
        {"id": "7", "project_id": "p", "type": "risk ", "title": "Trailing blank", "anchored_at": 5}
    ]})");
    QStringList shown;
    for (const auto& note : page.shownNotes()) {
        shown.append(note.id);
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6")}));
    // The list of notes itself is unfiltered: index 4 is note 5, counted with the hidden notes
    // before it. A null target leaves the rest of the action intact.
    EXPECT_EQ(page.notes[0].action, (NimbraNote::Action{QStringLiteral("Open"), std::nullopt}));
    EXPECT_EQ(page.notes[4].expiresAt, 9);

    // This note lacks anchored_at, which is required even though expires_at is not.
    EXPECT_THROW(JsonReader::decodeBody<NimbraNotesPage>(R"({"notes": [{"id": "1", "project_id": "p", "type": "risk",
                                                            "title": "t"}]})"),
                 DecodeError);
}

TEST(WorkItem, AllowsLowersOnlyTheAvailableActions)
{
    // Lowering applies to the offered actions and not to the argument. So an offered "APPROVE"
    // matches a query for "approve", yet a query for "APPROVE" fails. Callers have to pass the
    // lower-case raw value.
    const auto capitals = item(QList<QString>{QStringLiteral("APPROVE"), QStringLiteral("Reject")});
    EXPECT_TRUE(capitals.allows(rawValue(WorkAction::approve)));
    EXPECT_TRUE(capitals.allows(rawValue(WorkAction::reject)));
    EXPECT_FALSE(capitals.allows(QStringLiteral("APPROVE")));
    EXPECT_FALSE(capitals.allows(QStringLiteral("archive")));
    // An absent list and an empty list both allow nothing.
    EXPECT_FALSE(item(std::nullopt).allows(QStringLiteral("approve")));
    EXPECT_FALSE(item(QList<QString>{}).allows(QStringLiteral("approve")));
}

TEST(WorkItem, Approvability)
{
    const QList<QString> approve{QStringLiteral("approve")};
    struct Case
    {
        const char* name;
        WorkItem work;
        bool approvable;
    };
    // Approval needs three things at once: approve among the actions, an entity type in the bound
    // set, and a non-empty entity id. Each false case breaks one of them. The "Social_Draft" case
    // shows that the type is compared without regard to capitals.
    const QList<Case> cases{
        {"bound type in capitals", item(approve, QStringLiteral("Social_Draft"), QStringLiteral("d1")), true},
        {"each bound type",
         item(QList<QString>{QStringLiteral("reject"), QStringLiteral("Approve")}, QStringLiteral("store_listing"),
              QStringLiteral("s1")),
         true},
        {"empty entity id", item(approve, QStringLiteral("asset"), QString()), false},
        {"missing entity id", item(approve, QStringLiteral("asset")), false},
        {"type outside the set", item(approve, QStringLiteral("email"), QStringLiteral("e1")), false},
        {"missing type", item(approve, std::nullopt, QStringLiteral("e1")), false},
        {"does not offer approve",
         item(QList<QString>{QStringLiteral("reject")}, QStringLiteral("asset"), QStringLiteral("a1")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.work.isApprovable(), c.approvable);
    }
    // Pins the exact set, so adding or removing a bound type has to be repeated here.
    EXPECT_EQ(WorkItem::approvalBoundEntityTypes(),
              (QSet<QString>{QStringLiteral("asset"), QStringLiteral("experiment"), QStringLiteral("operator_decision"),
                             QStringLiteral("publish_job"), QStringLiteral("social_draft"),
                             QStringLiteral("store_listing")}));
}

TEST(WorkPage, DecodesItems)
{
    const auto page = JsonReader::decodeBody<WorkPage>(R"({"items": [
        {"id": "w1", "project_id": "p1", "title": "T", "entity_type": "asset", "entity_id": "a1",
         "due_at": 10, "create_at": 5, "available_actions": ["approve", "reject"], "summary": null}
    ]})");
    // The later expectations index the first item, so a wrong size has to end the test here.
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].dueAt, 10);
    EXPECT_EQ(page.items[0].createAt, 5);
    EXPECT_EQ(page.items[0].summary, std::nullopt);
    EXPECT_TRUE(page.items[0].isApprovable());
    // One incomplete item fails the whole page; it is not skipped.
    EXPECT_THROW(JsonReader::decodeBody<WorkPage>(R"({"items": [{"id": "w1", "project_id": "p1"}]})"), DecodeError);
}
