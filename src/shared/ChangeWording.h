#pragma once

#include "shared/ChangeWords.h"

#include <QHash>
#include <QLocale>
#include <QString>

namespace pelorin {

// The change of a metric as the service describes it, told in words.
namespace ChangeWording {

// The help words of each change state the service sends ("clear" → "clear change").
const QHash<QString, QString>& stateWords();

// The magnitude of a per-cent figure with fewer fraction digits as it grows ("0.46%", "5.3%", "13%"); no sign.
QString percentText(double percent, const QLocale& locale = QLocale::system());

} // namespace ChangeWording
} // namespace pelorin
