/*
 * Drives GlobalHotKey against a fake desktop portal on a private bus, from opening a session
 * through listing or binding the shortcut to presses, changed keys and closing. A test claims the
 * fake, creates a registration, waits until it is no longer pending, then compares the hot key's
 * state with the calls the fake recorded. Bus traffic is real and has to be waited for, while the
 * clock is a VirtualTime that the tests move by hand. The fixture's press counter shows whether
 * the action ran. The last test checks the trigger text alone and needs no bus.
 */
#include "platform/linux/PortalGlobalHotKey.h"

#include "platform/GlobalHotKey.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/FakeGlobalShortcutsPortal.h"
#include "support/PrivateBusChildProcess.h"
#include "support/VirtualTime.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

const QKeyCombination altSpace(Qt::AltModifier, Qt::Key_Space);

// Each case runs in a child on a bus of its own, in a Wayland session as the environment tells it.
class PortalGlobalHotKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the child's environment is changed; the parent process keeps its own.
        if (qEnvironmentVariableIsSet(privateBusChildVariable)) {
            qputenv("XDG_SESSION_TYPE", "wayland");
            qunsetenv("WAYLAND_DISPLAY");
        }
    }

    // The action holds a pointer to the fixture, so a registration must not outlive the test body.
    // With reuseKept the desktop is first asked for shortcuts it already has; without it the hot
    // key goes straight to binding. The one clock serves both time arguments, so advancing it
    // moves time for the whole hot key.
    GlobalHotKey::Registration create(bool reuseKept = false)
    {
        return GlobalHotKey::create(
            altSpace, [this] { ++presses; },
            GlobalHotKey::Listing{u"ask-nimbra"_s, u"Show or hide Ask Nimbra"_s, reuseKept}, time, time);
    }

    static bool settled(const GlobalHotKey& hotKey)
    {
        // Pending ends on failure as well as on success, so callers still have to look at
        // unavailable() or keys().
        return waitUntil([&] { return !hotKey.isPending(); });
    }

    // Delivers what the portal has sent so far: the bus answers this call after it, in order.
    static void deliverSent()
    {
        // The call blocks until the bus replies, so signals sent earlier are already queued here
        // when drainEvents runs their handlers. This is useful where a test expects nothing to
        // happen and so has no condition to wait for.
        QDBusConnection::sessionBus().interface()->call(u"GetId"_s);
        drainEvents();
    }

    VirtualTime time;
    int presses = 0;
};

} // namespace

