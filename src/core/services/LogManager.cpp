#include "core/services/LogManager.h"

#include "core/services/FileLogger.h"
#include "platform/UserDefaults.h"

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

LogLevel storedLevel(const QString& key) {
    const auto value = UserDefaults::standard().integerValue(key);
    if (!value) return LogLevel::info;
    return logLevelFromValue(*value).value_or(LogLevel::info);
}

}  // namespace

LogManager::LogManager(bool readStoredValues) {
    // Signals reach the settings window on the main thread whichever thread
    // logged first.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread()) moveToThread(app->thread());
    if (!readStoredValues) return;
    m_minimumLogLevel = storedLevel(logLevelKey);
    // The stored switch is not read: file logging is on at every start.
    m_fileLoggingEnabled = true;
    m_fileLogLevel = storedLevel(fileLogLevelKey);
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
    UserDefaults::standard().setInteger(logLevelKey, logLevelValue(level));
    emit changed();
}

void LogManager::setFileLogLevel(LogLevel level) {
    m_fileLogLevel = level;
    emit fileLogLevelChanged(level);
    UserDefaults::standard().setInteger(fileLogLevelKey, logLevelValue(level));
    emit changed();
}

void LogManager::setFileLoggingEnabled(bool enabled) {
    m_fileLoggingEnabled = enabled;
    emit fileLoggingEnabledChanged(enabled);
    UserDefaults::standard().setBool(fileLoggingEnabledKey, enabled);
    emit changed();
}

bool LogManager::shouldLogToFile(LogLevel level) const {
    return isFileLoggingEnabled() && fileLogLevel() >= level;
}
