/*
 * A caller reads a reply through JXAReply, which picks the path by type: a single record goes
 * straight to its own fromJson, while a QList goes through jxa::readArray, which reads element by
 * element. Nested records are read the same way with a longer key path. Any misfit leaves as a
 * JXADecodingError, so a returned record has had all its required keys checked. The records are
 * plain values compared field by field, and the zero defaults matter only for records built
 * without fromJson.
 */
#pragma once

// The reply records of the OmniFocus scripts: the whole contract between the
// bridge and its scripts. Each record is built from a parsed JSON value by
// strict rules (exact keys, JSON booleans for flags, whole numbers for
// integers, null or absent for optional values, unknown keys ignored) and can
// be written back with absent optionals left out.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// Why a reply did not fit its record: the kind of failure, the path of keys
// to the failing value and a readable description.
class JXADecodingError : public std::runtime_error {
public:
    // dataCorrupted means a number of the right JSON type whose value cannot be used, such as 2.5
    // for a count. keyNotFound is an absent required key, valueNotFound one that is null, and
    // typeMismatch a value of another JSON type.
    enum class Kind { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };

    // The description also becomes the text of what(), without the kind or the path; details()
    // joins all three.
    JXADecodingError(Kind kind, QString path, QString description);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    const QString& description() const { return m_description; }
    // The decoder's full account: kind, key path and reason.
    QString details() const;

private:
    Kind m_kind;
    // Keys joined by dots with indexes in brackets, as in "tasks[3].name"; empty when the
    // top-level value itself is wrong.
    QString m_path;
    QString m_description;
};

// fromJson fills this struct by position, so the order of the fields is part of the contract with
// it.
struct JXAProjectInfo {
    QString id;
    QString name;
    // Empty when the script sent null or left the key out.
    std::optional<QString> folderID;

    // The path says where the value sits in the reply and serves error messages only; leave it
    // empty for a top-level value.
    static JXAProjectInfo fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXAProjectInfo&, const JXAProjectInfo&) = default;
};

struct JXATagInfo {
    QString id;
    QString name;

    static JXATagInfo fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXATagInfo&, const JXATagInfo&) = default;
};

struct JXAFolderInfo {
    QString id;
    QString name;
    std::optional<QString> parentID;

    static JXAFolderInfo fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXAFolderInfo&, const JXAFolderInfo&) = default;
};

struct JXAOmniFocusTask {
    QString id;
    QString name;
    std::optional<QString> note;
    // This and the other dates hold the script's text unchanged.
    std::optional<QString> dueDate;
    std::optional<QString> completionDate;
    QString creationDate;
    QString modificationDate;
    bool isFlagged = false;
    bool isComplete = false;
    std::optional<QString> deferDate;
    // A double, so part days survive; the key is required even for a task that does not repeat.
    double repeatIntervalDays = 0;
    bool isRepeating = false;
    // Project and tag are embedded copies, so tasks of the same project each carry their own.
    std::optional<JXAProjectInfo> project;
    std::optional<JXATagInfo> tag;

    static JXAOmniFocusTask fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXAOmniFocusTask&, const JXAOmniFocusTask&) = default;
};

struct JXATimingSteps {
    double init = 0;
    double getDocument = 0;
    double getFlattenedTasks = 0;
    double earlyFiltering = 0;
    double bulkFetchProperties = 0;
    double filterAndProcess = 0;
    double total = 0;

    static JXATimingSteps fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXATimingSteps&, const JXATimingSteps&) = default;
};

// Each count is a 64-bit integer and is read with the whole-number check, unlike the doubles of
// the timing steps.
struct JXASkippedCounts {
    qint64 earlyFiltered = 0;
    qint64 inbox = 0;
    qint64 oldCompleted = 0;
    qint64 deferred = 0;
    qint64 dropped = 0;
    qint64 selfProject = 0;
    qint64 inactiveProject = 0;
    qint64 notNextInSequential = 0;
    qint64 effectivelyDeferred = 0;
    qint64 excludedFolder = 0;

    static JXASkippedCounts fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXASkippedCounts&, const JXASkippedCounts&) = default;
};

struct JXATimingMetadata {
    double start = 0;
    // The counts are taken as reported; nothing compares them with the length of the task list or
    // with each other.
    qint64 totalTaskCount = 0;
    qint64 returnedTaskCount = 0;
    qint64 earlyFilteredCount = 0;
    qint64 earlySkippedCount = 0;
    JXATimingSteps steps;
    JXASkippedCounts skippedCounts;

