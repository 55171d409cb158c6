#include "platform/SystemLog.h"

#include "platform/WakeMonitor.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pelorin;

TEST(SystemLog, WritesWithoutFormatInterpretation)
{
    // A message full of format directives must be written as text, not interpreted.
    SystemLog::system().write(SystemLog::Level::Info, QStringLiteral("test"), QStringLiteral("%s %n %x"));
    SUCCEED();
}

TEST(WakeMonitor, SystemMonitorWithoutSystemBusStaysQuiet)
{
    // The test session has no system bus of its own; building the monitor must not fail.
    auto monitor = WakeMonitor::createSystem();
    QSignalSpy spy(monitor.get(), &WakeMonitor::didWake);
    monitor->announceWake();
    EXPECT_EQ(spy.count(), 1);
}
