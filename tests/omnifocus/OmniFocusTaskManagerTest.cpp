// The OmniFocus task source over a bridge: forwarding, errors, ids, logs.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/MockAppleScriptManagerProxy.h"
#include "core/omnifocus/OmniFocusTaskManager.h"
#include "core/services/AppConfig.h"
#include "core/sources/TaskFutures.h"
#include "support/MessageCapture.h"

namespace {

using Case = AppleScriptError::Case;

// A bridge that records its calls and fails with `failure` when one is set.
class RecordingBridge : public AppleScriptManagerProtocol {
public:
    // May be set or changed between calls. It also makes the permission check below report false.
    std::optional<AppleScriptError> failure;
    // One string per call, in call order, so a single list comparison checks the operations, their
    // arguments and their sequence.
    QStringList calls;
    // Returned by both the open and the completed fetch, whatever number of days is asked for.
    OmniFocusTaskList tasks;
    QList<ProjectInfo> projects;

    // Records the call before looking at the failure, so failing calls are listed too. T is
    // deduced from the value, which therefore must have the type the overriding method promises:
    // passing true gives a QFuture<bool>.
    template <typename T>
    QFuture<T> answer(const QString& call, T value) {
        calls.append(call);
        if (failure) return failedFuture<T>(*failure);
        return readyFuture(std::move(value));
    }

