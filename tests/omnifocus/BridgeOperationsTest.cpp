// Folders, due-soon settings, changes, creation and the permission probe,
// each through the fake runner (a real child process).

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {
using Case = AppleScriptError::Case;
}

// Folders are returned as the script listed them, with no sorting of parents before children. A
// parent id is therefore only a reference that may point to a later entry.
TEST(BridgeOperations, FoldersKeepTheReplyOrderEvenWithAChildBeforeItsParent) {
    FakeRunner runner;
    // The last argument is the number of the runner call, counted from 1, that gets this reply.
    runner.setStdout(R"([{"id":"c","name":"Child","parentID":"p"},{"id":"p","name":"Parent"}])", 1);
    runner.setStdout("[]", 2);
    // The switch has to be on while folders are fetched; without it the fetch gives an empty list
    // and starts no script.
    OmniFocusEnabled enabled;
    AppleScriptManager manager;
    LogCapture log;
    QFuture<QList<FolderInfo>> folders = manager.fetchAvailableFolders();
    ASSERT_TRUE(waitFor(folders));
    const QList<FolderInfo> expected{{QStringLiteral("c"), QStringLiteral("Child"), QStringLiteral("p")},
                                     {QStringLiteral("p"), QStringLiteral("Parent"), std::nullopt}};
    EXPECT_EQ(folders.result(), expected);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Fetched 2 folders using JXA")));
    // These are osascript options: -l picks the language and the lone dash reads the script from
    // standard input.
    EXPECT_EQ(runner.argv(1), QStringList({"-l", "JavaScript", "-"}));

    QFuture<QList<FolderInfo>> none = manager.fetchAvailableFolders();
    ASSERT_TRUE(waitFor(none));
    // An empty array is a successful reply with no folders, not an error.
    EXPECT_TRUE(none.result().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Fetched 0 folders using JXA")));
}

TEST(BridgeOperations, NoFolderScriptRunsWhileTheSourceIsSwitchedOff) {
    FakeRunner runner;
    // The reply holds a folder, so an empty result below cannot have come from the runner.
    runner.setStdout(R"([{"id":"f","name":"F"}])");
    AppleScriptManager manager;
    for (const bool stored : {false, true}) {
        // Absent, or stored as false: off.
        std::optional<OmniFocusEnabled> off;
        // The first pass leaves the optional empty, so no setting is stored. The second holds a
        // stored false until the end of the loop body, which covers the whole fetch.
        if (stored) off.emplace(false);
        QFuture<QList<FolderInfo>> folders = manager.fetchAvailableFolders();
        ASSERT_TRUE(waitFor(folders));
        EXPECT_TRUE(folders.result().isEmpty());
    }
    EXPECT_EQ(runner.callCount(), 0);
}

TEST(BridgeOperations, DueSoonSettingsAreCopiedIntoThePreferences) {
    MessageCapture::expectInTest(QStringLiteral("JSON decoding failed: Expected Number at dueSoonDays but found"));
    MessageCapture::expectInTest(QStringLiteral("Raw JSON: {\"dueSoonDays\":\"2\",\"dueSoonTime\":\"18:30:00\"}..."));
    MessageCapture::expectInTest(QStringLiteral("Decoding error details: typeMismatch at dueSoonDays: Expected"));
    FakeRunner runner;
    runner.setStdout(R"({"dueSoonDays":2,"dueSoonTime":"18:30:00"})", 1);
    // The second reply has a valid number but a time that cannot be read, so the two fields are
    // seen to be handled separately.
    runner.setStdout(R"({"dueSoonDays":1.5,"dueSoonTime":"late"})", 2);
    runner.setStdout(R"({"dueSoonDays":"2","dueSoonTime":"18:30:00"})", 3);
    UserDefaults& defaults = UserDefaults::standard();
    AppleScriptManager manager;
    LogCapture log;

    QFuture<void> first = manager.fetchDueSoonMeans();
    ASSERT_TRUE(waitFor(first));
    // A QFuture<void> has no result to read, so this call is what rethrows an exception stored in
    // it.
    first.waitForFinished();
    // The reply holds the whole number 2, but the preference is stored as a real so that fractions
    // such as 1.5 fit the same key.
    EXPECT_EQ(defaults.typeForKey(QStringLiteral("dueSoonDays")), UserDefaults::Type::Real);
    EXPECT_EQ(defaults.realValue(QStringLiteral("dueSoonDays")), 2.0);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("dueSoonTime")), QStringLiteral("18:30:00"));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Updated due soon settings: 2.0 days, 18:30:00")));

    QFuture<void> second = manager.fetchDueSoonMeans();
    ASSERT_TRUE(waitFor(second));
    EXPECT_EQ(defaults.realValue(QStringLiteral("dueSoonDays")), 1.5);
    // The unreadable time is stored as 17:00:00, while the log line below shows the text as it was
    // received.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("dueSoonTime")), QStringLiteral("17:00:00"));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Updated due soon settings: 1.5 days, late")));

    // An undecodable reply writes nothing.
    QFuture<void> third = manager.fetchDueSoonMeans();
    ASSERT_TRUE(waitFor(third));
    const auto error = failureOf(third);
    ASSERT_TRUE(error);
    // A number sent as a string is a type mismatch and is not converted. The time in that reply
    // was valid, yet it is not used either.
    EXPECT_EQ(error->kind(), Case::jsonParsingFailed);
    EXPECT_EQ(defaults.realValue(QStringLiteral("dueSoonDays")), 1.5);
    // The standard defaults are shared, so the keys are removed to let later tests start with
    // nothing stored.
    defaults.removeObject(QStringLiteral("dueSoonDays"));
    defaults.removeObject(QStringLiteral("dueSoonTime"));
}

