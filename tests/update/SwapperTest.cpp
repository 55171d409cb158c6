#include "update/Swapper.h"

#include "UpdateFixtures.h"
#include "core/BuildConfig.h"
#include "support/AsyncTest.h"
#include "support/TestHooks.h"
#include "update/AppBundle.h"
#include "update/AppUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

// No process has this id (it is above the kernel's largest), so the swap never waits.
constexpr pid_t goneProcess = 99'999'999;
const QString appID = QString::fromLatin1(build::appID);

// A work folder's name as the installer gives it.
QString workFolderName(const char* uuid = "0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D")
{
    return AppUpdater::workFolderPrefix(appID) + QString::fromLatin1(uuid);
}

QString readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

std::string encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// An installed bundle (1.0), and a work folder holding the new one (2.0), under paths with blanks
// and quotes.
class SwapperRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFileInfo(appExecutable()).isExecutable()) << appExecutable().toStdString();
        apps = m_dir.filePath(QStringLiteral("a b \"c\" 'd' $e"));
        destination = apps + QStringLiteral("/pelorin-helper");
        work = apps + QLatin1Char('/') + workFolderName();
        newApp = work + QStringLiteral("/unpacked/pelorin-helper");
        writeBundle(destination, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        writeBundle(newApp, appID, QStringLiteral("2.0"), QStringLiteral("x"));
        started = apps + QStringLiteral("/started");
    }

    Swapper::Arguments arguments(pid_t processID = goneProcess,
                                 std::chrono::milliseconds wait = std::chrono::milliseconds(300)) const
    {
        return {processID, wait, encoded(newApp), encoded(destination), encoded(work)};
    }

    // Runs the app's swap mode as a child of the test, with extra environment variables.
    void startChild(QProcess& child, const Swapper::Arguments& arguments,
                    const QList<std::pair<QString, QString>>& variables)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(appExecutable(), Swapper::commandLine(arguments));
        ASSERT_TRUE(child.waitForStarted());
    }

    QString installedVersion() const { return readAll(destination + QStringLiteral("/pelorin-bundle.json")); }

    // The location holds a whole copy, and it starts.
    void expectACopyThatStarts(const QString& version, const char* label)
    {
        ASSERT_TRUE(AppBundle::looksLikeApp(destination)) << label;
        const std::optional<AppBundle::Info> info = AppBundle::readInfo(destination);
        ASSERT_TRUE(info) << label;
        EXPECT_EQ(info->version, version) << label;
        QFile::remove(started);
        EXPECT_EQ(QProcess::execute(destination + QStringLiteral("/bin/pelorin-helper"), {}), 0) << label;
        EXPECT_EQ(readAll(started).trimmed(), destination + QStringLiteral("/bin/pelorin-helper")) << label;
    }

    QTemporaryDir m_dir;
    QString apps;
    QString destination;
    QString work;
    QString newApp;
    QString started;
};

// Everything under `root`: each entry's path, type, and its contents or a link's target.
QStringList snapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString entry = info.filePath() + QLatin1Char(' ');
        if (info.isSymLink()) {
            entry += QStringLiteral("-> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            entry += QStringLiteral("folder");
        } else {
            entry += readAll(info.filePath());
        }
        entries.append(entry);
    }
    entries.sort();
    return entries;
}

} // namespace

