/*
 * Turns dashboard, live, activity, note and work records into rows and short sentences for
 * display. Activity passes through several steps: activityRows() filters and orders the events,
 * activityDays() groups the resulting rows, and todayCounts() goes back to the events but counts
 * only those that were listed. projectRows() joins dashboards with live results and metric
 * wording, and changeSummary() tallies the rows it is given. The functions work from their
 * arguments; the one thing kept between calls is a per-thread cache of formatted figures, which
 * affects cost and not results.
 */
#include "popover/PopoverModel.h"

#include "client/PelorinDisplayLabel.h"
#include "core/TextHelpers.h"
#include "shared/ChangeWording.h"
#include "shared/IcuAdapter.h"
#include "shared/MetricFormatter.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace pelorin::PopoverModel {
namespace {

// ICU builds its formatters anew at every call, which is most of the cost of a minute's content. The
// figures seldom change between minutes, so the last words are kept per input (main thread only, small).
constexpr qsizetype rememberedWords = 512;

// One remembered result: metric, currency and locale are what it was made from and must all match
// for reuse; value and change are the words.
struct FigureWords
{
    PortfolioMetric metric;
    QString currency;
    QLocale locale;
    QString value;
    std::optional<ChangeWords> change;
};

// The figure and change of a project's metric; reused while the metric, currency and locale are equal.
const FigureWords& figureWords(const QString& projectID, const PortfolioMetric& metric, const QString& currency,
                               const QLocale& locale)
{
    // The returned reference points into this hash, and a later call may insert or clear. Copy
    // what is needed before calling again, as projectRows() does.
    thread_local QHash<QString, FigureWords> remembered;
    const auto found = remembered.constFind(projectID);
    if (found != remembered.constEnd() && found->metric == metric && found->currency == currency &&
        found->locale == locale) {
        return *found;
    }
    // The whole cache is dropped at the limit instead of tracking which entries are old; entries
    // still in use are simply formatted again.
    if (remembered.size() >= rememberedWords) {
        remembered.clear();
    }
    // Inserting under an existing project id replaces its outdated words, so each project holds
    // one entry. A metric without current data shows a dash in place of its value.
    return *remembered.insert(projectID,
                              FigureWords{metric, currency, locale,
                                          metric.currentDataAvailable
                                              ? MetricFormatter::format(metric.value, metric.unit, currency, locale)
                                              : QStringLiteral("—"),
                                          ChangeWording::words(metric, currency, locale)});
}

QDate dayIn(const QDateTime& moment, const QTimeZone& zone)
{
    return moment.toTimeZone(zone).date();
}

QDate dayIn(qint64 milliseconds, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, zone).date();
}

// Where a stop or resume event's source is remembered: its provider, else its label as given.
QString sourceKey(const ActivityEvent& event)
{
    if (auto provider = nilIfEmpty(event.provider)) {
        return *provider;
    }
    // Events with neither provider nor label share the empty key, so within one project they count
    // as the same source.
    return event.label.value_or(QString());
}

// The acquisition source wins over the channel; when both are missing or empty there is no detail.
std::optional<QString> detail(const ActivityEvent& event)
{
    auto source = nilIfEmpty(event.acquisitionSource);
    if (!source) {
        source = nilIfEmpty(event.channel);
    }
    if (!source) {
        return std::nullopt;
    }
    return QStringLiteral("from ") + pelorinDisplayLabel(*source);
}

// Takes the first row as the top page, relying on the order of the result, and falls back to its
// key when the label is missing or empty.
std::optional<QString> topPage(const LiveTrafficResult& result)
{
    if (!result.currentPages || result.currentPages->isEmpty()) {
        return std::nullopt;
    }
    const LiveTrafficBreakdownRow& first = result.currentPages->first();
    if (auto label = nilIfEmpty(first.label)) {
        return label;
    }
    return first.key;
}

