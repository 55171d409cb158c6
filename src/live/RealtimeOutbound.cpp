/*
 * Turns one outbound message into the bytes of a text frame. encoded() calls frame(), which maps
 * the variant's current alternative onto the shared Frame shape, and then toJson(), which writes
 * the members that are set.
 */
#include "live/RealtimeOutbound.h"

#include "core/JsonReader.h"
#include "core/Overloaded.h"

#include <QJsonArray>

namespace pelorin {

QJsonObject RealtimeOutbound::Frame::toJson() const
{
    // QJsonObject keeps its keys sorted, which fixes the key order of the written text.
    QJsonObject object{{QStringLiteral("v"), v}, {QStringLiteral("type"), type}};
    if (requestID) {
        object.insert(QStringLiteral("request_id"), *requestID);
    }
    if (subscriptionID) {
        object.insert(QStringLiteral("subscription_id"), *subscriptionID);
    }
    if (stream) {
        object.insert(QStringLiteral("stream"), stream->toJson());
    }
    if (cursor) {
        object.insert(QStringLiteral("cursor"), cursor->toJson());
    }
    // The test is on the optional, not on the list, so a Subscribe without hint kinds still writes
    // "hints": [].
    if (hints) {
        object.insert(QStringLiteral("hints"), QJsonArray::fromStringList(*hints));
    }
    return object;
}

RealtimeOutbound::Frame RealtimeOutbound::frame() const
{
    return std::visit(
        Overloaded{
            [](const Subscribe& m) {
                return Frame{1,      QStringLiteral("subscribe"), m.requestID, m.subscriptionID, m.stream, m.cursor,
                             m.hints};
            },
            [](const Unsubscribe& m) {
                // Members left off the end keep their empty default, so toJson() omits them.
                return Frame{1, QStringLiteral("unsubscribe"), m.requestID, m.subscriptionID};
            },
            [](const Ack& m) {
                // The members are filled by position: the two nullopts skip request id and stream
                // so that the cursor lands in its own place.
                return Frame{1, QStringLiteral("ack"), std::nullopt, m.subscriptionID, std::nullopt, m.cursor};
            },
            [](const Pong& m) {
                return Frame{1, QStringLiteral("pong"), m.requestID};
            },
        },
        value);
}

QByteArray RealtimeOutbound::encoded() const
{
    return compactJson(frame().toJson());
}

} // namespace pelorin
