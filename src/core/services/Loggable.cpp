#include "core/services/Loggable.h"

#include "core/services/AppConfig.h"
#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringBuilder>
#include <QtConcurrent/QtConcurrentRun>

#include <cxxabi.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

QList<LogLevel> allLogLevels() {
    return {LogLevel::fault, LogLevel::error, LogLevel::notice, LogLevel::info, LogLevel::debug};
}

QString logLevelDisplayName(LogLevel level) {
    switch (level) {
    case LogLevel::fault: return QStringLiteral("Critical Errors");
    case LogLevel::error: return QStringLiteral("All Errors");
    case LogLevel::notice: return QStringLiteral("Notice & Above");
    case LogLevel::info: return QStringLiteral("Info & Above");
    case LogLevel::debug: return QStringLiteral("Debug (All)");
    }
    return {};
}

std::optional<LogLevel> logLevelFromValue(qint64 value) {
    if (value < int(LogLevel::fault) || value > int(LogLevel::debug)) return std::nullopt;
    return LogLevel(int(value));
}

QList<LogCategory> allLogCategories() {
    return {LogCategory::navigation, LogCategory::taskMovement, LogCategory::focusControl, LogCategory::dragDrop,
            LogCategory::swimlanes,  LogCategory::columns,      LogCategory::general};
}

QString logCategoryText(LogCategory category) {
    switch (category) {
    case LogCategory::navigation: return QStringLiteral("Navigation");
    case LogCategory::taskMovement: return QStringLiteral("TaskMovement");
    case LogCategory::focusControl: return QStringLiteral("FocusControl");
    case LogCategory::dragDrop: return QStringLiteral("DragDrop");
    case LogCategory::swimlanes: return QStringLiteral("Swimlanes");
    case LogCategory::columns: return QStringLiteral("Columns");
    case LogCategory::general: return QStringLiteral("General");
    }
    return QStringLiteral("General");
}

namespace {

// "[stamp] [LEVEL] [Category] [File.cpp:12 function] message", put together in one allocation.
QString fileLineWithStamp(const QString& stamp, LogOperation operation, LogCategory category, const QString& file,
                          const QString& function, int line, const QString& message) {
    // The part after the last separator; a path without one is printed whole.
    const QStringView fileName = QStringView(file).mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    return u'[' % stamp % u"] [" % logging::levelWordOf(operation) % u"] [" % logCategoryText(category) % u"] [" %
           fileName % u':' % QString::number(line) % u' ' % function % u"] " % message;
}

// "yyyy-MM-dd HH:mm:ss.zzz" of a moment in local time. The text down to the
// second is kept for the last second asked for, so a burst of records pays
// for the date formatter once a second; time-zone offsets are whole seconds,
// so the milliseconds add on unchanged.
QString localStamp(qint64 msecsSinceEpoch) {
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QString cachedText;
    qint64 second = msecsSinceEpoch / 1000;
    if (msecsSinceEpoch % 1000 < 0) --second;
    const int millis = int(msecsSinceEpoch - second * 1000);
    if (second != cachedSecond || cachedText.isEmpty()) {
        cachedText = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        cachedSecond = second;
    }
    const char16_t digits[4] = {u'.', char16_t(u'0' + millis / 100), char16_t(u'0' + millis / 10 % 10),
                                char16_t(u'0' + millis % 10)};
    return cachedText % QStringView(digits, 4);
}

// Qt logging categories live as long as the process (they are never freed, so
// the file log's worker can still report while the program ends); one per
// adopting type, named "<subsystem>.<TypeName>".
QLoggingCategory& categoryFor(const QString& typeName) {
    struct Registry {
        QMutex mutex;
        QHash<QString, QLoggingCategory*> categories;
    };
    static Registry* const registry = new Registry;
    QMutexLocker lock(&registry->mutex);
    auto it = registry->categories.find(typeName);
    if (it != registry->categories.end()) return **it;
    // QLoggingCategory keeps the pointer to its name.
    const QByteArray name = (AppConfig::logSubsystem() + QLatin1Char('.') + typeName).toUtf8();
    char* stored = new char[size_t(name.size()) + 1];
    std::memcpy(stored, name.constData(), size_t(name.size()) + 1);
    auto* category = new QLoggingCategory(stored, QtDebugMsg);
    registry->categories.insert(typeName, category);
    return *category;
}

// The bare names of the call sites' signatures, worked out once per site:
// a source location's signature is a string that lives as long as the program.
QString cachedFunctionNameOf(const char* signature) {
    if (!signature) return {};
    struct Cache {
        QMutex mutex;
        QHash<const void*, QString> names;
    };
    static Cache* const cache = new Cache;
    QMutexLocker lock(&cache->mutex);
    auto it = cache->names.constFind(signature);
    if (it != cache->names.cend()) return *it;
    const QString name = logging::functionNameOf(signature);
    cache->names.insert(signature, name);
    return name;
}

bool isEnabled(const QLoggingCategory& category, QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return category.isDebugEnabled();
    case QtInfoMsg: return category.isInfoEnabled();
    case QtWarningMsg: return category.isWarningEnabled();
    case QtCriticalMsg:
    case QtFatalMsg: return category.isCriticalEnabled();
    }
    return false;
}

