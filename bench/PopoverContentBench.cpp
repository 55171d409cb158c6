// Assembling the popover's content once a minute, at the size of a busy account: 50 projects with
// growth and a 30-point trend, 200 activity events of every kind, 30 work items, live results and
// a full minute history.

#include "popover/PopoverContent.h"
#include "popover/PopoverContentInputs.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// A fixed moment, so no run depends on the real date. Every time in the inputs is counted back
// from it. The 30 seconds past the minute matter below: the minute history has to be rounded down
// to 15:00:00.
const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(15, 0, 30), QTimeZone("America/New_York"));
const qint64 nowMillis = now.toMSecsSinceEpoch();

// Dashboards, live results, events, work items and notes all name their project through this one
// function, so the ids match exactly and the records can be joined.
QString projectID(int i)
{
    return u"project-"_s + QString::number(i);
}

// Index must be 0 to 2, as it picks from the three keys. Index 1 is the money metric, with a
// currency unit and the shape "stock"; the other two are counts with the shape "flow". Project 3
// with variant 2 gets the value 1200.5 + 30 + 2 = 1232.5. The previous value and the percentage
// stay fixed, whatever the value is.
PortfolioMetric metric(int project, int index, int variant)
{
    static const char* const keys[] = {"signups", "mrr", "visitors"};
    PortfolioMetric m;
    m.metricKey = QString::fromLatin1(keys[index]);
    m.unit = index == 1 ? u"currency"_s : u"count"_s;
    m.value = 1200.5 + project * 10 + variant;
    m.previousValue = 1000;
    m.deltaPercent = 20;
    m.currentDataAvailable = true;
    m.comparisonAvailable = true;
    // Oldest point first: t = 0 lies 30 days before now and t = 29 one day before, so today itself
    // has no point. The points rise by one a day from the project's number.
    for (int t = 0; t < 30; ++t) {
        m.trend.append(PortfolioMetricPoint{nowMillis - (30 - t) * 86'400'000LL, double(project + t)});
    }
    GrowthChange change;
    change.state = u"clear"_s;
    change.shape = index == 1 ? u"stock"_s : u"flow"_s;
    // Even projects grow and odd ones shrink, so both directions of change are present in one run.
    change.pct = project % 2 == 0 ? 12.5 : -4.0;
    change.abs = 40;
    m.growth = PortfolioGrowth{change, std::nullopt};
    return m;
}

