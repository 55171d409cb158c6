/*
 * Turns the bytes of one realtime frame into a typed message. RealtimeInbound::decode parses the
 * JSON once, checks the envelope and looks the type up in a table, whose function pointers lead to
 * the record decoders. It either returns a complete message or throws, and this code keeps no
 * state of its own between frames. Shape is checked rather than meaning: whether a resume status
 * or a durability makes sense is left to the receiver. A new type needs a record, a case in the
 * variant and a row in the table.
 */
#include "live/RealtimeInbound.h"

#include "live/RealtimeWire.h"
#include "live/RealtimeWireError.h"

#include <QLatin1StringView>

namespace pelorin {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// Wraps a decoded record in its case. The record type is taken from the case's own member, so Ping
// and Pong, which share RealtimePing, still get separate functions and stay distinct.
template <class Case> RealtimeInbound read(const JsonReader& json)
{
    return RealtimeInbound{Case{decltype(Case::record)::decode(json)}};
}

// Takes the reader only to match the table's function pointer type; no key is read, so the rest of
// the object cannot fail the frame.
RealtimeInbound readIgnorable(const JsonReader&)
{
    return RealtimeInbound{RealtimeInbound::Ignorable{}};
}

struct Row
{
    QLatin1StringView type;
    RealtimeInbound (*read)(const JsonReader&);
};

// Every inbound "type", compared exactly and case-sensitively.
const Row rows[] = {
    {QLatin1StringView("hello"), read<RealtimeInbound::Hello>},
    {QLatin1StringView("subscribed"), read<RealtimeInbound::Subscribed>},
    {QLatin1StringView("change"), read<RealtimeInbound::Change>},
    {QLatin1StringView("caught_up"), read<RealtimeInbound::CaughtUp>},
    {QLatin1StringView("hint"), read<RealtimeInbound::Hint>},
    {QLatin1StringView("reset_required"), read<RealtimeInbound::ResetRequired>},
    {QLatin1StringView("subscription_revoked"), read<RealtimeInbound::Revoked>},
    {QLatin1StringView("error"), read<RealtimeInbound::Failure>},
    {QLatin1StringView("ping"), read<RealtimeInbound::Ping>},
    {QLatin1StringView("pong"), read<RealtimeInbound::Pong>},
    {QLatin1StringView("draining"), read<RealtimeInbound::Draining>},
    {QLatin1StringView("unsubscribed"), readIgnorable},
};

} // namespace

RealtimeScopeAdvertisement RealtimeScopeAdvertisement::decode(const JsonReader& json)
{
    return RealtimeScopeAdvertisement{
        json.required<QString>(key("scope")),
        json.required<QString>(key("resume_status")),
        json.optional<QStringList>(key("hints")),
    };
}

RealtimeLimits RealtimeLimits::decode(const JsonReader& json)
{
    return RealtimeLimits{json.required<qint64>(key("max_subscriptions"))};
}

RealtimeHello RealtimeHello::decode(const JsonReader& json)
{
    // The values fill the fields by position, so these lines must follow the struct's declaration
    // order. Swapping protocol and connection_id would still compile, and the two texts would
    // change places unnoticed.
    return RealtimeHello{
        json.required<QString>(key("protocol")),
        json.required<QString>(key("connection_id")),
        json.required<QStringList>(key("capabilities")),
        json.optional<QStringList>(key("required_capabilities")),
        json.required<QList<RealtimeScopeAdvertisement>>(key("scopes")),
        json.required<RealtimeLimits>(key("limits")),
        json.required<qint64>(key("heartbeat_ms")),
    };
}

RealtimeSubscribed RealtimeSubscribed::decode(const JsonReader& json)
{
    return RealtimeSubscribed{
        json.required<QString>(key("request_id")),    json.required<QString>(key("subscription_id")),
        json.required<RealtimeStream>(key("stream")), json.required<QString>(key("authorization_binding")),
        json.required<QString>(key("resume_status")), json.optional<RealtimeCursor>(key("head")),
    };
}

RealtimeChangePayload RealtimeChangePayload::decode(const JsonReader& json)
{
    // Both revisions have the same type, so only their order here keeps the range the right way
    // round. A range that runs backwards is not rejected.
    return RealtimeChangePayload{
        json.required<RealtimeRevision>(key("from_revision")),
        json.required<RealtimeRevision>(key("through_revision")),
        json.required<QStringList>(key("changed_collections")),
    };
}

