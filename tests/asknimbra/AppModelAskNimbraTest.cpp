/*
 * Runs the model, the assistant's controller and its panel together and checks the path from the
 * shortcut to the panel, and from a question to the server. The key side is played by a second X
 * client that presses keys and competes for the grab, or by a fake desktop portal on Wayland; two
 * tests do without either. The model has to be made before the assistant, which keeps working on
 * it. The key's state is read from the model, the panel from the application's top-level widgets.
 */
#include "X11TestProcess.h"
#include "app/AppModelFixture.h"
#include "asknimbra/AskNimbraController.h"
#include "asknimbra/AskNimbraView.h"
#include "asknimbra/AskNimbraWindow.h"
#include "support/FakeGlobalShortcutsPortal.h"
#include "support/PrivateBusChildProcess.h"

#include <QApplication>
#include <QLineEdit>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

QList<AskNimbraWindow*> panels()
{
    // Hidden panels count as well, since Qt lists top-level widgets whether shown or not; a second
    // panel made by mistake would be found here.
    QList<AskNimbraWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<AskNimbraWindow*>(widget)) {
            found.append(panel);
        }
    }
    return found;
}

} // namespace

class AppModelAskNimbraTest : public AppModelFixture
{
protected:
    void TearDown() override
    {
        // The assistant works on the model, so it goes first; events the two left behind are then
        // run while the fixture is still whole.
        assistant.reset();
        model.reset();
        drainEvents();
    }

    // The assistant's controller on the model, made as the app makes it.
    AskNimbraController& makeAssistant()
    {
        assistant = std::make_unique<AskNimbraController>(*model, time, time, opener);
        return *assistant;
    }

    std::unique_ptr<AskNimbraController> assistant;
};

TEST_F(AppModelAskNimbraTest, ShowingBeforeSetUpBuildsThePanelOnceAndRegistersTheKey)
{
    RUN_ON_X11();
    OtherClient other;
    ASSERT_TRUE(other.connected());
    makeModel();
    makeAssistant();
    int announced = 0;
    QObject::connect(model.get(), &AppModel::askNimbraShortcutAvailableChanged, [&] { ++announced; });

    assistant->showAskNimbra();
    ASSERT_EQ(panels().size(), 1);
    AskNimbraWindow* panel = panels().first();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(model->askNimbraShortcutAvailable());
    EXPECT_EQ(announced, 1);
    // 0xFFFFFFFF in this property means all desktops, by the window manager hints standard.
    EXPECT_EQ(other.cardinalProperty(xcb_window_t(panel->winId()), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    // X matches a key grab's modifiers exactly, so each set of modifiers needs a grab of its own.
    // XCB_ACCESS is the refusal given when another client, here the app, already holds that one.
    for (const uint16_t modifiers : other.variants()) {
        EXPECT_EQ(other.grabSpace(modifiers), XCB_ACCESS);
    }

    // start() sets the assistant up again: nothing new is made and the key stays.
    assistant->setUpAskNimbra();
    assistant->showAskNimbra();
    EXPECT_EQ(panels(), QList<AskNimbraWindow*>{panel});
    EXPECT_EQ(announced, 1);

    // The key toggles the panel.
    other.chord({keysymAltL, keysymSpace});
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    other.chord({keysymAltL, keysymSpace});
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));

    // Switching the key off releases it and counts as available; on again takes it back.
    model->setAskNimbraShortcutEnabled(false);
    EXPECT_TRUE(model->askNimbraShortcutAvailable());
    // The change is announced although the value reads true before and after it.
    EXPECT_EQ(announced, 2);
    // 0 means the grab succeeded, which proves the app let go of the key. The other client now
    // holds it, so switching on below is refused.
    EXPECT_EQ(other.grabSpace(other.alt()), 0);

    model->setAskNimbraShortcutEnabled(true);
    EXPECT_FALSE(model->askNimbraShortcutAvailable());
    EXPECT_EQ(announced, 3);
    other.ungrabSpace(other.alt());
    // The setting is already on; setting it again is what makes the app try for the key once more.
    model->setAskNimbraShortcutEnabled(true);
    EXPECT_TRUE(model->askNimbraShortcutAvailable());
}

