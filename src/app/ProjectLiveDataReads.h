#pragma once

#include "app/ProjectLiveSnapshotReading.h"
#include "client/QueryItem.h"

#include <QPointer>
#include <QStringList>

namespace pelorin {

class PelorinAPIClient;

// The service client's reads of a project's live data: GET "control-tower" under the app API with
// the project id and the collections wanted, through the client's authenticated, conditional GET.
// When the client is gone before a read starts, the read ends with Cancelled.
class ProjectLiveDataReads final : public ProjectLiveSnapshotReading
{
public:
    explicit ProjectLiveDataReads(PelorinAPIClient* client) : m_client(client) {}

    QString host() const override;

    QCoro::Task<PelorinProjectLiveSnapshot> liveProjectSnapshot(QString projectID, CancelToken token) override;
    // The snapshot read with only the metric events, whose events are the result.
    QCoro::Task<QList<PelorinMetricEvent>> liveProjectMetricEvents(QString projectID, CancelToken token) override;

    static QString path();
    // "metric_snapshots", "alerts", "action_queue", "experiments", "integrations"
    static const QStringList& liveSnapshotCollections();
    // "metric_events"
    static const QStringList& liveMetricEventCollections();
    // "project_id", then "collections" joined with "," in list order.
    static QueryItems queryItems(const QString& projectID, const QStringList& collections);

private:
    QPointer<PelorinAPIClient> m_client;
};

} // namespace pelorin
