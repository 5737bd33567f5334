#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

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
