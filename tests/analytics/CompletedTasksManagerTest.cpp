/*
 * Drives CompletedTasksManager against scripted sources and a settable clock, and checks what a
 * fetch publishes: the filtered, sorted list, the error text, the loading flag and the
 * announcement. A typical fixture test scripts its sources, calls fetch(), which processes events
 * until the returned future finishes, and then reads the manager. The fixture's clock starts at
 * 14:37 UTC on 12 March 2025, and task dates are chosen relative to the clock. The last two tests
 * build their own manager to cover the shared announcer and the source factory.
 */
#include "AnalyticsTestSupport.h"

#include "core/analytics/CompletedTasksManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "platform/Announcer.h"
#include "platform/UserDefaults.h"
#include "support/FakeClock.h"
#include "support/MessageCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reduces a task list to its ids in list order, so that one comparison checks contents, order and
// duplicates together.
QStringList idsOf(const QList<WorkItemPtr>& tasks) {
    QStringList ids;
    for (const auto& t : tasks) ids.append(t->id());
    return ids;
}

// Holds the manager with its clock, sources and recorded announcements. The manager is declared
// after the clock and the sources, so it is destroyed before them.
class CompletedTasksManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the member when the manager asks for its sources, so a test may clear
        // or replace `sources` after SetUp and its fetch still sees the change.
        manager = std::make_unique<CompletedTasksManager>([this] { return sources; });
        manager->setCalendar(AnalyticsCalendar::forLocale(QLocale("en_US"), QTimeZone("UTC"), &clock));
        // Announcements land in a list here; the default route, with no announcer set, has its own
        // test further down.
        manager->setAnnouncer([this](const QString& text) { announcements.append(text); });
    }

    // Runs a fetch to its end.
    void fetch(int days = 20) {
        QFuture<void> done = manager->fetchCompletedTasks(days);
        // qWaitFor keeps processing events, which lets queued continuations run while the test
        // waits. After five seconds the assertion fails, but it returns only from this helper, and
        // the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 5000));
    }

    FakeClock clock{utcAt("2025-03-12T14:37:00Z")};
    std::shared_ptr<FakeCompletedSource> omniFocus = std::make_shared<FakeCompletedSource>("OmniFocus");
    std::shared_ptr<FakeCompletedSource> reminders = std::make_shared<FakeCompletedSource>("Reminders");
    std::shared_ptr<FakeCompletedSource> plainText = std::make_shared<FakeCompletedSource>("Plain Text");
    // The plain-text source is left out by default; a test that needs it must list it.
    CompletedTasksManager::SourceList sources{omniFocus, reminders};
    std::unique_ptr<CompletedTasksManager> manager;
    QStringList announcements;
};

}  // namespace

TEST_F(CompletedTasksManagerTest, OneFailingSourceStillYieldsTheOthersTasks) {
    // The text stops partway through the failure message set on the next line.
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from OmniFocus: OmniFocus is not"));
    omniFocus->failWith("OmniFocus is not installed");
    // The answers arrive oldest first, so the expected order c, b, a shows that the manager sorts
    // by completion time, newest first.
    reminders->answer({makeTask(Model::reminder, "a", utcAt("2025-03-11T09:00:00Z")),
                       makeTask(Model::reminder, "b", utcAt("2025-03-11T10:00:00Z")),
                       makeTask(Model::reminder, "c", utcAt("2025-03-11T11:00:00Z"))});
    QSignalSpy loading(manager.get(), &CompletedTasksManager::isLoadingChanged);
    fetch();
    EXPECT_EQ(idsOf(manager->completedTasks()), (QStringList{"reminder_c", "reminder_b", "reminder_a"}));
    EXPECT_FALSE(manager->errorMessage().has_value());
    EXPECT_FALSE(manager->isLoading());
    // One fetch gives two changes, on and then off. The spy must exist before the fetch to catch
    // the first one.
    ASSERT_EQ(loading.size(), 2);
    EXPECT_EQ(loading[0][0].toBool(), true);
    EXPECT_EQ(announcements, QStringList{"Analytics data loaded successfully with 3 completed tasks."});
    // The lookback of 20 reaches both sources unchanged, including the one that fails.
    EXPECT_EQ(omniFocus->windows, QList<int>{20});
    EXPECT_EQ(reminders->windows, QList<int>{20});
}

