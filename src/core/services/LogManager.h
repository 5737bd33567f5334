#pragma once

#include "core/services/Loggable.h"

#include <QObject>
#include <QString>

#include <atomic>

// The two thresholds of the logging operations and the file-logging switch.
// One shared instance, made by the first log call of the run; it reads the
// stored levels then and turns file logging on whatever the stored switch says
// (a switch turned off lasts until the end of the run).
//
// The gates are read from every thread without a lock, so the values are
// atomics; the setters are called from the logging pane on the main thread.
class LogManager : public QObject {
    Q_OBJECT
public:
    static LogManager& shared();
    // Tests: the next shared() makes a new instance, as at a new start.
    // An earlier instance stays valid (callers on other threads may still hold it).
    static void resetShared();

    LogLevel minimumLogLevel() const { return m_minimumLogLevel.load(std::memory_order_relaxed); }
    bool isFileLoggingEnabled() const { return m_fileLoggingEnabled.load(std::memory_order_relaxed); }
    LogLevel fileLogLevel() const { return m_fileLogLevel.load(std::memory_order_relaxed); }

    // Each sets the value (its own signal), stores it in the standard user
    // defaults, then emits changed().
    void setMinimumLogLevel(LogLevel level);
    void setFileLogLevel(LogLevel level);
    void setFileLoggingEnabled(bool enabled);

    // File logging is on and the file level is at least `level`.
    bool shouldLogToFile(LogLevel level) const;

signals:
    void minimumLogLevelChanged(LogLevel level);
    void fileLogLevelChanged(LogLevel level);
    void fileLoggingEnabledChanged(bool enabled);
    void changed();

private:
    explicit LogManager(bool readStoredValues);

    std::atomic<LogLevel> m_minimumLogLevel{LogLevel::info};
    std::atomic<bool> m_fileLoggingEnabled{true};
    std::atomic<LogLevel> m_fileLogLevel{LogLevel::info};
};
