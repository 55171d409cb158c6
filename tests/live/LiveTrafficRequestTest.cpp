/*
 * Checks the live traffic requests a client sends and how strictly the batch answers are decoded.
 * The request tests build a board or a row of backfill chunks from a fixed UTC moment and compare
 * the structs, their JSON and the encoded text, so a difference shows at the layer that made it.
 * The answer tests go the other way, from raw bytes through JsonReader to typed results or to a
 * DecodeError. They use no network and share no state.
 */
#include "live/LiveTrafficRequest.h"

#include "client/PelorinAPIClient.h"
#include "core/JsonReader.h"
#include "live/LiveTrafficBatchRequest.h"
#include "live/LiveTrafficBatchResult.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// UTC is named outright so that the expected milliseconds don't shift with the machine's time
// zone.
QDateTime at(int hour, int minute, int second, int ms)
{
    return QDateTime(QDate(2024, 5, 6), QTime(hour, minute, second, ms), Qt::UTC);
}

qint64 msAt(int hour, int minute)
{
    return at(hour, minute, 0, 0).toMSecsSinceEpoch();
}

QStringList keysOf(const LiveTrafficRequest& request)
{
    QStringList keys;
    for (const auto& window : request.subwindows) {
        keys.append(window.key);
    }
    return keys;
}

} // namespace

