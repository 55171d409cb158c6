#pragma once

#include <QMap>
#include <QString>

namespace pelorin {

// One notification to show at once. A request whose identifier is already shown replaces it.
struct NotificationRequest
{
    QString identifier;
    // Plain text, both.
    QString title;
    QString body;
    // Selects the buttons (see NotificationCategory); an unknown category shows none.
    QString category;
    // Groups the notifications of one subject.
    QString threadIdentifier;
    // Kept in the process and handed back with the user's response; never sent anywhere.
    QMap<QString, QString> userInfo;

    bool operator==(const NotificationRequest&) const = default;
};

} // namespace pelorin
