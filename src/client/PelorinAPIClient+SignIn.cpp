// The browser sign-in calls of the service client.
#include "client/PelorinAPIClient.h"
#include "core/Clock.h"
#include "core/Sleep.h"

#include <QPointer>
#include <algorithm>
#include <chrono>

namespace pelorin {

namespace {

const QString startPath = QStringLiteral("users/login/qr/start");
const QString statusPath = QStringLiteral("users/login/qr/status");

// Only the status word is read from the body; the session token of an approved request comes from
// a header.
struct DeviceAuthorizationStatus
{
    QString status;

    static DeviceAuthorizationStatus decode(const JsonReader& reader)
    {
        return DeviceAuthorizationStatus{reader.required<QString>(QStringLiteral("status"))};
    }
};

// Adds the type of the JSON body, which makeRequest() leaves to its callers.
QNetworkRequest deviceAuthorizationRequest(QNetworkRequest request)
{
    request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    return request;
}

} // namespace

// The origin is judged before the status, so an error body from another origin never supplies the
// message of a server error.
void PelorinAPIClient::checkSignInAnswer(const HttpAnswer& answer) const
{
    if (!answer.url.isValid()) {
        throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
    }
    if (!m_urlBuilder.isSameOrigin(answer.url)) {
        throw PelorinAPIError(PelorinAPIError::Kind::unsafeAuthorizationResponse);
    }
    if (answer.status < 200 || answer.status > 299) {
        throw serverError(answer.status, answer.body);
    }
}

QCoro::Task<DeviceAuthorizationChallenge> PelorinAPIClient::startDeviceAuthorization(CancelToken token)
{
    const QNetworkRequest request = deviceAuthorizationRequest(makeRequest(m_urlBuilder.apiV4URL(startPath), false));
    // The client can be destroyed while the transfer is awaited. This guard lives in the
    // coroutine's own frame and is tested before any member is used again.
    QPointer<PelorinAPIClient> self(this);
    const HttpAnswer answer = co_await transfer(request, QByteArrayLiteral("POST"), QByteArrayLiteral("{}"),
                                                RedirectRule::refuseOtherOrigin, token);
    if (!self) {
        throw Cancelled();
    }
    checkSignInAnswer(answer);
    const DeviceAuthorizationChallenge challenge = decodeAnswer<DeviceAuthorizationChallenge>(answer.body);
    // This URL comes from the answer's body, so the origin check on the answer itself does not
    // cover it.
    if (!m_urlBuilder.isSameOrigin(challenge.approvalURL)) {
        throw PelorinAPIError(PelorinAPIError::Kind::unsafeApprovalURL);
    }
    co_return challenge;
}

QCoro::Task<DeviceAuthorizationPollResult>
PelorinAPIClient::pollDeviceAuthorization(DeviceAuthorizationChallenge challenge, CancelToken token)
{
    const QNetworkRequest request = deviceAuthorizationRequest(makeRequest(m_urlBuilder.apiV4URL(statusPath), false));
    QJsonObject body;
    body.insert(QStringLiteral("device_id"), challenge.deviceID);
    body.insert(QStringLiteral("poll_token"), challenge.pollToken);

    QPointer<PelorinAPIClient> self(this);
    const HttpAnswer answer = co_await transfer(request, QByteArrayLiteral("POST"), compactJson(body),
                                                RedirectRule::refuseOtherOrigin, token);
    if (!self) {
        throw Cancelled();
    }
    checkSignInAnswer(answer);
    const QString status = decodeAnswer<DeviceAuthorizationStatus>(answer.body).status;
    if (status == QLatin1StringView("pending")) {
        co_return DeviceAuthorizationPending{};
    }
    if (status == QLatin1StringView("approved")) {
        const std::optional<QByteArray> header = answer.header(QByteArrayLiteral("Token"));
        // A missing header and one of only blanks both end up empty, and so count as no token.
        const QString sessionToken = header ? QString::fromUtf8(*header).trimmed() : QString();
        if (sessionToken.isEmpty()) {
            throw PelorinAPIError(PelorinAPIError::Kind::missingAuthorizationToken);
        }
        co_return DeviceAuthorizationApproved{sessionToken};
    }
    if (status == QLatin1StringView("expired")) {
        co_return DeviceAuthorizationExpired{};
    }
    if (status == QLatin1StringView("consumed")) {
        co_return DeviceAuthorizationConsumed{};
    }
    // The comparison is exact, so "Approved" or an unknown word ends here. Failing, rather than
    // reporting pending, also ends the loop in waitForDeviceAuthorization().
    throw PelorinAPIError(PelorinAPIError::Kind::invalidResponse);
}

QCoro::Task<DeviceAuthorizationPollResult>
PelorinAPIClient::waitForDeviceAuthorization(DeviceAuthorizationChallenge challenge, const Clock& clock,
                                             TimerSource& timers, CancelToken token)
{
    // An interval of 0 or below gives 1000 ms, while 5000 stays 5000.
    const std::chrono::milliseconds gap{std::max<qint64>(1000, challenge.pollIntervalMilliseconds)};
    QPointer<PelorinAPIClient> self(this);
    // The clock is read once per round, before the gap. A challenge already expired on entry ends
    // without a sleep or a poll.
    while (clock.nowMilliseconds() < challenge.expiresAt) {
        auto sleep = sleepFor(timers, gap, token);
        co_await sleep;
        // The client may have gone during the sleep, so the poll is reached through the guard and
        // not through `this`.
        auto poll = require(self, token).pollDeviceAuthorization(challenge, token);
        DeviceAuthorizationPollResult result = co_await poll;
        // Checked again before the result is used: if the token fired during the poll, even an
        // approved result is dropped and the call ends with Cancelled.
        require(self, token);
        if (!std::holds_alternative<DeviceAuthorizationPending>(result)) {
            co_return result;
        }
    }
    co_return DeviceAuthorizationExpired{};
}

} // namespace pelorin
