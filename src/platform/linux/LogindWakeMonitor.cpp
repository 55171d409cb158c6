#include "platform/WakeMonitor.h"

#include <QDBusConnection>

namespace pelorin {

namespace {
// logind sends PrepareForSleep(true) before sleeping and PrepareForSleep(false) after waking.
class LogindWakeMonitor final : public WakeMonitor
{
    Q_OBJECT

public:
    LogindWakeMonitor()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            return;
        }
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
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

std::unique_ptr<WakeMonitor> WakeMonitor::createSystem()
{
    return std::make_unique<LogindWakeMonitor>();
}

} // namespace pelorin

#include "LogindWakeMonitor.moc"
