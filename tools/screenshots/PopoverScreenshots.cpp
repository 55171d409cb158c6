// Renders the popover offscreen in its main states, and the assistant panel, in a light and a dark
// palette, to PNG files, framed as on a composited desktop over a plain backdrop (and the home
// screen once more as without a compositor, and with content that strains its layout):
// popover_screenshots OUTPUT_DIR

#include "PopoverStates.h"
#include "ScreenshotPalette.h"
#include "asknimbra/AskNimbraSession.h"
#include "asknimbra/AskNimbraView.h"
#include "asknimbra/AskNimbraWindow.h"
#include "core/Clock.h"
#include "core/TimerSource.h"
#include "popover/PopoverScreen.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverWindow.h"
#include "shared/WindowFrame.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTimeZone>
#include <cstdio>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

class FixedClock final : public Clock
{
public:
    qint64 nowMilliseconds() const override { return screenshots::clockTime().toMSecsSinceEpoch(); }
};

// The window as the desktop shows it: over a plain backdrop, so its edge and shadow show.
QImage onBackdrop(QWidget& window, bool dark)
{
    const QImage grabbed = window.grab().toImage();
    QImage result(grabbed.size(), QImage::Format_ARGB32);
    result.setDevicePixelRatio(grabbed.devicePixelRatio());
    result.fill(dark ? QColor(0x3b, 0x40, 0x48) : QColor(0xdc, 0xe1, 0xe8));
    QPainter(&result).drawImage(0, 0, grabbed);
    return result;
}

WindowFrame::Probe probe(bool composited)
{
    return [composited] { return WindowCompositing::Facts{composited, true}; };
}

bool save(const QImage& image, const QString& file)
{
    if (!image.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: popover_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(u"."_s)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PopoverStyle::setTimeZone(QTimeZone("America/New_York"_ba));

    // The pointer away from the popover, so no row or button shows its hover.
    QCursor::setPos(0, 0);
    FixedClock clock;
    int written = 0;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(screenshots::palette(dark));
        for (const screenshots::PopoverState& state : screenshots::popoverStates()) {
            PopoverWindow window(screenshots::source(state), SettingsMenu::Hooks{}, clock, TimerSource::system());
            window.frame().setProbe(probe(state.composited));
            window.showAt(std::nullopt, QRect(780, 0, 24, 24));
            if (state.route && window.screen()) {
                window.screen()->setRoute(*state.route);
                // The offscreen screen is small: show the whole screen rather than its capped height.
                window.screen()->setHeightCapped(false);
                const QMargins margins = window.frame().contentMargins();
                window.setFixedHeight(window.screen()->preferredHeight() + margins.top() + margins.bottom());
            }
            QApplication::processEvents();
            if (!save(onBackdrop(window, dark), out.filePath(state.name + (dark ? u"-dark.png"_s : u"-light.png"_s)))) {
                return 1;
            }
            ++written;
            window.dismiss();
        }

        // The assistant panel: empty, then after a question (signed out here, so it fails).
        AskNimbraSession session([] { return std::shared_ptr<PelorinAPIClient>(); }, clock);
        for (const bool asked : {false, true}) {
            if (asked) {
                session.ask(u"Which project grew fastest this month?"_s, std::nullopt);
                QApplication::processEvents();
            }
            AskNimbraWindow panel;
            panel.frame().setProbe(probe(true));
            panel.setContent(new AskNimbraView(session, AskNimbraView::Actions{}, clock));
            panel.prepareFrame();
            panel.adjustSize();
            panel.show();
            QApplication::processEvents();
            const QString name = asked ? u"ask-failed"_s : u"ask-empty"_s;
            if (!save(onBackdrop(panel, dark), out.filePath(name + (dark ? u"-dark.png"_s : u"-light.png"_s)))) {
                return 1;
            }
            ++written;
            panel.hide();
        }
    }
    return written > 0 ? 0 : 1;
}
