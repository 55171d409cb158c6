/*
 * Turns each inbound message into a list of actions while tracking the subscriptions of one link.
 * receive() passes the message to dispatch(), which picks a handler by kind; the handler updates
 * the entries and resume cursors and returns frames to send, events to emit or a Fail. A hello
 * must be accepted first, because it fills the scopes and the limit that subscribe() and
 * setStreams() work from. Handlers find their entry by subscription id, and whenever an entry has
 * a covered cursor, m_cursors holds the same one for that stream.
 */
#include "live/RealtimeSubscriptions.h"

#include "live/RealtimeWire.h"

#include <QLatin1StringView>
#include <algorithm>

namespace pelorin {

namespace {

// Resume statuses, of a greeting's scope and of a confirmation.
constexpr QLatin1StringView available("available");
constexpr QLatin1StringView resuming("resuming");
// Inside subscribe() and subscribeAgain() the bool parameter of the same name hides this constant.
constexpr QLatin1StringView fresh("fresh");
constexpr QLatin1StringView resetRequired("reset_required");

constexpr QLatin1StringView durable("durable");

constexpr QLatin1StringView idPrefix("mac-");
// Puts the request ids of unsubscribe frames apart from the numbered ids: releasing "mac-1" uses
// "mac-release-mac-1" and draws no number.
constexpr QLatin1StringView releasePrefix("mac-release-");

// Reasons of the failures the record finds itself.
constexpr QLatin1StringView notReady("not_ready");
constexpr QLatin1StringView unexpectedHello("unexpected_hello");
constexpr QLatin1StringView unsupportedCapability("unsupported_capability");
constexpr QLatin1StringView resumeUnavailable("resume_unavailable");
constexpr QLatin1StringView subscriptionMismatch("subscription_mismatch");
constexpr QLatin1StringView missingHead("missing_head");
constexpr QLatin1StringView changeBeforeBaseline("change_before_baseline");
constexpr QLatin1StringView unsupportedChange("unsupported_change");
constexpr QLatin1StringView caughtUpBeforeBaseline("caught_up_before_baseline");
constexpr QLatin1StringView draining("draining");

// The list holds the Fail alone, so a handler that returns it drops whatever it had collected.
// isServiceCode is set only where the reason is the service's own error code.
QList<RealtimeAction> fail(QString reason, std::optional<qint64> retryAfterMillis = std::nullopt,
                           bool isServiceCode = false)
{
    return {RealtimeAction{
        RealtimeAction::Fail{RealtimeFailureDetail{std::move(reason), retryAfterMillis, isServiceCode}}}};
}

QList<RealtimeAction> fail(QLatin1StringView reason)
{
    return fail(QString(reason));
}

RealtimeAction send(RealtimeOutbound::Subscribe frame)
{
    return RealtimeAction{RealtimeAction::Send{RealtimeOutbound{std::move(frame)}}};
}

RealtimeAction send(RealtimeOutbound::Unsubscribe frame)
{
    return RealtimeAction{RealtimeAction::Send{RealtimeOutbound{std::move(frame)}}};
}

RealtimeAction send(RealtimeOutbound::Ack frame)
{
    return RealtimeAction{RealtimeAction::Send{RealtimeOutbound{std::move(frame)}}};
}

RealtimeAction send(RealtimeOutbound::Pong frame)
{
    return RealtimeAction{RealtimeAction::Send{RealtimeOutbound{std::move(frame)}}};
}

template <class Event> RealtimeAction emitEvent(Event event)
{
    return RealtimeAction{RealtimeAction::Emit{RealtimeEvent{std::move(event)}}};
}

RealtimeAction release(const QString& subscriptionID)
{
    return send(RealtimeOutbound::Unsubscribe{releasePrefix + subscriptionID, subscriptionID});
}

// Looks at the whole list, so a Fail is found even behind other actions.
bool isFailure(const QList<RealtimeAction>& actions)
{
    return std::any_of(actions.cbegin(), actions.cend(), [](const RealtimeAction& action) {
        return std::holds_alternative<RealtimeAction::Fail>(action.value);
    });
}

// Twice the heartbeat; a heartbeat too large to double stays at the largest value rather than wrapping.
qint64 doubled(qint64 heartbeatMS)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // The bound is max / 2 = 4611686018427387903, whose double still fits; one more returns max.
    return heartbeatMS > max / 2 ? max : heartbeatMS * 2;
}

} // namespace

