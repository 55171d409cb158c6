/*
 * Runs the activity, notes and work merges of LiveMerge against tables of named cases and compares
 * the ids they return. Small builders turn short texts and a few values into filled events, notes
 * and work items, so a case shows little more than ids and times. Each merge returns a full list
 * to keep and a fresh list of what is new, and both are checked in order. Since ids alone are
 * compared, a changed field shows up only if it alters the order or the selection.
 */
#include "live/LiveMerge.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// Events are written "id@time"; the lists below name them by id.
ActivityEvent event(const QString& written)
{
    // The text must hold an "@", because parts[1] is read without a check. A time that is not a
    // number would become 0, as toLongLong gives 0 on failure.
    const QStringList parts = written.split(u'@');
    ActivityEvent event;
    event.id = parts[0];
    event.projectID = QStringLiteral("p1");
    event.kind = QStringLiteral("signup");
    event.occurredAt = parts[1].toLongLong();
    return event;
}

QList<ActivityEvent> events(const QStringList& written)
{
    QList<ActivityEvent> list;
    for (const auto& text : written) {
        list.append(event(text));
    }
    return list;
}

// Takes any list whose entries have an id, so events, notes and work items share it. Order and
// duplicates are kept, which lets the tests check sorting and repeated ids.
QStringList ids(const auto& list)
{
    QStringList result;
    for (const auto& entry : list) {
        result.append(entry.id);
    }
    return result;
}

NimbraNote note(const QString& id, const QString& projectID, qint64 anchoredAt)
{
    NimbraNote note;
    note.id = id;
    note.projectID = projectID;
    note.type = QStringLiteral("insight");
    note.title = id;
    note.anchoredAt = anchoredAt;
    return note;
}

WorkItem item(const QString& id, const QString& projectID, std::optional<qint64> createAt, bool approvable = true)
{
    WorkItem item;
    item.id = id;
    item.projectID = projectID;
    item.title = id;
    item.createAt = createAt;
    item.entityType = QStringLiteral("Asset");
    // An item that is not approvable differs from the others only in its empty entityID; its
    // actions still include approval. A case that drops such an item therefore tests the entity id
    // and nothing else.
    item.entityID = approvable ? QStringLiteral("e-") + id : QString();
    // The two actions are spelled in different case on purpose of coverage: the expected lists
    // keep these items, so "APPROVE" in capitals has to count as approval.
    item.availableActions = QList<QString>{QStringLiteral("APPROVE"), QStringLiteral("reject")};
    return item;
}

} // namespace

TEST(LiveMergeActivity, FoldsNewEventsInNewestFirstWithinTheLimit)
{
    struct Case
    {
        const char* name;
        QStringList held;
        QStringList collected;
        int limit;
        QStringList events;
        // Ids that were in collected but not in held, newest first. The limit does not shorten
        // this list: with c@30 and b@20 held and a limit of 2, a@10 is cut from events but still
        // reported here.
        QStringList fresh;
    };
    // With c@30 and a@10 held, b@20 and d@40 collected and a limit of 3, the order by time is d,
    // c, b, a; the cut removes a, and fresh holds d and b.
    const QList<Case> cases{
        {"into nothing", {}, {u"a@1"_s, u"b@3"_s, u"c@2"_s}, 10, {u"b"_s, u"c"_s, u"a"_s}, {u"b"_s, u"c"_s, u"a"_s}},
        {"only known events: nothing changes", {u"b@3"_s, u"a@1"_s}, {u"a@1"_s, u"b@9"_s}, 10, {u"b"_s, u"a"_s}, {}},
        {"an event on two pages counts once",
         {},
         {u"a@1"_s, u"b@2"_s, u"b@2"_s},
         10,
         {u"b"_s, u"a"_s},
         {u"b"_s, u"a"_s}},
        {"equal times keep their order, new before held",
         {u"h@5"_s},
         {u"x@5"_s, u"y@5"_s},
         10,
         {u"x"_s, u"y"_s, u"h"_s},
         {u"x"_s, u"y"_s}},
        {"older new events fall in between",
         {u"c@30"_s, u"a@10"_s},
         {u"b@20"_s, u"d@40"_s},
         10,
         {u"d"_s, u"c"_s, u"b"_s, u"a"_s},
         {u"d"_s, u"b"_s}},
        {"the oldest beyond the limit go",
         {u"c@30"_s, u"a@10"_s},
         {u"b@20"_s, u"d@40"_s},
         3,
         {u"d"_s, u"c"_s, u"b"_s},
         {u"d"_s, u"b"_s}},
        {"a new event older than all at the limit is dropped but still fresh",
         {u"c@30"_s, u"b@20"_s},
         {u"a@10"_s},
         2,
         {u"c"_s, u"b"_s},
         {u"a"_s}},
    };
    // The trace puts the case name into a failure message, since the expectations share the same
    // lines for the whole table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = LiveMerge::activity(events(c.held), events(c.collected), c.limit);
        EXPECT_EQ(ids(merged.events), c.events);
        EXPECT_EQ(ids(merged.fresh), c.fresh);
    }
}

