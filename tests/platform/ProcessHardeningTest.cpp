#include "platform/ProcessHardening.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/prctl.h>

using namespace pelorin;

namespace {

// Set in the child that runs the start-up step, so the test process itself stays as it is.
constexpr const char* childVariable = "PELORIN_TEST_HARDENING_CHILD";

} // namespace

// Tests run as root, where the owner of /proc/<pid> proves nothing: the child reads its own flag.
TEST(ProcessHardening, TheProcessIsNotDumpableUnlessADebuggingSessionAsks)
{
    if (qEnvironmentVariableIsSet(childVariable)) {
        ProcessHardening::applyAtStart();
        std::printf("dumpable=%d\n", ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
        return;
    }
    struct Case
    {
        const char* value; // of the debugging variable; nothing leaves it unset
        int dumpable;
    };
    const Case cases[] = {{nullptr, 0}, {"1", 1}, {"0", 0}};
    const QString variable = QString::fromLatin1(ProcessHardening::debuggableVariable);
    for (const Case& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        environment.remove(variable);
        if (c.value != nullptr) {
            environment.insert(variable, QString::fromLatin1(c.value));
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ProcessHardening.TheProcessIsNotDumpableUnlessADebuggingSessionAsks")});
        ASSERT_TRUE(child.waitForFinished(60'000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("dumpable=" + QByteArray::number(c.dumpable) + '\n'))
            << (c.value ? c.value : "unset") << '\n'
            << output.toStdString();
    }
}
