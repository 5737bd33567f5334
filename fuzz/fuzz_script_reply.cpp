// Feeds arbitrary bytes, as a script's standard output, to the decoding of the
// seven kinds of script reply. The first byte picks the kind; the rest is the
// output, read as the runner reads it (UTF-8, trimmed).
//
// Checks beyond crashes:
// - a reply is accepted exactly when it keeps every rule of its record (the
//   rules are written out below, independently of the decoder); a rejected
//   reply is the JSON-parsing error and nothing else, never a partial record;
// - an accepted record holds every declared value as the reply gave it, and
//   holds no value the reply did not give; written back and decoded again it
//   is the same record;
// - the task mapping and the fetch statistics take any accepted reply.
#include "FuzzQuietApplication.h"
#include "FuzzRunFolder.h"
#include "core/omnifocus/AppleScriptError.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/JXAModels.h"
#include "core/services/LogManager.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <source_location>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using fuzzsupport::check;

// ---- The reply rules, written out on their own.

struct Shape;
// A member that is not required may be missing or null, which both count as absent; a required one
// may be neither.
struct Field {
    const char* key;
    const Shape* shape;
    bool required;
};
// Describes one JSON value as plain data, so that conforms and checkSame can walk a reply by the
// same table. Shapes point to one another by address, so each must outlive the shapes that name
// it; here all are constants of the file.
struct Shape {
    enum Kind { string, flag, number, integer, object, array } kind;
    std::vector<Field> fields = {};  // object
    // Must be set for every array shape: conforms and checkSame dereference it without a test as
    // soon as the array has an element.
    const Shape* element = nullptr;  // array
};

const Shape stringShape{Shape::string};
const Shape flagShape{Shape::flag};
// Takes any JSON number, fractions included, while integerShape asks for a whole value that fits
// 64 bits: 2.5 conforms here and fails there.
const Shape numberShape{Shape::number};
const Shape integerShape{Shape::integer};

const Shape projectShape{Shape::object,
                         {{"id", &stringShape, true}, {"name", &stringShape, true}, {"folderID", &stringShape, false}}};
const Shape tagShape{Shape::object, {{"id", &stringShape, true}, {"name", &stringShape, true}}};
const Shape folderShape{Shape::object,
                        {{"id", &stringShape, true}, {"name", &stringShape, true}, {"parentID", &stringShape, false}}};
// Dates are held to being text and no more. A dueDate of "soon" conforms, so the decoder has to
// accept it and the mapping run in checkMapping has to take it.
const Shape taskShape{Shape::object,
                      {{"id", &stringShape, true},
                       {"name", &stringShape, true},
                       {"note", &stringShape, false},
                       {"dueDate", &stringShape, false},
                       {"completionDate", &stringShape, false},
                       {"creationDate", &stringShape, true},
                       {"modificationDate", &stringShape, true},
                       {"isFlagged", &flagShape, true},
                       {"isComplete", &flagShape, true},
                       {"deferDate", &stringShape, false},
                       {"repeatIntervalDays", &numberShape, true},
                       {"isRepeating", &flagShape, true},
                       {"project", &projectShape, false},
                       {"tag", &tagShape, false}}};
const Shape stepsShape{Shape::object,
                       {{"init", &numberShape, true},
                        {"getDocument", &numberShape, true},
                        {"getFlattenedTasks", &numberShape, true},
                        {"earlyFiltering", &numberShape, true},
                        {"bulkFetchProperties", &numberShape, true},
                        {"filterAndProcess", &numberShape, true},
                        {"total", &numberShape, true}}};
const Shape skippedShape{Shape::object,
                         {{"earlyFiltered", &integerShape, true},
                          {"inbox", &integerShape, true},
                          {"oldCompleted", &integerShape, true},
                          {"deferred", &integerShape, true},
                          {"dropped", &integerShape, true},
                          {"selfProject", &integerShape, true},
                          {"inactiveProject", &integerShape, true},
                          {"notNextInSequential", &integerShape, true},
                          {"effectivelyDeferred", &integerShape, true},
                          {"excludedFolder", &integerShape, true}}};
