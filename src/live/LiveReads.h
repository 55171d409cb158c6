#pragma once

#include "client/PelorinAPIClient.h"
#include "core/CancelToken.h"
#include "live/ActivityFeedPage.h"
#include "live/LiveTrafficBatchResult.h"
#include "live/LiveTrafficRequest.h"
#include "live/NimbraNote.h"
#include "live/PortfolioToday.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

// The live data reads of the service client: live traffic, today's figures, activity and the
// assistant's notes. Each call goes through the client's generic GET or POST and fails as those do;
// a client that goes away mid-call ends it with Cancelled.
namespace pelorin::LiveReads {

// At most this many projects go into one live-traffic request.
constexpr qsizetype liveTrafficBatchSize = 24;

// POSTs "analytics/live/batch" for the projects in chunks of at most 24, one chunk after the
// other, and merges their results and errors (a later answer for a project replaces an earlier
// one). The first failing chunk fails the whole call. No projects: nothing is sent.
QCoro::Task<LiveTrafficBatchResult> liveTraffic(QPointer<PelorinAPIClient> client, QList<QString> projectIDs,
                                                LiveTrafficRequest request, CancelToken token);

// GET "portfolio/today" for the day in the given time zone (its zone-database id, "tz").
QCoro::Task<PortfolioToday> portfolioToday(QPointer<PelorinAPIClient> client, QString timeZoneID, CancelToken token);

// The system's time zone id ("Europe/Berlin"), or "UTC" when the system names none.
QString systemTimeZoneID();

// GET "portfolio/activity" with "limit" and then, for a cursor of at least one character, "after".
QCoro::Task<ActivityFeedPage> activity(QPointer<PelorinAPIClient> client, std::optional<QString> after, int limit,
                                       CancelToken token);

// GET "portfolio/nimbra/notes": the notes this app shows (NimbraNotesPage::shownNotes), in the answer's order.
QCoro::Task<QList<NimbraNote>> nimbraNotes(QPointer<PelorinAPIClient> client, CancelToken token);

} // namespace pelorin::LiveReads
