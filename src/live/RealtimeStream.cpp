/*
 * Orders streams and converts them from and to their JSON object.
 */
#include "live/RealtimeStream.h"

namespace pelorin {

bool RealtimeStream::operator<(const RealtimeStream& other) const
{
    // The id decides only between equal scopes: ("a", "9") sorts before ("b", "1"). Equal streams
    // compare false both ways, as an ordered map needs.
    if (scope != other.scope) {
        return scope < other.scope;
    }
    return id < other.id;
}

RealtimeStream RealtimeStream::decode(const JsonReader& json)
{
    return RealtimeStream{json.required<QString>(QStringLiteral("scope")),
                          json.required<QString>(QStringLiteral("id"))};
}

QJsonObject RealtimeStream::toJson() const
{
    return QJsonObject{{QStringLiteral("scope"), scope}, {QStringLiteral("id"), id}};
}

} // namespace pelorin