// No rule ties the counts to the list beside them: a returnedTaskCount of 9 with an empty tasks
// array conforms. A count of 2.5 does not, and it rejects the whole reply.
const Shape metadataShape{Shape::object,
                          {{"start", &numberShape, true},
                           {"totalTaskCount", &integerShape, true},
                           {"returnedTaskCount", &integerShape, true},
                           {"earlyFilteredCount", &integerShape, true},
                           {"earlySkippedCount", &integerShape, true},
                           {"steps", &stepsShape, true},
                           {"skippedCounts", &skippedShape, true}}};
const Shape taskListShape{Shape::array, {}, &taskShape};
const Shape fetchShape{Shape::object, {{"tasks", &taskListShape, true}, {"_metadata", &metadataShape, true}}};
const Shape dueSoonShape{Shape::object, {{"dueSoonDays", &numberShape, true}, {"dueSoonTime", &stringShape, true}}};
const Shape createShape{
    Shape::object, {{"success", &flagShape, true}, {"taskID", &stringShape, true}, {"message", &stringShape, true}}};
const Shape projectListShape{Shape::array, {}, &projectShape};
const Shape tagListShape{Shape::array, {}, &tagShape};
const Shape folderListShape{Shape::array, {}, &folderShape};

// A JSON number that the document stored as a 64-bit integer.
bool heldAsInteger(const QJsonValue& value) {
    // isDouble is true for any JSON number, so the variant's type is what tells a stored 64-bit
    // integer from a stored double.
    return value.isDouble() && value.toVariant().metaType().id() == QMetaType::LongLong;
}

