#pragma once

#include <QString>

namespace pelorin {

// The label of a snake_case key: "signup_conversion_rate" → "Signup Conversion Rate". Each word's
// first character is upper-cased and the rest kept, so "MRR_total" → "MRR Total".
QString pelorinDisplayLabel(const QString& key);

} // namespace pelorin