TEST(BridgeOperations, ChangesSendTheirArgumentsAndSucceedOnlyOnACleanExit) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: Task not found"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"Status"));
    FakeRunner runner;
    // Call 1 writes to standard error but exits with 0 and must still succeed: the exit status
    // decides, not the presence of error text.
    runner.setStderr("printed but exit 0", 1);
    // The status comes first and the call number second, so this makes the fourth call exit with
    // 1.
    runner.setExit(1, 4);
    runner.setStderr("Task not found", 4);
    AppleScriptManager manager;
    LogCapture log;

    QFuture<bool> flagged = manager.flagTask(QStringLiteral("abc"), false);
    ASSERT_TRUE(waitFor(flagged));
    // True means that the change was applied; it is not the new flag value, which is false here.
    EXPECT_TRUE(flagged.result());
    // Whatever follows the dash reaches the script's run(argv) as strings, so the boolean travels
    // as the word false.
    EXPECT_EQ(runner.argv(1), QStringList({"-l", "JavaScript", "-", "abc", "false"}));
    EXPECT_TRUE(runner.stdinOf(1).contains("function run(argv)"));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Updated task abc flag to false using JXA")));

    // Quotes, a backslash, a line break and outer spaces would break or change if the name were
    // pasted into the script source. It is passed as its own argument, so it must arrive unescaped
    // and untrimmed.
    const QString name = QStringLiteral("  \"New\" name\\ with\nbreak ");
    QFuture<bool> renamed = manager.setTaskName(QStringLiteral("abc"), name);
    ASSERT_TRUE(waitFor(renamed));
    EXPECT_TRUE(renamed.result());
    EXPECT_EQ(runner.argv(2), QStringList({"-l", "JavaScript", "-", "abc", name}));

    QFuture<bool> reopened = manager.markTaskIncomplete(QStringLiteral("abc"));
    ASSERT_TRUE(waitFor(reopened));
    EXPECT_TRUE(reopened.result());
    EXPECT_EQ(runner.argv(3), QStringList({"-l", "JavaScript", "-", "abc"}));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Marked task abc as incomplete using JXA")));

    // A script that could not apply the change exits non-zero: a failure, never false.
    QFuture<bool> completed = manager.markTaskComplete(QStringLiteral("missing"));
    ASSERT_TRUE(waitFor(completed));
    const auto error = failureOf(completed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jxaExecutionFailed);
    // The error text joins the exit status with what the script wrote to standard error.
    EXPECT_EQ(error->text(), QStringLiteral("Status 1: Task not found"));
}

// A name that is empty or only white space completes with false instead of failing, so callers can
// tell a cancel from a script error. Only the blank test ignores white space; other names keep
// theirs.
TEST(BridgeOperations, ABlankNewNameIsACancelAndRunsNoScript) {
    FakeRunner runner;
    AppleScriptManager manager;
    for (const QString& blank : {QString(), QStringLiteral("   \n\t")}) {
        QFuture<bool> renamed = manager.setTaskName(QStringLiteral("abc"), blank);
        ASSERT_TRUE(waitFor(renamed));
        EXPECT_FALSE(renamed.result());
    }
    EXPECT_EQ(runner.callCount(), 0);
}

