/*
 * Chooses the text for a conversation failure: fixed wording for a timeout, otherwise the stored
 * message.
 */
#include "asknimbra/NimbraChatError.h"

namespace pelorin {

QString NimbraChatError::message() const
{
    if (m_kind == Kind::timedOut) {
        return QStringLiteral("Nimbra is taking longer than usual. The answer will be on the board when it is ready.");
    }
    return m_message;
}

} // namespace pelorin
