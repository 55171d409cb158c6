#pragma once

#include "platform/linux/StatusNotifierImage.h"

#include <QString>

namespace pelorin {

// A status-notifier item's tooltip (D-Bus type "(sa(iiay)ss)"). Hosts may read the description as
// markup, so it is sent escaped.
struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierImageList icons;
    QString title;
    QString description;

    bool operator==(const StatusNotifierToolTip&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::StatusNotifierToolTip)
