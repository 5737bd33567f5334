#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

// Thresholds of the system log and the log file; a level lets through every
// message whose gate is at most its value. No operation logs at `fault`, so a
// threshold of `fault` lets nothing through.
enum class LogLevel : int { fault = 0, error = 1, notice = 2, info = 3, debug = 4 };

// The five levels in the order the logging pane offers them.
QList<LogLevel> allLogLevels();
// "Critical Errors", "All Errors", "Notice & Above", "Info & Above", "Debug (All)".
QString logLevelDisplayName(LogLevel level);
// The level of a stored value; only 0 to 4 name a level.
std::optional<LogLevel> logLevelFromValue(qint64 value);
inline int logLevelValue(LogLevel level) { return int(level); }

// Printed in both records of a call.
enum class LogCategory { navigation, taskMovement, focusControl, dragDrop, swimlanes, columns, general };

QList<LogCategory> allLogCategories();
// "Navigation", "TaskMovement", ..., "General".
QString logCategoryText(LogCategory category);

// The five logging operations; warning is gated like notice.
enum class LogOperation { debug, info, notice, warning, error };

namespace logging {
// Demangled, namespace-free name of a type ("BoardState").
QString typeNameOf(const std::type_info& type);
// The bare name of a function from the compiler's full signature:
// "void BoardState::load(int)" -> "load"; a lambda reports its enclosing function.
QString functionNameOf(const char* signature);

// The gates of an operation: the level the system log and the file must be at
// least at, the system-log type of its record and its word in the file.
//   debug -> debug, QtDebugMsg, "DEBUG"      info    -> info,   QtInfoMsg,     "INFO"
//   notice -> notice, QtWarningMsg, "NOTICE" warning -> notice, QtCriticalMsg, "WARNING"
//   error -> error, QtCriticalMsg, "ERROR"
// The system log's types debug, info, default and error map to Qt's debug,
// info, warning and critical messages.
LogLevel gateOf(LogOperation operation);
QtMsgType systemTypeOf(LogOperation operation);
QString levelWordOf(LogOperation operation);

// The file line of one call, without its line end:
// "[yyyy-MM-dd HH:mm:ss.SSS] [LEVEL] [Category] [File.cpp:12 function] message".
QString formatFileLine(const QDateTime& time, LogOperation operation, LogCategory category, const QString& file,
                       const QString& function, int line, const QString& message);
// The same for a moment given in milliseconds since the epoch, stamped in local time.
QString formatFileLine(qint64 msecsSinceEpoch, LogOperation operation, LogCategory category, const QString& file,
                       const QString& function, int line, const QString& message);

// Whether a call of the operation would write a record anywhere now, so a
// caller can skip putting together a message that nobody takes.
bool isLogged(LogOperation operation);

// Writes the records of one call: the system-log record under
// "<subsystem>.<typeName>" and the file line, each behind its own gate.
void log(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
         const char* file, const char* function, int line);
// The same, with the function given as the compiler's full signature; it is
// cut to its bare name only when a record is written.
void logAt(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
           const std::source_location& location);
// The same as log(.., error, ..) run on a background thread.
QFuture<void> logAsync(const QString& typeName, const QString& message, LogCategory category, const char* file,
                       const char* function, int line);

// One value of a log record as the text QString::arg would put in its place,
// so that a record takes all its values in one step and a value holding "%1"
// stays as it is: pattern.arg(argText(count), argText(name)).
inline const QString& argText(const QString& text) { return text; }
// A flag as a log record writes it.
inline QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
template <typename T>
    requires std::is_arithmetic_v<T>
QString argText(T value) {
    return QStringLiteral("%1").arg(value);
}

// One record straight to the system log under "<subsystem>.<typeName>", past
// the level gates (the file log reports its own problems this way).
void systemRecord(QtMsgType type, const QString& typeName, const QString& text);
// Whether the message Qt is handling on this thread is one of the records
// above (which reach the file on their own), rather than Qt's own.
bool isOwnSystemRecord();
}  // namespace logging

// Mix-in for every component that logs. The caller's file, function and line
// are captured at the call site:
//   class BoardState : public QObject, public Loggable<BoardState> { ... info("Loaded"); };
// Each operation also takes an explicit file, function and line.
template <typename Self>
class Loggable {
public:
    // A reference: records put together on several threads at once would
    // otherwise all count references on this one text.
    static const QString& logTypeName() {
        static const QString name = logging::typeNameOf(typeid(Self));
        return name;
    }

    static void debug(const QString& message, LogCategory category = LogCategory::general,
                      std::source_location loc = std::source_location::current()) {
        emitRecord(LogOperation::debug, message, category, loc);
    }
    static void info(const QString& message, LogCategory category = LogCategory::general,
                     std::source_location loc = std::source_location::current()) {
        emitRecord(LogOperation::info, message, category, loc);
    }
    static void notice(const QString& message, LogCategory category = LogCategory::general,
                       std::source_location loc = std::source_location::current()) {
        emitRecord(LogOperation::notice, message, category, loc);
    }
    static void warning(const QString& message, LogCategory category = LogCategory::general,
                        std::source_location loc = std::source_location::current()) {
        emitRecord(LogOperation::warning, message, category, loc);
    }
    static void error(const QString& message, LogCategory category = LogCategory::general,
                      std::source_location loc = std::source_location::current()) {
        emitRecord(LogOperation::error, message, category, loc);
    }
    // One call of the given operation, for records whose level is chosen in one place.
    static void record(LogOperation operation, const QString& message, LogCategory category = LogCategory::general,
                       std::source_location loc = std::source_location::current()) {
        emitRecord(operation, message, category, loc);
    }
    static QFuture<void> errorAsync(const QString& message, LogCategory category = LogCategory::general,
                                    std::source_location loc = std::source_location::current()) {
        const QByteArray function = logging::functionNameOf(loc.function_name()).toUtf8();
        return logging::logAsync(logTypeName(), message, category, loc.file_name(), function.constData(),
                                 int(loc.line()));
    }

    static void debug(const QString& message, LogCategory category, const char* file, const char* function,
                      int line) {
        logging::log(LogOperation::debug, logTypeName(), message, category, file, function, line);
    }
    static void info(const QString& message, LogCategory category, const char* file, const char* function,
                     int line) {
        logging::log(LogOperation::info, logTypeName(), message, category, file, function, line);
    }
    static void notice(const QString& message, LogCategory category, const char* file, const char* function,
                       int line) {
        logging::log(LogOperation::notice, logTypeName(), message, category, file, function, line);
    }
    static void warning(const QString& message, LogCategory category, const char* file, const char* function,
                        int line) {
        logging::log(LogOperation::warning, logTypeName(), message, category, file, function, line);
    }
    static void error(const QString& message, LogCategory category, const char* file, const char* function,
                      int line) {
        logging::log(LogOperation::error, logTypeName(), message, category, file, function, line);
    }
    static QFuture<void> errorAsync(const QString& message, LogCategory category, const char* file,
                                    const char* function, int line) {
        return logging::logAsync(logTypeName(), message, category, file, function, line);
    }

protected:
    ~Loggable() = default;

private:
    static void emitRecord(LogOperation op, const QString& message, LogCategory category,
                           const std::source_location& loc) {
        logging::logAt(op, logTypeName(), message, category, loc);
    }
};

// For free functions and places without an adopting type.
struct Log : Loggable<Log> {};
