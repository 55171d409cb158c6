#pragma once

#include "core/Error.h"

#include <QLatin1StringView>
#include <QString>

namespace pelorin {

// A realtime frame that is valid JSON but not acceptable to this client. Malformed JSON, missing
// keys and mistyped values are the JSON reader's DecodeError instead; the two stay distinct.
// The reasons are codes for the log, never shown to the user.
class RealtimeWireError final : public Error
{
public:
    // The envelope's "v" is not 1 (judged before the type).
    static constexpr QLatin1StringView unsupportedVersion{"unsupported_version"};
    // The envelope's "type" names no known message (exact, case-sensitive).
    static constexpr QLatin1StringView unknownType{"unknown_type"};
    // A revision string is not the shortest decimal text of an unsigned 64-bit number.
    static constexpr QLatin1StringView revision{"revision"};

    explicit RealtimeWireError(QString reason) : m_reason(std::move(reason)) {}

    const QString& reason() const { return m_reason; }
    QString message() const override;
    // The reason is one of the constants above.
    QString logDescription() const override { return message(); }

    bool operator==(const RealtimeWireError& other) const { return m_reason == other.m_reason; }

private:
    QString m_reason;
};

} // namespace pelorin
