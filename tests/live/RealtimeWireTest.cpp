/*
 * Checks the realtime wire format in both directions: JSON bytes go through
 * RealtimeInbound::decode into a variant of typed records, and RealtimeOutbound messages go
 * through encoded() to exact bytes. Inbound tests build their input with frame() and then take one
 * of two routes: outcome() reduces a decode to a short word, so accepted and refused frames fit in
 * one table, while decodeAs() hands back the record for comparison by value. A round trip joins
 * the directions by decoding a change and acknowledging its cursor. The tests share only
 * constants, so they can run in any order.
 */
#include "live/RealtimeInbound.h"
#include "live/RealtimeOutbound.h"
#include "live/RealtimeWireError.h"

#include <gtest/gtest.h>
#include <limits>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// A version-1 frame of the given type with more members after the envelope.
QByteArray frame(const char* type, const char* rest = "")
{
    // The object stays open here so that members can follow: "ping" with "request_id":"r" ends as
    // {"v":1,"type":"ping","request_id":"r"}.
    QByteArray text = R"({"v":1,"type":")"_ba + type + '"';
    // The comma is added only when members follow, because a trailing comma is not valid JSON.
    // rest must be a real string, as its first character is read, and it must not bring its own
    // leading comma.
    if (*rest) {
        text += ',' + QByteArray(rest);
    }
    return text + '}';
}

// Indexed by the variant's index(), so the names must stand in the order of the alternatives in
// RealtimeInbound::Message: index 2 reads "change".
const char* const caseNames[] = {"hello",   "subscribed", "change", "caught_up", "hint",     "reset_required",
                                 "revoked", "failure",    "ping",   "pong",      "draining", "ignorable"};
// An alternative added without a name stops the build instead of letting outcome() read past the
// array. Only the count is compared; names in the wrong order show up as failing rows in
// DecodeOutcomes.
static_assert(std::size(caseNames) == std::variant_size_v<RealtimeInbound::Message>);

// What decoding gives: the case's name, "wire:<reason>" for a RealtimeWireError, or "json" for the
// reader's own error.
QString outcome(const QByteArray& bytes)
{
    try {
        return QString::fromLatin1(caseNames[RealtimeInbound::decode(bytes).value.index()]);
    } catch (const RealtimeWireError& error) {
        // The reason becomes part of the result, so a row pins which wire rule refused the frame
        // and not merely that one did.
        return u"wire:"_s + error.reason();
    } catch (const DecodeError&) {
        return u"json"_s;
    }
}

// Decodes and returns the record of the expected alternative. Errors thrown by decode pass through
// to the caller, which RevisionsAreStrictDecimalStrings relies on. The return type is deduced, so
// both return statements must yield the same type.
template <class Case> auto decodeAs(const QByteArray& bytes)
{
    const RealtimeInbound message = RealtimeInbound::decode(bytes);
    const auto* found = std::get_if<Case>(&message.value);
    if (!found) {
        // A fatal ASSERT needs a void function, so the mismatch is recorded as a non-fatal failure
        // and the caller goes on with an empty record.
        ADD_FAILURE() << "decoded as another case: " << bytes.constData();
        return decltype(Case::record){};
    }
    // Returned by value, because found points into message, which ends with this function.
    return found->record;
}

// Member fragments without outer commas or braces; whoever joins them adds the separators.
constexpr const char* stream = R"("stream":{"scope":"project","id":"p1"})";
constexpr const char* cursor = R"("cursor":{"generation":"g","revision":"12"})";

} // namespace

