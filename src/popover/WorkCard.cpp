/*
 * Shows one work item and runs the decision taken on it. Constructor and setRow() both end in
 * apply(), which derives texts and visibility from the stored row and clock through the static
 * helpers. A click on Approve or Reject goes through act() into the detached coroutine perform(),
 * which outlives the call and may outlive the card. Its only way back is setFailure(); the row
 * itself changes through setRow() alone, so "Approving…" appears when the owner passes in a row
 * with that action pending.
 */
#include "popover/WorkCard.h"

#include "client/PelorinDisplayLabel.h"
#include "core/Error.h"
#include "core/TextHelpers.h"
#include "platform/DetachedTask.h"
#include "popover/LogCategories.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverPlainButton.h"
#include "popover/ProjectBadge.h"
#include "shared/DashboardDateFormatter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pelorin {

WorkCard::WorkCard(const PopoverContent::WorkRow& row, const QDateTime& clock, const PopoverActions& actions,
                   QWidget* parent)
    : PopoverCard(12, std::nullopt, parent), m_row(row), m_clock(clock), m_actions(actions),
      m_badge(new ProjectBadge(row.projectName, row.faviconURL, 18)),
      m_meta(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary)),
      m_time(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary)),
      m_title(new PopoverLabel(QString(), PopoverStyle::title(), PopoverStyle::Colour::primary)),
      m_summaryBox(new QWidget),
      m_summary(new PopoverLabel(QString(), PopoverStyle::font(12), PopoverStyle::Colour::secondary)),
      m_buttonLine(new QWidget), m_approve(new PopoverButton(PopoverButton::Kind::primary, QStringLiteral("Approve"))),
      m_reject(new PopoverButton(PopoverButton::Kind::secondary, QStringLiteral("Reject"))),
      m_review(new PopoverPlainButton(QStringLiteral("Review"), PopoverStyle::font(12), PopoverStyle::Colour::secondary,
                                      PopoverSymbol::arrowUpRight)),
      m_failureBox(new QWidget),
      m_failureLabel(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::red))
{
    m_metaRow = new QHBoxLayout;
    m_metaRow->setSpacing(8);
    m_metaRow->addWidget(m_badge);
    // The project text takes the spare width and is shortened when there is too little, which
    // leaves the time its room.
    m_meta->setElided(true);
    m_metaRow->addWidget(m_meta, 1);
    m_metaRow->addWidget(m_time);
    contentLayout()->addLayout(m_metaRow);

    contentLayout()->addSpacing(8);
    m_title->setMaximumLines(2);
    addWidget(m_title);

    auto* summaryLayout = new QVBoxLayout(m_summaryBox);
    // The gap above the summary belongs to its box, so hiding the box removes the gap too. The
    // button line and the failure box work the same way.
    summaryLayout->setContentsMargins(0, 3, 0, 0);
    m_summary->setMaximumLines(2);
    summaryLayout->addWidget(m_summary);
    addWidget(m_summaryBox);

    auto* buttons = new QHBoxLayout(m_buttonLine);
    buttons->setContentsMargins(0, 10, 0, 0);
    buttons->setSpacing(8);
    buttons->addWidget(m_approve);
    buttons->addWidget(m_reject);
    buttons->addStretch(1);
    buttons->addWidget(m_review);
    addWidget(m_buttonLine);

    auto* failureLayout = new QVBoxLayout(m_failureBox);
    failureLayout->setContentsMargins(0, 6, 0, 0);
    m_failureLabel->setMaximumLines(2);
    failureLayout->addWidget(m_failureLabel);
    addWidget(m_failureBox);
    m_failureBox->hide();

    connect(m_approve, &QAbstractButton::clicked, this, [this] { act(WorkAction::approve); });
    connect(m_reject, &QAbstractButton::clicked, this, [this] { act(WorkAction::reject); });
    connect(m_review, &QAbstractButton::clicked, this, [this] {
        // Reads the row at the time of the click, so it opens the board of the project shown now,
        // not of the one the card was built with.
        if (m_actions.openBoard) {
            m_actions.openBoard(m_row.item.projectID);
        }
    });
    apply();
}

bool WorkCard::setRow(const PopoverContent::WorkRow& row, const QDateTime& clock)
{
    // The clock counts as well: the same row at a later time needs a new relative time. The result
    // tells the caller whether anything was updated.
    if (m_row == row && m_clock == clock) {
        return false;
    }
    // Worked out before m_row is overwritten, since afterwards old and new would be equal. The
    // badge is left alone when only the item or the clock changed.
    const bool badgeChanged = m_row.projectName != row.projectName || m_row.faviconURL != row.faviconURL;
    m_row = row;
    m_clock = clock;
    if (badgeChanged) {
        m_badge->setProject(row.projectName, row.faviconURL);
    }
    apply();
    return true;
}

