#pragma once

#include "core/JsonReader.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace pelorin {

// The error body the service may send with a failed answer.
struct APIErrorEnvelope
{
    std::optional<QString> message;
    std::optional<QString> detailedError;
    std::optional<QString> id;

    bool operator==(const APIErrorEnvelope&) const = default;

    static APIErrorEnvelope decode(const JsonReader& reader);
    // Nothing when the body is not such an object (not JSON, not an object, a key of another type).
    static std::optional<APIErrorEnvelope> fromBody(const QByteArray& body);

    // The first of message, detailed error and id that is not empty once trimmed; else empty.
    QString usefulMessage() const;
};

} // namespace pelorin
