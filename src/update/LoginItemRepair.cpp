#include "update/LoginItemRepair.h"

#include "platform/LaunchAtLogin.h"
#include "platform/LaunchAtLoginError.h"

namespace pelorin {

namespace {

// Far larger than any entry this app writes: such a file is not read.
constexpr qint64 maxEntrySize = 64 * 1024;

} // namespace

bool LoginItemRepair::repair(const QString& executable)
{
    if (executable.isEmpty() || !LaunchAtLogin::isEnabled()) {
        return false;
    }
    const QString path = LaunchAtLogin::entryPath();
    if (LaunchAtLogin::entryValue(path, QStringLiteral("Exec"), maxEntrySize) == LaunchAtLogin::execValue(executable)) {
        return false;
    }
    try {
        LaunchAtLogin::writeEntry(executable);
    } catch (const LaunchAtLoginError&) {
        return false;
    }
    return true;
}

} // namespace pelorin
