#include "live/RealtimeConnection.h"

#include "core/Clock.h"
#include "core/TimerSource.h"
#include "platform/SystemLog.h"

#include <QDateTime>

#include <algorithm>

namespace pelorin {

struct RealtimeConnection::Private
{
    QMap<QString, QSet<QString>> wantedHints;
    RequestMaker makeRequest;
    TimerSource& timers;
    Clock& clock;
    SystemLog& log;
};

QString RealtimeConnection::State::description() const
{
    struct Describe
    {
        QString operator()(const Waiting& waiting) const
        {
            return QStringLiteral("waiting until ") +
                   QDateTime::fromMSecsSinceEpoch(waiting.retryAt, Qt::UTC).toString(Qt::ISODateWithMs);
        }
        QString operator()(const Idle&) const { return QStringLiteral("idle"); }
        QString operator()(const Connecting&) const { return QStringLiteral("connecting"); }
        QString operator()(const Connected&) const { return QStringLiteral("connected"); }
        QString operator()(const Unauthorized&) const { return QStringLiteral("unauthorized"); }
    };
    return std::visit(Describe{}, value);
}

RealtimeConnection::Request RealtimeConnection::Request::fromClientRequest(QNetworkRequest request)
{
    Request result;
    result.request = std::move(request);
    return result;
}

RealtimeConnection::RealtimeConnection(QMap<QString, QSet<QString>> wantedHints, RequestMaker makeRequest,
                                       TimerSource& timers, Clock& clock, SystemLog& log, QObject* parent)
    : QObject(parent), d(new Private{std::move(wantedHints), std::move(makeRequest), timers, clock, log})
{
}

RealtimeConnection::~RealtimeConnection() = default;

void RealtimeConnection::start()
{
    m_running = true;
}

void RealtimeConnection::stop()
{
    m_running = false;
}

void RealtimeConnection::setDesiredStreams(QList<RealtimeStream> streams)
{
    m_desiredStreams = std::move(streams);
}

void RealtimeConnection::reconnectIfIdle()
{
}

std::chrono::milliseconds RealtimeConnection::backoff(qint64 failures)
{
    const qint64 power = std::clamp<qint64>(failures - 1, 0, 5);
    return std::min(std::chrono::milliseconds(1000LL << power), maximumBackoff);
}

QString RealtimeConnection::loggable(const QString& reason)
{
    return reason.left(maximumLoggedReasonLength);
}

} // namespace pelorin