// The metric's own definition comes first, then the shape noted with its growth change. A metric
// that names neither is treated as a flow.
QString shapeOf(const PortfolioMetric& metric)
{
    if (metric.definition) {
        if (auto shape = nilIfEmpty(metric.definition->shape)) {
            return *shape;
        }
    }
    if (metric.growth && metric.growth->change) {
        if (auto shape = nilIfEmpty(metric.growth->change->shape)) {
            return *shape;
        }
    }
    return QStringLiteral("flow");
}

} // namespace

const QStringList& flowShapes()
{
    static const QStringList shapes{QStringLiteral("flow"), QStringLiteral("event")};
    return shapes;
}

QList<PopoverActivityRow> activityRows(const QList<ActivityEvent>& events, const QHash<QString, QString>& projectNames,
                                       const QLocale& locale)
{
    // Sorts pointers to avoid copying events; they stay valid because the list is not changed
    // during the call.
    std::vector<const ActivityEvent*> sorted;
    sorted.reserve(static_cast<std::size_t>(events.size()));
    for (const ActivityEvent& event : events) {
        sorted.push_back(&event);
    }
    // Newest first is also what the source check below depends on: the first stop or resume it
    // meets must be the latest one.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ActivityEvent* a, const ActivityEvent* b) { return a->occurredAt > b->occurredAt; });

    QList<PopoverActivityRow> rows;
    QSet<std::pair<QString, QString>> seenSources;
    for (const ActivityEvent* event : sorted) {
        // Counts rows and not events looked at, so skipped events do not use up the limit.
        if (rows.size() >= activityRowLimit) {
            break;
        }
        const auto name = projectNames.constFind(event->projectID);
        if (name == projectNames.constEnd()) {
            continue;
        }
        const ActivityKind* kind = ActivityKind::find(event->kind);
        if (!kind) {
            continue;
        }
        // Kinds without a subject state are not reduced. For a source that stopped at 10:00 and
        // resumed at 11:00, only the resume is listed.
        if (kind->subject) {
            // Only the newest stop or resume of each source tells its current state.
            auto key = std::make_pair(event->projectID, sourceKey(*event));
            if (seenSources.contains(key)) {
                continue;
            }
            seenSources.insert(std::move(key));
        }
        // The last value marks the rows that report trouble: a stopped source or a failed payment.
        rows.append(PopoverActivityRow{
            event->id,
            event->projectID,
            *name,
            title(*event, *kind, locale),
            detail(*event),
            QDateTime::fromMSecsSinceEpoch(event->occurredAt, Qt::UTC),
            kind->subject == ActivityKind::SubjectState::stopped || event->kind == u"payment_failed",
        });
    }
    return rows;
}

QList<ActivityDay> activityDays(const QList<PopoverActivityRow>& rows, const QDateTime& now, const QTimeZone& zone,
                                const QLocale& locale)
{
    const QDate today = dayIn(now, zone);
    const QDate yesterday = today.addDays(-1);
    QList<ActivityDay> days;
    // The null label makes the first row get its wording whatever its date; after that, only a
    // change of date does.
    QDate lastDate;
    QString lastLabel;
    for (const PopoverActivityRow& row : rows) {
        const QDate date = dayIn(row.occurredAt, zone);
        // Formatting a date is the costly part: a run of rows on one day words it once.
        if (date != lastDate || lastLabel.isNull()) {
            lastDate = date;
            if (date == today) {
                lastLabel = QStringLiteral("Today");
            } else if (date == yesterday) {
                lastLabel = QStringLiteral("Yesterday");
            } else {
                lastLabel = IcuAdapter::skeletonDateTime(row.occurredAt, QStringLiteral("EEEEdMMMM"), zone, locale);
            }
        }
        if (days.isEmpty() || days.last().label != lastLabel) {
            days.append(ActivityDay{lastLabel, {}});
        }
        days.last().rows.append(row);
    }
    return days;
}