TEST_F(SwapperRun, RefusesAnyArgumentsButTheInstallersAndChangesNothing)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString gone = QString::number(goneProcess);
    const QString wait = QStringLiteral("300");
    // Beside the installer's own: a work folder elsewhere, one named otherwise, a copy outside the
    // work folder, links to the new and the installed copies and to the work folder, and a copy
    // inside the work folder. Laid out anew for each case.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere/") + workFolderName());
    const QString misnamed = apps + QStringLiteral("/pelorin-update-1 2");
    const QString stray = apps + QStringLiteral("/stray/pelorin-helper");
    const QString linkedWork = apps + QLatin1Char('/') + workFolderName("0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5E");
    const auto layOut = [&] {
        ASSERT_TRUE(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path()));
        writeBundle(destination, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        writeBundle(newApp, appID, QStringLiteral("2.0"), QStringLiteral("x"));
        for (const QString& copy : {elsewhere + QStringLiteral("/unpacked/pelorin-helper"),
                                    misnamed + QStringLiteral("/unpacked/pelorin-helper"), stray}) {
            writeBundle(copy, appID, QStringLiteral("2.0"), QStringLiteral("x"));
        }
        ASSERT_TRUE(QFile::link(newApp, work + QStringLiteral("/unpacked/linked")));
        ASSERT_TRUE(QFile::link(destination, apps + QStringLiteral("/linked-helper")));
        ASSERT_TRUE(QFile::link(work, linkedWork));
        writeBundle(work + QStringLiteral("/installed"), appID, QStringLiteral("1.0"), QStringLiteral("x"));
    };
    const QString workName = workFolderName();

    struct Case
    {
        const char* name;
        QStringList arguments; // PID WAIT_MS NEW DEST WORK
    };
    const Case cases[] = {
        // The deadline must not overflow into the past, giving up at once and removing WORK.
        {"a wait beyond any bound", {self, QStringLiteral("9223372036854775807"), newApp, destination, work}},
        {"a wait of an hour", {gone, QStringLiteral("3600000"), newApp, destination, work}},
        // Relative to the folder the swap is started in (its parent here), not the "/" it runs from.
        {"relative paths",
         {gone, wait, workName + QStringLiteral("/unpacked/pelorin-helper"), QStringLiteral("pelorin-helper"),
          workName}},
        {"a relative relaunch", {gone, wait, QString(), QStringLiteral("pelorin-helper"), QString()}},
        {"the install folder's parent as the work folder", {gone, wait, newApp, destination, apps}},
        {"a work folder named otherwise",
         {gone, wait, misnamed + QStringLiteral("/unpacked/pelorin-helper"), destination, misnamed}},
        {"a work folder holding the destination", {gone, wait, newApp, work + QStringLiteral("/installed"), work}},
        {"a work folder elsewhere",
         {gone, wait, elsewhere + QStringLiteral("/unpacked/pelorin-helper"), destination, elsewhere}},
        {"a work folder that is a link",
         {gone, wait, linkedWork + QStringLiteral("/unpacked/pelorin-helper"), destination, linkedWork}},
        {"a new copy outside the work folder", {gone, wait, stray, destination, work}},
        {"a new copy out of the work folder through ..",
         {gone, wait, work + QStringLiteral("/../stray/pelorin-helper"), destination, work}},
        {"a new copy that is a link", {gone, wait, work + QStringLiteral("/unpacked/linked"), destination, work}},
        {"a destination that is a link", {gone, wait, newApp, apps + QStringLiteral("/linked-helper"), work}},
        {"a missing destination", {gone, wait, newApp, apps + QStringLiteral("/nothing"), work}},
        {"a new copy without a work folder", {gone, wait, newApp, destination, QString()}},
        {"a work folder without a new copy", {gone, wait, QString(), destination, work}},
    };
    for (const Case& c : cases) {
        layOut();
        const QStringList before = snapshot(m_dir.path());
        QProcess child;
        child.setWorkingDirectory(apps);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(appExecutable(), QStringList{QStringLiteral("--swap")} + c.arguments);
        ASSERT_TRUE(child.waitForFinished(60'000)) << c.name;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(child.exitCode(), 2) << c.name << ": " << child.readAllStandardError().toStdString();
        // Whatever a swap would have started (the fake copy marks "started") has ended by now.
        EXPECT_EQ(snapshot(m_dir.path()), before) << c.name;
    }
}

TEST_F(SwapperRun, SwapsInTheNewCopyAndStartsIt)
{
    // As the installer does: the new copy's own executable, from the work folder.
    Swapper::start(newApp + QStringLiteral("/bin/pelorin-helper"), arguments());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_EQ(readAll(started).trimmed(), destination + QStringLiteral("/bin/pelorin-helper"));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("2.0")));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(work); }));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
}

