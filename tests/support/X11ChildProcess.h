#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

namespace pelorin::test {

// Tests that need a real X server run in a child process of their own program, on the xcb platform
// and on an Xvfb of their own; the other tests keep the offscreen platform. The session's display is
// shared by every test process, and what a test holds there (the global key, the window manager's
// place) is one per display, so each child gets its own server. Where Xvfb is missing the session's
// display is used.

inline constexpr const char* x11ChildVariable = "PELORIN_TEST_X11_CHILD";

enum class Where
{
    child,  // this is the X11 process: run the body
    parent, // the body ran in a child process, whose result has been checked
    none,   // no X server in this session
};

// An X server of one test's own; the session's display where Xvfb cannot start.
class PrivateXServer
{
public:
    explicit PrivateXServer(const QString& fallback) : m_display(fallback)
    {
        // -displayfd 1: Xvfb picks a free display and writes its number to standard output.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x800x24")});
        if (!m_server.waitForStarted(10'000)) {
            return;
        }
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10'000)) {
            number += m_server.readAllStandardOutput();
        }
        if (number.trimmed().isEmpty()) {
            ADD_FAILURE() << "Xvfb did not report its display";
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~PrivateXServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(10'000);
        }
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// In the parent: runs the current test in a child on a private X server and checks that it passed.
inline Where runOnX11()
{
    if (qEnvironmentVariableIsSet(x11ChildVariable)) {
        return Where::child;
    }
    const QString sessionDisplay = qEnvironmentVariable("PELORIN_TEST_X11_DISPLAY");
    if (sessionDisplay.isEmpty()) {
        if (qEnvironmentVariableIsSet("PELORIN_TEST_EXPECT_X11")) {
            ADD_FAILURE() << "the test session promised an X server but gave no display";
        }
        return Where::none;
    }
    const PrivateXServer server(sessionDisplay);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(x11ChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    const bool finished = child.waitForFinished(90'000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return Where::parent;
}

// The first statement of a test body that runs on X11: the parent returns (or skips) here.
#define RUN_ON_X11()                                                                                                   \
    do {                                                                                                               \
        const Where where = runOnX11();                                                                                \
        if (where == Where::none) {                                                                                    \
            GTEST_SKIP() << "no X server in this session";                                                             \
        }                                                                                                              \
        if (where == Where::parent) {                                                                                  \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

} // namespace pelorin::test
