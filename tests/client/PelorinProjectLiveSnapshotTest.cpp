/*
 * Decodes one full snapshot body, then copies of it with a single value changed, to fix which
 * changes are tolerated and which throw DecodeError. A list that is missing or null decodes as
 * empty, while a list of the wrong type or one bad element fails the whole body. Most checks
 * compare whole decoded structs, so they rest on the equality that the last test describes.
 */
#include "client/PelorinProjectLiveSnapshot.h"

#include "JsonEdit.h"
#include "core/JsonReader.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// The numbers within each metric and alert element differ, so a decoder that mixed up two of them
// would fail the comparison. Every list has at least one entry, which the null-or-removed test
// needs to see a difference when a list is dropped.
const QByteArray snapshotBody = R"({
  "included_collections": ["metric_snapshots", "metric_events", "alerts", "action_queue", "experiments",
                           "integrations"],
  "metric_snapshots": [
    {"id": "s1", "project_id": "p1", "metric_key": "mrr", "source": "stripe", "channel": "", "surface": "web",
     "window_end": 1000, "value": 12.5, "previous_value": 10, "delta_abs": 2.5, "delta_pct": 25, "unit": "USD",
     "create_at": 900, "update_at": 1100}
  ],
  "metric_events": [
    {"id": "e1", "project_id": "p1", "source": "", "channel": "ads", "surface": "", "metric_key": "signups",
     "metric_value": 3, "unit": "", "window_end": 2000, "observed_at": 2100, "create_at": 2200}
  ],
  "alerts": [
    {"id": "a1", "project_id": "p1", "severity": "high", "status": "open", "title": "Checkout down",
     "summary": "Errors since 9:00", "source": "monitor", "occurrence_count": 4, "last_observed_at": 3000,
     "create_at": 2500}
  ],
  "action_queue": [{"kind": "email"}, "text", 7],
  "experiments": [{"rollout_state": "live"}],
  "integrations": [{"status": "connected", "delete_at": 0}]
})";

PelorinProjectLiveSnapshot decode(const QByteArray& body)
{
    return JsonReader::decodeBody<PelorinProjectLiveSnapshot>(body);
}

} // namespace

TEST(PelorinProjectLiveSnapshot, DecodesEveryList)
{
    const PelorinProjectLiveSnapshot snapshot = decode(snapshotBody);
    EXPECT_EQ(snapshot.includedCollections.size(), 6);
    ASSERT_EQ(snapshot.metricSnapshots.size(), 1);
    // The fields are given by position, so these values must follow the order in which the struct
    // declares them; the same holds for the events and alerts below.
    EXPECT_EQ(snapshot.metricSnapshots[0],
              (PelorinMetricSnapshot{u"s1"_s, u"p1"_s, u"mrr"_s, u"stripe"_s, QString(), u"web"_s, 1000, 12.5, 10, 2.5,
                                     25, u"USD"_s, 900, 1100}));
    EXPECT_TRUE(snapshot.metricSnapshots[0].channel.isEmpty()) << "an empty text is kept as it is";
    ASSERT_EQ(snapshot.metricEvents.size(), 1);
    EXPECT_EQ(snapshot.metricEvents[0], (PelorinMetricEvent{u"e1"_s, u"p1"_s, QString(), u"ads"_s, QString(),
                                                            u"signups"_s, 3, QString(), 2000, 2100, 2200}));
    ASSERT_EQ(snapshot.alerts.size(), 1);
    EXPECT_EQ(snapshot.alerts[0], (PelorinAlert{u"a1"_s, u"p1"_s, u"high"_s, u"open"_s, u"Checkout down"_s,
                                                u"Errors since 9:00"_s, u"monitor"_s, 4, 3000, 2500}));
    EXPECT_EQ(snapshot.actionQueue.size(), 3) << "entries of any shape count";
    EXPECT_EQ(snapshot.experiments, (QList<PelorinExperimentSummary>{{u"live"_s}}));
    EXPECT_EQ(snapshot.integrations, (QList<PelorinIntegrationSummary>{{u"connected"_s, 0}}));
}