// Most refused rows differ from an accepted one by a single member, so the result can be pinned on
// that member. "json" stands for a missing or wrongly typed member, "wire:" for well-formed JSON
// that breaks a rule of the protocol.
TEST(RealtimeWire, DecodeOutcomes)
{
    const QByteArray changeBase =
        R"("subscription_id":"s","authorization_binding":"b","durability":"durable",)"_ba + stream + ',' + cursor;
    // Kept out of changeBase so that rows can leave the payload out or send an empty one.
    const QByteArray goodPayload =
        R"("payload":{"from_revision":"11","through_revision":"12","changed_collections":[]})";
    const QByteArray hintBase = R"("subscription_id":"s","authorization_binding":"b",)"_ba + stream;
    const QByteArray subscribedBase =
        R"("request_id":"r","subscription_id":"s","authorization_binding":"b","resume_status":"fresh",)"_ba + stream;
    // Separate from helloBase because two rows need the scopes without the rest: one omits
    // heartbeat_ms, the other connection_id.
    const QByteArray helloScopes = R"("scopes":[{"scope":"project","resume_status":"available"}])";
    // Limits are left out on purpose: the rows add them whole, empty or not at all, and only the
    // whole form is accepted.
    const QByteArray helloBase = R"("protocol":"pelorin.realtime.v1","connection_id":"c","capabilities":[],)"_ba +
                                 helloScopes + R"(,"heartbeat_ms":1000)";

    struct Case
    {
        QByteArray bytes;
        QString expected;
    };
    // The wire type and the case name can differ: "error" gives failure and "subscription_revoked"
    // gives revoked. The two bad cursor revisions fail at different stages: the number 12 has the
    // wrong JSON type and gives "json", while "012" is a string and is refused by the revision
    // rule.
    const Case cases[] = {
        // The envelope: the version is judged before the type; its own faults are the reader's.
        {R"({"v":2,"type":"hello"})", u"wire:unsupported_version"_s},
        {R"({"v":2,"type":"no_such_type"})", u"wire:unsupported_version"_s},
        {R"({"type":"hello"})", u"json"_s},
        {R"({"v":"1","type":"hello"})", u"json"_s},
        {R"({"v":1})", u"json"_s},
        {R"({"v":1,"type":7})", u"json"_s},
        {"not json", u"json"_s},
        {"[]", u"json"_s},
        {"", u"json"_s},
        {frame("Hello"), u"wire:unknown_type"_s},
        {frame("no_such_type"), u"wire:unknown_type"_s},
        {frame("unsubscribed"), u"ignorable"_s},
        {frame("draining"), u"draining"_s},
        // Hints read their payload only for payload version 1.
        {frame("hint", hintBase + R"(,"payload_version":2)"), u"hint"_s},
        {frame("hint", hintBase + R"(,"payload_version":2,"payload":"opaque")"), u"hint"_s},
        {frame("hint", hintBase + R"(,"payload_version":1)"), u"json"_s},
        {frame("hint", hintBase + R"(,"payload_version":1,"payload":{"collections":[]})"), u"json"_s},
        {frame("hint", hintBase + R"(,"payload_version":1,"payload":{"kind":"k"})"), u"hint"_s},
        // A change's payload is required whatever its version.
        {frame("change", changeBase + R"(,"payload_version":2,)" + goodPayload), u"change"_s},
        {frame("change", changeBase + R"(,"payload_version":1)"), u"json"_s},
        {frame("change", changeBase + R"(,"payload_version":2,"payload":{})"), u"json"_s},
        {frame("change", R"("subscription_id":"s","authorization_binding":"b","durability":"durable",)"_ba + stream +
                             R"(,"cursor":{"generation":"g","revision":12},"payload_version":1,)" + goodPayload),
         u"json"_s},
        {frame("change", R"("subscription_id":"s","authorization_binding":"b","durability":"durable",)"_ba + stream +
                             R"(,"cursor":{"generation":"g","revision":"012"},"payload_version":1,)" + goodPayload),
         u"wire:revision"_s},
        {frame("error", R"("code":"x")"), u"json"_s},
        {frame("error", R"("code":"x","retryable":false)"), u"failure"_s},
        {frame("error", R"("code":"x","retryable":"no")"), u"json"_s},
        {frame("hello", helloBase + R"(,"limits":{"max_subscriptions":5})"), u"hello"_s},
        {frame("hello", helloBase), u"json"_s},
        {frame("hello", helloBase + R"(,"limits":{})"), u"json"_s},
        {frame("hello", R"("protocol":"pelorin.realtime.v1","connection_id":"c","capabilities":[],)"_ba + helloScopes +
                            R"(,"limits":{"max_subscriptions":5})"),
         u"json"_s},
        {frame("hello", R"("protocol":"p","capabilities":[],"heartbeat_ms":1,"limits":{"max_subscriptions":5},)"_ba +
                            helloScopes),
         u"json"_s},
        {frame("subscribed", subscribedBase), u"subscribed"_s},
        {frame("subscribed", subscribedBase + R"(,"head":{"revision":"1"})"), u"json"_s},
        {frame("subscribed", R"("request_id":"r","subscription_id":"s","resume_status":"fresh",)"_ba + stream),
         u"json"_s},
        {frame("subscribed", R"("request_id":"r","subscription_id":"s","authorization_binding":"b",)"_ba + stream),
         u"json"_s},
        {frame("ping", R"("request_id":"r")"), u"ping"_s},
        {frame("pong", R"("request_id":"r")"), u"pong"_s},
        {frame("ping", R"("watermarks":[])"), u"json"_s},
        {frame("ping", R"("request_id":"r","watermarks":[{"subscription_id":"s"}])"), u"json"_s},
        {frame("caught_up", R"("subscription_id":"s",)"_ba + cursor), u"caught_up"_s},
        {frame("caught_up", R"("subscription_id":"s")"), u"json"_s},
        {frame("reset_required", R"("subscription_id":"s")"), u"reset_required"_s},
        {frame("subscription_revoked", R"("subscription_id":"s","retry_after_ms":5)"), u"revoked"_s},
        {frame("subscription_revoked", R"("retry_after_ms":5)"), u"json"_s},
    };
    for (const Case& c : cases) {
        // A non-fatal check, so one bad row does not hide the rows after it; the frame is printed
        // to identify it.
        EXPECT_EQ(outcome(c.bytes), c.expected) << c.bytes.constData();
    }
}

