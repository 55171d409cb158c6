#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace pelorin {

// One shortcut as the GlobalShortcuts portal carries it (D-Bus type "(sa{sv})"): its id and its
// properties ("description" and "preferred_trigger" when binding; "description" and
// "trigger_description" in the portal's answers).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;

    bool operator==(const PortalShortcut&) const = default;

    // Registers the D-Bus types of a shortcut and of a list of them (idempotent).
    static void registerTypes();
    // The list carried in a portal answer or signal; none when the value is not one ("a(sa{sv})").
    static std::optional<QList<PortalShortcut>> listFrom(const QVariant& value);
    // The shortcut with this id in `shortcuts`, if any.
    static std::optional<PortalShortcut> find(const QList<PortalShortcut>& shortcuts, const QString& id);
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::PortalShortcut)