RealtimeSubscriptions::RealtimeSubscriptions(QMap<QString, QSet<QString>> wantedHints)
    : m_wantedHints(std::move(wantedHints))
{}

// Clearing readiness also lets receiveHello() accept the next greeting, since it refuses one while
// ready. Without entries, late messages for ids of the old socket match nothing.
void RealtimeSubscriptions::resetSocket()
{
    m_heartbeatMillis.reset();
    m_isReady = false;
    m_entries.clear();
}

QString RealtimeSubscriptions::nextID()
{
    ++m_sequence;
    return idPrefix + QString::number(m_sequence);
}

// Searches linearly because the map is keyed by stream, not by id. The result is a copy, so
// callers can pass it to revoke() or subscribeAgain(), which remove or replace the entry it came
// from.
std::optional<RealtimeStream> RealtimeSubscriptions::stream(const QString& subscriptionID) const
{
    for (const Entry& entry : m_entries) {
        if (entry.subscriptionID == subscriptionID) {
            return entry.stream;
        }
    }
    return std::nullopt;
}

// Creates or replaces the stream's entry and gives its subscribe frame. With fresh set, the stored
// cursor is ignored and the service is asked without a resume point. Callers check readiness
// themselves.
QList<RealtimeAction> RealtimeSubscriptions::subscribe(const RealtimeStream& stream, bool fresh)
{
    const auto advertisement = m_scopes.constFind(stream.scope);
    if (advertisement == m_scopes.constEnd() || advertisement->resumeStatus != available) {
        // Stays desired, unsubscribed until a greeting offers the scope.
        m_entries.remove(stream);
        return {};
    }
    const QSet<QString> wanted = m_wantedHints.value(stream.scope);
    QStringList hints;
    // Keeps the kinds both offered and wanted, once each: offered b, a, b with wanted a, b, c
    // gives a, b after sorting. Sorting makes the frame independent of the order in the greeting.
    for (const QString& kind : advertisement->hints.value_or(QStringList{})) {
        if (wanted.contains(kind) && !hints.contains(kind)) {
            hints.append(kind);
        }
    }
    hints.sort();

    // The order of the two draws fixes the numbering: the first subscription is "mac-1" and its
    // request "mac-2".
    const QString subscriptionID = nextID();
    const QString requestID = nextID();
    std::optional<RealtimeCursor> cursor;
    if (!fresh) {
        const auto stored = m_cursors.constFind(stream);
        if (stored != m_cursors.constEnd()) {
            cursor = *stored;
        }
    }
    // The binding starts empty, so the entry counts as unconfirmed although covered may already
    // hold the resume cursor. Replacing the entry retires the old subscription id: messages still
    // arriving for it are ignored.
    m_entries.insert(stream, Entry{stream, subscriptionID, requestID, std::nullopt, cursor, hints});
    return {send(RealtimeOutbound::Subscribe{requestID, subscriptionID, stream, cursor, hints})};
}

QList<RealtimeAction> RealtimeSubscriptions::subscribeAgain(const RealtimeStream& stream, bool fresh)
{
    QList<RealtimeAction> actions;
    const auto entry = m_entries.constFind(stream);
    // The release must be built before subscribe() below overwrites the old id in the entry.
    if (m_isReady && entry != m_entries.constEnd() && entry->subscriptionID) {
        actions.append(release(*entry->subscriptionID));
    }
    // Ignoring the cursor for this one frame is not enough: if the socket dropped before the
    // confirmation, the next greeting would resume from the rejected position.
    if (fresh) {
        m_cursors.remove(stream);
    }
    actions.append(subscribe(stream, fresh));
    return actions;
}

// Sends no unsubscribe frame, as it answers the service's own refusal. Taking the stream out of
// m_streams keeps the next greeting from subscribing it again; a later setStreams() can bring it
// back.
QList<RealtimeAction> RealtimeSubscriptions::revoke(const RealtimeStream& stream)
{
    m_entries.remove(stream);
    m_cursors.remove(stream);
    m_streams.removeAll(stream);
    return {emitEvent(RealtimeEvent::Revoked{stream})};
}

