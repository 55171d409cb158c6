#pragma once

#include "core/Error.h"

namespace pelorin {

// A failed answer of the service (an HTTP answer, never a failed transfer: that is TransportError).
class PelorinAPIError final : public Error
{
public:
    enum class Kind
    {
        server,
        invalidResponse,
        notAuthenticated,
        forbidden,
        emptyCachedResponse,
        unsafeApprovalURL,
        unsafeAuthorizationResponse,
        missingAuthorizationToken,
    };

    explicit PelorinAPIError(Kind kind) : m_kind(kind) {}
    // An answer whose status has no case of its own; `message` is the service's own text, or empty.
    static PelorinAPIError server(int status, QString message);

    Kind kind() const { return m_kind; }
    // The HTTP status of a `server` error; 0 for the other kinds.
    int status() const { return m_status; }
    const QString& serverMessage() const { return m_serverMessage; }

    QString message() const override;
    QString logDescription() const override;

    bool operator==(const PelorinAPIError& other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status && m_serverMessage == other.m_serverMessage;
    }

private:
    Kind m_kind;
    int m_status = 0;
    QString m_serverMessage;
};

} // namespace pelorin
