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

    // Puts exactly these rows in the card, in order, without deleting any.
    void setRows(const QList<ActivityRowView*>& rows)
    {
        QVBoxLayout* layout = m_card->contentLayout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item;
        }
        for (int i = 0; i < rows.size(); ++i) {
            rows[i]->setDividerAbove(i > 0);
            layout->addWidget(rows[i]);
            rows[i]->show();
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
    list()->insertWidget(0, captionBox);
}

QList<std::pair<QString, QStringList>> ActivityView::days() const
{
    return m_days;
}

bool ActivityView::setContent(const PopoverContent& content, const PopoverActions& actions)
{
    m_actions = actions;
    bool changed = false;
    const bool hasRows = content.activity && !content.activity->isEmpty();
    showList(hasRows);
    if (!hasRows) {
        changed |=
            content.activity
                ? emptyNote()->setNote(PopoverSymbol::pulse, QStringLiteral("Nothing recorded in the last 14 days."))
                : emptyNote()->setNote(PopoverSymbol::hourglass, QStringLiteral("Loading activity…"));
    }

    const auto grouped = PopoverModel::activityDays(content.activity.value_or(QList<PopoverActivityRow>()),
                                                    content.now.clock, PopoverStyle::timeZone(), QLocale());
    QHash<QString, ActivityRowView*> keptRows;
    QHash<QString, DayGroup*> keptGroups;
    QList<std::pair<QString, QStringList>> days;
    QList<std::pair<DayGroup*, QList<ActivityRowView*>>> placement;
    QHash<QString, int> seen;
    for (const PopoverModel::ActivityDay& day : grouped) {
        // Groups are kept by label; a label that comes back later in the list is a group of its own.
        const int occurrence = seen[day.label]++;
        const QString key = occurrence == 0 ? day.label : day.label + QLatin1Char('\n') + QString::number(occurrence);
        DayGroup* group = m_groups.take(key);
        if (!group) {
            group = new DayGroup(day.label);
            changed = true;
        }
        keptGroups.insert(key, group);
        QList<ActivityRowView*> views;
        QStringList ids;
        for (const PopoverActivityRow& row : day.rows) {
            if (keptRows.contains(row.id)) {
                continue;
            }
            const auto favicon = content.faviconURLs.contains(row.projectID)
                                     ? std::optional<QString>(content.faviconURLs.value(row.projectID))
                                     : std::nullopt;
            ActivityRowView* view = m_rows.take(row.id);
            if (view) {
                changed |= view->setRow(row, favicon);
            } else {
                QPointer<ActivityView> self(this);
                const QString projectID = row.projectID;
                view = new ActivityRowView(row, favicon, [self, projectID] {
                    if (self && self->m_actions.openBoard) {
                        self->m_actions.openBoard(projectID);
                    }
                });
                changed = true;
            }
            keptRows.insert(row.id, view);
            views.append(view);
            ids.append(row.id);
        }
        placement.append({group, views});
        days.append({day.label, ids});
    }
    for (ActivityRowView* gone : std::as_const(m_rows)) {
        delete gone;
        changed = true;
    }
    for (DayGroup* gone : std::as_const(m_groups)) {
        delete gone;
        changed = true;
    }
    m_rows = std::move(keptRows);
    m_groups = std::move(keptGroups);
    if (days != m_days) {
        for (const auto& [group, views] : placement) {
            list()->removeWidget(group);
        }
        for (int i = 0; i < placement.size(); ++i) {
            placement[i].first->setRows(placement[i].second);
            list()->insertWidget(i, placement[i].first);
            placement[i].first->show();
        }
        m_days = days;
        changed = true;
    }
    return changed;
}

} // namespace pelorin
