#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace pelorin {

// One sub-window asked of the live-traffic service: either trailing (`windowMillis`) or from a start (`since`).
struct LiveTrafficSubwindowRequest
{
    QString key;
    std::optional<qint64> windowMillis;
    std::optional<qint64> since;

    bool operator==(const LiveTrafficSubwindowRequest&) const = default;

    // Absent fields are left out, never written as null.
    QJsonObject toJson() const;
};

} // namespace pelorin
