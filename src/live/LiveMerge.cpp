/*
 * Turns the raw answer of one read, together with what is already held, into a list to keep and a
 * `fresh` part to announce. All three functions follow one path: filter the answer, sort the
 * survivors stably, and pick out the ids not known before. No state lives here; known ids and
 * current projects come in as arguments, so the caller decides when a result counts as stored.
 */
#include "live/LiveMerge.h"

#include <algorithm>

namespace pelorin::LiveMerge {

namespace {

template <class T, class Key> void sortStableBy(QList<T>& list, Key key, bool descending)
{
    // Descending order swaps the operands instead of negating the result: equal keys then compare
    // false both ways, as std::stable_sort requires, and keep their order.
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return descending ? key(b) < key(a) : key(a) < key(b); });
}

} // namespace

Activity activity(const QList<ActivityEvent>& held, const QList<ActivityEvent>& collected, int limit)
{
    QSet<QString> known;
    for (const auto& event : held) {
        known.insert(event.id);
    }
    Activity result;
    for (const auto& event : collected) {
        if (!known.contains(event.id)) {
            known.insert(event.id);
            result.fresh.append(event);
        }
    }
    // With nothing new, `held` goes back as it came, neither sorted again nor cut to the limit.
    if (result.fresh.isEmpty()) {
        result.events = held;
        return result;
    }
    const auto occurred = [](const ActivityEvent& event) { return event.occurredAt; };
    // Fresh events go in front, so the stable sort puts them before held ones with the same time.
    result.events = result.fresh + held;
    sortStableBy(result.events, occurred, true);
    // Cutting follows sorting, so the oldest events go: 98 held and 5 fresh with a limit of 100
    // lose the last 3. `fresh` is not cut and may name an event that `events` no longer has.
    if (result.events.size() > limit) {
        result.events.resize(std::max(limit, 0));
    }
    sortStableBy(result.fresh, occurred, true);
    return result;
}

Notes notes(const QList<NimbraNote>& previous, const QList<NimbraNote>& answer, const QSet<QString>& projectsAtStart,
            const QList<QString>& projectsNow)
{
    Notes result;
    for (const auto& note : answer) {
        if (projectsAtStart.contains(note.projectID) && projectsNow.contains(note.projectID)) {
            result.notes.append(note);
        }
    }
    sortStableBy(
        result.notes, [](const NimbraNote& note) { return note.anchoredAt; }, true);
    QSet<QString> known;
    for (const auto& note : previous) {
        known.insert(note.id);
    }
    for (const auto& note : std::as_const(result.notes)) {
        if (!known.contains(note.id)) {
            result.fresh.append(note);
        }
    }
    return result;
}

Work work(const QList<WorkItem>& gathered, const QList<QString>& projectsNow, const QSet<QString>& seen)
{
    Work result;
    for (const auto& item : gathered) {
        if (item.isApprovable() && projectsNow.contains(item.projectID)) {
            result.items.append(item);
        }
    }
    sortStableBy(
        result.items, [](const WorkItem& item) { return item.createAt.value_or(0); }, false);
    // An id twice in one answer (two projects' queues) is new once.
    QSet<QString> announced;
    for (const auto& item : std::as_const(result.items)) {
        if (!seen.contains(item.id) && !announced.contains(item.id)) {
            announced.insert(item.id);
            result.fresh.append(item);
        }
    }
    return result;
}

} // namespace pelorin::LiveMerge
