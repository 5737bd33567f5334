/*
 * Turns parsed JSON replies into typed records and back. Each fromJson wraps its value in an
 * ObjectReader, pulls the fields out by key and hands a longer key path down to nested records, so
 * the path in an error leads from the top of the reply to the failing value. The first value that
 * does not fit throws JXADecodingError and abandons the whole reply, so no half-filled record is
 * returned. The toJson methods write the same keys that the readers look up, and the records share
 * no state.
 */
#include "core/omnifocus/JXAModels.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace {

using Kind = JXADecodingError::Kind;

// Names the JSON type for error texts. The return after the switch covers a type value outside the
// listed cases.
QString typeOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("Bool");
    case QJsonValue::Double: return QStringLiteral("Number");
    case QJsonValue::String: return QStringLiteral("String");
    case QJsonValue::Array: return QStringLiteral("Array");
    case QJsonValue::Object: return QStringLiteral("Object");
    case QJsonValue::Undefined: return QStringLiteral("nothing");
    }
    return QStringLiteral("nothing");
}

// Without the empty check a key of the top-level record would be shown with a leading dot, as
// ".tasks" instead of "tasks".
QString keyPath(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

// Used for message texts only; the path stored in the error stays empty for the top-level value.
QString shownPath(const QString& path) { return path.isEmpty() ? QStringLiteral("(root)") : path; }

// Reads the keys of one JSON object by the record rules.
class ObjectReader {
public:
    // The check uses m_path because the parameter has already been moved from. It has to come
    // before toObject, which gives an empty object for any other type and would make a wrong type
    // look like a missing key.
    ObjectReader(const QJsonValue& value, QString path) : m_path(std::move(path)) {
        if (!value.isObject()) jxa::throwTypeMismatch(QStringLiteral("Object"), value, m_path);
        m_object = value.toObject();
    }

    const QString& path() const { return m_path; }

    // Keeps a missing key and a null one apart as two kinds of error. The type of the value is
    // left to the caller to check.
    QJsonValue required(const QString& key) const {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd())
            throw JXADecodingError(Kind::keyNotFound, keyPath(m_path, key),
                                   QStringLiteral("The required key \"%1\" is missing.").arg(key));
        if (it->isNull())
            throw JXADecodingError(Kind::valueNotFound, keyPath(m_path, key),
                                   QStringLiteral("The required key \"%1\" is null.").arg(key));
        return *it;
    }

    // Absent and null both mean no value.
    std::optional<QJsonValue> optional(const QString& key) const {
        // Only absence and null are forgiven here; a value of any other type is passed on for the
        // caller to judge.
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd() || it->isNull()) return std::nullopt;
        return *it;
    }

    QString string(const QString& key) const { return asString(required(key), key); }
    // Optional does not mean lenient: a "note" holding the number 5 is a type mismatch, not an
    // absent note.
    std::optional<QString> optionalString(const QString& key) const {
        const auto v = optional(key);
        if (!v) return std::nullopt;
        return asString(*v, key);
    }
    // The explicit test matters because toBool answers false for anything that is not a boolean,
    // so 1 or "true" would quietly read as false.
    bool flag(const QString& key) const {
        const QJsonValue v = required(key);
        if (!v.isBool()) jxa::throwTypeMismatch(QStringLiteral("Bool"), v, keyPath(m_path, key));
        return v.toBool();
    }
    // Fractions are accepted here, unlike in integer().
    double number(const QString& key) const {
        const QJsonValue v = required(key);
        if (!v.isDouble()) jxa::throwTypeMismatch(QStringLiteral("Number"), v, keyPath(m_path, key));
        return v.toDouble();
    }
    // isDouble is true for every JSON number, including those held as integers, so this first test
    // only weeds out other types. Whether the number is whole is settled further down.
    qint64 integer(const QString& key) const {
        const QJsonValue v = required(key);
        if (!v.isDouble()) jxa::throwTypeMismatch(QStringLiteral("Int"), v, keyPath(m_path, key));
        // A number written without fraction or exponent that fits 64 bits keeps
        // its exact value; as a double it would lose digits past 2^53.
        if (v.toVariant().metaType().id() == QMetaType::LongLong) return v.toInteger();
        // For a number held as a double, 3.0 passes and gives 3, while 2.5 is refused because its
        // floor is 2. The range has to be tested before the cast, since converting a double that
        // does not fit into qint64 is undefined behaviour.
        const double d = v.toDouble();
        // 2^63 itself does not fit; every smaller whole double does.
        if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            throw JXADecodingError(Kind::dataCorrupted, keyPath(m_path, key),
                                   QStringLiteral("The value of \"%1\" is not a whole number.").arg(key));
        return qint64(d);
    }
    // Gives the path to pass to a nested record's fromJson, so that errors inside it carry the
    // full route.
    QString child(const QString& key) const { return keyPath(m_path, key); }

