/*
 * Issues the GET requests that fetch a project's live data. The snapshot read and the metric-event
 * read share one coroutine and one path and differ only in the collection names they put in the
 * query, so the event read gets a whole snapshot back and hands on just its events. The client is
 * held through a QPointer, which turns null when the client is destroyed.
 */
#include "app/ProjectLiveDataReads.h"

#include "client/PelorinAPIClient.h"
#include "core/Error.h"

namespace pelorin {

namespace {

// Both reads copy what they need before their first suspension and never touch the reader again.
QCoro::Task<PelorinProjectLiveSnapshot> readSnapshot(QPointer<PelorinAPIClient> client, QString projectID,
                                                     QStringList collections, CancelToken token)
{
    PelorinProjectLiveSnapshot snapshot =
        co_await PelorinAPIClient::require(client, token)
            .get<PelorinProjectLiveSnapshot>(ProjectLiveDataReads::path(),
                                             ProjectLiveDataReads::queryItems(projectID, collections), token);
    // A reply that arrives after the token fired is discarded here, so a cancelled read ends with
    // Cancelled and not with a late snapshot.
    token.throwIfCancelled();
    co_return snapshot;
}

} // namespace

QString ProjectLiveDataReads::host() const
{
    return m_client ? m_client->host() : QString();
}

QString ProjectLiveDataReads::path()
{
    return QStringLiteral("control-tower");
}

const QStringList& ProjectLiveDataReads::liveSnapshotCollections()
{
    static const QStringList collections = {QStringLiteral("metric_snapshots"), QStringLiteral("alerts"),
                                            QStringLiteral("action_queue"), QStringLiteral("experiments"),
                                            QStringLiteral("integrations")};
    return collections;
}

const QStringList& ProjectLiveDataReads::liveMetricEventCollections()
{
    static const QStringList collections = {QStringLiteral("metric_events")};
    return collections;
}

QueryItems ProjectLiveDataReads::queryItems(const QString& projectID, const QStringList& collections)
{
    return {
        {QStringLiteral("project_id"), projectID},
        {QStringLiteral("collections"), collections.join(QLatin1Char(','))},
    };
}

QCoro::Task<PelorinProjectLiveSnapshot> ProjectLiveDataReads::liveProjectSnapshot(QString projectID, CancelToken token)
{
    // Not a coroutine itself: the by-value parameters of readSnapshot carry the weak pointer, id,
    // collections and token into its frame, so the returned task doesn't depend on this call's
    // locals.
    return readSnapshot(m_client, std::move(projectID), liveSnapshotCollections(), std::move(token));
}

QCoro::Task<QList<PelorinMetricEvent>> ProjectLiveDataReads::liveProjectMetricEvents(QString projectID,
                                                                                     CancelToken token)
{
    const PelorinProjectLiveSnapshot snapshot =
        co_await readSnapshot(m_client, std::move(projectID), liveMetricEventCollections(), std::move(token));
    co_return snapshot.metricEvents;
}

} // namespace pelorin
