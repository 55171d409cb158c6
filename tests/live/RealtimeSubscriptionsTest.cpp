/*
 * Plays scripted inbound messages into a subscription record and compares the actions it returns,
 * turned into text, with the lines expected. The small builders make the messages, Script passes
 * them to the record, and describe flattens the returned actions into one string each. A script
 * has a fixed order: list the streams, greet, confirm a subscription by its ids, then send
 * changes, hints and pings. Ids come from a counter in the record, so a step added or removed in
 * the middle shifts the mac-N numbers expected after it. Each test builds its own scripts and
 * shares nothing but the constant streams.
 */
#include "live/RealtimeSubscriptions.h"

#include "live/RealtimeWire.h"

#include <gtest/gtest.h>
#include <limits>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// This stream belongs to another scope than the project streams, so the tests can switch its scope
// off while the projects go on working.
const RealtimeStream user{u"user"_s, u"u1"_s};
const RealtimeStream p1{u"project"_s, u"p1"_s};
const RealtimeStream p2{u"project"_s, u"p2"_s};
const RealtimeStream p3{u"project"_s, u"p3"_s};

// The result prints through text() as generation and revision, so at("g", 11) appears in the
// expected lines as g:11.
RealtimeCursor at(const QString& generation, quint64 revision)
{
    return RealtimeCursor{generation, {revision}};
}

QString text(const RealtimeCursor& cursor)
{
    return cursor.generation + QLatin1Char(':') + cursor.revision.text();
}

// One line per action, so scripts read as what goes over the wire and to the owner.
QStringList describe(const QList<RealtimeAction>& actions)
{
    QStringList lines;
    for (const RealtimeAction& action : actions) {
        if (const auto* send = std::get_if<RealtimeAction::Send>(&action.value)) {
            // A frame that matches none of the branches below adds no line, so a new kind of
            // outbound frame needs its own branch or the scripts will not show it.
            const auto& frame = send->frame.value;
            if (const auto* m = std::get_if<RealtimeOutbound::Subscribe>(&frame)) {
                // The two ids come in a fixed order, subscription then request. A dash stands for
                // "no cursor sent", which sets a fresh start apart from a resume such as "from
                // g:12".
                lines << u"subscribe %1 %2 %3 from %4 hints [%5]"_s.arg(
                    m->subscriptionID, m->requestID, m->stream.text(), m->cursor ? text(*m->cursor) : u"-"_s,
                    m->hints.join(QLatin1Char(',')));
            } else if (const auto* m = std::get_if<RealtimeOutbound::Unsubscribe>(&frame)) {
                lines << u"unsubscribe %1 %2"_s.arg(m->subscriptionID, m->requestID);
            } else if (const auto* m = std::get_if<RealtimeOutbound::Ack>(&frame)) {
                lines << u"ack %1 %2"_s.arg(m->subscriptionID, text(m->cursor));
            } else if (const auto* m = std::get_if<RealtimeOutbound::Pong>(&frame)) {
                lines << u"pong %1"_s.arg(m->requestID);
            }
        } else if (const auto* emit = std::get_if<RealtimeAction::Emit>(&action.value)) {
            const auto& event = emit->event.value;
            if (const auto* e = std::get_if<RealtimeEvent::Changed>(&event)) {
                lines << u"changed %1 [%2]"_s.arg(e->stream.text(), e->collections.join(QLatin1Char(',')));
            } else if (const auto* e = std::get_if<RealtimeEvent::Reload>(&event)) {
                lines << u"reload "_s + e->stream.text();
            } else if (const auto* e = std::get_if<RealtimeEvent::Hint>(&event)) {
                lines << u"hint %1 %2 [%3]"_s.arg(e->stream.text(), e->kind, e->collections.join(QLatin1Char(',')));
            } else if (const auto* e = std::get_if<RealtimeEvent::Revoked>(&event)) {
                lines << u"revoked "_s + e->stream.text();
            } else {
                // Any event not matched above prints as ready, so a new kind of event must get its
                // branch before this one.
                lines << u"ready"_s;
            }
        } else {
            // std::get throws if the action is neither Send, Emit nor Fail, so a new kind of
            // action shows up as a failed test and not as a missing line.
            const auto& detail = std::get<RealtimeAction::Fail>(action.value).detail;
            // The delay is printed only when there is one: 500 gives "fail draining after 500",
            // none gives "fail draining".
            lines << u"fail "_s + detail.reason +
                         (detail.retryAfterMillis ? u" after "_s + QString::number(*detail.retryAfterMillis)
                                                  : QString());
        }
    }
    return lines;
}

