/*
 * Gives each reason for refusing a base URL its fixed user-facing text.
 */
#include "client/URLBuilderError.h"

namespace pelorin {

QString URLBuilderError::message() const
{
    switch (m_kind) {
    case Kind::invalidBaseURL:
        return QStringLiteral("Enter a valid Pelorin URL.");
    case Kind::insecureBaseURL:
        return QStringLiteral("Use HTTPS. HTTP is allowed only for localhost development.");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace pelorin
