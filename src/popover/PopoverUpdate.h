#pragma once

#include <QString>

namespace pelorin {

// The release on offer in the popover.
struct PopoverUpdate
{
    QString version;
    // The app can replace itself; otherwise the popover offers the download.
    bool installsInPlace = false;
    bool installing = false;

    bool operator==(const PopoverUpdate&) const = default;
};

} // namespace pelorin