// The greeting the tests treat as normal: both scopes can resume and the limit of 100 is far above
// what they subscribe to. Each scope's kinds matter too: other_kind is offered but not wanted by
// Script, and the user kinds are listed out of order so that sorting can be seen.
RealtimeHello greeting(qint64 maxSubscriptions = 100, qint64 heartbeatMS = 10000)
{
    // The fields are filled by position, so this list must follow their order in RealtimeHello.
    // Tests also index the scopes: project is 0 and user is 1.
    return RealtimeHello{
        QString(RealtimeWire::protocolName),
        u"conn-1"_s,
        {u"coalesced_ranges"_s},
        std::nullopt,
        {
            {u"project"_s, u"available"_s, QStringList{u"live_traffic"_s, u"other_kind"_s}},
            {u"user"_s, u"available"_s, QStringList{u"pelorin_project_changed"_s, u"pelorin_portfolio_kpis_updated"_s}},
        },
        {maxSubscriptions},
        heartbeatMS,
    };
}

RealtimeInbound hello(RealtimeHello record = greeting())
{
    return {RealtimeInbound::Hello{std::move(record)}};
}

// Takes the subscription id first, as the subscribe line prints it, while the record inside takes
// the request id first. Both are strings, so a swap would compile and show up only as a mismatch.
RealtimeInbound subscribed(const QString& subscriptionID, const QString& requestID, const RealtimeStream& stream,
                           const QString& status, std::optional<RealtimeCursor> head, const QString& binding = u"b1"_s)
{
    return {RealtimeInbound::Subscribed{{requestID, subscriptionID, stream, binding, status, head}}};
}

// The defaults describe a change the client can apply, so a test sets only what it wants to be
// wrong. Some calls name their fields, and designated initializers must keep the order of
// declaration; others rely on position, so reordering these members breaks both.
struct ChangeFrame
{
    QString subscriptionID;
    RealtimeStream stream;
    RealtimeCursor cursor;
    // First revision the change covers. It continues the stream when it is one past the stored
    // cursor: after g:10, a change with from 11 and cursor 12 covers 11 and 12.
    quint64 from = 0;
    std::optional<quint64> through = std::nullopt; // the cursor's revision unless given
    QString binding = u"b1"_s;
    QString durability = u"durable"_s;
    qint64 payloadVersion = 1;
};

RealtimeInbound change(const ChangeFrame& c)
{
    // Taking the cursor's revision by default keeps the range consistent. Passing 13 with a cursor
    // at 14 makes the inconsistent frame that must be refused.
    const RealtimeRevision through{c.through.value_or(c.cursor.revision.value)};
    return {RealtimeInbound::Change{{c.subscriptionID,
                                     c.binding,
                                     c.durability,
                                     c.stream,
                                     c.cursor,
                                     c.payloadVersion,
                                     {{c.from}, through, {u"metrics"_s}}}}};
}

RealtimeInbound caughtUp(const QString& subscriptionID, RealtimeCursor cursor)
{
    return {RealtimeInbound::CaughtUp{{subscriptionID, cursor}}};
}

// The payload carries a kind and no collections, which is why the expected hint lines end in empty
// brackets.
RealtimeInbound hint(const QString& subscriptionID, const RealtimeStream& stream, const QString& kind,
                     const QString& binding = u"b1"_s)
{
    return {RealtimeInbound::Hint{{subscriptionID, binding, stream, 1, RealtimeHintPayload{kind, std::nullopt}}}};
}

RealtimeInbound ping(const QString& requestID, QList<RealtimeWatermark> watermarks)
{
    return {RealtimeInbound::Ping{{requestID, std::move(watermarks)}}};
}

// Without a subscription id the error concerns the link as a whole; with one, the record may
// answer for that stream alone, depending on the code.
RealtimeInbound error(const QString& code, std::optional<QString> subscriptionID, std::optional<qint64> retryAfter)
{
    return {RealtimeInbound::Failure{{code, true, std::move(subscriptionID), retryAfter}}};
}

// Drives one record. Every message that fails must leave the record exactly as it was before.
class Script
{
public:
    // The hint kinds the client wants, by scope. A subscribe frame should list only kinds found
    // both here and in the server's greeting, so other_kind is never requested.
    Script()
        : subs(QMap<QString, QSet<QString>>{
              {u"project"_s, {u"live_traffic"_s}},
              {u"user"_s, {u"pelorin_portfolio_kpis_updated"_s, u"pelorin_project_changed"_s}},
          })
    {}

    QStringList operator()(const RealtimeInbound& message)
    {
        // The copy must be taken before receive, which changes the record in place. It is what a
        // failing message is compared with afterwards.
        const RealtimeSubscriptions before = subs;
        const QList<RealtimeAction> actions = subs.receive(message);
        const bool failed = std::any_of(actions.cbegin(), actions.cend(), [](const RealtimeAction& a) {
            return std::holds_alternative<RealtimeAction::Fail>(a.value);
        });
        // These checks run on each message sent through a script, so a test that expects a fail
        // line also proves that nothing else was returned and no state moved. That is why scripts
        // can carry on after a failure as if the message had not come.
        if (failed) {
            EXPECT_EQ(actions.size(), 1) << "a failure comes alone";
            EXPECT_TRUE(subs == before) << "a failing message changed the record";
        }
        return describe(actions);
    }

