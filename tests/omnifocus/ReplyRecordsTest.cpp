// The reply records' strict rules, and the stored import configuration.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/FolderInfo.h"
#include "core/omnifocus/JXAModels.h"
#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QJsonDocument>

#include <limits>
#include <optional>

namespace {

// Text that is not valid JSON gives a null document, which is no array, so it comes out here as an
// empty object and not as an error. A typo in a row that expects a rejection would therefore still
// be rejected, only for the wrong reason.
QJsonValue parse(const QString& text) {
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// The sample holds a null note, leaves out completionDate, deferDate and tag, and carries an
// unknown key. The rejection rows below edit it by replacing exact pieces of this text, so a
// changed spelling or key order here can leave such a row with a task that is still good.
const char* goodTask =
    R"({"id":"t1","name":"Write","note":null,"dueDate":"2024-03-05T14:30:00.000Z",
        "creationDate":"2024-03-01T08:00:00Z","modificationDate":"2024-03-02T08:00:00+02:00",
        "isFlagged":true,"isComplete":false,"repeatIntervalDays":7,"isRepeating":true,
        "project":{"id":"p","name":"P","folderID":"f"},"extra":{"any":"thing"}})";

QString metadata(const QString& totalTaskCount = QStringLiteral("3")) {
    return QStringLiteral(
               R"({"start":1.5,"totalTaskCount":%1,"returnedTaskCount":1,"earlyFilteredCount":2,"earlySkippedCount":1,)"
               R"("steps":{"init":1,"getDocument":2,"getFlattenedTasks":3,"earlyFiltering":4,"bulkFetchProperties":5,)"
               R"("filterAndProcess":6,"total":21,"x":0},)"
               R"("skippedCounts":{"earlyFiltered":1,"inbox":0,"oldCompleted":0,"deferred":0,"dropped":0,"selfProject":1,)"
               R"("inactiveProject":0,"notNextInSequential":0,"effectivelyDeferred":0,"excludedFolder":0}})")
        .arg(totalTaskCount);
}

}  // namespace

TEST(ReplyRecords, AGoodTaskDecodesWithAbsentAndNullOptionalsEmpty) {
    const JXAOmniFocusTask task = JXAOmniFocusTask::fromJson(parse(QString::fromUtf8(goodTask)));
    EXPECT_EQ(task.id, QStringLiteral("t1"));
    // A key written as null and a key that is absent, like completionDate below, both read as an
    // empty optional.
    EXPECT_FALSE(task.note);
    EXPECT_EQ(task.dueDate, QStringLiteral("2024-03-05T14:30:00.000Z"));
    EXPECT_FALSE(task.completionDate);
    EXPECT_FALSE(task.deferDate);
    EXPECT_EQ(task.repeatIntervalDays, 7.0);
    ASSERT_TRUE(task.project);
    EXPECT_EQ(task.project->folderID, QStringLiteral("f"));
    EXPECT_FALSE(task.tag);

    // Written back, absent optionals are left out rather than written as null.
    const QJsonObject written = task.toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("note")));
    EXPECT_FALSE(written.contains(QStringLiteral("tag")));
    EXPECT_FALSE(written.contains(QStringLiteral("extra")));
    // The round trip compares equal although the unknown key was dropped, because the record never
    // held it.
    EXPECT_EQ(JXAOmniFocusTask::fromJson(written), task);
}