    // There is no value to hand to answer() for a void future, so the same order, record first and
    // then fail, is written out here.
    QFuture<void> fetchDueSoonMeans() override {
        calls.append(QStringLiteral("fetchDueSoonMeans"));
        return failure ? failedFuture<void>(*failure) : readyFuture();
    }
    QFuture<OmniFocusTaskList> fetchTasks() override { return answer(QStringLiteral("fetchTasks"), tasks); }
    QFuture<OmniFocusTaskList> fetchCompletedTasks(int days) override {
        return answer(QStringLiteral("fetchCompletedTasks %1").arg(days), tasks);
    }
    // The two-argument arg() fills both places in one pass, so a percent sign inside the id is not
    // taken for a place marker.
    QFuture<bool> setTaskName(const QString& id, const QString& name) override {
        return answer(QStringLiteral("setTaskName %1 %2").arg(id, name), true);
    }
    QFuture<bool> flagTask(const QString& id, bool flagged) override {
        return answer(QStringLiteral("flagTask %1 %2").arg(id, flagged ? "true" : "false"), true);
    }
    QFuture<bool> markTaskComplete(const QString& id) override { return answer(QStringLiteral("complete ") + id, true); }
    QFuture<bool> markTaskIncomplete(const QString& id) override { return answer(QStringLiteral("incomplete ") + id, true); }
    // The two dates are unnamed and stay out of the record, so a test cannot check them through
    // calls. A missing note or project is written as "-", which keeps it distinct from an empty
    // one.
    QFuture<QString> createTask(const QString& name, const std::optional<QString>& note, const std::optional<QDateTime>&,
                                const std::optional<QDateTime>&, const std::optional<QString>& project,
                                const QStringList& tags) override {
        return answer(QStringLiteral("createTask %1 %2 %3 %4").arg(name, note.value_or("-"), project.value_or("-"), tags.join(',')),
                      QStringLiteral("new-id"));
    }
    QFuture<QList<ProjectInfo>> fetchAvailableProjects() override { return answer(QStringLiteral("projects"), projects); }
    QFuture<QList<TagInfo>> fetchAvailableTags() override { return answer(QStringLiteral("tags"), QList<TagInfo>{}); }
    QString getPermissionsGuidance() const override { return QStringLiteral("guidance"); }
    bool checkOmniFocusPermissions() const override { return !failure; }
};

// Passes the id for both leading strings and leaves the optional parts and the two pointers empty,
// enough for tests that look at ids and counts.
OmniFocusTaskPtr sampleTask(const QString& id) {
    return std::make_shared<OmniFocusTask>(id, id, std::nullopt, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(),
                                           QDateTime::currentDateTimeUtc(), false, nullptr, nullptr, false, false,
                                           std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace

TEST(OmniFocusTaskManager, ForwardsEveryOperationWithItsArgumentsUnchanged) {
    RecordingBridge bridge;
    // Deliberately not in alphabetical order, so a source that sorted its tasks would fail the
    // check on the first id.
    bridge.tasks = {sampleTask(QStringLiteral("b")), sampleTask(QStringLiteral("a"))};
    OmniFocusTaskManager source(&bridge);
    LogCapture log;

    const WorkItemList tasks = source.fetchTasks().result();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0]->id(), QStringLiteral("b"));
    EXPECT_EQ(source.fetchCompletedTasks(20).result().size(), 2);
    // A void future has no result to read. waitForFinished() rethrows a stored exception, so a
    // failure would still surface here.
    source.fetchDueSoonSettings().waitForFinished();
    EXPECT_TRUE(source.setTaskName(QStringLiteral("x"), QStringLiteral(" Name ")).result());
    EXPECT_TRUE(source.flagTask(QStringLiteral("x"), false).result());
    EXPECT_TRUE(source.markTaskComplete(QStringLiteral("x")).result());
    EXPECT_TRUE(source.markTaskIncomplete(QStringLiteral("x")).result());
    EXPECT_EQ(source.createTask(QStringLiteral("N"), QStringLiteral("note"), std::nullopt, std::nullopt,
                                QStringLiteral("P"), {QStringLiteral("t1"), QStringLiteral("t2")})
                  .result(),
              QStringLiteral("new-id"));
    // The two blanks after "setTaskName x" are the separator and the leading blank of " Name ",
    // and the trailing one is kept as well: the source must not trim names.
    EXPECT_EQ(bridge.calls, (QStringList{"fetchTasks", "fetchCompletedTasks 20", "fetchDueSoonMeans", "setTaskName x  Name ",
                                         "flagTask x false", "complete x", "incomplete x", "createTask N note P t1,t2"}));
    EXPECT_TRUE(source.checkPermissions());
    EXPECT_EQ(source.getPermissionsGuidance(), QStringLiteral("guidance"));
    EXPECT_EQ(source.taskManagerName(), QStringLiteral("OmniFocus"));

    // The completed fetch returned two tasks as well, yet exactly one line may match this
    // fetchTasks text.
    const QStringList benchmark = log.lines().filter(QStringLiteral("📊 BENCHMARK: OmniFocus fetchTasks - "));
    ASSERT_EQ(benchmark.size(), 1);
    // The time needs exactly one decimal, as in "fetchTasks - 0.3 ms for 2 tasks".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("fetchTasks - \\d+\\.\\d ms for 2 tasks")).match(benchmark.first()).hasMatch())
        << benchmark.first().toStdString();
}

TEST(OmniFocusTaskManager, PassesEveryBridgeErrorOnUnchangedAndLogsNoTimingOnFailure) {
    RecordingBridge bridge;
    OmniFocusTaskManager source(&bridge);
    // Runs one source through eight errors, four of which carry a text. Kind and text are
    // compared, so wrapping or rewording an error on the way would be noticed.
    for (const AppleScriptError& error :
         {AppleScriptError::omniFocusNotRunning(), AppleScriptError::permissionDenied(),
          AppleScriptError::omniFocusProRequired(), AppleScriptError::jxaExecutionFailed(QStringLiteral("Status 1: x")),
          AppleScriptError::jsonParsingFailed(QStringLiteral("bad")), AppleScriptError::scriptNotFound(QStringLiteral("fetchTasks.js")),
          AppleScriptError::executionFailed(QStringLiteral("Failed to create task: m")), AppleScriptError::unknownError()}) {
        bridge.failure = error;
        // Created anew in each round, so the checks for absent lines cover this error alone.
        LogCapture log;
        const auto fetched = failureOf(source.fetchTasks());
        // failureOf() gives nullopt for a future that succeeded, and the next lines dereference
        // the value.
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->kind(), error.kind());
        EXPECT_EQ(fetched->text(), error.text());
        EXPECT_FALSE(log.contains(QStringLiteral("BENCHMARK")));
        EXPECT_EQ(failureOf(source.markTaskComplete(QStringLiteral("x")))->kind(), error.kind());
        EXPECT_EQ(failureOf(source.createTask(QStringLiteral("n"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}))->kind(),
                  error.kind());
        EXPECT_EQ(failureOf(source.fetchDueSoonSettings())->kind(), error.kind());
        EXPECT_TRUE(failureOf(source.fetchAvailableProjects()));
        // The fetching line is logged even though the fetch fails, whereas the line with the
        // received count belongs to success.
        EXPECT_TRUE(log.contains(QStringLiteral("📥 Fetching projects from OmniFocus")));
        EXPECT_FALSE(log.contains(QStringLiteral("📋 Received")));
    }
}