    static JXATimingMetadata fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXATimingMetadata&, const JXATimingMetadata&) = default;
};

struct JXAFetchTasksResponse {
    // Keeps the order of the array in the reply.
    QList<JXAOmniFocusTask> tasks;
    JXATimingMetadata metadata;  // "_metadata"

    static JXAFetchTasksResponse fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXAFetchTasksResponse&, const JXAFetchTasksResponse&) = default;
};

struct JXADueSoonSettings {
    double dueSoonDays = 0;
    QString dueSoonTime;

    static JXADueSoonSettings fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXADueSoonSettings&, const JXADueSoonSettings&) = default;
};

struct JXACreateTaskResponse {
    // False is a decoded answer, not a decoding error.
    bool success = false;
    QString taskID;
    QString message;

    static JXACreateTaskResponse fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const JXACreateTaskResponse&, const JXACreateTaskResponse&) = default;
};

// How a reply type is read from a JSON value and named in log lines; a list
// of records is a JSON array at the top level.
template <typename T>
struct JXAReply {
    static T fromJson(const QJsonValue& value) { return T::fromJson(value); }
    // The general template has no body for this, so a new reply record needs its own
    // specialisation below or the program will not link.
    static QString typeName();
};

// Chosen over the general template for any QList, since a list has no fromJson of its own. The
// name is built from the element's, for example "Array<JXATagInfo>".
template <typename T>
struct JXAReply<QList<T>> {
    static QList<T> fromJson(const QJsonValue& value);
    static QString typeName() { return QStringLiteral("Array<%1>").arg(JXAReply<T>::typeName()); }
};

// A full specialisation is an ordinary function, so inline is needed to let several source files
// include this header without duplicate definitions.
template <>
inline QString JXAReply<JXAProjectInfo>::typeName() { return QStringLiteral("JXAProjectInfo"); }
template <>
inline QString JXAReply<JXATagInfo>::typeName() { return QStringLiteral("JXATagInfo"); }
template <>
inline QString JXAReply<JXAFolderInfo>::typeName() { return QStringLiteral("JXAFolderInfo"); }
template <>
inline QString JXAReply<JXAOmniFocusTask>::typeName() { return QStringLiteral("JXAOmniFocusTask"); }
template <>
inline QString JXAReply<JXATimingSteps>::typeName() { return QStringLiteral("JXATimingSteps"); }
template <>
inline QString JXAReply<JXASkippedCounts>::typeName() { return QStringLiteral("JXASkippedCounts"); }
template <>
inline QString JXAReply<JXATimingMetadata>::typeName() { return QStringLiteral("JXATimingMetadata"); }
template <>
inline QString JXAReply<JXAFetchTasksResponse>::typeName() { return QStringLiteral("JXAFetchTasksResponse"); }
template <>
inline QString JXAReply<JXADueSoonSettings>::typeName() { return QStringLiteral("JXADueSoonSettings"); }
template <>
inline QString JXAReply<JXACreateTaskResponse>::typeName() { return QStringLiteral("JXACreateTaskResponse"); }

namespace jxa {
// The array's elements, each read with `read`; anything else is a type mismatch.
template <typename T, typename Read>
QList<T> readArray(const QJsonValue& value, const QString& path, Read read);
// The attribute lets callers use the value right after a failed check without a return of their
// own.
[[noreturn]] void throwTypeMismatch(const QString& expected, const QJsonValue& found, const QString& path);
QString elementPath(const QString& path, qsizetype index);
}  // namespace jxa

template <typename T, typename Read>
QList<T> jxa::readArray(const QJsonValue& value, const QString& path, Read read) {
    // toArray gives an empty array for any other type, so without this check a wrong reply would
    // pass as an empty list.
    if (!value.isArray()) throwTypeMismatch(QStringLiteral("Array"), value, path);
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    // An exception from read leaves the loop and discards the elements gathered so far. An empty
    // array gives an empty list.
    for (qsizetype i = 0; i < array.size(); ++i) out.append(read(array.at(i), elementPath(path, i)));
    return out;
}

template <typename T>
QList<T> JXAReply<QList<T>>::fromJson(const QJsonValue& value) {
    // With an empty starting path, a third element without an id is reported at "[2].id".
    return jxa::readArray<T>(value, QString(), [](const QJsonValue& v, const QString& p) { return T::fromJson(v, p); });
}
