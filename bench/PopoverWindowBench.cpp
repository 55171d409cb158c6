// The popover window offscreen with 50 projects: from activation to the first painted frame of the
// home screen, a rebuild whose content is equal, and a minute rebuild, with how many widgets each
// repaints.

#include "core/Clock.h"
#include "core/TimerSource.h"
#include "popover/PopoverScreen.h"
#include "popover/PopoverWindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <benchmark/benchmark.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// 10:30 in New York is 14:30 UTC on this day. Both the clock and the content start from it.
const QDateTime start = QDateTime(QDate(2024, 5, 14), QTime(10, 30), QTimeZone("America/New_York"_ba)).toUTC();

// Time stands still unless m_now is set, so real time passing during a run does not reach the
// window through this clock.
class FixedClock final : public Clock
{
public:
    qint64 nowMilliseconds() const override { return m_now; }
    qint64 m_now = start.toMSecsSinceEpoch();
};

// Counts the paint events that widgets receive.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    // Installed on the application, this sees events before their receivers do. It only looks: the
    // base class returns false, which lets the event go on. Returning true would stop the widgets
    // from painting.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Only the clock, the minute values and the time in today's summary depend on the given moment.
// The project rows are the same for each call with the same count, so a new minute leaves them
// equal.
PopoverContent content(const QDateTime& at, int projects)
{
    PopoverContent content;
    content.now.clock = at;
    content.now.online = 42;
    content.now.link = LiveStore::Link::live();
    const int minute = static_cast<int>(at.toSecsSinceEpoch() / 60);
    for (int i = 0; i < 30; ++i) {
        // Values from 0 to 22 that depend on the absolute minute, so the series slides as real
        // history does. At the start time it begins 17, 8, 22; one minute later it begins 8, 22,
        // with a new value at the end. The product is about 1.06 billion here, which fits an int.
        content.now.minutes.append(double((minute + i) * 37 % 23));
    }
    content.now.today =
        PopoverTodaySummary{at, {{1200, u"visitor"_s, u"visitors"_s}, {12, u"sign-up"_s, u"sign-ups"_s}}};
    content.rangeWords = u"Last 30 days"_s;
    content.comparisonWords = u"Last 30 days vs the 30 before"_s;
    for (int i = 0; i < projects; ++i) {
        PopoverProjectRow row;
        row.id = u"p"_s + QString::number(i);
        row.name = u"Project "_s + QString::number(i);
        row.online = i % 4;
        row.noun = u"sign-ups"_s;
        row.value = QString::number(100 + i);
        row.change = ChangeWords{u"▲ 12%"_s, i % 2 ? ChangeWords::Tone::improving : ChangeWords::Tone::neutral,
                                 u"help"_s, u"90"_s};
        for (int t = 0; t < 30; ++t) {
            // The step differs by row: row 0 goes 0, 3, 6, 9, 12, 15, 1. When i + 3 is a multiple
            // of 17, as in row 14, all the points are 0 and the trend is flat.
            row.trend.append((t * (i + 3)) % 17);
        }
        row.trendIsFlow = i % 2 == 0;
        content.projects.append(row);
    }
    // No work or activity rows, so the project rows make up the bulk of the content.
    content.work = QList<PopoverContent::WorkRow>{};
    content.activity = QList<PopoverActivityRow>{};
    content.canOpenBoard = true;
    return content;
}

// Stands in for the model behind the window. The source's callbacks hold a pointer to this object,
// so it must not move and must outlive the window; declaring it before the window ensures that.
struct Fixture
{
    FixedClock clock;
    QDateTime contentTime = start;
    std::function<void()> changed;

    PopoverWindowSource source()
    {
        PopoverWindowSource source;
        source.needsSignIn = [] { return false; };
        source.hasSnapshot = [] { return true; };
        source.isConfigured = [] { return true; };
        source.update = [] { return std::nullopt; };
        // The moment the window passes in is ignored. The content follows contentTime, so the
        // benchmark alone decides when a new minute begins.
        source.content = [this](const QDateTime&) { return content(contentTime, 50); };
        source.actions = [] { return PopoverActions{}; };
        // Keeps just the latest callback and ignores the observing object. Until a window has
        // registered, changed is empty, and calling it would throw.
        source.observe = [this](QObject*, std::function<void()> callback) { changed = std::move(callback); };
        return source;
    }
};

void activationToFirstFrame(benchmark::State& state)
{
    Fixture fixture;
    QImage frame(400, 2000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Each iteration gets a new window, so each one measures a first activation. Building and
        // destroying the window stay outside the timing.
        state.PauseTiming();
        auto window = std::make_unique<PopoverWindow>(fixture.source(), SettingsMenu::Hooks{}, fixture.clock,
                                                      TimerSource::system());
        state.ResumeTiming();
        window->showAt(std::nullopt, QRect(700, 0, 24, 24));
        // Paints straight into the image, without waiting for the event loop to deliver a paint
        // event, so the timed part ends with a finished frame.
        window->render(&frame);
        state.PauseTiming();
        window.reset();
        // Handles what is still queued while the timing is paused, so it does not count towards
        // the next activation.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(activationToFirstFrame)->Unit(benchmark::kMillisecond);

void rebuild(benchmark::State& state, bool newMinute)
{
    Fixture fixture;
    PopoverWindow window(fixture.source(), SettingsMenu::Hooks{}, fixture.clock, TimerSource::system());
    window.showAt(std::nullopt, QRect(700, 0, 24, 24));
    // Lets the first show finish painting before the counter is installed and the update count is
    // read, so neither includes it.
    QCoreApplication::processEvents();
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    const int updatesBefore = window.widgetUpdates();
    for (auto _ : state) {
        if (newMinute) {
            // Only the content's time moves on, from 14:30 to 14:31 UTC and so forth; the
            // fixture's clock stays where it was.
            fixture.contentTime = fixture.contentTime.addSecs(60);
        }
        // Reset on each turn, so the counter reported after the loop is that of the last rebuild
        // alone. The widget updates, in contrast, are summed over the whole run.
        counter.paints = 0;
        // The model announces a change: the window rebuilds on the next turn and repaints what changed.
        fixture.changed();
        QCoreApplication::processEvents(); // the rebuild
        QCoreApplication::processEvents(); // the repaint it asked for
    }
    qApp->removeEventFilter(&counter);
    state.counters["widgets repainted per rebuild"] = counter.paints;
    state.counters["rebuilds that changed widgets"] = window.widgetUpdates() - updatesBefore;
}

void equalRebuild(benchmark::State& state)
{
    // The content's time stays put, so each rebuild gets a newly made content that equals the one
    // before.
    rebuild(state, false);
}
BENCHMARK(equalRebuild)->Unit(benchmark::kMicrosecond);

void minuteRebuild(benchmark::State& state)
{
    rebuild(state, true);
}
BENCHMARK(minuteRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // This has to come before the application is made, as that is when Qt picks its platform. A
    // value already set is kept, so the benchmark can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Set before any window exists, so text formatted with the default locale does not vary with
    // the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each taken out the options they know by now. Anything left
    // is unknown and ends the program with 1 before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
