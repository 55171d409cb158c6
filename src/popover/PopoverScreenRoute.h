#pragma once

namespace pelorin {

// The popover's screens: the home screen and its two drill-downs.
enum class PopoverScreenRoute
{
    home,
    work,
    activity,
};

} // namespace pelorin
