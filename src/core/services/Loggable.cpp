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
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

// "yyyy-MM-dd HH:mm:ss" of a moment's second in local time, as UTF-8. The
// text is kept per thread for the last second asked for, so a burst of
// records pays for the date formatter once a second; time-zone offsets are
// whole seconds, so the milliseconds add on unchanged.
const std::string& localSecondText(qint64 second) {
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local std::string cachedText;
    if (second != cachedSecond || cachedText.empty()) {
        cachedText = QDateTime::fromMSecsSinceEpoch(second * 1000)
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         .toStdString();
        cachedSecond = second;
    }
    return cachedText;
}

std::string_view levelWordBytes(LogOperation operation) {
    switch (operation) {
    case LogOperation::debug: return "DEBUG";
    case LogOperation::info: return "INFO";
    case LogOperation::notice: return "NOTICE";
    case LogOperation::warning: return "WARNING";
    case LogOperation::error: return "ERROR";
    }
    return {};
}

std::string_view categoryBytes(LogCategory category) {
    switch (category) {
    case LogCategory::navigation: return "Navigation";
    case LogCategory::taskMovement: return "TaskMovement";
    case LogCategory::focusControl: return "FocusControl";
    case LogCategory::dragDrop: return "DragDrop";
    case LogCategory::swimlanes: return "Swimlanes";
    case LogCategory::columns: return "Columns";
    case LogCategory::general: return "General";
    }
    return "General";
}

char* put(char* to, std::string_view bytes) {
    std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
}

