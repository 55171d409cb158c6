/*
 * Builds the request paths and JSON bodies that tests use to script a server. Single objects come
 * from event(), workItem() and note(); the page functions wrap arrays of them and serialise the
 * result through json() into a ScriptedResponse. liveAnswer() instead parses the request it is
 * given and shapes its answer after it. Times are milliseconds since the epoch, usually given
 * relative to noon.
 */
#pragma once

#include "support/ScriptedServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

// Scripts of the live service: the paths the live store reads and answers a service with data
// gives. Shared by the live store's tests and the app model's.
namespace pelorin::test {

// 2024-05-06 12:00:00 UTC, a whole minute.
constexpr qint64 noon = 1'714'996'800'000;
constexpr qint64 second = 1'000;
constexpr qint64 minute = 60'000;

// The prefix ends in a slash, so `path` must not begin with one.
inline QByteArray apiPath(const QByteArray& path)
{
    return QByteArrayLiteral("/api/v4/pelorin/") + path;
}

// Project "p1" gives "/api/v4/pelorin/projects/p1/action-queue/page". The id goes in as it is,
// without percent-encoding.
inline QByteArray workPath(const QByteArray& projectID)
{
    return apiPath("projects/" + projectID + "/action-queue/page");
}

inline const QByteArray batchPath = apiPath("analytics/live/batch");
inline const QByteArray todayPath = apiPath("portfolio/today");
inline const QByteArray activityPath = apiPath("portfolio/activity");
inline const QByteArray notesPath = apiPath("portfolio/nimbra/notes");

inline QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Both timestamps get the same value; a test that needs an event recorded late has to change
// recorded_at in the returned object.
inline QJsonObject event(const QString& id, qint64 occurredAt, const QString& projectID = QStringLiteral("p1"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("project_id"), projectID},
                       {QStringLiteral("kind"), QStringLiteral("signup")},
                       {QStringLiteral("occurred_at"), occurredAt},
                       {QStringLiteral("recorded_at"), occurredAt}};
}

inline ScriptedResponse activityPage(const QJsonArray& events, const QString& cursor, bool hasMore = false)
{
    QJsonObject page{{QStringLiteral("events"), events}, {QStringLiteral("has_more"), hasMore}};
    // Without a cursor the key is left out altogether, not sent as an empty text.
    if (!cursor.isEmpty()) {
        page.insert(QStringLiteral("cursor"), cursor);
    }
    return ScriptedResponse::json(json(page));
}

inline QJsonObject workItem(const QString& id, const QString& projectID, qint64 createAt,
                            const QStringList& actions = {QStringLiteral("approve"), QStringLiteral("reject")},
                            const QString& entityType = QStringLiteral("social_draft"),
                            const QString& entityID = QStringLiteral("entity"))
{
    QJsonObject item{{QStringLiteral("id"), id},
                     {QStringLiteral("project_id"), projectID},
                     {QStringLiteral("title"), QStringLiteral("Item ") + id},
                     {QStringLiteral("create_at"), createAt},
                     {QStringLiteral("available_actions"), QJsonArray::fromStringList(actions)},
                     {QStringLiteral("entity_id"), entityID}};
    // An empty type drops the key, which gives an item of no stated type; entity_id is still sent.
    if (!entityType.isEmpty()) {
        item.insert(QStringLiteral("entity_type"), entityType);
    }
    return item;
}

inline ScriptedResponse workPage(const QJsonArray& items)
{
    return ScriptedResponse::json(json(QJsonObject{{QStringLiteral("items"), items}}));
}

inline QJsonObject note(const QString& id, const QString& projectID, qint64 anchoredAt)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("project_id"), projectID},
                       {QStringLiteral("type"), QStringLiteral("risk")},
                       {QStringLiteral("title"), QStringLiteral("Note ") + id},
                       {QStringLiteral("anchored_at"), anchoredAt}};
}

inline ScriptedResponse notesPage(const QJsonArray& notes)
{
    return ScriptedResponse::json(json(QJsonObject{{QStringLiteral("notes"), notes}}));
}

// The day start is fixed whatever `asOf` is: noon less 12 * 60 * 60,000 ms is 1,714,953,600,000,
// midnight UTC of the same day. An `asOf` from another day would therefore not match it. Buckets
// are one hour, 3,600,000 ms, and there are no metrics.
inline ScriptedResponse todayAnswer(qint64 asOf)
{
    return ScriptedResponse::json(json(QJsonObject{{QStringLiteral("time_zone"), QStringLiteral("UTC")},
                                                   {QStringLiteral("day_start"), noon - 12 * 60 * minute},
                                                   {QStringLiteral("as_of"), asOf},
                                                   {QStringLiteral("bucket_millis"), 60 * minute},
                                                   {QStringLiteral("metrics"), QJsonArray()}}));
}

// Answers a live-traffic batch as a service with data would: every project of the request gets a
// result with every sub-window it asked for (one page view per minute), `online` visitors online.
inline ScriptedResponse liveAnswer(const ScriptedRequest& request, const QMap<QString, int>& online,
                                   bool withWindows = true)
{
    QJsonObject results;
    // A body that is not JSON, or has no "requests", reads as an empty array and is answered with
    // empty results, not with an error.
    const QJsonArray items = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("requests")).toArray();
    for (const auto& value : items) {
        const QJsonObject item = value.toObject();
        const QString projectID = item.value(QStringLiteral("project_id")).toString();
        // A project missing from `online` counts as one visitor; map it to 0 to have nobody
        // online.
        const int count = online.value(projectID, 1);
        QJsonArray windows;
        const QJsonArray asked =
            item.value(QStringLiteral("request")).toObject().value(QStringLiteral("subwindows")).toArray();
        for (const auto& window : asked) {
            const QJsonObject w = window.toObject();
            const QString key = w.value(QStringLiteral("key")).toString();
            qint64 start = 0;
            double views = 0;
            // A window without "since" keeps start 0 and no views. JSON numbers are read as
            // doubles, which hold millisecond times of this size exactly.
            if (w.contains(QStringLiteral("since"))) {
                start = qint64(w.value(QStringLiteral("since")).toDouble());
                // The views follow from the key: its first seven characters are skipped and the
                // rest is read as a number, plus one. A rest of "4" gives 5 views; a rest that is
                // no number reads as 0 and gives 1.
                views = key.mid(7).toInt() + 1;
            }
            windows.append(QJsonObject{{QStringLiteral("key"), key},
                                       {QStringLiteral("window_start"), start},
                                       {QStringLiteral("online_count"), count},
                                       {QStringLiteral("visitor_count"), count},
                                       {QStringLiteral("page_view_count"), views}});
        }
        QJsonObject result{{QStringLiteral("project_id"), projectID},
                           {QStringLiteral("generated_at"), 0},
                           {QStringLiteral("online_count"), count}};
        // Without windows the key is absent, which a reader can tell apart from an empty list.
        if (withWindows) {
            result.insert(QStringLiteral("subwindows"), windows);
        }
        // Results are keyed by project, so a project asked for twice gets one entry, built from
        // its last request.
        results.insert(projectID, result);
    }
    return ScriptedResponse::json(json(QJsonObject{{QStringLiteral("results"), results}}));
}

// Searches the raw body instead of parsing it. The quotes are part of the search, so a longer word
// such as "presences" does not match, but the word counts wherever it stands, as a key or as a
// value.
inline bool isBoardRequest(const ScriptedRequest& request)
{
    return request.body.contains("\"presence\"");
}

} // namespace pelorin::test
