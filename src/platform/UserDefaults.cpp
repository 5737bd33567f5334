#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/FileKind.h"
#include "platform/RegularFile.h"
#include "platform/WholeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcUserDefaults, "net.maelbrook.apps.Brevant.UserDefaults")

namespace {

// Each value is stored as {"t": <type>, "v": <value>} so that the type survives
// the round trip through JSON.
QJsonValue encode(const QVariant& value) {
    QJsonObject o;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        o["t"] = "bool";
        o["v"] = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        o["t"] = "int";
        // Text keeps all 64 bits; a JSON number would round beyond 2^53.
        o["v"] = QString::number(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        o["t"] = "real";
        o["v"] = value.toDouble();
        break;
    case QMetaType::QString:
        o["t"] = "text";
        o["v"] = value.toString();
        break;
    case QMetaType::QDateTime:
        o["t"] = "date";
        o["v"] = value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QByteArray:
        o["t"] = "bytes";
        o["v"] = QString::fromLatin1(value.toByteArray().toBase64());
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QVariant& item : value.toList()) a.append(encode(item));
        o["t"] = "list";
        o["v"] = a;
        break;
    }
    case QMetaType::QVariantMap: {
        QJsonObject m;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) m[it.key()] = encode(it.value());
        o["t"] = "map";
        o["v"] = m;
        break;
    }
    default:
        o["t"] = "text";
        o["v"] = value.toString();
        break;
    }
    return o;
}

// A whole number as an integer, when a 64-bit integer holds it.
std::optional<qint64> wholeNumber(double d) {
    if (d >= -0x1p63 && d < 0x1p63 && d == double(qint64(d))) return qint64(d);
    return std::nullopt;
}

std::optional<QVariant> decode(const QJsonValue& json) {
    // A value written by hand: a plain JSON text, Boolean or number (a whole
    // number is an integer) stands for itself.
    if (json.isBool()) return QVariant(json.toBool());
    if (json.isString()) return QVariant(json.toString());
    if (json.isDouble()) {
        if (const std::optional<qint64> n = wholeNumber(json.toDouble())) return QVariant::fromValue(*n);
        return QVariant(json.toDouble());
    }
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    const QString t = o.value("t").toString();
    const QJsonValue v = o.value("v");
    if (t == "bool" && v.isBool()) return QVariant(v.toBool());
    if (t == "int") {
        if (v.isString()) {
            bool ok = false;
            const qint64 n = v.toString().toLongLong(&ok);
            if (ok) return QVariant::fromValue(n);
            return std::nullopt;
        }
        // A number another program wrote: whole part, when a 64-bit integer holds it.
        const double d = v.toDouble();
        if (v.isDouble() && d >= -0x1p63 && d < 0x1p63) return QVariant::fromValue(qint64(d));
        return std::nullopt;
    }
    if (t == "real" && v.isDouble()) return QVariant(v.toDouble());
    if (t == "text" && v.isString()) return QVariant(v.toString());
    if (t == "date" && v.isString()) {
        QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (d.isValid()) return QVariant(d);
        return std::nullopt;
    }
    if (t == "bytes" && v.isString()) return QVariant(QByteArray::fromBase64(v.toString().toLatin1()));
    if (t == "list" && v.isArray()) {
        QVariantList list;
        for (const QJsonValue& item : v.toArray()) {
            if (auto d = decode(item)) list.append(*d);
        }
        return QVariant(list);
    }
    if (t == "map" && v.isObject()) {
        QVariantMap map;
        const QJsonObject m = v.toObject();
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (auto d = decode(it.value())) map.insert(it.key(), *d);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

std::optional<UserDefaults::Type> typeOf(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool: return UserDefaults::Type::Bool;
    case QMetaType::LongLong: return UserDefaults::Type::Integer;
    case QMetaType::Double: return UserDefaults::Type::Real;
    case QMetaType::QString: return UserDefaults::Type::Text;
    case QMetaType::QDateTime: return UserDefaults::Type::Date;
    case QMetaType::QByteArray: return UserDefaults::Type::Bytes;
    case QMetaType::QVariantList: return UserDefaults::Type::List;
    case QMetaType::QVariantMap: return UserDefaults::Type::Map;
    default: return std::nullopt;
    }
}

// Values are normalised to one QVariant type per stored type.
QVariant normalise(const QVariant& value) {
    auto d = decode(encode(value));
    return d ? *d : QVariant();
}

// What a value holds, for a log line: as JSON, cut short when long.
QString valueText(const QVariant& value) {
    QJsonValue json;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: json = value.toDateTime().toUTC().toString(Qt::ISODateWithMs); break;
    case QMetaType::QByteArray: json = QString::fromLatin1(value.toByteArray().toBase64()); break;
    default: json = QJsonValue::fromVariant(value); break;
    }
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    constexpr qsizetype limit = 120;
    return text.size() > limit ? text.left(limit) + QStringLiteral("…") : text;
}

