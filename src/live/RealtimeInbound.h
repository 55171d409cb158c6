#pragma once

#include "core/JsonReader.h"
#include "live/RealtimeCursor.h"
#include "live/RealtimeRevision.h"
#include "live/RealtimeStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace pelorin {

// The records that inbound realtime messages carry. Each reads one JSON object with the keys named
// beside its fields, matched exactly; other keys are ignored, so the service may add keys freely.
// A required key that is missing, null or mistyped fails the whole frame with a DecodeError; an
// optional one that is missing or null leaves its field empty. All durations are whole milliseconds.
// Which values the client acts on is RealtimeSubscriptions' business: the wire takes any text.

// One scope that the greeting offers.
struct RealtimeScopeAdvertisement
{
    QString scope;                    // "scope"
    QString resumeStatus;             // "resume_status"
    std::optional<QStringList> hints; // "hints": the hint kinds the scope can send

    bool operator==(const RealtimeScopeAdvertisement&) const = default;
    static RealtimeScopeAdvertisement decode(const JsonReader& json);
};

struct RealtimeLimits
{
    qint64 maxSubscriptions = 0; // "max_subscriptions"

    bool operator==(const RealtimeLimits&) const = default;
    static RealtimeLimits decode(const JsonReader& json);
};

// The service's greeting.
struct RealtimeHello
{
    QString protocol;                                // "protocol"
    QString connectionID;                            // "connection_id"
    QStringList capabilities;                        // "capabilities"
    std::optional<QStringList> requiredCapabilities; // "required_capabilities"
    QList<RealtimeScopeAdvertisement> scopes;        // "scopes"
    RealtimeLimits limits;                           // "limits"
    qint64 heartbeatMS = 0;                          // "heartbeat_ms"

    bool operator==(const RealtimeHello&) const = default;
    static RealtimeHello decode(const JsonReader& json);
};

// The service's answer to a subscribe frame.
struct RealtimeSubscribed
{
    QString requestID;                  // "request_id"
    QString subscriptionID;             // "subscription_id"
    RealtimeStream stream;              // "stream"
    QString authorizationBinding;       // "authorization_binding"
    QString resumeStatus;               // "resume_status"
    std::optional<RealtimeCursor> head; // "head"

    bool operator==(const RealtimeSubscribed&) const = default;
    static RealtimeSubscribed decode(const JsonReader& json);
};

// The revisions a change covers and the collections it touched.
struct RealtimeChangePayload
{
    RealtimeRevision fromRevision;    // "from_revision"
    RealtimeRevision throughRevision; // "through_revision"
    QStringList changedCollections;   // "changed_collections"

    bool operator==(const RealtimeChangePayload&) const = default;
    static RealtimeChangePayload decode(const JsonReader& json);
};

// One change of a subscribed stream. The payload is required whatever its version says.
struct RealtimeChange
{
    QString subscriptionID;        // "subscription_id"
    QString authorizationBinding;  // "authorization_binding"
    QString durability;            // "durability"
    RealtimeStream stream;         // "stream"
    RealtimeCursor cursor;         // "cursor"
    qint64 payloadVersion = 0;     // "payload_version"
    RealtimeChangePayload payload; // "payload"

    bool operator==(const RealtimeChange&) const = default;
    static RealtimeChange decode(const JsonReader& json);
};

// "caught_up": the position a subscription has caught up to.
struct RealtimeSubscriptionCursor
{
    QString subscriptionID; // "subscription_id"
    RealtimeCursor cursor;  // "cursor"

    bool operator==(const RealtimeSubscriptionCursor&) const = default;
    static RealtimeSubscriptionCursor decode(const JsonReader& json);
};

struct RealtimeHintPayload
{
    QString kind;                           // "kind"
    std::optional<QStringList> collections; // "collections"

    bool operator==(const RealtimeHintPayload&) const = default;
    static RealtimeHintPayload decode(const JsonReader& json);
};

// A notice that moves no cursor. Only payload version 1 is understood: for any other version the
// "payload" key is not read at all, whatever it holds, and payload stays empty.
struct RealtimeHint
{
    QString subscriptionID;                     // "subscription_id"
    QString authorizationBinding;               // "authorization_binding"
    RealtimeStream stream;                      // "stream"
    qint64 payloadVersion = 0;                  // "payload_version"
    std::optional<RealtimeHintPayload> payload; // "payload", required when payloadVersion is 1

    bool operator==(const RealtimeHint&) const = default;
    static RealtimeHint decode(const JsonReader& json);
};