    // Goes straight to setStreams without the failure checks, since no inbound message is
    // involved.
    QStringList streams(const QList<RealtimeStream>& streams) { return describe(subs.setStreams(streams)); }

    RealtimeSubscriptions subs;
};

// The parentheses of this call keep the commas of a braced list together; written bare inside
// EXPECT_EQ, the list would be split into several macro arguments.
QStringList lines(std::initializer_list<QString> list)
{
    return QStringList(list);
}

} // namespace

// Follows one stream through baseline, contiguous change, repeat, gap, overlap and change of
// generation. What differs is the restart: a gap or overlap resumes from the stored cursor, while
// a new generation or binding drops it and starts from nothing.
TEST(RealtimeSubscriptions, ChangesMoveTheCursorFromAFreshHead)
{
    Script s;
    EXPECT_EQ(s.streams({p1}), QStringList());
    // A subscribe takes two numbers from the counter, mac-1 for the subscription and mac-2 for the
    // request. A release takes none, as its request id is built from the subscription's id.
    EXPECT_EQ(s(hello()), lines({u"ready"_s, u"subscribe mac-1 mac-2 project:p1 from - hints [live_traffic]"_s}));
    // Twice the 10000 announced in the greeting.
    EXPECT_EQ(s.subs.heartbeatMillis(), 20000);

    // No baseline before the confirmation.
    EXPECT_EQ(s(change({u"mac-1"_s, p1, at(u"g"_s, 11), 11})), lines({u"fail change_before_baseline"_s}));
    // A fresh start gives no history before revision 10, so the owner is told to reload and the
    // head becomes the stored cursor.
    EXPECT_EQ(s(subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"fresh"_s, at(u"g"_s, 10))), lines({u"reload project:p1"_s}));
    EXPECT_EQ(s.subs.cursors().value(p1), at(u"g"_s, 10));

    // From 11 is one past the head of 10, so the change applies and the cursor jumps to 12, the
    // end of the range.
    const auto contiguous = change({u"mac-1"_s, p1, at(u"g"_s, 12), 11});
    EXPECT_EQ(s(contiguous), lines({u"changed project:p1 [metrics]"_s, u"ack mac-1 g:12"_s}));
    EXPECT_EQ(s(contiguous), lines({u"ack mac-1 g:12"_s})) << "a repeat only acknowledges";
    EXPECT_EQ(s.subs.cursors().value(p1), at(u"g"_s, 12));

    // Changes this client cannot apply end the link.
    EXPECT_EQ(s(change({u"mac-1"_s, p1, at(u"g"_s, 14), 13, 13})), lines({u"fail unsupported_change"_s}))
        << "through revision differs from the cursor's, although contiguous";
    // From 13 directly follows the stored 12 in this case and the next, so the durability or the
    // payload version alone is the reason for refusal.
    EXPECT_EQ(s(change({.subscriptionID = u"mac-1"_s,
                        .stream = p1,
                        .cursor = at(u"g"_s, 13),
                        .from = 13,
                        .durability = u"ephemeral"_s})),
              lines({u"fail unsupported_change"_s}));
    EXPECT_EQ(
        s(change(
            {.subscriptionID = u"mac-1"_s, .stream = p1, .cursor = at(u"g"_s, 13), .from = 13, .payloadVersion = 2})),
        lines({u"fail unsupported_change"_s}));

    // A gap: subscribe again from the stored cursor, no event.
    EXPECT_EQ(s(change({u"mac-1"_s, p1, at(u"g"_s, 15), 14})),
              lines({u"unsubscribe mac-1 mac-release-mac-1"_s,
                     u"subscribe mac-3 mac-4 project:p1 from g:12 hints [live_traffic]"_s}));
    // The change started at 14 while 13 was never seen, so the cursor has to stay at 12 for the
    // resume to fetch what is missing.
    EXPECT_EQ(s.subs.cursors().value(p1), at(u"g"_s, 12));
    EXPECT_EQ(s(change({u"mac-3"_s, p1, at(u"g"_s, 13), 13})), lines({u"fail change_before_baseline"_s}))
        << "the resume cursor sent is no baseline until confirmed";
    // No reload this time: what the owner holds is still good up to 12 and the missing changes
    // will follow.
    EXPECT_EQ(s(subscribed(u"mac-3"_s, u"mac-4"_s, p1, u"resuming"_s, at(u"g"_s, 12))), QStringList());

    // An overlap is handled as a gap.
    EXPECT_EQ(s(change({u"mac-3"_s, p1, at(u"g"_s, 13), 12})),
              lines({u"unsubscribe mac-3 mac-release-mac-3"_s,
                     u"subscribe mac-5 mac-6 project:p1 from g:12 hints [live_traffic]"_s}));
    // A head of 20 lies past the cursor 12 that was sent, so resuming is possible and accepted
    // without any action.
    EXPECT_EQ(s(subscribed(u"mac-5"_s, u"mac-6"_s, p1, u"resuming"_s, at(u"g"_s, 20))), QStringList());

    // Another generation starts the stream afresh and drops its stored cursor.
    EXPECT_EQ(s(change({u"mac-5"_s, p1, at(u"h"_s, 13), 1})),
              lines({u"unsubscribe mac-5 mac-release-mac-5"_s,
                     u"subscribe mac-7 mac-8 project:p1 from - hints [live_traffic]"_s}));
    EXPECT_FALSE(s.subs.cursors().contains(p1));

    // A change under another binding or stream name than confirmed also starts afresh.
    EXPECT_EQ(s(subscribed(u"mac-7"_s, u"mac-8"_s, p1, u"fresh"_s, at(u"h"_s, 13))), lines({u"reload project:p1"_s}));
    // From 14 follows the head of 13 and the stream is right, so only the binding can cause the
    // restart.
    EXPECT_EQ(
        s(change(
            {.subscriptionID = u"mac-7"_s, .stream = p1, .cursor = at(u"h"_s, 14), .from = 14, .binding = u"other"_s})),
        lines({u"unsubscribe mac-7 mac-release-mac-7"_s,
               u"subscribe mac-9 mac-10 project:p1 from - hints [live_traffic]"_s}));
}

