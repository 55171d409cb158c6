// Decoding a portfolio body and assembling the dashboard from it, at the size of a large account
// (1,000 projects with eight metrics each) and around it, to show how the cost grows.

#include "client/DashboardSnapshot.h"
#include "client/PelorinProject.h"
#include "client/PortfolioSummary.h"
#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <limits>

// Heap counting: every malloc family call of the process (Qt's own buffers, operator new, the
// decoder's index) passes through here, so a peak covers everything a decode allocates. Left out
// of sanitizer builds, whose allocator must see every call itself.
#if !defined(__SANITIZE_ADDRESS__)
#define PELORIN_COUNT_HEAP 1
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void counted(void* p)
{
    if (p) {
        const long long now = heapNow.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                              static_cast<long long>(malloc_usable_size(p));
        long long peak = heapPeak.load(std::memory_order_relaxed);
        while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
}

void uncounted(void* p)
{
    if (p) {
        heapNow.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    }
}
} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    counted(p);
    return p;
}
void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    counted(p);
    return p;
}
void* realloc(void* old, size_t size)
{
    uncounted(old);
    void* p = __libc_realloc(old, size);
    counted(p ? p : (size == 0 ? nullptr : old));
    return p;
}
void free(void* p)
{
    uncounted(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    counted(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = memalign(alignment, size);
    return *out ? 0 : 12;
}
}
#endif

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

constexpr int metricsPerProject = 8;
constexpr int trendPoints = 8;
const char* const metricKeys[metricsPerProject] = {"visitors", "signups", "mrr",         "churn_rate",
                                                   "orders",   "revenue", "bounce_rate", "conversion_rate"};

// The heap peak reached while `work` runs, above what was allocated when it started, as a multiple
// of `base` bytes; 0 where the heap is not counted.
template <class Work> double heapPeakOver(double base, Work&& work)
{
#ifdef PELORIN_COUNT_HEAP
    const long long before = heapNow.load();
    heapPeak.store(before);
    work();
    return static_cast<double>(heapPeak.load() - before) / base;
#else
    (void)base;
    work();
    return 0;
#endif
}

QString projectID(int i)
{
    return u"project-"_s + QString::number(i);
}

QJsonObject metricJSON(int project, int index)
{
    QJsonArray trend;
    for (int t = 0; t < trendPoints; ++t) {
        trend.append(QJsonObject{{u"timestamp"_s, 1717400000000LL + t * 86400000LL}, {u"value"_s, project + t * 1.5}});
    }
    return QJsonObject{
        {u"metric_key"_s, QString::fromLatin1(metricKeys[index])},
        {u"source"_s, u"stripe"_s},
        {u"unit"_s, index == 2 ? u"USD"_s : u"count"_s},
        {u"value"_s, 100.5 + project},
        {u"previous_value"_s, 90.25 + project},
        {u"delta_pct"_s, 11.4},
        {u"current_data_available"_s, index != 7},
        {u"comparison_available"_s, true},
        {u"coverage_complete"_s, true},
        {u"updated_at"_s, 1718000000000LL + project},
        {u"trend"_s, trend},
        {u"growth"_s, QJsonObject{{u"direction"_s, u"increase"_s},
                                  {u"change"_s, QJsonObject{{u"state"_s, u"clear"_s}, {u"pct"_s, 11.4}}}}},
        {u"definition"_s, QJsonObject{{u"label"_s, u"Label"_s}, {u"shape"_s, u"count"_s}}},
    };
}

QByteArray portfolioBody(int projects)
{
    QJsonArray rows;
    for (int p = 0; p < projects; ++p) {
        QJsonArray metrics;
        for (int m = 0; m < metricsPerProject; ++m) {
            metrics.append(metricJSON(p, m));
        }
        rows.append(QJsonObject{
            {u"project_id"_s, projectID(p)},
            {u"primary_metric_key"_s, u"mrr"_s},
            {u"freshness_at"_s, 1718000000000LL},
            {u"counts"_s, QJsonObject{{u"open_alerts"_s, 1},
                                      {u"open_opportunities"_s, 2},
                                      {u"pending_actions"_s, 3},
                                      {u"live_experiments"_s, 0},
                                      {u"connected_sources"_s, 4}}},
            {u"metrics"_s, metrics},
            {u"read_model"_s, QJsonObject{{u"stale"_s, p % 10 == 0}, {u"built_at"_s, 1717999990000LL}}},
        });
    }
    return compactJson(QJsonObject{
        {u"schema_version"_s, u"portfolio.v2"_s},
        {u"as_of"_s, 1718000000123LL},
        {u"range"_s,
         QJsonObject{{u"key"_s, u"7d"_s}, {u"start_at"_s, 1717400000000LL}, {u"end_at"_s, 1718000000000LL}}},
        {u"projects"_s, rows},
    });
}

QList<PelorinProject> projectList(int projects)
{
    QList<PelorinProject> list;
    for (int p = 0; p < projects; ++p) {
        // Names in no particular order, with case variants, so the sort has work to do.
        const int scrambled = (p * 7919) % projects;
        const QString name = (p % 3 == 0 ? u"Project "_s : u"project "_s) + QString::number(scrambled);
        list.append(PelorinProject{.id = projectID(p), .name = name, .defaultCurrency = u"USD"_s});
    }
    return list;
}

QSet<QString> allIDs(int projects)
{
    QSet<QString> ids;
    for (int p = 0; p < projects; ++p) {
        ids.insert(projectID(p));
    }
    return ids;
}

// Live data for every other project: two fresh metrics, one of them new to the portfolio.
QHash<QString, ProjectLiveData> liveData(int projects)
{
    QHash<QString, ProjectLiveData> live;
    for (int p = 0; p < projects; p += 2) {
        live.insert(
            projectID(p),
            ProjectLiveData{.metrics = {PortfolioMetric{.metricKey = u"mrr"_s, .currentDataAvailable = true},
                                        PortfolioMetric{.metricKey = u"active_users"_s, .currentDataAvailable = true}},
                            .counts = {1, 0, 2, 0, 3}});
    }
    return live;
}

DashboardSnapshot assemble(const QList<PelorinProject>& projects, const PortfolioSummary& summary,
                           const QHash<QString, ProjectLiveData>& live, const QSet<QString>& included)
{
    const QList<QString> liveKeys = live.keys();
    const QSet<QString> liveIDs(liveKeys.begin(), liveKeys.end());
    return DashboardSnapshot::assemble(projects, summary.applyingLiveData(live), {}, included, liveIDs,
                                       QLocale(QLocale::English, QLocale::UnitedStates));
}

void BM_DecodePortfolio(benchmark::State& state)
{
    const int projects = static_cast<int>(state.range(0));
    const QByteArray body = portfolioBody(projects);
    state.counters["heap_peak_x_body"] =
        heapPeakOver(body.size(), [&] { benchmark::DoNotOptimize(JsonReader::decodeBody<PortfolioSummary>(body)); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonReader::decodeBody<PortfolioSummary>(body));
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.SetComplexityN(projects);
}

// The validating scan alone (the index every decode reads from).
void BM_TapeOnly(benchmark::State& state)
{
    const QByteArray body = portfolioBody(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const JsonTape tape(body);
        benchmark::DoNotOptimize(tape.size());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    const JsonTape tape(body);
    state.counters["entries"] = tape.size();
}

// Baseline: Qt's own parse of the body into its document tree (what decoding used to build on).
void BM_QtParseOnly(benchmark::State& state)
{
    const QByteArray body = portfolioBody(static_cast<int>(state.range(0)));
    state.counters["heap_peak_x_body"] =
        heapPeakOver(body.size(), [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body)); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
}

void BM_AssembleDashboard(benchmark::State& state)
{
    const int projects = static_cast<int>(state.range(0));
    const PortfolioSummary summary = JsonReader::decodeBody<PortfolioSummary>(portfolioBody(projects));
    const QList<PelorinProject> list = projectList(projects);
    const QHash<QString, ProjectLiveData> live = liveData(projects);
    const QSet<QString> included = allIDs(projects);
    for (auto _ : state) {
        benchmark::DoNotOptimize(assemble(list, summary, live, included));
    }
    state.SetComplexityN(projects);
}

// Decode and assemble, with its time as a ratio of Qt's parse of the same body ("vs_qt_parse")
// and its heap peak above the body as a multiple of the body. Each iteration times one decode and
// assemble, then (outside the benchmark's own timing) one Qt parse, so both sides see the same
// machine; the ratio takes the best run of each side, which a busy machine disturbs least.
void BM_DecodeAndAssemble(benchmark::State& state)
{
    const int projects = static_cast<int>(state.range(0));
    const QByteArray body = portfolioBody(projects);
    const QList<PelorinProject> list = projectList(projects);
    const QHash<QString, ProjectLiveData> live = liveData(projects);
    const QSet<QString> included = allIDs(projects);
    auto decodeAndAssemble = [&] {
        const PortfolioSummary summary = JsonReader::decodeBody<PortfolioSummary>(body);
        benchmark::DoNotOptimize(assemble(list, summary, live, included));
    };
    state.counters["heap_peak_x_body"] = heapPeakOver(body.size(), decodeAndAssemble);
    using Clock = std::chrono::steady_clock;
    double bestOurs = std::numeric_limits<double>::infinity();
    double bestQt = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto start = Clock::now();
        decodeAndAssemble();
        bestOurs = std::min(bestOurs, std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        const auto qtStart = Clock::now();
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
        bestQt = std::min(bestQt, std::chrono::duration<double>(Clock::now() - qtStart).count());
        state.ResumeTiming();
    }
    state.counters["vs_qt_parse"] = bestOurs / bestQt;
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.SetComplexityN(projects);
}

BENCHMARK(BM_TapeOnly)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtParseOnly)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePortfolio)->Arg(20)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_AssembleDashboard)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DecodeAndAssemble)->Arg(20)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