TEST(PelorinProjectLiveSnapshot, AbsentOrNullListsAreEmpty)
{
    // An empty object is a valid body and equals a default-constructed snapshot.
    EXPECT_EQ(decode("{}"), PelorinProjectLiveSnapshot{});

    const PelorinProjectLiveSnapshot onlyEvents =
        decode(R"({"metric_events": [{"id": "e1", "project_id": "p1", "source": "", "channel": "", "surface": "",
                   "metric_key": "k", "metric_value": 1, "unit": "", "window_end": 1, "observed_at": 1,
                   "create_at": 1}], "unknown": {"x": 1}})");
    EXPECT_EQ(onlyEvents.metricEvents.size(), 1);
    // The expected value sets only metricEvents, so this also proves that the other lists are
    // empty and that the unknown key leaves no trace.
    EXPECT_EQ(PelorinProjectLiveSnapshot{.metricEvents = onlyEvents.metricEvents}, onlyEvents);

    const char* lists[] = {"included_collections", "metric_snapshots", "metric_events", "alerts",
                           "action_queue",         "experiments",      "integrations"};
    // Comparing nulled with removed alone would also pass if neither edit had any effect. The
    // second comparison, with the full body, rules that out and shows that each list takes part in
    // equality.
    for (const char* key : lists) {
        const PelorinProjectLiveSnapshot nulled = decode(test::edited(snapshotBody, key, test::json("null")));
        const PelorinProjectLiveSnapshot removed = decode(test::edited(snapshotBody, key, std::nullopt));
        EXPECT_EQ(nulled, removed) << key;
        EXPECT_NE(nulled, decode(snapshotBody)) << key;
    }
    EXPECT_TRUE(decode(test::edited(snapshotBody, "alerts", test::json("null"))).alerts.isEmpty());
}

TEST(PelorinProjectLiveSnapshot, OneBadElementFailsTheWholeSnapshot)
{
    struct Case
    {
        const char* path;
        // nullopt removes the key, while the text "null" puts a JSON null in its place.
        std::optional<const char*> value;
    };
    // Values are not converted: 4.5 is no count, and the text "3" is no number. A text may be
    // empty but not null, as the source case shows. The action_queue takes entries of any shape,
    // yet must itself be an array, so {} and 3 both fail.
    const Case cases[] = {
        {"alerts", "{}"},
        {"alerts.0.summary", std::nullopt},
        {"alerts.0.occurrence_count", "4.5"},
        {"metric_snapshots.0.delta_abs", "null"},
        {"metric_snapshots.0.source", "null"},
        {"metric_events.0.metric_value", "\"3\""},
        {"experiments.0.rollout_state", std::nullopt},
        {"integrations.0.delete_at", std::nullopt},
        {"integrations.0.delete_at", "false"},
        {"included_collections.1", "5"},
        {"action_queue", "{}"},
        {"action_queue", "3"},
    };
    for (const Case& c : cases) {
        const std::optional<QJsonValue> value = c.value ? std::optional(test::json(*c.value)) : std::nullopt;
        EXPECT_THROW(decode(test::edited(snapshotBody, c.path, value)), DecodeError) << c.path;
    }
    // The root must be an object, so a null body fails although a null list inside an object is
    // accepted.
    EXPECT_THROW(decode("[]"), DecodeError);
    EXPECT_THROW(decode("null"), DecodeError);
}

TEST(PelorinProjectLiveSnapshot, ActionQueuesCompareByLengthOnly)
{
    const PelorinProjectLiveSnapshot base = decode(snapshotBody);
    // Three entries with other contents still equal the three in the base body. The shorter queue
    // below repeats the first two base entries exactly and yet differs, because 2 is not 3.
    const PelorinProjectLiveSnapshot otherContents =
        decode(test::edited(snapshotBody, "action_queue", test::json(R"([1, null, {"kind": "post"}])")));
    const PelorinProjectLiveSnapshot shorter =
        decode(test::edited(snapshotBody, "action_queue", test::json(R"([{"kind": "email"}, "text"])")));
    EXPECT_EQ(otherContents, base);
    EXPECT_NE(shorter, base);
}