TEST(LiveTrafficRequest, BoardCutsNowToTheMinute)
{
    const auto request = LiveTrafficRequest::board(at(12, 34, 56, 789));

    EXPECT_EQ(request.windowMillis, 360'000);
    EXPECT_EQ(request.limit, 100);
    EXPECT_EQ(request.source, QStringLiteral("pelorin"));
    // 12:34:56.789 is cut to 12:34:00, so minute_0 is the minute still running and minute_4 starts
    // at 12:30. The request's 360'000 ms is six minutes, one more than the five minute windows
    // span. The presence window has a length in place of a start.
    const QList<LiveTrafficSubwindowRequest> expected{
        {QStringLiteral("minute_0"), std::nullopt, msAt(12, 34)},
        {QStringLiteral("minute_1"), std::nullopt, msAt(12, 33)},
        {QStringLiteral("minute_2"), std::nullopt, msAt(12, 32)},
        {QStringLiteral("minute_3"), std::nullopt, msAt(12, 31)},
        {QStringLiteral("minute_4"), std::nullopt, msAt(12, 30)},
        {QStringLiteral("presence"), 300'000, std::nullopt},
    };
    EXPECT_EQ(request.subwindows, expected);
}

TEST(LiveTrafficRequest, EncodedWindowsLeaveAbsentKeysOut)
{
    const QJsonObject json = LiveTrafficRequest::board(at(12, 34, 56, 789)).toJson();
    const QJsonArray windows = json.value(QStringLiteral("subwindows")).toArray();
    ASSERT_EQ(windows.size(), 6);

    const QJsonObject minute = windows.at(0).toObject();
    // QJsonObject returns its keys sorted and would list a key holding null, so this comparison
    // proves that the unset field was left out rather than written as null.
    EXPECT_EQ(minute.keys(), (QStringList{QStringLiteral("key"), QStringLiteral("since")}));
    EXPECT_EQ(minute.value(QStringLiteral("since")).toInteger(), msAt(12, 34));

    const QJsonObject presence = windows.at(5).toObject();
    EXPECT_EQ(presence.keys(), (QStringList{QStringLiteral("key"), QStringLiteral("window_millis")}));
    EXPECT_EQ(presence.value(QStringLiteral("window_millis")).toInteger(), 300'000);

    EXPECT_EQ(json.value(QStringLiteral("window_millis")).toInteger(), 360'000);
    EXPECT_EQ(json.value(QStringLiteral("limit")).toInteger(), 100);
    EXPECT_EQ(json.value(QStringLiteral("source")).toString(), QStringLiteral("pelorin"));
}

TEST(LiveTrafficRequest, BatchBodyCarriesOneItemPerProject)
{
    const auto request = LiveTrafficRequest::board(at(12, 0, 0, 0));
    const LiveTrafficBatchRequest batch{{{QStringLiteral("p1"), request}, {QStringLiteral("p2"), request}}};
    const QJsonArray items = batch.toJson().value(QStringLiteral("requests")).toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(1).toObject().value(QStringLiteral("project_id")).toString(), QStringLiteral("p2"));
    EXPECT_EQ(items.at(1).toObject().value(QStringLiteral("request")).toObject(), request.toJson());
}

// The batch body is written without building JSON objects; the text sent is the one Qt writes for
// the body's JSON, whatever the ids hold.
TEST(LiveTrafficRequest, BatchBodyTextIsTheCompactTextOfItsJson)
{
    const auto board = LiveTrafficRequest::board(at(12, 0, 0, 0));
    // The second chunk of a backfill through minute 29 holds minute_11 to minute_18 with limit 1
    // and no presence window, so the batch below mixes two shapes of request.
    const auto older = LiveTrafficRequest::backfill(at(12, 0, 0, 0), 29).at(1);
    using Item = LiveTrafficBatchRequest::Item;
    // The cases go from no items to one, to several with a different request among them, and then
    // to ids that need care in JSON text: quotes, backslashes, control characters, characters
    // outside ASCII, an unpaired surrogate and a null string.
    const QList<LiveTrafficBatchRequest> cases = {
        {},
        {{Item{QStringLiteral("p1"), board}}},
        {{Item{QStringLiteral("p1"), board}, Item{QStringLiteral("p-2_x.y:z"), board},
          Item{QStringLiteral("p3"), older}, Item{QStringLiteral("p4"), board}}},
        {{Item{QStringLiteral("quote\"back\\slash/"), board}, Item{QStringLiteral("tab\tline\nbell\x07"), board},
          Item{QStringLiteral("é ü 日本 😀"), board}, Item{QString(QChar(0xd800)), board}, Item{QString(), board},
          Item{QStringLiteral("del\x7f"), board}}},
    };
    for (const LiveTrafficBatchRequest& batch : cases) {
        EXPECT_EQ(batch.encodedJson(), compactJson(batch.toJson()));
    }
    EXPECT_EQ(PelorinAPIClient::encodeBody(cases.at(2)), cases.at(2).encodedJson()) << "what the client sends";
}

TEST(LiveTrafficRequest, BackfillChunksShareTheirBoundaryKey)
{
    struct Expected
    {
        QStringList keys;
        qint64 windowMinutes;
    };
    const auto keys = [](int first, int last) {
        QStringList list;
        for (int k = first; k <= last; ++k) {
            list.append(QStringLiteral("minute_") + QString::number(k));
        }
        return list;
    };
    struct Case
    {
        int through;
        QList<Expected> expected;
    };
    // Minutes 0 to 4 are already on the board, so a backfill through 4 or less is empty. A chunk
    // holds at most eight keys, and the next one starts on the last key of the one before: through
    // 12 gives 4–11 and 11–12. The window length is the last minute plus two, as in 11 + 2 = 13.
    const QList<Case> cases{
        {-1, {}},
        {4, {}},
        {5, {{keys(4, 5), 7}}},
        {11, {{keys(4, 11), 13}}},
        {12, {{keys(4, 11), 13}, {keys(11, 12), 14}}},
        {29, {{keys(4, 11), 13}, {keys(11, 18), 20}, {keys(18, 25), 27}, {keys(25, 29), 31}}},
    };
    const QDateTime now = at(12, 34, 56, 789);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.through);
        const auto requests = LiveTrafficRequest::backfill(now, c.through);
        ASSERT_EQ(requests.size(), c.expected.size());
        for (qsizetype i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(keysOf(requests[i]), c.expected[i].keys);
            EXPECT_EQ(requests[i].windowMillis, c.expected[i].windowMinutes * 60'000);
            EXPECT_EQ(requests[i].limit, 1);
            EXPECT_EQ(requests[i].source, QStringLiteral("pelorin"));
        }
    }
    const auto first = LiveTrafficRequest::backfill(now, 5).first();
    // Five minutes back from 12:34, so the start is counted from the cut minute and not from
    // 12:34:56.789.
    EXPECT_EQ(first.subwindows[1],
              (LiveTrafficSubwindowRequest{QStringLiteral("minute_5"), std::nullopt, msAt(12, 29)}));
}

TEST(LiveTrafficResult, DecodesStrictlyAndCountsPresence)
{
    const QByteArray body = R"({
        "results": {
            "p1": {"project_id": "p1", "generated_at": 1715000000000, "online_count": 4,
                   "current_pages": [{"key": "/", "label": "Home", "visitor_count": 3}, {"key": "/a", "label": "A"}],
                   "subwindows": [
                       {"key": "minute_0", "window_start": 1, "online_count": 1, "visitor_count": 1, "page_view_count": 2.5},
                       {"key": "presence", "window_start": 2, "online_count": 9, "visitor_count": 9, "page_view_count": 0}
                   ]},
            "p2": {"project_id": "p2", "generated_at": 1, "online_count": 2, "sources": null, "empty_reason": "no_data"}
        }
    })";
    const auto batch = JsonReader::decodeBody<LiveTrafficBatchResult>(body);
    EXPECT_TRUE(batch.errors.isEmpty());
    ASSERT_EQ(batch.results.size(), 2);

    const auto& p1 = batch.results[QStringLiteral("p1")];
    EXPECT_EQ(p1.generatedAt, 1715000000000);
    ASSERT_TRUE(p1.currentPages);
    // A row without visitor_count decodes to an unset optional, not to zero.
    EXPECT_EQ(p1.currentPages->at(1),
              (LiveTrafficBreakdownRow{QStringLiteral("/a"), QStringLiteral("A"), std::nullopt}));
    EXPECT_EQ(p1.subwindows->at(0).pageViewCount, 2.5);
    // The presence window's 9 wins over the answer's own online_count of 4.
    EXPECT_EQ(p1.presenceCount(), 9);

    const auto& p2 = batch.results[QStringLiteral("p2")];
    // An explicit null and a missing key come out alike.
    EXPECT_EQ(p2.sources, std::nullopt);
    EXPECT_EQ(p2.subwindows, std::nullopt);
    EXPECT_EQ(p2.emptyReason, QStringLiteral("no_data"));
    EXPECT_EQ(p2.presenceCount(), 2);

    LiveTrafficResult withoutPresence = p1;
    // With the presence window gone the count falls back to online_count, 4, even though another
    // window remains.
    withoutPresence.subwindows->removeLast();
    EXPECT_EQ(withoutPresence.presenceCount(), 4);
}

TEST(LiveTrafficResult, OneBadWindowFailsTheAnswer)
{
    // Each body has one fault: a window without page_view_count, a fractional generated_at, an
    // error that is a number, and no results key. The p1 entry in the third body is well formed,
    // so one bad error entry is enough to reject the whole answer.
    const char* bodies[] = {
        R"({"results": {"p1": {"project_id": "p1", "generated_at": 1, "online_count": 1,
            "subwindows": [{"key": "minute_0", "window_start": 1, "online_count": 1, "visitor_count": 1}]}}})",
        R"({"results": {"p1": {"project_id": "p1", "generated_at": 1.5, "online_count": 1}}})",
        R"({"results": {"p1": {"project_id": "p1", "generated_at": 1, "online_count": 1}}, "errors": {"p2": 3}})",
        R"({"errors": {}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_THROW(JsonReader::decodeBody<LiveTrafficBatchResult>(body), DecodeError);
    }
}