const char* kindText(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool: return "a Boolean";
    case QMetaType::LongLong: return "an integer";
    case QMetaType::Double: return "a real number";
    case QMetaType::QString: return "a text";
    case QMetaType::QDateTime: return "a date";
    case QMetaType::QByteArray: return "bytes";
    case QMetaType::QVariantList: return "a list";
    case QMetaType::QVariantMap: return "a map";
    default: return "a value of another type";
    }
}

std::unique_ptr<UserDefaults>& standardInstance() {
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

}  // namespace

UserDefaults::UserDefaults(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath)) {
    load();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    auto& instance = standardInstance();
    if (!instance) instance = std::make_unique<UserDefaults>(AppPaths::preferencesFile());
    return *instance;
}

void UserDefaults::resetStandard(const QString& filePath) {
    auto& instance = standardInstance();
    instance = std::make_unique<UserDefaults>(filePath.isEmpty() ? AppPaths::preferencesFile() : filePath);
}

namespace {

// Line and column (both from 1) of a byte offset into a UTF-8 text.
std::pair<int, int> lineAndColumn(const QByteArray& bytes, qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, bytes.size());
    const QByteArrayView before(bytes.constData(), offset);
    const int line = int(before.count('\n')) + 1;
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return {line, int(QString::fromUtf8(before.sliced(lineStart)).size()) + 1};
}

}  // namespace

void UserDefaults::load() {
    const QByteArray nativePath = QFile::encodeName(m_path);
    // Opened without waiting, so a named pipe or a device at the path cannot
    // hold up the start; only a regular file of a sane size is read.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        if (errno == ENXIO) {
            // A socket, or a pipe nobody writes to: not a file to read.
            leaveAlone(LoadProblem::Kind::notRegularFile, QStringLiteral("is not a regular file (%1)").arg(reason));
            return;
        }
        setAside(LoadProblem::Kind::unreadable, QStringLiteral("cannot be read (%1)").arg(reason));
        return;
    }
    struct stat status{};
    const bool statted = ::fstat(fd, &status) == 0;
    if (!statted || !S_ISREG(status.st_mode)) {
        ::close(fd);
        leaveAlone(LoadProblem::Kind::notRegularFile,
                   QStringLiteral("is %1, not a regular file").arg(statted ? fileKindText(status.st_mode)
                                                                             : QStringLiteral("unknown")));
        return;
    }
    if (status.st_size > maxFileSize) {
        ::close(fd);
        leaveAlone(LoadProblem::Kind::tooLarge, QStringLiteral("is %1 bytes, more than the %2 MB a preferences file may have")
                                                    .arg(qint64(status.st_size))
                                                    .arg(maxFileSize / (1024 * 1024)));
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setAside(LoadProblem::Kind::unreadable, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return;
    }
    // A file that grows while it is read is still read only up to the cap.
    const QByteArray bytes = file.read(maxFileSize + 1);
    const bool readFailed = file.error() != QFileDevice::NoError;
    const QString readError = file.errorString();
    file.close();
    if (readFailed) {
        setAside(LoadProblem::Kind::unreadable, QStringLiteral("cannot be read (%1)").arg(readError));
        return;
    }
    if (bytes.size() > maxFileSize) {
        leaveAlone(LoadProblem::Kind::tooLarge, QStringLiteral("is more than the %1 MB a preferences file may have")
                                                    .arg(maxFileSize / (1024 * 1024)));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        QString detail = QStringLiteral("it does not hold a JSON object");
        if (error.error != QJsonParseError::NoError) {
            const auto [line, column] = lineAndColumn(bytes, error.offset);
            detail = QStringLiteral("%1 at line %2, column %3")
                         .arg(error.errorString(), QString::number(line), QString::number(column));
        }
        setAside(LoadProblem::Kind::damaged, QStringLiteral("is damaged (%1)").arg(detail), detail);
        return;
    }
    m_asRead = doc.object();
    m_onDisk = bytes;
    for (auto it = m_asRead.begin(); it != m_asRead.end(); ++it) {
        if (auto v = decode(it.value())) {
            m_values.insert(it.key(), *v);
        } else {
            qCWarning(lcUserDefaults, "Preference \"%s\" in %s has a value that cannot be read (%s); it is ignored",
                      qPrintable(it.key()), qPrintable(m_path),
                      qPrintable(valueText(it.value().toVariant())));
        }
    }
}

