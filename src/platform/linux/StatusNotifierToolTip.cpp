/*
 * Converts the tooltip to and from one D-Bus structure; both operators must visit the four fields
 * in the same order, because the structure's signature follows from that order.
 */
#include "platform/linux/StatusNotifierToolTip.h"

namespace pelorin {

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.icons << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.icons >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

} // namespace pelorin
