#pragma once

#include "live/ActivityEvent.h"
#include "live/ActivityKind.h"

#include <QLocale>
#include <QString>

namespace pelorin {

// Pure rules that turn the service's records into what the popover shows. No state: the time, the
// time zone and the locale are arguments, so tests pin them and notifications word events alike.
namespace PopoverModel {

// The wording of one activity: "Payment $49.00", "Newsletter", "Stripe Connect stopped syncing".
QString title(const ActivityEvent& event, const ActivityKind& kind, const QLocale& locale = QLocale::system());

} // namespace PopoverModel
} // namespace pelorin
