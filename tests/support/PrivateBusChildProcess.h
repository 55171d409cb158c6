#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pelorin::test {

// Tests that stand in for a desktop service whose name the app claims nowhere else (the portal) run
// in a child process of their own program on a session bus of their own (dbus-run-session), so
// parallel test processes never compete for the name and no lock serialises them. The bus starts
// no services of the machine: a service missing there stays missing.

inline constexpr const char* privateBusChildVariable = "PELORIN_TEST_PRIVATE_BUS_CHILD";

// The configuration of a session bus that listens at `listen` and starts no services.
inline QByteArray emptySessionBusConfig(const QString& listen)
{
    return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
        .arg(listen)
        .toUtf8();
}

// In the parent: runs the current test in a child on a private bus and checks that it passed.
// Returns true in the child, where the body runs.
inline bool runOnPrivateBus()
{
    if (qEnvironmentVariableIsSet(privateBusChildVariable)) {
        return true;
    }
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write the private bus's configuration";
        return false;
    }
    file.write(emptySessionBusConfig(QStringLiteral("unix:tmpdir=/tmp")));
    file.close();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(privateBusChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    const bool finished = child.waitForFinished(90'000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return false;
}

// The first statement of a test body that runs on a private bus: the parent returns here.
#define RUN_ON_PRIVATE_BUS()                                                                                           \
    do {                                                                                                               \
        if (!::pelorin::test::runOnPrivateBus()) {                                                                     \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

} // namespace pelorin::test
