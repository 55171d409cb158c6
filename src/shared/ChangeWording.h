#pragma once

#include "shared/ChangeWords.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <optional>

namespace pelorin {

struct PortfolioMetric;

// The change of a metric as the service describes it, told in words.
namespace ChangeWording {

// The metric's change as the service describes it in its growth, with a tone that follows the metric's desired
// direction. Nothing when the metric has no change or the service sends a state this app does not know.
// currency is the project's own, for metrics whose unit is "currency".
std::optional<ChangeWords> words(const PortfolioMetric& metric, const QString& currency,
                                 const QLocale& locale = QLocale::system());

// The help words of each change state the service sends ("clear" → "clear change").
const QHash<QString, QString>& stateWords();

// The magnitude of a per-cent figure with fewer fraction digits as it grows ("0.46%", "5.3%", "13%"); no sign.
QString percentText(double percent, const QLocale& locale = QLocale::system());

} // namespace ChangeWording
} // namespace pelorin