TEST_F(CompletedTasksManagerTest, EverySourceFailingIsAnError) {
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from OmniFocus: the script runner"));
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from Reminders: access denied"));
    // When no source succeeds, a summary message follows the two messages about single sources.
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks: Completed tasks could not be"));
    omniFocus->failWith("the script runner is missing");
    reminders->failWith("access denied");
    fetch();
    ASSERT_TRUE(manager->errorMessage().has_value());
    // The text names both sources but gives only the reason of the first, OmniFocus; the "access
    // denied" from Reminders appears in its own message alone.
    EXPECT_EQ(*manager->errorMessage(),
              "Completed tasks could not be loaded from OmniFocus and Reminders: the script runner is missing");
    EXPECT_TRUE(manager->completedTasks().isEmpty());
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(announcements, QStringList{"Failed to load analytics data. " + *manager->errorMessage()});

    // Nothing was cached: the next fetch asks again and, with a source back, loads.
    reminders->answer({makeTask(Model::reminder, "a", utcAt("2025-03-11T09:00:00Z"))});
    // OmniFocus still fails here, because failWith() lasts until answer() is called. One working
    // source is enough to clear the earlier error.
    fetch();
    EXPECT_EQ(reminders->calls, 2);
    EXPECT_FALSE(manager->errorMessage().has_value());
    EXPECT_EQ(manager->completedTasks().size(), 1);
}

TEST_F(CompletedTasksManagerTest, NoSourcesIsAnError) {
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks: No task sources are enabled."));
    // An empty source list is an error of its own, unlike sources that answer with no tasks, which
    // count as a successful load.
    sources.clear();
    fetch();
    EXPECT_EQ(manager->errorMessage(),
              QString("No task sources are enabled. Please enable at least one source in Settings."));
    EXPECT_EQ(announcements,
              QStringList{"Failed to load analytics data. No task sources are enabled. Please enable at least one "
                          "source in Settings."});
    EXPECT_FALSE(manager->isLoading());
}

TEST_F(CompletedTasksManagerTest, FilterKeepsCompleteTasksFromTheCutoffOn) {
    // The cutoff is 20 calendar days before the clock's 12 March 14:37, which is 20 February
    // 14:37. It is inclusive, so "cutoff" stays while "old", one minute earlier, goes. A
    // completion date alone is not enough: "open" has one but is not marked complete.
    omniFocus->answer({
        makeTask(Model::omniFocus, "old", utcAt("2025-02-20T14:36:00Z")),         // 20 days and 1 minute ago
        makeTask(Model::omniFocus, "cutoff", utcAt("2025-02-20T14:37:00Z")),      // exactly at the cutoff
        makeTask(Model::omniFocus, "tomorrow", utcAt("2025-03-13T09:00:00Z")),    // no upper bound
        makeTask(Model::omniFocus, "open", utcAt("2025-03-10T09:00:00Z"), false), // not complete
        makeTask(Model::omniFocus, "undated", std::nullopt),                      // no completion date
    });
    reminders->answer({});
    fetch();
    // Of the five tasks two remain, and the future one sorts first as the newest.
    EXPECT_EQ(idsOf(manager->completedTasks()), (QStringList{"tomorrow", "cutoff"}));
}

TEST_F(CompletedTasksManagerTest, CutoffCountsCalendarDaysAcrossDaylightSaving) {
    // 20 calendar days before 12:00 CEST on 31 March is 12:00 CET on 11 March,
    // an hour later than 20 × 86,400 seconds back.
    clock.setNow(utcAt("2025-03-31T10:00:00Z"));
    const auto berlin = AnalyticsCalendar::forLocale(QLocale("de_DE"), QTimeZone("Europe/Berlin"), &clock);
    // The cutoff is 11:00 UTC on 11 March. Plain subtraction of seconds would give 10:00 UTC and
    // wrongly let "before" through at 10:30, so this pair tells the two methods apart.
    const QList<WorkItemPtr> tasks{makeTask(Model::plainText, "before", utcAt("2025-03-11T10:30:00Z")),
                                   makeTask(Model::plainText, "at", utcAt("2025-03-11T11:00:00Z"))};
    EXPECT_EQ(idsOf(CompletedTasksManager::filterValidCompletedTasks(tasks, 20, berlin)), QStringList{"plaintext-at"});
}

TEST_F(CompletedTasksManagerTest, OrderIsNewestFirstAndStableAcrossSources) {
    sources = {omniFocus, reminders, plainText};
    const QDateTime same = utcAt("2025-03-10T09:00:00Z");
    // The same task object is returned twice by one source below, and both entries are expected in
    // the result: the manager does not remove duplicates.
    auto shared = makeTask(Model::plainText, "both", utcAt("2025-03-01T09:00:00Z"));
    omniFocus->answer({makeTask(Model::omniFocus, "of-same", same), makeTask(Model::omniFocus, "of-new",
                                                                             utcAt("2025-03-12T09:00:00Z"))});
    reminders->answer({makeTask(Model::reminder, "rem-same", same)});
    plainText->answer({makeTask(Model::plainText, "pt-same", same), shared, shared});
    fetch();
    // Three tasks share one completion time and keep the order of the source list: OmniFocus,
    // Reminders, Plain Text. Only a stable sort guarantees that. "of-new" moves ahead of "of-same"
    // although its source listed it second.
    EXPECT_EQ(idsOf(manager->completedTasks()),
              (QStringList{"of-new", "of-same", "reminder_rem-same", "plaintext-pt-same", "plaintext-both",
                           "plaintext-both"}));
}

