#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// Typed preferences kept in a JSON file. Every value keeps its type (Boolean,
// integer, real, text, date, bytes, list, map) so callers can tell a number
// from a text, and an absent key from a present one. A value written by hand
// as a plain JSON text, Boolean or number is read as that type; a value that
// cannot be read, or is read as another kind than the caller asks for (a
// text where a Boolean is expected), is logged with its key and ignored.
// Each change is written at once, atomically, and announced with
// valueChanged(key).
class UserDefaults : public QObject {
    Q_OBJECT
public:
    enum class Type { Bool, Integer, Real, Text, Date, Bytes, List, Map };

    explicit UserDefaults(QString filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The process-wide store at AppPaths::preferencesFile(), created on first use.
    static UserDefaults& standard();
    // Tests point the shared store at another file (or back to the default with an empty path).
    static void resetStandard(const QString& filePath = {});

    QString filePath() const { return m_path; }

    // The stored value with its type: bool, qint64, double, QString, QDateTime,
    // QByteArray, QVariantList or QVariantMap. Absent → std::nullopt.
    std::optional<QVariant> objectForKey(const QString& key) const;
    std::optional<Type> typeForKey(const QString& key) const;
    bool contains(const QString& key) const;

    // Present only when stored with exactly that type (an integer also reads as a real).
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> realValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QVariantList> listValue(const QString& key) const;
    std::optional<QVariantMap> mapValue(const QString& key) const;

    // Convenience reads with a default for absent or differently typed values.
    bool boolForKey(const QString& key, bool fallback = false) const;
    qint64 integerForKey(const QString& key, qint64 fallback = 0) const;
    double realForKey(const QString& key, double fallback = 0.0) const;
    QString stringForKey(const QString& key, const QString& fallback = {}) const;

    // Stores the value; its QVariant type decides the stored type. An invalid
    // QVariant removes the key.
    void setValue(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setInteger(const QString& key, qint64 value) { setValue(key, QVariant::fromValue(value)); }
    void setReal(const QString& key, double value) { setValue(key, value); }
    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setDate(const QString& key, const QDateTime& value) { setValue(key, value); }
    void setData(const QString& key, const QByteArray& value) { setValue(key, value); }
    void removeObject(const QString& key);

    // Why the file was not read at start; none when it was read or absent.
    struct LoadProblem {
        enum class Kind { notRegularFile, tooLarge, unreadable, damaged };
        Kind kind;
        // What is wrong with the file, in words ("is a named pipe, not a regular file").
        QString problem;
        // Where the file was moved aside; empty when it was left in place.
        QString keptAs;
        // What the JSON parser said, with line and column; empty unless damaged.
        QString parserMessage;
    };
    const std::optional<LoadProblem>& loadProblem() const { return m_loadProblem; }
    // A larger file is not read (nor written over).
    static constexpr qint64 maxFileSize = 10 * 1024 * 1024;

    QStringList keys() const;
    // Writes the store now; answers whether the file was written.
    bool synchronize();

    // Why the last write of the file failed, in the system's words ("Not a
    // directory"); none once a write succeeds, or before any. A file that
    // could not be read at start and is left alone (loadProblem()) is never
    // written and is no failure here.
    std::optional<QString> saveProblem() const;

signals:
    void valueChanged(const QString& key);
    // A write of the file failed: the change is kept in memory only. Sent
    // after every such write, from the thread that changed the value.
    void saveFailed(const QString& reason);

private:
    void load();
    // The value when it has one of the types; another type is logged once per key.
    std::optional<QVariant> valueOfType(const QString& key, std::initializer_list<int> types,
                                        const char* expected) const;
    void setAside(LoadProblem::Kind kind, const QString& problem, const QString& parserMessage = {});
    void leaveAlone(LoadProblem::Kind kind, const QString& problem);
    bool keepDamagedEdit(const QByteArray& bytes, const QString& problem);
    // Answers whether the file was written; a failure is kept as the save
    // problem, and told with saveFailed() by tellSaveFailure() once the lock
    // is released.
    bool saveLocked();
    void tellSaveFailure(bool saved);

    QString m_path;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    // The file's entries as last read or written.
    QJsonObject m_asRead;
    // Keys set or removed since the file was last written.
    QSet<QString> m_changed;
    // The file's bytes as last read or written; none while there was no file.
    std::optional<QByteArray> m_onDisk;
    // The file could be neither read nor moved aside: it is left as it is.
    bool m_keepFile = false;
    mutable QSet<QString> m_reportedTypes;
    std::optional<LoadProblem> m_loadProblem;
    std::optional<QString> m_saveProblem;
};
