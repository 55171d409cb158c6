// Renders the popover offscreen in its main states, and the assistant panel, in a light and a dark
// palette, to PNG files, framed as on a composited desktop over a plain backdrop (and the home
// screen once more as without a compositor):
// popover_screenshots OUTPUT_DIR

#include "app/WindowFrame.h"
#include "asknimbra/AskNimbraSession.h"
#include "asknimbra/AskNimbraView.h"
#include "asknimbra/AskNimbraWindow.h"
#include "core/Clock.h"
#include "core/TimerSource.h"
#include "popover/PopoverScreen.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverWindow.h"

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

// 10:30 on Tuesday 14 May 2024, New York.
QDateTime clockTime()
{
    return QDateTime(QDate(2024, 5, 14), QTime(10, 30), QTimeZone("America/New_York"_ba)).toUTC();
}

class FixedClock final : public Clock
{
public:
    qint64 nowMilliseconds() const override { return clockTime().toMSecsSinceEpoch(); }
};

PopoverProjectRow project(const QString& id, const QString& name, std::optional<qint64> online, const QString& value,
                          const QString& change, ChangeWords::Tone tone, QList<double> trend, bool flow)
{
    PopoverProjectRow row;
    row.id = id;
    row.name = name;
    row.online = online;
    row.topPage = u"/pricing"_s;
    row.noun = flow ? u"sign-ups"_s : u"conversion rate"_s;
    row.value = value;
    row.change = ChangeWords{change, tone, u"clear change"_s, u"38"_s};
    row.trend = std::move(trend);
    row.trendIsFlow = flow;
    return row;
}

PopoverContent homeContent()
{
    PopoverContent content;
    const QDateTime now = clockTime();
    content.now.clock = now;
    content.now.online = 27;
    content.now.link = LiveStore::Link::live();
    for (int i = 0; i < 30; ++i) {
        content.now.minutes.append(i == 12 ? std::nullopt : std::optional<double>(8 + (i * 37) % 23 + i / 3));
    }
    content.now.today =
        PopoverTodaySummary{now.addSecs(-120), {{1342, u"visitor"_s, u"visitors"_s}, {1, u"sign-up"_s, u"sign-ups"_s}}};
    content.rangeWords = u"Last 30 days"_s;
    content.comparisonWords = u"Last 30 days vs the 30 before"_s;
    content.rangeDays = 30;
    content.trendSlots = 30;
    content.projects = {
        project(u"p1"_s, u"Acme Analytics"_s, 14, u"52"_s, u"▲ 37%"_s, ChangeWords::Tone::improving,
                {3, 4, 2, 6, 5, 7, 4, 8, 6, 9, 7, 5, 8, 10}, true),
        project(u"p2"_s, u"Harbor Notes"_s, 3, u"4.2%"_s, u"▼ 0.8 pt"_s, ChangeWords::Tone::worsening,
                {5, 4.8, 4.9, 4.6, 4.4, 4.5, 4.2}, false),
        project(u"p3"_s, u"R&D Sandbox"_s, std::nullopt, u"9"_s, u"0%"_s, ChangeWords::Tone::neutral,
                {1, 0, 2, 1, 0, 3, 1}, true),
        project(u"p4"_s, u"Quiet Meadow"_s, 0, u"—"_s, u"—"_s, ChangeWords::Tone::neutral, {}, true),
    };
    NimbraNote note;
    note.id = u"n1"_s;
    note.projectID = u"p1"_s;
    note.title = u"Sign-ups from the newsletter doubled this week"_s;
    note.detail = u"Tuesday's issue brought 41 sign-ups, twice the usual. A follow-up could keep the pace."_s;
    note.confidence = u"high"_s;
    note.action = NimbraNote::Action{u"Draft a follow-up"_s, {}};
    content.nimbra = PopoverContent::Nimbra{note, u"Acme Analytics"_s, std::nullopt, 2};

    QList<PopoverContent::WorkRow> work;
    for (int i = 0; i < 3; ++i) {
        WorkItem item;
        item.id = u"w"_s + QString::number(i);
        item.projectID = u"p1"_s;
        item.title = QStringList{u"Post the launch thread on the company account"_s, u"Send the May newsletter"_s,
                                 u"Reply to a review"_s}[i];
        item.summary = i == 0 ? std::optional<QString>(u"Five posts, scheduled for 2 PM, with the new screenshots."_s)
                              : std::nullopt;
        item.targetChannel = QStringList{u"social_x"_s, u"email_newsletter"_s, u"app_store"_s}[i];
        item.createAt = now.addSecs(-3600 * (5 + i * 30)).toMSecsSinceEpoch();
        item.availableActions = QList<QString>{u"approve"_s, u"reject"_s};
        work.append({item, u"Acme Analytics"_s, std::nullopt,
                     i == 1 ? std::optional<WorkAction>(WorkAction::approve) : std::nullopt});
    }
    content.work = work;
    content.activity = QList<PopoverActivityRow>{
        {u"e1"_s, u"p1"_s, u"Acme Analytics"_s, u"Payment $49.00"_s, u"from Stripe"_s, now.addSecs(-300), false},
        {u"e2"_s, u"p2"_s, u"Harbor Notes"_s, u"Sign-up completed"_s, u"from Newsletter"_s, now.addSecs(-2400), false},
        {u"e3"_s, u"p1"_s, u"Acme Analytics"_s, u"Stripe Connect stopped syncing"_s, std::nullopt, now.addSecs(-7200),
         true},
        {u"e4"_s, u"p3"_s, u"R&D Sandbox"_s, u"Goal completed"_s, u"from Google"_s, now.addDays(-1), false},
        {u"e5"_s, u"p2"_s, u"Harbor Notes"_s, u"Refund $12.00"_s, std::nullopt, now.addDays(-3), true},
    };
    content.activityToday = u"1 payment, 1 sign-up"_s;
    content.canOpenBoard = true;
    content.askNimbraShortcut = true;
    content.update = PopoverUpdate{u"2.4.0"_s, true, false};
    return content;
}

