#include "update/SwapScript.h"

#include "UpdateFixtures.h"
#include "support/AsyncTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

constexpr qint64 goneProcess = 99'999'999;
const QString appID = QStringLiteral("app.pelorin.helper");

QString readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// An installed bundle, and a work folder holding the new one, under paths with blanks and quotes.
class SwapScriptRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        apps = m_dir.filePath(QStringLiteral("a b \"c\" 'd' $e"));
        destination = apps + QStringLiteral("/pelorin-helper");
        work = apps + QStringLiteral("/pelorin-update-1 2");
        newApp = work + QStringLiteral("/unpacked/pelorin-helper");
        writeBundle(destination, appID, QStringLiteral("1.0"), QStringLiteral("x"));
        writeBundle(newApp, appID, QStringLiteral("2.0"), QStringLiteral("x"));
        started = apps + QStringLiteral("/started");
    }

    QString installedVersion() const { return readAll(destination + QStringLiteral("/pelorin-bundle.json")); }

    QTemporaryDir m_dir;
    QString apps;
    QString destination;
    QString work;
    QString newApp;
    QString started;
};

} // namespace

TEST_F(SwapScriptRun, SwapsInTheNewCopyAndStartsIt)
{
    SwapScript::start({goneProcess, std::chrono::milliseconds(300), newApp, destination, work});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_EQ(readAll(started).trimmed(), destination + QStringLiteral("/bin/pelorin-helper"));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("2.0")));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
}

TEST_F(SwapScriptRun, RollsBackWhenTheNewCopyCannotBeMovedIn)
{
    // The new copy is gone by the time the script runs: the old one is put back and started.
    SwapScript::start(
        {goneProcess, std::chrono::milliseconds(300), newApp + QStringLiteral("-missing"), destination, work});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("1.0")));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
}

TEST_F(SwapScriptRun, GivesUpAfterItsBoundWhileTheOldProcessLives)
{
    // This test's own process outlives the bound.
    SwapScript::start({QCoreApplication::applicationPid(), std::chrono::milliseconds(200), newApp, destination, work});
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(work); }));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("1.0")));
    EXPECT_FALSE(QFileInfo::exists(started));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral(".previous")));
}

TEST_F(SwapScriptRun, RelaunchOnlyStartsTheGivenCopy)
{
    SwapScript::startRelaunch(goneProcess, std::chrono::milliseconds(300), destination);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_EQ(readAll(started).trimmed(), destination + QStringLiteral("/bin/pelorin-helper"));
    EXPECT_TRUE(installedVersion().contains(QStringLiteral("1.0")));
    EXPECT_TRUE(QFileInfo::exists(work));
}