bool isWhole64(const QJsonValue& value) {
    if (!value.isDouble()) return false;
    if (heldAsInteger(value)) return true;
    const double d = value.toDouble();
    // The upper bound is exclusive because 9223372036854775808 is 2^63, one more than the largest
    // qint64, while the lower bound is -2^63 and still fits.
    return std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

// Walks the value and its shape together and stops at the first misfit. Members the shape does not
// declare are ignored, so extra keys never reject a reply.
bool conforms(const QJsonValue& value, const Shape& shape) {
    switch (shape.kind) {
    case Shape::string: return value.isString();
    case Shape::flag: return value.isBool();
    case Shape::number: return value.isDouble();
    case Shape::integer: return isWhole64(value);
    case Shape::array:
        if (!value.isArray()) return false;
        // An empty array conforms. A null element does not, since only object members may be
        // absent.
        for (const QJsonValue& element : value.toArray())
            if (!conforms(element, *shape.element)) return false;
        return true;
    case Shape::object: {
        if (!value.isObject()) return false;
        const QJsonObject object = value.toObject();
        for (const Field& field : shape.fields) {
            const QJsonValue v = object.value(QLatin1String(field.key));
            if (v.isUndefined() || v.isNull()) {
                if (field.required) return false;
            } else if (!conforms(v, *field.shape)) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

// `written` (a record written back) holds exactly the declared values of
// `given` (the reply, which conforms), and nothing else.
void checkSame(const QJsonValue& given, const QJsonValue& written, const Shape& shape) {
    switch (shape.kind) {
    case Shape::string: check(written.isString() && written.toString() == given.toString()); return;
    case Shape::flag: check(written.isBool() && written.toBool() == given.toBool()); return;
    case Shape::number: check(written.isDouble() && written.toDouble() == given.toDouble()); return;
    case Shape::integer:
        check(written.isDouble());
        // A stored integer is compared as 64 bits, because doubles cannot tell all integers beyond
        // 2^53 apart: 9007199254740993 would equal 9007199254740992. A whole number held as a
        // double is compared after turning the record's integer back into a double.
        if (heldAsInteger(given))
            check(heldAsInteger(written) && written.toInteger() == given.toInteger());
        else
            check(double(written.toInteger()) == given.toDouble());
        return;
    case Shape::array: {
        const QJsonArray a = given.toArray();
        const QJsonArray b = written.toArray();
        // Equal sizes come first, so the loop can pair the elements by position, order included.
        check(written.isArray() && a.size() == b.size());
        for (qsizetype i = 0; i < a.size(); ++i) checkSame(a.at(i), b.at(i), *shape.element);
        return;
    }
    case Shape::object: {
        check(written.isObject());
        const QJsonObject a = given.toObject();
        const QJsonObject b = written.toObject();
        // Counts the declared members the reply gave. Each of them is found in the written object,
        // so equal sizes at the end mean it holds no other key. For a project with id, name and a
        // null folderID, present ends at 2 and the written object must have two keys.
        qsizetype present = 0;
        for (const Field& field : shape.fields) {
            const QJsonValue v = a.value(QLatin1String(field.key));
            const QJsonValue w = b.value(QLatin1String(field.key));
            if (v.isUndefined() || v.isNull()) {
                check(w.isUndefined());  // an absent value is left out, never null
                continue;
            }
            ++present;
            checkSame(v, w, *field.shape);
        }
        check(b.size() == present);
        return;
    }
    }
}

// A single record writes itself through toJson. For a list the overload below is more specialised
// and is chosen, giving an array in the same order.
template <typename T>
QJsonValue written(const T& record) {
    return record.toJson();
}
template <typename T>
QJsonValue written(const QList<T>& records) {
    QJsonArray array;
    for (const T& r : records) array.append(r.toJson());
    return array;
}

// Requires a task for each record, with its id and name unchanged; the other members are not
// compared.
void checkMapping(const QList<JXAOmniFocusTask>& tasks) {
    for (const JXAOmniFocusTask& t : tasks) {
        const OmniFocusTaskPtr task = AppleScriptManager::mapJXATaskToOmniFocusTask(t);
        check(task && task->id() == t.id && task->name() == t.name);
    }
}
// The overloads pick the further use by record type: the two plain functions win for a fetch reply
// and a task list, and the empty template takes the other kinds.
void checkUse(const JXAFetchTasksResponse& reply) {
    AppleScriptManager::logFetchStatistics(reply.metadata);
    checkMapping(reply.tasks);
}
void checkUse(const QList<JXAOmniFocusTask>& reply) { checkMapping(reply); }
template <typename T>
void checkUse(const T&) {}

// Puts one reply text through both the shape and the decoder and requires the same verdict. An
// accepted record is then written back, compared with the reply, decoded again and put to use.
template <typename T>
void decode(const QString& text, const Shape& shape) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // A failed parse leaves an empty object here, so keepsTheRules tests the parse error before it
    // looks at given.
    const QJsonValue given = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const bool keepsTheRules =
        parseError.error == QJsonParseError::NoError && (document.isArray() || document.isObject()) &&
        conforms(given, shape);

    std::optional<T> record;
    try {
        record = AppleScriptManager::decodeJXAResponse<T>(text);
    } catch (const AppleScriptError& error) {
        check(error.kind() == AppleScriptError::Case::jsonParsingFailed);
    }
    // Anything else thrown escapes and ends the run.
    check(record.has_value() == keepsTheRules);
    if (!record) return;

    const QJsonValue back = written(*record);
    checkSame(given, back, shape);
    const QByteArray again = back.isArray() ? QJsonDocument(back.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(back.toObject()).toJson(QJsonDocument::Compact);
    // This second decoding stands outside the try, so a refusal of the record's own output ends
    // the run as an uncaught exception.
    check(AppleScriptManager::decodeJXAResponse<T>(QString::fromUtf8(again)) == *record);
    checkUse(*record);
}


}  // namespace

// libFuzzer calls this once before the first input, so the application and the log level set here
// hold for the whole run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Logging may open its file; keep it in a folder of this run.
    fuzzsupport::startQuietApplication(argc, argv, fuzzsupport::makeRunFolder("script-reply"));
    LogManager::shared().setMinimumLogLevel(LogLevel::debug);  // every log line is built
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Bytes that are not valid UTF-8 become replacement characters instead of failing. An input of
    // one byte gives an empty text, which must be rejected.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).trimmed();
    // The remainder is 0 to 6, so each input lands on one of the cases: a first byte of 9 picks
    // the project list.
    switch (data[0] % 7) {
    case 0: decode<JXAFetchTasksResponse>(text, fetchShape); break;
    case 1: decode<QList<JXAOmniFocusTask>>(text, taskListShape); break;
    case 2: decode<QList<JXAProjectInfo>>(text, projectListShape); break;
    case 3: decode<QList<JXATagInfo>>(text, tagListShape); break;
    case 4: decode<QList<JXAFolderInfo>>(text, folderListShape); break;
    case 5: decode<JXADueSoonSettings>(text, dueSoonShape); break;
    case 6: decode<JXACreateTaskResponse>(text, createShape); break;
    }
    return 0;
}
