#include "platform/linux/KeychainStore.h"

#include "core/NextTurn.h"
#include "platform/KeychainError.h"
#include "platform/LogCategories.h"
#include "platform/SecretStoreProbe.h"

#include <QStringDecoder>
#include <coroutine>
#include <memory>
#include <qt6keychain/keychain.h>

namespace pelorin {

namespace {

struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

struct JobState
{
    std::coroutine_handle<> handle;
    JobOutcome outcome;
};

// Starts a keyring job and resumes once it has finished. The outcome is copied out when the job
// reports it, so the job may delete itself (autoDelete) before the coroutine runs again; the
// resumption is posted so that it never runs inside the keyring library's own callback.
class JobAwaiter
{
public:
    explicit JobAwaiter(QKeychain::Job* job) : m_job(job), m_state(std::make_shared<JobState>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        std::shared_ptr<JobState> state = m_state;
        QObject::connect(m_job, &QKeychain::Job::finished, m_job, [state](QKeychain::Job* job) {
            state->outcome.error = job->error();
            state->outcome.errorString = job->errorString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) {
                state->outcome.data = read->binaryData();
            }
            resumeOnNextTurn(state->handle);
        });
        m_job->start();
    }
    JobOutcome await_resume() const { return m_state->outcome; }

private:
    QKeychain::Job* m_job;
    std::shared_ptr<JobState> m_state;
};

// Every job: the item is named by service and key, and the library must never keep the secret in a
// plain settings file when no secret store answers.
template <class Job> Job* makeJob(const QString& service, const QString& account)
{
    auto* job = new Job(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Every outcome is logged, never the token: the store's answer and what came of it.
[[noreturn]] void fail(const char* operation, const KeychainError& error)
{
    qCWarning(lcPlatform, "keyring: %s the token failed: %s", operation, qUtf8Printable(error.message()));
    throw error;
}

} // namespace

std::unique_ptr<TokenStore> TokenStore::createSystem()
{
    return std::make_unique<KeychainStore>();
}

// The three operations copy the record's fields before their first suspension and never touch
// `this` afterwards.

QCoro::Task<std::optional<QString>> KeychainStore::readToken() const
{
    JobAwaiter awaiter(makeJob<QKeychain::ReadPasswordJob>(service, account));
    const JobOutcome outcome = co_await awaiter;
    if (outcome.error == QKeychain::NoError) {
        std::optional<QString> token = strictUtf8(outcome.data);
        if (token) {
            qCInfo(lcPlatform, "keyring: token read");
        } else {
            qCWarning(lcPlatform, "keyring: the stored token is not UTF-8; read as no token");
        }
        co_return token;
    }
    if (outcome.error == QKeychain::EntryNotFound) {
        qCInfo(lcPlatform, "keyring: no token stored");
        co_return std::nullopt;
    }
    const bool available = co_await SecretStoreProbe::isAvailable();
    if (!available) {
        qCWarning(lcPlatform, "keyring: no secret store runs; read as no token");
        co_return std::nullopt;
    }
    fail("reading", KeychainError::unexpectedStatus(outcome.error, outcome.errorString));
}

QCoro::Task<void> KeychainStore::saveToken(QString token) const
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setTextData(token);
    JobAwaiter awaiter(job);
    const JobOutcome outcome = co_await awaiter;
    if (outcome.error == QKeychain::NoError) {
        qCInfo(lcPlatform, "keyring: token saved");
        co_return;
    }
    const bool available = co_await SecretStoreProbe::isAvailable();
    if (!available) {
        fail("saving", KeychainError::unavailable());
    }
    fail("saving", KeychainError::unexpectedStatus(outcome.error, outcome.errorString));
}

QCoro::Task<void> KeychainStore::deleteToken() const
{
    JobAwaiter awaiter(makeJob<QKeychain::DeletePasswordJob>(service, account));
    const JobOutcome outcome = co_await awaiter;
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound) {
        if (outcome.error == QKeychain::NoError) {
            qCInfo(lcPlatform, "keyring: token deleted");
        } else {
            qCInfo(lcPlatform, "keyring: no token to delete");
        }
        co_return;
    }
    const bool available = co_await SecretStoreProbe::isAvailable();
    if (!available) {
        fail("deleting", KeychainError::unavailable());
    }
    fail("deleting", KeychainError::unexpectedStatus(outcome.error, outcome.errorString));
}

} // namespace pelorin
