/*
 * Builds the set of capability names once, on first call, and hands out the same set by reference
 * afterwards.
 */
#include "live/RealtimeWire.h"

namespace pelorin {

const QSet<QString>& RealtimeWire::capabilities()
{
    static const QSet<QString> supported{QStringLiteral("coalesced_ranges")};
    return supported;
}

} // namespace pelorin
