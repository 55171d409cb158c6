/*
 * Makes metrics in two ways: decode() reads one the service has worked out, while fallbacks()
 * builds them from raw snapshots and events. For the second way, both kinds of record become
 * candidates of one shape, candidates are grouped by normalised key, the groups are sorted, and
 * metricFromGroup() turns each group into a metric. Both ways fill the same struct, so id() and
 * desiredDirection() work on either. Nothing is kept between calls.
 */
#include "client/PortfolioMetric.h"

#include "client/MetricKey.h"
#include "client/PelorinMetricEvent.h"
#include "client/PelorinMetricSnapshot.h"
#include "core/JsonReader.h"
#include "core/TextHelpers.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <span>

namespace pelorin {

using namespace Qt::StringLiterals;

namespace {

// Words in a metric key that tell its direction; the falling ones are tried first, so
// "refund_revenue" is lower-is-better.
constexpr QStringView fallingKeyWords[] = {u"bounce",   u"churn",     u"error",         u"failure", u"latency",
                                           u"duration", u"cost",      u"cpa",           u"cac",     u"position",
                                           u"rank",     u"load_time", u"response_time", u"refund",  u"unsubscribe"};
// Consulted only when no falling word matched. "signup_cost" holds both "signup" and "cost" and
// therefore ends as lower-is-better.
constexpr QStringView risingKeyWords[] = {
    u"revenue", u"conversion", u"signup", u"activation", u"retention", u"click", u"impression", u"request",
    u"session", u"user",       u"lead",   u"order",      u"purchase",  u"roas",  u"engagement", u"subscriber"};
// Compared with a whole, lower-cased direction word, so new entries here and in lowerWords must be
// lower case.
constexpr QStringView higherWords[] = {u"increase", u"maximize", u"higher_better", u"higher_is_better"};
constexpr QStringView lowerWords[] = {u"decrease", u"minimize", u"lower_better", u"lower_is_better"};

// Whole-word match, used for the direction words, where a part of a longer word must not count.
bool isOneOf(const QString& word, std::span<const QStringView> words)
{
    return std::ranges::any_of(words, [&](QStringView candidate) { return word == candidate; });
}

// Substring match, used for metric keys, so "user" is also found in "active_users". It is
// case-sensitive; callers pass a lower-cased key.
bool containsAny(const QString& text, std::span<const QStringView> words)
{
    return std::ranges::any_of(words, [&](QStringView candidate) { return text.contains(candidate); });
}

// How many of a key's newest values make its trend.
constexpr qsizetype fallbackTrendLength = 30;

// One live value of one metric, from a metric snapshot or a metric event.
struct PelorinMetricCandidate
{
    // Last tie-breaker when two candidates share both timestamp and rank.
    QString id;
    QString metricKey; // trimmed and lower-cased
    QString source;
    QString channel;
    QString surface;
    QString unit;
    double value = 0;
    double previousValue = 0;
    double deltaAbsolute = 0;
    double deltaPercent = 0;
    // The latest of the record's three times; it decides which candidate is the newest and becomes
    // the time of its trend point.
    qint64 timestamp = 0;
    int structuralRank = 0; // 1 for a snapshot, 0 for an event
    // True when previousValue and deltaPercent came with the record. Otherwise metricFromGroup()
    // ignores both and compares with the candidate before.
    bool hasDeclaredComparison = false;