QList<RealtimeAction> RealtimeSubscriptions::setStreams(const QList<RealtimeStream>& streams)
{
    m_streams.clear();
    for (const RealtimeStream& stream : streams) {
        if (!m_streams.contains(stream)) {
            m_streams.append(stream);
        }
    }
    // Earlier streams take precedence: with a limit of 2, the list A, B, C subscribes A and B.
    // Before the first greeting the limit is the largest qint64, so the size decides.
    const QList<RealtimeStream> subscribable =
        m_streams.first(qsizetype(std::min<qint64>(m_maxSubscriptions, m_streams.size())));

    QList<RealtimeAction> actions;
    // Releases come before new subscriptions, so places are freed before they are taken. With a
    // limit of 2, going from A, B to B, C releases A, leaves B untouched and subscribes C.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (subscribable.contains(it.key())) {
            ++it;
            continue;
        }
        if (m_isReady && it->subscriptionID) {
            actions.append(release(*it->subscriptionID));
        }
        // The key must be read before the erase, which invalidates the iterator. A stream that
        // returns later starts without a resume point.
        m_cursors.remove(it.key());
        it = m_entries.erase(it);
    }
    if (m_isReady) {
        for (const RealtimeStream& stream : subscribable) {
            // A stream whose scope was not offered has no entry either; it is tried again here and
            // subscribe() gives nothing.
            if (!m_entries.contains(stream)) {
                actions.append(subscribe(stream, false));
            }
        }
    }
    return actions;
}

QList<RealtimeAction> RealtimeSubscriptions::receive(const RealtimeInbound& message)
{
    // Handlers check before they change anything; keeping a copy (cheap: Qt containers share their
    // data until written) makes "a failing message changes nothing" hold without exception.
    const RealtimeSubscriptions before = *this;
    QList<RealtimeAction> actions = dispatch(message);
    if (isFailure(actions)) {
        *this = before;
    }
    return actions;
}

QList<RealtimeAction> RealtimeSubscriptions::dispatch(const RealtimeInbound& message)
{
    // Handled ahead of the readiness check because a hello is what makes the record ready; a
    // second one is refused in receiveHello().
    if (const auto* hello = std::get_if<RealtimeInbound::Hello>(&message.value)) {
        return receiveHello(hello->record);
    }
    if (!m_isReady) {
        return fail(notReady);
    }
    if (const auto* m = std::get_if<RealtimeInbound::Subscribed>(&message.value)) {
        return receiveSubscribed(m->record);
    }
    if (const auto* m = std::get_if<RealtimeInbound::Change>(&message.value)) {
        return receiveChange(m->record);
    }
    if (const auto* m = std::get_if<RealtimeInbound::CaughtUp>(&message.value)) {
        return receiveCaughtUp(m->record);
    }
    if (const auto* m = std::get_if<RealtimeInbound::Hint>(&message.value)) {
        return receiveHint(m->record);
    }
    if (const auto* m = std::get_if<RealtimeInbound::ResetRequired>(&message.value)) {
        // The notice's retry delay is not used: the stream starts again at once.
        const auto target = stream(m->record.subscriptionID);
        return target ? subscribeAgain(*target, true) : QList<RealtimeAction>{};
    }
    if (const auto* m = std::get_if<RealtimeInbound::Revoked>(&message.value)) {
        const auto target = stream(m->record.subscriptionID);
        return target ? revoke(*target) : QList<RealtimeAction>{};
    }
    if (const auto* m = std::get_if<RealtimeInbound::Failure>(&message.value)) {
        const RealtimeFailure& failure = m->record;
        // A denial that names a known subscription costs only that stream. Any other service
        // error, or a denial for an unknown id, fails the whole connection.
        if (failure.subscriptionID && failure.code == RealtimeFailureDetail::subscriptionDenied) {
            if (const auto target = stream(*failure.subscriptionID)) {
                return revoke(*target);
            }
        }
        return fail(failure.code, failure.retryAfterMS, true);
    }
    if (const auto* m = std::get_if<RealtimeInbound::Ping>(&message.value)) {
        // The pong repeats the ping's request id and follows any resubscriptions that the
        // watermarks call for.
        QList<RealtimeAction> actions = receiveWatermarks(m->record.watermarks);
        actions.append(send(RealtimeOutbound::Pong{m->record.requestID}));
        return actions;
    }
    if (const auto* m = std::get_if<RealtimeInbound::Pong>(&message.value)) {
        return receiveWatermarks(m->record.watermarks);
    }
    if (const auto* m = std::get_if<RealtimeInbound::Draining>(&message.value)) {
        return fail(QString(draining), m->record.reconnectAfterMS);
    }
    return {}; // "unsubscribed"
}

