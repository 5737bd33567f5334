// The script runner against a real child process: the fake runner in
// tests/fixtures/omnifocus/fake-runner.sh.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "support/FakeClock.h"
#include "support/MessageCapture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <iostream>

namespace {

using Case = AppleScriptError::Case;

// Only the time-out is shortened, to 0.4 seconds; the grace period before a kill keeps its
// default.
AppleScriptManager::Settings quickSettings() {
    AppleScriptManager::Settings settings;
    settings.timeoutMs = 400;
    return settings;
}

}  // namespace

// The arguments hold what a shell would split, expand or drop: spaces, quotes, a variable,
// backticks, a line break and an empty item. Each has to arrive as it was sent, which works only
// if it is handed to the process as a separate item.
TEST(ScriptRunner, PassesScriptOnStdinAndEachArgumentAsOneArgvItem) {
    FakeRunner runner;
    // White space is trimmed from both ends of the output, while the line break between the two
    // lines stays.
    runner.setStdout(" \n  first line\nsecond line \t\n\n");
    AppleScriptManager manager;
    const QString script = QStringLiteral("function run(argv) { return 'é ✓'; }\n");
    const QStringList arguments{QStringLiteral("two words"), QStringLiteral("\"quoted\" 'single' $HOME `x`"),
                                QStringLiteral("-n"), QString(), QStringLiteral("line\nbreak")};
    LogCapture log;
    QFuture<QString> result = manager.executeJXA(script, arguments);
    ASSERT_TRUE(waitFor(result));
    EXPECT_EQ(result.result(), QStringLiteral("first line\nsecond line"));
    // Calls are counted from 1. The lone dash tells osascript to read the script from standard
    // input, and everything after it reaches the script as its own arguments.
    EXPECT_EQ(runner.argv(1), QStringList({"-l", "JavaScript", "-"}) + arguments);
    EXPECT_EQ(runner.stdinOf(1), script.toUtf8());
    EXPECT_TRUE(log.contains(QStringLiteral("🏃♂️ Running JXA script with 5 arguments")));
    EXPECT_TRUE(log.contains(QStringLiteral("📝 JXA Attempt 1 of 3")));
}

TEST(ScriptRunner, WithoutArgumentsTheArgvIsExactlyTheLeadingThree) {
    FakeRunner runner;
    runner.setStdout("ok");
    runner.setStderr("console chatter");  // exit 0 with stderr is still a success
    AppleScriptManager manager;
    LogCapture log;
    QFuture<QString> result = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(waitFor(result));
    EXPECT_EQ(result.result(), QStringLiteral("ok"));
    EXPECT_EQ(runner.argv(1), QStringList({"-l", "JavaScript", "-"}));
    EXPECT_TRUE(log.contains(QStringLiteral("with 0 arguments")));
    EXPECT_TRUE(log.contains(QStringLiteral("📋 JXA console output:\nconsole chatter")));
}

