#pragma once

#include "live/RealtimeAction.h"
#include "live/RealtimeCursor.h"
#include "live/RealtimeInbound.h"
#include "live/RealtimeStream.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>

namespace pelorin {

// The protocol logic of the realtime link, apart from all I/O and time: which greeting is accepted,
// which desired streams are subscribed with which hints and resume cursors, how each stream's cursor
// moves with changes, and when a stream is subscribed again. A value owned by the connection and
// changed in place; main thread only.
//
// Each input gives the actions to carry out, in order. A Fail action ends the list: the connection
// closes and retries. An input that fails leaves the record exactly as it was before it.
//
// Per socket: after construction and after resetSocket() the record is not ready and only records
// the desired streams; an accepted hello makes it ready and subscribes them. Stored resume cursors,
// the last greeting's scopes and limit, and the id counter survive resetSocket(), so the next socket
// resumes every stream from where it stopped, under new ids.
//
// How a connection drives it:
//   - at each connect, setStreams(desired) (its actions are empty: the record is not ready yet);
//   - when the owner changes its streams, setStreams(desired) and carry out the actions at once;
//   - for each decoded frame, receive(message) and carry out the actions in order, stopping at a Fail;
//     then, while heartbeatMillis() is present, restart the silence watchdog with it;
//   - when the socket is torn down, resetSocket().
// Failure reasons come from this record ("not_ready", "unexpected_hello", "unsupported_capability",
// "resume_unavailable", "subscription_mismatch", "missing_head", "change_before_baseline",
// "unsupported_change", "caught_up_before_baseline"), from a draining notice ("draining", with its
// delay) or are the service's own error code (with its delay): service text, so sanitise before logging.
class RealtimeSubscriptions
{
public:
    // One subscription on the current socket.
    struct Entry
    {
        RealtimeStream stream;
        std::optional<QString> subscriptionID;
        std::optional<QString> requestID;      // of the subscribe frame that created it
        std::optional<QString> binding;        // the confirmation's authorization binding; absent until confirmed
        std::optional<RealtimeCursor> covered; // changes are applied up to here
        QStringList hints;                     // the hint kinds requested, sorted

        bool operator==(const Entry&) const = default;

        bool isBound() const { return binding.has_value(); }
        bool hasBaseline() const { return binding.has_value() && covered.has_value(); }
    };

    // wantedHints: the hint kinds wanted per stream scope; requested only where the greeting offers them.
    explicit RealtimeSubscriptions(QMap<QString, QSet<QString>> wantedHints = {});

    bool operator==(const RealtimeSubscriptions&) const = default;

    // The desired streams, in order (later duplicates dropped). While ready, gives the unsubscribe
    // frames for streams that left the first maxSubscriptions() (dropping their stored cursors) and
    // subscribe frames, from stored cursors, for those that joined. While not ready, gives nothing.
    QList<RealtimeAction> setStreams(const QList<RealtimeStream>& streams);

    // One decoded inbound message. Anything but a hello before an accepted greeting fails
    // ("not_ready"); a message for an unknown subscription id gives nothing.
    QList<RealtimeAction> receive(const RealtimeInbound& message);

    // The socket was torn down: forgets the heartbeat, readiness and every subscription entry.
    void resetSocket();

    // Twice the heartbeat that the accepted greeting announced: the silence after which the
    // connection gives up. Absent until a greeting is accepted on the current socket.
    std::optional<qint64> heartbeatMillis() const { return m_heartbeatMillis; }
    bool isReady() const { return m_isReady; }

    const QMap<QString, QSet<QString>>& wantedHints() const { return m_wantedHints; }
    const QList<RealtimeStream>& streams() const { return m_streams; }
    const QMap<RealtimeStream, Entry>& entries() const { return m_entries; }
    // The resume cursor of each stream: survives reconnects.
    const QMap<RealtimeStream, RealtimeCursor>& cursors() const { return m_cursors; }
    const QMap<QString, RealtimeScopeAdvertisement>& scopes() const { return m_scopes; }
    qint64 maxSubscriptions() const { return m_maxSubscriptions; }
    // The last number drawn for an id; never reset.
    qint64 sequence() const { return m_sequence; }

private:
    QList<RealtimeAction> dispatch(const RealtimeInbound& message);
    QList<RealtimeAction> subscribe(const RealtimeStream& stream, bool fresh);
    QList<RealtimeAction> subscribeAgain(const RealtimeStream& stream, bool fresh);
    std::optional<RealtimeStream> stream(const QString& subscriptionID) const;
    QList<RealtimeAction> revoke(const RealtimeStream& stream);
    QList<RealtimeAction> receiveHello(const RealtimeHello& hello);
    QList<RealtimeAction> receiveSubscribed(const RealtimeSubscribed& message);
    QList<RealtimeAction> receiveChange(const RealtimeChange& message);
    QList<RealtimeAction> receiveCaughtUp(const RealtimeSubscriptionCursor& message);
    QList<RealtimeAction> receiveHint(const RealtimeHint& message);
    QList<RealtimeAction> receiveWatermarks(const std::optional<QList<RealtimeWatermark>>& watermarks);
    QString nextID();

    QMap<QString, QSet<QString>> m_wantedHints;
    std::optional<qint64> m_heartbeatMillis;
    bool m_isReady = false;
    QList<RealtimeStream> m_streams;
    QMap<RealtimeStream, Entry> m_entries;
    QMap<RealtimeStream, RealtimeCursor> m_cursors;
    QMap<QString, RealtimeScopeAdvertisement> m_scopes;
    qint64 m_maxSubscriptions = std::numeric_limits<qint64>::max();
    qint64 m_sequence = 0;
};

} // namespace pelorin
