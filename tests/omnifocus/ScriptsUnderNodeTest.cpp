// The shipped scripts, run under node against the fake object model: the
// node test suite, and the bridge driving the scripts end to end.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/services/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Has to be a macro, because GTEST_SKIP returns from the function it is written in; inside a
// helper it would leave only the helper and the test would run on. The do/while wrapper makes it
// one statement that takes a semicolon.
#define SKIP_WITHOUT_NODE()                                               \
    do {                                                                  \
        if (nodeExecutable().isEmpty()) GTEST_SKIP() << "node is not installed"; \
    } while (0)

// A fake OmniFocus database for the node runner, named by FAKE_OMNIFOCUS_DB.
class FakeOmniFocus {
public:
    // The file object closes, and so flushes, at the end of the constructor, before a script can
    // read the database. The variable belongs to the whole process and child processes inherit it,
    // so only one instance may be alive at a time.
    explicit FakeOmniFocus(const QJsonObject& db) {
        QFile file(m_dir.filePath(QStringLiteral("db.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(db).toJson());
        qputenv("FAKE_OMNIFOCUS_DB", file.fileName().toUtf8());
    }
    // Clears the variable whichever instance set it, so an older instance that outlived a newer
    // one's construction would take the path away from it. The variable is gone before m_dir
    // deletes the directory.
    ~FakeOmniFocus() { qunsetenv("FAKE_OMNIFOCUS_DB"); }
    // Reads the file again on each call, so the result includes what the scripts have written back
    // since the last one.
    QJsonObject db() const {
        QFile file(m_dir.filePath(QStringLiteral("db.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private:
    QTemporaryDir m_dir;
};

// The project sits in Client, which sits in Work. Excluding Work therefore reaches t1 only if the
// parent chain is followed, not just the project's own folder.
QJsonObject sampleDb() {
    return QJsonDocument::fromJson(R"({
      "folders": [{"id":"fWork","name":"Work"},{"id":"fClient","name":"Client","parentID":"fWork"}],
      "projects": [{"id":"pSite","name":"Website","folderID":"fClient","status":"active status"}],
      "tags": [{"id":"gCode","name":"Code"}],
      "tasks": [{"id":"t1","name":"Write copy","projectID":"pSite","tagIDs":["gCode"],
                 "creationDate":"2025-01-01T00:00:00Z","modificationDate":"2025-01-02T00:00:00Z"}]
    })").object();
}

}  // namespace

TEST(ScriptsUnderNode, TheScriptSuitePasses) {
    SKIP_WITHOUT_NODE();
    QProcess node;
    // Merging the channels lets the single readAll() below return standard output and error
    // together for the failure text.
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(nodeExecutable(), {QStringLiteral("--test"), sourceDir() + QStringLiteral("/tests/omnifocus/scripts/")});
    // Allows two minutes in place of Qt's default 30 seconds. It also returns false when node
    // could not be started, so the exit code is read only after a finished run.
    ASSERT_TRUE(node.waitForFinished(120000));
    const QByteArray output = node.readAll();
    EXPECT_EQ(node.exitCode(), 0) << output.toStdString();
}

TEST(ScriptsUnderNode, TheBridgeReadsFoldersAndCreatesAndChangesTasksThroughTheRealScripts) {
    // These three messages come from completing the unknown task at the end of the test; the calls
    // before it are expected to succeed.
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: execution error: Error: Task not found"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"Status"));
    SKIP_WITHOUT_NODE();
    FakeOmniFocus omniFocus(sampleDb());
    RunnerPathOverride runner(fakeOsascriptPath());
    OmniFocusEnabled enabled;
    AppleScriptManager manager;

    QFuture<QList<FolderInfo>> folders = manager.fetchAvailableFolders();
    ASSERT_TRUE(waitFor(folders));
    // A top-level folder has no parent value at all, which differs from an empty parent id.
    const QList<FolderInfo> expected{{QStringLiteral("fWork"), QStringLiteral("Work"), std::nullopt},
                                     {QStringLiteral("fClient"), QStringLiteral("Client"), QStringLiteral("fWork")}};
    EXPECT_EQ(folders.result(), expected);

    // Quotes, a backslash and a line break are the characters that break when text is pasted into
    // script source or JSON without escaping. The name must come back unchanged from both creating
    // and renaming.
    const QString name = QStringLiteral("Say \"hi\" \\ to\nBob");
    // Project and tag are given by name. The check on projectID further down shows that "Website"
    // was resolved to pSite.
    QFuture<QString> created = manager.createTask(name, QStringLiteral("note"), std::nullopt, std::nullopt,
                                                  QStringLiteral("Website"), {QStringLiteral("Code")});
    ASSERT_TRUE(waitFor(created));
    const QString id = created.result();
    EXPECT_FALSE(id.isEmpty());

    QFuture<bool> renamed = manager.setTaskName(QStringLiteral("t1"), name);
    ASSERT_TRUE(waitFor(renamed));
    EXPECT_TRUE(renamed.result());
    // Uses the id that createTask returned, which proves that it names a task later calls can
    // find.
    QFuture<bool> flagged = manager.flagTask(id, true);
    ASSERT_TRUE(waitFor(flagged));
    EXPECT_TRUE(flagged.result());

    QJsonObject newTask;
    QJsonObject renamedTask;
    // The database is read only after every change has been awaited. If an id is not found, its
    // object stays empty and the comparisons below fail.
    for (const QJsonValue& t : omniFocus.db().value(QStringLiteral("tasks")).toArray()) {
        if (t[QStringLiteral("id")].toString() == id) newTask = t.toObject();
        if (t[QStringLiteral("id")].toString() == QLatin1String("t1")) renamedTask = t.toObject();
    }
    EXPECT_EQ(newTask.value(QStringLiteral("name")).toString(), name);
    EXPECT_EQ(newTask.value(QStringLiteral("projectID")).toString(), QStringLiteral("pSite"));
    EXPECT_TRUE(newTask.value(QStringLiteral("flagged")).toBool());
    EXPECT_EQ(renamedTask.value(QStringLiteral("name")).toString(), name);

    // An error thrown inside the script has to arrive as a failed future that still carries the
    // script's own text, not as a plain false.
    QFuture<bool> missing = manager.markTaskComplete(QStringLiteral("no-such-task"));
    ASSERT_TRUE(waitFor(missing));
    const auto error = failureOf(missing);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AppleScriptError::Case::jxaExecutionFailed);
    EXPECT_TRUE(error->text().contains(QStringLiteral("Task not found")));
}

TEST(ScriptsUnderNode, TasksProjectsAndTagsArriveAsModelsWithTheFolderExclusionsApplied) {
    SKIP_WITHOUT_NODE();
    QJsonObject db = sampleDb();
    QJsonArray tasks = db.value(QStringLiteral("tasks")).toArray();
    // t2 has no project, so a folder exclusion cannot remove it. Its rule, weekly with interval 2,
    // must come out as "Repeats every 2 weeks".
    tasks.append(QJsonObject{{"id", "t2"}, {"name", "Water plants"}, {"repetitionRule", "FREQ=WEEKLY;INTERVAL=2"},
                             {"inInbox", false}, {"creationDate", "2025-01-01T00:00:00Z"},
                             {"modificationDate", "2025-01-01T00:00:00Z"}});
    db.insert(QStringLiteral("tasks"), tasks);
    FakeOmniFocus omniFocus(db);
    RunnerPathOverride runner(fakeOsascriptPath());
    AppleScriptManager manager;

    QFuture<OmniFocusTaskList> fetched = manager.fetchTasks();
    ASSERT_TRUE(waitFor(fetched));
    const OmniFocusTaskList all = fetched.result();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0]->id(), QStringLiteral("t1"));
    // Both are checked before the lines below dereference them.
    ASSERT_TRUE(all[0]->project() && all[0]->tag());
    EXPECT_EQ(all[0]->project()->folderID(), QStringLiteral("fClient"));
    EXPECT_EQ(all[0]->tag()->name(), QStringLiteral("Code"));
    EXPECT_EQ(all[0]->creationDate(), QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(all[1]->repeatPattern(), QStringLiteral("Repeats every 2 weeks"));

    // Excluding the parent folder leaves out the project's tasks.
    OmniFocusConfiguration{{QStringLiteral("fWork")}, {}, {}}.save();
    // t1 drops out through pSite, fClient and the excluded fWork, which leaves t2 alone.
    QFuture<OmniFocusTaskList> filtered = manager.fetchTasks();
    ASSERT_TRUE(waitFor(filtered));
    ASSERT_EQ(filtered.result().size(), 1);
    EXPECT_EQ(filtered.result()[0]->id(), QStringLiteral("t2"));
    // The configuration was saved to the standard defaults, which outlive this test's locals, so
    // it is removed before anything else fetches.
    UserDefaults::standard().removeObject(Preferences::omniFocusConfiguration.name());

    // Both fetches are started before either is awaited, so neither may rely on the other having
    // finished.
    QFuture<QList<ProjectInfo>> projects = manager.fetchAvailableProjects();
    QFuture<QList<TagInfo>> tagList = manager.fetchAvailableTags();
    ASSERT_TRUE(waitFor(projects));
    ASSERT_TRUE(waitFor(tagList));
    // The outer parentheses keep the commas inside the braces from being read as separators
    // between macro arguments.
    EXPECT_EQ(projects.result(), (QList<ProjectInfo>{{"pSite", "Website", true}}));
    EXPECT_EQ(tagList.result(), (QList<TagInfo>{{"gCode", "Code", true}}));
}

TEST(ScriptsUnderNode, ARefusedOrStoppedOmniFocusMapsToItsErrorAndProbe) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: execution error: Error: Brevant is not"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: permissionDenied"));
    MessageCapture::expectInTest(QStringLiteral("Permission error code"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: execution error: Error: OmniFocus is not running"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: omniFocusNotRunning"));
    SKIP_WITHOUT_NODE();
    RunnerPathOverride runner(fakeOsascriptPath());
    OmniFocusEnabled enabled;
    AppleScriptManager manager;
    {
        // Each database lives in its own block, so its destructor clears the variable before the
        // next one sets it. The manager is shared by all three cases.
        QJsonObject db = sampleDb();
        db.insert(QStringLiteral("authorized"), false);
        FakeOmniFocus omniFocus(db);
        QFuture<QList<FolderInfo>> folders = manager.fetchAvailableFolders();
        ASSERT_TRUE(waitFor(folders));
        const auto error = failureOf(folders);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AppleScriptError::Case::permissionDenied);
        EXPECT_FALSE(manager.checkOmniFocusPermissions());
    }
    {
        QJsonObject db = sampleDb();
        db.insert(QStringLiteral("running"), false);
        FakeOmniFocus omniFocus(db);
        QFuture<QList<FolderInfo>> folders = manager.fetchAvailableFolders();
        ASSERT_TRUE(waitFor(folders));
        const auto error = failureOf(folders);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AppleScriptError::Case::omniFocusNotRunning);
        EXPECT_FALSE(manager.checkOmniFocusPermissions());
    }
    // With an intact database the same manager's probe succeeds, so the two earlier failures must
    // not stick to it.
    FakeOmniFocus omniFocus(sampleDb());
    EXPECT_TRUE(manager.checkOmniFocusPermissions());
}