TEST_F(AppModelAskNimbraTest, AKeyNotGrantedIsLoggedOncePerNewReason)
{
    RUN_ON_X11();
    OtherClient other;
    ASSERT_TRUE(other.connected());
    ASSERT_EQ(other.grabSpace(other.alt()), 0);
    makeModel();
    makeAssistant();
    CapturingLog keyLog{{u"pelorin.asknimbra"_s}};
    assistant->setUpAskNimbra();
    ASSERT_EQ(model->askNimbraShortcutProblem(), GlobalHotKey::Unavailability::taken);
    // Asking again into the same refusal says nothing new; after the key worked, it is said again.
    model->setAskNimbraShortcutEnabled(true);
    other.ungrabSpace(other.alt());
    model->setAskNimbraShortcutEnabled(true);
    ASSERT_TRUE(model->askNimbraShortcutAvailable());
    // The app has to let go of the key first; otherwise the other client could not grab it for the
    // next refusal.
    model->setAskNimbraShortcutEnabled(false);
    ASSERT_EQ(other.grabSpace(other.alt()), 0);
    model->setAskNimbraShortcutEnabled(true);
    ASSERT_EQ(model->askNimbraShortcutProblem(), GlobalHotKey::Unavailability::taken);

    const QString taken = u"the Alt+Space hot key is not available: another program holds the key"_s;
    // Three refusals, at the set-up, at the first switch on and at the last, give two messages:
    // the second refusal repeats the first, and the third follows a time when the key worked.
    EXPECT_EQ(keyLog.messages(), (QStringList{taken, taken}));
}

TEST_F(AppModelAskNimbraTest, WithoutGlobalKeysThePanelStillOpens)
{
    if (qEnvironmentVariableIsSet(x11ChildVariable)) {
        GTEST_SKIP() << "runs on the offscreen platform only";
    }
    makeModel();
    makeAssistant();
    assistant->setUpAskNimbra();
    EXPECT_FALSE(model->askNimbraShortcutAvailable());
    assistant->showAskNimbra();
    ASSERT_EQ(panels().size(), 1);
    EXPECT_TRUE(panels().first()->isVisible());

    model->setAskNimbraShortcutEnabled(false);
    // With the key switched off nothing is missing, so it counts as available even where it cannot
    // be registered.
    EXPECT_TRUE(model->askNimbraShortcutAvailable());
}

TEST_F(AppModelAskNimbraTest, OnWaylandTheDesktopsShortcutTogglesThePanel)
{
    RUN_ON_PRIVATE_BUS();
    qputenv("XDG_SESSION_TYPE", "wayland");
    FakeGlobalShortcutsPortal portal;
    // The fake must own its name on the bus before the assistant is set up, or the app's calls
    // would find no portal.
    ASSERT_TRUE(portal.claim());
    // Bound in an earlier run, where the user chose other keys.
    portal.keep(u"ask-nimbra"_s, u"Meta+Space"_s);
    makeModel();
    makeAssistant();
    assistant->setUpAskNimbra();
    ASSERT_TRUE(waitUntil([&] { return model->askNimbraShortcutKeys() == u"Meta+Space"_s; }));
    EXPECT_TRUE(model->askNimbraShortcutAvailable());
    EXPECT_EQ(model->askNimbraShortcutProblem(), std::nullopt);
    // At start the kept shortcut is taken as it is: no dialog.
    EXPECT_EQ(portal.listCalls().size(), 1);
    EXPECT_TRUE(portal.bindCalls().isEmpty());

    portal.activate(u"ask-nimbra"_s);
    ASSERT_TRUE(waitUntil([&] { return !panels().isEmpty() && panels().first()->isVisible(); }));
    // Virtual time stands still by itself, so without this both activations would fall on the same
    // instant.
    time.advance(std::chrono::milliseconds(200));
    portal.activate(u"ask-nimbra"_s);
    ASSERT_TRUE(waitUntil([&] { return !panels().first()->isVisible(); }));

    // Off ends the session; on binds anew, and the desktop's dialog is declined this time.
    model->setAskNimbraShortcutEnabled(false);
    EXPECT_TRUE(model->askNimbraShortcutAvailable());
    EXPECT_EQ(model->askNimbraShortcutKeys(), QString());
    ASSERT_TRUE(waitUntil([&] { return portal.closedSessions() == portal.sessions(); }));
    // In the portal's protocol response 1 means the user cancelled the dialog.
    portal.setBindAnswer(1, QString());
    model->setAskNimbraShortcutEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !model->askNimbraShortcutAvailable(); }));
    EXPECT_EQ(model->askNimbraShortcutProblem(), GlobalHotKey::Unavailability::declined);
    EXPECT_EQ(portal.bindCalls().size(), 1);
    // Still the one list call from the start: switching on by hand goes straight to binding.
    EXPECT_EQ(portal.listCalls().size(), 1);
    portal.activate(u"ask-nimbra"_s);
    drainEvents();
    EXPECT_FALSE(panels().first()->isVisible());
}

