// The assistant panel's speed: from the hot key's action to the panel shown and focused (the window
// is made once and reused), and parsing plus laying out a 200-line answer.
#include "asknimbra/AskNimbraPanelController.h"
#include "asknimbra/AskNimbraView.h"
#include "asknimbra/MarkdownBlock.h"
#include "asknimbra/MarkdownView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace pelorin;

namespace {

QString answerOf(int lines)
{
    QStringList text;
    for (int i = 0; text.size() < lines; ++i) {
        switch (i % 5) {
        case 0:
            text << QStringLiteral("## Project %1 this week").arg(i);
            break;
        case 1:
            text << QStringLiteral(
                        "Traffic is **up %1%** against last week, led by [organic search](https://example.com/%1) "
                        "and a steady `signup` funnel.")
                        .arg(i % 40);
            break;
        case 2:
            text << QStringLiteral("- Visits: %1").arg(i * 37) << QStringLiteral("- Sign-ups: %1").arg(i * 3)
                 << QStringLiteral("1. Check the *pricing* page");
            break;
        case 3:
            text << QStringLiteral("| Source | Visits | Change |") << QStringLiteral("|---|---:|---:|")
                 << QStringLiteral("| Search | %1 | +4% |").arg(i * 11)
                 << QStringLiteral("| Direct | %1 | -2% |").arg(i * 7);
            break;
        default:
            text << QString();
            break;
        }
    }
    text = text.mid(0, lines);
    return text.join(QLatin1Char('\n'));
}

void parseAndLayOutAnswer(benchmark::State& state)
{
    const QString answer = answerOf(200);
    MarkdownView view;
    int height = 0;
    for (auto _ : state) {
        view.setText(QString());
        view.setText(answer);
        height = view.heightForWidth(588);
        benchmark::DoNotOptimize(height);
    }
    state.counters["blocks"] = double(view.blocks().size());
    state.counters["height_px"] = height;
}
BENCHMARK(parseAndLayOutAnswer)->Unit(benchmark::kMillisecond);

void parseAnswerOnly(benchmark::State& state)
{
    const QString answer = answerOf(200);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MarkdownBlock::parse(answer));
    }
}
BENCHMARK(parseAnswerOnly)->Unit(benchmark::kMicrosecond);

void hotKeyToPanelShownAndFocused(benchmark::State& state)
{
    AskNimbraPanelController controller(
        std::make_unique<AskNimbraSession>([] { return std::shared_ptr<PelorinAPIClient>(); }),
        AskNimbraView::Actions{});
    // The window is made at the first show and then only shown and hidden.
    controller.show();
    controller.hide();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The hot key queues its action on the event loop; the panel is ready once it is visible
        // and its question field has the focus.
        QTimer::singleShot(0, &controller, [&controller] { controller.toggle(); });
        while (!(controller.isVisible() && controller.panel()->focusWidget() == controller.view()->questionField())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        controller.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(hotKeyToPanelShownAndFocused)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
