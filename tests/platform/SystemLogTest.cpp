/*
 * Checks the log writer and the wake monitor without the real system services. The log hands its
 * finished lines to a function that records them, and the monitor listens on the session bus,
 * where the test sends logind's signal itself. What the monitor reports about the bus is read from
 * a captured log, which has to exist before the monitor is made.
 */
#include "platform/SystemLog.h"

#include "platform/WakeMonitor.h"
#include "platform/linux/LogindWakeMonitor.h"
#include "platform/linux/SyslogSystemLog.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <syslog.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

// The percent signs must arrive unchanged: taken as a format, %s and %n would reach for arguments
// that are not there. The é is expected as its two UTF-8 bytes.
TEST(SystemLog, WritesOneLineWithTheLevelsPriorityAndNoFormatInterpretation)
{
    QList<std::pair<int, QByteArray>> written;
    SyslogSystemLog log([&](int priority, const QByteArray& line) { written.append({priority, line}); });
    log.write(SystemLog::Level::Info, u"realtime"_s, u"100% %s %n é"_s);
    log.write(SystemLog::Level::Default, u"a"_s, u"b"_s);
    log.write(SystemLog::Level::Error, u"a"_s, u"c"_s);
    const QList<std::pair<int, QByteArray>> expected = {
        {LOG_INFO, "[realtime] 100% %s %n \xc3\xa9"}, {LOG_NOTICE, "[a] b"}, {LOG_ERR, "[a] c"}};
    EXPECT_EQ(written, expected);
}

// Debug lines are passed on with their own priority, not dropped. In the mirrored line the number
// is the value of LOG_NOTICE, 5.
TEST(SystemLog, DebugLinesAndTheStderrMirror)
{
    QList<std::pair<int, QByteArray>> written;
    SyslogSystemLog log([&](int priority, const QByteArray& line) { written.append({priority, line}); });
    log.write(SystemLog::Level::Debug, u"pelorin.client"_s, u"GET https://h/api/x: HTTP 503"_s);
    EXPECT_EQ(written,
              (QList<std::pair<int, QByteArray>>{{LOG_DEBUG, "[pelorin.client] GET https://h/api/x: HTTP 503"}}));
    // The mirror writes the line as it went to the log, behind its priority, one line each.
    EXPECT_EQ(SyslogSystemLog::mirrored(LOG_NOTICE, "[pelorin.live.realtime] realtime closed: timeout"),
              "<5>[pelorin.live.realtime] realtime closed: timeout\n");
}

TEST(WakeMonitor, AMonitorWithoutABusSaysSoInTheLogAndStaysQuiet)
{
    test::CapturingLog log{{u"pelorin.platform"_s}};
    // No connection was ever opened under this name, so the object is a disconnected one.
    auto monitor = makeLogindWakeMonitor(QDBusConnection(u"no such connection"_s));
    // Stops the test if the count is wrong, since the first entry is read next.
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries()[0].category, u"pelorin.platform"_s);
    EXPECT_EQ(log.entries()[0].message, u"no system bus; waking from sleep goes unnoticed"_s);
}

// A stand-in for logind on the private session bus of the test session.
TEST(WakeMonitor, OnlyTheWakingHalfOfLogindsSleepSignalIsAWake)
{
    // A connection of its own, so the signals travel over the bus as they would from another
    // process.
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-logind"_s);
    ASSERT_TRUE(logind.isConnected()) << "the tests run on a private session bus";
    ASSERT_TRUE(logind.registerService(u"org.freedesktop.login1"_s));

    test::CapturingLog log{{u"pelorin.platform"_s}};
    auto monitor = makeLogindWakeMonitor(QDBusConnection::sessionBus());
    EXPECT_TRUE(log.entries().isEmpty());
    QSignalSpy wakes(monitor.get(), &WakeMonitor::didWake);

    // The argument is true before sleep and false after waking, so these three signals hold one
    // wake.
    for (const bool starting : {true, false, true}) {
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s,
                                                         u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
        signal << starting;
        ASSERT_TRUE(logind.send(signal));
    }
    // A last wake: the bus keeps the order, so once it is seen every signal before it was too.
    QDBusMessage ping = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                                                   u"PrepareForSleep"_s);
    ping << false;
    ASSERT_TRUE(logind.send(ping));
    ASSERT_TRUE(test::waitUntil([&] { return wakes.count() >= 2; }));
    // One wake from the loop and one from the last signal.
    EXPECT_EQ(wakes.count(), 2);

    // A named connection outlives its local object, so the service name and the connection are
    // given up here for later tests.
    logind.unregisterService(u"org.freedesktop.login1"_s);
    QDBusConnection::disconnectFromBus(u"fake-logind"_s);
}