std::optional<NimbraLine> nimbraLine(const QList<NimbraNote>& notes, const QDateTime& now)
{
    const qint64 nowMillis = now.toMSecsSinceEpoch();
    std::optional<NimbraLine> line;
    for (const NimbraNote& note : notes) {
        // A missing, zero or negative expiry means the note does not expire. Otherwise it stops
        // being current at the exact millisecond of its expiry.
        const bool current = !note.expiresAt || *note.expiresAt <= 0 || nowMillis < *note.expiresAt;
        // The label is shown as given: a single space still names an action.
        const bool actionable = note.action && note.action->label && !note.action->label->isEmpty();
        if (!current || !actionable) {
            continue;
        }
        // The first qualifying note is kept and later ones are only counted, so three qualifying
        // notes give the first with more = 2.
        if (line) {
            ++line->more;
        } else {
            line = NimbraLine{note, 0};
        }
    }
    return line;
}

std::optional<int> rangeDays(const QString& rangeKey)
{
    // The length check turns away a bare "d", which has no digits to read.
    if (rangeKey.size() < 2 || !rangeKey.endsWith(u'd')) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(rangeKey).chopped(1);
    // toInt() alone would accept a sign, so "+7d" is rejected here. A count too large for an int
    // leaves ok false, and "0d" fails the check for at least one day.
    const bool decimal = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const int days = decimal ? digits.toInt(&ok) : 0;
    if (!ok || days < 1) {
        return std::nullopt;
    }
    return days;
}

QString rangeWords(const QString& rangeKey)
{
    const auto days = rangeDays(rangeKey);
    if (!days) {
        return rangeKey;
    }
    if (*days == 1) {
        return QStringLiteral("Yesterday");
    }
    return QStringLiteral("Last %1 days").arg(*days);
}

QString comparisonWords(const QString& rangeKey)
{
    const auto days = rangeDays(rangeKey);
    if (!days) {
        return rangeKey;
    }
    if (*days == 1) {
        return QStringLiteral("Yesterday vs the day before");
    }
    // arg() replaces both %1 markers with the same number, so "7d" gives "Last 7 days vs the 7
    // before".
    return QStringLiteral("Last %1 days vs the %1 before").arg(*days);
}

QString noun(const PortfolioMetric& metric)
{
    std::optional<QString> label;
    if (metric.definition) {
        label = nilIfEmpty(metric.definition->label);
    }
    const QString word = label ? *label : pelorinDisplayLabel(metric.metricKey);
    const QString upper = word.toUpper();
    // A word equal to its upper-case form is kept, so "MRR" stays while "Signups" becomes
    // "signups".
    return word == upper ? word : word.toLower();
}

QList<PopoverProjectRow> projectRows(const QList<ProjectDashboard>& projects, const QList<QString>& order,
                                     const QMap<QString, LiveTrafficResult>& live, bool liveRead,
                                     const std::function<std::optional<QString>(const QString&)>& preferredMetricKey,
                                     const QLocale& locale)
{
    // Pointers into projects, valid for this call. If an id occurs twice, the first dashboard is
    // used.
    QHash<QString, const ProjectDashboard*> byID;
    byID.reserve(projects.size());
    for (const ProjectDashboard& dashboard : projects) {
        if (!byID.contains(dashboard.id())) {
            byID.insert(dashboard.id(), &dashboard);
        }
    }

    QList<PopoverProjectRow> rows;
    rows.reserve(order.size());
    for (const QString& id : order) {
        const ProjectDashboard* dashboard = byID.value(id);
        if (!dashboard) {
            continue;
        }
        const PelorinProject& project = dashboard->project;
        PopoverProjectRow row;
        row.id = project.id;
        row.name = project.name;
        row.faviconURL = project.faviconURL;

        const auto result = live.constFind(id);
        // Once live traffic has been read, a project without a result has 0 visitors; before that,
        // online stays unset so that unknown is not shown as zero.
        if (liveRead) {
            row.online = result == live.constEnd() ? 0 : result->presenceCount();
        }
        if (result != live.constEnd()) {
            row.topPage = topPage(*result);
        }

        // Calling an empty std::function would throw, so a missing callback counts as no
        // preference.
        const auto metric =
            dashboard->objectiveMetric(preferredMetricKey ? preferredMetricKey(id) : std::optional<QString>());
        // Without a metric the row still appears, with its metric fields left at their defaults.
        if (metric) {
            row.noun = noun(*metric);
            const FigureWords& words = figureWords(id, *metric, project.defaultCurrency, locale);
            row.value = words.value;
            row.change = words.change;
            row.trend.reserve(metric->trend.size());
            for (const PortfolioMetricPoint& point : metric->trend) {
                row.trend.append(point.value);
            }
            row.trendIsFlow = flowShapes().contains(shapeOf(*metric));
        }
        rows.append(std::move(row));
    }
    return rows;
}

