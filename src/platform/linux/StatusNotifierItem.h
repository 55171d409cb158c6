#pragma once

#include "platform/StatusItem.h"
#include "platform/linux/StatusNotifierImage.h"
#include "platform/linux/StatusNotifierToolTip.h"

#include <QDBusConnection>
#include <QPointer>
#include <memory>

class QDBusServiceWatcher;

namespace pelorin {

class DBusMenuExporter;
class StatusNotifierItemAdaptor;
class StatusNotifierReplyBackPressure;

// The app's own "org.kde.StatusNotifierItem": exported at /StatusNotifierItem under the bus name
// "org.kde.StatusNotifierItem-<pid>-1" with a small menu at /MenuBar, and registered with the
// status-notifier watcher now and whenever a watcher appears again. Signals and property changes
// go out only for the parts of the appearance that changed.
class StatusNotifierItem final : public StatusItem
{
    Q_OBJECT

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

    StatusNotifierItem(QDBusConnection connection, QString appID, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    void setAppearance(const Appearance& appearance) override;
    const Appearance& appearance() const override { return m_appearance; }
    Form form() const override { return Form::statusNotifier; }

    // The bus name the item is reachable under, and whether it and its objects are on the bus.
    const QString& serviceName() const { return m_serviceName; }
    bool isExported() const { return m_exported; }
    // How many registrations with a watcher were sent so far.
    int registrationCount() const { return m_registrations; }

    // Properties as the adaptor reads them.
    const QString& appID() const { return m_appID; }
    const StatusNotifierImageList& iconPixmap() const { return m_icons; }
    StatusNotifierToolTip toolTip() const;
    QString escapedDescription() const;

    // A click at (x, y) in device pixels; (0, 0) means "no position".
    void activate(int x, int y);
    static void registerTypes();

protected:
    // Answers the calls that reach the item (queued by Qt's bus thread), keeping the replies
    // waiting to be sent small.
    bool event(QEvent* event) override;

private:
    void registerWithWatcher();
    void emitPropertiesChanged(const QVariantMap& changed);

    QDBusConnection m_connection;
    QString m_appID;
    QString m_serviceName;
    bool m_exported = false;
    int m_registrations = 0;
    Appearance m_appearance;
    StatusNotifierImageList m_icons;
    StatusNotifierItemAdaptor* m_adaptor = nullptr;
    DBusMenuExporter* m_menu = nullptr;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::unique_ptr<StatusNotifierReplyBackPressure> m_replies;
};

} // namespace pelorin
