#include "client/PortfolioSummary.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PortfolioSummary PortfolioSummary::decode(const JsonReader& json)
{
    return {
        .schemaVersion = json.required<QString>(u"schema_version"_s),
        .asOf = json.required<qint64>(u"as_of"_s),
        .range = json.required<PortfolioRange>(u"range"_s),
        .projects = json.required<QList<PortfolioProject>>(u"projects"_s),
        .readModel = json.optional<PortfolioReadModelStatus>(u"read_model"_s),
    };
}

QStringList PortfolioSummary::pendingProjectIDs() const
{
    QStringList ids;
    for (const PortfolioProject& row : projects) {
        if (!row.readModel || row.readModel->stale) {
            ids.append(row.projectID);
        }
    }
    return ids;
}

} // namespace pelorin