struct State
{
    QString name;
    bool needsSignIn = false;
    bool hasSnapshot = true;
    SignInPanel::State signIn;
    LoadingOrError::State loading;
    std::optional<PopoverScreen::Route> route;
    // Drawn as where a compositing manager runs: rounded, with a shadow.
    bool composited = true;
};

QPalette palette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x26, 0x27, 0x2b) : QColor(0xee, 0xee, 0xf0);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, dark ? QColor(0x33, 0x34, 0x39) : QColor(Qt::white));
    palette.setColor(QPalette::Button, dark ? QColor(0x3a, 0x3b, 0x40) : QColor(0xf6, 0xf6, 0xf6));
    palette.setColor(QPalette::Mid, dark ? QColor(0x5a, 0x5b, 0x61) : QColor(0xb4, 0xb4, 0xb8));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(0x8a, 0x8b, 0x90) : QColor(0x80, 0x80, 0x84));
    palette.setColor(QPalette::Highlight, dark ? QColor(0x3d, 0x8b, 0xff) : QColor(0x1f, 0x6f, 0xe5));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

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

    const QList<State> states{
        {u"signed-out"_s, true, false, {false, SignInPanel::Stage::idle, {}, u"https://app.pelorin.example"_s}, {}},
        {u"waiting-for-approval"_s,
         true,
         false,
         {true, SignInPanel::Stage::waiting, {}, u"https://app.pelorin.example"_s},
         {}},
        {u"loading"_s, false, false, {}, {}},
        {u"error"_s, false, false, {}, {u"Could not reach app.pelorin.example. Check your connection."_s, true}},
        {u"home"_s, false, true, {}, {}, PopoverScreen::Route::home},
        {u"work"_s, false, true, {}, {}, PopoverScreen::Route::work},
        {u"activity"_s, false, true, {}, {}, PopoverScreen::Route::activity},
        {u"home-no-compositor"_s, false, true, {}, {}, PopoverScreen::Route::home, false},
    };
    // The pointer away from the popover, so no row or button shows its hover.
    QCursor::setPos(0, 0);
    FixedClock clock;
    int written = 0;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palette(dark));
        for (const State& state : states) {
            PopoverWindowSource source;
            source.needsSignIn = [state] { return state.needsSignIn; };
            source.hasSnapshot = [state] { return state.hasSnapshot; };
            source.isConfigured = [state] { return state.signIn.configured || !state.needsSignIn; };
            source.update = [] { return std::optional<PopoverUpdate>(PopoverUpdate{u"2.4.0"_s, true, false}); };
            source.content = [](const QDateTime&) { return homeContent(); };
            source.actions = [] { return PopoverActions{}; };
            source.signIn = [state] { return state.signIn; };
            source.loading = [state] { return state.loading; };
            PopoverWindow window(source, SettingsMenu::Hooks{}, clock, TimerSource::system());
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