// Phrases are tried in a fixed order: not running first, then missing permission, then the Pro
// feature. A text with several phrases takes the first that matches, so "not authorized and a Pro
// feature" is a permission error. Anything unmatched becomes jxaExecutionFailed with the status in
// front of the text.
TEST(ScriptRunner, ErrorTextIsClassifiedByFixedPhrasesInOrder) {
    struct Row {
        const char* stderrText;
        Case expected;
        const char* text;  // for jxaExecutionFailed
    };
    // Matching respects case and exact characters: "Permission" with a capital letter and an
    // apostrophe of the typographic kind both miss their phrases and end up as plain execution
    // failures.
    const Row rows[] = {
        {"OmniFocus is not running", Case::omniFocusNotRunning, nullptr},
        {"Can't get application \"OmniFocus\"", Case::omniFocusNotRunning, nullptr},
        {"Not authorized: not authorized to send Apple events", Case::permissionDenied, nullptr},
        {"no permission here", Case::permissionDenied, nullptr},
        {"This is a Pro feature", Case::omniFocusProRequired, nullptr},
        {"not authorized and a Pro feature", Case::permissionDenied, nullptr},
        {"not running, not authorized, permission, Pro feature", Case::omniFocusNotRunning, nullptr},
        {"Permission with a capital letter", Case::jxaExecutionFailed, "Status 1: Permission with a capital letter"},
        {"Can’t get application (typographic apostrophe)", Case::jxaExecutionFailed,
         "Status 1: Can’t get application (typographic apostrophe)"},
        {"", Case::jxaExecutionFailed, "Status 1: "},
    };
    for (const Row& row : rows) {
        const AppleScriptError error = AppleScriptManager::processJXAError(QString::fromUtf8(row.stderrText), 1);
        EXPECT_EQ(error.kind(), row.expected) << row.stderrText;
        if (row.text) {
            EXPECT_EQ(error.text(), QString::fromUtf8(row.text)) << row.stderrText;
        }
    }
    // The phrases that allow a repeat respect case as well, so "Timeout" and "Busy" do not count.
    EXPECT_TRUE(AppleScriptManager::isJXARetryableError(QStringLiteral("connection timeout")));
    EXPECT_TRUE(AppleScriptManager::isJXARetryableError(QStringLiteral("server busy")));
    EXPECT_TRUE(AppleScriptManager::isJXARetryableError(QStringLiteral("temporarily unavailable")));
    EXPECT_FALSE(AppleScriptManager::isJXARetryableError(QStringLiteral("Timeout")));
    EXPECT_FALSE(AppleScriptManager::isJXARetryableError(QStringLiteral("Busy")));
}

// Failing alone is no reason to repeat a run. With nothing on standard error there is no retry
// phrase, so one call is made and the status is all the error can report.
TEST(ScriptRunner, ANonZeroExitWithEmptyStderrFailsOnceWithTheBareStatus) {
    FakeRunner runner;
    runner.setExit(3);
    AppleScriptManager manager;
    LogCapture log;
    QFuture<QString> result = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(waitFor(result));
    const auto error = failureOf(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jxaExecutionFailed);
    EXPECT_EQ(error->text(), QStringLiteral("Status 3: "));
    EXPECT_EQ(runner.callCount(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ JXA execution failed with status 3")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ JXA execution failed after retries: jxaExecutionFailed(\"Status 3: \")")));
}

// Up to three runs are made, with pauses of 500 ms and then 1000 ms between them, each asked for
// by "busy" on standard error.
TEST(ScriptRunner, AReadingScriptIsRepeatedTwiceWithGrowingPausesThenMapsTheLastError) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: busy"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: permissionDenied"));
    FakeRunner runner;
    runner.setExit(1);
    runner.setStderr("busy");
    // The third run says something different from the first two. Had the first error been kept,
    // the result would be jxaExecutionFailed; permissionDenied shows that the last one is mapped.
    runner.setStderr("busy: not authorized", 3);
    FakeClock clock;
    clock.install();
    AppleScriptManager manager;
    LogCapture log;
    QFuture<QString> result = manager.executeJXA(QStringLiteral("x"), {QStringLiteral("a")});

    // No real pause: each repeat waits on the fake clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() == 1; }, 10000));
    EXPECT_EQ(clock.nextDueIn(), 500);
    EXPECT_EQ(runner.callCount(), 1);
    clock.advance(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() == 1; }, 10000));
    EXPECT_EQ(clock.nextDueIn(), 1000);
    EXPECT_EQ(runner.callCount(), 2);
    clock.advance(1000);
    ASSERT_TRUE(waitFor(result));

    const auto error = failureOf(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::permissionDenied);
    EXPECT_EQ(runner.callCount(), 3);
    // A repeat gets the same arguments and the same script on standard input as the first run.
    EXPECT_EQ(runner.argv(3), QStringList({"-l", "JavaScript", "-", "a"}));
    EXPECT_EQ(runner.stdinOf(3), QByteArray("x"));
    for (const char* line : {"📝 JXA Attempt 1 of 3", "📝 JXA Attempt 2 of 3", "📝 JXA Attempt 3 of 3",
                             "🔄 Retrying JXA execution in 0.5 seconds (attempt 2 of 3)",
                             "🔄 Retrying JXA execution in 1.0 seconds (attempt 3 of 3)"})
        EXPECT_EQ(log.count(QString::fromUtf8(line)), 1) << line;
    // After the third failure no further pause may be waiting, or a fourth run could follow.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(ScriptRunner, AFailedRunFollowedByASuccessReturnsTheSecondOutput) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: temporarily unavailable"));
    FakeRunner runner;
    // Exit code and error text are set for call 1 alone, so the second run succeeds with its own
    // output.
    runner.setExit(1, 1);
    runner.setStderr("temporarily unavailable", 1);
    runner.setStdout("second", 2);
    FakeClock clock;
    clock.install();
    AppleScriptManager manager;
    LogCapture log;
    QFuture<QString> result = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() == 1; }, 10000));
    clock.advance(500);
    ASSERT_TRUE(waitFor(result));
    EXPECT_EQ(result.result(), QStringLiteral("second"));
    EXPECT_EQ(runner.callCount(), 2);
    // The first failure was repaired by the repeat, so the line that reports a final failure must
    // not appear.
    EXPECT_FALSE(log.contains(QStringLiteral("JXA execution failed after retries")));
}

