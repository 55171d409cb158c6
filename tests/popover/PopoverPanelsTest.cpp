/*
 * Checks what surrounds the popover's main content: the header, the settings menu, the sign-in and
 * loading panels and the spinner. Static functions such as panelFor, body and serverLine are
 * compared as plain values, while the widgets are driven through setState or setUpdate and then
 * through their own buttons, actions and shortcuts. The callbacks handed in just count, so a test
 * sees how often a control reached its callback. Only the palette and spinner tests show a window;
 * the others ask for visibility relative to the panel.
 */
#include "PopoverWindowFixtures.h"
#include "popover/AskNimbraButton.h"
#include "popover/HeaderIconButton.h"
#include "popover/LoadingOrError.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverHeader.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverWindow.h"
#include "popover/SettingsMenu.h"
#include "popover/SignInPanel.h"
#include "shared/Spinner.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// Lists the menu in order with "-" for each separator, so one comparison covers the titles, their
// order and the dividing lines.
QStringList menuTitles(const SettingsMenu& menu)
{
    QStringList titles;
    for (QAction* action : menu.menu()->actions()) {
        titles.append(action->isSeparator() ? u"-"_s : action->text());
    }
    return titles;
}

} // namespace

TEST(PopoverPanels, PanelChoice)
{
    using Panel = PopoverWindow::Panel;
    // A first argument of true leads to sign-in whatever the second one says. Otherwise the second
    // decides between the loading panel and the screen.
    EXPECT_EQ(PopoverWindow::panelFor(true, true), Panel::signIn);
    EXPECT_EQ(PopoverWindow::panelFor(true, false), Panel::signIn);
    EXPECT_EQ(PopoverWindow::panelFor(false, false), Panel::loading);
    EXPECT_EQ(PopoverWindow::panelFor(false, true), Panel::screen);

    const PopoverUpdate update{u"2.4.0"_s, true, false};
    // The first flag is false for sign-in even though true is passed in, while for the loading
    // panel it follows that argument. The update is handed through, so it can be offered before
    // anyone has signed in.
    EXPECT_EQ(PopoverWindow::panelHeader(Panel::signIn, true, update),
              (PopoverHeader::State{false, false, false, update}));
    EXPECT_EQ(PopoverWindow::panelHeader(Panel::loading, true, std::nullopt),
              (PopoverHeader::State{true, true, false, std::nullopt}));
    EXPECT_EQ(PopoverWindow::panelHeader(Panel::loading, false, std::nullopt),
              (PopoverHeader::State{false, true, false, std::nullopt}));
}

TEST(PopoverPanels, SignedOutHeaderDisablesAskAndBoardButKeepsTheMenu)
{
    PopoverHeader header(SettingsMenu::Hooks{});
    header.setState(PopoverWindow::panelHeader(PopoverWindow::Panel::signIn, false, std::nullopt), PopoverActions{});
    EXPECT_FALSE(header.askButton()->isEnabled());
    EXPECT_FALSE(header.boardButton()->isEnabled());
    EXPECT_TRUE(header.settingsMenu()->isEnabled());
    EXPECT_FALSE(header.settingsMenu()->showsDot());
    EXPECT_EQ(menuTitles(*header.settingsMenu()), (QStringList{u"Settings…"_s, u"-"_s, u"Quit Pelorin"_s}));
    EXPECT_EQ(header.settingsMenu()->toolTip(), PopoverStyle::tooltip(u"Settings and Quit"_s));
    EXPECT_EQ(header.boardButton()->toolTip(), PopoverStyle::tooltip(u"Open the board (Ctrl+O)"_s));

    // A second setState on the same header has to bring the menu up to date: the update entry and
    // its separator come first, and the usual entries must not appear twice.
    header.setState(
        PopoverWindow::panelHeader(PopoverWindow::Panel::signIn, false, PopoverUpdate{u"2.4.0"_s, true, false}),
        PopoverActions{});
    EXPECT_TRUE(header.settingsMenu()->showsDot());
    EXPECT_EQ(menuTitles(*header.settingsMenu()),
              (QStringList{u"Update to Version 2.4.0"_s, u"-"_s, u"Settings…"_s, u"-"_s, u"Quit Pelorin"_s}));
    EXPECT_EQ(header.settingsMenu()->toolTip(), PopoverStyle::tooltip(u"Version 2.4.0 is available"_s));
}

