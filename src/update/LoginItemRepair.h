#pragma once

#include <QString>

namespace pelorin {

// After a move or an update the login item may still start the copy that was replaced or left
// behind; this points it at the running executable.
class LoginItemRepair
{
public:
    LoginItemRepair() = delete;

    // When the login item is on and its Exec line starts something other than `executable`, the
    // entry is rewritten for `executable`. Gives whether it was rewritten; a failure to write
    // leaves the entry as it was.
    static bool repair(const QString& executable);
};

} // namespace pelorin