// A script that changes something may have done its work before the time-out was reported, and a
// second run could then create the task twice. The error text holds a retry phrase on purpose, to
// show that these calls ignore it.
TEST(ScriptRunner, ScriptsThatChangeSomethingRunOnceEvenWhenStderrSaysTimeout) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: AppleEvent timeout"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"Status"));
    FakeRunner runner;
    runner.setExit(1);
    runner.setStderr("AppleEvent timeout");
    FakeClock clock;
    clock.install();
    AppleScriptManager manager;
    LogCapture log;

    QFuture<QString> created = manager.createTask(QStringLiteral("Task"), std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, {});
    ASSERT_TRUE(waitFor(created));
    auto error = failureOf(created);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jxaExecutionFailed);
    EXPECT_EQ(runner.callCount(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("📝 JXA Attempt 1 of 1")));

    QFuture<bool> completed = manager.markTaskComplete(QStringLiteral("abc"));
    ASSERT_TRUE(waitFor(completed));
    EXPECT_TRUE(failureOf(completed));
    // The count covers both calls: one run for createTask and one for markTaskComplete.
    EXPECT_EQ(runner.callCount(), 2);
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("🔄 Retrying")));
}

TEST(ScriptRunner, AHangingRunIsEndedAfterTheTimeOutWhileTheEventLoopKeepsRunning) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"Status"));
    FakeRunner runner;
    runner.setMode(QStringLiteral("hang"));
    AppleScriptManager manager(quickSettings());
    LogCapture log;
    // The ticks are the proof that the event loop stays free. At one every 20 ms, a 400 ms run
    // leaves room for about 20; asking for more than 5 allows for a slow machine, while a blocked
    // loop would give none.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    QFuture<QString> result = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(waitFor(result, 10000));
    const auto error = failureOf(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jxaExecutionFailed);
    EXPECT_TRUE(error->text().contains(QStringLiteral("timed out after 0.4 seconds"))) << error->text().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("ignored the termination request")));  // SIGTERM was enough
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(log.count(QStringLiteral("⏱ JXA script timed out after 0.4 seconds")), 1);
    // One attempt, no retry. On a loaded machine the time-out can end the
    // runner before its shell has got as far as counting the call, so the
    // runner's own count is 0 or 1; it is never 2.
    EXPECT_EQ(log.count(QStringLiteral("📝 JXA Attempt")), 1);
    EXPECT_LE(runner.callCount(), 1);
}