TEST(PopoverPanels, UpdateItemTitlesAndInstallingDisablesIt)
{
    // With the last field false, the middle one chooses between "Update to" and "Download". With
    // both true, the title says that the install is under way.
    EXPECT_EQ(SettingsMenu::updateTitle({u"2.4.0"_s, true, false}), u"Update to Version 2.4.0"_s);
    EXPECT_EQ(SettingsMenu::updateTitle({u"2.4.0"_s, false, false}), u"Download Version 2.4.0…"_s);
    EXPECT_EQ(SettingsMenu::updateTitle({u"2.4.0"_s, true, true}), u"Installing Version 2.4.0…"_s);

    int installs = 0;
    SettingsMenu menu(SettingsMenu::Hooks{});
    menu.setUpdate(PopoverUpdate{u"2.4.0"_s, true, true}, [&] { ++installs; });
    QAction* item = menu.menu()->actions().first();
    EXPECT_EQ(item->text(), u"Installing Version 2.4.0…"_s);
    EXPECT_FALSE(item->isEnabled());

    // Besides changing the title, this has to enable the item again: QAction::trigger does nothing
    // on an action that was explicitly disabled, so installs would stay at 0.
    menu.setUpdate(PopoverUpdate{u"2.4.0"_s, false, false}, [&] { ++installs; });
    // The action is looked up again, so the test does not depend on setUpdate keeping the QAction
    // that item points to.
    menu.menu()->actions().first()->trigger();
    EXPECT_EQ(installs, 1);
}

TEST(PopoverPanels, MenuItemsCallTheirHooks)
{
    int settings = 0;
    int quits = 0;
    // Without an update the menu has just two entries to trigger. The counters take the place of
    // real hooks, so triggering Quit does not end the test run.
    SettingsMenu menu(SettingsMenu::Hooks{[&] { ++settings; }, [&] { ++quits; }});
    for (QAction* action : menu.menu()->actions()) {
        if (!action->isSeparator()) {
            action->trigger();
        }
    }
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);
}

TEST(PopoverPanels, AskTooltipNamesTheShortcutOnlyWhenItWorks)
{
    // Alt+Space is the default when no keys are given. When the shortcut does not work, the keys
    // are left out even if they are known, so the tooltip promises nothing that has no effect.
    EXPECT_EQ(AskNimbraButton::help(true), u"Ask Nimbra (Alt+Space)"_s);
    EXPECT_EQ(AskNimbraButton::help(false), u"Ask Nimbra"_s);
    // The keys the desktop's portal gave the shortcut.
    EXPECT_EQ(AskNimbraButton::help(true, u"Meta+K"_s), u"Ask Nimbra (Meta+K)"_s);
    EXPECT_EQ(AskNimbraButton::help(false, u"Meta+K"_s), u"Ask Nimbra"_s);
}