TEST_F(SwapperRun, RollsBackWhenTheNewCopyCannotBeMovedIn)
{
    // The new copy is gone by the time the swap runs: the old one stays and is started.
    Swapper::Arguments missing = arguments();
    missing.newApp += "-missing";
    Swapper::start(appExecutable(), missing);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("1.0")));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(work); }));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
}

TEST_F(SwapperRun, GivesUpAfterItsBoundWhileTheOldProcessLives)
{
    // This test's own process outlives the bound.
    Swapper::start(appExecutable(),
                   arguments(pid_t(QCoreApplication::applicationPid()), std::chrono::milliseconds(200)));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(work); }));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("1.0")));
    EXPECT_FALSE(QFileInfo::exists(started));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
}

TEST_F(SwapperRun, RelaunchOnlyStartsTheGivenCopy)
{
    Swapper::Arguments relaunch;
    relaunch.processID = goneProcess;
    relaunch.wait = std::chrono::milliseconds(300);
    relaunch.destination = encoded(destination);
    Swapper::start(destination + QStringLiteral("/bin/pelorin-helper"), relaunch);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_EQ(readAll(started).trimmed(), destination + QStringLiteral("/bin/pelorin-helper"));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("1.0")));
    EXPECT_TRUE(QFileInfo::exists(work));
}