TEST(OmniFocusTaskManager, LogsProjectsOneLineEachAndTagsByCount) {
    RecordingBridge bridge;
    // The apostrophe shows that a name is logged as it stands inside its single quotes, without
    // escaping. The second project covers the inactive case.
    bridge.projects = {{QStringLiteral("p1"), QStringLiteral("Bob's garden"), true}, {QStringLiteral("p2"), QStringLiteral("Old"), false}};
    OmniFocusTaskManager source(&bridge);
    LogCapture log;
    EXPECT_EQ(source.fetchAvailableProjects().result(), bridge.projects);
    EXPECT_TRUE(log.contains(QStringLiteral("📋 Received 2 projects from AppleScript manager")));
    EXPECT_TRUE(log.contains(QStringLiteral("  1. 'Bob's garden' (id: p1, active: true)")));
    EXPECT_TRUE(log.contains(QStringLiteral("  2. 'Old' (id: p2, active: false)")));
    // An empty answer is a success, so it is still logged, with a count of 0.
    EXPECT_TRUE(source.fetchAvailableTags().result().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("📥 Fetching tags from OmniFocus")));
    EXPECT_TRUE(log.contains(QStringLiteral("📋 Received 0 tags from AppleScript manager")));
}

TEST(OmniFocusTaskManager, ClaimsEveryIdButThoseOfTheOtherSources) {
    RecordingBridge bridge;
    OmniFocusTaskManager source(&bridge);
    // The refused ids begin with reminder_, task- or plaintext-. The same words with capitals are
    // claimed, so the match is case-sensitive, and an empty id is claimed too.
    const struct {
        const char* id;
        bool mine;
    } rows[] = {{"fUV9GFRTjhr", true}, {"", true},          {"reminder_ABC", false}, {"task-7", false},
                {"plaintext-1F2E", false}, {"Reminder_ABC", true}, {"Task-7", true},    {"PlainText-1", true}};
    for (const auto& row : rows) EXPECT_EQ(source.canHandle(QLatin1String(row.id)), row.mine) << row.id;
}

TEST(OmniFocusTaskManager, TheEnvironmentChoosesTheBridgeOnlyWhenNoneIsGiven) {
    AppConfig::shared().setCurrentEnvironment(AppEnvironment::testing);
    OmniFocusTaskManager testing;
    // Compares addresses: the manager has to use the shared instance, not an equal one of its own.
    EXPECT_EQ(&testing.appleScriptManager(), &MockAppleScriptManagerProxy::shared());
    RecordingBridge bridge;
    // The environment is still testing at this point, so the bridge passed in must win over the
    // shared mock.
    OmniFocusTaskManager injected(&bridge);
    EXPECT_EQ(&injected.appleScriptManager(), &bridge);
    AppConfig::shared().setCurrentEnvironment(AppEnvironment::production);
    OmniFocusTaskManager production;
    // Constructing the manager starts no fetch, so the real bridge is merely identified here, not
    // run.
    EXPECT_EQ(&production.appleScriptManager(), &AppleScriptManager::shared());
    EXPECT_EQ(production.taskManagerName(), testing.taskManagerName());

    OmniFocusTaskManager::resetShared(&bridge);
    EXPECT_EQ(&OmniFocusTaskManager::shared().appleScriptManager(), &bridge);
    // Has to come before the test ends: the shared manager refers to the local bridge, which is
    // destroyed on return. The checks above are EXPECTs, so a failure does not skip this line.
    OmniFocusTaskManager::resetShared();
}

TEST(OmniFocusTaskManager, WithoutARunnerEveryRunFailsFastAndNoProcessStarts) {
    MessageCapture::expectInTest(QStringLiteral("Failed to execute JXA process: No script runner at"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"No script"));
    MessageCapture::expectInTest(QStringLiteral("Failed to create AppleScript for permission check"));
    FakeRunner runner;
    // Must follow the FakeRunner, whose constructor sets the same preference to the working fake
    // runner. In the opposite order that path would win and processes would start. Nothing creates
    // this file in the temporary folder, so the path leads nowhere.
    RunnerPathOverride missing(runner.dir() + QStringLiteral("/osascript"));
    AppleScriptManager bridge;
    OmniFocusTaskManager source(&bridge);
    QFuture<WorkItemList> tasks = source.fetchTasks();
    // Waits with the event loop running, which scheduled retries need. The limit of 2000 ms
    // replaces the default of 20000, so a slow series of retries fails the test.
    ASSERT_TRUE(waitFor(tasks, 2000));
    EXPECT_EQ(failureOf(tasks)->kind(), Case::jxaExecutionFailed);
    QFuture<bool> completed = source.markTaskComplete(QStringLiteral("x"));
    ASSERT_TRUE(waitFor(completed, 2000));
    EXPECT_EQ(failureOf(completed)->kind(), Case::jxaExecutionFailed);
    EXPECT_FALSE(source.checkPermissions());
    // The fake runner's folder is still in place, so its count file would show a call. No such
    // file reads as 0.
    EXPECT_EQ(runner.callCount(), 0);
}