private:
    // toString gives an empty string for a value of another type, so the check keeps a wrong type
    // from passing as empty text.
    QString asString(const QJsonValue& v, const QString& key) const {
        if (!v.isString()) jxa::throwTypeMismatch(QStringLiteral("String"), v, keyPath(m_path, key));
        return v.toString();
    }

    // Empty for the top-level value of a reply.
    QString m_path;
    QJsonObject m_object;
};

// An empty optional leaves the key out instead of writing null. ObjectReader::optional treats both
// alike, so a written record reads back equal.
void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value) {
    if (value) object.insert(key, *value);
}

}  // namespace

// The base class is initialised before the members, so the text is copied for what() before
// description is moved into m_description.
JXADecodingError::JXADecodingError(Kind kind, QString path, QString description)
    : std::runtime_error(description.toStdString()),
      m_kind(kind),
      m_path(std::move(path)),
      m_description(std::move(description)) {}

// A null name in the fourth task gives: valueNotFound at tasks[3].name: The required key "name" is
// null. The three texts are filled in by one arg call, so a percent sign followed by a digit
// inside the description is not taken for a placeholder.
QString JXADecodingError::details() const {
    QString kindName;
    switch (m_kind) {
    case Kind::dataCorrupted: kindName = QStringLiteral("dataCorrupted"); break;
    case Kind::keyNotFound: kindName = QStringLiteral("keyNotFound"); break;
    case Kind::valueNotFound: kindName = QStringLiteral("valueNotFound"); break;
    case Kind::typeMismatch: kindName = QStringLiteral("typeMismatch"); break;
    }
    return QStringLiteral("%1 at %2: %3").arg(kindName, shownPath(m_path), m_description);
}

// The one place that words type errors, used by ObjectReader and readArray alike. Callers rely on
// it not returning and go straight on to convert the value.
void jxa::throwTypeMismatch(const QString& expected, const QJsonValue& found, const QString& path) {
    throw JXADecodingError(Kind::typeMismatch, path,
                           QStringLiteral("Expected %1 at %2 but found %3.")
                               .arg(expected, shownPath(path), typeOf(found)));
}

// Indexes count from zero. For an array at the top level the path is empty, which gives "[0]" and,
// one key further down, "[0].id".
QString jxa::elementPath(const QString& path, qsizetype index) {
    return QStringLiteral("%1[%2]").arg(path).arg(index);
}

// --- JXAProjectInfo ---

JXAProjectInfo JXAProjectInfo::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    // The values fill the struct by position, and all of them are text, so reordering the fields
    // in the header without changing this line would swap them with no error from the compiler.
    // They are evaluated left to right, so a bad id is reported before a bad name.
    return {r.string(QStringLiteral("id")), r.string(QStringLiteral("name")),
            r.optionalString(QStringLiteral("folderID"))};
}

QJsonObject JXAProjectInfo::toJson() const {
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    putOptional(o, QStringLiteral("folderID"), folderID);
    return o;
}

// --- JXATagInfo ---

JXATagInfo JXATagInfo::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    // Positional as well: id has to stay the first field of the struct.
    return {r.string(QStringLiteral("id")), r.string(QStringLiteral("name"))};
}

QJsonObject JXATagInfo::toJson() const {
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// --- JXAFolderInfo ---

JXAFolderInfo JXAFolderInfo::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    // A parentID of the wrong type fails the record, while null or absent leaves it empty. Whether
    // the parent exists in the same reply is not checked.
    return {r.string(QStringLiteral("id")), r.string(QStringLiteral("name")),
            r.optionalString(QStringLiteral("parentID"))};
}

QJsonObject JXAFolderInfo::toJson() const {
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    putOptional(o, QStringLiteral("parentID"), parentID);
    return o;
}

// --- JXAOmniFocusTask ---