std::optional<QString> todayCounts(const QList<PopoverActivityRow>& rows, const QList<ActivityEvent>& events,
                                   const QDateTime& now, const QTimeZone& zone)
{
    // Restricting the count to listed ids keeps the sentence in step with the list: an event from
    // today that was cut by the row limit or filtered out is not counted.
    QSet<QString> listed;
    listed.reserve(rows.size());
    for (const PopoverActivityRow& row : rows) {
        listed.insert(row.id);
    }
    const QDate today = dayIn(now, zone);
    QList<HeldActivity> items;
    for (const ActivityEvent& event : events) {
        if (listed.contains(event.id) && dayIn(event.occurredAt, zone) == today) {
            items.append(HeldActivity::from(event));
        }
    }
    QString line = NotificationPlan::countsLine(items);
    if (line.isEmpty()) {
        return std::nullopt;
    }
    return line;
}

std::optional<QString> oldestWords(const QList<WorkItem>& items, const QDateTime& now)
{
    std::optional<qint64> oldest;
    for (const WorkItem& item : items) {
        // Items with a missing, zero or negative creation time cannot be the oldest; if no other
        // items exist, the function returns nothing.
        if (item.createAt && *item.createAt > 0 && (!oldest || *item.createAt < *oldest)) {
            oldest = item.createAt;
        }
    }
    if (!oldest) {
        return std::nullopt;
    }
    // Counts full 24-hour spans, not calendar days: 47 hours gives 1 and 48 gives 2. Anything
    // under 24 hours, or a creation time ahead of now, falls below 1 and reads "oldest today".
    const qint64 days = (now.toMSecsSinceEpoch() - *oldest) / 1000 / 86'400;
    if (days < 1) {
        return QStringLiteral("oldest today");
    }
    if (days == 1) {
        return QStringLiteral("oldest 1 day");
    }
    return QStringLiteral("oldest %1 days").arg(days);
}

QString workLine(const QList<WorkItem>& items, const QDateTime& now)
{
    // The number covers all items, including those without a creation time; only the age part is
    // left out when no time is known.
    QString line = QString::number(items.size()) + QStringLiteral(" waiting for your approval");
    if (auto oldest = oldestWords(items, now)) {
        line += QStringLiteral(" · ") + *oldest;
    }
    return line;
}

ChangeSummary changeSummary(const QList<PopoverProjectRow>& rows)
{
    ChangeSummary tally;
    for (const PopoverProjectRow& row : rows) {
        // A row without a change counts as neutral and lands in other, so the three tallies add up
        // to the number of rows.
        const auto tone = row.change ? row.change->tone : ChangeWords::Tone::neutral;
        if (tone == ChangeWords::Tone::improving) {
            ++tally.improving;
        } else if (tone == ChangeWords::Tone::worsening) {
            ++tally.worsening;
        } else {
            ++tally.other;
        }
    }
    return tally;
}

} // namespace pelorin::PopoverModel
