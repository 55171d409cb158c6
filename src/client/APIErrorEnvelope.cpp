/*
 * Reads the service's error body and picks one text from it. A body that fails to decode gives no
 * envelope; an envelope without readable text gives an empty message.
 */
#include "client/APIErrorEnvelope.h"

namespace pelorin {

APIErrorEnvelope APIErrorEnvelope::decode(const JsonReader& reader)
{
    return APIErrorEnvelope{
        reader.optional<QString>(QStringLiteral("message")),
        reader.optional<QString>(QStringLiteral("detailed_error")),
        reader.optional<QString>(QStringLiteral("id")),
    };
}

std::optional<APIErrorEnvelope> APIErrorEnvelope::fromBody(const QByteArray& body)
{
    try {
        return JsonReader::decodeBody<APIErrorEnvelope>(body);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

QString APIErrorEnvelope::usefulMessage() const
{
    // In order of preference: a blank message and a detailed error of " Quota " give "Quota".
    for (const std::optional<QString>& candidate : {message, detailedError, id}) {
        if (candidate) {
            const QString trimmed = candidate->trimmed();
            if (!trimmed.isEmpty()) {
                return trimmed;
            }
        }
    }
    return {};
}

} // namespace pelorin