// Ending a run takes two steps: a termination request at the time-out, then a kill once the grace
// period has passed. Nominally that is 1500 + 3000 = 4500 ms. The lower bound of 3200 ms could not
// be reached by a kill sent right at the time-out.
TEST(ScriptRunner, ARunnerThatIgnoresTheTerminationRequestIsKilledThreeSecondsLater) {
    MessageCapture::expectInTest(QStringLiteral("JXA script timed out after"));
    MessageCapture::expectInTest(QStringLiteral("JXA script ignored the termination request; killing it"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"Status"));
    FakeRunner runner;
    runner.setMode(QStringLiteral("ignore-term"));
    AppleScriptManager::Settings settings = quickSettings();
    // Long enough for the fake runner to set its SIGTERM trap on a loaded machine.
    settings.timeoutMs = 1500;
    EXPECT_EQ(settings.killGraceMs, 3000);
    AppleScriptManager manager(settings);
    QElapsedTimer elapsed;
    elapsed.start();
    QFuture<QString> result = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(waitFor(result, 15000));
    // Only the lower bound says something: the kill waits for the grace period.
    // An upper bound would measure machine load, not the runner.
    EXPECT_GE(elapsed.elapsed(), 3200);
    const auto error = failureOf(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jxaExecutionFailed);
    EXPECT_TRUE(error->text().contains(QStringLiteral("timed out")));
}