// Starting from a reply that decodes, each row breaks one rule and expects JXADecodingError for
// the whole reply. No row accepts a partly filled record or a list with the bad entry left out.
TEST(ReplyRecords, EveryRuleBreakRejectsTheWholeReply) {
    const QString task = QString::fromUtf8(goodTask);
    const QString fetch = QStringLiteral(R"({"tasks":[%1],"_metadata":%2})");
    // The decoding is kept as a function so that it runs, and throws, inside EXPECT_THROW rather
    // than while the table is being built.
    struct Row {
        const char* what;
        std::function<void()> decode;
    };
    // Two reply shapes are decoded: a bare list of tasks, and an object holding tasks with
    // _metadata. One row feeds the object shape to the list decoder to show that the two are not
    // interchangeable.
    const auto tasks = [](const QString& text) { JXAReply<QList<JXAOmniFocusTask>>::fromJson(parse(text)); };
    const auto fetchReply = [](const QString& text) { JXAFetchTasksResponse::fromJson(parse(text)); };
    // QString(task) makes a copy because replace edits in place. For the text flag,
    // "isFlagged":true,"isComplete" becomes "isFlagged":"true","isComplete", so only that one
    // value changes type. In the row with one bad task, both %1 take the good task and the third
    // entry alone spoils the list.
    const Row rows[] = {
        {"no _metadata", [&] { fetchReply(QStringLiteral(R"({"tasks":[%1]})").arg(task)); }},
        {"flag as text", [&] { tasks(QStringLiteral("[%1]").arg(QString(task).replace("true,\"isComplete\"", "\"true\",\"isComplete\""))); }},
        {"flag as number", [&] { tasks(QStringLiteral("[%1]").arg(QString(task).replace("true,\"isComplete\"", "1,\"isComplete\""))); }},
        {"count not whole", [&] { fetchReply(fetch.arg(task, metadata(QStringLiteral("3.5")))); }},
        {"one bad task among good ones",
         [&] { tasks(QStringLiteral("[%1,%1,{\"id\":\"x\"}]").arg(task)); }},
        {"null creation date", [&] { tasks(QStringLiteral("[%1]").arg(QString(task).replace("\"creationDate\":\"2024-03-01T08:00:00Z\"", "\"creationDate\":null"))); }},
        {"create reply without taskID", [&] { JXACreateTaskResponse::fromJson(parse(R"({"success":false,"message":"m"})")); }},
        {"create reply without message", [&] { JXACreateTaskResponse::fromJson(parse(R"({"success":true,"taskID":"t"})")); }},
        {"completed tasks as an object", [&] { tasks(fetch.arg(task, metadata())); }},
        {"project without name", [&] { tasks(QStringLiteral("[%1]").arg(QString(task).replace("\"name\":\"P\",", ""))); }},
        {"due soon days as text", [&] { JXADueSoonSettings::fromJson(parse(R"({"dueSoonDays":"2","dueSoonTime":"17:00:00"})")); }},
    };
    for (const Row& row : rows) EXPECT_THROW(row.decode(), JXADecodingError) << row.what;
}

TEST(ReplyRecords, AFetchReplyAndTheListRepliesDecode) {
    const auto reply = JXAFetchTasksResponse::fromJson(
        parse(QStringLiteral(R"({"tasks":[%1],"_metadata":%2,"more":true})").arg(QString::fromUtf8(goodTask), metadata())));
    ASSERT_EQ(reply.tasks.size(), 1);
    EXPECT_EQ(reply.metadata.totalTaskCount, 3);
    EXPECT_EQ(reply.metadata.steps.total, 21.0);
    EXPECT_EQ(reply.metadata.skippedCounts.selfProject, 1);
    EXPECT_EQ(JXAFetchTasksResponse::fromJson(reply.toJson()), reply);

    // An empty list is a valid answer and not a decoding failure, with or without white space
    // around it.
    for (const QString& empty : {QStringLiteral("[]"), QStringLiteral(" [ ] ")}) {
        EXPECT_TRUE(JXAReply<QList<JXAProjectInfo>>::fromJson(parse(empty)).isEmpty());
        EXPECT_TRUE(JXAReply<QList<JXATagInfo>>::fromJson(parse(empty)).isEmpty());
        EXPECT_TRUE(JXAReply<QList<JXAFolderInfo>>::fromJson(parse(empty)).isEmpty());
    }
    // The child stands before its parent, and the decoded list keeps that order. The parent's ID
    // is kept as plain text, and a null parent reads as none and is left out when written.
    const auto folders = JXAReply<QList<JXAFolderInfo>>::fromJson(
        parse(R"([{"id":"c","name":"Child","parentID":"p"},{"id":"p","name":"Parent","parentID":null}])"));
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].parentID, QStringLiteral("p"));
    EXPECT_FALSE(folders[1].parentID);
    EXPECT_FALSE(folders[1].toJson().contains(QStringLiteral("parentID")));
    // A reply that reports failure still decodes, since success being false is a result for the
    // caller to read. Only a missing key, as in the rows above, makes it undecodable.
    const auto created = JXACreateTaskResponse::fromJson(parse(R"({"success":false,"taskID":"","message":"Project not found"})"));
    EXPECT_FALSE(created.success);
    EXPECT_EQ(created.message, QStringLiteral("Project not found"));
}

