#pragma once

#include "live/RealtimeStream.h"

#include <QString>
#include <QStringList>
#include <variant>

namespace pelorin {

// What the realtime link reports to its owner.
struct RealtimeEvent
{
    // The named collections of the stream have new data.
    struct Changed
    {
        RealtimeStream stream;
        QStringList collections;
        bool operator==(const Changed&) const = default;
    };
    // The stream starts anew from the service's current state: whatever the owner holds of it must
    // be read again.
    struct Reload
    {
        RealtimeStream stream;
        bool operator==(const Reload&) const = default;
    };
    // A hint of a kind the client asked for; it moves no cursor.
    struct Hint
    {
        RealtimeStream stream;
        QString kind;
        QStringList collections;
        bool operator==(const Hint&) const = default;
    };
    // The service withdrew the stream; it is no longer desired until the owner lists it again.
    struct Revoked
    {
        RealtimeStream stream;
        bool operator==(const Revoked&) const = default;
    };
    // The service's greeting was accepted; subscriptions follow.
    struct Ready
    {
        bool operator==(const Ready&) const = default;
    };

    std::variant<Changed, Reload, Hint, Revoked, Ready> value;

    bool operator==(const RealtimeEvent&) const = default;
};

} // namespace pelorin
