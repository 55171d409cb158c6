/*
 * Defines an error value with two kinds. The constructor is private, so new errors come from the
 * two factories: a failure keeps the text it is given, while a timeout stores none and has its
 * wording supplied by message().
 */
#pragma once

#include "core/Error.h"

#include <QString>

namespace pelorin {

// The failures the assistant conversation raises itself.
class NimbraChatError final : public Error
{
public:
    enum class Kind
    {
        failed,
        timedOut,
    };

    static NimbraChatError failed(QString message) { return NimbraChatError(Kind::failed, std::move(message)); }
    static NimbraChatError timedOut() { return NimbraChatError(Kind::timedOut, {}); }

    Kind kind() const { return m_kind; }
    QString message() const override;
    // A failed run's message may be the service's own text.
    QString logDescription() const override
    {
        // Chosen from the kind alone, so m_message never reaches the log through here.
        return m_kind == Kind::timedOut ? QStringLiteral("the answer timed out") : QStringLiteral("the answer failed");
    }

    bool operator==(const NimbraChatError& other) const
    {
        return m_kind == other.m_kind && m_message == other.m_message;
    }

private:
    NimbraChatError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

} // namespace pelorin
