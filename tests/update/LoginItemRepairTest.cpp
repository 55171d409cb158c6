#include "update/LoginItemRepair.h"

#include "platform/LaunchAtLogin.h"
#include "support/ScopedUmask.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pelorin;

namespace {

// A private configuration folder, so no other test's login item is touched.
class LoginItemRepairTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }

    static QString entry()
    {
        QFile file(LaunchAtLogin::entryPath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace

TEST_F(LoginItemRepairTest, PointsAnEnabledItemAtTheRunningCopy)
{
    const QString running = QStringLiteral("/opt/pelorin helper/bin/pelorin-helper");
    EXPECT_FALSE(LoginItemRepair::repair(running));
    EXPECT_FALSE(QFile::exists(LaunchAtLogin::entryPath()));

    LaunchAtLogin::setEnabled(true, QStringLiteral("/home/me/Downloads/pelorin-helper/bin/pelorin-helper"));
    EXPECT_TRUE(LoginItemRepair::repair(running));
    EXPECT_EQ(entry(), LaunchAtLogin::desktopEntry(running));
    EXPECT_FALSE(LoginItemRepair::repair(running));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
}

TEST_F(LoginItemRepairTest, TheRewrittenEntryIsPrivateWhateverTheUmask)
{
    const pelorin::test::ScopedUmask open(0);
    LaunchAtLogin::setEnabled(true, QStringLiteral("/home/me/Downloads/pelorin-helper/bin/pelorin-helper"));
    // An entry left open to everyone, as an earlier version could write it under this umask.
    ASSERT_EQ(::chmod(QFile::encodeName(LaunchAtLogin::entryPath()).constData(), 0666), 0);
    ASSERT_TRUE(LoginItemRepair::repair(QStringLiteral("/opt/pelorin-helper/bin/pelorin-helper")));
    struct stat status = {};
    ASSERT_EQ(::lstat(QFile::encodeName(LaunchAtLogin::entryPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}