    bool operator==(const PelorinMetricCandidate&) const = default;
};

// All candidates of one metric key, whatever their source, channel or surface. The two extremes
// start at the lowest possible value so that the first candidate always replaces them.
struct CandidateGroup
{
    QString key;
    QList<PelorinMetricCandidate> candidates;
    qint64 newestTimestamp = std::numeric_limits<qint64>::min();
    int highestRank = std::numeric_limits<int>::min();
};

// Sorts the group's candidates in place, oldest first, and reads the metric off the end of the
// list. The group must hold at least one candidate, which fallbacks() ensures by creating a group
// only when it has one to add.
PortfolioMetric metricFromGroup(CandidateGroup& group)
{
    auto& candidates = group.candidates;
    std::ranges::stable_sort(candidates, [](const PelorinMetricCandidate& a, const PelorinMetricCandidate& b) {
        if (a.timestamp != b.timestamp) {
            return a.timestamp < b.timestamp;
        }
        // At equal times the snapshot (rank 1) sorts after the event (rank 0), so it becomes the
        // latest value.
        if (a.structuralRank != b.structuralRank) {
            return a.structuralRank < b.structuralRank;
        }
        return a.id < b.id;
    });
    const PelorinMetricCandidate& latest = candidates.constLast();

    // Source, channel, surface and unit describe the latest candidate only, as older ones in the
    // group may differ. Current data is marked available because
    // ProjectDashboard::displayMetrics() and PortfolioSummary::mergedRow() drop metrics without it
    // or treat them as replaceable.
    PortfolioMetric metric{
        .metricKey = group.key,
        .source = nilIfEmpty(latest.source),
        .channel = nilIfEmpty(latest.channel),
        .surface = nilIfEmpty(latest.surface),
        .unit = nilIfEmpty(latest.unit),
        .value = latest.value,
        .currentDataAvailable = true,
        .coverageComplete = false,
        .updatedAt = latest.timestamp,
    };
    if (latest.hasDeclaredComparison) {
        metric.previousValue = latest.previousValue;
        metric.deltaPercent = latest.deltaPercent;
        metric.comparisonAvailable = true;
    } else if (candidates.size() > 1) {
        const double previous = candidates.at(candidates.size() - 2).value;
        metric.previousValue = previous;
        // Dividing by the absolute value keeps the sign equal to the direction of change: from -50
        // to -25 gives 25 / 50 * 100 = 50, a rise. A previous value of 0 gives 0 percent instead
        // of a division by zero, and the comparison still counts as available.
        metric.deltaPercent = previous != 0 ? (latest.value - previous) / std::abs(previous) * 100 : 0;
        metric.comparisonAvailable = true;
    }
    // With 45 candidates the trend starts at index 15 and holds the newest 30; with 12 it starts
    // at 0 and holds them all. The points stay oldest first.
    const qsizetype first = std::max<qsizetype>(0, candidates.size() - fallbackTrendLength);
    metric.trend.reserve(candidates.size() - first);
    for (qsizetype i = first; i < candidates.size(); ++i) {
        metric.trend.append({candidates.at(i).timestamp, candidates.at(i).value});
    }
    return metric;
}

} // namespace

// The key, the figures, the flags and the trend are read as required; the descriptive parts,
// growth and definition may be absent.
PortfolioMetric PortfolioMetric::decode(const JsonReader& json)
{
    return {
        .metricKey = json.required<QString>(u"metric_key"_s),
        .source = json.optional<QString>(u"source"_s),
        .channel = json.optional<QString>(u"channel"_s),
        .surface = json.optional<QString>(u"surface"_s),
        .unit = json.optional<QString>(u"unit"_s),
        .value = json.required<double>(u"value"_s),
        .previousValue = json.required<double>(u"previous_value"_s),
        .deltaPercent = json.required<double>(u"delta_pct"_s),
        .currentDataAvailable = json.required<bool>(u"current_data_available"_s),
        .comparisonAvailable = json.required<bool>(u"comparison_available"_s),
        .coverageComplete = json.required<bool>(u"coverage_complete"_s),
        .updatedAt = json.required<qint64>(u"updated_at"_s),
        .trend = json.required<QList<PortfolioMetricPoint>>(u"trend"_s),
        .growth = json.optional<PortfolioGrowth>(u"growth"_s),
        .definition = json.optional<PortfolioKPIDefinition>(u"definition"_s),
    };
}

// The separators stay even for absent parts: key "signups" from source "ads" without channel or
// surface gives "signups:ads::". An absent part and an empty one give the same id.
QString PortfolioMetric::id() const
{
    const QChar colon = u':';
    return metricKey + colon + source.value_or(QString()) + colon + channel.value_or(QString()) + colon +
           surface.value_or(QString());
}

// Takes one word, from growth if it has a non-blank one, else from the definition. A growth word
// that is in neither list does not lead back to the definition; the key decides next.
MetricDirection PortfolioMetric::desiredDirection() const
{
    std::optional<QString> word;
    if (growth && growth->direction && !growth->direction->trimmed().isEmpty()) {
        word = growth->direction->trimmed();
    } else if (definition && definition->direction) {
        // The definition's word is taken as it stands: a blank around it makes it unknown.
        word = definition->direction;
    }
    if (word) {
        const QString lowered = word->toLower();
        if (isOneOf(lowered, higherWords)) {
            return MetricDirection::higherIsBetter;
        }
        if (isOneOf(lowered, lowerWords)) {
            return MetricDirection::lowerIsBetter;
        }
    }
    // The order of the two tests matters, since a key may contain words of both lists.
    const QString key = MetricKey::normalised(metricKey);
    if (containsAny(key, fallingKeyWords)) {
        return MetricDirection::lowerIsBetter;
    }
    if (containsAny(key, risingKeyWords)) {
        return MetricDirection::higherIsBetter;
    }
    return MetricDirection::unknown;
}

// Records whose key is empty after normalising are left out, so the result may be empty even when
// the input is not.
QList<PortfolioMetric> PortfolioMetric::fallbacks(const QList<PelorinMetricSnapshot>& snapshots,
                                                  const QList<PelorinMetricEvent>& events,
                                                  const std::optional<QString>& preferredMetricKey)
{
    // Snapshots and events are brought into one list first so that both kinds can add to the same
    // metric's history.
    QList<PelorinMetricCandidate> candidates;
    candidates.reserve(snapshots.size() + events.size());
    for (const PelorinMetricSnapshot& snapshot : snapshots) {
        // A NaN counts as declared, as it is not 0.
        const bool declared = snapshot.previousValue != 0 || snapshot.deltaAbsolute != 0 || snapshot.deltaPercent != 0;
        candidates.append({
            .id = snapshot.id,
            .metricKey = MetricKey::normalised(snapshot.metricKey),
            .source = snapshot.source,
            .channel = snapshot.channel,
            .surface = snapshot.surface,
            .unit = snapshot.unit,
            .value = snapshot.value,
            .previousValue = snapshot.previousValue,
            .deltaAbsolute = snapshot.deltaAbsolute,
            .deltaPercent = snapshot.deltaPercent,
            .timestamp = std::max({snapshot.windowEnd, snapshot.updateAt, snapshot.createAt}),
            .structuralRank = 1,
            .hasDeclaredComparison = declared,
        });
    }
    // Events carry no comparison of their own, so a metric whose latest candidate is an event is
    // compared with the value before it, if there is one.
    for (const PelorinMetricEvent& event : events) {
        candidates.append({
            .id = event.id,
            .metricKey = MetricKey::normalised(event.metricKey),
            .source = event.source,
            .channel = event.channel,
            .surface = event.surface,
            .unit = event.unit,
            .value = event.metricValue,
            .timestamp = std::max({event.windowEnd, event.observedAt, event.createAt}),
            .structuralRank = 0,
            .hasDeclaredComparison = false,
        });
    }

    QList<CandidateGroup> groups;
    // Maps a key to a position in groups, not to a pointer, because appending to the list may move
    // its elements.
    QHash<QString, qsizetype> groupIndex;
    for (PelorinMetricCandidate& candidate : candidates) {
        if (candidate.metricKey.isEmpty()) {
            continue;
        }
        auto found = groupIndex.constFind(candidate.metricKey);
        if (found == groupIndex.constEnd()) {
            // The size before the append is the index the new group is about to get, so the insert
            // must come first.
            found = groupIndex.insert(candidate.metricKey, groups.size());
            groups.append({.key = candidate.metricKey});
        }
        CandidateGroup& group = groups[*found];
        group.newestTimestamp = std::max(group.newestTimestamp, candidate.timestamp);
        group.highestRank = std::max(group.highestRank, candidate.structuralRank);
        // The move has to stay last, as the lines above still read the candidate's key, timestamp
        // and rank.
        group.candidates.append(std::move(candidate));
    }

    // Normalised like the group keys, or the comparison below could miss. Without a preference
    // this stays empty and equals no group's key.
    const std::optional<QString> preferred =
        preferredMetricKey ? std::optional(MetricKey::normalised(*preferredMetricKey)) : std::nullopt;
    // Group keys are unique, so the final comparison by key settles every tie and the order does
    // not depend on the sort being stable.
    std::ranges::sort(groups, [&](const CandidateGroup& a, const CandidateGroup& b) {
        const bool aPreferred = a.key == preferred;
        const bool bPreferred = b.key == preferred;
        if (aPreferred != bPreferred) {
            return aPreferred;
        }
        if (a.newestTimestamp != b.newestTimestamp) {
            return a.newestTimestamp > b.newestTimestamp;
        }
        if (a.highestRank != b.highestRank) {
            return a.highestRank > b.highestRank;
        }
        return a.key < b.key;
    });

    QList<PortfolioMetric> metrics;
    metrics.reserve(groups.size());
    for (CandidateGroup& group : groups) {
        metrics.append(metricFromGroup(group));
    }
    return metrics;
}

} // namespace pelorin
