/*
 * Posts the resumption to the application object's event queue, so it needs a running event loop.
 */
#include "core/NextTurn.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pelorin {

void resumeOnNextTurn(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace pelorin
