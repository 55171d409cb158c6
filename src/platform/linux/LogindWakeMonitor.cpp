#include "platform/linux/LogindWakeMonitor.h"

#include <QDBusError>

namespace pelorin {

namespace {
const QString category = QStringLiteral("wake");

// logind sends PrepareForSleep(true) before sleeping and PrepareForSleep(false) after waking.
class LogindWakeMonitor final : public WakeMonitor
{
    Q_OBJECT

public:
    LogindWakeMonitor(QDBusConnection bus, SystemLog& log)
    {
        if (!bus.isConnected()) {
            log.write(SystemLog::Level::Default, category,
                      QStringLiteral("no system bus; waking from sleep goes unnoticed"));
            return;
        }
        const bool subscribed =
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
        if (!subscribed) {
            log.write(SystemLog::Level::Error, category,
                      QStringLiteral("could not subscribe to logind's sleep signal: ") + bus.lastError().message());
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

std::unique_ptr<WakeMonitor> makeLogindWakeMonitor(QDBusConnection bus, SystemLog& log)
{
    return std::make_unique<LogindWakeMonitor>(std::move(bus), log);
}

std::unique_ptr<WakeMonitor> WakeMonitor::createSystem()
{
    return makeLogindWakeMonitor(QDBusConnection::systemBus(), SystemLog::system());
}

} // namespace pelorin

#include "LogindWakeMonitor.moc"