TEST_F(SwapperRun, AZombieOldProcessCountsAsEnded)
{
    // An old process that has ended but was never reaped, whose name holds blanks and parentheses
    // that look like a running state.
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0) {
        ::prctl(PR_SET_NAME, "x) S (y", 0, 0, 0);
        ::_exit(0);
    }
    siginfo_t info = {};
    ASSERT_EQ(::waitid(P_PID, id_t(zombie), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(Swapper::hasEnded(zombie));

    // A bound far beyond the wait below: only a swap that sees the zombie as ended starts the copy.
    Swapper::start(appExecutable(), arguments(zombie, std::chrono::milliseconds(60'000)));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("2.0")));
    ::waitpid(zombie, nullptr, 0);
}

TEST_F(SwapperRun, KilledBeforeAnyStepTheLocationHoldsACopyThatStarts)
{
    ASSERT_TRUE(builtWithTestHooks) << needsTestHooks;
    struct Case
    {
        Swapper::Step step;
        const char* version; // at the location when the swapper dies there
    };
    const Case cases[] = {
        {Swapper::Step::wait, "1.0"},
        {Swapper::Step::exchange, "1.0"},
        {Swapper::Step::cleanUp, "2.0"},
        {Swapper::Step::launch, "2.0"},
    };
    for (const Case& c : cases) {
        const std::string name(Swapper::nameOf(c.step));
        // Each case starts from the installed 1.0 and the new 2.0 in the work folder.
        QDir(work).removeRecursively();
        QDir(destination).removeRecursively();
        writeBundle(destination, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        writeBundle(newApp, appID, QStringLiteral("2.0"), QStringLiteral("x"));

        QProcess child;
        startChild(child, arguments(),
                   {{QStringLiteral("PELORIN_TEST_SWAP_STOP_BEFORE"), QString::fromStdString(name)}});
        const QString stat = QStringLiteral("/proc/%1/stat").arg(child.processId());
        // Stopped by its own SIGSTOP right before the step: the kill point is exact.
        ASSERT_TRUE(waitUntil([&] { return Swapper::stateOf(readAll(stat).toStdString()) == 'T'; })) << name;
        child.kill();
        ASSERT_TRUE(child.waitForFinished()) << name;
        expectACopyThatStarts(QString::fromLatin1(c.version), name.c_str());
    }
}

TEST_F(SwapperRun, WithoutTheExchangeTwoRenamesSwapOrPutTheOldCopyBack)
{
    ASSERT_TRUE(builtWithTestHooks) << needsTestHooks;
    const std::pair<QString, QString> withoutExchange{QStringLiteral("PELORIN_TEST_SWAP_WITHOUT_EXCHANGE"),
                                                      QStringLiteral("1")};
    {
        QProcess child;
        startChild(child, arguments(), {withoutExchange});
        ASSERT_TRUE(child.waitForFinished());
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
        EXPECT_TRUE(installedVersion().contains(QStringLiteral("2.0")));
        EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
        EXPECT_FALSE(QFileInfo::exists(work));
    }
    {
        // The second rename fails (nothing to move in): the old copy goes back and starts.
        QFile::remove(started);
        writeBundle(destination, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/unpacked")));
        Swapper::Arguments missing = arguments();
        missing.newApp += "-missing";
        QProcess child;
        startChild(child, missing, {withoutExchange});
        ASSERT_TRUE(child.waitForFinished());
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
        EXPECT_TRUE(installedVersion().contains(QStringLiteral("1.0")));
        EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
    }
}

TEST(Swapper, ReadsTheProcessStateAfterTheLastParenthesis)
{
    struct Case
    {
        const char* line;
        std::optional<char> state;
    };
    const Case cases[] = {
        {"1234 (pelorin-helper) S 1 1234 1234 0", 'S'},
        {"1234 (x) S (y) Z 1 1234 1234 0", 'Z'},
        {"1234 (a b (c)) R 1", 'R'},
        {"1234 (x) ", std::nullopt},
        {"1234 x S 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Swapper::stateOf(c.line), c.state) << c.line;
    }
    EXPECT_FALSE(Swapper::hasEnded(::getpid()));
    EXPECT_TRUE(Swapper::hasEnded(goneProcess));
}

TEST(Swapper, TakesOnlyAWellFormedSwapCommandLine)
{
    using Line = std::vector<const char*>;
    const auto parse = [](const Line& line) { return Swapper::parse(int(line.size()), line.data()); };
    EXPECT_EQ(parse({"pelorin-helper", "--swap", "42", "500", "/w/new", "/opt/pelorin-helper", "/w"}),
              (Swapper::Arguments{42, std::chrono::milliseconds(500), "/w/new", "/opt/pelorin-helper", "/w"}));
    EXPECT_EQ(parse({"pelorin-helper", "--swap", "42", "0", "", "/opt/pelorin-helper", ""}),
              (Swapper::Arguments{42, std::chrono::milliseconds(0), "", "/opt/pelorin-helper", ""}));
    const Line refused[] = {
        {"pelorin-helper", "--swap", "42", "500", "/w/new", "/opt/pelorin-helper"},
        {"pelorin-helper", "--swap", "0", "500", "/w/new", "/opt/pelorin-helper", "/w"},
        {"pelorin-helper", "--swap", "-1", "500", "/w/new", "/opt/pelorin-helper", "/w"},
        {"pelorin-helper", "--swap", "42x", "500", "/w/new", "/opt/pelorin-helper", "/w"},
        {"pelorin-helper", "--swap", "42", "-5", "/w/new", "/opt/pelorin-helper", "/w"},
        {"pelorin-helper", "--swap", "42", "500", "/w/new", "", "/w"},
    };
    for (const Line& line : refused) {
        EXPECT_EQ(parse(line), std::nullopt) << line[2] << ' ' << line[3];
    }
    // An ordinary launch is no business of the swap mode.
    const Line plain = {"pelorin-helper"};
    const Line other = {"pelorin-helper", "--other"};
    EXPECT_EQ(Swapper::runIfAsked(int(plain.size()), plain.data()), std::nullopt);
    EXPECT_EQ(Swapper::runIfAsked(int(other.size()), other.data()), std::nullopt);
}
