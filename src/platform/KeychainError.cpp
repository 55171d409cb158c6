/*
 * Builds the two kinds of keyring failure and turns each into a sentence, preferring the store's
 * own text for a status error.
 */
#include "platform/KeychainError.h"

namespace pelorin {

KeychainError KeychainError::unexpectedStatus(int status, QString systemMessage)
{
    return KeychainError(Kind::unexpectedStatus, status, std::move(systemMessage));
}

KeychainError KeychainError::unavailable()
{
    return KeychainError(Kind::unavailable, 0, QString());
}

QString KeychainError::message() const
{
    if (m_kind == Kind::unavailable) {
        return QStringLiteral("This computer's keyring is not available: no Secret Service or KWallet is running, "
                              "so the session token cannot be stored safely.");
    }
    // Text of only whitespace counts as none: status 5 with " " gives "Keychain error 5."; other
    // text is returned untrimmed.
    if (!m_systemMessage.trimmed().isEmpty()) {
        return m_systemMessage;
    }
    return QStringLiteral("Keychain error ") + QString::number(m_status) + QLatin1Char('.');
}

} // namespace pelorin
