#pragma once

#include "notifications/HeldActivity.h"

#include <QList>
#include <QString>

namespace pelorin {

// Pure rules that turn activity, work and notes into the notifications to post. No state, no clock.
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