// "reset_required" and "subscription_revoked".
struct RealtimeSubscriptionNotice
{
    QString subscriptionID;             // "subscription_id"
    std::optional<qint64> retryAfterMS; // "retry_after_ms"

    bool operator==(const RealtimeSubscriptionNotice&) const = default;
    static RealtimeSubscriptionNotice decode(const JsonReader& json);
};

// "error".
struct RealtimeFailure
{
    QString code;                          // "code"
    bool retryable = false;                // "retryable"
    std::optional<QString> subscriptionID; // "subscription_id"
    std::optional<qint64> retryAfterMS;    // "retry_after_ms"

    bool operator==(const RealtimeFailure&) const = default;
    static RealtimeFailure decode(const JsonReader& json);
};

// The service's head position of one subscription.
struct RealtimeWatermark
{
    QString subscriptionID; // "subscription_id"
    RealtimeCursor head;    // "head"

    bool operator==(const RealtimeWatermark&) const = default;
    static RealtimeWatermark decode(const JsonReader& json);
};

// "ping" and "pong".
struct RealtimePing
{
    QString requestID;                                  // "request_id"
    std::optional<QList<RealtimeWatermark>> watermarks; // "watermarks"

    bool operator==(const RealtimePing&) const = default;
    static RealtimePing decode(const JsonReader& json);
};

// "draining": reconnect, optionally after a delay.
struct RealtimeDraining
{
    std::optional<qint64> reconnectAfterMS; // "reconnect_after_ms"

    bool operator==(const RealtimeDraining&) const = default;
    static RealtimeDraining decode(const JsonReader& json);
};

// One inbound realtime message: a closed set of cases, one per "type". Two pairs of types share a
// record (ping/pong, reset_required/subscription_revoked); the case keeps them apart.
struct RealtimeInbound
{
    // The first reading of every frame.
    struct Envelope
    {
        qint64 v = 0; // "v", must be 1
        QString type; // "type"

        static Envelope decode(const JsonReader& json);
    };

    struct Hello // "hello"
    {
        RealtimeHello record;
        bool operator==(const Hello&) const = default;
    };
    struct Subscribed // "subscribed"
    {
        RealtimeSubscribed record;
        bool operator==(const Subscribed&) const = default;
    };
    struct Change // "change"
    {
        RealtimeChange record;
        bool operator==(const Change&) const = default;
    };
    struct CaughtUp // "caught_up"
    {
        RealtimeSubscriptionCursor record;
        bool operator==(const CaughtUp&) const = default;
    };
    struct Hint // "hint"
    {
        RealtimeHint record;
        bool operator==(const Hint&) const = default;
    };
    struct ResetRequired // "reset_required"
    {
        RealtimeSubscriptionNotice record;
        bool operator==(const ResetRequired&) const = default;
    };
    struct Revoked // "subscription_revoked"
    {
        RealtimeSubscriptionNotice record;
        bool operator==(const Revoked&) const = default;
    };
    struct Failure // "error"
    {
        RealtimeFailure record;
        bool operator==(const Failure&) const = default;
    };
    struct Ping // "ping"
    {
        RealtimePing record;
        bool operator==(const Ping&) const = default;
    };
    struct Pong // "pong"
    {
        RealtimePing record;
        bool operator==(const Pong&) const = default;
    };
    struct Draining // "draining"
    {
        RealtimeDraining record;
        bool operator==(const Draining&) const = default;
    };
    struct Ignorable // "unsubscribed": nothing beyond the envelope is read
    {
        bool operator==(const Ignorable&) const = default;
    };

    using Message = std::variant<Hello, Subscribed, Change, CaughtUp, Hint, ResetRequired, Revoked, Failure, Ping, Pong,
                                 Draining, Ignorable>;

    Message value;

    bool operator==(const RealtimeInbound&) const = default;

    // Decodes the bytes of one frame (a text frame's UTF-8 or a binary frame's raw bytes).
    // Throws DecodeError when the bytes are not a JSON object or the envelope or the record lacks or
    // mistypes a key; throws RealtimeWireError "unsupported_version" when "v" is not 1 (before the
    // type is looked at), "unknown_type" for an unlisted type (case-sensitive), "revision" for a bad
    // revision string. An "unsubscribed" frame needs nothing beyond the envelope. Both errors derive
    // from Error, and a connection treats them alike.
    static RealtimeInbound decode(const QByteArray& bytes);
};

} // namespace pelorin
