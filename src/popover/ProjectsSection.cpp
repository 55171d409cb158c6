/*
 * Shows the project rows in a card under a heading, or a note when there are none. setContent() is
 * the single entry for new data: it stores the actions, updates heading and summary, matches row
 * views to projects by id, and then decides where the rows live. The row stack is one widget that
 * moves between the card and a scroll area, depending on how many rows there are. Clicks find
 * their way back through the stored actions.
 */
#include "popover/ProjectsSection.h"

#include "popover/ChangeSummaryLine.h"
#include "popover/EmptyNote.h"
#include "popover/PopoverCard.h"
#include "popover/ProjectRowView.h"
#include "popover/RowDivider.h"
#include "popover/SectionLabel.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pelorin {

ProjectsSection::ProjectsSection(QWidget* parent)
    : QWidget(parent), m_heading(new SectionLabel(QStringLiteral("Projects"))), m_card(new PopoverCard(4)),
      m_summary(new ChangeSummaryLine), m_summaryDivider(new RowDivider(0)),
      m_empty(new EmptyNote(PopoverSymbol::stack, QStringLiteral("No projects are watched. Choose them in Settings."))),
      m_rows(new QWidget), m_rowLayout(new QVBoxLayout(m_rows)), m_scroll(new QScrollArea)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_heading);
    stack->addWidget(m_card);

    m_card->addWidget(m_summary);
    // The box gives the divider its side margins and is what gets shown or hidden, so that no
    // empty strip is left behind.
    auto* dividerBox = new QWidget;
    auto* dividerInset = new QVBoxLayout(dividerBox);
    dividerInset->setContentsMargins(8, 0, 8, 0);
    dividerInset->addWidget(m_summaryDivider);
    m_card->addWidget(dividerBox);
    m_summaryDivider->setParent(dividerBox);
    m_card->addWidget(m_empty);

    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    // Ties the stack to its layout's minimum size, so that the scroll area scrolls the rows
    // instead of squeezing them.
    m_rowLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFixedHeight(maximumRowsHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_card->addWidget(m_rows);
    m_card->addWidget(m_scroll);
    m_scroll->hide();
    m_summary->hide();
    dividerBox->hide();
    m_rows->hide();
}

std::optional<QString> ProjectsSection::headingDetail(const PopoverContent& content)
{
    // Comparison words win when both are present; with neither, the heading has no detail.
    return content.comparisonWords ? content.comparisonWords : content.rangeWords;
}

QList<ProjectRowView*> ProjectsSection::rowViews() const
{
    return m_rowViews.rows();
}

bool ProjectsSection::setContent(const PopoverContent& content, const PopoverActions& actions)
{
    // Rows read m_actions when clicked, so views kept from an earlier update use the new actions
    // too.
    m_actions = actions;
    bool changed = m_heading->setDetail(headingDetail(content));
    const bool hasRows = !content.projects.isEmpty();
    m_summary->setVisible(hasRows);
    // The box is reached as the divider's parent, so the divider has to stay its direct child.
    m_summaryDivider->parentWidget()->setVisible(hasRows);
    m_empty->setVisible(!hasRows);
    // The |= form calls setRows() even when `changed` is already true; a short-circuiting || would
    // skip the update.
    changed |= m_summary->setRows(content.projects);

    // Rows by id: kept, updated, added; those gone are retired.
    auto rows = m_rowViews.rebuild();
    for (const PopoverProjectRow& row : content.projects) {
        // Ids are unique in a snapshot; a repeat would break the mapping, so the first one counts.
        const QString id = row.id;
        // The first function makes a view for an id that has none, the second updates a view that
        // was kept.
        rows.keep(
            id,
            [&] {
                QPointer<ProjectsSection> self(this);
                // The click handler outlives this call, so it holds its own copy of the id and a
                // weak pointer to the section, not the loop's row.
                return new ProjectRowView(row, content.trendSlots, [self, id] {
                    if (self && self->m_actions.openBoard) {
                        self->m_actions.openBoard(id);
                    }
                });
            },
            [&](ProjectRowView* view) { return view->setRow(row, content.trendSlots); });
    }
    changed |= m_rowViews.finish(std::move(rows), [&](const QList<ProjectRowView*>& shown) {
        KeyedRows<ProjectRowView>::place(m_rowLayout, 0, shown);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // The divider depends on position, not on the project, so a row that moves to the top
            // loses it and the one it displaced gains it.
            shown[i]->setDividerAbove(i > 0);
        }
    });

    // Eight rows make 8 * 46 = 368 and still fit; nine make 414 and scroll.
    const bool scrolls = m_rowViews.keys().size() * rowHeight > maximumRowsHeight;
    if (scrolls && m_scroll->widget() != m_rows) {
        // The scroll area takes ownership of the stack here.
        m_scroll->setWidget(m_rows);
    } else if (!scrolls && m_scroll->widget() == m_rows) {
        // Releases the stack from the scroll area, which would otherwise go on owning it, before
        // the card takes it back.
        m_scroll->takeWidget();
        m_card->addWidget(m_rows);
    }
    m_scroll->setVisible(scrolls);
    // Comes after the move, because Qt hides a widget when its parent changes.
    m_rows->setVisible(hasRows);
    return changed;
}

} // namespace pelorin