// Each case greets a new script that wants three streams, so ids start at mac-1 every time. A
// refused greeting must leave the record not ready and without a heartbeat.
TEST(RealtimeSubscriptions, Greetings)
{
    struct Case
    {
        const char* name;
        RealtimeHello hello;
        QStringList expected;
        // Empty also means that the greeting is expected to fail, as the loop derives the expected
        // readiness from it.
        std::optional<qint64> heartbeatMillis;
    };
    const QString subscribeP1 = u"subscribe mac-1 mac-2 project:p1 from - hints [live_traffic]"_s;
    const QString subscribeP2 = u"subscribe mac-3 mac-4 project:p2 from - hints [live_traffic]"_s;
    const QString subscribeP3 = u"subscribe mac-5 mac-6 project:p3 from - hints [live_traffic]"_s;
    // Applies one edit to the normal greeting, so a case shows just the field that matters.
    auto with = [](auto change) {
        RealtimeHello hello = greeting();
        change(hello);
        return hello;
    };
    // A limit below one still admits one stream. The oversized heartbeat is 2^62, whose double,
    // 2^63, is one more than a qint64 can hold, so the largest value is expected instead.
    const Case cases[] = {
        {"no limit reached", greeting(), {u"ready"_s, subscribeP1, subscribeP2, subscribeP3}, 20000},
        {"limit 2", greeting(2), {u"ready"_s, subscribeP1, subscribeP2}, 20000},
        {"limit 0 allows one", greeting(0), {u"ready"_s, subscribeP1}, 20000},
        {"negative limit allows one", greeting(-3), {u"ready"_s, subscribeP1}, 20000},
        {"heartbeat 400", greeting(100, 400), {u"ready"_s, subscribeP1, subscribeP2, subscribeP3}, 800},
        {"heartbeat too large to double",
         greeting(1, std::numeric_limits<qint64>::max() / 2 + 1),
         {u"ready"_s, subscribeP1},
         std::numeric_limits<qint64>::max()},
        {"heartbeat 0", greeting(100, 0), {u"fail resume_unavailable"_s}, std::nullopt},
        {"no resumable scope",
         with([](RealtimeHello& h) {
             // With each scope unavailable the greeting is refused; when just one is, the link
             // becomes ready and only that scope's streams go without a subscription.
             for (auto& scope : h.scopes) {
                 scope.resumeStatus = u"unavailable"_s;
             }
         }),
         {u"fail resume_unavailable"_s},
         std::nullopt},
        {"no scopes", with([](RealtimeHello& h) { h.scopes.clear(); }), {u"fail resume_unavailable"_s}, std::nullopt},
        {"requires what the client has",
         with([](RealtimeHello& h) { h.requiredCapabilities = QStringList{u"coalesced_ranges"_s}; }),
         {u"ready"_s, subscribeP1, subscribeP2, subscribeP3},
         20000},
        {"requires an unknown capability",
         with([](RealtimeHello& h) {
             h.requiredCapabilities = QStringList{u"coalesced_ranges"_s, u"zstd"_s};
         }),
         {u"fail unsupported_capability"_s},
         std::nullopt},
        {"offers capabilities it does not require",
         with([](RealtimeHello& h) { h.capabilities = QStringList{u"zstd"_s}; }),
         {u"ready"_s, subscribeP1, subscribeP2, subscribeP3},
         20000},
        {"another protocol",
         with([](RealtimeHello& h) { h.protocol = u"pelorin.realtime.v2"_s; }),
         {u"fail unexpected_hello"_s},
         std::nullopt},
        {"first advertisement of a scope wins",
         with([](RealtimeHello& h) {
             // The entry put in front offers only a kind the client does not want, so the hint
             // lists come out empty. The entry at the end says unavailable and must not stop the
             // subscriptions.
             h.scopes.prepend({u"project"_s, u"available"_s, QStringList{u"other_kind"_s}});
             h.scopes.append({u"project"_s, u"unavailable"_s, std::nullopt});
         }),
         {u"ready"_s, u"subscribe mac-1 mac-2 project:p1 from - hints []"_s,
          u"subscribe mac-3 mac-4 project:p2 from - hints []"_s, u"subscribe mac-5 mac-6 project:p3 from - hints []"_s},
         20000},
    };
    for (const Case& c : cases) {
        Script s;
        s.streams({p1, p2, p3});
        EXPECT_EQ(s(hello(c.hello)), c.expected) << c.name;
        EXPECT_EQ(s.subs.heartbeatMillis(), c.heartbeatMillis) << c.name;
        EXPECT_EQ(s.subs.isReady(), c.heartbeatMillis.has_value()) << c.name;
    }

    Script s;
    s.streams({p1});
    s(hello());
    // A greeting is valid once per socket; resetSocket is what makes the next one acceptable.
    EXPECT_EQ(s(hello()), lines({u"fail unexpected_hello"_s})) << "a second hello";
}

