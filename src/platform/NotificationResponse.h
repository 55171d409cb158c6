#pragma once

#include <QMap>
#include <QString>

namespace pelorin {

// The user's answer to a notification this process posted: the button picked, or the click on the
// notification itself (NotificationCenter::defaultActionIdentifier).
struct NotificationResponse
{
    QString actionIdentifier;
    QString requestIdentifier;
    QString category;
    QMap<QString, QString> userInfo;

    bool operator==(const NotificationResponse&) const = default;
};

} // namespace pelorin
