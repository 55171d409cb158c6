#pragma once

#include "live/ActivityEvent.h"
#include "live/ActivityKind.h"
#include "shared/HeldActivity.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace pelorin {

// Activity as the popover and the notifications both word it. The functions keep the names of the
// rule sets they belong to, so each reads the same from either side.
namespace PopoverModel {

// The wording of one activity: "Payment $49.00", "Newsletter", "Stripe Connect stopped syncing".
QString title(const ActivityEvent& event, const ActivityKind& kind, const QLocale& locale = QLocale::system());

} // namespace PopoverModel

namespace NotificationPlan {

// How one activity kind is counted in a counts sentence.
struct CountWord
{
    QString kind;
    QString one;
    QString many;

    bool operator==(const CountWord&) const = default;
};

// The kinds that counts sentences tell, in the order the sentence lists them.
const QList<CountWord>& countWords();

// "2 sign-ups, 1 payment, 3 sources stopped": the items counted by kind key (exact text) in the order of
// countWords(); kinds outside it are not counted. Empty when nothing counts.
QString countsLine(const QList<HeldActivity>& items);

} // namespace NotificationPlan
} // namespace pelorin
