/*
 * Looks up user-visible texts by table and key and fills their placeholders. The first lookup in a
 * table reads its JSON file and keeps the entries in m_tables, so later lookups touch no file
 * until setSearchPath() drops them. The lookups take m_mutex before calling tableLocked();
 * format() hands what string() returns to substitute(), which uses no shared state and needs no
 * lock.
 */
#include "platform/StringTables.h"

#include "platform/PlatformResources.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStringTables, "net.maelbrook.apps.Brevant.StringTables")

StringTables& StringTables::shared() {
    static StringTables tables;
    return tables;
}

// Dropping both caches makes the next lookup read from the new folder, and lets keys already
// reported be logged again.
void StringTables::setSearchPath(const QString& folder) {
    QMutexLocker lock(&m_mutex);
    m_searchPath = folder;
    m_tables.clear();
    m_reportedMissing.clear();
}

// The caller must hold m_mutex, and may use the result only while holding it, because
// setSearchPath() or a later insert can invalidate the pointer. It is never null: a table that
// fails to load comes back empty.
const QHash<QString, QString>* StringTables::tableLocked(const QString& requested) const {
    const QString name = requested.isEmpty() ? defaultTable() : requested;
    auto it = m_tables.constFind(name);
    if (it != m_tables.constEnd()) return &it.value();

    PlatformResources::ensureLoaded();
    const QString path = (m_searchPath.isEmpty() ? QStringLiteral(":/strings") : m_searchPath) + '/' + name + ".json";
    QHash<QString, QString> entries;
    QFile file(path);
    if (!file.exists()) {
        qCWarning(lcStringTables, "No string table named %s", qPrintable(name));
    } else if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStringTables, "Cannot read string table %s: %s", qPrintable(path), qPrintable(file.errorString()));
    } else {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!doc.isObject()) {
            qCWarning(lcStringTables, "String table %s is not a JSON object: %s", qPrintable(path),
                      qPrintable(error.errorString()));
        } else {
            const QJsonObject object = doc.object();
            for (auto e = object.begin(); e != object.end(); ++e) {
                // An entry whose value is not a text is left out, so its key later counts as
                // missing.
                if (e.value().isString()) entries.insert(e.key(), e.value().toString());
            }
        }
    }
    // Failed loads are stored too, as an empty table, so the file is not tried again, nor its
    // warning repeated, on each lookup.
    return &m_tables.insert(name, entries).value();
}

QString StringTables::string(const QString& key, const QString& table) const {
    QMutexLocker lock(&m_mutex);
    const QHash<QString, QString>* entries = tableLocked(table);
    auto it = entries->constFind(key);
    if (it != entries->constEnd()) return it.value();
    // The empty name is resolved here as well, so a key missed through "" and through
    // "Localizable" is reported once.
    const QString tableName = table.isEmpty() ? defaultTable() : table;
    if (!m_reportedMissing.contains(tableName + '\n' + key)) {
        m_reportedMissing.insert(tableName + '\n' + key);
        qCWarning(lcStringTables, "String table %s has no key \"%s\"", qPrintable(tableName), qPrintable(key));
    }
    return key;
}

bool StringTables::contains(const QString& key, const QString& table) const {
    QMutexLocker lock(&m_mutex);
    // A miss here is not added to m_reportedMissing, unlike in string().
    return tableLocked(table)->contains(key);
}

QStringList StringTables::missingKeys() const {
    QMutexLocker lock(&m_mutex);
    QStringList keys;
    keys.reserve(m_reportedMissing.size());
    for (const QString& entry : m_reportedMissing) keys.append(QString(entry).replace(u'\n', QStringLiteral(": ")));
    keys.sort();
    return keys;
}

QString StringTables::format(const QString& key, const QString& table, const QVariantList& values) const {
    return substitute(string(key, table), values);
}

namespace {
bool isFlag(QChar c) { return c == '-' || c == '+' || c == '0' || c == '#'; }
}

QString StringTables::substitute(const QString& pattern, const QVariantList& values) {
    QString out;
    out.reserve(pattern.size() + 16);
    int nextValue = 0;
    const int n = int(pattern.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        int j = i + 1;
        if (j < n && pattern[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Optional position: digits followed by '$'.
        int position = -1;
        int k = j;
        while (k < n && pattern[k].isDigit()) ++k;
        // In "%2$@" the digits end at '$', so position becomes 2 - 1 = 1 and j moves on to '@'. In
        // "%12d" no '$' follows, so j stays put and the digits are skipped below as a width.
        if (k > j && k < n && pattern[k] == '$') {
            position = pattern.mid(j, k - j).toInt() - 1;
            j = k + 1;
        }
        while (j < n && isFlag(pattern[j])) ++j;
        while (j < n && pattern[j].isDigit()) ++j;
        int precision = -1;
        if (j < n && pattern[j] == '.') {
            const int start = ++j;
            while (j < n && pattern[j].isDigit()) ++j;
            precision = pattern.mid(start, j - start).toInt();
        }
        while (j < n && QStringLiteral("hlqLzjt").contains(pattern[j])) ++j;
        if (j >= n || !QStringLiteral("@dDiuUxXoOfFeEgGcsS").contains(pattern[j])) {
            // i has not moved, so the loop goes on with the character after the sign: "50% off"
            // comes out unchanged, since a space is not accepted as a flag.
            out += c;  // not a placeholder: keep the percent sign as written
            continue;
        }
        const QChar conversion = pattern[j];
        // Only placeholders without a position advance nextValue, so in "%2$@ %@" the second one
        // takes values[0].
        const int index = position >= 0 ? position : nextValue++;
        const QVariant value = index >= 0 && index < values.size() ? values[index] : QVariant();
        if (!value.isValid()) {
            // nothing to put there
        } else if (QStringLiteral("dDiuU").contains(conversion)) {
            out += QString::number(value.toLongLong());
        } else if (conversion == 'x' || conversion == 'X') {
            const QString hex = QString::number(value.toULongLong(), 16);
            out += conversion == 'X' ? hex.toUpper() : hex;
        } else if (conversion == 'o' || conversion == 'O') {
            out += QString::number(value.toULongLong(), 8);
        } else if (QStringLiteral("fFeEgG").contains(conversion)) {
            // 3.14159 under "%.1f" gives "3.1"; with no precision written, printf's default of 6
            // applies.
            out += QString::number(value.toDouble(), conversion == 'F' ? 'f' : conversion.toLatin1(),
                                  precision < 0 ? 6 : precision);
        } else {
            out += value.toString();
        }
        i = j;
    }
    return out;
}