TEST(RealtimeSubscriptions, ScopesHintsAndDesiredStreams)
{
    Script s;
    RealtimeHello h = greeting();
    // Index 1 is the user scope in the normal greeting.
    h.scopes[1].resumeStatus = u"unavailable"_s;
    EXPECT_EQ(s.streams({user, p1, p2, p1}), QStringList()) << "nothing is sent before the greeting";
    EXPECT_EQ(s.subs.streams(), (QList<RealtimeStream>{user, p1, p2})) << "a duplicate keeps its first place";
    // The skipped user stream uses up no ids, so p1 still gets mac-1.
    EXPECT_EQ(s(hello(h)), lines({u"ready"_s, u"subscribe mac-1 mac-2 project:p1 from - hints [live_traffic]"_s,
                                  u"subscribe mac-3 mac-4 project:p2 from - hints [live_traffic]"_s}))
        << "a scope that cannot resume gets no subscription";

    // Wanted hint kinds are requested only where offered, sorted.
    s.subs.resetSocket();
    // The ids go on from mac-5 after the reset. No subscription was confirmed on the first socket,
    // so there is no cursor to resume from.
    EXPECT_EQ(
        s(hello()),
        lines({u"ready"_s,
               u"subscribe mac-5 mac-6 user:u1 from - hints [pelorin_portfolio_kpis_updated,pelorin_project_changed]"_s,
               u"subscribe mac-7 mac-8 project:p1 from - hints [live_traffic]"_s,
               u"subscribe mac-9 mac-10 project:p2 from - hints [live_traffic]"_s}));
    // Gives p1 a stored cursor, so that the check after dropping the stream proves it was removed.
    EXPECT_EQ(s(subscribed(u"mac-7"_s, u"mac-8"_s, p1, u"fresh"_s, at(u"g"_s, 3))), lines({u"reload project:p1"_s}));

    // Dropping a stream releases it and forgets its cursor; a new one is subscribed at once.
    EXPECT_EQ(s.streams({user, p2, p3}), lines({u"unsubscribe mac-7 mac-release-mac-7"_s,
                                                u"subscribe mac-11 mac-12 project:p3 from - hints [live_traffic]"_s}));
    EXPECT_FALSE(s.subs.cursors().contains(p1));
    EXPECT_EQ(s.streams({user, p2, p3}), QStringList()) << "nothing changed";
}

