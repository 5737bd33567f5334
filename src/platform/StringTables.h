#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The app's user-visible texts, looked up by table and key. Each table is a
// JSON object of key -> text in the resources (":/strings/<table>.json"); the
// default table is "Localizable". Texts may hold printf-style placeholders
// ("%@", "%d", "%ld", "%.1f", positional "%1$@", and "%%" for a percent sign)
// that format() fills from its values.
class StringTables {
public:
    static StringTables& shared();
    static QString defaultTable() { return QStringLiteral("Localizable"); }

    // The text of `key`; an empty table name means the default table. A key
    // no table knows answers the key itself, and is logged once.
    QString string(const QString& key, const QString& table = {}) const;
    QString format(const QString& key, const QString& table, const QVariantList& values) const;
    bool contains(const QString& key, const QString& table = {}) const;
    // Every key looked up and not found since the tables were last loaded,
    // once each, as "<table>: <key>", sorted.
    QStringList missingKeys() const;

    // Fills the placeholders of `pattern` with `values`, in order (or by
    // position); a placeholder without a value becomes empty.
    static QString substitute(const QString& pattern, const QVariantList& values);

    // Tests can read tables from a folder of JSON files instead of the
    // resources; an empty path goes back to the resources.
    void setSearchPath(const QString& folder);

private:
    StringTables() = default;
    const QHash<QString, QString>* tableLocked(const QString& name) const;

    mutable QMutex m_mutex;
    QString m_searchPath;
    mutable QHash<QString, QHash<QString, QString>> m_tables;
    mutable QSet<QString> m_reportedMissing;
};
