/*
 * Replaces an app folder from a separate process once the old app has ended, then turns into the
 * app at the destination. runIfAsked passes the command line through parse, for shape and ranges,
 * and refusalOf, for the paths on disk, before run may change anything. run repeats none of those
 * checks, so whoever calls it directly must have made them. On the launching side, start and
 * commandLine produce the argument order that parse reads.
 */
#include "update/Swapper.h"

#include "core/BuildConfig.h"
#include "update/AppBundle.h"
#include "update/AppUpdater.h"
#include "update/FileSystemError.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pelorin {

namespace {

constexpr std::chrono::milliseconds pollInterval{50};

// Accepts the text only when the number uses all of it: "12x" stops early, " 12" and "+12" do not
// start with a digit, and a value too large for the type reports an error.
template <class Number> std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Errors are dropped on purpose: a leftover folder must not keep the app from being started.
void removeAll(const std::string& path)
{
    // remove_all removes a link as a link, never what it points to.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

// The first line of a small /proc file; nothing when it cannot be read.
std::optional<std::string> readLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // One read is enough for a stat line; the size comes from read, since /proc files report a
    // length of 0.
    std::string text(4096, '\0');
    const ssize_t size = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (size <= 0) {
        return std::nullopt;
    }
    text.resize(size_t(size));
    return text.substr(0, text.find('\n'));
}

// An absolute path with no empty, "." or ".." part and no "/" at its end, so that how it reads is
// what it names, whatever the current folder.
bool isPlainAbsolute(std::string_view path)
{
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') {
        return false;
    }
    // For "/opt/app" the parts are [1,4) and [5,8), and start then becomes 9, past the size of 8,
    // which ends the loop. "/opt//app" yields an empty part and is refused.
    for (size_t start = 1; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Of a plain absolute path.
std::string_view parentOf(std::string_view path)
{
    // "/opt/app" gives "/opt", while "/app" gives an empty string rather than "/"; that is enough
    // for comparing two parents with each other.
    return path.substr(0, path.rfind('/'));
}

std::string_view lastPartOf(std::string_view path)
{
    return path.substr(path.rfind('/') + 1);
}

// A folder itself, not a link to one.
bool isFolder(const std::string& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Checks the process before the clock, so a wait of 0 still succeeds for a process that has
// already ended. The steady clock keeps changes of the system time from stretching or cutting the
// wait.
bool waitForEnd(pid_t processID, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!Swapper::hasEnded(processID)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

} // namespace

std::string_view Swapper::nameOf(Step step)
{
    switch (step) {
    case Step::wait:
        return "wait";
    case Step::exchange:
        return "exchange";
    case Step::moveAside:
        return "move-aside";
    case Step::moveIn:
        return "move-in";
    case Step::cleanUp:
        return "clean-up";
    case Step::launch:
        return "launch";
    }
    return {};
}

std::optional<Swapper::Arguments> Swapper::parse(int argc, const char* const* argv)
{
    // Seven is the program name, the mode argument and its five values.
    if (argc != 7 || argv[1] != modeArgument) {
        return std::nullopt;
    }
    const std::optional<long long> processID = parseNumber<long long>(argv[2]);
    const std::optional<long long> wait = parseNumber<long long>(argv[3]);
    // kill treats 0 and negative numbers as process groups, so only positive IDs pass, and the
    // upper limit is tested before the cast to pid_t could change the value. Only DEST must be
    // non-empty here; refusalOf judges the combinations of NEW and WORK.
    if (!processID || *processID <= 0 || *processID > std::numeric_limits<pid_t>::max() || !wait || *wait < 0 ||
        *wait > maximumWait.count() || std::string_view(argv[5]).empty()) {
        return std::nullopt;
    }
    return Arguments{pid_t(*processID), std::chrono::milliseconds(*wait), argv[4], argv[5], argv[6]};
}

std::optional<int> Swapper::runIfAsked(int argc, const char* const* argv)
{
    // Only the mode word is tested here, so a wrong number of values ends with status 2 instead of
    // starting the app normally.
    if (argc < 2 || argv[1] != modeArgument) {
        return std::nullopt;
    }
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        std::fputs("pelorin-helper: the swap mode takes PID WAIT_MS NEW DEST WORK\n", stderr);
        return 2;
    }
    if (const std::optional<std::string> refusal = refusalOf(*arguments)) {
        std::fprintf(stderr, "pelorin-helper: the swap mode refuses its arguments: %s\n", refusal->c_str());
        return 2;
    }
    Options options;
#ifdef PELORIN_TEST_HOOKS
    // The tests' switches: a file system without the exchange, and a stop right before one step.
    const char* withoutExchange = std::getenv("PELORIN_TEST_SWAP_WITHOUT_EXCHANGE");
    options.exchange = withoutExchange == nullptr || std::strcmp(withoutExchange, "1") != 0;
    if (const char* stop = std::getenv("PELORIN_TEST_SWAP_STOP_BEFORE"); stop != nullptr && *stop != '\0') {
        options.before = [stopAt = std::string(stop)](Step step) {
            if (nameOf(step) == stopAt) {
                ::raise(SIGSTOP);
            }
        };
    }
#endif
    return run(*arguments, options);
}

std::optional<std::string> Swapper::refusalOf(const Arguments& arguments)
{
    const std::string& destination = arguments.destination;
    if (!isPlainAbsolute(destination) || !isFolder(destination)) {
        return "DEST is not an absolute path to a folder";
    }
    // Both empty means a plain relaunch. With only one of them empty, the checks below refuse it,
    // because an empty path is not a plain absolute one.
    if (arguments.newApp.empty() && arguments.work.empty()) {
        return std::nullopt;
    }
    const std::string& work = arguments.work;
    // Sharing DEST's parent also keeps the renames from having to cross folders on different
    // mounts in the usual case, and the name test keeps the later recursive removal of WORK away
    // from unrelated folders.
    if (!isPlainAbsolute(work) || parentOf(work) != parentOf(destination) || work == destination ||
        !AppUpdater::isWorkFolderName(QFile::decodeName(QByteArray::fromStdString(std::string(lastPartOf(work)))),
                                      QString::fromLatin1(build::appID)) ||
        !isFolder(work)) {
        return "WORK is not a work folder beside DEST";
    }
    const std::string& newApp = arguments.newApp;
    // The added slash matters: without it, "/opt/w2/app" would pass as lying inside "/opt/w".
    if (!isPlainAbsolute(newApp) || !newApp.starts_with(work + '/')) {
        return "NEW is not inside WORK";
    }
    // Every part below WORK that exists is a folder, not a link that could lead out of it. A
    // missing one is no refusal: the swap then puts the old copy back and starts it.
    for (size_t end = newApp.find('/', work.size() + 1);; end = newApp.find('/', end + 1)) {
        const std::string part = newApp.substr(0, end);
        struct stat status = {};
        if (::lstat(part.c_str(), &status) != 0) {
            break;
        }
        if (!S_ISDIR(status.st_mode)) {
            return "NEW is not a folder inside WORK";
        }
        if (end == std::string::npos) {
            break;
        }
    }
    return std::nullopt;
}

int Swapper::run(const Arguments& arguments, const Options& options)
{
    const auto before = [&options](Step step) {
        if (options.before) {
            options.before(step);
        }
    };
    before(Step::wait);
    if (!waitForEnd(arguments.processID, arguments.wait)) {
        // The old app still runs: nothing is swapped and no second copy is started.
        if (!arguments.work.empty()) {
            removeAll(arguments.work);
        }
        return 1;
    }
    // When the swap fails the old copy stays (or is back) in place, and is started again.
    if (!arguments.newApp.empty()) {
        // The result is not needed: whichever copy is at DEST afterwards is the one launched.
        replace(arguments.newApp, arguments.destination, options);
    }
    // Must follow the swap, since NEW lies inside WORK; after an exchange this is also what
    // deletes the old copy.
    before(Step::cleanUp);
    if (!arguments.work.empty()) {
        removeAll(arguments.work);
    }
    before(Step::launch);
    const std::string executable =
        arguments.destination + '/' + QFile::encodeName(AppBundle::executablePath()).toStdString();
    // The app inherits the current folder, and starting from "/" keeps it from holding some other
    // folder in use.
    if (::chdir("/") != 0) {
        return 1;
    }
    // execv takes its arguments as writable strings.
    std::string program = executable;
    // No mode argument is passed on, so the launched app starts normally instead of entering the
    // swap again.
    char* const launchArguments[] = {program.data(), nullptr};
    ::execv(executable.c_str(), launchArguments);
    // Reached only when execv fails, as it does not return on success.
    return 127;
}

std::optional<char> Swapper::stateOf(std::string_view statLine)
{
    // In "7 (a) b) Z 1" the last parenthesis is at index 7, so the state is read at index 9, 'Z';
    // searching for the first one would give 'b'.
    const size_t close = statLine.rfind(')');
    if (close == std::string_view::npos || close + 2 >= statLine.size() || statLine[close + 1] != ' ') {
        return std::nullopt;
    }
    return statLine[close + 2];
}

bool Swapper::hasEnded(pid_t processID)
{
    // Signal 0 only probes. Any error other than ESRCH, such as EPERM, means that the process
    // still exists.
    if (::kill(processID, 0) != 0 && errno == ESRCH) {
        return true;
    }
    // A zombie still answers kill, though it has ended: only its parent's wait would remove it.
    const std::optional<std::string> stat = readLine("/proc/" + std::to_string(processID) + "/stat");
    if (!stat) {
        // The process may have gone between the probe and the read, so kill is asked again; if it
        // still answers, the process counts as running.
        return ::kill(processID, 0) != 0 && errno == ESRCH;
    }
    const std::optional<char> state = stateOf(*stat);
    // An unreadable state compares unequal to both letters and so counts as running, which makes
    // the caller wait on rather than swap early.
    return state == 'Z' || state == 'X';
}

int Swapper::replace(const std::string& replacement, const std::string& destination, const Options& options)
{
    const auto before = [&options](Step step) {
        if (options.before) {
            options.before(step);
        }
    };
    if (options.exchange) {
        before(Step::exchange);
        if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
            return 0;
        }
        // Only a file system (or kernel) without the exchange takes the two renames below.
        if (errno != EINVAL && errno != ENOSYS) {
            // Other errors, such as a missing folder or denied access, are returned with both
            // folders untouched.
            return errno;
        }
    }
    const std::string aside = destination + ".previous";
    // A leftover from an earlier swap has to go first, because rename cannot replace a folder that
    // is not empty.
    removeAll(aside);
    before(Step::moveAside);
    if (::rename(destination.c_str(), aside.c_str()) != 0) {
        return errno;
    }
    before(Step::moveIn);
    if (::rename(replacement.c_str(), destination.c_str()) != 0) {
        // Saved before the rename back, which may overwrite errno.
        const int error = errno;
        ::rename(aside.c_str(), destination.c_str());
        return error;
    }
    removeAll(aside);
    return 0;
}

int Swapper::replace(const std::string& replacement, const std::string& destination)
{
    return replace(replacement, destination, Options{});
}

QStringList Swapper::commandLine(const Arguments& arguments)
{
    // startDetached supplies the program name itself, so this first entry arrives as argv[1],
    // where parse expects it.
    return {QString::fromLatin1(modeArgument.data(), qsizetype(modeArgument.size())),
            QString::number(arguments.processID),
            QString::number(arguments.wait.count()),
            QFile::decodeName(QByteArray::fromStdString(arguments.newApp)),
            QFile::decodeName(QByteArray::fromStdString(arguments.destination)),
            QFile::decodeName(QByteArray::fromStdString(arguments.work))};
}

void Swapper::start(const QString& executable, const Arguments& arguments)
{
    if (!QProcess::startDetached(executable, commandLine(arguments), QStringLiteral("/"))) {
        throw FileSystemError(QStringLiteral("The new version could not be started to finish the update."));
    }
}

} // namespace pelorin
