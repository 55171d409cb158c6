/*
 * Decodes one answered sub-window from five required values, passed by position and therefore in
 * the order in which the struct declares them.
 */
#include "live/LiveTrafficWindow.h"

namespace pelorin {

LiveTrafficWindow LiveTrafficWindow::decode(const JsonReader& json)
{
    return LiveTrafficWindow{
        json.required<QString>(QStringLiteral("key")),
        json.required<qint64>(QStringLiteral("window_start")),
        json.required<int>(QStringLiteral("online_count")),
        json.required<int>(QStringLiteral("visitor_count")),
        json.required<double>(QStringLiteral("page_view_count")),
    };
}

} // namespace pelorin
