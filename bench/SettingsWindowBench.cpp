// Opening the Settings window: the first open builds the window and its four panes, later opens
// only show it again. Offscreen, with a signed-in model listing 25 projects on its dashboard.

#include "app/AppModel.h"
#include "core/TimerSource.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NotificationPermission.h"
#include "platform/TokenStore.h"
#include "platform/URLOpener.h"
#include "platform/WakeMonitor.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace pelorin;

namespace {

// Gives the same token on each read and accepts writes without keeping them, so the model is
// signed in without a keyring.
class StaticTokenStore final : public TokenStore
{
public:
    QCoro::Task<std::optional<QString>> readToken() const override { co_return QStringLiteral("token"); }
    QCoro::Task<void> saveToken(QString) const override { co_return; }
    QCoro::Task<void> deleteToken() const override { co_return; }
};

class NoOpener final : public URLOpener
{
public:
    bool open(const QUrl&) override { return false; }
};

// Timers that never fire: the opener's settle step and the model's loops stay out of the figures.
class StillTimers final : public TimerSource
{
public:
    class Pending final : public Timer
    {
    public:
        void cancel() override {}
    };
    // The callback is dropped here, so nothing can fire later; the caller still gets a real timer
    // object it can cancel.
    std::unique_ptr<Timer> start(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_unique<Pending>();
    }
};

PortfolioMetric metric(const QString& key)
{
    PortfolioMetric m;
    m.metricKey = key;
    m.currentDataAvailable = true;
    return m;
}

// The model is declared last and so destroyed first, while the stores, opener and timers it was
// given pointers to still exist. Keep that order when adding members.
struct Fixture
{
    MemorySettingsStore settings;
    StaticTokenStore tokens;
    NoOpener opener;
    WakeMonitor wake;
    StillTimers timers;
    std::unique_ptr<AppModel> model;

    Fixture()
    {
        AppModel::Environment environment{.settings = settings};
        environment.tokenStore = &tokens;
        environment.urlOpener = &opener;
        environment.wakeMonitor = &wake;
        environment.timers = &timers;
        environment.clientTimers = &timers;
        AppPreferences preferences;
        preferences.baseURL = QStringLiteral("https://pelorin.example.com");
        model = std::make_unique<AppModel>(preferences, environment);
        // Handles what the construction queued before the preview state goes in, rather than after
        // it.
        QCoreApplication::processEvents();

        AppModel::PreviewState state;
        // The snapshot is optional and must hold a value before the loop appends through it.
        state.snapshot = DashboardSnapshot{};
        for (int i = 0; i < 25; ++i) {
            PelorinProject project;
            project.id = QStringLiteral("p") + QString::number(i);
            project.name = QStringLiteral("Project ") + QString::number(i);
            state.availableProjects.append(project);
            ProjectDashboard dashboard;
            dashboard.project = project;
            PortfolioProject row;
            row.projectID = project.id;
            row.metrics = {metric(QStringLiteral("signup_rate")), metric(QStringLiteral("mrr_total"))};
            dashboard.portfolio = row;
            state.snapshot->projects.append(dashboard);
        }
        model->showPreviewState(state);
        QCoreApplication::processEvents();
    }
};

// Shows the window and lets it lay out and paint.
void settle()
{
    // Posted events, such as layout requests, go first; the second call then handles what is still
    // pending, including window system events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_SettingsFirstOpen(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        // A new window on each iteration makes every open a first one.
        auto window = std::make_unique<SettingsWindow>(*fixture.model, fixture.timers, nullptr);
        window->open();
        settle();
        benchmark::DoNotOptimize(window->view());
        state.PauseTiming();
        window.reset();
        // No event loop is running here, so processEvents would leave deleteLater objects alone.
        // Asking for them by type frees them while the clock is paused, so they don't pile up
        // across iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsFirstOpen)->Unit(benchmark::kMillisecond);

void BM_SettingsLaterOpen(benchmark::State& state)
{
    Fixture fixture;
    SettingsWindow window(*fixture.model, fixture.timers, nullptr);
    // This open builds the window outside the loop, so the loop times only showing it again.
    window.open();
    settle();
    for (auto _ : state) {
        state.PauseTiming();
        // Closing and the events it causes stay outside the measured time.
        window.view()->close();
        settle();
        state.ResumeTiming();
        window.open();
        settle();
    }
}
BENCHMARK(BM_SettingsLaterOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
