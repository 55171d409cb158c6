#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace pelorin {

// The swap mode of the app's executable: it replaces the installed copy once the running app has
// ended, then starts it. The installer starts the new copy's own executable in this mode, from the
// work folder and detached:
//   pelorin-helper --swap PID WAIT_MS NEW DEST WORK
// It waits at most WAIT_MS for PID to end (a zombie counts as ended); when PID outlives the bound
// it removes WORK and stops, having swapped and started nothing. Then it exchanges NEW and DEST in
// one atomic step, so that DEST names a whole copy at every moment; on a file system without that
// exchange DEST moves aside to "DEST.previous", NEW moves in right after, and the old copy goes
// back when that fails. Last it removes WORK (the old copy in it) and becomes DEST's executable.
// An empty NEW only starts DEST again; an empty WORK removes nothing.
//
// It takes only what the installer passes: absolute paths with no "." or ".." in them, a wait of at
// most maximumWait, a DEST that is a folder (not a link), a WORK beside it named as the installer
// names its work folders (a folder, not a link), and a NEW inside WORK that is not a link; or, as
// "Move and Reopen" passes them, an empty NEW and WORK. Anything else exits 2, having changed
// nothing.
//
// The mode runs before the app builds its QApplication, and touches neither the bus nor the
// keyring. In a build with the test hooks (PELORIN_TEST_HOOKS) two environment variables serve the
// tests: PELORIN_TEST_SWAP_STOP_BEFORE=<step> stops the process (SIGSTOP) before that step, and
// PELORIN_TEST_SWAP_WITHOUT_EXCHANGE=1 takes the path of a file system without the exchange.
class Swapper
{
public:
    Swapper() = delete;

    static constexpr std::chrono::milliseconds defaultWait{60'000};
    static constexpr std::chrono::milliseconds maximumWait{600'000};
    static constexpr std::string_view modeArgument = "--swap";

    struct Arguments
    {
        pid_t processID = 0;
        std::chrono::milliseconds wait = defaultWait;
        std::string newApp;
        std::string destination;
        std::string work;
        bool operator==(const Arguments&) const = default;
    };

    // The steps of a swap, in order.
    enum class Step
    {
        wait,
        exchange,
        moveAside,
        moveIn,
        cleanUp,
        launch,
    };
    static std::string_view nameOf(Step step);

    struct Options
    {
        // False acts as a file system without the atomic exchange does.
        bool exchange = true;
        // Called before each step.
        std::function<void(Step)> before;
    };

    // Runs the swap mode when argv asks for it and gives its exit status: on success the process
    // has become the installed app and this never returns. Nothing when argv is not for the mode.
    static std::optional<int> runIfAsked(int argc, const char* const* argv);
    // The mode's arguments, when argv[1] is the mode argument and the rest are well formed.
    static std::optional<Arguments> parse(int argc, const char* const* argv);
    // Why the mode will not act on these arguments (see above), or nothing when it will. Looks at
    // the file system and changes nothing.
    static std::optional<std::string> refusalOf(const Arguments& arguments);
    static int run(const Arguments& arguments, const Options& options);

    // The state letter of a process from its /proc/<pid>/stat line: the first field after the last
    // ")", since the process name before it may hold blanks and parentheses.
    static std::optional<char> stateOf(std::string_view statLine);
    // Whether the process is gone or a zombie.
    static bool hasEnded(pid_t processID);

    // Puts the folder `replacement` in place of `destination`, which must exist, so that
    // `destination` always names one whole copy: one atomic exchange, after which the old copy is
    // at `replacement`; without the exchange (EINVAL, or options.exchange false) two renames
    // through "<destination>.previous", the old copy going back when the second fails and being
    // removed when it succeeds. Gives 0, or the errno of the failure (nothing has changed then).
    static int replace(const std::string& replacement, const std::string& destination, const Options& options);
    static int replace(const std::string& replacement, const std::string& destination);

    // The command line of the mode, after the executable.
    static QStringList commandLine(const Arguments& arguments);
    // Starts `executable` in the swap mode, detached and from "/", so that it holds no folder it
    // moves. Throws FileSystemError when it cannot be started.
    static void start(const QString& executable, const Arguments& arguments);
};

} // namespace pelorin