TEST_F(CompletedTasksManagerTest, CacheServesNonEmptyResultsForFiveMinutes) {
    omniFocus->answer({makeTask(Model::omniFocus, "a", utcAt("2025-03-11T09:00:00Z"))});
    reminders->answer({});
    fetch();
    ASSERT_EQ(omniFocus->calls, 1);
    // The first fetch has already announced its result; clearing the list lets the check below
    // show that a cached answer announces nothing.
    announcements.clear();

    QSignalSpy loading(manager.get(), &CompletedTasksManager::isLoadingChanged);
    QSignalSpy published(manager.get(), &CompletedTasksManager::completedTasksChanged);
    // The clock moves in milliseconds, so this is 299 s after the first fetch, one second inside
    // the five minutes.
    clock.advance(299'000);
    fetch(5);  // another window: the cached list still answers
    EXPECT_EQ(omniFocus->calls, 1);
    EXPECT_EQ(loading.size(), 0);
    // A cached answer still publishes the list once, but it neither toggles the loading flag nor
    // asks the source.
    EXPECT_EQ(published.size(), 1);
    EXPECT_TRUE(announcements.isEmpty());
    EXPECT_EQ(manager->completedTasks().size(), 1);

    // At exactly 300 s the cache no longer answers, so the valid age is strictly below five
    // minutes.
    clock.advance(1'000);  // 300 s
    fetch();
    EXPECT_EQ(omniFocus->calls, 2);
    EXPECT_EQ(loading.size(), 2);

    // No time passes between this fetch and the previous one, so only clearCache() can explain the
    // third call.
    manager->clearCache();
    fetch();
    EXPECT_EQ(omniFocus->calls, 3);
}

TEST_F(CompletedTasksManagerTest, EmptyResultNeverAnswersFromTheCache) {
    omniFocus->answer({});
    // This task is far older than the cutoff, so the list is empty after filtering even though a
    // source returned something.
    reminders->answer({makeTask(Model::reminder, "old", utcAt("2024-01-01T09:00:00Z"))});
    fetch();
    // Checked before the second fetch, which would add another announcement to the list.
    EXPECT_EQ(announcements, QStringList{"Analytics data loaded. No completed tasks found in the last 20 days."});
    fetch();
    // The clock has not moved, yet the source is asked again: an empty result does not count as a
    // cached one.
    EXPECT_EQ(omniFocus->calls, 2);
}

TEST_F(CompletedTasksManagerTest, OverlappingFetchesEachPublishTheirOwnResult) {
    omniFocus->deferAnswers();
    reminders->answer({});
    QFuture<void> first = manager->fetchCompletedTasks(20);
    QFuture<void> second = manager->fetchCompletedTasks(20);
    // Both fetches must be waiting before either is answered; otherwise the second could be served
    // from the cache that the first one filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return omniFocus->pendingCount() == 2; }, 5000));
    EXPECT_TRUE(manager->isLoading());

    // The fake answers its oldest promise first, so this ends `first` and leaves `second` waiting.
    omniFocus->fulfil({makeTask(Model::omniFocus, "first", utcAt("2025-03-11T09:00:00Z"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, 5000));
    EXPECT_FALSE(manager->isLoading());  // the first to end clears it
    EXPECT_EQ(idsOf(manager->completedTasks()), QStringList{"first"});

    omniFocus->fulfil({makeTask(Model::omniFocus, "second", utcAt("2025-03-11T10:00:00Z"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 5000));
    // The later result replaces the earlier list and is not merged with it.
    EXPECT_EQ(idsOf(manager->completedTasks()), QStringList{"second"});
    EXPECT_EQ(announcements.size(), 2);
}

TEST_F(CompletedTasksManagerTest, DestroyedManagerIsNotTouchedByALateAnswer) {
    omniFocus->deferAnswers();
    QFuture<void> done = manager->fetchCompletedTasks(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return omniFocus->pendingCount() == 1; }, 5000));
    // The manager goes away while its source still holds an unanswered promise, so the answer
    // below arrives with nobody to receive it.
    manager.reset();
    omniFocus->fulfil({makeTask(Model::omniFocus, "late", utcAt("2025-03-11T09:00:00Z"))});
    // Gives any queued continuation a chance to run, so that a late access or announcement would
    // show up in this test.
    QTest::qWait(20);
    EXPECT_TRUE(done.isFinished());
    // The caller's future still ends, as cancelled, so code that waits on it does not hang.
    EXPECT_TRUE(done.isCanceled());
    EXPECT_TRUE(announcements.isEmpty());
}

TEST_F(CompletedTasksManagerTest, SourceThatThrowsWhenAskedCountsAsFailed) {
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from Broken: exploded"));
    // Throws straight from the call in place of returning a failed future, which is the other way
    // a source can fail.
    class Throwing : public FakeCompletedSource {
    public:
        Throwing() : FakeCompletedSource("Broken") {}
        QFuture<WorkItemList> fetchCompletedTasks(int) override { throw AppError("Broken", 2, "exploded"); }
    };
    sources = {std::make_shared<Throwing>(), reminders};
    reminders->answer({makeTask(Model::reminder, "a", utcAt("2025-03-11T09:00:00Z"))});
    fetch();
    EXPECT_EQ(manager->completedTasks().size(), 1);
    EXPECT_FALSE(manager->errorMessage().has_value());
}

TEST(CompletedTasksManagerAnnouncements, GoToTheSharedAnnouncerAtHighPriority) {
    FakeClock clock(utcAt("2025-03-12T14:37:00Z"));
    auto source = std::make_shared<FakeCompletedSource>("Plain Text");
    source->answer({makeTask(Model::plainText, "a", utcAt("2025-03-11T09:00:00Z"))});
    CompletedTasksManager manager([source] { return CompletedTasksManager::SourceList{source}; });
    manager.setCalendar(AnalyticsCalendar::forLocale(QLocale("en_US"), QTimeZone("UTC"), &clock));
    // The announcer is shared by the whole process, so entries left by other tests must go before
    // the count of one means anything.
    Announcer::shared().clearRecent();
    QFuture<void> done = manager.fetchCompletedTasks(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 5000));
    const auto recent = Announcer::shared().recent();
    ASSERT_EQ(recent.size(), 1);
    // The count is put into fixed wording, so one task still reads "1 completed tasks".
    EXPECT_EQ(recent[0].text, "Analytics data loaded successfully with 1 completed tasks.");
    EXPECT_EQ(recent[0].priority, Announcer::Priority::High);
}

TEST(CompletedTasksManagerSources, AsksTheFactorysEnabledSourcesInOrder) {
    MessageCapture::expectInTest(QStringLiteral("Failed to fetch completed tasks from Reminders: access denied"));
    FakeClock clock(utcAt("2025-03-12T14:37:00Z"));
    FakeCompletedSource omniFocus("OmniFocus"), reminders("Reminders"), plainText("Plain Text");
    omniFocus.answer({makeTask(Model::omniFocus, "of", utcAt("2025-03-11T09:00:00Z"))});
    reminders.failWith("access denied");
    plainText.answer({makeTask(Model::plainText, "pt", utcAt("2025-03-11T09:00:00Z"))});
    // The providers hand out raw pointers to local objects, so the factory must be reset before
    // this function returns.
    TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [&] { return &omniFocus; });
    TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [&] { return &reminders; });
    TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [&] { return &plainText; });
    UserDefaults::standard().setBool("isOmniFocusEnabled", true);
    UserDefaults::standard().setBool("isRemindersEnabled", true);
    UserDefaults::standard().setBool("isPlainTextEnabled", false);

    CompletedTasksManager manager;
    manager.setCalendar(AnalyticsCalendar::forLocale(QLocale("en_US"), QTimeZone("UTC"), &clock));
    manager.setAnnouncer([](const QString&) {});
    QFuture<void> done = manager.fetchCompletedTasks(20);
    // EXPECT is used where other tests have ASSERT: a failed ASSERT would return early and skip
    // the clean-up of settings and providers at the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 5000));
    EXPECT_EQ(omniFocus.calls, 1);
    EXPECT_EQ(reminders.calls, 1);
    // The plain-text source has a task ready, so it is the switched-off setting that keeps it from
    // being asked.
    EXPECT_EQ(plainText.calls, 0);
    EXPECT_EQ(idsOf(manager.completedTasks()), QStringList{"of"});
    EXPECT_FALSE(manager.errorMessage().has_value());

    for (const char* key : {"isOmniFocusEnabled", "isRemindersEnabled", "isPlainTextEnabled"})
        UserDefaults::standard().removeObject(key);
    TaskManagerFactory::resetForTesting();
}
