/*
 * Wraps the stored reason code in a fixed sentence, which also serves as the log text.
 */
#include "live/RealtimeWireError.h"

namespace pelorin {

QString RealtimeWireError::message() const
{
    return QStringLiteral("The realtime message was not accepted (%1).").arg(m_reason);
}

} // namespace pelorin
