// One refresh pass of the app model against the stand-in service (pelorin-devserver, its own process)
// with N projects: the project list and the portfolio, then every project's live data read two at a
// time and published as it arrives, with the status item following the model as in the app.
//
// Counters, each the median over the passes run:
//   main_ms / main_us_per_project      CPU time of the main thread (the model, its publishing, the
//                                       status item, the client's answers) for one pass
//   process_ms / process_us_per_project CPU time of the whole process (also Qt's network thread and
//                                       whatever the pass hands to workers)
//   threads                            threads of the process after the pass
// CPU time, not wall time: on a shared machine the wall time of a pass says more about the others.
// The reported time is the main thread's CPU time per pass. The live store's own reads are held
// while a pass runs. For instruction counts, which a busy machine does not change, run one size under
// callgrind and collect only inside the measured passes:
//   valgrind --tool=callgrind --toggle-collect='*measuredPass*' bench_RefreshBench --benchmark_filter=/50/ --passes=3

#include "app/AppModel.h"
#include "core/Clock.h"
#include "core/TimerSource.h"
#include "platform/MemorySettingsStore.h"
#include "platform/StatusItem.h"
#include "platform/TokenStore.h"
#include "platform/WakeMonitor.h"
#include "statusitem/StatusItemController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace pelorin;

namespace {

class BenchTokenStore final : public TokenStore
{
public:
    explicit BenchTokenStore(QString token) : m_token(std::move(token)) {}

    QCoro::Task<std::optional<QString>> readToken() const override
    {
        std::optional<QString> token = m_token;
        co_return token;
    }
    QCoro::Task<void> saveToken(QString) const override { co_return; }
    QCoro::Task<void> deleteToken() const override { co_return; }

private:
    QString m_token;
};

// The live store's timers, held while a pass is measured: its minute reads and the rest come due
// by the wall clock, which would put more of them into a slower run (under callgrind) than into a
// faster one. What comes due while held runs at the release, between passes.
class HeldTimers final : public TimerSource
{
public:
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        auto pending = std::make_shared<std::function<void()>>(std::move(fire));
        std::weak_ptr<std::function<void()>> weak = pending;
        auto timer = TimerSource::system().start(delay, [this, weak] {
            if (m_held) {
                m_due.push_back(weak);
            } else {
                run(weak);
            }
        });
        return std::make_unique<HeldTimer>(std::move(timer), std::move(pending));
    }

    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        for (const auto& due : std::exchange(m_due, {})) {
            run(due);
        }
    }

private:
    class HeldTimer final : public Timer
    {
    public:
        HeldTimer(std::unique_ptr<Timer> timer, std::shared_ptr<std::function<void()>> fire)
            : m_timer(std::move(timer)), m_fire(std::move(fire))
        {}
        void cancel() override
        {
            m_timer->cancel();
            m_fire.reset();
        }

    private:
        std::unique_ptr<Timer> m_timer;
        std::shared_ptr<std::function<void()>> m_fire;
    };

    // A cancelled or dropped timer's call is gone: nothing runs.
    static void run(const std::weak_ptr<std::function<void()>>& due)
    {
        if (const auto fire = due.lock()) {
            const std::function<void()> call = std::exchange(*fire, {});
            if (call) {
                call();
            }
        }
    }

    bool m_held = false;
    std::vector<std::weak_ptr<std::function<void()>>> m_due;
};

class BenchStatusItem final : public StatusItem
{
public:
    void setAppearance(const Appearance& appearance) override { m_appearance = appearance; }
    const Appearance& appearance() const override { return m_appearance; }
    Form form() const override { return Form::statusNotifier; }

private:
    Appearance m_appearance;
};

// Generous: under callgrind a pass of a thousand projects takes minutes.
constexpr int passLimitMs = 1'200'000;

double seconds(const timespec& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double threadCPU()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return seconds(t);
}

