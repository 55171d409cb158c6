/*
 * Presents one lasting status item to callers while the concrete item behind it comes and goes.
 * The constructor asks the bus once for a running watcher and afterwards relies on the
 * registration signal. Both routes end in use(), which takes ownership of the new item, chains its
 * signals to this object's own and replays the stored appearance.
 */
#include "platform/linux/StatusNotifierStatusItem.h"

#include "platform/StatusItemTrayIcon.h"
#include "platform/linux/StatusNotifierItem.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace pelorin {

StatusNotifierStatusItem::StatusNotifierStatusItem(QDBusConnection connection, QString appID, bool allowTrayIcon,
                                                   QObject* parent)
    : StatusItem(parent), m_connection(std::move(connection)), m_appID(std::move(appID))
{
    const QString watcherName = QString::fromLatin1(StatusNotifierItem::watcherService);
    // Subscribing before the query below leaves no gap in which a watcher could register
    // unnoticed. If both report the same one, the second call of watcherAppeared() returns early.
    m_watcher = new QDBusServiceWatcher(watcherName, m_connection, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierStatusItem::watcherAppeared);

    const bool watcherRuns = m_connection.isConnected() && m_connection.interface() &&
                             m_connection.interface()->isServiceRegistered(watcherName).value();
    if (watcherRuns) {
        watcherAppeared();
    } else if (allowTrayIcon && StatusItemTrayIcon::isAvailable()) {
        use(std::make_unique<StatusItemTrayIcon>());
    }
}

StatusNotifierStatusItem::~StatusNotifierStatusItem() = default;

StatusItem::Form StatusNotifierStatusItem::form() const
{
    return m_current ? m_current->form() : Form::none;
}

void StatusNotifierStatusItem::watcherAppeared()
{
    if (m_current && m_current->form() == Form::statusNotifier) {
        return; // the item registers again by itself
    }
    m_current.reset(); // the tray icon goes first: never both
    use(std::make_unique<StatusNotifierItem>(m_connection, m_appID));
}

void StatusNotifierStatusItem::use(std::unique_ptr<StatusItem> item)
{
    m_current = std::move(item);
    connect(m_current.get(), &StatusItem::activated, this, &StatusItem::activated);
    connect(m_current.get(), &StatusItem::openRequested, this, &StatusItem::openRequested);
    connect(m_current.get(), &StatusItem::settingsRequested, this, &StatusItem::settingsRequested);
    connect(m_current.get(), &StatusItem::quitRequested, this, &StatusItem::quitRequested);
    // With neither icons nor a description there is nothing to replay, so the new item keeps its
    // own initial appearance.
    if (!m_appearance.icons.isEmpty() || !m_appearance.accessibleDescription.isEmpty()) {
        m_current->setAppearance(m_appearance);
    }
    // During construction no receiver can be connected yet, so the first form has to be read
    // through form().
    Q_EMIT formChanged(m_current->form());
}

void StatusNotifierStatusItem::setAppearance(const Appearance& appearance)
{
    // Kept even while no item exists, so that use() can pass it to one created later.
    m_appearance = appearance;
    if (m_current) {
        m_current->setAppearance(appearance);
    }
}

std::unique_ptr<StatusItem> StatusItem::createSystem(const QString& appID)
{
    return std::make_unique<StatusNotifierStatusItem>(QDBusConnection::sessionBus(), appID);
}

} // namespace pelorin
