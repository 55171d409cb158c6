#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace pelorin {

// Where the session token lives between runs. The app's store is the desktop's secret store
// (createSystem); tests hand in one they can hold or make fail. Every operation runs on the main
// thread and may take long (the secret store can wait on an unlock prompt).
class TokenStore
{
public:
    virtual ~TokenStore() = default;

    // The desktop's secret store, keeping the token as the app's one item there.
    static std::unique_ptr<TokenStore> createSystem();

    // The stored token, or nothing when none is stored. Throws the store's error on a failure.
    virtual QCoro::Task<std::optional<QString>> readToken() const = 0;
    // Stores `token` as given, replacing any earlier one. Throws the store's error on a failure.
    virtual QCoro::Task<void> saveToken(QString token) const = 0;
    // Removes the token; removing what is not there is no failure.
    virtual QCoro::Task<void> deleteToken() const = 0;
};

} // namespace pelorin
