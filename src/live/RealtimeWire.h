#pragma once

#include <QLatin1StringView>
#include <QSet>
#include <QString>

namespace pelorin {

// Fixed facts of the realtime protocol that both directions and the subscription logic share.
struct RealtimeWire
{
    // The protocol the greeting must name; also the WebSocket subprotocol of the handshake.
    static constexpr QLatin1StringView protocolName{"pelorin.realtime.v1"};
    // The one protocol version of every frame ("v").
    static constexpr qint64 version = 1;

    // What this client supports; a greeting that requires anything else is refused.
    static const QSet<QString>& capabilities();
};

} // namespace pelorin