// Checks everything before storing anything, then subscribes the first desired streams up to the
// limit.
QList<RealtimeAction> RealtimeSubscriptions::receiveHello(const RealtimeHello& hello)
{
    if (m_isReady || hello.protocol != RealtimeWire::protocolName) {
        return fail(unexpectedHello);
    }
    const QStringList required = hello.requiredCapabilities.value_or(QStringList{});
    const QSet<QString>& supported = RealtimeWire::capabilities();
    // An absent or empty list passes, since all_of is true for no elements.
    if (!std::all_of(required.cbegin(), required.cend(), [&](const QString& c) { return supported.contains(c); })) {
        return fail(unsupportedCapability);
    }
    const bool resumable = std::any_of(hello.scopes.cbegin(), hello.scopes.cend(),
                                       [](const RealtimeScopeAdvertisement& s) { return s.resumeStatus == available; });
    // One resumable scope is enough; the others are sorted out per stream in subscribe(). A
    // heartbeat below 1 would leave the watchdog without a positive timeout.
    if (!resumable || hello.heartbeatMS < 1) {
        return fail(resumeUnavailable);
    }

    // The scopes of the previous greeting are still here after a reconnect and must not mix with
    // the new ones. If a scope is listed twice, the first advertisement counts.
    m_scopes.clear();
    for (const RealtimeScopeAdvertisement& advertisement : hello.scopes) {
        if (!m_scopes.contains(advertisement.scope)) {
            m_scopes.insert(advertisement.scope, advertisement);
        }
    }
    // A limit of zero or less counts as 1, which also keeps the count for first() from going
    // negative.
    m_maxSubscriptions = std::max<qint64>(hello.limits.maxSubscriptions, 1);
    m_heartbeatMillis = doubled(hello.heartbeatMS);
    m_isReady = true;

    // Ready comes first in the list, ahead of the subscribe frames.
    QList<RealtimeAction> actions{emitEvent(RealtimeEvent::Ready{})};
    const qsizetype count = qsizetype(std::min<qint64>(m_maxSubscriptions, m_streams.size()));
    for (const RealtimeStream& stream : m_streams.first(count)) {
        actions.append(subscribe(stream, false));
    }
    return actions;
}

QList<RealtimeAction> RealtimeSubscriptions::receiveSubscribed(const RealtimeSubscribed& message)
{
    const auto target = stream(message.subscriptionID);
    if (!target) {
        return {};
    }
    // stream() has just found this entry, so the lookup inserts nothing. The reference must not be
    // used after subscribeAgain(), which replaces the entry.
    Entry& entry = m_entries[*target];
    // A confirmation must answer the very request that created the entry, and only once: a second
    // one finds the entry bound and fails.
    if (!entry.requestID || *entry.requestID != message.requestID || message.stream != entry.stream ||
        entry.isBound()) {
        return fail(subscriptionMismatch);
    }
    if (message.resumeStatus == resuming) {
        // The service goes on from the client's cursor, which it must not be behind.
        const bool accepted = entry.covered && message.head && message.head->sameGeneration(*entry.covered) &&
                              message.head->revision >= entry.covered->revision;
        if (!accepted) {
            return subscribeAgain(*target, true);
        }
        entry.binding = message.authorizationBinding;
        return {};
    }
    if (message.resumeStatus == fresh || message.resumeStatus == resetRequired) {
        if (!message.head) {
            return fail(missingHead);
        }
        entry.binding = message.authorizationBinding;
        // The head becomes the baseline from which the next change must continue, and is stored so
        // that a reconnect resumes there.
        entry.covered = message.head;
        m_cursors.insert(*target, *message.head);
        return {emitEvent(RealtimeEvent::Reload{*target})};
    }
    // A status this client does not know: read the stream afresh, but without a baseline its changes
    // cannot be applied until it is subscribed again.
    entry.binding = message.authorizationBinding;
    entry.covered.reset();
    return {emitEvent(RealtimeEvent::Reload{*target})};
}

