/*
 * Answers a host's property reads and method calls by forwarding them to the StatusNotifierItem.
 * The adaptor keeps no copy of the appearance, so each read gives the item's current state.
 */
#include "platform/linux/StatusNotifierItemAdaptor.h"

#include "platform/linux/DBusMenuExporter.h"
#include "platform/linux/StatusNotifierItem.h"

namespace pelorin {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), m_item(item)
{}

QString StatusNotifierItemAdaptor::id() const
{
    return m_item->appID();
}

StatusNotifierImageList StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item->iconPixmap();
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    return m_item->toolTip();
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    // Hosts look for the menu at this path under the item's own bus name.
    return QDBusObjectPath(QString::fromLatin1(DBusMenuExporter::path));
}

QString StatusNotifierItemAdaptor::label() const
{
    return m_item->appearance().label;
}

QString StatusNotifierItemAdaptor::accessibleDescription() const
{
    // Plain text, whereas toolTip() carries the same description escaped.
    return m_item->appearance().accessibleDescription;
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_item->activate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int)
{
    // A middle click does nothing: only the primary click opens the popover.
}

void StatusNotifierItemAdaptor::ContextMenu(int, int)
{
    // The host shows the exported menu itself.
}

// The empty slots still exist as D-Bus methods, so a host calling them gets a normal reply and not
// an unknown-method error.
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

} // namespace pelorin
