// A board load whose OmniFocus permission probe hangs: the probe runs off the
// window's thread, the event loop keeps going and the other sources load,
// and the load goes on with the probe's answer.

#include "OmniFocusTestSupport.h"

#include "core/omnifocus/AppleScriptManager.h"
#include "core/omnifocus/OmniFocusTaskManager.h"
#include "core/sources/TaskRepository.h"
#include "sources/FakeTaskSource.h"
#include "support/MessageCapture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <iostream>

TEST(PermissionProbeLoad, AHangingProbeLeavesTheEventLoopRunningAndTheLoadGoesOnWithItsAnswer) {
    MessageCapture::expectInTest(QStringLiteral("Permission check ended: the application is quitting"));
    FakeRunner runner;
    runner.setMode(QStringLiteral("hang"));
    AppleScriptManager bridge;  // the real 5-second bound
    ASSERT_EQ(bridge.settings().permissionProbeTimeoutMs, 5000);
    OmniFocusTaskManager omniFocus(&bridge);
    FakeTaskSource other(QStringLiteral("Other"), 2);
    TaskRepository repository;
    repository.setTaskManagersForTesting({&omniFocus, &other});
    LogCapture log;

    QFuture<WorkItemList> load = repository.fetchTasks();
    // The probe's child is running and hangs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.pidOf(1) > 0; }, 20000));
    ASSERT_FALSE(load.isFinished());

    // An event posted now is handled while the probe is still pending.
    QElapsedTimer sincePost;
    qint64 latencyUs = -1;
    bool probePendingWhenHandled = false;
    sincePost.start();
    QTimer::singleShot(0, [&] {
        latencyUs = sincePost.nsecsElapsed() / 1000;
        probePendingWhenHandled = !load.isFinished() && runner.callCount() == 1;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return latencyUs >= 0; }, 4000));
    EXPECT_TRUE(probePendingWhenHandled);
    std::cout << "[ measured ] event handled " << latencyUs << " µs after it was posted during the probe\n";
    // The other source did not wait for the probe.
    EXPECT_DOUBLE_EQ(repository.loadingProgress(), 0.45);
    EXPECT_FALSE(load.isFinished());

    // The probe's answer (here: ended by the quit, so no) decides the source.
    EXPECT_TRUE(bridge.terminateRunningScripts());
    ASSERT_TRUE(waitFor(load, 20000));
    const WorkItemList tasks = load.result();
    EXPECT_EQ(tasks.size(), 2);
    EXPECT_EQ(repository.lastFailedManagers(), QList<TaskManagerProtocol*>{&omniFocus});
    EXPECT_TRUE(log.contains(QStringLiteral("Permission check failed for OmniFocus")));
    EXPECT_EQ(runner.callCount(), 1);
}

TEST(PermissionProbeLoad, AnAllowedProbeLetsTheSourceLoad) {
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: execution error: fetch refused"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"Status"));
    MessageCapture::expectInTest(QStringLiteral("Error loading tasks from OmniFocus: Status"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: OmniFocus: Status"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    FakeRunner runner;
    runner.setStdout("PermissionCheckOK\n", 1);
    runner.setStderr("execution error: fetch refused (-2700)", 2);
    runner.setExit(1, 2);
    AppleScriptManager bridge;
    OmniFocusTaskManager omniFocus(&bridge);
    TaskRepository repository;
    repository.setTaskManagersForTesting({&omniFocus});
    LogCapture log;
    QFuture<WorkItemList> load = repository.fetchTasks();
    ASSERT_TRUE(waitFor(load, 20000));
    // Past the probe: the due-soon script ran and its failure is the source's error.
    EXPECT_FALSE(log.contains(QStringLiteral("Permission check failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("Fetching due soon settings for OmniFocus")));
    EXPECT_EQ(runner.argv(1), QStringList{QStringLiteral("-")});
    EXPECT_GE(runner.callCount(), 2);
}