void writeRecord(QtMsgType type, const QString& typeName, const QString& text, const char* file,
                 const char* function, int line) {
    QLoggingCategory& category = categoryFor(typeName);
    if (!isEnabled(category, type)) return;
    // Straight to the message handler: the text needs no printf round trip.
    const QMessageLogContext context(file, line, function, category.categoryName());
    qt_message_output(type == QtFatalMsg ? QtCriticalMsg : type, context, text);
}

// The path of a call site's source file as text, worked out once per site.
QString cachedFilePath(const char* file) {
    if (!file) return {};
    struct Cache {
        QMutex mutex;
        QHash<const void*, QString> paths;
    };
    static Cache* const cache = new Cache;
    QMutexLocker lock(&cache->mutex);
    auto it = cache->paths.constFind(file);
    if (it != cache->paths.cend()) return *it;
    const QString path = QString::fromUtf8(file);
    cache->paths.insert(file, path);
    return path;
}

void logWith(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
             const char* file, int line, const std::function<QString()>& filePathOf,
             const std::function<QString()>& functionOf) {
    LogManager& manager = LogManager::shared();
    const bool toSystem = manager.minimumLogLevel() >= logging::gateOf(operation);
    const bool toFile = manager.shouldLogToFile(logging::gateOf(operation));
    if (!toSystem && !toFile) return;

    const QString filePath = filePathOf();
    const QString functionName = functionOf();
    if (toSystem) {
        // "[%s] %{public}s [%s:%ld]": category, message, full source path, line.
        // Joined piece by piece, so a "%1" in the message stays as it is.
        const QString record = u'[' % logCategoryText(category) % u"] " % message % u" [" % filePath % u':' %
                               QString::number(line) % u']';
        const QByteArray functionBytes = functionName.toUtf8();
        writeRecord(logging::systemTypeOf(operation), typeName, record, file, functionBytes.constData(), line);
    }
    if (toFile) {
        // The line is put together on the file log's worker, so the caller
        // pays only for the hand-over; the time is taken now.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        FileLogger::writeLine([=] {
            return logging::formatFileLine(now, operation, category, filePath, functionName, line, message);
        });
    }
}

}  // namespace

