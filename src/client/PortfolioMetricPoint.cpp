/*
 * Reads one trend point from JSON; time and value are both required, as neither means anything
 * alone.
 */
#include "client/PortfolioMetricPoint.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioMetricPoint PortfolioMetricPoint::decode(const JsonReader& json)
{
    return {
        .timestamp = json.required<qint64>(u"timestamp"_s),
        .value = json.required<double>(u"value"_s),
    };
}

} // namespace pelorin
