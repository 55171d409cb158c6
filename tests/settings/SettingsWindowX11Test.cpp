// The opener on a real X server: the window is stamped with the time of the click that asked for
// it, and the activation request carries that time, so a window manager that prevents focus
// stealing lets it through. Runs in a child process on the xcb platform, on an Xvfb of its own
// (this test plays the window manager, and a display has room for one).

#include "settings/SettingsFixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace pelorin::test {
namespace {

constexpr const char* childVariable = "PELORIN_TEST_SETTINGS_X11_CHILD";

class SettingsWindowX11Test : public SettingsFixture
{
protected:
    // True in the child, where the body runs; false in the parent, which has checked the child.
    static bool inX11Child()
    {
        if (qEnvironmentVariableIsSet(childVariable)) {
            return true;
        }
        const QString sessionDisplay = qEnvironmentVariable("PELORIN_TEST_X11_DISPLAY");
        if (sessionDisplay.isEmpty()) {
            if (qEnvironmentVariableIsSet("PELORIN_TEST_EXPECT_X11")) {
                ADD_FAILURE() << "the test session promised an X server but gave no display";
            }
            return false;
        }
        QProcess server;
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24")});
        QByteArray number;
        if (server.waitForStarted(10'000)) {
            while (!number.contains('\n') && server.waitForReadyRead(10'000)) {
                number += server.readAllStandardOutput();
            }
        }
        const QString display =
            number.trimmed().isEmpty() ? sessionDisplay : QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2")
                         .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
        const bool finished = child.waitForFinished(90'000);
        const QByteArray output = child.readAll();
        EXPECT_TRUE(finished) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(10'000);
        }
        return false;
    }

    static xcb_atom_t atom(xcb_connection_t* connection, const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }
};

TEST_F(SettingsWindowX11Test, AnOpenCarriesTheTimeOfTheClickThatAskedForIt)
{
    if (!inX11Child()) {
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // A connection of our own that acts as the window manager: it is sent the activation requests.
    xcb_connection_t* manager = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(manager));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* refused =
        xcb_request_check(manager, xcb_change_window_attributes_checked(manager, root, XCB_CW_EVENT_MASK, &mask));
    ASSERT_EQ(refused, nullptr) << "another window manager runs on this display";
    const xcb_atom_t activeWindow = atom(manager, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t userTime = atom(manager, "_NET_WM_USER_TIME");

    previewModel();
    window = std::make_unique<SettingsWindow>(*model);
    constexpr quint32 clickTime = 424242;
    window->open(std::nullopt, clickTime);
    const auto windowID = static_cast<xcb_window_t>(window->view()->winId());

    bool activated = false;
    const QDeadlineTimer deadline(10'000);
    while (!activated && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        while (xcb_generic_event_t* event = xcb_poll_for_event(manager)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                activated = activated || (message->type == activeWindow && message->window == windowID &&
                                          message->data.data32[0] == 1 && message->data.data32[1] == clickTime);
            }
            std::free(event);
        }
    }
    EXPECT_TRUE(activated) << "no activation request with the click's time";

    xcb_get_property_reply_t* property = xcb_get_property_reply(
        manager, xcb_get_property(manager, 0, windowID, userTime, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    ASSERT_NE(property, nullptr);
    ASSERT_EQ(xcb_get_property_value_length(property), 4);
    EXPECT_EQ(*static_cast<const uint32_t*>(xcb_get_property_value(property)), clickTime);
    std::free(property);
    window.reset();
    xcb_disconnect(manager);
}

} // namespace
} // namespace pelorin::test