// Builds one full set of inputs. The variant reaches only the metric values and the event amounts;
// ids, times, trends and online counts are the same for each variant. The parts are filled as
// local values and copied into the result once complete, so anything added to a local after its
// copy would be lost.
PopoverContentInputs inputs(int variant = 0)
{
    PopoverContentInputs in;
    DashboardSnapshot snapshot;
    snapshot.rangeKey = u"30d"_s;
    PopoverContentInputs::Live live;
    live.link = LiveStore::Link::live();
    for (int p = 0; p < 50; ++p) {
        ProjectDashboard dashboard;
        dashboard.project.id = projectID(p);
        dashboard.project.name = u"Project "_s + QString::number(p);
        dashboard.project.defaultCurrency = u"USD"_s;
        dashboard.project.faviconURL = u"https://p"_s + QString::number(p) + u".example/favicon.ico"_s;
        PortfolioProject row;
        row.projectID = dashboard.project.id;
        row.metrics = {metric(p, 0, variant), metric(p, 1, variant), metric(p, 2, variant)};
        // The row is copied here and the dashboard is copied into the snapshot two lines below, so
        // both must be filled in before those points.
        dashboard.portfolio = row;
        dashboard.liveDataLoaded = true;
        snapshot.projects.append(dashboard);
        in.watchedOrder.append(dashboard.project.id);

        LiveTrafficResult result;
        result.projectID = dashboard.project.id;
        result.onlineCount = p;
        result.currentPages = QList<LiveTrafficBreakdownRow>{{u"/"_s, u"Home"_s, p}, {u"/pricing"_s, u"Pricing"_s, 1}};
        live.projectLive.insert(result.projectID, result);
        for (int minute = 0; minute < 31; ++minute) {
            // The whole-number division drops the seconds, so the keys fall on exact minutes:
            // minute 0 is 15:00:00 and minute 30 is 14:30:00. That makes 31 entries for each
            // project, the current minute included.
            live.minutes.byProject[result.projectID].insert((nowMillis / 60'000 - minute) * 60'000, double(minute + p));
        }
    }
    in.snapshot = snapshot;

    static const char* const kinds[] = {"signup",         "goal_conversion", "payment",       "refund",
                                        "payment_failed", "post_published",  "source_failed", "source_recovered"};
    // Events run from newest to oldest, ten minutes apart. The last one is 199 * 10 minutes, or 33
    // hours and 10 minutes, before now, so the list reaches into the previous day. Each project
    // gets four events and each kind 25.
    for (int e = 0; e < 200; ++e) {
        ActivityEvent event;
        event.id = u"event-"_s + QString::number(e);
        event.projectID = projectID(e % 50);
        event.kind = QString::fromLatin1(kinds[e % 8]);
        event.occurredAt = nowMillis - e * 600'000LL;
        event.recordedAt = event.occurredAt;
        // Three and eight share no factor, so each of the eight kinds occurs both with and without
        // an amount. Event 18 is a payment of 49 + 18 = 67 plus the variant; event 2 is a payment
        // with no amount.
        if (e % 3 == 0) {
            event.amount = 49.0 + e + variant;
            event.currency = u"usd"_s;
        }
        event.provider = u"stripe_connect"_s;
        event.acquisitionSource = u"google_ads"_s;
        live.activity.append(event);
    }
    for (int w = 0; w < 30; ++w) {
        WorkItem item;
        item.id = u"work-"_s + QString::number(w);
        // With w below 30, each item belongs to a different project, 0 to 29.
        item.projectID = projectID(w % 60);
        item.title = u"Draft "_s + QString::number(w);
        item.createAt = nowMillis - w * 3'600'000LL;
        item.availableActions = QList<QString>{u"approve"_s, u"reject"_s};
        live.work.append(item);
    }
    for (int n = 0; n < 10; ++n) {
        NimbraNote note;
        note.id = u"note-"_s + QString::number(n);
        note.projectID = projectID(n);
        note.type = u"risk"_s;
        note.title = u"Churn is rising"_s;
        note.action = NimbraNote::Action{u"Review"_s, std::nullopt};
        live.notes.append(note);
    }
    // Each kind of read last succeeded 30 seconds before now, so none of them is missing from the
    // map.
    for (const LiveStore::Read read : LiveStore::allReads()) {
        live.lastSuccess.insert(read, now.addSecs(-30));
    }
    in.live = live;
    in.isConfigured = true;
    return in;
}

// The inputs, time zone and locale are made before the loop, so only assembling the content and
// destroying it are timed.
void BM_PopoverContent(benchmark::State& state)
{
    const PopoverContentInputs in = inputs();
    const QTimeZone zone("America/New_York");
    const QLocale locale(u"en_US"_s);
    for (auto _ : state) {
        PopoverContent content = PopoverContent::assemble(in, now, zone, locale);
        benchmark::DoNotOptimize(content);
    }
}

// Every figure and amount differs from the previous minute's, so no earlier wording can be reused.
void BM_PopoverContentAllChanged(benchmark::State& state)
{
    // All eight variants are built before timing starts, because building one is far from free.
    // They are numbered from 1, so none equals the inputs of the other benchmark.
    QList<PopoverContentInputs> variants;
    for (int variant = 0; variant < 8; ++variant) {
        variants.append(inputs(variant + 1));
    }
    const QTimeZone zone("America/New_York");
    const QLocale locale(u"en_US"_s);
    qsizetype next = 0;
    for (auto _ : state) {
        PopoverContent content = PopoverContent::assemble(variants.at(next), now, zone, locale);
        benchmark::DoNotOptimize(content);
        // Goes round the variants: after index 7 comes index 0 again. Two runs in a row never get
        // the same variant, but each one comes back after eight runs.
        next = (next + 1) % variants.size();
    }
}

} // namespace

// Minute after minute with the same figures (the common case), and with every figure changed.
BENCHMARK(BM_PopoverContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopoverContentAllChanged)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
