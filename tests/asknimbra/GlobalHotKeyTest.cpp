#include "platform/GlobalHotKey.h"

#include "X11TestProcess.h"
#include "support/AsyncTest.h"
#include "support/FakeGlobalShortcutsPortal.h"
#include "support/PrivateBusChildProcess.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// Counts the presses of one key that reach this process's X connection, the server's own repeats
// of a held key among them.
class KeyPressCounter final : public QAbstractNativeEventFilter
{
public:
    explicit KeyPressCounter(xcb_keycode_t keycode) : m_keycode(keycode)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeyPressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == m_keycode) {
            ++m_count;
        }
        return false;
    }

    int count() const { return m_count; }

private:
    xcb_keycode_t m_keycode;
    int m_count = 0;
};

} // namespace

TEST(GlobalHotKeyTest, OffscreenHasNoGlobalKeys)
{
    if (qEnvironmentVariableIsSet(x11ChildVariable)) {
        GTEST_SKIP() << "runs on the offscreen platform only";
    }
    ASSERT_EQ(QGuiApplication::platformName(), u"offscreen"_s);
    EXPECT_FALSE(GlobalHotKey::isSupported());
    int calls = 0;
    const GlobalHotKey::Registration registration = GlobalHotKey::create(altSpace, [&] { ++calls; });
    EXPECT_FALSE(registration);
    EXPECT_EQ(registration.unavailable, GlobalHotKey::Unavailability::noGlobalKeys);
}

TEST(GlobalHotKeyX11Test, GrabsAllFourLockVariantsAndReleasesThem)
{
    RUN_ON_X11();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    EXPECT_TRUE(GlobalHotKey::isSupported());
    OtherClient other;
    ASSERT_TRUE(other.connected());
    ASSERT_NE(other.numLock(), 0);

    GlobalHotKey::Registration registration = GlobalHotKey::create(altSpace, [] {});
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration.unavailable, std::nullopt);
    EXPECT_FALSE(registration.hotKey->isPending());
    EXPECT_EQ(registration.hotKey->keys(), u"Alt+Space"_s);
    for (const uint16_t modifiers : other.variants()) {
        EXPECT_EQ(other.grabSpace(modifiers), XCB_ACCESS) << "modifiers " << modifiers;
    }
    // Shift is not part of the key: that combination is free.
    EXPECT_EQ(other.grabSpace(uint16_t(other.alt() | XCB_MOD_MASK_SHIFT)), 0);

    // Dropping the hot key (the switch turned off) gives every variant back.
    registration.hotKey.reset();
    for (const uint16_t modifiers : other.variants()) {
        EXPECT_EQ(other.grabSpace(modifiers), 0) << "modifiers " << modifiers;
    }
}

TEST(GlobalHotKeyX11Test, OnAWaylandSessionTheKeyIsAskedOfThePortalAndNeverGrabbedThroughXWayland)
{
    RUN_ON_X11();
    RUN_ON_PRIVATE_BUS();
    qputenv("XDG_SESSION_TYPE", "wayland");
    FakeGlobalShortcutsPortal portal;
    ASSERT_TRUE(portal.claim());
    OtherClient other;
    ASSERT_TRUE(other.connected());
    const GlobalHotKey::Registration registration = GlobalHotKey::create(altSpace, [] {});
    ASSERT_TRUE(registration);
    ASSERT_TRUE(waitUntil([&] { return !registration.hotKey->isPending(); }));
    EXPECT_EQ(registration.hotKey->keys(), u"Alt+Space"_s);
    EXPECT_EQ(portal.bindCalls().size(), 1);
    for (const uint16_t modifiers : other.variants()) {
        EXPECT_EQ(other.grabSpace(modifiers), 0) << "modifiers " << modifiers;
    }
}

TEST(GlobalHotKeyX11Test, AKeyHeldElsewhereLeavesNothingGrabbed)
{
    RUN_ON_X11();
    OtherClient other;
    ASSERT_TRUE(other.connected());
    const QList<uint16_t> variants = other.variants();
    // Another client holds one variant only (the third one registered).
    ASSERT_EQ(other.grabSpace(variants[2]), 0);

    const GlobalHotKey::Registration registration = GlobalHotKey::create(altSpace, [] {});
    EXPECT_FALSE(registration);
    EXPECT_EQ(registration.unavailable, GlobalHotKey::Unavailability::taken);
    for (const uint16_t modifiers : {variants[0], variants[1], variants[3]}) {
        EXPECT_EQ(other.grabSpace(modifiers), 0) << "modifiers " << modifiers;
    }
}

TEST(GlobalHotKeyX11Test, RealKeyPressesToggleOncePerPress)
{
    RUN_ON_X11();
    OtherClient other;
    ASSERT_TRUE(other.connected());
    int presses = 0;
    int marks = 0;
    const GlobalHotKey::Registration registration = GlobalHotKey::create(altSpace, [&] { ++presses; });
    ASSERT_TRUE(registration);
    const GlobalHotKey::Registration marker =
        GlobalHotKey::create(QKeyCombination(Qt::AltModifier, Qt::Key_K), [&] { ++marks; });
    ASSERT_TRUE(marker);

    other.chord({keysymAltL, keysymSpace});
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }));

    // With Caps Lock lit.
    other.tap(keysymCapsLock);
    other.chord({keysymAltL, keysymSpace});
    other.tap(keysymCapsLock);
    ASSERT_TRUE(waitUntil([&] { return presses == 2; }));

    // With Num Lock lit.
    other.tap(keysymNumLock);
    other.chord({keysymAltL, keysymSpace});
    other.tap(keysymNumLock);
    ASSERT_TRUE(waitUntil([&] { return presses == 3; }));

    // A held key repeats its press: one toggle all the same.
    other.press(keysymAltL);
    other.press(keysymSpace);
    other.press(keysymSpace);
    other.press(keysymSpace);
    other.release(keysymSpace);
    other.release(keysymAltL);
    // Held past the server's repeat delay, the key repeats by itself (as a release and a press with
    // one timestamp each, unless the client asked for presses alone): one toggle all the same.
    const KeyPressCounter spaces(other.keycode(keysymSpace));
    other.press(keysymAltL);
    other.press(keysymSpace);
    ASSERT_TRUE(waitUntil([&] { return spaces.count() >= 4; }));
    other.release(keysymSpace);
    other.release(keysymAltL);
    // Alt+Shift+Space is someone else's key: it passes through.
    other.chord({keysymAltL, keysymShiftL, keysymSpace});
    // A second hot key pressed last marks the point where every key above has been delivered.
    other.chord({keysymAltL, keysymMarker});
    ASSERT_TRUE(waitUntil([&] { return marks == 1; }));
    EXPECT_EQ(presses, 5);
}