JXAOmniFocusTask JXAOmniFocusTask::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    // The fields are read in this order, so with several bad keys the error names the first one
    // listed here.
    JXAOmniFocusTask t;
    t.id = r.string(QStringLiteral("id"));
    t.name = r.string(QStringLiteral("name"));
    t.note = r.optionalString(QStringLiteral("note"));
    // Dates are kept as the text the script sent. Nothing here parses them, so text that is no
    // date still gets through.
    t.dueDate = r.optionalString(QStringLiteral("dueDate"));
    t.completionDate = r.optionalString(QStringLiteral("completionDate"));
    t.creationDate = r.string(QStringLiteral("creationDate"));
    t.modificationDate = r.string(QStringLiteral("modificationDate"));
    t.isFlagged = r.flag(QStringLiteral("isFlagged"));
    t.isComplete = r.flag(QStringLiteral("isComplete"));
    t.deferDate = r.optionalString(QStringLiteral("deferDate"));
    t.repeatIntervalDays = r.number(QStringLiteral("repeatIntervalDays"));
    t.isRepeating = r.flag(QStringLiteral("isRepeating"));
    // A missing or null project leaves the field empty, but a malformed one fails the whole task,
    // with a path such as "project.id" below the task's own.
    if (const auto p = r.optional(QStringLiteral("project")))
        t.project = JXAProjectInfo::fromJson(*p, r.child(QStringLiteral("project")));
    if (const auto g = r.optional(QStringLiteral("tag")))
        t.tag = JXATagInfo::fromJson(*g, r.child(QStringLiteral("tag")));
    return t;
}

QJsonObject JXAOmniFocusTask::toJson() const {
    // QJsonObject keeps its keys sorted, so the order of these inserts does not affect the result.
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    putOptional(o, QStringLiteral("note"), note);
    putOptional(o, QStringLiteral("dueDate"), dueDate);
    putOptional(o, QStringLiteral("completionDate"), completionDate);
    o.insert(QStringLiteral("creationDate"), creationDate);
    o.insert(QStringLiteral("modificationDate"), modificationDate);
    o.insert(QStringLiteral("isFlagged"), isFlagged);
    o.insert(QStringLiteral("isComplete"), isComplete);
    putOptional(o, QStringLiteral("deferDate"), deferDate);
    // Written even when it is 0 or the task does not repeat, because the reader requires the key.
    o.insert(QStringLiteral("repeatIntervalDays"), repeatIntervalDays);
    o.insert(QStringLiteral("isRepeating"), isRepeating);
    if (project) o.insert(QStringLiteral("project"), project->toJson());
    if (tag) o.insert(QStringLiteral("tag"), tag->toJson());
    return o;
}

// --- JXATimingSteps ---

JXATimingSteps JXATimingSteps::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    JXATimingSteps s;
    // Each step is required: a reply that lacks one is refused, and the field's default of 0 does
    // not stand in for it.
    s.init = r.number(QStringLiteral("init"));
    s.getDocument = r.number(QStringLiteral("getDocument"));
    s.getFlattenedTasks = r.number(QStringLiteral("getFlattenedTasks"));
    s.earlyFiltering = r.number(QStringLiteral("earlyFiltering"));
    s.bulkFetchProperties = r.number(QStringLiteral("bulkFetchProperties"));
    s.filterAndProcess = r.number(QStringLiteral("filterAndProcess"));
    s.total = r.number(QStringLiteral("total"));
    return s;
}

QJsonObject JXATimingSteps::toJson() const {
    return {{QStringLiteral("init"), init},
            {QStringLiteral("getDocument"), getDocument},
            {QStringLiteral("getFlattenedTasks"), getFlattenedTasks},
            {QStringLiteral("earlyFiltering"), earlyFiltering},
            {QStringLiteral("bulkFetchProperties"), bulkFetchProperties},
            {QStringLiteral("filterAndProcess"), filterAndProcess},
            {QStringLiteral("total"), total}};
}

// --- JXASkippedCounts ---

JXASkippedCounts JXASkippedCounts::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    JXASkippedCounts c;
    // Counts have to be whole. An "inbox" of 4.5 in a task reply fails as dataCorrupted at
    // "_metadata.skippedCounts.inbox".
    c.earlyFiltered = r.integer(QStringLiteral("earlyFiltered"));
    c.inbox = r.integer(QStringLiteral("inbox"));
    c.oldCompleted = r.integer(QStringLiteral("oldCompleted"));
    c.deferred = r.integer(QStringLiteral("deferred"));
    c.dropped = r.integer(QStringLiteral("dropped"));
    c.selfProject = r.integer(QStringLiteral("selfProject"));
    c.inactiveProject = r.integer(QStringLiteral("inactiveProject"));
    c.notNextInSequential = r.integer(QStringLiteral("notNextInSequential"));
    c.effectivelyDeferred = r.integer(QStringLiteral("effectivelyDeferred"));
    c.excludedFolder = r.integer(QStringLiteral("excludedFolder"));
    return c;
}