// Something at the path that is not a preferences file to read: it is not
// read, moved or written over; this run keeps its changes in memory.
void UserDefaults::leaveAlone(LoadProblem::Kind kind, const QString& problem) {
    m_keepFile = true;
    m_loadProblem = LoadProblem{kind, problem, {}, {}};
    qCWarning(lcUserDefaults,
              "Preferences file %s %s; it is left as it is and starting with default preferences, "
              "which are not saved over it",
              qPrintable(m_path), qPrintable(problem));
}

namespace {

// Where a preferences file that cannot be used is kept: named for the moment,
// and a file kept aside earlier in the same second stays (the new one gets a number).
QString asidePath(const QString& path) {
    const QString stamped =
        path + QStringLiteral(".corrupt-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stamped;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stamped + QLatin1Char('-') + QString::number(n);
    return aside;
}

}  // namespace

// Keeps a file that could not be used for inspection and starts afresh rather
// than fail. When it cannot be moved, nothing is written over it.
void UserDefaults::setAside(LoadProblem::Kind kind, const QString& problem, const QString& parserMessage) {
    const QString aside = asidePath(m_path);
    m_loadProblem = LoadProblem{kind, problem, {}, parserMessage};
    if (QFile::rename(m_path, aside)) {
        m_loadProblem->keptAs = aside;
        qCWarning(lcUserDefaults, "Preferences file %s %s; kept as %s, starting with empty preferences",
                  qPrintable(m_path), qPrintable(problem), qPrintable(aside));
        return;
    }
    m_keepFile = true;
    qCWarning(lcUserDefaults,
              "Preferences file %s %s and could not be kept as %s; starting with empty preferences, "
              "which are not saved over it",
              qPrintable(m_path), qPrintable(problem), qPrintable(aside));
}

// An edit made meanwhile that cannot be read (a hand edit half done, say)
// is kept beside the file, as a damaged file at the start is, before this
// run's preferences are written over it; without that copy nothing is.
bool UserDefaults::keepDamagedEdit(const QByteArray& bytes, const QString& problem) {
    const QString aside = asidePath(m_path);
    QString why;
    if (!WholeFileWriter::writeFile(aside, bytes, &why)) {
        qCWarning(lcUserDefaults, "Preferences not saved: %s was changed and is damaged (%s), and could not be "
                  "kept as %s: %s", qPrintable(m_path), qPrintable(problem), qPrintable(aside), qPrintable(why));
        m_saveProblem = why;
        return false;
    }
    qCWarning(lcUserDefaults, "Preferences file %s was changed and is damaged (%s); kept as %s before saving",
              qPrintable(m_path), qPrintable(problem), qPrintable(aside));
    return true;
}

bool UserDefaults::saveLocked() {
    if (m_keepFile) {
        qCWarning(lcUserDefaults, "Preferences not saved: %s could not be read or set aside", qPrintable(m_path));
        return false;
    }
    // Entries not changed here are written as they stand in the file, those
    // this store cannot read included: a value of a type it does not know, or
    // one it reads only in part, is never lost by another change. A file
    // changed since this store read or wrote it (edited by hand while the app
    // runs, or by another program) is taken as it is now, so that only what
    // this run changed is written over it.
    QJsonObject root = m_asRead;
    const RegularFile::Read current = RegularFile::read(m_path, maxFileSize);
    if (current.ok() && current.bytes != m_onDisk) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(current.bytes, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            root = doc.object();
            qCInfo(lcUserDefaults, "Preferences file %s changed since it was read; its entries are kept",
                   qPrintable(m_path));
        } else if (!keepDamagedEdit(current.bytes,
                                    doc.isNull() ? error.errorString() : QStringLiteral("not an object"))) {
            return false;
        }
    }
    for (const QString& key : std::as_const(m_changed)) {
        const auto value = m_values.constFind(key);
        if (value != m_values.cend())
            root[key] = encode(*value);
        else
            root.remove(key);
    }
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString why;
    if (!WholeFileWriter::writeFile(m_path, bytes, &why)) {
        qCWarning(lcUserDefaults, "Could not save preferences file %s: %s; the file is left as it was",
                  qPrintable(m_path), qPrintable(why));
        m_saveProblem = why;
        return false;
    }
    m_asRead = root;
    m_changed.clear();
    m_onDisk = bytes;
    m_saveProblem.reset();
    return true;
}

