#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverContent.h"

#include <QCoroTask>
#include <QPointer>

class QHBoxLayout;

namespace pelorin {

class PopoverButton;
class PopoverLabel;
class PopoverPlainButton;
class ProjectBadge;

// One item waiting for approval: where it comes from, what it is, and Approve, Reject and Review.
// A failed decision shows in red under the buttons until the next try; it survives content updates.
class WorkCard : public PopoverCard
{
    Q_OBJECT

public:
    WorkCard(const PopoverContent::WorkRow& row, const QDateTime& clock, const PopoverActions& actions,
             QWidget* parent = nullptr);

    bool setRow(const PopoverContent::WorkRow& row, const QDateTime& clock);
    void setActions(const PopoverActions& actions) { m_actions = actions; }
    const PopoverContent::WorkRow& row() const { return m_row; }

    // Approve or reject: clears the failure, then awaits the action; a failure other than a
    // cancellation is shown.
    void act(WorkAction action);
    const std::optional<QString>& failure() const { return m_failure; }

    static QString metaText(const PopoverContent::WorkRow& row);
    static std::optional<QString> timeText(const WorkItem& item, const QDateTime& clock, const QTimeZone& zone,
                                           const QLocale& locale);
    struct Buttons
    {
        std::optional<QString> approve;
        std::optional<QString> reject;
        bool enabled = true;
        bool operator==(const Buttons&) const = default;
    };
    static Buttons buttons(const PopoverContent::WorkRow& row);

    PopoverButton* approveButton() const { return m_approve; }
    PopoverButton* rejectButton() const { return m_reject; }
    PopoverPlainButton* reviewButton() const { return m_review; }
    PopoverLabel* failureLabel() const { return m_failureLabel; }

private:
    static QCoro::Task<void> perform(QPointer<WorkCard> card, PopoverActions actions, WorkAction action, WorkItem item);
    void setFailure(const std::optional<QString>& failure);
    void apply();

    PopoverContent::WorkRow m_row;
    QDateTime m_clock;
    PopoverActions m_actions;
    std::optional<QString> m_failure;
    QHBoxLayout* m_metaRow = nullptr;
    ProjectBadge* m_badge;
    PopoverLabel* m_meta;
    PopoverLabel* m_time;
    PopoverLabel* m_title;
    QWidget* m_summaryBox;
    PopoverLabel* m_summary;
    QWidget* m_buttonLine;
    PopoverButton* m_approve;
    PopoverButton* m_reject;
    PopoverPlainButton* m_review;
    QWidget* m_failureBox;
    PopoverLabel* m_failureLabel;
};

} // namespace pelorin