double processCPU()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return seconds(t);
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Runs the event loop until `done`, at most `limitMs` of wall time.
bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The stand-in with `projects` projects and no changes coming, until it goes out of scope.
class StandIn
{
public:
    explicit StandIn(int projects)
    {
        const QString address = m_folder.filePath(QStringLiteral("address"));
        const QString token = m_folder.filePath(QStringLiteral("token"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(PELORIN_DEVSERVER_PATH),
                        {QStringLiteral("--projects"), QString::number(projects), QStringLiteral("--quiet"),
                         QStringLiteral("--address-file"), address, QStringLiteral("--token-file"), token});
        spinUntil([&] { return QFile(address).size() > 0 || m_process.state() == QProcess::NotRunning; }, 30'000);
        QFile addressFile(address);
        QFile tokenFile(token);
        if (addressFile.open(QIODevice::ReadOnly) && tokenFile.open(QIODevice::ReadOnly)) {
            m_baseURL = QString::fromUtf8(addressFile.readAll()).trimmed();
            m_token = QString::fromUtf8(tokenFile.readAll()).trimmed();
        }
    }
    ~StandIn()
    {
        m_process.terminate();
        m_process.waitForFinished(5'000);
    }

    const QString& baseURL() const { return m_baseURL; }
    const QString& token() const { return m_token; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_baseURL;
    QString m_token;
};

struct PassCost
{
    double mainCPU = 0;
    double processCPU = 0;
};

// One whole pass, from the call to its end and the status item's evaluation after it.
__attribute__((noinline)) bool runOnePass(AppModel& model, PassCost& cost)
{
    const double mainBefore = threadCPU();
    const double processBefore = processCPU();
    const QCoro::Task<void> pass = model.refresh();
    // Asked for while a pass of the loop runs, the call does nothing: that pass's end counts then.
    const bool finished = spinUntil([&] { return pass.isReady() && !model.isRefreshing(); }, passLimitMs);
    // The views' once-per-turn work that the pass's last publish asked for.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    cost.mainCPU = threadCPU() - mainBefore;
    cost.processCPU = processCPU() - processBefore;
    return finished;
}

// A measured pass, apart from the warm-up: callgrind collects inside this one only.
__attribute__((noinline)) bool measuredPass(AppModel& model, PassCost& cost)
{
    return runOnePass(model, cost);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_RefreshPass(benchmark::State& state)
{
    const int projects = int(state.range(0));
    StandIn standIn(projects);
    if (standIn.baseURL().isEmpty()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }

    MemorySettingsStore settings;
    BenchTokenStore tokens(standIn.token());
    WakeMonitor wake;
    AppModel::Environment environment{.settings = settings};
    environment.tokenStore = &tokens;
    environment.wakeMonitor = &wake;
    environment.liveStore.isOffline = [] { return false; };
    HeldTimers liveTimers;
    environment.liveStore.timers = &liveTimers;
    AppPreferences preferences;
    preferences.baseURL = standIn.baseURL();
    AppModel model(preferences, std::move(environment));
    BenchStatusItem item;
    StatusItemController controller(item, model, Clock::system(), TimerSource::system());

    // The first pass binds the live store, whose own first reads follow; one more pass fills the
    // client's caches as a later pass finds them. Between passes the live store's reads that came
    // due run to their end.
    const auto letLiveReadsRun = [&] {
        liveTimers.release();
        spinUntil([&] { return model.liveStore() && model.liveStore()->runningReads().isEmpty(); }, 60'000);
        liveTimers.hold();
    };
    model.start();
    spinUntil([&] { return model.snapshot().has_value() && !model.isRefreshing(); }, passLimitMs);
    spinUntil([] { return false; }, 2'000);
    letLiveReadsRun();
    PassCost warmUp;
    runOnePass(model, warmUp);
    letLiveReadsRun();

    std::vector<double> main;
    std::vector<double> process;
    int threads = 0;
    for (auto _ : state) {
        PassCost cost;
        const bool ended = measuredPass(model, cost);
        letLiveReadsRun();
        if (!ended) {
            state.SkipWithError("the pass did not end");
            return;
        }
        if (!model.snapshot() || model.snapshot()->projects.size() != qsizetype(projects)) {
            state.SkipWithError("the dashboard does not show every project");
            return;
        }
        state.SetIterationTime(cost.mainCPU);
        main.push_back(cost.mainCPU);
        process.push_back(cost.processCPU);
        threads = std::max(threads, threadCount());
    }
    state.counters["main_ms"] = median(main) * 1e3;
    state.counters["main_us_per_project"] = median(main) * 1e6 / projects;
    state.counters["process_ms"] = median(process) * 1e3;
    state.counters["process_us_per_project"] = median(process) * 1e6 / projects;
    state.counters["threads"] = threads;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // --passes=N: the passes measured at each size (7 by default; fewer under callgrind).
    int passes = 7;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--passes=")) {
            passes = std::max(1, argument.mid(9).toInt());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::RegisterBenchmark("BM_RefreshPass", BM_RefreshPass)
        ->Arg(50)
        ->Arg(250)
        ->Arg(1000)
        ->Iterations(passes)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