TEST(RealtimeWire, RecordsHoldWhatTheFrameSays)
{
    // Covers three kinds of leniency at once: the unknown member "extra" is ignored, "hints":null
    // reads as no value, and an optional member that is not sent does too.
    const RealtimeHello hello = decodeAs<RealtimeInbound::Hello>(frame(
        "hello", R"("protocol":"pelorin.realtime.v1","connection_id":"c1","capabilities":["coalesced_ranges","x"],)"
                 R"("scopes":[{"scope":"project","resume_status":"available","hints":["live_traffic"]},)"
                 R"({"scope":"user","resume_status":"none","hints":null}],"limits":{"max_subscriptions":3},)"
                 R"("heartbeat_ms":15000,"extra":{"ignored":true})"));
    // Filled by position, so the values must follow the field order of RealtimeHello. The nullopt
    // after the capabilities is a member the frame does not send.
    const RealtimeHello expectedHello{
        u"pelorin.realtime.v1"_s,
        u"c1"_s,
        {u"coalesced_ranges"_s, u"x"_s},
        std::nullopt,
        {{u"project"_s, u"available"_s, QStringList{u"live_traffic"_s}}, {u"user"_s, u"none"_s, std::nullopt}},
        {3},
        15000,
    };
    EXPECT_EQ(hello, expectedHello);

    const RealtimeChange change = decodeAs<RealtimeInbound::Change>(
        frame("change", R"("subscription_id":"s","authorization_binding":"b","durability":"durable",)"
                        R"("stream":{"scope":"project","id":"p1"},"cursor":{"generation":"g","revision":"12"},)"
                        R"("payload_version":1,"payload":{"from_revision":"11","through_revision":"12",)"
                        R"("changed_collections":["metrics","events"]})"));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. Revisions arrive as strings and are compared as numbers: "12" equals {12}.
    EXPECT_EQ(change, (RealtimeChange{u"s"_s,
                                      u"b"_s,
                                      u"durable"_s,
                                      {u"project"_s, u"p1"_s},
                                      {u"g"_s, {12}},
                                      1,
                                      {{11}, {12}, {u"metrics"_s, u"events"_s}}}));

    const QByteArray hintBase = R"("subscription_id":"s","authorization_binding":"b",)"_ba + stream;
    // The payload has the very shape that version 1 accepts, yet it is dropped, so the version
    // number alone decides.
    EXPECT_EQ(
        decodeAs<RealtimeInbound::Hint>(frame("hint", hintBase + R"(,"payload_version":2,"payload":{"kind":"k"})"))
            .payload,
        std::nullopt);
    EXPECT_EQ(
        decodeAs<RealtimeInbound::Hint>(frame("hint", hintBase + R"(,"payload_version":1,"payload":{"kind":"k"})"))
            .payload,
        (RealtimeHintPayload{u"k"_s, std::nullopt}));

    // Ping and pong share a record; the case keeps them apart.
    const char* pingBody =
        R"("request_id":"r9","watermarks":[{"subscription_id":"s","head":{"generation":"g","revision":"4"}}])";
    const RealtimePing ping = decodeAs<RealtimeInbound::Ping>(frame("ping", pingBody));
    // Decoding the same body as a pong also checks the case, since decodeAs records a failure for
    // any other alternative.
    EXPECT_EQ(ping, decodeAs<RealtimeInbound::Pong>(frame("pong", pingBody)));
    EXPECT_EQ(ping, (RealtimePing{u"r9"_s, QList<RealtimeWatermark>{{u"s"_s, {u"g"_s, {4}}}}}));
    // Watermarks that are not sent read as nullopt, which stays distinct from an empty list.
    EXPECT_EQ(decodeAs<RealtimeInbound::Ping>(frame("ping", R"("request_id":"r")")).watermarks, std::nullopt);

    EXPECT_EQ(decodeAs<RealtimeInbound::Failure>(frame("error", R"("code":"c","retryable":true)")),
              (RealtimeFailure{u"c"_s, true, std::nullopt, std::nullopt}));
    EXPECT_EQ(decodeAs<RealtimeInbound::Draining>(frame("draining")).reconnectAfterMS, std::nullopt);
    // An explicit null head is accepted as no head, whereas DecodeOutcomes shows that a head
    // object lacking its generation is refused.
    EXPECT_EQ(decodeAs<RealtimeInbound::Subscribed>(
                  frame("subscribed", R"("request_id":"r","subscription_id":"s","authorization_binding":"b",)"
                                      R"("resume_status":"fresh","head":null,)"_ba +
                                          stream))
                  .head,
              std::nullopt);
}

