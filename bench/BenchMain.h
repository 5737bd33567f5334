#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// A smoke run (BREVANT_BENCH_SMOKE set, as CI runs every program under the
// sanitizers) only walks each benchmark's path once: the sizes and repeats
// below shrink to the least that still takes it, so no figure of it means
// anything. Read with getenv: the registrations ask at static
// initialisation, before Qt exists.
inline bool benchSmoke() {
    static const bool smoke = std::getenv("BREVANT_BENCH_SMOKE") != nullptr;
    return smoke;
}

// The cards, rows or files a benchmark measures; a smoke run's few hundred
// still fill more than a screen of cards.
inline constexpr int kSmokeSize = 300;
inline int benchSize(int measured) { return benchSmoke() ? std::min(measured, kSmokeSize) : measured; }

// How often a benchmark repeats a step inside one run (warm-up moves,
// frames); a smoke run repeats it twice.
inline int benchRepeats(int measured) { return benchSmoke() ? std::min(measured, 2) : measured; }

// ->Apply(sizes<1000, 10000>): the benchmark once per size, or once at the
// smallest size shrunk in a smoke run.
template <std::int64_t... measured>
void sizes(benchmark::internal::Benchmark* b) {
    if (benchSmoke()) {
        b->Arg(benchSize(int(std::min({measured...}))));
        return;
    }
    (b->Arg(measured), ...);
}

// ->Apply(iterations<60>): a fixed number of iterations; at most two in a
// smoke run, so a step that differs after the first is taken too.
template <benchmark::IterationCount measured>
void iterations(benchmark::internal::Benchmark* b) {
    b->Iterations(benchSmoke() ? std::min<benchmark::IterationCount>(measured, 2) : measured);
}

// What every benchmark program does once its application object exists:
// run the benchmarks named on the command line and print the figures.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Log records are formatted as in the app but not printed, so that only the
// figures reach the terminal.
inline void silenceLog() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// Points the XDG folders at a temporary folder for the life of the program,
// so nothing of the user's is read or written. Made before the application.
class TemporaryXdgFolders {
public:
    TemporaryXdgFolders() {
        qputenv("XDG_DATA_HOME", (m_root.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_root.path() + QStringLiteral("/cache")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    }

private:
    QTemporaryDir m_root;
};
