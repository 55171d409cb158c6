#include "platform/LaunchAtLogin.h"

#include "core/BuildConfig.h"
#include "platform/LaunchAtLoginError.h"
#include "support/ScopedUmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pelorin;

namespace {

// The configuration folder of each test is a fresh temporary one.
class LaunchAtLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_hadConfigHome) {
            qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    QString entryPath() const
    {
        return m_config.path() + QStringLiteral("/autostart/") + QString::fromLatin1(build::appID) +
               QStringLiteral(".desktop");
    }
    QString entry() const
    {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void writeEntry(const QString& text) const
    {
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    QTemporaryDir m_config;
    QByteArray m_savedConfigHome;
    bool m_hadConfigHome = false;
};

// Reads an Exec value back the way a desktop environment does: the string escapes first, then the
// quoting rules of Exec, then %% as a literal percent sign. Gives the arguments, or nothing when
// the value breaks the rules.
std::optional<QStringList> parseExec(const QString& value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size()) {
            return std::nullopt;
        }
        switch (value[i].unicode()) {
        case '\\':
            unescaped += QLatin1Char('\\');
            break;
        case 'n':
            unescaped += QLatin1Char('\n');
            break;
        case 't':
            unescaped += QLatin1Char('\t');
            break;
        case 'r':
            unescaped += QLatin1Char('\r');
            break;
        case 's':
            unescaped += QLatin1Char(' ');
            break;
        default:
            return std::nullopt;
        }
    }

    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == QLatin1Char('\\')) {
                if (++i == unescaped.size()) {
                    return std::nullopt;
                }
                const QChar next = unescaped[i];
                if (!QStringLiteral("\"`$\\").contains(next)) {
                    return std::nullopt;
                }
                current += next;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('`') || c == QLatin1Char('$')) {
                return std::nullopt;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) {
            // Reserved characters are allowed only inside quotes.
            return std::nullopt;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inArgument) {
        arguments.append(current);
    }
    for (QString& argument : arguments) {
        QString literal;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] == QLatin1Char('%')) {
                if (i + 1 == argument.size() || argument[i + 1] != QLatin1Char('%')) {
                    return std::nullopt;
                }
                ++i;
            }
            literal += argument[i];
        }
        argument = literal;
    }
    return arguments;
}

// Watches a folder from a thread of its own, as another user's process on the machine would: the
// mode of every file that appears there (made, or renamed into place), read the moment the kernel
// tells of it.
class FolderWatch
{
public:
    explicit FolderWatch(const QString& folder)
        : m_inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
          m_folder(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        ::pipe2(m_stop, O_CLOEXEC);
        ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
        m_thread = std::thread([this] { run(); });
    }
    ~FolderWatch()
    {
        stop();
        for (const int fd : {m_inotify, m_folder, m_stop[0], m_stop[1]}) {
            ::close(fd);
        }
    }
    bool isWatching() const { return m_inotify >= 0 && m_folder >= 0 && m_stop[1] >= 0; }

    // Reads what is left in the queue, then stops.
    void stop()
    {
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = ::write(m_stop[1], &byte, 1);
            m_thread.join();
        }
    }
    int filesSeen() const { return m_files; }
    // Every permission bit any file had as it appeared.
    mode_t widestMode() const { return m_widest; }
    QString widestName() const
    {
        const std::lock_guard lock(m_mutex);
        return m_widestName;
    }

private:
    void run()
    {
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        for (;;) {
            ::poll(fds, 2, -1);
            alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
            ssize_t length = 0;
            while ((length = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
                for (char* at = buffer; at < buffer + length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    if (event->len > 0) {
                        look(event->name);
                    }
                    at += sizeof(inotify_event) + event->len;
                }
            }
            if (fds[1].revents & POLLIN) {
                return;
            }
        }
    }
    void look(const char* name)
    {
        struct stat status = {};
        if (::fstatat(m_folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return; // gone already (a temporary file renamed into place)
        }
        ++m_files;
        const mode_t mode = status.st_mode & 07777;
        if ((mode & ~m_widest) != 0) {
            m_widest = m_widest | mode;
            const std::lock_guard lock(m_mutex);
            m_widestName = QString::fromLocal8Bit(name) + QStringLiteral(" %1").arg(mode, 4, 8, QLatin1Char('0'));
        }
    }

    int m_inotify;
    int m_folder;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<int> m_files = 0;
    std::atomic<mode_t> m_widest = 0;
    mutable std::mutex m_mutex;
    QString m_widestName;
};

QString execLine(const QString& entry)
{
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Exec="))) {
            return line.mid(5);
        }
    }
    return {};
}

} // namespace

TEST_F(LaunchAtLoginTest, EnableWritesAnEntryWhoseExecSurvivesAnyPath)
{
    const QStringList executables = {
        QStringLiteral("/opt/pelorin/pelorin-helper"),
        QStringLiteral("/home/ann/My Apps/pelorin \"beta\" it's/pelorin-helper"),
        QStringLiteral("/tmp/a\\b/$HOME/`x`/100%/%u/tab\there/(1);#&|<>~*?/pelorin-helper"),
        QStringLiteral("/tmp/line\nbreak/ü/pelorin-helper"),
    };
    for (const QString& executable : executables) {
        LaunchAtLogin::setEnabled(false, executable);
        LaunchAtLogin::setEnabled(true, executable);
        EXPECT_TRUE(LaunchAtLogin::isEnabled());

        const QString text = entry();
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("\nName=")));
        // One line per key: nothing in the path may break the file's line structure.
        EXPECT_EQ(text.count(QLatin1Char('\n')), 7) << text.toStdString();
        EXPECT_EQ(parseExec(execLine(text)), QStringList{executable}) << execLine(text).toStdString();
    }
    EXPECT_EQ(LaunchAtLogin::execValue(QStringLiteral("/opt/pelorin/pelorin-helper")),
              QStringLiteral("/opt/pelorin/pelorin-helper"));
    EXPECT_EQ(LaunchAtLogin::execValue(QStringLiteral("/a b/x\"y\\z")), QStringLiteral("\"/a b/x\\\\\"y\\\\\\\\z\""));
}

