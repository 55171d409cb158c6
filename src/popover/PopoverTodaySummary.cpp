/*
 * Turns the service's metrics for today into worded figures for the watched projects. make() walks
 * the metrics in their order, drops those without an entry in the wording table, sums the
 * available series of watched projects and prefers the service's total where it covers the same
 * projects.
 */
#include "popover/PopoverTodaySummary.h"

namespace pelorin {
namespace {

struct Wording
{
    const char16_t* key;
    const char16_t* noun;
    const char16_t* plural;
};

// The only metrics the today line tells.
constexpr Wording wordings[] = {
    {u"visitors", u"visitor", u"visitors"},
    {u"signups", u"sign-up", u"sign-ups"},
};

const Wording* wordingFor(const QString& key)
{
    for (const Wording& wording : wordings) {
        if (key == QStringView(wording.key)) {
            return &wording;
        }
    }
    return nullptr;
}

} // namespace

std::optional<PopoverTodaySummary> PopoverTodaySummary::make(const std::optional<PortfolioToday>& today,
                                                             const QSet<QString>& watched)
{
    if (!today) {
        return std::nullopt;
    }
    PopoverTodaySummary summary{QDateTime::fromMSecsSinceEpoch(today->asOf, Qt::UTC), {}};
    for (const PortfolioTodayMetric& metric : today->metrics) {
        const Wording* wording = wordingFor(metric.metricKey);
        if (!wording) {
            continue;
        }
        QSet<QString> watchedIDs;
        double sum = 0;
        bool any = false;
        for (const PortfolioTodaySeries& series : metric.projects) {
            const QString id = series.projectID.value_or(QString());
            if (series.available && watched.contains(id)) {
                watchedIDs.insert(id);
                sum += series.value;
                any = true;
            }
        }
        // No available watched series means no figure at all, while a reported value of 0 still
        // gives one.
        if (!any) {
            continue;
        }
        // Unavailable series count here too. With a = 5 and b = 7 watched and c = 9 not, the sets
        // differ and the sum, 12, is told; with c gone they match and the service's total is taken
        // if available.
        QSet<QString> allIDs;
        for (const PortfolioTodaySeries& series : metric.projects) {
            if (series.projectID) {
                allIDs.insert(*series.projectID);
            }
        }
        // The service's own total counts only when it covers exactly the watched projects.
        const bool useTotal = allIDs == watchedIDs && metric.total && metric.total->available;
        summary.figures.append(Figure{useTotal ? metric.total->value : sum, QString::fromUtf16(wording->noun),
                                      QString::fromUtf16(wording->plural)});
    }
    return summary;
}

} // namespace pelorin