TEST(RealtimeSubscriptions, IdsAndCursorsCarryAcrossReconnects)
{
    Script s;
    s.streams({p1, p2});
    // With a limit of 1 the first listed stream gets the only place and p2 waits without using
    // ids.
    EXPECT_EQ(s(hello(greeting(1))),
              lines({u"ready"_s, u"subscribe mac-1 mac-2 project:p1 from - hints [live_traffic]"_s}));
    EXPECT_EQ(s(subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"fresh"_s, at(u"g"_s, 10))), lines({u"reload project:p1"_s}));
    EXPECT_EQ(s(change({u"mac-1"_s, p1, at(u"g"_s, 11), 11})),
              lines({u"changed project:p1 [metrics]"_s, u"ack mac-1 g:11"_s}));
    EXPECT_EQ(s.streams({p1, p2}), QStringList()) << "p2 stays over the limit";

    s.subs.resetSocket();
    // A reset clears what belongs to the socket: readiness, heartbeat and subscription entries.
    // The wanted streams, stored cursors and id counter survive, as the next greeting shows.
    EXPECT_FALSE(s.subs.isReady());
    EXPECT_EQ(s.subs.heartbeatMillis(), std::nullopt);
    EXPECT_TRUE(s.subs.entries().isEmpty());
    EXPECT_EQ(s(ping(u"r1"_s, {})), lines({u"fail not_ready"_s}));
    // Even a message that is ignored on a ready link fails before the greeting.
    EXPECT_EQ(s({RealtimeInbound::Ignorable{}}), lines({u"fail not_ready"_s}));

    // The next socket resumes from the stored cursor under new ids; a higher limit admits p2.
    EXPECT_EQ(s(hello(greeting(5))),
              lines({u"ready"_s, u"subscribe mac-3 mac-4 project:p1 from g:11 hints [live_traffic]"_s,
                     u"subscribe mac-5 mac-6 project:p2 from - hints [live_traffic]"_s}));
    EXPECT_EQ(s(subscribed(u"mac-3"_s, u"mac-4"_s, p1, u"resuming"_s, at(u"g"_s, 11))), QStringList());
    EXPECT_EQ(s(change({u"mac-3"_s, p1, at(u"g"_s, 12), 12})),
              lines({u"changed project:p1 [metrics]"_s, u"ack mac-3 g:12"_s}));

    // A lower limit on a later socket leaves p2 waiting.
    s.subs.resetSocket();
    // Although p2 was subscribed on the previous socket it has no claim to a place; list order
    // decides again.
    EXPECT_EQ(s(hello(greeting(1))),
              lines({u"ready"_s, u"subscribe mac-7 mac-8 project:p1 from g:12 hints [live_traffic]"_s}));
}

TEST(RealtimeSubscriptions, Confirmations)
{
    // Yields a script with one unconfirmed subscription, mac-1 with request mac-2, sent without a
    // cursor. It is built anew for each case because a confirmation changes the record.
    const auto ready = [] {
        Script s;
        s.streams({p1});
        s(hello());
        return s;
    };
    struct Case
    {
        const char* name;
        RealtimeInbound message;
        QStringList expected;
    };
    const QString again = u"subscribe mac-3 mac-4 project:p1 from - hints [live_traffic]"_s;
    // A known subscription with the wrong request or stream is a mismatch, while an unknown one is
    // ignored. Fresh and reset need a head to serve as baseline; resuming makes no sense when no
    // cursor was sent, so the stream starts again.
    const Case cases[] = {
        {"another request id",
         subscribed(u"mac-1"_s, u"mac-9"_s, p1, u"fresh"_s, at(u"g"_s, 1)),
         {u"fail subscription_mismatch"_s}},
        {"another stream",
         subscribed(u"mac-1"_s, u"mac-2"_s, p2, u"fresh"_s, at(u"g"_s, 1)),
         {u"fail subscription_mismatch"_s}},
        {"unknown subscription", subscribed(u"mac-7"_s, u"mac-2"_s, p1, u"fresh"_s, at(u"g"_s, 1)), {}},
        {"fresh without head",
         subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"fresh"_s, std::nullopt),
         {u"fail missing_head"_s}},
        {"reset without head",
         subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"reset_required"_s, std::nullopt),
         {u"fail missing_head"_s}},
        {"reset with head",
         subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"reset_required"_s, at(u"g"_s, 1)),
         {u"reload project:p1"_s}},
        {"resuming without a cursor sent",
         subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"resuming"_s, at(u"g"_s, 1)),
         {u"unsubscribe mac-1 mac-release-mac-1"_s, again}},
        {"unknown status",
         subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"mystery"_s, std::nullopt),
         {u"reload project:p1"_s}},
    };
    for (const Case& c : cases) {
        Script s = ready();
        EXPECT_EQ(s(c.message), c.expected) << c.name;
    }

    // Bound twice is a mismatch.
    Script s = ready();
    // Besides preparing the double confirmation, this stores the cursor g:10 that the next socket
    // sends.
    s(subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"fresh"_s, at(u"g"_s, 10)));
    EXPECT_EQ(s(subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"fresh"_s, at(u"g"_s, 10))),
              lines({u"fail subscription_mismatch"_s}));

    // Resuming is accepted only from a head at or past the cursor sent, in its generation.
    s.subs.resetSocket();
    s(hello());
    // The subscription went out from g:10, so a head of 9 is behind what the client already
    // applied. The stored cursor cannot be trusted against it and is dropped.
    EXPECT_EQ(s(subscribed(u"mac-3"_s, u"mac-4"_s, p1, u"resuming"_s, at(u"g"_s, 9))),
              lines({u"unsubscribe mac-3 mac-release-mac-3"_s,
                     u"subscribe mac-5 mac-6 project:p1 from - hints [live_traffic]"_s}));
    EXPECT_FALSE(s.subs.cursors().contains(p1));

    // After an unknown status the stream has no baseline: changes fail, hints still arrive.
    s = ready();
    s(subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"mystery"_s, std::nullopt));
    EXPECT_EQ(s(hint(u"mac-1"_s, p1, u"live_traffic"_s)), lines({u"hint project:p1 live_traffic []"_s}));
    // Watermark 50 would count as ahead if there were a baseline; without one there is nothing to
    // compare and only the pong goes out.
    EXPECT_EQ(s(ping(u"r"_s, {{u"mac-1"_s, at(u"g"_s, 50)}})), lines({u"pong r"_s})) << "its watermarks are ignored";
    EXPECT_EQ(s(change({u"mac-1"_s, p1, at(u"g"_s, 1), 1})), lines({u"fail change_before_baseline"_s}));
    EXPECT_EQ(s(caughtUp(u"mac-1"_s, at(u"g"_s, 1))), lines({u"fail caught_up_before_baseline"_s}));
}

