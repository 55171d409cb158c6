#pragma once

#include "core/BuildConfig.h"
#include "platform/TokenStore.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace pelorin {

// Keeps the session token as one item of the desktop's secret store (Secret Service or KWallet),
// named by `service` and `account`. Never falls back to a plain file: with no secret store running,
// reading gives no token and saving or deleting fails with KeychainError::unavailable.
// The operations are asynchronous because the secret store answers over D-Bus; they run on the
// main thread and copy what they need, so the record may go away while they run.
struct KeychainStore final : TokenStore
{
    QString service = QString::fromLatin1(build::appID);
    QString account = QStringLiteral("api-token");

    bool operator==(const KeychainStore& other) const { return service == other.service && account == other.account; }

    // The stored token, or nothing when there is no item (or no secret store, or data that is not
    // UTF-8). Throws KeychainError for any other failure.
    QCoro::Task<std::optional<QString>> readToken() const override;
    // Stores the UTF-8 bytes of `token` as given, adding the item or replacing its data.
    QCoro::Task<void> saveToken(QString token) const override;
    // Removes the item; a missing item counts as success.
    QCoro::Task<void> deleteToken() const override;
};

} // namespace pelorin