TEST_F(PortalGlobalHotKeyTest, BindsOneShortcutAndFollowsTheDesktopsAnswers)
{
    RUN_ON_PRIVATE_BUS();
    // A portal that answers before it returns the request's handle, and one that answers later.
    for (const bool answerFirst : {true, false}) {
        SCOPED_TRACE(answerFirst ? "answer first" : "answer later");
        presses = 0;
        FakeGlobalShortcutsPortal portal;
        portal.setAnswersBeforeReturning(answerFirst);
        ASSERT_TRUE(portal.claim());
        {
            // This block ends before the portal does, so the fake is still there to record the
            // session's closing.
            GlobalHotKey::Registration registration = create();
            ASSERT_TRUE(registration);
            GlobalHotKey& hotKey = *registration.hotKey;
            EXPECT_TRUE(hotKey.isPending());
            EXPECT_EQ(hotKey.keys(), QString());
            ASSERT_TRUE(settled(hotKey));
            EXPECT_EQ(hotKey.unavailable(), std::nullopt);
            EXPECT_EQ(hotKey.keys(), u"Alt+Space"_s);

            ASSERT_EQ(portal.createSessionCalls().size(), 1);
            // A handle_token lets the caller work out the request's path and listen there before
            // it calls, so an answer sent ahead of the returned handle can be caught.
            EXPECT_TRUE(portal.createSessionCalls()[0].contains(u"handle_token"_s));
            EXPECT_TRUE(portal.createSessionCalls()[0].contains(u"session_handle_token"_s));
            ASSERT_EQ(portal.sessions().size(), 1);
            EXPECT_TRUE(portal.listCalls().isEmpty());
            ASSERT_EQ(portal.bindCalls().size(), 1);
            const FakeGlobalShortcutsPortal::BindCall& bind = portal.bindCalls()[0];
            EXPECT_EQ(bind.session, portal.sessions()[0]);
            EXPECT_EQ(bind.parentWindow, QString());
            EXPECT_TRUE(bind.options.contains(u"handle_token"_s));
            ASSERT_EQ(bind.shortcuts.size(), 1);
            EXPECT_EQ(bind.shortcuts[0].id, u"ask-nimbra"_s);
            EXPECT_EQ(bind.shortcuts[0].properties.value(u"description"_s), u"Show or hide Ask Nimbra"_s);
            EXPECT_EQ(bind.shortcuts[0].properties.value(u"preferred_trigger"_s), u"ALT+space"_s);

            // Presses of the shortcut run the action once each; another id is not ours.
            portal.activate(u"ask-nimbra"_s);
            ASSERT_TRUE(waitUntil([&] { return presses == 1; }));
            // Steps past the 200 milliseconds in which a further press would be held off.
            time.advance(std::chrono::milliseconds(200));
            portal.activate(u"something-else"_s);
            portal.activate(u"ask-nimbra"_s);
            ASSERT_TRUE(waitUntil([&] { return presses == 2; }));

            // The user gives it other keys in the desktop's settings, then none, then keys again.
            QSignalSpy changed(&hotKey, &GlobalHotKey::changed);
            portal.changeKeys(u"ask-nimbra"_s, u"Ctrl+Alt+K"_s);
            ASSERT_TRUE(waitUntil([&] { return hotKey.keys() == u"Ctrl+Alt+K"_s; }));
            EXPECT_EQ(changed.size(), 1);
            portal.changeKeys(u"ask-nimbra"_s, QString());
            ASSERT_TRUE(waitUntil([&] { return hotKey.unavailable().has_value(); }));
            // Losing its keys does not end the session, which is how the later change to Meta+A
            // still gets through.
            EXPECT_EQ(hotKey.unavailable(), GlobalHotKey::Unavailability::unassigned);
            EXPECT_EQ(hotKey.keys(), QString());
            portal.changeKeys(u"ask-nimbra"_s, u"Meta+A"_s);
            ASSERT_TRUE(waitUntil([&] { return hotKey.keys() == u"Meta+A"_s; }));
            EXPECT_EQ(hotKey.unavailable(), std::nullopt);
            EXPECT_TRUE(portal.closedSessions().isEmpty());
        }
        // Dropping the hot key ends its session.
        ASSERT_TRUE(waitUntil([&] { return portal.closedSessions() == portal.sessions(); }));
    }
}

TEST_F(PortalGlobalHotKeyTest, AtStartAShortcutTheDesktopKeptIsTakenWithoutBindingAgain)
{
    RUN_ON_PRIVATE_BUS();
    FakeGlobalShortcutsPortal portal;
    ASSERT_TRUE(portal.claim());
    // Differs from the Alt+Space that binding would give, so the keys tell which path was taken.
    portal.keep(u"ask-nimbra"_s, u"Meta+K"_s);
    GlobalHotKey::Registration kept = create(/*reuseKept=*/true);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(settled(*kept.hotKey));
    EXPECT_EQ(kept.hotKey->keys(), u"Meta+K"_s);
    EXPECT_EQ(portal.listCalls(), portal.sessions());
    EXPECT_TRUE(portal.bindCalls().isEmpty());
    portal.activate(u"ask-nimbra"_s);
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }));

    // Turned on by the user: bound anew, which lets the desktop ask.
    kept.hotKey.reset();
    GlobalHotKey::Registration asked = create(/*reuseKept=*/false);
    ASSERT_TRUE(settled(*asked.hotKey));
    EXPECT_EQ(portal.bindCalls().size(), 1);
    EXPECT_EQ(portal.listCalls().size(), 1);
}

TEST_F(PortalGlobalHotKeyTest, AtStartWithNothingKeptTheShortcutIsBound)
{
    RUN_ON_PRIVATE_BUS();
    FakeGlobalShortcutsPortal portal;
    ASSERT_TRUE(portal.claim());
    // The list answer is not empty but holds a foreign id, so it must not be taken for ours:
    // Ctrl+J is passed over and binding gives Alt+Space.
    portal.keep(u"another-app-shortcut"_s, u"Ctrl+J"_s);
    GlobalHotKey::Registration registration = create(/*reuseKept=*/true);
    ASSERT_TRUE(settled(*registration.hotKey));
    EXPECT_EQ(portal.listCalls().size(), 1);
    EXPECT_EQ(portal.bindCalls().size(), 1);
    EXPECT_EQ(registration.hotKey->keys(), u"Alt+Space"_s);
}

