#pragma once

#include "client/PortfolioSummary.h"
#include "client/ProjectDashboard.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace pelorin {

// The first line of the morning digest.
namespace DigestPlan {

// "Name 1.2K page views · …": for each project of `order` that is on the dashboard and in the
// 30-day `quote`, its objective metric's latest trend value, at most `limit` projects; none when no
// project has one. Figures are formatted in `locale`.
std::optional<QString> yesterdayLine(const QList<ProjectDashboard>& projects, const PortfolioSummary& quote,
                                     const QStringList& order,
                                     const std::function<std::optional<QString>(const QString&)>& preferredMetricKey,
                                     int limit, const QLocale& locale = QLocale::system());

} // namespace DigestPlan
} // namespace pelorin