QJsonObject JXASkippedCounts::toJson() const {
    return {{QStringLiteral("earlyFiltered"), earlyFiltered},
            {QStringLiteral("inbox"), inbox},
            {QStringLiteral("oldCompleted"), oldCompleted},
            {QStringLiteral("deferred"), deferred},
            {QStringLiteral("dropped"), dropped},
            {QStringLiteral("selfProject"), selfProject},
            {QStringLiteral("inactiveProject"), inactiveProject},
            {QStringLiteral("notNextInSequential"), notNextInSequential},
            {QStringLiteral("effectivelyDeferred"), effectivelyDeferred},
            {QStringLiteral("excludedFolder"), excludedFolder}};
}

// --- JXATimingMetadata ---

JXATimingMetadata JXATimingMetadata::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    JXATimingMetadata m;
    // Read as a double, so a fraction is allowed here, while the counts below go through the
    // whole-number check.
    m.start = r.number(QStringLiteral("start"));
    m.totalTaskCount = r.integer(QStringLiteral("totalTaskCount"));
    m.returnedTaskCount = r.integer(QStringLiteral("returnedTaskCount"));
    m.earlyFilteredCount = r.integer(QStringLiteral("earlyFilteredCount"));
    m.earlySkippedCount = r.integer(QStringLiteral("earlySkippedCount"));
    // required() runs first, so a missing "steps" is reported as a missing key and not as a type
    // mismatch from the nested reader.
    m.steps = JXATimingSteps::fromJson(r.required(QStringLiteral("steps")), r.child(QStringLiteral("steps")));
    m.skippedCounts = JXASkippedCounts::fromJson(r.required(QStringLiteral("skippedCounts")),
                                                 r.child(QStringLiteral("skippedCounts")));
    return m;
}

QJsonObject JXATimingMetadata::toJson() const {
    return {{QStringLiteral("start"), start},
            {QStringLiteral("totalTaskCount"), totalTaskCount},
            {QStringLiteral("returnedTaskCount"), returnedTaskCount},
            {QStringLiteral("earlyFilteredCount"), earlyFilteredCount},
            {QStringLiteral("earlySkippedCount"), earlySkippedCount},
            {QStringLiteral("steps"), steps.toJson()},
            {QStringLiteral("skippedCounts"), skippedCounts.toJson()}};
}

// --- JXAFetchTasksResponse ---

JXAFetchTasksResponse JXAFetchTasksResponse::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    JXAFetchTasksResponse response;
    // One bad task fails the entire reply; the others are not kept. Tasks are read before the
    // metadata, so an error in a task hides any error there.
    response.tasks = jxa::readArray<JXAOmniFocusTask>(
        r.required(QStringLiteral("tasks")), r.child(QStringLiteral("tasks")),
        [](const QJsonValue& v, const QString& p) { return JXAOmniFocusTask::fromJson(v, p); });
    response.metadata = JXATimingMetadata::fromJson(r.required(QStringLiteral("_metadata")),
                                                    r.child(QStringLiteral("_metadata")));
    return response;
}

QJsonObject JXAFetchTasksResponse::toJson() const {
    // An empty list is still written as an empty array, because the reader insists on the "tasks"
    // key.
    QJsonArray array;
    for (const JXAOmniFocusTask& t : tasks) array.append(t.toJson());
    return {{QStringLiteral("tasks"), array}, {QStringLiteral("_metadata"), metadata.toJson()}};
}

// --- JXADueSoonSettings ---

JXADueSoonSettings JXADueSoonSettings::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    // The time stays unparsed text, and the number of days may have a fraction.
    return {r.number(QStringLiteral("dueSoonDays")), r.string(QStringLiteral("dueSoonTime"))};
}

QJsonObject JXADueSoonSettings::toJson() const {
    return {{QStringLiteral("dueSoonDays"), dueSoonDays}, {QStringLiteral("dueSoonTime"), dueSoonTime}};
}

// --- JXACreateTaskResponse ---

JXACreateTaskResponse JXACreateTaskResponse::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader r(value, path);
    // A success of false is a valid reply here and does not throw, so the caller has to test the
    // flag. The id and message keys are required in that case too.
    return {r.flag(QStringLiteral("success")), r.string(QStringLiteral("taskID")),
            r.string(QStringLiteral("message"))};
}

QJsonObject JXACreateTaskResponse::toJson() const {
    return {{QStringLiteral("success"), success},
            {QStringLiteral("taskID"), taskID},
            {QStringLiteral("message"), message}};
}
