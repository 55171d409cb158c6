// The popover's frame on a real X server, without and then with a compositing manager: square with
// its border first, rounded with a shadow once a compositor owns the screen, square again when it
// has gone. Runs in a child process on the xcb platform, on an Xvfb of its own, with xcompmgr
// started for this test only.

#include "platform/WindowCompositing.h"
#include "popover/PopoverWindow.h"
#include "shared/WindowFrame.h"
#include "support/VirtualTime.h"
#include "support/X11ChildProcess.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelorin::test {
namespace {

const QColor backdropColour(0xc8, 0xd8, 0xe8);
const QColor face(0xee, 0xee, 0xf0);
const QColor mid(0x80, 0x20, 0x20);

PopoverWindowSource loadingSource()
{
    PopoverWindowSource source;
    source.needsSignIn = [] { return false; };
    source.hasSnapshot = [] { return false; };
    source.isConfigured = [] { return true; };
    source.update = [] { return std::nullopt; };
    source.actions = [] { return PopoverActions{}; };
    source.loading = [] { return LoadingOrError::State{}; };
    return source;
}

// What the screen shows now, as the X server composes it.
QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// PELORIN_SCREENSHOT_DIR keeps what the screen showed around the popover, for a look.
void keep(const QImage& shown, const QRect& around, const QString& name)
{
    if (const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
        shown.copy(around).save(dir + QStringLiteral("/") + name);
    }
}

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(PopoverFrameX11, RoundedWithAShadowOnlyWhileACompositorRuns)
{
    RUN_ON_X11();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    // A plain window behind, so the corners and the shadow show against a known colour.
    QWidget backdrop(nullptr, Qt::FramelessWindowHint);
    QPalette backdropPalette;
    backdropPalette.setColor(QPalette::Window, backdropColour);
    backdrop.setPalette(backdropPalette);
    backdrop.setAutoFillBackground(true);
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    VirtualTime time{1'715'682'620'000};
    PopoverWindow window(loadingSource(), SettingsMenu::Hooks{}, time, time);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Mid, mid);
    window.setPalette(palette);
    const QRect anchor(600, 100, 20, 20);

    // No compositor: square corners, the border in the mid colour, nothing around.
    const auto facts = WindowCompositing::query();
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->managerRuns);
    EXPECT_TRUE(facts->hasArgbVisual);
    window.showAt(std::nullopt, anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    QRect visible = window.visibleFrame();
    EXPECT_EQ(visible, window.geometry());
    QImage shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = screen();
            return near(shown.pixelColor(visible.topLeft()), mid);
        },
        10'000))
        << "corner " << shown.pixelColor(visible.topLeft()).name().toStdString();
    EXPECT_TRUE(near(shown.pixelColor(visible.center().x(), visible.bottom()), mid));
    EXPECT_TRUE(near(shown.pixelColor(visible.center().x(), visible.bottom() + 4), backdropColour));
    keep(shown, visible.adjusted(-24, -24, 24, 24), QStringLiteral("popover-x11-no-compositor.png"));
    window.dismiss();

    // A compositing manager for this test only.
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted(10'000)) << "xcompmgr is missing: scripts/bootstrap installs it";
    ASSERT_TRUE(QTest::qWaitFor([] { return WindowCompositing::query()->managerRuns; }, 10'000));

    window.showAt(std::nullopt, anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.windowHandle()->format().alphaBufferSize(), 8);
    visible = window.visibleFrame();
    const int margin = WindowFrame::shadowMargin;
    EXPECT_EQ(window.geometry(), visible.adjusted(-margin, -margin, margin, margin));
    // The corner is cut round: the backdrop shows through (shaded a little by the shadow's edge at
    // most); the border's straight part is there; under the frame the shadow darkens the backdrop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown = screen();
            return near(shown.pixelColor(visible.center().x(), visible.top()), mid);
        },
        10'000))
        << "border " << shown.pixelColor(visible.center().x(), visible.top()).name().toStdString();
    const QColor corner = shown.pixelColor(visible.topLeft());
    EXPECT_TRUE(near(corner, backdropColour, 40)) << corner.name().toStdString();
    EXPECT_FALSE(near(corner, mid, 30)) << corner.name().toStdString();
    const QColor under = shown.pixelColor(visible.center().x(), visible.bottom() + 4);
    EXPECT_LT(under.lightness(), backdropColour.lightness() - 8) << under.name().toStdString();
    EXPECT_TRUE(near(shown.pixelColor(visible.center().x(), visible.bottom() + margin + 8), backdropColour));
    keep(shown, visible.adjusted(-24, -24, 24, 24), QStringLiteral("popover-x11-compositor.png"));
    window.dismiss();

    // The compositor gone, the next open is square again.
    compositor.terminate();
    ASSERT_TRUE(compositor.waitForFinished(10'000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !WindowCompositing::query()->managerRuns; }, 10'000));
    window.showAt(std::nullopt, anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.visibleFrame(), window.geometry());
    window.dismiss();
}

} // namespace
} // namespace pelorin::test
