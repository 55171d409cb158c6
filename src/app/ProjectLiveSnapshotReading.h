#pragma once

#include "client/PelorinMetricEvent.h"
#include "client/PelorinProjectLiveSnapshot.h"
#include "core/CancelToken.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace pelorin {

// The two reads of a project's live data, as the live-data loader sees them. Both may fail with any
// error; a cancelled read ends with Cancelled.
class ProjectLiveSnapshotReading
{
public:
    virtual ~ProjectLiveSnapshotReading() = default;

    // Where the reads go, as log lines name it; empty when unknown.
    virtual QString host() const = 0;

    virtual QCoro::Task<PelorinProjectLiveSnapshot> liveProjectSnapshot(QString projectID, CancelToken token) = 0;
    virtual QCoro::Task<QList<PelorinMetricEvent>> liveProjectMetricEvents(QString projectID, CancelToken token) = 0;
};

} // namespace pelorin
