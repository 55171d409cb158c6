#pragma once

#include "live/RealtimeCursor.h"
#include "live/RealtimeStream.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace pelorin {

// One frame that the client sends. Ids, cursors and hint kinds are chosen by RealtimeSubscriptions;
// the client never sends a hello.
struct RealtimeOutbound
{
    struct Subscribe
    {
        QString requestID;
        QString subscriptionID;
        RealtimeStream stream;
        std::optional<RealtimeCursor> cursor; // where to resume; written only when present
        QStringList hints;                    // hint kinds; written even when empty

        bool operator==(const Subscribe&) const = default;
    };
    struct Unsubscribe
    {
        QString requestID;
        QString subscriptionID; // the subscription to release

        bool operator==(const Unsubscribe&) const = default;
    };
    struct Ack
    {
        QString subscriptionID;
        RealtimeCursor cursor; // changes are applied up to here

        bool operator==(const Ack&) const = default;
    };
    struct Pong
    {
        QString requestID; // the ping being answered

        bool operator==(const Pong&) const = default;
    };

    // The shape in which every outbound message is written; absent fields are left out, never null.
    struct Frame
    {
        qint64 v = 1;
        QString type;
        std::optional<QString> requestID;      // "request_id"
        std::optional<QString> subscriptionID; // "subscription_id"
        std::optional<RealtimeStream> stream;  // "stream"
        std::optional<RealtimeCursor> cursor;  // "cursor"
        std::optional<QStringList> hints;      // "hints"

        QJsonObject toJson() const;
    };

    std::variant<Subscribe, Unsubscribe, Ack, Pong> value;

    bool operator==(const RealtimeOutbound&) const = default;

    Frame frame() const;

    // The frame as compact JSON with sorted keys (UTF-8 text for a WebSocket text message). Equal
    // messages give equal texts; a revision is written as its decimal string. Never throws.
    QByteArray encoded() const;
};

} // namespace pelorin
