#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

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

void UserDefaults::load() {
    QFile file(m_path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    const QString readError = file.errorString();
    file.close();
    if (readFailed) {
        setAside(QStringLiteral("cannot be read (%1)").arg(readError));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        setAside(QStringLiteral("is damaged (%1)").arg(error.errorString()));
        return;
    }
    m_asRead = doc.object();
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

// Keeps a file that could not be used for inspection and starts afresh rather
// than fail. When it cannot be moved, nothing is written over it.
void UserDefaults::setAside(const QString& problem) {
    const QString stamped = m_path + QStringLiteral(".corrupt-") +
                            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A file kept aside earlier in the same second stays: the new one gets a number.
    QString aside = stamped;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stamped + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_path, aside)) {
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

bool UserDefaults::saveLocked() {
    if (m_keepFile) {
        qCWarning(lcUserDefaults, "Preferences not saved: %s could not be read or set aside", qPrintable(m_path));
        return false;
    }
    // Entries not changed since the file was read are written as they stood,
    // those this store cannot read included: a value of a type it does not
    // know, or one it reads only in part, is never lost by another change.
    QJsonObject root = m_asRead;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (!m_asRead.contains(it.key())) root[it.key()] = encode(it.value());
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcUserDefaults, "Could not write preferences file %s: %s", qPrintable(m_path),
                  qPrintable(file.errorString()));
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcUserDefaults, "Could not save preferences file %s: %s", qPrintable(m_path),
                  qPrintable(file.errorString()));
        return false;
    }
    return true;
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
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, normalise(value));
        m_asRead.remove(key);
        m_reportedTypes.remove(key);
        saveLocked();
    }
    emit valueChanged(key);
}

void UserDefaults::removeObject(const QString& key) {
    {
        QMutexLocker lock(&m_mutex);
        const bool unreadable = m_asRead.contains(key) && !m_values.contains(key);
        m_asRead.remove(key);
        if (m_values.remove(key) == 0) {
            // An entry that read as absent goes too, without a change to announce.
            if (unreadable) saveLocked();
            return;
        }
        saveLocked();
    }
    emit valueChanged(key);
}

QStringList UserDefaults::keys() const {
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

bool UserDefaults::synchronize() {
    QMutexLocker lock(&m_mutex);
    return saveLocked();
}
