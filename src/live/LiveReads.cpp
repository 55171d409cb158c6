/*
 * Builds the requests for the live data and hands back the decoded answers, keeping no state
 * between calls. The calls to the service share one pattern: `require` yields the client right
 * before sending, and runs again after the wait so that an answer is not passed on once the client
 * is gone. Arguments are taken by value because a coroutine outlives the statement that started
 * it.
 */
#include "live/LiveReads.h"

#include "core/Error.h"
#include "live/LiveTrafficBatchRequest.h"
#include "live/NimbraNotesPage.h"

#include <QTimeZone>

namespace pelorin::LiveReads {

QCoro::Task<LiveTrafficBatchResult> liveTraffic(QPointer<PelorinAPIClient> client, QList<QString> projectIDs,
                                                LiveTrafficRequest request, CancelToken token)
{
    LiveTrafficBatchResult merged;
    // 50 projects make three requests, of 24, 24 and 2; `mid` stops at the end of the list, so the
    // last chunk needs no special case.
    for (qsizetype start = 0; start < projectIDs.size(); start += liveTrafficBatchSize) {
        LiveTrafficBatchRequest body;
        for (const auto& projectID : projectIDs.mid(start, liveTrafficBatchSize)) {
            body.requests.append(LiveTrafficBatchRequest::Item{projectID, request});
        }
        auto answer = co_await PelorinAPIClient::require(client, token)
                          .post<LiveTrafficBatchResult>(QStringLiteral("analytics/live/batch"), body, token);
        // Called for its check alone: the client may have gone away during the wait, and the next
        // round needs it again.
        PelorinAPIClient::require(client, token);
        merged.results.insert(answer.results);
        merged.errors.insert(answer.errors);
    }
    co_return merged;
}

QCoro::Task<PortfolioToday> portfolioToday(QPointer<PelorinAPIClient> client, QString timeZoneID, CancelToken token)
{
    const QueryItems query{{QStringLiteral("tz"), timeZoneID}};
    auto today = co_await PelorinAPIClient::require(client, token)
                     .get<PortfolioToday>(QStringLiteral("portfolio/today"), query, token);
    PelorinAPIClient::require(client, token);
    co_return today;
}

QString systemTimeZoneID()
{
    // The id comes as bytes and may be empty; the fallback keeps the "tz" parameter filled.
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

QCoro::Task<ActivityFeedPage> activity(QPointer<PelorinAPIClient> client, std::optional<QString> after, int limit,
                                       CancelToken token)
{
    QueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
    // An empty cursor is treated like none, so the request starts without a position.
    if (after && !after->isEmpty()) {
        query.append({QStringLiteral("after"), *after});
    }
    auto page = co_await PelorinAPIClient::require(client, token)
                    .get<ActivityFeedPage>(QStringLiteral("portfolio/activity"), query, token);
    PelorinAPIClient::require(client, token);
    co_return page;
}

QCoro::Task<QList<NimbraNote>> nimbraNotes(QPointer<PelorinAPIClient> client, CancelToken token)
{
    auto page = co_await PelorinAPIClient::require(client, token)
                    .get<NimbraNotesPage>(QStringLiteral("portfolio/nimbra/notes"), QueryItems(), token);
    PelorinAPIClient::require(client, token);
    // The page does the choosing; callers get the notes without the page around them.
    co_return page.shownNotes();
}

} // namespace pelorin::LiveReads