// Writes the UTF-8 form of `text` as QString::toUtf8 gives it (a surrogate
// without its partner becomes "?"): at most three bytes per UTF-16 unit.
char* putUtf8(char* to, QStringView text) {
    const char16_t* from = text.utf16();
    const char16_t* const end = from + text.size();
    while (from < end) {
        // Runs of ASCII, the bulk of every line, go four units at a time.
        if (end - from >= 4) {
            std::uint64_t units;
            std::memcpy(&units, from, sizeof units);
            if ((units & 0xFF80FF80FF80FF80ULL) == 0) {
                to[0] = char(from[0]);
                to[1] = char(from[1]);
                to[2] = char(from[2]);
                to[3] = char(from[3]);
                to += 4;
                from += 4;
                continue;
            }
        }
        const char16_t c = *from++;
        if (c < 0x80) {
            *to++ = char(c);
        } else if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && from < end && QChar::isLowSurrogate(*from)) {
            const char32_t u = QChar::surrogateToUcs4(c, *from++);
            *to++ = char(0xF0 | (u >> 18));
            *to++ = char(0x80 | ((u >> 12) & 0x3F));
            *to++ = char(0x80 | ((u >> 6) & 0x3F));
            *to++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            *to++ = '?';
        } else {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
    return to;
}

// The decimal digits of `value` in `buffer`, without an allocation.
QStringView decimalText(int value, char16_t (&buffer)[12]) {
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    const auto count = qsizetype(written.ptr - digits);
    for (qsizetype i = 0; i < count; ++i) buffer[i] = char16_t(digits[i]);
    return QStringView(buffer, count);
}

// The part of a path after its last separator; a path without one is printed whole.
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Appends "[stamp] [LEVEL] [Category] [File.cpp:12 function] message" as
// UTF-8, with the file name and function already in UTF-8; the line end is
// not added. Room for the longest form is made once and the bytes are put in
// place.
// "[yyyy-MM-dd HH:mm:ss.SSS" of a file line.
void appendFileStamp(std::string& out, qint64 msecsSinceEpoch) {
    qint64 second = msecsSinceEpoch / 1000;
    if (msecsSinceEpoch % 1000 < 0) --second;
    const int millis = int(msecsSinceEpoch - second * 1000);
    const std::string& stamp = localSecondText(second);
    const std::size_t start = out.size();
    out.resize(start + stamp.size() + 5);
    char* to = out.data() + start;
    *to++ = '[';
    to = put(to, stamp);
    *to++ = '.';
    *to++ = char('0' + millis / 100);
    *to++ = char('0' + millis / 10 % 10);
    *to++ = char('0' + millis % 10);
}

// The rest of a file line, from the bracket that closes its time stamp.
void appendFileLineAfterStamp(std::string& out, LogOperation operation, LogCategory category,
                              std::string_view fileName, std::string_view function, int line, QStringView message) {
    const std::string_view level = levelWordBytes(operation);
    const std::string_view categoryText = categoryBytes(category);
    constexpr std::size_t fixedBytes = 64;  // brackets, blanks and the line number
    const std::size_t start = out.size();
    out.resize(start + fixedBytes + level.size() + categoryText.size() + fileName.size() + function.size() +
               3 * std::size_t(message.size()));
    char* to = out.data() + start;
    to = put(to, "] [");
    to = put(to, level);
    to = put(to, "] [");
    to = put(to, categoryText);
    to = put(to, "] [");
    to = put(to, fileName);
    *to++ = ':';
    to = std::to_chars(to, to + 12, line).ptr;
    *to++ = ' ';
    to = put(to, function);
    to = put(to, "] ");
    to = putUtf8(to, message);
    out.resize(std::size_t(to - out.data()));
}

void appendFileLine(std::string& out, qint64 msecsSinceEpoch, LogOperation operation, LogCategory category,
                    std::string_view fileName, std::string_view function, int line, QStringView message) {
    appendFileStamp(out, msecsSinceEpoch);
    appendFileLineAfterStamp(out, operation, category, fileName, function, line, message);
}

// Qt logging categories live as long as the process (they are never freed, so
// the file log's worker can still report while the program ends); one per
// adopting type, named "<subsystem>.<TypeName>". Each thread keeps the last
// one it used, so a burst of records from one type takes no lock.
QLoggingCategory& categoryFor(const QString& typeName) {
    thread_local QString lastName;
    thread_local QLoggingCategory* lastCategory = nullptr;
    if (lastCategory && typeName == lastName) return *lastCategory;
    struct Registry {
        QMutex mutex;
        QHash<QString, QLoggingCategory*> categories;
    };
    static Registry* const registry = new Registry;
    QMutexLocker lock(&registry->mutex);
    QLoggingCategory* category = registry->categories.value(typeName);
    if (!category) {
        // QLoggingCategory keeps the pointer to its name.
        const QByteArray name = (AppConfig::logSubsystem() + QLatin1Char('.') + typeName).toUtf8();
        char* stored = new char[size_t(name.size()) + 1];
        std::memcpy(stored, name.constData(), size_t(name.size()) + 1);
        category = new QLoggingCategory(stored, QtDebugMsg);
        registry->categories.insert(typeName, category);
    }
    lastName = typeName;
    lastCategory = category;
    return *category;
}

// The texts of a call site: its source path and the bare name of its
// function, as text for the system log and as UTF-8 for the file.
struct SiteTexts {
    QString filePath;
    std::string fileName;  // after the last separator
    QString function;
    QByteArray functionUtf8;
};

SiteTexts siteTextsOf(const char* file, const QString& function) {
    const char* path = file ? file : "";
    return SiteTexts{QString::fromUtf8(path), std::string(baseName(path)), function, function.toUtf8()};
}

// A source location's file and signature are strings that live as long as
// the program, so its texts are worked out once per site and kept for good,
// found by the two addresses. Each thread looks in a small table of its own
// first, so a burst of records from a few sites takes no lock.
const SiteTexts& cachedSiteTexts(const char* file, const char* signature) {
    using Key = std::pair<const void*, const void*>;
    struct Slot {
        Key key{nullptr, nullptr};
        const SiteTexts* texts = nullptr;
    };
    constexpr std::size_t slotCount = 64;
    thread_local std::array<Slot, slotCount> recent;
    const Key key{file, signature};
    Slot& slot = recent[(std::hash<const void*>()(file) ^ (std::hash<const void*>()(signature) >> 3)) % slotCount];
    if (slot.texts && slot.key == key) return *slot.texts;

    struct Cache {
        QMutex mutex;
        std::map<Key, const SiteTexts*> sites;
    };
    static Cache* const cache = new Cache;
    QMutexLocker lock(&cache->mutex);
    const SiteTexts*& texts = cache->sites[key];
    if (!texts) texts = new SiteTexts(siteTextsOf(file, signature ? logging::functionNameOf(signature) : QString()));
    slot = Slot{key, texts};
    return *texts;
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

thread_local bool writingOwnRecord = false;

void writeRecord(QtMsgType type, const QString& typeName, const QString& text, const char* file,
                 const char* function, int line) {
    QLoggingCategory& category = categoryFor(typeName);
    if (!isEnabled(category, type)) return;
    // Straight to the message handler: the text needs no printf round trip.
    const QMessageLogContext context(file, line, function, category.categoryName());
    writingOwnRecord = true;
    qt_message_output(type == QtFatalMsg ? QtCriticalMsg : type, context, text);
    writingOwnRecord = false;
}

// A system-log record's text, "[%s] %{public}s [%s:%ld]": category, message,
// full source path, line. Joined piece by piece, so a "%1" in the message
// stays as it is.
QString systemRecordText(LogCategory category, const QString& message, const SiteTexts& site, int line) {
    char16_t digits[12];
    return u'[' % logCategoryText(category) % u"] " % message % u" [" % site.filePath % u':' %
           decimalText(line, digits) % u']';
}

// `siteOf` gives the call site's texts; it is called only when a record is written.
template <typename SiteOf>
void logWith(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
             const char* file, int line, SiteOf&& siteOf) {
    LogManager& manager = LogManager::shared();
    const bool toSystem = manager.minimumLogLevel() >= logging::gateOf(operation);
    const bool toFile = manager.shouldLogToFile(logging::gateOf(operation));
    if (!toSystem && !toFile) return;

    decltype(auto) site = siteOf();

    if (toSystem)
        writeRecord(logging::systemTypeOf(operation), typeName, systemRecordText(category, message, site, line), file,
                    site.functionUtf8.constData(), line);
    if (toFile) {
        // The line is put together here as UTF-8 in a buffer this thread
        // keeps, and handed over as bytes: nothing allocated here is freed by
        // the file log's worker.
        thread_local std::string text;
        text.clear();
        appendFileLine(text, QDateTime::currentMSecsSinceEpoch(), operation, category, site.fileName,
                       std::string_view(site.functionUtf8.constData(), std::size_t(site.functionUtf8.size())), line,
                       message);
        FileLogger::writeUtf8Line(text);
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
    // The form the file log writes.
    const QByteArray path = file.toUtf8();
    const QByteArray functionUtf8 = function.toUtf8();
    std::string text;
    appendFileLine(text, msecsSinceEpoch, operation, category,
                   baseName(std::string_view(path.constData(), std::size_t(path.size()))),
                   std::string_view(functionUtf8.constData(), std::size_t(functionUtf8.size())), line, message);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isLogged(LogOperation operation) {
    const LogManager& manager = LogManager::shared();
    const LogLevel gate = gateOf(operation);
    return manager.minimumLogLevel() >= gate || manager.shouldLogToFile(gate);
}

void log(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
         const char* file, const char* function, int line) {
    logWith(operation, typeName, message, category, file, line,
            [&] { return siteTextsOf(file, QString::fromUtf8(function ? function : "")); });
}

void logAt(LogOperation operation, const QString& typeName, const QString& message, LogCategory category,
           const std::source_location& location) {
    const char* signature = location.function_name();
    const char* file = location.file_name();
    logWith(operation, typeName, message, category, file, int(location.line()),
            [&]() -> const SiteTexts& { return cachedSiteTexts(file, signature); });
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

bool isOwnSystemRecord() { return writingOwnRecord; }

}  // namespace logging
