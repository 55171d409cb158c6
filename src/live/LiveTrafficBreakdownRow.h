/*
 * Decodes one breakdown row by position, so the order of the reads in `decode` must match the
 * order of the fields.
 */
#pragma once

#include "core/JsonReader.h"

#include <QString>
#include <optional>

namespace pelorin {

// One row of a project's current pages or traffic sources.
struct LiveTrafficBreakdownRow
{
    QString key;
    QString label;
    // Empty when the row brings no count, which keeps that case apart from a count of 0.
    std::optional<int> visitorCount;

    bool operator==(const LiveTrafficBreakdownRow&) const = default;

    static LiveTrafficBreakdownRow decode(const JsonReader& json)
    {
        return LiveTrafficBreakdownRow{json.required<QString>(QStringLiteral("key")),
                                       json.required<QString>(QStringLiteral("label")),
                                       json.optional<int>(QStringLiteral("visitor_count"))};
    }
};

} // namespace pelorin
