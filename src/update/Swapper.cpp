#include "update/Swapper.h"

#include "update/AppBundle.h"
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
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pelorin {

namespace {

constexpr const char* stopVariable = "PELORIN_TEST_SWAP_STOP_BEFORE";
constexpr const char* withoutExchangeVariable = "PELORIN_TEST_SWAP_WITHOUT_EXCHANGE";
constexpr std::chrono::milliseconds pollInterval{50};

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
    std::string text(4096, '\0');
    const ssize_t size = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (size <= 0) {
        return std::nullopt;
    }
    text.resize(size_t(size));
    return text.substr(0, text.find('\n'));
}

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
    if (argc != 7 || argv[1] != modeArgument) {
        return std::nullopt;
    }
    const std::optional<long long> processID = parseNumber<long long>(argv[2]);
    const std::optional<long long> wait = parseNumber<long long>(argv[3]);
    if (!processID || *processID <= 0 || *processID > std::numeric_limits<pid_t>::max() || !wait || *wait < 0 ||
        std::string_view(argv[5]).empty()) {
        return std::nullopt;
    }
    return Arguments{pid_t(*processID), std::chrono::milliseconds(*wait), argv[4], argv[5], argv[6]};
}

std::optional<int> Swapper::runIfAsked(int argc, const char* const* argv)
{
    if (argc < 2 || argv[1] != modeArgument) {
        return std::nullopt;
    }
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        std::fputs("pelorin-helper: the swap mode takes PID WAIT_MS NEW DEST WORK\n", stderr);
        return 2;
    }
    Options options;
    const char* withoutExchange = std::getenv(withoutExchangeVariable);
    options.exchange = withoutExchange == nullptr || std::strcmp(withoutExchange, "1") != 0;
    if (const char* stop = std::getenv(stopVariable); stop != nullptr && *stop != '\0') {
        options.before = [stopAt = std::string(stop)](Step step) {
            if (nameOf(step) == stopAt) {
                ::raise(SIGSTOP);
            }
        };
    }
    return run(*arguments, options);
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
        replace(arguments.newApp, arguments.destination, options);
    }
    before(Step::cleanUp);
    if (!arguments.work.empty()) {
        removeAll(arguments.work);
    }
    before(Step::launch);
    const std::string executable =
        arguments.destination + '/' + QFile::encodeName(AppBundle::executablePath()).toStdString();
    if (::chdir("/") != 0) {
        return 1;
    }
    // execv takes its arguments as writable strings.
    std::string program = executable;
    char* const launchArguments[] = {program.data(), nullptr};
    ::execv(executable.c_str(), launchArguments);
    return 127;
}

std::optional<char> Swapper::stateOf(std::string_view statLine)
{
    const size_t close = statLine.rfind(')');
    if (close == std::string_view::npos || close + 2 >= statLine.size() || statLine[close + 1] != ' ') {
        return std::nullopt;
    }
    return statLine[close + 2];
}

bool Swapper::hasEnded(pid_t processID)
{
    if (::kill(processID, 0) != 0 && errno == ESRCH) {
        return true;
    }
    // A zombie still answers kill, though it has ended: only its parent's wait would remove it.
    const std::optional<std::string> stat = readLine("/proc/" + std::to_string(processID) + "/stat");
    if (!stat) {
        return ::kill(processID, 0) != 0 && errno == ESRCH;
    }
    const std::optional<char> state = stateOf(*stat);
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
            return errno;
        }
    }
    const std::string aside = destination + ".previous";
    removeAll(aside);
    before(Step::moveAside);
    if (::rename(destination.c_str(), aside.c_str()) != 0) {
        return errno;
    }
    before(Step::moveIn);
    if (::rename(replacement.c_str(), destination.c_str()) != 0) {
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
