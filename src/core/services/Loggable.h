#pragma once

#include <QFuture>
#include <QString>

#include <source_location>
#include <typeinfo>

// Thresholds of the system log and the log file; a level lets through every
// message whose gate is at most its value.
enum class LogLevel : int { fault = 0, error = 1, notice = 2, info = 3, debug = 4 };

enum class LogCategory { navigation, taskMovement, focusControl, dragDrop, swimlanes, columns, general };

// The five logging operations; warning is gated like notice.
enum class LogOperation { debug, info, notice, warning, error };

namespace logging {
// Demangled, namespace-free name of a type ("BoardState").
QString typeNameOf(const std::type_info& type);
// Writes the records of one call: the system-log record under
// "<subsystem>.<typeName>" and the file line, each behind its own gate.
void log(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
         const char* file, const char* function, int line);
// The same as log(.., error, ..) run on a background thread.
QFuture<void> logAsync(const QString& typeName, const QString& message, LogCategory category, const char* file,
                       const char* function, int line);
}  // namespace logging

// Mix-in for every component that logs. The caller's file, function and line
// are captured at the call site:
//   class BoardState : public QObject, public Loggable<BoardState> { ... info("Loaded"); };
template <typename Self>
class Loggable {
public:
    static QString logTypeName() { return logging::typeNameOf(typeid(Self)); }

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
    static QFuture<void> errorAsync(const QString& message, LogCategory category = LogCategory::general,
                                    std::source_location loc = std::source_location::current()) {
        return logging::logAsync(logTypeName(), message, category, loc.file_name(), loc.function_name(),
                                 int(loc.line()));
    }

protected:
    ~Loggable() = default;

private:
    static void emitRecord(LogOperation op, const QString& message, LogCategory category,
                           const std::source_location& loc) {
        logging::log(op, logTypeName(), message, category, loc.file_name(), loc.function_name(), int(loc.line()));
    }
};

// For free functions and places without an adopting type.
struct Log : Loggable<Log> {};
