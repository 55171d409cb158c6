#pragma once

#include "client/PortfolioProject.h"
#include "client/PortfolioRange.h"
#include "client/PortfolioReadModelStatus.h"
#include "client/ProjectLiveData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

class JsonReader;

// The portfolio of one range: the body of the portfolio read.
struct PortfolioSummary
{
    QString schemaVersion;
    qint64 asOf = 0;
    PortfolioRange range;
    QList<PortfolioProject> projects;
    std::optional<PortfolioReadModelStatus> readModel;

    bool operator==(const PortfolioSummary&) const = default;

    static PortfolioSummary decode(const JsonReader& json);

    // Ids of the rows whose figures are not built yet (no read model, or a stale one), in row order;
    // a repeated id appears once per qualifying row.
    QStringList pendingProjectIDs() const;

    // The summary with each project's live data merged into its row: current portfolio metrics
    // stay, live metrics of other keys are added, the counts become the live ones. Rows without
    // live data are unchanged.
    PortfolioSummary applyingLiveData(const QHash<QString, ProjectLiveData>& liveData) const;
    // One row with its project's live data merged in, as applyingLiveData() merges each row.
    static PortfolioProject mergedRow(const PortfolioProject& row, const ProjectLiveData& live);
};

} // namespace pelorin