TEST_F(PortalGlobalHotKeyTest, ADeclinedOrKeylessBindLeavesNoWorkingKey)
{
    RUN_ON_PRIVATE_BUS();
    struct Case
    {
        const char* name;
        // The response code of the bind request: 0 is success, 1 a cancel by the user, 2 an end
        // for another reason. Keys that come with a code other than 0 are ignored, as the first
        // case shows by sending Alt+Space with 1.
        uint code;
        QString keys;
        GlobalHotKey::Unavailability expected;
        // A declined bind leaves nothing to wait for, so its session is closed. Bound without
        // keys, it stays open so that a later ShortcutsChanged can bring keys.
        bool sessionClosed;
    };
    const Case cases[] = {
        {"dialog cancelled", 1, u"Alt+Space"_s, GlobalHotKey::Unavailability::declined, true},
        {"ended otherwise", 2, QString(), GlobalHotKey::Unavailability::declined, true},
        // Bound, but the keys asked for are the desktop's own: the user can assign others later.
        {"bound without keys", 0, QString(), GlobalHotKey::Unavailability::unassigned, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presses = 0;
        FakeGlobalShortcutsPortal portal;
        ASSERT_TRUE(portal.claim());
        portal.setBindAnswer(c.code, c.keys);
        GlobalHotKey::Registration registration = create();
        ASSERT_TRUE(registration);
        ASSERT_TRUE(settled(*registration.hotKey));
        EXPECT_EQ(registration.hotKey->unavailable(), c.expected);
        EXPECT_EQ(registration.hotKey->keys(), QString());
        EXPECT_EQ(portal.bindCalls().size(), 1);
        if (c.sessionClosed) {
            EXPECT_TRUE(waitUntil([&] { return portal.closedSessions() == portal.sessions(); }));
        } else {
            EXPECT_TRUE(portal.closedSessions().isEmpty());
        }
        portal.activate(u"ask-nimbra"_s);
        EXPECT_EQ(presses, 0);
    }
}

TEST_F(PortalGlobalHotKeyTest, NoPortalOrNoGlobalShortcutsInterfaceMeansNoGlobalKeys)
{
    RUN_ON_PRIVATE_BUS();
    for (const bool portalRuns : {false, true}) {
        SCOPED_TRACE(portalRuns ? "portal without the interface" : "no portal");
        // Unclaimed, the fake is not on the bus at all; claimed, it is there but offers only other
        // interfaces.
        FakeGlobalShortcutsPortal portal(FakeGlobalShortcutsPortal::Offer::otherInterfacesOnly);
        if (portalRuns) {
            ASSERT_TRUE(portal.claim());
        }
        // Support is reported even with no portal running, so a registration is still made and the
        // lack of global keys shows only once it has settled.
        EXPECT_TRUE(GlobalHotKey::isSupported());
        GlobalHotKey::Registration registration = create();
        ASSERT_TRUE(registration);
        ASSERT_TRUE(settled(*registration.hotKey));
        EXPECT_EQ(registration.hotKey->unavailable(), GlobalHotKey::Unavailability::noGlobalKeys);
        EXPECT_TRUE(portal.createSessionCalls().isEmpty());
    }
}

TEST_F(PortalGlobalHotKeyTest, PressesWithin200MillisecondsOfOneThatRanDoNothing)
{
    RUN_ON_PRIVATE_BUS();
    using std::chrono::milliseconds;
    FakeGlobalShortcutsPortal portal;
    ASSERT_TRUE(portal.claim());
    GlobalHotKey::Registration registration = create();
    ASSERT_TRUE(settled(*registration.hotKey));

    // A flood at one moment runs the action once.
    portal.activate(u"ask-nimbra"_s, 1'000);
    // Virtual time stands still here, so the other 999 presses fall at the same moment as the one
    // that ran.
    deliverSent();
    EXPECT_EQ(presses, 1);
    // Counted from the press that ran, not from the ones held off.
    time.advance(milliseconds(199));
    portal.activate(u"ask-nimbra"_s);
    deliverSent();
    EXPECT_EQ(presses, 1);
    time.advance(milliseconds(1));
    // Exactly 200 milliseconds after the press that ran, and 1 after the one held off: this runs,
    // so the limit itself is outside the window and a held-off press does not restart it.
    portal.activate(u"ask-nimbra"_s);
    deliverSent();
    EXPECT_EQ(presses, 2);
    // A clock stepped back holds no press off.
    time.setNow(time.nowMilliseconds() - 60'000);
    // The clock now reads 60 seconds before the last press that ran. Were a negative gap treated
    // as under 200 milliseconds, the key would stay dead for over a minute.
    portal.activate(u"ask-nimbra"_s);
    deliverSent();
    EXPECT_EQ(presses, 3);
}

TEST_F(PortalGlobalHotKeyTest, ADesktopThatDoesNotAnswerIsSaidSoAndItsLateAnswerStillCounts)
{
    RUN_ON_PRIVATE_BUS();
    using std::chrono::milliseconds;
    struct Case
    {
        QString method;
        bool reuseKept;
        milliseconds limit;
        // What the late answer leads to: the kept Meta+K when listing, Alt+Space where the
        // shortcut is bound, although the fake keeps Meta+K in those cases too.
        QString keys;
    };
    const Case cases[] = {
        {u"CreateSession"_s, false, std::chrono::seconds(25), u"Alt+Space"_s},
        {u"ListShortcuts"_s, true, std::chrono::seconds(25), u"Meta+K"_s},
        // Binding may show the desktop's dialog, which waits for the user.
        {u"BindShortcuts"_s, false, std::chrono::minutes(2), u"Alt+Space"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        presses = 0;
        FakeGlobalShortcutsPortal portal;
        ASSERT_TRUE(portal.claim());
        portal.keep(u"ask-nimbra"_s, u"Meta+K"_s);
        portal.holdAnswers(c.method);
        GlobalHotKey::Registration registration = create(c.reuseKept);
        GlobalHotKey& hotKey = *registration.hotKey;
        QSignalSpy changed(&hotKey, &GlobalHotKey::changed);
        // Tells when the held call has reached the portal. The clock must not move before that, or
        // the time would run against an earlier step.
        const auto asked = [&] {
            return c.method == u"CreateSession"_s   ? !portal.createSessionCalls().isEmpty()
                   : c.method == u"ListShortcuts"_s ? !portal.listCalls().isEmpty()
                                                    : !portal.bindCalls().isEmpty();
        };
        ASSERT_TRUE(waitUntil(asked));
        // One millisecond short of the limit, 24,999 of 25,000 for a session, it is still waiting;
        // the next one ends the wait.
        time.advance(c.limit - milliseconds(1));
        EXPECT_TRUE(hotKey.isPending());
        time.advance(milliseconds(1));
        EXPECT_FALSE(hotKey.isPending());
        EXPECT_EQ(hotKey.unavailable(), GlobalHotKey::Unavailability::noAnswer);
        EXPECT_EQ(hotKey.keys(), QString());
        EXPECT_EQ(changed.size(), 1);

        portal.releaseAnswers();
        // Running out of time reports noAnswer but keeps the session and goes on listening, so the
        // released answer clears the failure and presses work.
        ASSERT_TRUE(waitUntil([&] { return hotKey.keys() == c.keys; }));
        EXPECT_EQ(hotKey.unavailable(), std::nullopt);
        portal.activate(u"ask-nimbra"_s);
        ASSERT_TRUE(waitUntil([&] { return presses == 1; }));
        EXPECT_TRUE(portal.closedSessions().isEmpty());
    }
}

TEST_F(PortalGlobalHotKeyTest, AMessageOfTheWrongShapeIsAPortalThatGivesNoKeys)
{
    RUN_ON_PRIVATE_BUS();
    // Type a{ss} where the portal's results are a{sv}: the values are plain strings and not
    // variants.
    const QVariant stringMap = QVariant::fromValue(FakeStringMap{{u"session_handle"_s, u"/org/example"_s}});
    const QVariant namedPath = QVariant::fromValue(FakeNamedPath{u"session_handle"_s, QDBusObjectPath(u"/org/x"_s)});
    // Builds a bind result that is right in shape down to the value of trigger_description, so
    // that value's type is the one thing tested.
    const auto bound = [](const QVariant& keys) {
        return QVariantMap{{u"shortcuts"_s, QVariant::fromValue(QList<FakePortalShortcut>{
                                                {u"ask-nimbra"_s, {{u"trigger_description"_s, keys}}}})}};
    };
    struct Case
    {
        const char* name;
        bool reuseKept;
        // A request whose Response carries these arguments...
        QString method;
        QVariantList response;
        // ...or a signal sent once the key works, with the arguments made from the session's handle.
        QString signal;
        // A function, because the session's handle exists only after the hot key has started.
        std::function<QVariantList(const QDBusObjectPath&)> signalArguments;
    };
    const QVariant ok = QVariant::fromValue(QVariantMap{});
    const Case cases[] = {
        {"session results a{ss}", false, u"CreateSession"_s, {0u, stringMap}, {}, {}},
        {"session results (so)", false, u"CreateSession"_s, {0u, namedPath}, {}, {}},
        {"session code a string", false, u"CreateSession"_s, {u"0"_s, ok}, {}, {}},
        {"session handle a number", false, u"CreateSession"_s, {0u, QVariantMap{{u"session_handle"_s, 7}}}, {}, {}},
        {"list results (so)", true, u"ListShortcuts"_s, {0u, namedPath}, {}, {}},
        {"listed shortcuts a{ss}", true, u"ListShortcuts"_s, {0u, QVariantMap{{u"shortcuts"_s, stringMap}}}, {}, {}},
        {"bind results a{ss}", false, u"BindShortcuts"_s, {0u, stringMap}, {}, {}},
        {"bound keys a number", false, u"BindShortcuts"_s, {0u, bound(5)}, {}, {}},
        {"activated id a{ss}",
         false,
         {},
         {},
         u"Activated"_s,
         [&](const QDBusObjectPath& session) {
             return QVariantList{QVariant::fromValue(session), stringMap, qulonglong(1), QVariantMap()};
         }},
        {"activated without time and options",
         false,
         {},
         {},
         u"Activated"_s,
         [](const QDBusObjectPath& session) {
             // The signal also carries a timestamp and options; leaving them out makes it the
             // wrong shape although session and id are right.
             return QVariantList{QVariant::fromValue(session), u"ask-nimbra"_s};
         }},
        {"changed shortcuts a{ss}",
         false,
         {},
         {},
         u"ShortcutsChanged"_s,
         [&](const QDBusObjectPath& session) {
             return QVariantList{QVariant::fromValue(session), stringMap};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presses = 0;
        CapturingLog log({u"pelorin.platform"_s});
        FakeGlobalShortcutsPortal portal;
        ASSERT_TRUE(portal.claim());
        portal.keep(u"ask-nimbra"_s, u"Meta+K"_s);
        if (!c.method.isEmpty()) {
            portal.answerWith(c.method, c.response);
        }
        GlobalHotKey::Registration registration = create(c.reuseKept);
        GlobalHotKey& hotKey = *registration.hotKey;
        ASSERT_TRUE(settled(hotKey));
        if (!c.signal.isEmpty()) {
            // The key must work first, or the failure below might come from setup and not from the
            // signal.
            ASSERT_EQ(hotKey.unavailable(), std::nullopt);
            portal.sendSignal(c.signal, c.signalArguments(QDBusObjectPath(portal.session())));
            ASSERT_TRUE(waitUntil([&] { return hotKey.unavailable().has_value(); }));
        }
        EXPECT_EQ(hotKey.unavailable(), GlobalHotKey::Unavailability::noGlobalKeys);
        EXPECT_EQ(hotKey.keys(), QString());
        // The session ends, unless its handle was what came broken.
        if (c.method != u"CreateSession"_s) {
            EXPECT_TRUE(waitUntil([&] { return portal.closedSessions() == portal.sessions(); }));
        }
        // Nothing more is listened to, and the fault is logged once.
        portal.activate(u"ask-nimbra"_s);
        // This is broken as well, so a hot key that still listened would log a second line.
        portal.sendSignal(u"ShortcutsChanged"_s, {QVariant::fromValue(QDBusObjectPath(portal.session())), stringMap});
        deliverSent();
        EXPECT_EQ(presses, 0);
        ASSERT_EQ(log.entries().size(), 1) << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(log.entries()[0].level, SystemLog::Level::Default);
    }
}

// Modifiers come first in a fixed order, whatever order they were combined in: Control with Shift
// gives SHIFT+CTRL. Meta is written LOGO, and letters are in lower case.
TEST(PortalTrigger, NamesTheKeysAsThePortalReadsThem)
{
    EXPECT_EQ(portalTrigger(QKeyCombination(Qt::AltModifier, Qt::Key_Space)), u"ALT+space"_s);
    EXPECT_EQ(portalTrigger(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K)), u"SHIFT+CTRL+k"_s);
    EXPECT_EQ(portalTrigger(QKeyCombination(Qt::MetaModifier, Qt::Key_1)), u"LOGO+1"_s);
    // A key without a name here leaves the choice to the desktop.
    EXPECT_EQ(portalTrigger(QKeyCombination(Qt::AltModifier, Qt::Key_F1)), QString());
}
