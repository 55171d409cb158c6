#pragma once

#include <QObject>
#include <memory>

namespace pelorin {

// Announces that the machine woke from sleep. The base class announces nothing by itself; the
// system monitor listens to the platform, and tests call announceWake().
class WakeMonitor : public QObject
{
    Q_OBJECT

public:
    explicit WakeMonitor(QObject* parent = nullptr) : QObject(parent) {}

    // The platform's monitor. Where the platform offers no wake signal it never announces one.
    static std::unique_ptr<WakeMonitor> createSystem();

    void announceWake() { Q_EMIT didWake(); }

Q_SIGNALS:
    void didWake();
};

} // namespace pelorin
