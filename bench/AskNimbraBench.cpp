// The assistant panel's speed: from the hot key's action to the panel shown and focused (the window
// is made once and reused), parsing plus laying out a 200-line answer, and how the cost of an answer
// grows with its length for each kind of block.
#include "asknimbra/AskNimbraPanelController.h"
#include "asknimbra/AskNimbraStyle.h"
#include "asknimbra/AskNimbraView.h"
#include "asknimbra/ExchangeView.h"
#include "asknimbra/MarkdownBlock.h"
#include "asknimbra/MarkdownView.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <limits>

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

// Long answers made of one kind of block, about 60 characters a line (8,000 lines are about half a
// megabyte); every third line carries inline markup, so both the plain and the styled path are paid.
enum class Kind
{
    Paragraph,
    Bullets,
    Numbered,
    Table,
    Headings,
};

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Paragraph:
        return "paragraph";
    case Kind::Bullets:
        return "bullets";
    case Kind::Numbered:
        return "numbered";
    case Kind::Table:
        return "table";
    case Kind::Headings:
        return "headings";
    }
    return "";
}

QString phrase(int i)
{
    if (i % 3 == 0) {
        return QStringLiteral("Project %1 rose **%2%** since Monday, see [board](https://example.com/%1)")
            .arg(i)
            .arg(i % 40);
    }
    return QStringLiteral("Visitors from search and direct links held steady on day %1").arg(i);
}

QString longAnswer(Kind kind, int lines)
{
    QStringList text;
    text.reserve(lines);
    for (int i = 0; text.size() < lines; ++i) {
        switch (kind) {
        case Kind::Paragraph:
            text << phrase(i);
            break;
        case Kind::Bullets:
            text << QStringLiteral("- ") + phrase(i);
            break;
        case Kind::Numbered:
            text << QStringLiteral("%1. ").arg(i + 1) + phrase(i);
            break;
        case Kind::Table:
            if (i == 0) {
                text << QStringLiteral("| Project | Visits | Change | Source |")
                     << QStringLiteral("|---|---:|---:|---|");
            } else {
                text << QStringLiteral("| Project %1 | %2 | %3 | %4 |")
                            .arg(i)
                            .arg(i * 37)
                            .arg(i % 3 == 0 ? QStringLiteral("**+%1%**").arg(i % 40) : QStringLiteral("-2%"))
                            .arg(i % 3 == 0 ? QStringLiteral("[search](https://example.com/%1)").arg(i)
                                            : QStringLiteral("direct"));
            }
            break;
        case Kind::Headings:
            text << QStringLiteral("## ") + phrase(i);
            break;
        }
    }
    text.resize(lines);
    return text.join(QLatin1Char('\n'));
}

// The conversation list as the panel holds it: a scroll area at the panel's width whose list has
// 16 points of padding, one exchange view per exchange and a stretch below them, shown offscreen.
class ConversationList
{
public:
    ConversationList()
    {
        m_scroll.setFrameShape(QFrame::NoFrame);
        m_scroll.setWidgetResizable(true);
        m_scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll.resize(AskNimbraStyle::panelWidth, AskNimbraStyle::maximumListHeight);
        m_list = new QWidget(&m_scroll);
        m_layout = new QVBoxLayout(m_list);
        m_layout->setContentsMargins(16, 16, 16, 16);
        m_layout->setSpacing(16);
        m_layout->addStretch(1);
        m_scroll.setWidget(m_list);
        m_scroll.show();
        settle();
    }

    // An answer arriving on a shown exchange: the view takes the text, the list lays itself out at
    // the panel's width (its height for that width is what sizes the panel) and is drawn.
    int answer(const QString& text)
    {
        AskNimbraSession::Exchange exchange{QStringLiteral("E1"), QStringLiteral("How are my projects doing?"),
                                            AskNimbraSession::Exchange::Asking{0}, std::nullopt};
        auto* view = new ExchangeView(exchange, m_list);
        m_layout->insertWidget(0, view);
        settle();
        exchange.state = AskNimbraSession::Exchange::Answered{text};
        view->setExchange(exchange);
        m_list->adjustSize();
        const int height = m_list->heightForWidth(m_scroll.viewport()->width());
        m_scroll.updateGeometry();
        settle();
        benchmark::DoNotOptimize(height);
        const int shown = view->answerView()->height();
        delete view;
        settle();
        return shown;
    }

private:
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QScrollArea m_scroll;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

constexpr std::array<int, 6> growthLines{200, 500, 800, 2000, 3200, 8000};

// Parse, build and lay out an answer of each length in turn, in one run, keeping the best time of
// each length over the iterations (a busy machine disturbs the best least). Counters: ms_<lines> is
// parse, build and layout of the shown answer; parse_ms_8000 is the parse alone; x8000_vs_200 is the
// ratio of the 8,000-line time over the 200-line one (goal: at most 50); worst_x_per_4x is the largest
// ratio of two lengths four times apart (goal: at most 5); meets_goal is 1 when both hold.
void answerGrowth(benchmark::State& state)
{
    const auto kind = Kind(state.range(0));
    state.SetLabel(nameOf(kind));
    std::array<QString, growthLines.size()> answers;
    for (size_t i = 0; i < growthLines.size(); ++i) {
        answers[i] = longAnswer(kind, growthLines[i]);
    }
    using Clock = std::chrono::steady_clock;
    std::array<double, growthLines.size()> best;
    best.fill(std::numeric_limits<double>::infinity());
    double bestParse = std::numeric_limits<double>::infinity();
    ConversationList list;
    int height = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < growthLines.size(); ++i) {
            const auto start = Clock::now();
            height = list.answer(answers[i]);
            best[i] = std::min(best[i], std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const auto parseStart = Clock::now();
        benchmark::DoNotOptimize(MarkdownBlock::parse(answers.back()));
        bestParse = std::min(bestParse, std::chrono::duration<double, std::milli>(Clock::now() - parseStart).count());
    }
    double worstStep = 0;
    for (size_t i = 0; i < growthLines.size(); ++i) {
        state.counters["ms_" + std::to_string(growthLines[i])] = best[i];
        for (size_t j = i + 1; j < growthLines.size(); ++j) {
            if (growthLines[j] == 4 * growthLines[i]) {
                worstStep = std::max(worstStep, best[j] / best[i]);
            }
        }
    }
    state.counters["parse_ms_8000"] = bestParse;
    state.counters["x8000_vs_200"] = best.back() / best.front();
    state.counters["worst_x_per_4x"] = worstStep;
    state.counters["meets_goal"] = best.back() / best.front() <= 50 && worstStep <= 5 ? 1 : 0;
    state.counters["height_px_8000"] = height;
}
BENCHMARK(answerGrowth)
    ->DenseRange(int(Kind::Paragraph), int(Kind::Headings))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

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
