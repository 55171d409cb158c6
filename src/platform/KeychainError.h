#pragma once

#include "core/Error.h"

#include <QString>

namespace pelorin {

// A failure of the secret store that keeps the session token.
class KeychainError final : public Error
{
public:
    enum class Kind
    {
        // The store answered with an error: its status code and its own text, if any.
        unexpectedStatus,
        // No secret store runs on this desktop, so nothing can be kept safely.
        unavailable,
    };

    static KeychainError unexpectedStatus(int status, QString systemMessage = {});
    static KeychainError unavailable();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    // The store's own text when it gave one, else "Keychain error <status>."; for an unavailable
    // store, a sentence that says so.
    QString message() const override;
    // The store's text is the desktop's, not the network's.
    QString logDescription() const override { return message(); }

private:
    KeychainError(Kind kind, int status, QString systemMessage)
        : m_kind(kind), m_status(status), m_systemMessage(std::move(systemMessage))
    {}

    Kind m_kind;
    int m_status;
    QString m_systemMessage;
};

} // namespace pelorin