// The override replaces the path that the fake runner had set with one that does not exist. The
// attempt is still logged once, but the fake runner has to stay uncalled and no repeat may follow.
TEST(ScriptRunner, AMissingRunnerFailsAtOnceWithoutRetryOrProcess) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"No script"));
    FakeRunner runner;  // records any call; none must happen
    RunnerPathOverride missing(runner.dir() + QStringLiteral("/no-such-runner"));
    EXPECT_FALSE(AppleScriptManager::isOmniFocusInstalled());
    AppleScriptManager manager;
    LogCapture log;
    QFuture<QString> result = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(waitFor(result));
    const auto error = failureOf(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::jxaExecutionFailed);
    EXPECT_EQ(runner.callCount(), 0);
    EXPECT_EQ(log.count(QStringLiteral("📝 JXA Attempt")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Failed to execute JXA process: ")));
}

TEST(ScriptRunner, TheDefaultRunnerIsOsascriptAndTheRunnerIsInstalledOnlyWhenExecutable) {
    // This has to be checked before the fake runner is created, because that object changes the
    // path.
    EXPECT_EQ(AppleScriptManager::runnerPath(), QStringLiteral("/usr/bin/osascript"));
    FakeRunner runner;
    EXPECT_EQ(AppleScriptManager::runnerPath(), fakeRunnerPath());
    EXPECT_TRUE(AppleScriptManager::isOmniFocusInstalled());
    // The file exists but is not executable, so existing is not enough. The check looks at the
    // runner's path.
    RunnerPathOverride notExecutable(fixturePath(QStringLiteral("omnifocus/fakeOmniFocus.js")));
    EXPECT_FALSE(AppleScriptManager::isOmniFocusInstalled());
}

TEST(ScriptRunner, InvalidUtf8OutputCountsAsEmptyAndLargeOutputDoesNotStall) {
    FakeRunner runner;
    // The length of 9 covers the two invalid bytes, the space and the six letters. The invalid
    // bytes empty the whole output, readable word included, yet the run itself still counts as a
    // success.
    runner.setStdout(QByteArray("\xff\xfe broken", 9), 1);
    runner.setMode(QStringLiteral("big"), 2);
    AppleScriptManager manager;
    QFuture<QString> broken = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(waitFor(broken));
    EXPECT_EQ(broken.result(), QString());

    QFuture<QString> big = manager.executeJXA(QStringLiteral("x"), {});
    ASSERT_TRUE(waitFor(big));
    // Two million characters are far more than a pipe holds. If the output were read only after
    // the child had ended, the child would block while writing and never finish.
    EXPECT_EQ(big.result().size(), 2000000);
}

// Whether the text counts in a comparison depends on the case: two jxaExecutionFailed errors are
// equal with different texts, but two taskNotFound errors are equal only for the same task.
TEST(ScriptRunner, ErrorsCompareByCaseAndShowAnEscapedTextualForm) {
    EXPECT_EQ(AppleScriptError::jxaExecutionFailed(QStringLiteral("a")), AppleScriptError::jxaExecutionFailed(QStringLiteral("b")));
    EXPECT_FALSE(AppleScriptError::taskNotFound(QStringLiteral("a")) == AppleScriptError::taskNotFound(QStringLiteral("b")));
    EXPECT_EQ(AppleScriptError::taskNotFound(QStringLiteral("a")), AppleScriptError::taskNotFound(QStringLiteral("a")));
    EXPECT_FALSE(AppleScriptError::permissionDenied() == AppleScriptError::omniFocusNotRunning());
    EXPECT_EQ(AppleScriptError::permissionDenied().textualForm(), QStringLiteral("permissionDenied"));
    // Quotes, the backslash and the line break are each escaped, so the form stays on one line in
    // a log.
    EXPECT_EQ(AppleScriptError::jsonParsingFailed(QStringLiteral("say \"hi\"\\\nnext")).textualForm(),
              QStringLiteral("jsonParsingFailed(\"say \\\"hi\\\"\\\\\\nnext\")"));
    EXPECT_EQ(AppleScriptError::unknownError().domain(), QStringLiteral("AppleScriptError"));
}

TEST(ScriptRunner, QuittingEndsRunningScriptsWithTerminationThenKillAndStartsNoMore) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"The"));
    MessageCapture::expectInTest(QStringLiteral("Permission check skipped: the application is quitting"));
    FakeRunner runner;
    runner.setMode(QStringLiteral("hang"), 1);         // ends on SIGTERM
    runner.setMode(QStringLiteral("ignore-term"), 2);  // needs SIGKILL
    runner.setStderr("busy", 1);                        // a retry word: still no new run
    AppleScriptManager manager;  // the real time-out (120 s) and grace (3 s)
    LogCapture log;
    // Both children have to be running before the quit begins, hence the wait for each process ID.
    // A run that had not started yet would test the refusal further down instead.
    QFuture<QString> reading = manager.executeJXA(QStringLiteral("a"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.pidOf(1) > 0; }, 20000));
    QFuture<QString> change = manager.executeJXA(QStringLiteral("b"), {}, AppleScriptManager::RetryPolicy::runOnce);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.pidOf(2) > 0; }, 20000));

    QElapsedTimer elapsed;
    elapsed.start();
    // The call returns only when both children are gone. The first ends on the request, so the
    // wait of nearly three seconds comes from the second, which has to be killed.
    EXPECT_TRUE(manager.terminateRunningScripts());
    // Only the lower bound says something: the kill waits for the grace period.
    EXPECT_GE(elapsed.elapsed(), 2900);
    std::cout << "[ measured ] two hanging scripts ended " << elapsed.elapsed() << " ms after the quit began\n";
    for (int call : {1, 2}) {
        // Signal 0 sends nothing and only asks whether the process exists. A child that has ended
        // but was not yet collected would still be found, so a failing call shows that it was
        // collected too.
        EXPECT_NE(::kill(pid_t(runner.pidOf(call)), 0), 0) << "call " << call << " still runs";
    }
    // Both results are ready as soon as the quit returns, without another turn of the event loop.
    EXPECT_TRUE(reading.isFinished());
    EXPECT_TRUE(change.isFinished());
    for (const QFuture<QString>& run : {reading, change}) {
        const auto error = failureOf(run);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Case::jxaExecutionFailed);
        EXPECT_TRUE(error->text().contains(QStringLiteral("the application is quitting")));
    }
    // Both scripts are asked to end, but only the one that ignores the request is logged as
    // killed.
    EXPECT_EQ(log.count(QStringLiteral("⏱ Ending the running JXA script: the application is quitting")), 2);
    EXPECT_EQ(log.count(QStringLiteral("ignored the termination request; killing it")), 1);

    // Nothing starts any more: a new run and the probe answer without a process.
    const auto later = failureOf(manager.executeJXA(QStringLiteral("c"), {}));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->kind(), Case::jxaExecutionFailed);
    EXPECT_FALSE(manager.checkOmniFocusPermissions());
    // Pending events are handled first, so a start that had merely been queued would show up in
    // the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(runner.callCount(), 2);
}
