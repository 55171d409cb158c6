#pragma once

#include <QList>
#include <QString>

namespace pelorin {

// A kind of notification and the buttons its notifications offer, in their order. The click on a
// notification itself is always offered and needs no entry here.
struct NotificationCategory
{
    struct Action
    {
        QString identifier;
        QString title;

        bool operator==(const Action&) const = default;
    };

    QString identifier;
    QList<Action> actions;

    bool operator==(const NotificationCategory&) const = default;
};

} // namespace pelorin