TEST(BridgeOperations, CreateTaskSendsOneCompactJsonObjectAndReturnsTheNewId) {
    FakeRunner runner;
    runner.setStdout(R"({"success":true,"taskID":"new-id","message":"Task created"})", 1);
    runner.setStdout(R"({"success":true,"taskID":"second","message":"ok"})", 2);
    AppleScriptManager manager;
    LogCapture log;

    // The arguments after the name are note, due date, defer date, project and tags.
    QFuture<QString> bare = manager.createTask(QStringLiteral("Buy milk"), std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt, {});
    ASSERT_TRUE(waitFor(bare));
    EXPECT_EQ(bare.result(), QStringLiteral("new-id"));
    QStringList argv = runner.argv(1);
    ASSERT_EQ(argv.size(), 4);
    // Parsing the argument and writing it again gives the same text only if it was already
    // compact, with its keys in the order Qt writes them.
    EXPECT_EQ(argv[3], QString::fromUtf8(QJsonDocument::fromJson(argv[3].toUtf8()).toJson(QJsonDocument::Compact)));
    // An absent project is sent as an empty string and absent tags as an empty array, but an
    // absent note or date gets no key at all.
    EXPECT_EQ(QJsonDocument::fromJson(argv[3].toUtf8()).object(),
              (QJsonObject{{"name", "Buy milk"}, {"project", ""}, {"tags", QJsonArray()}}));
    for (const char* line : {"   Project: nil", "   Note: nil", "   Due: nil", "   Defer: nil", "   Tags: []"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Created new task 'Buy milk' with ID: new-id using JXA")));

    // 14:30 at +02:00 travels as the same instant in UTC with milliseconds.
    const QDateTime due(QDate(2024, 3, 5), QTime(14, 30), QTimeZone(2 * 3600));
    // The note is an empty string here, not an absent one. It is left out of the JSON just the
    // same, and only the log tells the two apart.
    QFuture<QString> full = manager.createTask(QStringLiteral("Plan"), QString(), due, std::nullopt,
                                               QStringLiteral("Home"), {QStringLiteral("a"), QStringLiteral("b c")});
    ASSERT_TRUE(waitFor(full));
    EXPECT_EQ(full.result(), QStringLiteral("second"));
    // Using value(3) gives an empty string when the argument is missing, so the comparison fails
    // instead of the index going out of range.
    const QJsonObject sent = QJsonDocument::fromJson(runner.argv(2).value(3).toUtf8()).object();
    EXPECT_EQ(sent, (QJsonObject{{"name", "Plan"},
                                 {"project", "Home"},
                                 {"tags", QJsonArray{"a", "b c"}},
                                 {"dueDate", "2024-03-05T12:30:00.000Z"}}));
    EXPECT_TRUE(log.contains(QStringLiteral("   Tags: [\"a\", \"b c\"]")));
    // An empty note leaves nothing between its label and the next space, where an absent note
    // would print nil.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("   Note: ")).join('|').contains(QStringLiteral("   Note:  [")));
}

// A well-formed refusal becomes executionFailed and carries the message of the reply. A reply
// without one of its required keys becomes jsonParsingFailed, even when it says success and holds
// a task id.
TEST(BridgeOperations, CreateTaskFailureRepliesAndMalformedRepliesAreErrors) {
    MessageCapture::expectInTest(QStringLiteral("JSON decoding failed: The required key \"message\" is missing."));
    MessageCapture::expectInTest(QStringLiteral("Raw JSON: {\"success\":true,\"taskID\":\"x\"}..."));
    MessageCapture::expectInTest(QStringLiteral("Decoding error details: keyNotFound at message: The required key"));
    FakeRunner runner;
    runner.setStdout(R"({"success":false,"taskID":"","message":"Project not found"})", 1);
    runner.setStdout(R"({"success":true,"taskID":"x"})", 2);
    AppleScriptManager manager;

    QFuture<QString> refused = manager.createTask(QStringLiteral("A"), std::nullopt, std::nullopt, std::nullopt,
                                                  QStringLiteral("Nope"), {});
    ASSERT_TRUE(waitFor(refused));
    auto error = failureOf(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::executionFailed);
    EXPECT_EQ(error->text(), QStringLiteral("Failed to create task: Project not found"));

    QFuture<QString> malformed = manager.createTask(QStringLiteral("A"), std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, {});
    ASSERT_TRUE(waitFor(malformed));
    error = failureOf(malformed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jsonParsingFailed);
}

// The probe answers directly with a bool, and only the expected word on standard output with exit
// status 0 gives true. Each kind of refusal is told apart by its log line alone.
TEST(PermissionProbe, AnswersByTheRunnersReplyAndNeverThrows) {
    struct Row {
        const char* what;
        QByteArray out;
        QByteArray err;
        int exit;
        bool expected;
        const char* logLine;
    };
    // The newline after the expected word is ignored. In the second row the log drops the
    // "execution error:" prefix and the trailing code. Codes -1743 and -600 are logged by number,
    // while -2700 falls through to the general line, which shows nil because nothing was printed.
    const Row rows[] = {
        {"allowed", "PermissionCheckOK\n", "", 0, true, nullptr},
        {"not authorized", "", "execution error: Brevant is not authorized to send Apple events. (-10004)", 1, false,
         "Permission denied: Brevant is not authorized to send Apple events."},
        {"code -1743", "", "execution error: Not authorized to send Apple events to OmniFocus. (-1743)", 1, false,
         "Permission error code: -1743"},
        {"code -600", "", "execution error: OmniFocus got an error: Application isn’t running. (-600)", 1, false,
         "Permission error code: -600"},
        {"other error", "", "execution error: Something else. (-2700)", 1, false,
         "Permission check failed - unexpected result: nil"},
        {"unexpected text", "Hello\n", "", 0, false, "Permission check failed - unexpected result: Hello"},
    };
    FakeRunner runner;
    AppleScriptManager manager;
    int call = 0;
    for (const Row& row : rows) {
        // One runner serves all rows and its call count keeps rising, so each row sets its replies
        // under the next number before probing.
        ++call;
        runner.setStdout(row.out, call);
        runner.setStderr(row.err, call);
        runner.setExit(row.exit, call);
        LogCapture log;
        EXPECT_EQ(manager.checkOmniFocusPermissions(), row.expected) << row.what;
        if (row.logLine) { EXPECT_TRUE(log.contains(QString::fromUtf8(row.logLine))) << row.what; }
    }
    // The probe is AppleScript on standard input, not a JavaScript run.
    EXPECT_EQ(runner.argv(1), QStringList{QStringLiteral("-")});
    EXPECT_EQ(QString::fromUtf8(runner.stdinOf(1)), AppleScriptManager::permissionProbeScript);
    EXPECT_TRUE(QString::fromUtf8(runner.stdinOf(1)).contains(QStringLiteral("set docName to name of default document")));
}

TEST(PermissionProbe, AHangingProbeAndAMissingRunnerAnswerFalseQuickly) {
    FakeRunner runner;
    runner.setMode(QStringLiteral("hang"));
    AppleScriptManager::Settings settings;
    // Checks the default limit before it is lowered to keep the test short.
    EXPECT_EQ(settings.permissionProbeTimeoutMs, 5000);
    settings.permissionProbeTimeoutMs = 300;
    AppleScriptManager manager(settings);
    LogCapture log;
    EXPECT_FALSE(manager.checkOmniFocusPermissions());
    // Ended by its own time-out, not by the runner giving up.
    EXPECT_TRUE(log.contains(QStringLiteral("Permission check timed out after 0.3 seconds")));

    // A missing runner is known before any process starts.
    RunnerPathOverride missing(runner.dir() + QStringLiteral("/none"));
    // The hanging probe has already been counted, so the number is taken here and compared again
    // after the second probe.
    const int calls = runner.callCount();
    EXPECT_FALSE(manager.checkOmniFocusPermissions());
    EXPECT_EQ(runner.callCount(), calls);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create AppleScript for permission check")));
}

// The guidance is built on each call from the current runner path, so the same manager gives a
// different step 1 once the path is overridden below.
TEST(PermissionProbe, GuidanceNamesTheRunnerFolderInPlaceOfTheDesktopSettings) {
    FakeRunner runner;
    AppleScriptManager manager;
    // Splitting keeps empty parts, so the blank lines between paragraphs count towards the 15 and
    // shift the indexes used below.
    const QStringList lines = manager.getPermissionsGuidance().split(QLatin1Char('\n'));
    // This stops the test on a wrong count, before a fixed index could run past the end of the
    // list.
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[0], QStringLiteral("We need a quick favour 👋"));
    EXPECT_EQ(lines[2], QStringLiteral("Brevant can’t talk to OmniFocus yet — and without that, it can’t update your tasks."));
    EXPECT_EQ(lines[4], QStringLiteral("Here’s what to do:"));
    EXPECT_EQ(lines[9], QStringLiteral("Didn’t get a prompt? No problem:"));
    EXPECT_EQ(lines[10], QStringLiteral("1. Open the script runner folder: ") + QFileInfo(fakeRunnerPath()).absolutePath());
    EXPECT_EQ(lines[14], QStringLiteral("Once permission is sorted, you'll see CONNECTED next to OmniFocus in Settings → "
                                        "Task Managers — and you're good to go ✅"));
    EXPECT_FALSE(manager.getPermissionsGuidance().endsWith(QLatin1Char('\n')));
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("macOS"))) << line.toStdString();

    RunnerPathOverride missing(QStringLiteral("/nowhere/osascript"));
    // With no runner at the path, the step asks for an installation and names the full path, not
    // just its folder.
    EXPECT_EQ(manager.getPermissionsGuidance().split(QLatin1Char('\n'))[10],
              QStringLiteral("1. Install the script runner: none is installed at /nowhere/osascript"));
}
