#pragma once

#include "client/DashboardSnapshot.h"

#include <QMap>
#include <QString>
#include <optional>

namespace pelorin {

// Project id → the goal id of the project's chosen primary conversion, for the dashboard's projects
// whose conversion is selected with a metric key and a goal id; empty without a snapshot. The first
// entry of a repeated project wins. The pulse and the notifications tell goal conversions apart by it.
QMap<QString, QString> dashboardGoalIDs(const std::optional<DashboardSnapshot>& snapshot);

} // namespace pelorin