// A count is accepted when its value is whole and fits in qint64, however it is spelled: 4.0 gives
// 4 and 1e3 gives 1000. One past the maximum, 9223372036854775808, is rejected rather than clamped
// or rounded.
TEST(ReplyRecords, WholeCountsKeepTheirExactValueUpToTheLimitsOf64Bits) {
    struct Row {
        const char* count;
        std::optional<qint64> decoded;  // none: the reply is rejected
    } rows[] = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9007199254740993", Q_INT64_C(9007199254740993)},  // a double would read 9007199254740992
        {"4.0", 4},
        {"1e3", 1000},
        {"9223372036854775808", std::nullopt},
        {"1e19", std::nullopt},
        {"-9.3e18", std::nullopt},
        {"3.5", std::nullopt},
    };
    for (const Row& row : rows) {
        const QString reply = QStringLiteral(R"({"tasks":[],"_metadata":%1})").arg(metadata(QLatin1String(row.count)));
        // A rejected count leaves no record to compare, so the row ends here.
        if (!row.decoded) {
            EXPECT_THROW(JXAFetchTasksResponse::fromJson(parse(reply)), JXADecodingError) << row.count;
            continue;
        }
        const JXAFetchTasksResponse decoded = JXAFetchTasksResponse::fromJson(parse(reply));
        EXPECT_EQ(decoded.metadata.totalTaskCount, *row.decoded) << row.count;
        // Written back and read again, the count is unchanged.
        EXPECT_EQ(JXAFetchTasksResponse::fromJson(decoded.toJson()), decoded) << row.count;
    }
}

TEST(ImportConfiguration, RoundTripsInOrderAndFallsBackToEmptyOnAnythingUnreadable) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"omniFocusConfiguration\" holds"));
    UserDefaults& defaults = UserDefaults::standard();
    // This holds only while nothing is stored under the key, which is why the test removes its
    // value again at the end.
    EXPECT_EQ(OmniFocusConfiguration::load(), OmniFocusConfiguration{});

    // The folder IDs are deliberately out of alphabetical order, so storage that sorted them would
    // fail the comparison below.
    const OmniFocusConfiguration saved{{QStringLiteral("f2"), QStringLiteral("f1")}, {QStringLiteral("p1")}, {}};
    saved.save();
    // The stored type matters to load: the row further down with the same kind of JSON stored as
    // text instead of bytes counts as unreadable.
    EXPECT_EQ(defaults.typeForKey(QStringLiteral("omniFocusConfiguration")), UserDefaults::Type::Bytes);
    EXPECT_EQ(OmniFocusConfiguration::load(), saved);

    const struct {
        const char* what;
        QVariant stored;
    } unreadable[] = {
        {"lacks excludedTagIDs", QByteArray(R"({"excludedFolderIDs":["f"],"excludedProjectIDs":[]})")},
        {"not JSON", QByteArray("\x01garbage")},
        {"text instead of bytes", QStringLiteral(R"({"excludedFolderIDs":["f"],"excludedProjectIDs":[],"excludedTagIDs":[]})")},
        {"number in a list", QByteArray(R"({"excludedFolderIDs":[1],"excludedProjectIDs":[],"excludedTagIDs":[]})")},
    };
    // The whole configuration falls back to empty. In the first row folder f is readable, yet it
    // is not kept, because a missing list discards the others too.
    for (const auto& row : unreadable) {
        defaults.setValue(Preferences::omniFocusConfiguration.name(), row.stored);
        EXPECT_EQ(OmniFocusConfiguration::load(), OmniFocusConfiguration{}) << row.what;
    }
    // An unknown extra key does not make the value unreadable; folder f is loaded here.
    defaults.setData(Preferences::omniFocusConfiguration.name(),
                     R"({"excludedFolderIDs":["f"],"excludedProjectIDs":[],"excludedTagIDs":[],"other":1})");
    EXPECT_EQ(OmniFocusConfiguration::load().excludedFolderIDs, QStringList{QStringLiteral("f")});
    defaults.removeObject(Preferences::omniFocusConfiguration.name());
}

TEST(ImportConfiguration, FolderInfoLeavesOutAnAbsentParent) {
    const FolderInfo top{QStringLiteral("f"), QStringLiteral("Top"), std::nullopt};
    EXPECT_FALSE(top.toJson().contains(QStringLiteral("parentID")));
    EXPECT_EQ(FolderInfo::fromJson(top.toJson()), top);
    EXPECT_EQ(FolderInfo::fromJson(QJsonObject{{"id", "f"}, {"name", "Top"}, {"parentID", QJsonValue::Null}}), top);
    // Without a name, fromJson hands back an empty result instead of throwing as the reply records
    // do.
    EXPECT_FALSE(FolderInfo::fromJson(QJsonObject{{"id", "f"}}));
}