TEST_F(LaunchAtLoginTest, DisableRemovesTheEntryAndRepeatsChangeNothing)
{
    const QString executable = QStringLiteral("/opt/pelorin/pelorin-helper");
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    LaunchAtLogin::setEnabled(false, executable);
    EXPECT_FALSE(QFileInfo::exists(entryPath()));

    LaunchAtLogin::setEnabled(true, executable);
    // Enabling again leaves an enabled entry as it is, even one that is not ours word for word.
    writeEntry(QStringLiteral("[Desktop Entry]\nType=Application\nName=Edited\nExec=/elsewhere\n"));
    LaunchAtLogin::setEnabled(true, QStringLiteral("/other/pelorin-helper"));
    EXPECT_TRUE(entry().contains(QStringLiteral("Name=Edited")));

    LaunchAtLogin::setEnabled(false, executable);
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
}

TEST_F(LaunchAtLoginTest, HiddenEntryCountsAsDisabled)
{
    LaunchAtLogin::setEnabled(true, QStringLiteral("/opt/pelorin/pelorin-helper"));
    const QString hidden = QStringLiteral("[Desktop Entry]\nType=Application\nExec=/old\nHidden=true\n");
    writeEntry(hidden);
    EXPECT_FALSE(LaunchAtLogin::isEnabled());

    // Turning off what is already off leaves the user's file alone.
    LaunchAtLogin::setEnabled(false, QStringLiteral("/opt/pelorin/pelorin-helper"));
    EXPECT_EQ(entry(), hidden);

    LaunchAtLogin::setEnabled(true, QStringLiteral("/opt/pelorin/pelorin-helper"));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    EXPECT_FALSE(entry().contains(QStringLiteral("Hidden")));
    EXPECT_EQ(parseExec(execLine(entry())), QStringList{QStringLiteral("/opt/pelorin/pelorin-helper")});

    // Hidden=true in another group is not ours to read.
    writeEntry(QStringLiteral("[Desktop Entry]\nExec=/old\n[Desktop Action x]\nHidden=true\n"));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
}

TEST_F(LaunchAtLoginTest, FailureToWriteIsThrownWithTheSystemsText)
{
    // The configuration folder is a plain file, so no autostart folder can be made under it.
    QFile blocker(m_config.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toLocal8Bit());

    try {
        LaunchAtLogin::setEnabled(true, QStringLiteral("/opt/pelorin/pelorin-helper"));
        FAIL() << "no error";
    } catch (const LaunchAtLoginError& error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
}

TEST_F(LaunchAtLoginTest, TheEntryAndTheFoldersMadeForItArePrivateWhateverTheUmask)
{
    const pelorin::test::ScopedUmask open(0);
    // Neither the configuration folder nor its autostart folder exists yet.
    const QString config = m_config.filePath(QStringLiteral("fresh/config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    LaunchAtLogin::setEnabled(true, QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper"));
    ASSERT_TRUE(LaunchAtLogin::isEnabled());

    const auto modeOf = [](const QString& path) {
        struct stat status = {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    };
    EXPECT_EQ(modeOf(m_config.filePath(QStringLiteral("fresh"))), 0700u);
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(config + QStringLiteral("/autostart")), 0700u);
    EXPECT_EQ(modeOf(LaunchAtLogin::entryPath()), 0600u);
}

// Another user who can read the autostart folder (the desktop may have made it 0755) watches it for
// the entry to appear and opens it for writing in the moment before it is narrowed: the entry, and
// every file the app makes on its way there, must be private from the start, whatever the umask.
TEST_F(LaunchAtLoginTest, NoFileAppearsInTheAutostartFolderThatAnotherUserCouldOpen)
{
    const pelorin::test::ScopedUmask open(0);
    const QString folder = QFileInfo(entryPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.isWatching());
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        LaunchAtLogin::setEnabled(false, QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper"));
        LaunchAtLogin::setEnabled(true, QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper"));
    }
    watch.stop();
    // However late the watch looked, the last entry was still there to be seen.
    EXPECT_GT(watch.filesSeen(), 0);
    EXPECT_EQ(watch.widestMode() & ~mode_t(0600), 0u) << watch.widestName().toStdString();
    // Nothing but the entry is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(entryPath()).fileName()});
}

// An entry kept elsewhere (a folder of dotfiles) and linked into the autostart folder: the link
// stays, and the file it names is rewritten, private.
TEST_F(LaunchAtLoginTest, AnEntryThatIsALinkKeepsItsLinkAndItsTargetIsRewritten)
{
    const QString kept = m_config.filePath(QStringLiteral("dotfiles/pelorin.desktop"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
    ASSERT_TRUE(QFile::link(kept, entryPath()));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=/old\nHidden=true\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0644), 0);

    LaunchAtLogin::setEnabled(true, QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper"));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    EXPECT_EQ(QFileInfo(entryPath()).symLinkTarget(), kept);
    EXPECT_EQ(parseExec(execLine(entry())), QStringList{QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper")});
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A link to something that is not a regular file is left as it is.
    ASSERT_TRUE(QFile::remove(entryPath()));
    ASSERT_TRUE(QFile::link(m_config.path(), entryPath()));
    EXPECT_THROW(LaunchAtLogin::writeEntry(QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper")),
                 LaunchAtLoginError);
    EXPECT_EQ(QFileInfo(entryPath()).symLinkTarget(), m_config.path());
}
