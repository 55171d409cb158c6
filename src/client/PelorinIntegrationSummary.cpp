/*
 * Builds an integration entry from its status and its deletion mark, both read as required, so
 * delete_at is asked for even when it is 0.
 */
#include "client/PelorinIntegrationSummary.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PelorinIntegrationSummary PelorinIntegrationSummary::decode(const JsonReader& json)
{
    return {
        .status = json.required<QString>(u"status"_s),
        .deleteAt = json.required<qint64>(u"delete_at"_s),
    };
}

} // namespace pelorin
