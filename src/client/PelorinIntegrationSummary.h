#pragma once

#include <QString>

namespace pelorin {

class JsonReader;

// One integration (a data source) of a project; deleteAt is 0 while the source is not deleted.
struct PelorinIntegrationSummary
{
    QString status;
    qint64 deleteAt = 0;

    bool operator==(const PelorinIntegrationSummary&) const = default;

    static PelorinIntegrationSummary decode(const JsonReader& json);
};

} // namespace pelorin
