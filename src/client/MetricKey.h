#pragma once

#include <QString>

// Metric keys as the app compares them. The service and the user write keys with stray blanks
// and in any case ("Signups ", "signups"); every comparison of keys goes through this one form.
namespace pelorin::MetricKey {

// The key trimmed of white space and line breaks, then lower-cased. A key of only blanks becomes
// the empty text, never nothing.
QString normalised(const QString& key);

} // namespace pelorin::MetricKey
