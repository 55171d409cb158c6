/*
 * Combines the portfolio snapshot and the live readings into the one value that the popover shows.
 * Either source may be missing, and the parts that depend on it then keep their defaults. The
 * names and favicons of the projects are gathered first, because the note, the work rows and the
 * activity rows look them up by project id. The age of the live data is settled next, since it
 * decides whether the visitor count and the live figures of the projects may be used. The time,
 * zone and locale come in as arguments, so they are the same for every part.
 */
#include "popover/PopoverContent.h"

#include "popover/PopoverContentInputs.h"
#include "popover/PopoverModel.h"

#include <QSet>

namespace pelorin {
namespace {

const QList<ActivityEvent> noEvents;

} // namespace

// Chooses how many slots a trend has for a range: "7d" gives 14 and "90d" gives 45, while any
// other key, an unknown one included, gives 30.
int PopoverContent::trendSlotsFor(const QString& rangeKey)
{
    if (rangeKey == u"7d") {
        return 14;
    }
    if (rangeKey == u"90d") {
        return 45;
    }
    return 30;
}

PopoverContentInputs::Live PopoverContentInputs::Live::of(const LiveStore& store)
{
    // The values are matched by position, so a change of order in Live has to be repeated here.
    return Live{store.link(),  store.projectLive(), store.minutes(),     store.today(),      store.activity(),
                store.notes(), store.work(),        store.workActions(), store.lastSuccess()};
}

PopoverContent PopoverContent::assemble(const PopoverContentInputs& inputs, const QDateTime& now, const QTimeZone& zone,
                                        const QLocale& locale)
{
    using Read = LiveStore::Read;
    const PopoverContentInputs::Live* live = inputs.live ? &*inputs.live : nullptr;
    // Stands in when there is no snapshot, so the code below can go through the projects without a
    // separate case.
    static const QList<ProjectDashboard> noProjects;
    const QList<ProjectDashboard>& projects = inputs.snapshot ? inputs.snapshot->projects : noProjects;

    PopoverContent content;

    // Ids are unique within a snapshot; should one repeat, its first project counts.
    QHash<QString, QString> names;
    names.reserve(projects.size());
    QSet<QString> projectIDs;
    projectIDs.reserve(projects.size());
    for (const ProjectDashboard& dashboard : projects) {
        const PelorinProject& project = dashboard.project;
        // Has to come before the inserts, because QHash::insert would replace the first project's
        // name with the later one.
        if (projectIDs.contains(project.id)) {
            continue;
        }
        projectIDs.insert(project.id);
        names.insert(project.id, project.name);
        if (project.faviconURL) {
            content.faviconURLs.insert(project.id, *project.faviconURL);
        }
    }
    // Reads the map filled by the loop above, so it is only of use after that loop.
    const auto favicon = [&](const QString& projectID) -> std::optional<QString> {
        const auto found = content.faviconURLs.constFind(projectID);
        return found == content.faviconURLs.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };

    const std::optional<QDateTime> staleSince = live ? LiveStore::liveStaleSince(live->lastSuccess, now) : std::nullopt;
    // Also true without any live data, as staleSince is then empty; that is why each use below
    // tests `live` as well.
    const bool fresh = !staleSince;
    const auto hasRead = [&](Read read) { return live && live->lastSuccess.contains(read); };

    const QList<ActivityEvent>& events = live ? live->activity : noEvents;
    const QList<PopoverActivityRow> activityRows = PopoverModel::activityRows(events, names, locale);

    if (live) {
        if (auto line = PopoverModel::nimbraLine(live->notes, now)) {
            // A project not in the snapshot gives an empty name here, and the card then leaves the
            // name out; the work rows below say "Project" instead.
            content.nimbra =
                Nimbra{line->note, names.value(line->note.projectID), favicon(line->note.projectID), line->more};
        }
    }

    QList<WorkRow> workRows;
    if (live) {
        workRows.reserve(live->work.size());
        for (const WorkItem& item : live->work) {
            const auto name = names.constFind(item.projectID);
            // Looked up by the item's id, so a row carries an action only while the store holds
            // one for that very item.
            const auto pending = live->workActions.constFind(item.id);
            workRows.append(
                WorkRow{item, name == names.constEnd() ? QStringLiteral("Project") : *name, favicon(item.projectID),
                        pending == live->workActions.constEnd() ? std::nullopt : std::optional<WorkAction>(*pending)});
        }
    }

    content.now.staleSince = staleSince;
    // Set even without live data, because the time axis of the card is worked out from it.
    content.now.clock = now;
    if (live) {
        // Stale data or no project readings leave the count unset, which the card shows as a dash
        // instead of a misleading 0. With fresh readings of 3 and 4 the count is 7.
        if (fresh && !live->projectLive.isEmpty()) {
            int total = 0;
            for (const LiveTrafficResult& result : live->projectLive) {
                total += result.presenceCount();
            }
            content.now.online = total;
        }
        // The minutes, the link and today's figures are filled in from stale data too; staleSince
        // goes along with them to tell their age.
        content.now.minutes = live->minutes.columns(std::nullopt, now, LiveStore::minuteColumns);
        content.now.link = live->link;
        content.now.today = PopoverTodaySummary::make(live->today, projectIDs);
    }

    if (inputs.snapshot) {
        const QString& key = inputs.snapshot->rangeKey;
        content.rangeWords = PopoverModel::rangeWords(key);
        content.comparisonWords = PopoverModel::comparisonWords(key);
        // The fallback of 30 days goes with the 30 slots that trendSlotsFor gives an unknown key.
        content.rangeDays = PopoverModel::rangeDays(key).value_or(30);
        content.trendSlots = trendSlotsFor(key);
    }

    static const QMap<QString, LiveTrafficResult> noLive;
    const bool useLive = live && fresh;
    const auto preferred = [&keys = inputs.preferredMetricKeys](const QString& projectID) -> std::optional<QString> {
        const auto found = keys.constFind(projectID);
        return found == keys.constEnd() ? std::nullopt : std::optional<QString>(*found);
    };
    // Stale readings are withheld: the rows then get an empty map and are told that no live read
    // has succeeded, just as when there is no live data.
    content.projects = PopoverModel::projectRows(projects, inputs.watchedOrder, useLive ? live->projectLive : noLive,
                                                 useLive && hasRead(Read::live), preferred, locale);

    // A kind counts as read once a read of it has succeeded: a failed first read keeps "Loading…".
    if (hasRead(Read::work) || !workRows.isEmpty()) {
        // The rows are moved out, so workRows must not be read after this. An empty list that was
        // read differs from an unset one: the first means nothing is waiting, the second that
        // nothing is known yet.
        content.work = std::move(workRows);
    }
    if (hasRead(Read::activity) || !activityRows.isEmpty()) {
        // The counts and the list come from the same rows and are set together, so they are either
        // both present or both missing.
        content.activityToday = PopoverModel::todayCounts(activityRows, events, now, zone);
        content.activity = activityRows;
    }

    content.canOpenBoard = inputs.isConfigured;
    content.askNimbraShortcut = inputs.askNimbraShortcutEnabled && inputs.askNimbraShortcutAvailable;
    // The keys are passed on only when the shortcut is both enabled and available, so a shortcut
    // that would not work is not shown with its keys.
    if (content.askNimbraShortcut) {
        content.askNimbraShortcutKeys = inputs.askNimbraShortcutKeys;
    }
    content.update = inputs.update;
    return content;
}

} // namespace pelorin
