#include "core/services/QtMessageLog.h"

#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "core/services/Loggable.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstring>

namespace {

std::atomic<QtMessageHandler> previousHandler{nullptr};
std::atomic<bool> installed{false};

// Whether the program's own debug and info records are also printed by the
// handler behind this one (standard error): only when BREVANT_LOG_STDERR
// asks for it. The log file has every one of them already, and a large load
// writes tens of thousands, whose printing would cost the start more than
// the load itself.
bool echoesOwnDetail() {
    static const bool echo = qEnvironmentVariableIntValue("BREVANT_LOG_STDERR") != 0;
    return echo;
}

void forward(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool detail = type == QtDebugMsg || type == QtInfoMsg;
    if (QtMessageHandler previous = previousHandler.load();
        previous && !(detail && logging::isOwnSystemRecord() && !echoesOwnDetail()))
        previous(type, context, message);
    if (detail || logging::isOwnSystemRecord()) return;
    // A message written while the file log itself starts (the preferences
    // warn while the log level is read from them) would start it again.
    thread_local bool forwarding = false;
    if (forwarding) return;
    forwarding = true;
    const LogOperation operation = type == QtWarningMsg ? LogOperation::warning : LogOperation::error;
    if (LogManager::shared().shouldLogToFile(logging::gateOf(operation))) {
        const char* category = context.category ? context.category : "default";
        const QString text = std::strcmp(category, "default") == 0
                                 ? message
                                 : QString::fromUtf8(category) + QStringLiteral(": ") + message;
        FileLogger::writeToFile(logging::formatFileLine(QDateTime::currentDateTime(), operation, LogCategory::general,
                                                        QString::fromUtf8(context.file ? context.file : "Qt"),
                                                        QString::fromUtf8(context.function ? context.function : ""),
                                                        context.line, text));
    }
    forwarding = false;
}

}  // namespace

void QtMessageLog::install() {
    if (installed.exchange(true)) return;
    previousHandler.store(qInstallMessageHandler(forward));
    // The log's settings are read now, so a message that comes while the
    // preferences are first read finds them in the making, not unmade.
    (void)LogManager::shared();
}

void QtMessageLog::uninstall() {
    if (!installed.exchange(false)) return;
    qInstallMessageHandler(previousHandler.exchange(nullptr));
}
