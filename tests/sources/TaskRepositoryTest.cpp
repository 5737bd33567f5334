/*
 * Runs a TaskRepository against fake sources and checks what a load gives back and reports: tasks,
 * progress, status texts, final state and the notification that follows. A typical test hands over
 * its sources, starts fetchTasks(), ends deferred sources by hand in a chosen order and then reads
 * what the fixture has collected. Two kinds of waiting are involved: the load moves on while the
 * Qt event loop runs, but its closing post comes only when the fake clock is advanced. The later
 * tests cover a repository destroyed during a load and two loads that overlap.
 */
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskRepository.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sources/FakeTaskSource.h"
#include "sources/SourceTestSupport.h"
#include "support/MessageCapture.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

namespace {

// Collects the repository's signals and posts in the order they arrive, so tests can check a whole
// sequence and not just the last value.
class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock.install();
        UserDefaults::resetStandard(m_prefs.path() + QStringLiteral("/prefs.json"));
        TaskManagerFactory::resetForTesting();
        // Created after the preferences and the factory were reset, so it starts without anything
        // from an earlier test.
        m_repository = std::make_unique<TaskRepository>();
        // Connected without a context object, so the lambda is called directly at each emission
        // and lives as long as the repository does.
        QObject::connect(m_repository.get(), &TaskRepository::loadingProgressChanged,
                         [this](double p) { m_progress.append(p); });
        QObject::connect(m_repository.get(), &TaskRepository::loadingStatusMessageChanged,
                         [this](const QString& s) { m_statuses.append(s); });
        // The tokens are kept because these observers capture the fixture and must be removed
        // before it goes.
        m_tokens.append(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("TaskLoadingComplete"), [this](const Notification&) { ++m_completePosts; }));
        m_tokens.append(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("TaskLoadingError"), [this](const Notification& n) {
                m_errorPosts.append(n.object.value<AppErrorPtr>());
            }));
    }
    void TearDown() override {
        for (auto token : m_tokens) NotificationCenter::defaultCenter().removeObserver(token);
        // Destroyed here on purpose. The lists its signals write to are declared after it, so left
        // to the destructor they would go first.
        m_repository.reset();
        TaskManagerFactory::resetForTesting();
        UserDefaults::resetStandard();
    }

    // Runs a load to its end (sources that defer are finished by `drive`).
    QFuture<WorkItemList> load(std::function<void()> drive = {}) {
        // The load is started before `drive` runs, so deferred sources have a fetch to finish. The
        // future is returned without asking for its result, so a failed load does not throw here.
        QFuture<WorkItemList> future = m_repository->fetchTasks();
        // Calling an empty std::function would throw, hence the check for tests that pass nothing.
        if (drive) drive();
        waitFor(future);
        return future;
    }

    FakeClock m_clock;
    QTemporaryDir m_prefs;
    std::unique_ptr<TaskRepository> m_repository;
    QList<double> m_progress;
    QStringList m_statuses;
    int m_completePosts = 0;
    QList<AppErrorPtr> m_errorPosts;
    QList<NotificationCenter::Token> m_tokens;
};

}  // namespace

