#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace pelorin {

struct PortfolioMetric;

// Figures as the menu bar, the popover and the digest show them, in the given locale (the user's by default).
namespace MetricFormatter {

// One figure by its unit: per cent ("percent", "percentage", "%"), ratio, money in the given currency
// ("currency") or in the currency the unit names ("usd"), else a compact count ("1.2M").
QString format(double value, const std::optional<QString>& unit, const QString& currency,
               const QLocale& locale = QLocale::system());

// The metric's change against the previous period with an arrow ("↑12.5%"); nothing without a comparison.
std::optional<QString> delta(const PortfolioMetric& metric, const QLocale& locale = QLocale::system());

} // namespace MetricFormatter
} // namespace pelorin