void UserDefaults::tellSaveFailure(bool saved) {
    if (saved) return;
    const std::optional<QString> reason = saveProblem();
    if (reason) emit saveFailed(*reason);
}

std::optional<QString> UserDefaults::saveProblem() const {
    QMutexLocker lock(&m_mutex);
    return m_saveProblem;
}

std::optional<QVariant> UserDefaults::objectForKey(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

std::optional<UserDefaults::Type> UserDefaults::typeForKey(const QString& key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    return typeOf(*v);
}

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<QVariant> UserDefaults::valueOfType(const QString& key, std::initializer_list<int> types,
                                                  const char* expected) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    for (int type : types) {
        if (v->metaType().id() == type) return v;
    }
    // Every value a read ignores is told once, with what it holds, so a hand
    // edit that does not take effect can be found in the log.
    QMutexLocker lock(&m_mutex);
    if (!m_reportedTypes.contains(key)) {
        m_reportedTypes.insert(key);
        qCWarning(lcUserDefaults, "Preference \"%s\" holds %s (%s) where %s is expected; it is ignored",
                  qPrintable(key), qPrintable(valueText(*v)), kindText(*v), expected);
    }
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::Bool}, "a Boolean");
    if (!v) return std::nullopt;
    return v->toBool();
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::LongLong}, "an integer");
    if (!v) return std::nullopt;
    return v->toLongLong();
}

std::optional<double> UserDefaults::realValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::Double, QMetaType::LongLong}, "a number");
    if (!v) return std::nullopt;
    return v->toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::QString}, "a text");
    if (!v) return std::nullopt;
    return v->toString();
}

std::optional<QDateTime> UserDefaults::dateValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::QDateTime}, "a date");
    if (!v) return std::nullopt;
    return v->toDateTime();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::QByteArray}, "bytes");
    if (!v) return std::nullopt;
    return v->toByteArray();
}

std::optional<QVariantList> UserDefaults::listValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::QVariantList}, "a list");
    if (!v) return std::nullopt;
    return v->toList();
}

std::optional<QVariantMap> UserDefaults::mapValue(const QString& key) const {
    auto v = valueOfType(key, {QMetaType::QVariantMap}, "a map");
    if (!v) return std::nullopt;
    return v->toMap();
}

bool UserDefaults::boolForKey(const QString& key, bool fallback) const {
    auto v = objectForKey(key);
    if (!v) return fallback;
    switch (v->metaType().id()) {
    case QMetaType::Bool: return v->toBool();
    case QMetaType::LongLong: return v->toLongLong() != 0;
    case QMetaType::Double: return v->toDouble() != 0.0;
    default: return boolValue(key).value_or(fallback);
    }
}

qint64 UserDefaults::integerForKey(const QString& key, qint64 fallback) const {
    auto v = objectForKey(key);
    if (!v) return fallback;
    switch (v->metaType().id()) {
    case QMetaType::Bool: return v->toBool() ? 1 : 0;
    case QMetaType::LongLong: return v->toLongLong();
    case QMetaType::Double: return qint64(v->toDouble());
    default: return integerValue(key).value_or(fallback);
    }
}

double UserDefaults::realForKey(const QString& key, double fallback) const {
    auto v = realValue(key);
    return v ? *v : fallback;
}

QString UserDefaults::stringForKey(const QString& key, const QString& fallback) const {
    auto v = stringValue(key);
    return v ? *v : fallback;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    bool saved = false;
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, normalise(value));
        m_asRead.remove(key);
        m_changed.insert(key);
        m_reportedTypes.remove(key);
        saved = saveLocked();
    }
    emit valueChanged(key);
    tellSaveFailure(saved);
}

void UserDefaults::removeObject(const QString& key) {
    bool saved = false;
    {
        QMutexLocker lock(&m_mutex);
        const bool unreadable = m_asRead.contains(key) && !m_values.contains(key);
        m_asRead.remove(key);
        m_changed.insert(key);
        if (m_values.remove(key) == 0) {
            // An entry that read as absent goes too, without a change to announce.
            if (unreadable) saved = saveLocked();
            lock.unlock();
            if (unreadable) tellSaveFailure(saved);
            return;
        }
        saved = saveLocked();
    }
    emit valueChanged(key);
    tellSaveFailure(saved);
}

QStringList UserDefaults::keys() const {
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

bool UserDefaults::synchronize() {
    bool saved = false;
    {
        QMutexLocker lock(&m_mutex);
        saved = saveLocked();
    }
    tellSaveFailure(saved);
    return saved;
}
