/*
 * Lower-casing ignores the user's locale, so keys compare alike everywhere.
 */
#include "client/MetricKey.h"

namespace pelorin::MetricKey {

QString normalised(const QString& key)
{
    return key.trimmed().toLower();
}

} // namespace pelorin::MetricKey
