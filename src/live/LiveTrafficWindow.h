#pragma once

#include "core/JsonReader.h"

#include <QString>

namespace pelorin {

// One answered sub-window of a live-traffic result.
struct LiveTrafficWindow
{
    QString key;
    qint64 windowStart = 0;
    int onlineCount = 0;
    int visitorCount = 0;
    double pageViewCount = 0;

    bool operator==(const LiveTrafficWindow&) const = default;

    static LiveTrafficWindow decode(const JsonReader& json);
};

} // namespace pelorin
