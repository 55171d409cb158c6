#pragma once

#include "support/AsyncTest.h"

#include <QCoreApplication>
#include <QKeyCombination>
#include <QList>
#include <QProcess>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace pelorin::test {

inline constexpr const char* childVariable = "PELORIN_TEST_X11_CHILD";

enum class Where
{
    child,  // this is the X11 process: run the body
    parent, // the body ran in a child process, whose result has been checked
    none,   // no X server in this session
};

// An X server of one test's own. The session's display is shared by every test process, and the
// global key is one per display: the app started by another test, or a parallel case, would hold
// it. Where Xvfb is missing the session's display is used.
class PrivateXServer
{
public:
    explicit PrivateXServer(const QString& fallback) : m_display(fallback)
    {
        // -displayfd 1: Xvfb picks a free display and writes its number to standard output.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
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

// The hot key lives on Qt's xcb connection, so its tests run in a child process of this program on
// an X server with the xcb platform; the other tests keep the offscreen platform.
inline Where runOnX11()
{
    if (qEnvironmentVariableIsSet(childVariable)) {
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
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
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

inline constexpr xcb_keysym_t keysymSpace = 0x20;
inline constexpr xcb_keysym_t keysymAltL = 0xffe9;
inline constexpr xcb_keysym_t keysymShiftL = 0xffe1;
inline constexpr xcb_keysym_t keysymCapsLock = 0xffe5;
inline constexpr xcb_keysym_t keysymNumLock = 0xff7f;
inline constexpr xcb_keysym_t keysymMarker = 'k';

// A second X client: it competes for the key and types through XTEST.
class OtherClient
{
public:
    OtherClient()
    {
        m_connection = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // The modifier bit that a key is mapped to.
    uint16_t modifierOf(xcb_keysym_t keysym) const
    {
        const xcb_keycode_t wanted = keycode(keysym);
        auto* reply = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        uint16_t mask = 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
                if (codes[modifier * reply->keycodes_per_modifier + i] == wanted) {
                    mask = uint16_t(1u << modifier);
                }
            }
        }
        std::free(reply);
        return mask;
    }

    uint16_t alt() const { return modifierOf(keysymAltL); }
    uint16_t numLock() const { return modifierOf(keysymNumLock); }
    QList<uint16_t> variants() const
    {
        return {alt(), uint16_t(alt() | XCB_MOD_MASK_LOCK), uint16_t(alt() | numLock()),
                uint16_t(alt() | XCB_MOD_MASK_LOCK | numLock())};
    }

    // The X error code of grabbing Space with these modifiers, 0 when the grab succeeded.
    int grabSpace(uint16_t modifiers)
    {
        const auto cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode(keysymSpace),
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    void ungrabSpace(uint16_t modifiers)
    {
        xcb_void_cookie_t cookie = xcb_ungrab_key_checked(m_connection, keycode(keysymSpace), m_root, modifiers);
        std::free(xcb_request_check(m_connection, cookie));
    }

    // A 32-bit property of a window, or none.
    std::optional<uint32_t> cardinalProperty(xcb_window_t window, const char* name)
    {
        auto* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t property = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return value;
    }

    void press(xcb_keysym_t keysym) { fake(XCB_KEY_PRESS, keysym); }
    void release(xcb_keysym_t keysym) { fake(XCB_KEY_RELEASE, keysym); }
    void tap(xcb_keysym_t keysym)
    {
        press(keysym);
        release(keysym);
    }
    // Presses the keys in order and releases them in reverse.
    void chord(const QList<xcb_keysym_t>& keys)
    {
        for (const xcb_keysym_t key : keys) {
            press(key);
        }
        for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
            release(*it);
        }
    }

private:
    void fake(uint8_t type, xcb_keysym_t keysym)
    {
        const auto cookie =
            xcb_test_fake_input_checked(m_connection, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_request_check(m_connection, cookie));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

inline const QKeyCombination altSpace(Qt::AltModifier, Qt::Key_Space);

} // namespace pelorin::test