// Covers the ways a server ends a stream or the whole link. A denied or revoked stream leaves the
// wanted list, a reset one is subscribed again, and other errors and draining fail the link.
TEST(RealtimeSubscriptions, RevocationAndServerErrors)
{
    Script s;
    s.streams({p1, p2});
    s(hello());
    // Stores a cursor for p2, so that the checks after the denial can show it is gone.
    s(subscribed(u"mac-3"_s, u"mac-4"_s, p2, u"fresh"_s, at(u"g"_s, 4)));

    // The retry delay is not passed on, because the loss of one stream does not end the link, and
    // no unsubscribe is sent for it.
    EXPECT_EQ(s(error(u"subscription_denied"_s, u"mac-3"_s, 2500)), lines({u"revoked project:p2"_s}));
    EXPECT_EQ(s.subs.streams(), (QList<RealtimeStream>{p1}));
    EXPECT_FALSE(s.subs.cursors().contains(p2));
    EXPECT_FALSE(s.subs.entries().contains(p2));
    EXPECT_EQ(s(error(u"subscription_denied"_s, u"mac-3"_s, 2500)), lines({u"fail subscription_denied after 2500"_s}))
        << "no longer known";
    EXPECT_EQ(s(error(u"subscription_denied"_s, std::nullopt, std::nullopt)), lines({u"fail subscription_denied"_s}));
    EXPECT_EQ(s(error(u"unauthorized"_s, u"mac-1"_s, 100)), lines({u"fail unauthorized after 100"_s}))
        << "another code fails even for a known subscription";

    EXPECT_EQ(s.streams({p1, p2}), lines({u"subscribe mac-5 mac-6 project:p2 from - hints [live_traffic]"_s}))
        << "subscribed again only once the owner lists it again";
    EXPECT_EQ(s({RealtimeInbound::Revoked{{u"mac-5"_s, 10}}}), lines({u"revoked project:p2"_s}));
    // Repeating a revocation is harmless, unlike a repeated denial, which falls through to a link
    // failure once the subscription is unknown.
    EXPECT_EQ(s({RealtimeInbound::Revoked{{u"mac-5"_s, 10}}}), QStringList());

    EXPECT_EQ(s({RealtimeInbound::ResetRequired{{u"mac-1"_s, 10}}}),
              lines({u"unsubscribe mac-1 mac-release-mac-1"_s,
                     u"subscribe mac-7 mac-8 project:p1 from - hints [live_traffic]"_s}));
    EXPECT_EQ(s({RealtimeInbound::Draining{{500}}}), lines({u"fail draining after 500"_s}));
    EXPECT_EQ(s({RealtimeInbound::Draining{{std::nullopt}}}), lines({u"fail draining"_s}));
    EXPECT_EQ(s({RealtimeInbound::Ignorable{}}), QStringList());
}

