#pragma once

#include "platform/StatusItem.h"

#include <QDBusConnection>

class QDBusServiceWatcher;

namespace pelorin {

// The status item on Linux: a status-notifier item when a watcher runs; the embedded tray only when
// no watcher ran at start and such a tray exists; nothing otherwise, waiting for a watcher. When a
// watcher appears, any tray icon goes and the status-notifier item takes its place: never both.
class StatusNotifierStatusItem final : public StatusItem
{
    Q_OBJECT

public:
    // `allowTrayIcon` false never falls back (tests, which must not depend on the display's tray).
    StatusNotifierStatusItem(QDBusConnection connection, QString appID, bool allowTrayIcon = true,
                             QObject* parent = nullptr);
    ~StatusNotifierStatusItem() override;

    void setAppearance(const Appearance& appearance) override;
    const Appearance& appearance() const override { return m_appearance; }
    Form form() const override;

    // The item in use, if any.
    StatusItem* current() const { return m_current.get(); }

private:
    void use(std::unique_ptr<StatusItem> item);
    void watcherAppeared();

    QDBusConnection m_connection;
    QString m_appID;
    Appearance m_appearance;
    std::unique_ptr<StatusItem> m_current;
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace pelorin
