#pragma once

#include "core/JsonReader.h"
#include "live/LiveTrafficBreakdownRow.h"
#include "live/LiveTrafficWindow.h"

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// The live traffic of one project.
struct LiveTrafficResult
{
    QString projectID;
    qint64 generatedAt = 0;
    int onlineCount = 0;
    std::optional<QList<LiveTrafficBreakdownRow>> currentPages;
    std::optional<QList<LiveTrafficBreakdownRow>> sources;
    std::optional<QList<LiveTrafficWindow>> subwindows;
    std::optional<QString> emptyReason;

    bool operator==(const LiveTrafficResult&) const = default;

    // Visitors online as shown everywhere: the "presence" window's count when the answer has one,
    // else the result's own count.
    int presenceCount() const;

    static LiveTrafficResult decode(const JsonReader& json);
};

} // namespace pelorin
