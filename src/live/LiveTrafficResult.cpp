/*
 * Decodes one project's result and picks the online count to show from it, preferring a sub-window
 * over the result's own figure.
 */
#include "live/LiveTrafficResult.h"

namespace pelorin {

int LiveTrafficResult::presenceCount() const
{
    if (subwindows) {
        for (const auto& window : *subwindows) {
            // `LiveTrafficRequest::board` asks for this key and `backfill` does not. The first
            // match wins, even when its count is 0.
            if (window.key == QLatin1StringView("presence")) {
                return window.onlineCount;
            }
        }
    }
    // Reached when there is no sub-window list, or when the list is empty or lacks that key.
    return onlineCount;
}

LiveTrafficResult LiveTrafficResult::decode(const JsonReader& json)
{
    return LiveTrafficResult{
        json.required<QString>(QStringLiteral("project_id")),
        json.required<qint64>(QStringLiteral("generated_at")),
        json.required<int>(QStringLiteral("online_count")),
        json.optional<QList<LiveTrafficBreakdownRow>>(QStringLiteral("current_pages")),
        json.optional<QList<LiveTrafficBreakdownRow>>(QStringLiteral("sources")),
        json.optional<QList<LiveTrafficWindow>>(QStringLiteral("subwindows")),
        json.optional<QString>(QStringLiteral("empty_reason")),
    };
}

} // namespace pelorin