// Compares server positions with the client's own. The three streams get different heads, 10, 5
// and 7, so that one ping can cover ahead, another generation and level at once.
TEST(RealtimeSubscriptions, PingsWatermarksCaughtUpAndHints)
{
    Script s;
    s.streams({p1, p2, p3});
    s(hello());
    s(subscribed(u"mac-1"_s, u"mac-2"_s, p1, u"fresh"_s, at(u"g"_s, 10)));
    s(subscribed(u"mac-3"_s, u"mac-4"_s, p2, u"fresh"_s, at(u"g"_s, 5)));
    s(subscribed(u"mac-5"_s, u"mac-6"_s, p3, u"fresh"_s, at(u"g"_s, 7)));

    // The restarts come before the pong, which still goes out as the last action.
    EXPECT_EQ(s(ping(u"r1"_s,
                     {
                         {u"mac-1"_s, at(u"g"_s, 11)}, // ahead: from the stored cursor
                         {u"mac-3"_s, at(u"h"_s, 1)},  // another generation: fresh
                         {u"mac-5"_s, at(u"g"_s, 7)},  // level: nothing
                         {u"mac-99"_s, at(u"g"_s, 1)}, // unknown: nothing
                     })),
              lines({u"unsubscribe mac-1 mac-release-mac-1"_s,
                     u"subscribe mac-7 mac-8 project:p1 from g:10 hints [live_traffic]"_s,
                     u"unsubscribe mac-3 mac-release-mac-3"_s,
                     u"subscribe mac-9 mac-10 project:p2 from - hints [live_traffic]"_s, u"pong r1"_s}));
    EXPECT_EQ(s({RealtimeInbound::Pong{{u"r2"_s, QList<RealtimeWatermark>{{u"mac-5"_s, at(u"g"_s, 8)}}}}}),
              lines({u"unsubscribe mac-5 mac-release-mac-5"_s,
                     u"subscribe mac-11 mac-12 project:p3 from g:7 hints [live_traffic]"_s}))
        << "a pong's watermarks count too, and it is not answered";
    // The subscription mac-7 was sent from g:10 and is still unconfirmed, so the generation must
    // be compared with the cursor that was sent.
    EXPECT_EQ(s(ping(u"r3"_s, {{u"mac-7"_s, at(u"h"_s, 1)}})),
              lines({u"unsubscribe mac-7 mac-release-mac-7"_s,
                     u"subscribe mac-13 mac-14 project:p1 from - hints [live_traffic]"_s, u"pong r3"_s}))
        << "another generation starts afresh even before the confirmation";

    // Caught up: level or behind acknowledges what was applied; ahead or another generation starts afresh.
    s(subscribed(u"mac-13"_s, u"mac-14"_s, p1, u"fresh"_s, at(u"g"_s, 20)));
    EXPECT_EQ(s(caughtUp(u"mac-13"_s, at(u"g"_s, 20))), lines({u"ack mac-13 g:20"_s}));
    // The acknowledgement names 20, the client's own position, and not the 19 from the message.
    EXPECT_EQ(s(caughtUp(u"mac-13"_s, at(u"g"_s, 19))), lines({u"ack mac-13 g:20"_s}));
    // Being told it is caught up at 21 while holding 20 means a change was missed, so the stream
    // starts without a cursor. A watermark that is ahead resumes from the stored cursor instead.
    EXPECT_EQ(s(caughtUp(u"mac-13"_s, at(u"g"_s, 21))),
              lines({u"unsubscribe mac-13 mac-release-mac-13"_s,
                     u"subscribe mac-15 mac-16 project:p1 from - hints [live_traffic]"_s}));

    // Hints: only kinds asked for, only under the confirmed binding and stream.
    s(subscribed(u"mac-15"_s, u"mac-16"_s, p1, u"fresh"_s, at(u"g"_s, 21)));
    EXPECT_EQ(s(hint(u"mac-15"_s, p1, u"live_traffic"_s)), lines({u"hint project:p1 live_traffic []"_s}));
    // The server offers this kind, but the client never asked for it, so the hint is dropped
    // without a failure.
    EXPECT_EQ(s(hint(u"mac-15"_s, p1, u"other_kind"_s)), QStringList());
    EXPECT_EQ(s({RealtimeInbound::Hint{{u"mac-15"_s, u"b1"_s, p1, 2, std::nullopt}}}), QStringList());
    // A hint under another binding is treated like a change under one: the subscription is
    // released and replaced.
    EXPECT_EQ(s(hint(u"mac-15"_s, p1, u"live_traffic"_s, u"stale"_s)),
              lines({u"unsubscribe mac-15 mac-release-mac-15"_s,
                     u"subscribe mac-17 mac-18 project:p1 from - hints [live_traffic]"_s}));
    EXPECT_EQ(s(hint(u"mac-17"_s, p1, u"live_traffic"_s)), QStringList()) << "not yet bound";
    // Nine subscribes at two ids each make 18. Releases, pongs and acknowledgements must not
    // advance the counter.
    EXPECT_EQ(s.subs.sequence(), 18);
}
