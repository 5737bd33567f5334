/*
 * Times the calculations behind the analysis screens on generated data, with no database or
 * widgets involved. Samples and ages come from generators with fixed seeds, and the throughput
 * case also fixes the present moment, locale and time zone, so runs can be compared. Input is
 * prepared before the timed loop, so only the analysers' work is measured.
 */
#include "BenchMain.h"

#include "core/analytics/TaskAgeAnalyzer.h"
#include "core/analytics/ThroughputAnalyzer.h"
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

const QDateTime benchNow = QDateTime::fromString(QStringLiteral("2025-03-12T14:37:00Z"), Qt::ISODate);

// Spreads completions over the 25 days (2,160,000 seconds) before the fixed moment. Each sample
// draws its time first and its source second; changing that order or the seed changes the whole
// data set.
QList<CompletedTaskSample> makeSamples(qsizetype n) {
    QRandomGenerator random(42);
    QList<CompletedTaskSample> samples;
    samples.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 back = qint64(random.bounded(25 * 86400));
        const auto source = CompletedTaskSample::Source(random.bounded(3));
        samples.append({benchNow.addSecs(-back), source});
    }
    return samples;
}

// A 20-day window in every period, series, stacked series and metrics, as the
// Analyze screen computes them.
void BM_Throughput(benchmark::State& state) {
    // Declared before the calendar that is given its address, so it is destroyed after it. Berlin
    // stays at UTC+1 throughout the sampled days, so no clock change falls among them.
    FakeClock clock(benchNow);
    const auto calendar = AnalyticsCalendar::forLocale(QLocale(QStringLiteral("en_US")),
                                                       QTimeZone(QByteArrayLiteral("Europe/Berlin")), &clock);
    const auto samples = makeSamples(state.range(0));
    for (auto _ : state) {
        for (ThroughputPeriod period : allThroughputPeriods()) {
            const auto series = ThroughputAnalyzer::generateThroughputData(samples, period, 20, calendar);
            const auto stacked = ThroughputAnalyzer::generateStackedThroughputData(samples, period, 20, calendar);
            const auto metrics = ThroughputAnalyzer::calculateMetrics(series, samples, calendar);
            benchmark::DoNotOptimize(stacked.size());
            benchmark::DoNotOptimize(metrics.totalCompleted);
        }
    }
    // Counts each sample once per iteration, although every period goes over the same samples.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Throughput)->Apply(sizes<50000>)->Unit(benchmark::kMillisecond);

void BM_AgeAnalysis(benchmark::State& state) {
    QRandomGenerator random(7);
    QList<double> ages;
    // Ages are in seconds, from zero up to but not including 60 days (5,184,000).
    for (qint64 i = 0; i < state.range(0); ++i) ages.append(random.bounded(60.0 * 86400.0));
    for (auto _ : state) {
        const auto histogram = TaskAgeAnalyzer::generateAgeHistogramData(ages);
        const auto groups = TaskAgeAnalyzer::categorizeByAge(ages);
        benchmark::DoNotOptimize(histogram.size());
        benchmark::DoNotOptimize(groups.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AgeAnalysis)->Apply(sizes<50000>)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TemporaryXdgFolders folders;
    QCoreApplication app(argc, argv);
    // The analysers' debug lines are not part of what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return runBenchmarks(argc, argv);
}