TEST(LiveMergeNotes, KeepsNotesOfProjectsCurrentThroughoutNewestAnchorFirst)
{
    // Projects known when the read began. A note is kept only if its project is in this set and in
    // projectsNow, so n3 of p3 never appears, even in the case where p3 has been added by the time
    // the answer arrives.
    const QSet<QString> atStart{u"p1"_s, u"p2"_s};
    // n2 and n4 share the anchor 30, so their order in the result comes from the answer: n2 stays
    // ahead of n4, and n1 with anchor 10 is last.
    const QList<NimbraNote> answer{note(u"n1"_s, u"p1"_s, 10), note(u"n2"_s, u"p2"_s, 30), note(u"n3"_s, u"p3"_s, 40),
                                   note(u"n4"_s, u"p1"_s, 30)};
    struct Case
    {
        const char* name;
        QList<NimbraNote> previous;
        QList<QString> projectsNow;
        QStringList notes;
        QStringList fresh;
    };
    const QList<Case> cases{
        {"first answer", {}, {u"p1"_s, u"p2"_s}, {u"n2"_s, u"n4"_s, u"n1"_s}, {u"n2"_s, u"n4"_s, u"n1"_s}},
        {"a project that left on the way stays forgotten", {}, {u"p1"_s}, {u"n4"_s, u"n1"_s}, {u"n4"_s, u"n1"_s}},
        {"a project added on the way waits for the next read",
         {},
         {u"p1"_s, u"p2"_s, u"p3"_s},
         {u"n2"_s, u"n4"_s, u"n1"_s},
         {u"n2"_s, u"n4"_s, u"n1"_s}},
        {"known notes are not fresh",
         {answer[0], answer[1]},
         {u"p1"_s, u"p2"_s},
         {u"n2"_s, u"n4"_s, u"n1"_s},
         {u"n4"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = LiveMerge::notes(c.previous, answer, atStart, c.projectsNow);
        EXPECT_EQ(ids(merged.notes), c.notes);
        EXPECT_EQ(ids(merged.fresh), c.fresh);
    }
}

TEST(LiveMergeWork, KeepsApprovableItemsOfCurrentProjectsOldestFirst)
{
    // The items are deliberately unsorted. w0 has no creation time and is expected first, w1 and
    // w2 tie at 100 and keep their gathered order, and w3 at 300 ends the list. x would sort
    // before w1 but is not approvable, so it is dropped.
    const QList<WorkItem> gathered{item(u"w3"_s, u"p2"_s, 300), item(u"w1"_s, u"p1"_s, 100),
                                   item(u"w0"_s, u"p1"_s, std::nullopt), item(u"x"_s, u"p1"_s, 50, false),
                                   item(u"w2"_s, u"p1"_s, 100)};
    struct Case
    {
        const char* name;
        QList<WorkItem> gathered;
        QList<QString> projectsNow;
        // Seen ids affect fresh and leave items alone. An id that was seen but is no longer
        // gathered, such as "gone", has no effect.
        QSet<QString> seen;
        QStringList items;
        QStringList fresh;
    };
    // In the last case the same id arrives from two projects: both entries stay in items, while
    // fresh names d once, so one piece of work is not announced twice.
    const QList<Case> cases{
        {"first read",
         gathered,
         {u"p1"_s, u"p2"_s},
         {},
         {u"w0"_s, u"w1"_s, u"w2"_s, u"w3"_s},
         {u"w0"_s, u"w1"_s, u"w2"_s, u"w3"_s}},
        {"a project that left stays forgotten",
         gathered,
         {u"p1"_s},
         {},
         {u"w0"_s, u"w1"_s, u"w2"_s},
         {u"w0"_s, u"w1"_s, u"w2"_s}},
        {"seen items are not fresh, even when they come back",
         gathered,
         {u"p1"_s, u"p2"_s},
         {u"w1"_s, u"w3"_s, u"gone"_s},
         {u"w0"_s, u"w1"_s, u"w2"_s, u"w3"_s},
         {u"w0"_s, u"w2"_s}},
        {"an id in two queues is fresh once",
         {item(u"d"_s, u"p1"_s, 1), item(u"d"_s, u"p2"_s, 2)},
         {u"p1"_s, u"p2"_s},
         {},
         {u"d"_s, u"d"_s},
         {u"d"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = LiveMerge::work(c.gathered, c.projectsNow, c.seen);
        EXPECT_EQ(ids(merged.items), c.items);
        EXPECT_EQ(ids(merged.fresh), c.fresh);
    }
}