QString WorkCard::metaText(const PopoverContent::WorkRow& row)
{
    QString text = row.projectName;
    if (const auto channel = nilIfEmpty(row.item.targetChannel)) {
        text += QStringLiteral(" · ") + pelorinDisplayLabel(*channel);
    }
    return text;
}

std::optional<QString> WorkCard::timeText(const WorkItem& item, const QDateTime& clock, const QTimeZone& zone,
                                          const QLocale& locale)
{
    // A creation time of zero or below counts as missing, just like an absent one, so no age is
    // shown for it.
    if (!item.createAt || *item.createAt < 1) {
        return std::nullopt;
    }
    return DashboardDateFormatter::relative(*item.createAt, clock, zone, locale);
}

WorkCard::Buttons WorkCard::buttons(const PopoverContent::WorkRow& row)
{
    Buttons buttons;
    // Comparing an empty optional with a value gives false, so with nothing pending both flags are
    // false and the plain labels are used.
    const bool approving = row.pending == WorkAction::approve;
    const bool rejecting = row.pending == WorkAction::reject;
    // What the item allows decides whether a button exists; the pending action only changes its
    // label. With an approval pending and both allowed, the card reads "Approving…" and "Reject",
    // both disabled.
    if (row.item.allows(rawValue(WorkAction::approve))) {
        buttons.approve = approving ? QStringLiteral("Approving…") : QStringLiteral("Approve");
    }
    if (row.item.allows(rawValue(WorkAction::reject))) {
        buttons.reject = rejecting ? QStringLiteral("Rejecting…") : QStringLiteral("Reject");
    }
    buttons.enabled = !row.pending.has_value();
    return buttons;
}

void WorkCard::apply()
{
    m_meta->setTextIfChanged(metaText(m_row));
    const auto time = timeText(m_row.item, m_clock, PopoverStyle::timeZone(), QLocale());
    m_time->setTextIfChanged(time.value_or(QString()));
    m_time->setVisible(time.has_value());
    m_title->setTextIfChanged(m_row.item.title);
    const auto summary = nilIfEmpty(m_row.item.summary);
    m_summary->setTextIfChanged(summary.value_or(QString()));
    m_summaryBox->setVisible(summary.has_value());

    const Buttons shown = buttons(m_row);
    // The label is touched only when there is one; a button that is not allowed keeps its old
    // label and is hidden.
    if (shown.approve) {
        m_approve->setLabel(*shown.approve);
    }
    m_approve->setVisible(shown.approve.has_value());
    if (shown.reject) {
        m_reject->setLabel(*shown.reject);
    }
    m_reject->setVisible(shown.reject.has_value());
    // Disabling the line disables everything in it, so Review is blocked too while a decision is
    // pending.
    m_buttonLine->setEnabled(shown.enabled);
    setAccessibleName(m_row.item.title);
}

void WorkCard::act(WorkAction action)
{
    // Cleared before the action starts, so a message seen afterwards belongs to this try and not
    // to the last one.
    setFailure(std::nullopt);
    runDetached(perform(this, m_actions, action, m_row.item), lcPopover(), QStringLiteral("a work item's decision"));
}

// Static, with every argument taken by value: the coroutine keeps its own copies across the
// suspension, when the card, its row and its actions may already be gone. The QPointer turns null
// when the card is deleted.
QCoro::Task<void> WorkCard::perform(QPointer<WorkCard> card, PopoverActions actions, WorkAction action, WorkItem item)
{
    if (!actions.act) {
        co_return;
    }
    std::optional<QString> failure;
    try {
        // Called inside the try, so an exception thrown while the action is being started is
        // handled like one that arrives through the await.
        QCoro::Task<void> running = actions.act(action, std::move(item));
        co_await std::move(running);
    } catch (const Cancelled&) {
        // This handler stands ahead of the general one, so a cancellation ends quietly and leaves
        // no message.
        co_return;
    } catch (const std::exception& error) {
        failure = messageOf(error);
    }
    // The popover may have closed, or the card left the list, while the action ran.
    if (card && failure) {
        // Reached only with a message and a living card; a decision that succeeds changes nothing
        // here.
        card->setFailure(failure);
    }
}

void WorkCard::setFailure(const std::optional<QString>& failure)
{
    // Kept apart from the row, and apply() does not touch it, which is how a message outlasts
    // setRow().
    m_failure = failure;
    m_failureLabel->setTextIfChanged(failure.value_or(QString()));
    m_failureBox->setVisible(failure.has_value());
}

} // namespace pelorin