// A revision has exactly one accepted spelling: ASCII digits, no sign, space or leading zero, and
// a value that fits 64 unsigned bits. Bad text gives "wire:revision"; a value that is not a JSON
// string gives "json".
TEST(RealtimeWire, RevisionsAreStrictDecimalStrings)
{
    // The revision's raw JSON value inside a caught-up frame, and what reading it gives.
    struct Case
    {
        // Holds its own quotes, so that a row can also put a bare number or null in the frame.
        QByteArray json;
        QString expected;
    };
    // The largest accepted value, 18446744073709551615, is 2^64 - 1; the next row is one more and
    // has the same 20 digits, so a length check alone would let it through. The rows after it have
    // 21 digits. The Arabic-Indic digit would pass a test that accepts any Unicode digit.
    const Case cases[] = {
        {R"("0")", u"0"_s},
        {R"("7")", u"7"_s},
        {R"("18446744073709551615")", u"18446744073709551615"_s},
        {R"("18446744073709551616")", u"wire:revision"_s},
        {R"("100000000000000000000")", u"wire:revision"_s},
        {R"("123456789012345678901")", u"wire:revision"_s},
        {R"("")", u"wire:revision"_s},
        {R"("00")", u"wire:revision"_s},
        {R"("01")", u"wire:revision"_s},
        {R"("+1")", u"wire:revision"_s},
        {R"("-1")", u"wire:revision"_s},
        {R"(" 1")", u"wire:revision"_s},
        {R"("1 ")", u"wire:revision"_s},
        {R"("1.0")", u"wire:revision"_s},
        {R"("1e3")", u"wire:revision"_s},
        {"\"\xd9\xa1\"", u"wire:revision"_s}, // ARABIC-INDIC DIGIT ONE
        {"5", u"json"_s},
        {"null", u"json"_s},
    };
    for (const Case& c : cases) {
        // The closing brace added here ends the cursor object; frame() adds the one that ends the
        // frame.
        const QByteArray bytes =
            frame("caught_up", R"("subscription_id":"s","cursor":{"generation":"g","revision":)"_ba + c.json + '}');
        QString got;
        try {
            // Turning the number back into text shows that an accepted revision returns in the
            // spelling it came in. outcome() would give only the case name, so the errors are
            // mapped here again.
            got = decodeAs<RealtimeInbound::CaughtUp>(bytes).cursor.revision.text();
        } catch (const RealtimeWireError& error) {
            got = u"wire:"_s + error.reason();
        } catch (const DecodeError&) {
            got = u"json"_s;
        }
        EXPECT_EQ(got, c.expected) << c.json.constData();
    }
    EXPECT_EQ(RealtimeRevision::fromText(u"18446744073709551615"_s).value, std::numeric_limits<quint64>::max());
    // Order is numeric; compared as text, "9" would come after "10".
    EXPECT_LT(RealtimeRevision{9}, RealtimeRevision{10});
}