TEST_F(RepositoryTest, TwoSourcesReportProgressInFinishingOrder) {
    FakeTaskSource a(QStringLiteral("A"), 2);
    FakeTaskSource b(QStringLiteral("B"), 1);
    // Deferred sources hold their fetch open until finish() is called, which lets the test decide
    // who ends first.
    a.deferred = b.deferred = true;
    m_repository->setTaskManagersForTesting({&a, &b});
    EXPECT_EQ(m_repository->taskManagersDescription(), QStringLiteral("A, B"));

    QFuture<WorkItemList> future = load([&] {
        // The first round lets the load reach both sources; the round between the two finishes
        // lets B's result arrive before A's.
        QCoreApplication::processEvents();
        b.finish();
        QCoreApplication::processEvents();
        a.finish();
    });
    const WorkItemList tasks = future.result();
    QStringList ids;
    for (const auto& t : tasks) ids.append(t->id());
    // The tasks are joined in the order the sources finished, not in the order they were listed.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("B-0"), QStringLiteral("A-0"), QStringLiteral("A-1")}));
    // Fetching takes up 0.9 of the progress, shared evenly: 0.9 / 2 = 0.45 for each source, so
    // 0.45 after B and 0.9 after A. The steps to 0.95 and 1.0 close the load.
    EXPECT_EQ(m_progress, (QList<double>{0.0, 0.45, 0.9, 0.95, 1.0}));

    const QStringList expected{
        QStringLiteral("Initializing..."),
        QStringLiteral("Checking permissions for A..."),
        QStringLiteral("Fetching due soon settings for A..."),
        QStringLiteral("Checking permissions for B..."),
        QStringLiteral("Fetching due soon settings for B..."),
        QStringLiteral("Loading tasks from A..."),
        QStringLiteral("Loading tasks from B..."),
        QStringLiteral("Loaded 1 tasks from B"),
        QStringLiteral("Loaded 2 tasks from A"),
        QStringLiteral("Loaded 3 total tasks"),
        QStringLiteral("Loading complete!"),
    };
    // The per-source texts interleave as the sources run; the order of each
    // source's own texts and the closing texts are fixed.
    EXPECT_EQ(m_statuses.first(), expected.first());
    // The last four texts can be compared in order because the test itself made B finish before A.
    EXPECT_EQ(m_statuses.mid(m_statuses.size() - 4), expected.mid(expected.size() - 4));
    // As sets, the texts are compared without order or repeats, which catches a missing or an
    // unknown one.
    EXPECT_EQ(QSet<QString>(m_statuses.begin(), m_statuses.end()), QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(m_repository->loadingState(), TaskRepositoryLoadingState::loaded());

    EXPECT_EQ(m_completePosts, 0);
    // Stops one millisecond short, then takes the last one: the post is due at 100 ms after the
    // load, not before.
    m_clock.advance(99);
    EXPECT_EQ(m_completePosts, 0);
    m_clock.advance(1);
    EXPECT_EQ(m_completePosts, 1);
}

TEST_F(RepositoryTest, ThreeSourcesStepByThirds) {
    FakeTaskSource a(QStringLiteral("A"), 1), b(QStringLiteral("B"), 1), c(QStringLiteral("C"), 1);
    m_repository->setTaskManagersForTesting({&a, &b, &c});
    load();
    // The doubles are compared exactly, so the expected values are built up from the step; a
    // literal 0.9 in place of step * 3 could differ in the last bit.
    const double step = 0.9 / 3;
    EXPECT_EQ(m_progress, (QList<double>{0.0, step * 1, step * 2, step * 3, 0.95, 1.0}));
}

TEST_F(RepositoryTest, OneFailingSourceStillLoadsTheOther) {
    MessageCapture::expectInTest(QStringLiteral("Permission check failed for Locked"));
    FakeTaskSource locked(QStringLiteral("Locked"), 5);
    // The refusal ends this source at the permission check, so neither its due-soon settings nor
    // its tasks are asked for.
    locked.permitted = false;
    FakeTaskSource open(QStringLiteral("Open"), 3);
    m_repository->setTaskManagersForTesting({&locked, &open});
    QFuture<WorkItemList> future = load();
    // One source that loads is enough for the future to succeed; it holds the 3 tasks of Open and
    // none of the 5 of Locked.
    EXPECT_EQ(future.result().size(), 3);
    EXPECT_EQ(locked.fetchCalls, 0);
    EXPECT_EQ(locked.dueSoonCalls, 0);
    EXPECT_EQ(m_repository->loadingState(), TaskRepositoryLoadingState::loaded());
    EXPECT_EQ(m_repository->loadingStatusMessage(), QStringLiteral("Loading complete!"));
    // The failure shows only as a passing status text, so it is looked up in the collected list;
    // the last text is the one for success.
    EXPECT_TRUE(m_statuses.contains(QStringLiteral("Error loading from Locked")));
}

TEST_F(RepositoryTest, AllSourcesFailingFailsTheLoadWithEveryLine) {
    MessageCapture::expectInTest(QStringLiteral("Error loading tasks from Second: no settings"));
    MessageCapture::expectInTest(QStringLiteral("Error loading tasks from First: script crashed"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: Second: no settings"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    FakeTaskSource first(QStringLiteral("First"), 1);
    // First is held open while Second fails early, at its due-soon refresh. That fixes the order
    // of the two error lines as Second, then First, the reverse of the list.
    first.deferred = true;
    first.fetchError = AppError(QStringLiteral("SomeError"), 3, QStringLiteral("script crashed"));
    FakeTaskSource second(QStringLiteral("Second"), 1);
    second.dueSoonError = AppError(QStringLiteral("OtherError"), 4, QStringLiteral("no settings"));
    m_repository->setTaskManagersForTesting({&first, &second});

    QFuture<WorkItemList> future = load([&] {
        QCoreApplication::processEvents();
        first.finish();
    });
    // A source whose due-soon refresh failed is not asked for its tasks.
    EXPECT_EQ(second.fetchCalls, 0);
    AppErrorPtr failure;
    try {
        // load() has only waited for the end; this call rethrows the stored failure. It is kept in
        // a pointer so that it can be compared with the state and the post below, and a load that
        // did not throw leaves the pointer null.
        future.waitForFinished();
    } catch (...) {
        failure = AppError::fromException(std::current_exception());
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain(), QStringLiteral("TaskRepositoryError"));
    EXPECT_EQ(failure->code(), 1);
    // One line per failed source, its name before its own message. The sources' domains and codes,
    // such as 3 and 4, give way to the repository's single domain and code 1.
    EXPECT_EQ(failure->message(), QStringLiteral("Second: no settings\nFirst: script crashed"));
    EXPECT_EQ(m_repository->loadingState().kind, TaskRepositoryLoadingState::Kind::error);
    EXPECT_EQ(m_repository->loadingState().error->message(), failure->message());
    EXPECT_EQ(m_repository->loadingStatusMessage(),
              QStringLiteral("Error loading tasks: Second: no settings\nFirst: script crashed"));
    // Progress runs to its end on failure too, so it does not tell success from failure; the state
    // does.
    EXPECT_EQ(m_progress.last(), 1.0);

    // The error post has the same delay as the completion post and takes its place.
    m_clock.advance(100);
    ASSERT_EQ(m_errorPosts.size(), 1);
    EXPECT_EQ(m_errorPosts[0]->message(), failure->message());
    EXPECT_EQ(m_completePosts, 0);
}

TEST_F(RepositoryTest, EmptyLoadsAndThePlainTextReload) {
    FakeTaskSource plain(QStringLiteral("Plain Text"), 0);
    m_repository->setTaskManagersForTesting({&plain});
    QFuture<WorkItemList> future = load();
    // No tasks is a success with its own closing text: the state is loaded and the completion is
    // posted as usual.
    EXPECT_TRUE(future.result().isEmpty());
    EXPECT_EQ(m_repository->loadingStatusMessage(), QStringLiteral("No tasks available"));
    EXPECT_EQ(m_repository->loadingState(), TaskRepositoryLoadingState::loaded());
    // The plain-text source is loaded through its forced reload only.
    EXPECT_EQ(plain.reloadCalls, 1);
    EXPECT_EQ(plain.fetchCalls, 0);
    m_clock.advance(100);
    EXPECT_EQ(m_completePosts, 1);

    // A source by another name is loaded through fetchTasks.
    FakeTaskSource other(QStringLiteral("Other"), 2);
    m_repository->setTaskManagersForTesting({&other});
    EXPECT_EQ(load().result().size(), 2);
    EXPECT_EQ(other.fetchCalls, 1);
    EXPECT_EQ(other.reloadCalls, 0);
}

// A source outlives the repository that asked it (another board, a
// settings change): what it tells of its progress afterwards reaches nothing.
TEST_F(RepositoryTest, ProgressToldAfterTheRepositoryIsGoneGoesNowhere) {
    FakeTaskSource plain(QStringLiteral("Plain Text"), 3);
    plain.deferred = true;
    m_repository->setTaskManagersForTesting({&plain});
    // Started directly, because load() would wait for an end that is not to come while the
    // repository lives.
    QFuture<WorkItemList> future = m_repository->fetchTasks();
    QDeadlineTimer deadline(10000);
    while (!plain.told && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The test can report progress only once the source has been given its callback.
    ASSERT_TRUE(plain.told) << "the reload was never asked for";
    plain.told(0.5);
    // A source's own progress is scaled to its share of the 0.9. As the only source it has all of
    // it: 0.5 * 0.9 = 0.45.
    EXPECT_EQ(m_progress.last(), 0.45);

    // The load is still open at this point, and the source keeps the callback it was given.
    m_repository.reset();
    // If this still got through, the last value would be 0.75 * 0.9 = 0.675. The list belongs to
    // the fixture, so it can be read after the repository is gone.
    plain.told(0.75);
    plain.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_progress.last(), 0.45);
}

TEST_F(RepositoryTest, LoadingStatesCompareByCase) {
    const auto a = TaskRepositoryLoadingState::failed(std::make_shared<AppError>(QStringLiteral("x"), 1, QStringLiteral("a")));
    const auto b = TaskRepositoryLoadingState::failed(std::make_shared<AppError>(QStringLiteral("y"), 2, QStringLiteral("b")));
    // Two failed states are equal whatever error they carry. A test that cares about the error has
    // to compare its message as well.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, TaskRepositoryLoadingState::loaded());
    EXPECT_EQ(TaskRepository().loadingState(), TaskRepositoryLoadingState::notLoaded());
}

// Two loads overlap (the first-run guide's and the reload after its choice
// of sources), and the older one's source is dropped under it: only the
// newer load is published, and a caller of either meets its outcome, never
// the older load's cancellation, whichever of the two ends first.
TEST_F(RepositoryTest, ALoadOvertakenByANewerOneEndsSilentlyInTheNewerOnesOutcome) {
    // These messages come from the third case, the only one in which the newer load fails.
    MessageCapture::expectInTest(QStringLiteral("Error loading tasks from Reminders: no access"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: Reminders: no access"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    struct Case {
        const char* name;
        bool olderEndsFirst;
        bool newerFails;
    };
    const Case cases[] = {
        {"older cancelled first, newer loads", true, false},
        {"newer loads first, older cancelled after", false, false},
        {"older cancelled first, newer fails", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a new source with no open fetches and no error set, while the repository
        // stays the same; so the collected texts and posts are cleared before the next two loads.
        FakeTaskSource reminders(QStringLiteral("Reminders"), 2);
        reminders.deferred = true;
        m_repository->setTaskManagersForTesting({&reminders});
        m_statuses.clear();
        m_completePosts = 0;
        m_errorPosts.clear();

        QFuture<WorkItemList> older = m_repository->fetchTasks();
        QFuture<WorkItemList> newer = m_repository->fetchTasks();
        QDeadlineTimer deadline(10000);
        // Both fetches must have reached the source before one is ended; with only one open,
        // oldest and newest would be the same.
        while (reminders.openFetches() < 2 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(reminders.openFetches(), 2);
        // Set while both fetches are open; the newer one meets it when finish() ends it.
        if (c.newerFails)
            reminders.fetchError = AppError(QStringLiteral("RemindersError"), 4, QStringLiteral("no access"));
        if (c.olderEndsFirst) {
            reminders.cancelOldest();
            // There is no event to wait for when nothing should happen, so a fixed number of
            // rounds gives the cancellation time to work through the continuations.
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            EXPECT_FALSE(older.isFinished()) << "the older load ended before the newest one";
            // The cancellation neither ends the older future nor changes the state; both now
            // depend on the newer load.
            EXPECT_EQ(m_repository->loadingState(), TaskRepositoryLoadingState::loading());
            reminders.finish();
        } else {
            // The other order: the newer load is already published when the older one's
            // cancellation arrives, which must change nothing.
            reminders.finishNewest();
            waitFor(newer);
            reminders.cancelOldest();
        }
        waitFor(older);
        waitFor(newer);
        // Lets out the closing post, so that the counts below would show a second one from the
        // older load.
        m_clock.advance(100);

        // Left out when the newer load fails, since that failure may show the same text by right.
        if (!c.newerFails) {
            EXPECT_FALSE(m_statuses.contains(QStringLiteral("Error loading from Reminders")))
                << "the older load's cancellation was shown";
        }
        // Both callers must see the same outcome, either the newer load's two tasks or its error.
        for (QFuture<WorkItemList>* ended : {&older, &newer}) {
            if (c.newerFails) {
                // (A future that failed reads as cancelled too; its failure tells.)
                QString failure;
                // If nothing is thrown, `failure` stays empty and the comparison below fails. An
                // exception of another type is not caught here and fails the test.
                try {
                    ended->waitForFinished();
                } catch (const AppError& thrown) {
                    failure = thrown.message();
                }
                EXPECT_EQ(failure, QStringLiteral("Reminders: no access"));
            } else {
                // Checked before result(), which has nothing to return from a cancelled future.
                ASSERT_FALSE(ended->isCanceled());
                EXPECT_EQ(ended->result().size(), 2);
            }
        }
        if (c.newerFails) {
            EXPECT_EQ(m_repository->loadingState().kind, TaskRepositoryLoadingState::Kind::error);
            // One post for two loads: the overtaken load does not announce an end of its own.
            ASSERT_EQ(m_errorPosts.size(), 1);
            EXPECT_EQ(m_errorPosts[0]->message(), QStringLiteral("Reminders: no access"));
            EXPECT_EQ(m_completePosts, 0);
        } else {
            EXPECT_EQ(m_repository->loadingState(), TaskRepositoryLoadingState::loaded());
            EXPECT_EQ(m_repository->loadingStatusMessage(), QStringLiteral("Loading complete!"));
            // The cancelled source is not listed as failed either, although its older fetch did
            // not succeed.
            EXPECT_TRUE(m_repository->lastFailedManagers().isEmpty());
            EXPECT_TRUE(m_errorPosts.isEmpty());
            EXPECT_EQ(m_completePosts, 1);
        }
    }
}
