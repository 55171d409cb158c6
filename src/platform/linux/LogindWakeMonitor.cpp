/*
 * Turns logind's sleep signal into wake announcements: the constructor subscribes on the bus it is
 * given, and Qt then calls the slot for each signal.
 */
#include "platform/linux/LogindWakeMonitor.h"

#include "platform/LogCategories.h"

#include <QDBusError>

namespace pelorin {

namespace {
// logind sends PrepareForSleep(true) before sleeping and PrepareForSleep(false) after waking.
class LogindWakeMonitor final : public WakeMonitor
{
    Q_OBJECT

public:
    // The bus handle is not kept: the subscription belongs to the underlying connection, and Qt
    // drops it when this object is destroyed.
    explicit LogindWakeMonitor(QDBusConnection bus)
    {
        if (!bus.isConnected()) {
            qCWarning(lcPlatform, "no system bus; waking from sleep goes unnoticed");
            return;
        }
        // SLOT is matched as text at run time, so renaming the slot or changing its bool parameter
        // still compiles but makes connect return false.
        const bool subscribed =
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
        if (!subscribed) {
            qCCritical(lcPlatform, "could not subscribe to logind's sleep signal: %s",
                       qUtf8Printable(bus.lastError().message()));
        }
    }

private Q_SLOTS:
    void prepareForSleep(bool starting)
    {
        if (!starting) {
            announceWake();
        }
    }
};
} // namespace

std::unique_ptr<WakeMonitor> makeLogindWakeMonitor(QDBusConnection bus)
{
    return std::make_unique<LogindWakeMonitor>(std::move(bus));
}

std::unique_ptr<WakeMonitor> WakeMonitor::createSystem()
{
    // If the system bus can't be reached, this yields an unconnected handle, which the constructor
    // checks for.
    return makeLogindWakeMonitor(QDBusConnection::systemBus());
}

} // namespace pelorin

#include "LogindWakeMonitor.moc"