TEST_F(AppModelAskNimbraTest, TheSponsorComesFromTheWatchedOrder)
{
    if (qEnvironmentVariableIsSet(x11ChildVariable)) {
        GTEST_SKIP() << "runs on the offscreen platform only";
    }
    serveDashboard({{u"p1"_s, u"Alpha"_s}, {u"p2"_s, u"Beta"_s}});
    // The portfolio-wide endpoint answers 404, so the question has to go through an agent run of a
    // single project. The test expects that to be p1, the first of the two served.
    server.route("POST", apiPath("portfolio/nimbra/ask"), ScriptedResponse::json(R"({"error": "none"})", 404));
    server.route(
        "POST", apiPath("projects/p1/agents/orchestrations"),
        ScriptedResponse::json(R"({"run_id": "r1", "status": "succeeded", "output_json": "{\"answer\": \"ok\"}"})"));
    makeModel();
    makeAssistant();
    model->start();
    // The projects must have arrived before the question is asked, since the sponsor is taken from
    // them.
    waitForIdle();
    assistant->showAskNimbra();
    AskNimbraWindow* panel = panels().first();
    auto* view = qobject_cast<AskNimbraView*>(panel->content());
    ASSERT_NE(view, nullptr);
    view->questionField()->setText(u"Hello"_s);
    view->submit();
    ASSERT_TRUE(waitUntil([&] { return count("POST", apiPath("projects/p1/agents/orchestrations")) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return view->questionField()->isEnabled(); }));
}

TEST_F(AppModelAskNimbraTest, EachPressTogglesThePanelWhetherItHasTheFocusOrNot)
{
    RUN_ON_X11();
    OtherClient other;
    ASSERT_TRUE(other.connected());
    makeModel();
    makeAssistant();
    assistant->setUpAskNimbra();
    ASSERT_TRUE(model->askNimbraShortcutAvailable());
    assistant->showAskNimbra();
    AskNimbraWindow* panel = panels().value(0);
    ASSERT_NE(panel, nullptr);
    // Asks the X server, not Qt, who has the keyboard, as that decides where the next key press
    // goes.
    const auto focused = [&] { return other.inputFocus() == xcb_window_t(panel->winId()); };
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && focused(); }));

    // The key pressed while the panel itself has the keyboard.
    other.chord({keysymAltL, keysymSpace});
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));

    // Each round starts hidden and ends hidden, so the second also shows that a close leaves
    // nothing behind that would swallow the next press.
    for (int round = 0; round < 2; ++round) {
        other.chord({keysymAltL, keysymSpace});
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && focused(); })) << "round " << round;
        other.chord({keysymAltL, keysymSpace});
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); })) << "round " << round;
    }
}

TEST_F(AppModelAskNimbraTest, UnderAWindowManagerTheKeyOpensThePanelAgainAfterEscape)
{
    RUN_ON_X11();
    OtherClient other;
    ASSERT_TRUE(other.connected());
    WindowManager manager;
    ASSERT_TRUE(manager.waitUntilRunning(other));
    makeModel();
    makeAssistant();
    assistant->setUpAskNimbra();
    ASSERT_TRUE(model->askNimbraShortcutAvailable());

    // Keys held as a person holds them: released only once the panel has the keyboard.
    other.press(keysymAltL);
    other.press(keysymSpace);
    ASSERT_TRUE(waitUntil([&] { return !panels().isEmpty() && panels().first()->isVisible(); }));
    AskNimbraWindow* panel = panels().first();
    const auto focused = [&] { return other.inputFocus() == xcb_window_t(panel->winId()); };
    ASSERT_TRUE(waitUntil(focused));
    other.release(keysymSpace);
    other.release(keysymAltL);
    // The window manager may settle focus after the app took it: Escape goes to the panel only once
    // both the server and the app hold it there.
    ASSERT_TRUE(waitUntil([&] { return focused() && panel->isActiveWindow(); }));

    other.tap(keysymEscape);
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    // The first press after Escape opens it.
    other.chord({keysymAltL, keysymSpace});
    // Focus is awaited as well, so that the closing press meets a panel that has the keyboard
    // again after Escape took it away.
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && focused(); }));
    other.chord({keysymAltL, keysymSpace});
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
}