TEST(PopoverPanels, SignInBodies)
{
    using Stage = SignInPanel::Stage;
    using Body = SignInPanel::Body;
    struct Case
    {
        SignInPanel::State state;
        Body expected;
    };
    // The state's first flag changes the wording of the idle stage. In the expected bodies, the
    // last two flags go with the sign-in button and the approval row: idle, expired and failed
    // have the button, waiting has the row, and the two busy stages have neither. Body{true, text}
    // leaves its other flags at their defaults. A failure message is passed on unchanged, markup
    // included.
    const Case cases[] = {
        {{false, Stage::idle, {}, {}},
         Body{false, u"Sign in with your browser. No token copying needed."_s, false, false, true, false}},
        {{true, Stage::idle, {}, {}},
         Body{false, u"Sign in again to bring back live figures, activity and notifications."_s, false, false, true,
              false}},
        {{true, Stage::starting, {}, {}}, Body{true, u"Opening your browser…"_s}},
        {{true, Stage::waiting, {}, {}},
         Body{false, u"Approve Pelorin for Linux in your browser. This window updates when you do."_s, false, false,
              false, true}},
        {{true, Stage::connected, {}, {}}, Body{true, u"Signed in. Loading your projects…"_s}},
        {{true, Stage::expired, {}, {}},
         Body{false, u"The sign-in request expired. Start a new one."_s, true, false, true, false}},
        {{true, Stage::failed, u"<b>x</b>"_s, {}}, Body{false, u"<b>x</b>"_s, true, true, true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignInPanel::body(c.state), c.expected) << c.expected.text.toStdString();
    }
    EXPECT_EQ(SignInPanel::title(false), u"Connect Pelorin"_s);
    EXPECT_EQ(SignInPanel::title(true), u"Your session has ended"_s);
}

TEST(PopoverPanels, ServerLine)
{
    // Only the host is shown, so the scheme and the /api path are dropped. Text without a host is
    // shown as it was entered, and an empty address leaves a gap of two spaces.
    EXPECT_EQ(SignInPanel::serverLine(u"https://a.example/api"_s), u"Server: a.example · change it in Settings"_s);
    EXPECT_EQ(SignInPanel::serverLine(u"not a url"_s), u"Server: not a url · change it in Settings"_s);
    EXPECT_EQ(SignInPanel::serverLine(u""_s), u"Server:  · change it in Settings"_s);
}

TEST(PopoverPanels, SignInPanelShowsServiceTextLiterallyAndCallsTheModel)
{
    int begins = 0;
    int reopens = 0;
    int cancels = 0;
    SignInPanel panel(SignInPanel::Operations{[&] { ++begins; }, [&] { ++reopens; }, [&] { ++cancels; }});
    panel.setState({true, SignInPanel::Stage::failed, u"<b>x</b>"_s, u"https://a.example"_s});
    EXPECT_EQ(panel.bodyLabel()->text(), u"<b>x</b>"_s);
    // With Qt's automatic text format the label would take this message for rich text and show a
    // bold x. Plain text keeps the tags readable as characters.
    EXPECT_EQ(panel.bodyLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.serverLabel()->text(), u"Server: a.example · change it in Settings"_s);
    // The panel itself is never shown, so isVisible() would be false for all its children.
    // isVisibleTo(&panel) tells whether the button would appear once the panel does.
    ASSERT_TRUE(panel.signInButton()->isVisibleTo(&panel));
    panel.signInButton()->click();
    EXPECT_EQ(begins, 1);

    panel.setState({true, SignInPanel::Stage::waiting, {}, u"https://a.example"_s});
    EXPECT_FALSE(panel.signInButton()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.approvalRow()->isVisibleTo(&panel));
    // Return does nothing while waiting: the sign-in button is not shown.
    Q_EMIT panel.returnShortcut()->activated();
    EXPECT_EQ(begins, 1);
    // findChild matches both the type and the object name and returns null when nothing fits, so
    // renaming either button makes this test crash rather than fail with a message.
    panel.findChild<QPushButton*>(u"reopenApproval"_s)->click();
    panel.findChild<QAbstractButton*>(u"cancelSignIn"_s)->click();
    EXPECT_EQ(reopens, 1);
    EXPECT_EQ(cancels, 1);

    panel.setState({true, SignInPanel::Stage::idle, {}, u"https://a.example"_s});
    // Emitting the signal directly runs the handler without needing focus or a visible window. The
    // count goes from 1 to 2: the click and this Return each began a sign-in, the Return sent
    // while waiting did not.
    Q_EMIT panel.returnShortcut()->activated();
    EXPECT_EQ(begins, 2);
}

TEST(PopoverPanels, LoadingPanelShowsOnlyAFailedConnectionsError)
{
    int refreshes = 0;
    LoadingOrError panel([&] { ++refreshes; });
    // The error text is present but the failure flag is false, so the panel still counts as
    // loading: the text is held back and there is no retry button.
    panel.setState({u"Server said no"_s, false});
    EXPECT_TRUE(panel.spinner()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.retryButton()->isVisibleTo(&panel));
    EXPECT_EQ(panel.message()->text(), u"Loading your projects…"_s);

    // The same text with the flag set now replaces the loading message, and the retry button takes
    // the spinner's place.
    panel.setState({u"Server said no"_s, true});
    EXPECT_FALSE(panel.spinner()->isVisibleTo(&panel));
    EXPECT_EQ(panel.message()->text(), u"Server said no"_s);
    ASSERT_TRUE(panel.retryButton()->isVisibleTo(&panel));
    panel.retryButton()->click();
    EXPECT_EQ(refreshes, 1);
}

TEST(PopoverPanels, StandardButtonsTakeTheDarkPopoversColours)
{
    // A dark window whose button roles stayed those of a light theme, as a desktop can hand them over.
    QPalette seen;
    seen.setColor(QPalette::Window, QColor(0x26, 0x27, 0x2b));
    seen.setColor(QPalette::WindowText, Qt::white);
    seen.setColor(QPalette::Text, Qt::white);
    seen.setColor(QPalette::Button, QColor(0xe1, 0xe1, 0xe1));
    seen.setColor(QPalette::ButtonText, Qt::black);
    seen.setColor(QPalette::Light, Qt::white);
    seen.setColor(QPalette::Midlight, QColor(0xf0, 0xf0, 0xf0));

    QWidget popover;
    popover.setPalette(seen);
    popover.resize(400, 300);
    auto* layout = new QVBoxLayout(&popover);
    auto* loading = new LoadingOrError([] {});
    auto* signIn = new SignInPanel(SignInPanel::Operations{});
    // Both panels are created without a parent. Adding them to the popover's layout makes them its
    // children, so they take on its palette and are deleted with it.
    layout->addWidget(loading);
    layout->addWidget(signIn);
    loading->setState({u"Server said no"_s, true});
    signIn->setState({true, SignInPanel::Stage::waiting, {}, u"https://a.example"_s});
    popover.show();
    // Lets pending palette and layout events run before anything is measured; the buttons are
    // drawn and read right after this.
    QApplication::processEvents();

    // Weighted brightness from 0 for black to 1 for white. The window colour set above comes to
    // about 0.15 and the light button colour to about 0.88, so the limit of 0.45 used below tells
    // the two apart clearly.
    const auto luminance = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    const QList<QPushButton*> buttons{loading->retryButton(), signIn->findChild<QPushButton*>(u"reopenApproval"_s)};
    for (QPushButton* button : buttons) {
        // Also covers a null pointer from findChild, and stops the test before the button is used.
        ASSERT_TRUE(button && button->isVisible());
        // The face as drawn: most of its pixels are the face, not the label.
        const QImage face = button->grab().toImage();
        QList<double> shades;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                shades.append(luminance(face.pixelColor(x, y)));
            }
        }
        // Sorting puts the median in the middle. The median ignores the few pixels of the label
        // and border, which would shift an average.
        std::sort(shades.begin(), shades.end());
        EXPECT_LT(shades.at(shades.size() / 2), 0.45) << button->text().toStdString();
        // Black, the button text colour handed in, has a brightness of 0, so this passes only if
        // the panel has replaced it with a light one.
        EXPECT_GT(luminance(button->palette().color(QPalette::ButtonText)), 0.8) << button->text().toStdString();
    }

    // Back to a light popover: the system's own button colours again.
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xee, 0xee, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Button, QColor(0xf6, 0xf6, 0xf6));
    light.setColor(QPalette::ButtonText, Qt::black);
    popover.setPalette(light);
    QApplication::processEvents();
    // The values must match the new palette exactly. A colour worked out for the dark popover and
    // left on a button would hide the system's own one here.
    for (QPushButton* button : buttons) {
        EXPECT_EQ(button->palette().color(QPalette::Button), QColor(0xf6, 0xf6, 0xf6));
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    }
}

TEST(PopoverPanels, SpinnerTurnsOnlyWhileVisible)
{
    QWidget host;
    // The spinner is a child of the host and is never shown or started by itself, so the changes
    // below come only from the host being shown and hidden. An animation that kept running in a
    // hidden popover would go on using timers for nothing.
    auto* spinner = new Spinner(PopoverStyle::spinnerLook(), &host);
    EXPECT_FALSE(spinner->isSpinning());
    host.show();
    EXPECT_TRUE(spinner->isSpinning());
    host.hide();
    EXPECT_FALSE(spinner->isSpinning());
}
