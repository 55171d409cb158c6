/*
 * Converts a cursor to and from a JSON object with the same two keys, leaving the form of the
 * revision to RealtimeRevision.
 */
#include "live/RealtimeCursor.h"

namespace pelorin {

RealtimeCursor RealtimeCursor::decode(const JsonReader& json)
{
    return RealtimeCursor{json.required<QString>(QStringLiteral("generation")),
                          json.required<RealtimeRevision>(QStringLiteral("revision"))};
}

QJsonObject RealtimeCursor::toJson() const
{
    return QJsonObject{{QStringLiteral("generation"), generation}, {QStringLiteral("revision"), revision.toJson()}};
}

} // namespace pelorin