namespace logging {

QString typeNameOf(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
    const int lt = name.indexOf(QLatin1Char('<'));
    const int sep = name.lastIndexOf(QStringLiteral("::"), lt < 0 ? -1 : lt);
    if (sep >= 0) name = name.mid(sep + 2);
    return name;
}

QString functionNameOf(const char* signature) {
    if (!signature) return {};
    const QString full = QString::fromUtf8(signature);
    // The parameter list is the first "(" outside template brackets.
    int depth = 0;
    int open = -1;
    for (int i = 0; i < full.size(); ++i) {
        const QChar c = full.at(i);
        if (c == QLatin1Char('<')) ++depth;
        else if (c == QLatin1Char('>') && depth > 0) --depth;
        else if (c == QLatin1Char('(') && depth == 0) {
            open = i;
            break;
        }
    }
    if (open < 0) return full;
    // The name runs back to the last "::" or blank outside template brackets.
    int start = 0;
    depth = 0;
    for (int i = open - 1; i >= 0; --i) {
        const QChar c = full.at(i);
        if (c == QLatin1Char('>')) ++depth;
        else if (c == QLatin1Char('<') && depth > 0) --depth;
        else if (depth == 0 && (c == QLatin1Char(' ') || c == QLatin1Char(':'))) {
            start = i + 1;
            break;
        }
    }
    const QString name = full.mid(start, open - start);
    return name.isEmpty() ? full : name;
}

LogLevel gateOf(LogOperation operation) {
    switch (operation) {
    case LogOperation::debug: return LogLevel::debug;
    case LogOperation::info: return LogLevel::info;
    case LogOperation::notice:
    case LogOperation::warning: return LogLevel::notice;
    case LogOperation::error: return LogLevel::error;
    }
    return LogLevel::error;
}

QtMsgType systemTypeOf(LogOperation operation) {
    switch (operation) {
    case LogOperation::debug: return QtDebugMsg;
    case LogOperation::info: return QtInfoMsg;
    case LogOperation::notice: return QtWarningMsg;
    case LogOperation::warning:
    case LogOperation::error: return QtCriticalMsg;
    }
    return QtCriticalMsg;
}

QString levelWordOf(LogOperation operation) {
    switch (operation) {
    case LogOperation::debug: return QStringLiteral("DEBUG");
    case LogOperation::info: return QStringLiteral("INFO");
    case LogOperation::notice: return QStringLiteral("NOTICE");
    case LogOperation::warning: return QStringLiteral("WARNING");
    case LogOperation::error: return QStringLiteral("ERROR");
    }
    return {};
}

QString formatFileLine(const QDateTime& time, LogOperation operation, LogCategory category, const QString& file,
                       const QString& function, int line, const QString& message) {
    return fileLineWithStamp(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), operation, category, file,
                             function, line, message);
}

QString formatFileLine(qint64 msecsSinceEpoch, LogOperation operation, LogCategory category, const QString& file,
                       const QString& function, int line, const QString& message) {
    return fileLineWithStamp(localStamp(msecsSinceEpoch), operation, category, file, function, line, message);
}

bool isLogged(LogOperation operation) {
    const LogManager& manager = LogManager::shared();
    const LogLevel gate = gateOf(operation);
    return manager.minimumLogLevel() >= gate || manager.shouldLogToFile(gate);
}

void log(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
         const char* file, const char* function, int line) {
    logWith(
        operation, typeName, message, category, file, line, [file] { return QString::fromUtf8(file ? file : ""); },
        [function] { return QString::fromUtf8(function ? function : ""); });
}

void logAt(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
           const std::source_location& location) {
    const char* signature = location.function_name();
    const char* file = location.file_name();
    logWith(
        operation, typeName, message, category, file, int(location.line()), [file] { return cachedFilePath(file); },
        [signature] { return cachedFunctionNameOf(signature); });
}

QFuture<void> logAsync(const QString& typeName, const QString& message, LogCategory category, const char* file,
                       const char* function, int line) {
    // The texts are copied: the caller's may be gone when the pool runs the work.
    const QByteArray fileCopy(file ? file : "");
    const QByteArray functionCopy(function ? function : "");
    return QtConcurrent::run([=] {
        log(LogOperation::error, typeName, message, category, fileCopy.constData(), functionCopy.constData(), line);
    });
}

void systemRecord(QtMsgType type, const QString& typeName, const QString& text) {
    writeRecord(type, typeName, text, nullptr, nullptr, 0);
}

}  // namespace logging
