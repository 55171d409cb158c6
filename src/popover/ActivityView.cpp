/*
 * Shows recent activities as cards, one per day, and updates them in place instead of building the
 * list anew. setContent() groups the rows by day, keeps or creates a view for each group and row
 * by key, and then finishes both rebuilds together so that rows can move between days. Its result
 * says whether anything visible changed. Clicks go through the stored actions, which each call
 * replaces.
 */
#include "popover/ActivityView.h"

#include "popover/ActivityRowView.h"
#include "popover/EmptyNote.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverModel.h"
#include "popover/SectionLabel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace pelorin {

// One day's section: a label above a card of rows. The label is fixed at construction, so a group
// can be reused only for the same label, which the keys in setContent() see to.
class ActivityView::DayGroup : public QWidget
{
public:
    explicit DayGroup(const QString& label) : m_card(new PopoverCard(4))
    {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(new SectionLabel(label));
        stack->addWidget(m_card);
    }

    PopoverCard* card() const { return m_card; }

    // Puts these rows in the card, in order, wherever they sat before; a row that leaves is placed in its
    // new group by the same rebuild, and one that goes is retired by it.
    void setRows(const QList<ActivityRowView*>& rows)
    {
        KeyedRows<ActivityRowView>::place(m_card->contentLayout(), 0, rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // The first row has no divider, as there is no row above it. It is set on every pass
            // because a kept row may have changed place.
            rows[i]->setDividerAbove(i > 0);
        }
    }

private:
    PopoverCard* m_card;
};

ActivityView::ActivityView(QWidget* parent)
    : DrillListView(10, new EmptyNote(PopoverSymbol::hourglass, QStringLiteral("Loading activity…")), parent),
      m_caption(new PopoverLabel(
          QStringLiteral("Sign-ups, goals, payments, refunds and sources that stop or resume, last 14 days."),
          PopoverStyle::detail(), PopoverStyle::Colour::tertiary))
{
    auto* captionBox = new QWidget;
    auto* captionLayout = new QVBoxLayout(captionBox);
    captionLayout->setContentsMargins(12, 0, 12, 0);
    m_caption->setAlignment(Qt::AlignHCenter);
    m_caption->setWordWrap(true);
    captionLayout->addWidget(m_caption);
    // setContent() later places the day groups from index 0 as well, which puts them ahead of this
    // caption.
    list()->insertWidget(0, captionBox);
}

QList<std::pair<QString, QStringList>> ActivityView::days() const
{
    return m_days;
}

QWidget* ActivityView::dayCard(int index) const
{
    // An index outside the groups shown, -1 included, gives null.
    const QList<DayGroup*> groups = m_groups.rows();
    return index >= 0 && index < groups.size() ? groups[index]->card() : nullptr;
}

bool ActivityView::setContent(const PopoverContent& content, const PopoverActions& actions)
{
    // Stored before anything else and not counted as a change: the row handlers read m_actions
    // when clicked, so kept rows use the newest actions too.
    m_actions = actions;
    bool changed = false;
    // False both for activity that has not arrived and for an empty list; the note below tells the
    // two apart.
    const bool hasRows = content.activity && !content.activity->isEmpty();
    showList(hasRows);
    if (!hasRows) {
        changed |=
            content.activity
                ? emptyNote()->setNote(PopoverSymbol::pulse, QStringLiteral("Nothing recorded in the last 14 days."))
                : emptyNote()->setNote(PopoverSymbol::hourglass, QStringLiteral("Loading activity…"));
    }

    // Missing activity is grouped as an empty list, so the rebuild below still runs and clears out
    // earlier days.
    const auto grouped = PopoverModel::activityDays(content.activity.value_or(QList<PopoverActivityRow>()),
                                                    content.now.clock, PopoverStyle::timeZone(), QLocale());
    auto groups = m_groups.rebuild();
    auto rows = m_rows.rebuild();
    QList<std::pair<QString, QStringList>> days;
    QList<QList<ActivityRowView*>> dayRows;
    QHash<QString, int> seen;
    for (const PopoverModel::ActivityDay& day : grouped) {
        // Groups are kept by label; a label that comes back later in the list is a group of its own.
        const int occurrence = seen[day.label]++;
        const QString key = occurrence == 0 ? day.label : day.label + QLatin1Char('\n') + QString::number(occurrence);
        // The update step reports no change because a kept group already carries this label; its
        // rows are set later.
        groups.keep(
            key, [&] { return new DayGroup(day.label); }, [](DayGroup*) { return false; });
        QList<ActivityRowView*> views;
        QStringList ids;
        for (const PopoverActivityRow& row : day.rows) {
            // A project without an entry gives nullopt, which setRow() tells apart from an entry
            // holding an empty string.
            const auto favicon = content.faviconURLs.contains(row.projectID)
                                     ? std::optional<QString>(content.faviconURLs.value(row.projectID))
                                     : std::nullopt;
            ActivityRowView* view = rows.keep(
                row.id,
                [&] {
                    // The handler outlives this call, so it copies the project id instead of
                    // capturing the row by reference, and the QPointer turns a click after the
                    // view is gone into a no-op.
                    QPointer<ActivityView> self(this);
                    const QString projectID = row.projectID;
                    return new ActivityRowView(row, favicon, [self, projectID] {
                        if (self && self->m_actions.openBoard) {
                            self->m_actions.openBoard(projectID);
                        }
                    });
                },
                [&](ActivityRowView* kept) { return kept->setRow(row, favicon); });
            // A null from keep() adds neither view nor id, so days() lists only rows that have a
            // view.
            if (view) {
                views.append(view);
                ids.append(row.id);
            }
        }
        // Appended for every day, even one without views, because the rebuild below matches groups
        // and rows by index.
        dayRows.append(views);
        days.append({day.label, ids});
    }
    // Rows move into their new groups before the groups and rows that went are retired.
    bool rowsChanged = false;
    // Finishing the rows inside the groups' callback gives the order needed: a row still sitting
    // in an outgoing card is moved out before that card is retired. Both callbacks capture locals
    // by reference, so they must run before finish() returns.
    const bool groupsChanged = m_groups.finish(std::move(groups), [&](const QList<DayGroup*>& shown) {
        rowsChanged = m_rows.finish(std::move(rows), [&](const QList<ActivityRowView*>&) {
            for (qsizetype i = 0; i < shown.size(); ++i) {
                // shown[i] and dayRows[i] are the same day, since both follow the order of the
                // grouped days and every day has its own key.
                shown[i]->setRows(dayRows[i]);
            }
        });
        KeyedRows<DayGroup>::place(list(), 0, shown);
    });
    // rowsChanged is written inside the callback, so it can be read only after the outer finish()
    // has returned.
    changed = changed || rowsChanged || groupsChanged;
    // Catches rows that only changed order or moved to another day, whatever the two flags say.
    if (days != m_days) {
        m_days = days;
        changed = true;
    }
    return changed;
}

} // namespace pelorin
