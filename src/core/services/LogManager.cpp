#include "core/services/LogManager.h"

#include "core/services/FileLogger.h"
#include "core/services/Preferences.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <vector>

namespace {

std::atomic<LogManager*> currentManager{nullptr};
QMutex creationMutex;
thread_local bool creatingOnThisThread = false;
// Instances replaced by resetShared(), kept reachable until the process ends.
std::vector<LogManager*>* const retiredManagers = new std::vector<LogManager*>;

LogLevel storedLevel(const Preference<qint64>& preference) {
    const LogLevel fallback = logLevelFromValue(preference.defaultValue()).value_or(LogLevel::info);
    return logLevelFromValue(preference.value()).value_or(fallback);
}

}  // namespace

LogManager::LogManager(bool readStoredValues) {
    // Signals reach the settings window on the main thread whichever thread
    // logged first.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread()) moveToThread(app->thread());
    if (!readStoredValues) return;
    m_minimumLogLevel = storedLevel(Preferences::minimumLogLevel);
    // The stored switch is not read: file logging is on at every start.
    m_fileLoggingEnabled = true;
    m_fileLogLevel = storedLevel(Preferences::fileLogLevel);
    FileLogger::initialize();
}

LogManager& LogManager::shared() {
    if (auto* manager = currentManager.load(std::memory_order_acquire)) return *manager;
    if (creatingOnThisThread) {
        // Something logged while the shared instance was being made: answer
        // with the start-up values rather than deadlock.
        static LogManager* const provisional = new LogManager(false);
        return *provisional;
    }
    QMutexLocker lock(&creationMutex);
    if (auto* manager = currentManager.load(std::memory_order_acquire)) return *manager;
    creatingOnThisThread = true;
    auto* manager = new LogManager(true);
    creatingOnThisThread = false;
    currentManager.store(manager, std::memory_order_release);
    return *manager;
}

void LogManager::resetShared() {
    QMutexLocker lock(&creationMutex);
    // Never deleted: another thread may be between reading the pointer and
    // using it.
    if (auto* old = currentManager.exchange(nullptr, std::memory_order_acq_rel)) retiredManagers->push_back(old);
}

void LogManager::setMinimumLogLevel(LogLevel level) {
    m_minimumLogLevel = level;
    emit minimumLogLevelChanged(level);
    Preferences::minimumLogLevel.set(logLevelValue(level));
    emit changed();
}

void LogManager::setFileLogLevel(LogLevel level) {
    m_fileLogLevel = level;
    emit fileLogLevelChanged(level);
    Preferences::fileLogLevel.set(logLevelValue(level));
    emit changed();
}

void LogManager::setFileLoggingEnabled(bool enabled) {
    m_fileLoggingEnabled = enabled;
    emit fileLoggingEnabledChanged(enabled);
    Preferences::fileLoggingEnabled.set(enabled);
    emit changed();
}

bool LogManager::shouldLogToFile(LogLevel level) const {
    return isFileLoggingEnabled() && fileLogLevel() >= level;
}