RealtimeChange RealtimeChange::decode(const JsonReader& json)
{
    return RealtimeChange{
        json.required<QString>(key("subscription_id")),
        json.required<QString>(key("authorization_binding")),
        json.required<QString>(key("durability")),
        json.required<RealtimeStream>(key("stream")),
        json.required<RealtimeCursor>(key("cursor")),
        json.required<qint64>(key("payload_version")),
        json.required<RealtimeChangePayload>(key("payload")),
    };
}

RealtimeSubscriptionCursor RealtimeSubscriptionCursor::decode(const JsonReader& json)
{
    return RealtimeSubscriptionCursor{
        json.required<QString>(key("subscription_id")),
        json.required<RealtimeCursor>(key("cursor")),
    };
}

RealtimeHintPayload RealtimeHintPayload::decode(const JsonReader& json)
{
    return RealtimeHintPayload{
        json.required<QString>(key("kind")),
        json.optional<QStringList>(key("collections")),
    };
}

RealtimeHint RealtimeHint::decode(const JsonReader& json)
{
    // Built without its payload first, because the version just read decides whether the payload
    // is read at all. A version 2 hint whose payload is a plain number decodes; the same payload
    // in version 1 throws.
    RealtimeHint hint{
        json.required<QString>(key("subscription_id")),
        json.required<QString>(key("authorization_binding")),
        json.required<RealtimeStream>(key("stream")),
        json.required<qint64>(key("payload_version")),
        std::nullopt,
    };
    // Payloads of other versions are opaque to this client: not even their shape is checked.
    if (hint.payloadVersion == 1) {
        hint.payload = json.required<RealtimeHintPayload>(key("payload"));
    }
    return hint;
}

RealtimeSubscriptionNotice RealtimeSubscriptionNotice::decode(const JsonReader& json)
{
    return RealtimeSubscriptionNotice{
        json.required<QString>(key("subscription_id")),
        json.optional<qint64>(key("retry_after_ms")),
    };
}

RealtimeFailure RealtimeFailure::decode(const JsonReader& json)
{
    return RealtimeFailure{
        json.required<QString>(key("code")),
        json.required<bool>(key("retryable")),
        json.optional<QString>(key("subscription_id")),
        json.optional<qint64>(key("retry_after_ms")),
    };
}

RealtimeWatermark RealtimeWatermark::decode(const JsonReader& json)
{
    return RealtimeWatermark{
        json.required<QString>(key("subscription_id")),
        json.required<RealtimeCursor>(key("head")),
    };
}

RealtimePing RealtimePing::decode(const JsonReader& json)
{
    return RealtimePing{
        json.required<QString>(key("request_id")),
        json.optional<QList<RealtimeWatermark>>(key("watermarks")),
    };
}

RealtimeDraining RealtimeDraining::decode(const JsonReader& json)
{
    // A frame with only "v" and "type" is enough: the delay then stays empty, which differs from a
    // delay of 0 that was sent.
    return RealtimeDraining{json.optional<qint64>(key("reconnect_after_ms"))};
}

RealtimeInbound::Envelope RealtimeInbound::Envelope::decode(const JsonReader& json)
{
    return Envelope{json.required<qint64>(key("v")), json.required<QString>(key("type"))};
}

RealtimeInbound RealtimeInbound::decode(const QByteArray& bytes)
{
    const JsonReader json = JsonReader::fromBody(bytes);
    // Both envelope keys are read before the version is compared, so {"v":2} alone fails with a
    // DecodeError for the missing type, whereas {"v":2,"type":"x"} gives "unsupported_version".
    const Envelope envelope = Envelope::decode(json);
    if (envelope.v != RealtimeWire::version) {
        throw RealtimeWireError(QString(RealtimeWireError::unsupportedVersion));
    }
    // The types in the table are distinct, so at most one row matches and the order of the rows
    // does not matter.
    for (const Row& row : rows) {
        if (envelope.type == row.type) {
            // The record ignores the envelope's keys, so it reads the same object.
            return row.read(json);
        }
    }
    // An unlisted type fails the frame instead of being skipped, so even "unsubscribed", of which
    // nothing is used, needs its row.
    throw RealtimeWireError(QString(RealtimeWireError::unknownType));
}

} // namespace pelorin
