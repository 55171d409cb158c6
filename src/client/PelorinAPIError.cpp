/*
 * Turns a failed answer into two texts chosen by its kind: message() gives whole sentences and may
 * pass on the service's own words, while logDescription() gives short phrases that leave those
 * words out. The factory server() fills in the status and text that the server cases draw on.
 */
#include "client/PelorinAPIError.h"

namespace pelorin {

PelorinAPIError PelorinAPIError::server(int status, QString message)
{
    // The constructor sets the kind alone, leaving status 0 and an empty text, so both are filled
    // in before the error is returned.
    PelorinAPIError error(Kind::server);
    error.m_status = status;
    error.m_serverMessage = std::move(message);
    return error;
}

QString PelorinAPIError::message() const
{
    switch (m_kind) {
    case Kind::server:
        if (!m_serverMessage.isEmpty()) {
            return m_serverMessage;
        }
        // Used when the service sent no text of its own: status 502 gives "Pelorin returned HTTP
        // 502."
        return QStringLiteral("Pelorin returned HTTP %1.").arg(m_status);
    case Kind::invalidResponse:
        return QStringLiteral("Pelorin returned an invalid response.");
    case Kind::notAuthenticated:
        return QStringLiteral("Your Pelorin session is missing, expired, or invalid. Sign in again.");
    case Kind::forbidden:
        return QStringLiteral("This account cannot read the requested Pelorin projects.");
    case Kind::emptyCachedResponse:
        return QStringLiteral("Pelorin returned an empty cached response.");
    case Kind::unsafeApprovalURL:
        return QStringLiteral("Pelorin returned a sign-in link for a different deployment.");
    case Kind::unsafeAuthorizationResponse:
        return QStringLiteral("The sign-in request was redirected to a different deployment.");
    case Kind::missingAuthorizationToken:
        return QStringLiteral("Pelorin approved the sign-in but did not return a session.");
    }
    return {};
}

QString PelorinAPIError::logDescription() const
{
    switch (m_kind) {
    case Kind::server:
        return QStringLiteral("HTTP %1").arg(m_status);
    case Kind::invalidResponse:
        return QStringLiteral("an invalid response");
    case Kind::notAuthenticated:
        // Written out because this kind carries no status of its own; m_status would print "HTTP
        // 0".
        return QStringLiteral("HTTP 401");
    case Kind::forbidden:
        return QStringLiteral("HTTP 403");
    case Kind::emptyCachedResponse:
        return QStringLiteral("an empty cached response");
    case Kind::unsafeApprovalURL:
        return QStringLiteral("a sign-in link for another deployment");
    case Kind::unsafeAuthorizationResponse:
        return QStringLiteral("a redirect to another deployment");
    case Kind::missingAuthorizationToken:
        return QStringLiteral("an approval without a session");
    }
    // A kind without a case above ends here with a null text, so a new Kind needs a case in both
    // switches.
    return {};
}

} // namespace pelorin
