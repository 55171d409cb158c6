/*
 * Reads the range of a summary from one JSON object, with its key, start and end all required.
 */
#include "client/PortfolioRange.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioRange PortfolioRange::decode(const JsonReader& json)
{
    return {
        .key = json.required<QString>(u"key"_s),
        .startAt = json.required<qint64>(u"start_at"_s),
        .endAt = json.required<qint64>(u"end_at"_s),
    };
}

} // namespace pelorin
