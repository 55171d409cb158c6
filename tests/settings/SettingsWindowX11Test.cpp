// The opener on a real X server: the window is stamped with the time of the click that asked for
// it, and the activation request carries that time, so a window manager that prevents focus
// stealing lets it through. Runs in a child process on the xcb platform, on an Xvfb of its own
// (this test plays the window manager, and a display has room for one).

#include "settings/SettingsFixture.h"
#include "support/X11ChildProcess.h"

#include <QDeadlineTimer>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace pelorin::test {
namespace {

class SettingsWindowX11Test : public SettingsFixture
{
protected:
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
    RUN_ON_X11();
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
    window = std::make_unique<SettingsWindow>(*model, time, &permission);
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
