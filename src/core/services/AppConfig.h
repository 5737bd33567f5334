#pragma once

#include "core/services/Loggable.h"

#include <QString>

#include <atomic>

// Which doubles and development names a run uses: `testing` selects the test
// double of the script runner and the development file names, `production`
// the real ones.
enum class AppEnvironment { production, testing };

// The application's run configuration and the subsystem under which every
// system-log record is filed.
class AppConfig : public Loggable<AppConfig> {
public:
    static AppConfig& shared();

    // `production` unless a test sets another.
    AppEnvironment currentEnvironment() const { return m_environment.load(std::memory_order_relaxed); }
    void setCurrentEnvironment(AppEnvironment environment) {
        m_environment.store(environment, std::memory_order_relaxed);
    }

    // "net.maelbrook.apps.Brevant": the subsystem of every system-log record,
    // the name of the log folder and the first part of the file log's label.
    static QString logSubsystem();

private:
    AppConfig() = default;
    std::atomic<AppEnvironment> m_environment{AppEnvironment::production};
};