// Compares whole byte strings, so added whitespace, a changed key order or a number in place of a
// string fails. Keys are sorted in nested objects too: "id" comes before "scope".
TEST(RealtimeWire, OutboundFramesAreCompactWithSortedKeys)
{
    const RealtimeStream p1{u"project"_s, u"p1"_s};
    // Hides the JSON fragment of the same name above. The maximum value shows that a revision is
    // written as a string with every digit kept.
    const RealtimeCursor cursor{u"g"_s, {std::numeric_limits<quint64>::max()}};
    struct Case
    {
        RealtimeOutbound message;
        QByteArray text;
    };
    // An absent cursor leaves its key out entirely, while an empty hint list is still written as
    // [].
    const Case cases[] = {
        {{RealtimeOutbound::Pong{u"r1"_s}}, R"({"request_id":"r1","type":"pong","v":1})"},
        {{RealtimeOutbound::Subscribe{u"mac-2"_s, u"mac-1"_s, p1, std::nullopt, {}}},
         R"({"hints":[],"request_id":"mac-2","stream":{"id":"p1","scope":"project"},"subscription_id":"mac-1",)"
         R"("type":"subscribe","v":1})"},
        {{RealtimeOutbound::Subscribe{u"mac-4"_s, u"mac-3"_s, p1, cursor, {u"a"_s, u"b"_s}}},
         R"({"cursor":{"generation":"g","revision":"18446744073709551615"},"hints":["a","b"],"request_id":"mac-4",)"
         R"("stream":{"id":"p1","scope":"project"},"subscription_id":"mac-3","type":"subscribe","v":1})"},
        {{RealtimeOutbound::Unsubscribe{u"mac-release-mac-1"_s, u"mac-1"_s}},
         R"({"request_id":"mac-release-mac-1","subscription_id":"mac-1","type":"unsubscribe","v":1})"},
        {{RealtimeOutbound::Ack{u"mac-1"_s, {u"g"_s, {12}}}},
         R"({"cursor":{"generation":"g","revision":"12"},"subscription_id":"mac-1","type":"ack","v":1})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message.encoded(), c.text);
    }
}

TEST(RealtimeWire, RevisionReadIsWrittenBackUnchanged)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would give
    // 9007199254740992.
    for (const char* revision : {"0", "9007199254740993", "18446744073709551615"}) {
        const RealtimeChange change = decodeAs<RealtimeInbound::Change>(
            frame("change", R"("subscription_id":"s","authorization_binding":"b","durability":"durable",)"_ba + stream +
                                R"(,"cursor":{"generation":"g","revision":")" + revision +
                                R"("},"payload_version":1,"payload":{"from_revision":"0","through_revision":")" +
                                revision + R"(","changed_collections":[]})"));
        // The decoded cursor is handed on untouched, so a digit lost in either direction shows in
        // the bytes.
        const QByteArray ack = RealtimeOutbound{RealtimeOutbound::Ack{change.subscriptionID, change.cursor}}.encoded();
        EXPECT_EQ(ack, R"({"cursor":{"generation":"g","revision":")"_ba + revision +
                           R"("},"subscription_id":"s","type":"ack","v":1})");
    }
}

TEST(RealtimeWire, StreamTextForm)
{
    // Scope first, then the id, joined by a colon.
    EXPECT_EQ((RealtimeStream{u"project"_s, u"p1"_s}).text(), u"project:p1"_s);
}
