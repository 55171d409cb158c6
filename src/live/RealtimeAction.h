#pragma once

#include "live/RealtimeEvent.h"
#include "live/RealtimeFailureDetail.h"
#include "live/RealtimeOutbound.h"

#include <variant>

namespace pelorin {

// One step that RealtimeSubscriptions asks the connection to carry out, in list order.
struct RealtimeAction
{
    // Encode the frame and send it as a text message.
    struct Send
    {
        RealtimeOutbound frame;
        bool operator==(const Send&) const = default;
    };
    // Hand the event to the owner.
    struct Emit
    {
        RealtimeEvent event;
        bool operator==(const Emit&) const = default;
    };
    // Close the link and retry; the actions after this one are not carried out.
    struct Fail
    {
        RealtimeFailureDetail detail;
        bool operator==(const Fail&) const = default;
    };

    std::variant<Send, Emit, Fail> value;

    bool operator==(const RealtimeAction&) const = default;
};

} // namespace pelorin
