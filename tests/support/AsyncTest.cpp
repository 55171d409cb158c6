/*
 * Turns the event loop until a condition holds or time runs out, delivering deleteLater()
 * deletions by hand because processEvents() alone can leave them pending.
 */
#include "support/AsyncTest.h"

#include <QThread>

namespace pelorin::test {

bool waitUntil(const std::function<bool()>& done, int limitMilliseconds)
{
    QDeadlineTimer deadline(limitMilliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace pelorin::test
