#pragma once

#include <QString>
#include <chrono>

namespace pelorin {

// The shell script that replaces the app once the running process has ended. It is started
// detached and gets every path and the wait bound as arguments, never in its text:
//   swap.sh PID WAIT_MS NEW DEST WORK
// It waits at most WAIT_MS for PID to end (when it does not, it removes WORK and stops: nothing is
// swapped or started), moves DEST aside to "DEST.previous", renames NEW to DEST (putting the old
// copy back when that fails), removes WORK and execs DEST's executable. An empty NEW only starts
// DEST again; an empty WORK removes nothing.
class SwapScript
{
public:
    SwapScript() = delete;

    static constexpr std::chrono::milliseconds defaultWait{60'000};

    struct Arguments
    {
        qint64 processID = 0;
        std::chrono::milliseconds wait = defaultWait;
        QString newApp;
        QString destination;
        QString work;
    };

    static QString text();
    static QString fileName() { return QStringLiteral("swap.sh"); }

    // Writes the script into the work folder and starts it detached. Throws FileSystemError when
    // it cannot be written or started.
    static void start(const Arguments& arguments);
    // Starts DEST's executable once PID has ended (within the bound), with no swap.
    static void startRelaunch(qint64 processID, std::chrono::milliseconds wait, const QString& destination);
};

} // namespace pelorin