// The order of the checks matters: a baseline must exist before binding and covered are
// dereferenced, and generations must match before revisions are compared.
QList<RealtimeAction> RealtimeSubscriptions::receiveChange(const RealtimeChange& message)
{
    const auto target = stream(message.subscriptionID);
    if (!target) {
        return {};
    }
    Entry& entry = m_entries[*target];
    if (!entry.hasBaseline()) {
        return fail(changeBeforeBaseline);
    }
    // A different binding or stream means the entry no longer describes what the service sends, so
    // the old cursor is given up too.
    if (message.authorizationBinding != *entry.binding || message.stream != entry.stream) {
        return subscribeAgain(*target, true);
    }
    // The payload's end must equal the cursor's revision, because below the one is compared and
    // the other is stored and acknowledged.
    if (message.durability != durable || message.payloadVersion != 1 ||
        message.payload.throughRevision != message.cursor.revision) {
        return fail(unsupportedChange);
    }
    if (!message.cursor.sameGeneration(*entry.covered)) {
        return subscribeAgain(*target, true);
    }
    const quint64 covered = entry.covered->revision.value;
    const quint64 from = message.payload.fromRevision.value;
    const quint64 through = message.payload.throughRevision.value;
    const QString subscriptionID = entry.subscriptionID.value_or(QString());
    if (through <= covered) {
        // Already applied: confirm again where this subscription stands.
        return {send(RealtimeOutbound::Ack{subscriptionID, *entry.covered})};
    }
    // With covered at 7, a change from 8 to 10 is applied and acknowledged at 10; one from 9 (gap)
    // or from 6 to 9 (overlap) is not. The sum cannot wrap: with covered at the maximum, the test
    // above has already returned.
    if (from == covered + 1) {
        entry.covered = message.cursor;
        m_cursors.insert(*target, message.cursor);
        return {emitEvent(RealtimeEvent::Changed{*target, message.payload.changedCollections}),
                send(RealtimeOutbound::Ack{subscriptionID, message.cursor})};
    }
    // A gap or an overlap: ask again from what was applied.
    return subscribeAgain(*target, false);
}

QList<RealtimeAction> RealtimeSubscriptions::receiveCaughtUp(const RealtimeSubscriptionCursor& message)
{
    const auto target = stream(message.subscriptionID);
    if (!target) {
        return {};
    }
    const Entry& entry = m_entries[*target];
    if (!entry.hasBaseline()) {
        return fail(caughtUpBeforeBaseline);
    }
    // With covered at 12, a caught-up notice at 12 is acknowledged. One at 15 says that all was
    // sent although 13 to 15 were not applied, so the stream starts afresh.
    if (message.cursor.sameGeneration(*entry.covered) && entry.covered->revision >= message.cursor.revision) {
        return {send(RealtimeOutbound::Ack{entry.subscriptionID.value_or(QString()), *entry.covered})};
    }
    return subscribeAgain(*target, true);
}

QList<RealtimeAction> RealtimeSubscriptions::receiveHint(const RealtimeHint& message)
{
    const auto target = stream(message.subscriptionID);
    if (!target) {
        return {};
    }
    const Entry& entry = m_entries[*target];
    // A hint ahead of the confirmation is dropped rather than failed. Only the binding is needed,
    // not a baseline, as hints do not move the cursor.
    if (!entry.isBound()) {
        return {};
    }
    if (message.authorizationBinding != *entry.binding || message.stream != entry.stream) {
        return subscribeAgain(*target, true);
    }
    // Kinds that were not requested are ignored; absent collections are passed on as an empty
    // list.
    if (message.payload && entry.hints.contains(message.payload->kind)) {
        return {emitEvent(
            RealtimeEvent::Hint{*target, message.payload->kind, message.payload->collections.value_or(QStringList{})})};
    }
    return {};
}

QList<RealtimeAction>
RealtimeSubscriptions::receiveWatermarks(const std::optional<QList<RealtimeWatermark>>& watermarks)
{
    QList<RealtimeAction> actions;
    // After a resubscription the old id no longer matches, so a second watermark for it in the
    // same list is skipped.
    for (const RealtimeWatermark& watermark : watermarks.value_or(QList<RealtimeWatermark>{})) {
        const auto target = stream(watermark.subscriptionID);
        if (!target) {
            continue;
        }
        const Entry& entry = m_entries[*target];
        if (!entry.covered) {
            continue;
        }
        if (watermark.head.sameGeneration(*entry.covered)) {
            // While unconfirmed, the pending confirmation will settle the position. Once bound,
            // covered 17 against a head of 20 resumes from 17.
            if (!entry.isBound() || entry.covered->revision >= watermark.head.revision) {
                continue;
            }
            // The service is ahead of what was applied: changes went missing.
            actions.append(subscribeAgain(*target, false));
        } else {
            // Revisions of different generations cannot be compared, so the stored cursor is
            // dropped, even when the confirmation is still pending.
            actions.append(subscribeAgain(*target, true));
        }
    }
    return actions;
}

} // namespace pelorin
