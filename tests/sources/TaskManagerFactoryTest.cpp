/*
 * Checks which task sources the factory enables for which stored flags, what a switch of sources
 * sets off, and when the onboarding guide is shown. The fixture's tests put fake sources and
 * lambdas over its own fields behind the factory, so a test sets a field or a flag and reads the
 * effect from counters and lists. Announcements and loads wait on the fake clock, and loads need
 * the Qt event loop as well, so tests run both by hand between checks. The factory, preferences
 * and notification center are shared by the whole process and are therefore put back after use.
 * The last test repeats the switches on a real database file.
 */
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskRepository.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sources/FakeTaskSource.h"
#include "sources/SourceTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The overrides given to the factory capture this fixture, so they may not outlive it; TearDown()
// ends them while the fields still exist.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock goes in before anything is scheduled, so delayed posts wait for runDue() or
        // advance() rather than for real time.
        m_clock.install();
        // Flags go to a file in this test's own temporary directory, so none carry over from
        // another test.
        UserDefaults::resetStandard(m_prefs.path() + QStringLiteral("/prefs.json"));
        // The reset comes before the overrides below, so that they are what the test runs with.
        TaskManagerFactory::resetForTesting();
        TaskManagerFactory::setManagerProvider(TaskManagerType::omniFocus, [this] { return &m_omniFocus; });
        TaskManagerFactory::setManagerProvider(TaskManagerType::reminders, [this] { return &m_reminders; });
        TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &m_plainText; });
        TaskManagerFactory::Storage storage;
        // Only notes which source was to be cleaned, in call order; no position is deleted.
        storage.deletePositions = [this](TaskManagerType type) { m_cleaned.append(type); };
        // The lambdas read the fields when called, so a test can change an answer after SetUp()
        // has run.
        storage.plainTextTaskCount = [this] { return m_storedTasks; };
        storage.hasAnyTaskPositions = [this] { return m_anyPositions; };
        storage.databaseExistedBeforeThisStart = [this] { return m_existed; };
        TaskManagerFactory::setStorage(storage);
    }
    void TearDown() override {
        TaskManagerFactory::resetForTesting();
        UserDefaults::resetStandard();
    }

    // Gives a braced list the type that enabledManagers() is compared with and turns the fake
    // sources into protocol pointers. EXPECT_EQ is a macro and a template underneath, and could
    // not take the bare braces.
    QList<TaskManagerProtocol*> expect(std::initializer_list<TaskManagerProtocol*> list) { return list; }

    FakeClock m_clock;
    QTemporaryDir m_prefs;
    FakeTaskSource m_omniFocus{QStringLiteral("OmniFocus"), 1};
    FakeTaskSource m_reminders{QStringLiteral("Reminders"), 1};
    FakeTaskSource m_plainText{QStringLiteral("Plain Text"), 1};
    QList<TaskManagerType> m_cleaned;
    // By default the database is an old one with an empty board.
    bool m_existed = true;
    int m_storedTasks = 0;
    bool m_anyPositions = false;
};

}  // namespace

TEST_F(FactoryTest, DefaultsAndStoredFlags) {
    // Both messages belong to the wrongly typed values stored further down, not to the first
    // checks, where nothing is stored yet.
    MessageCapture::expectInTest(QStringLiteral("Preference \"isOmniFocusEnabled\" holds"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"isPlainTextEnabled\" holds \"false\" (a text) where a"));
    // The three flags stand for OmniFocus, Reminders and plain text, in that order. With nothing
    // stored only plain text is on.
    EXPECT_EQ(TaskManagerFactory::getTaskSourceConfiguration(), (TaskSourceConfiguration{false, false, true}));
    EXPECT_EQ(TaskManagerFactory::enabledManagers(), expect({&m_plainText}));

    // A flag stored as something else than a Boolean counts as absent.
    UserDefaults::standard().setValue(QStringLiteral("isPlainTextEnabled"), QStringLiteral("false"));
    // Both stored values would change the result if they were converted: the number 1 would switch
    // OmniFocus on and the text "false" would switch plain text off, giving {true, false, false}.
    // The defaults hold instead.
    UserDefaults::standard().setValue(QStringLiteral("isOmniFocusEnabled"), QVariant::fromValue(qint64(1)));
    EXPECT_EQ(TaskManagerFactory::getTaskSourceConfiguration(), (TaskSourceConfiguration{false, false, true}));

    // The order is fixed whatever order the flags were switched on in.
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), true);
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    EXPECT_EQ(TaskManagerFactory::enabledManagers(), expect({&m_omniFocus, &m_reminders, &m_plainText}));

    // Every source off: plain text, never the automation source.
    for (const char* key : {"isPlainTextEnabled", "isRemindersEnabled", "isOmniFocusEnabled"})
        UserDefaults::standard().setBool(QLatin1String(key), false);
    // The plain-text flag itself is false here; the manager comes from the fallback, not from the
    // flag.
    EXPECT_EQ(TaskManagerFactory::enabledManagers(), expect({&m_plainText}));
}

TEST_F(FactoryTest, SwitchingSourcesOffCleansUpOnlyTheirPositions) {
    QList<TaskSourceConfiguration> announced;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("TaskSourceConfigurationChanged"),
        [&](const Notification& n) { announced.append(n.object.value<TaskSourceConfiguration>()); });

    // Starting from the default {false, false, true}, this only adds Reminders. No source goes
    // from on to off, so nothing is cleaned.
    TaskManagerFactory::setTaskSourceConfiguration({false, true, true});
    EXPECT_TRUE(announced.isEmpty());  // announced after the call has returned
    m_clock.runDue();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0], (TaskSourceConfiguration{false, true, true}));
    EXPECT_TRUE(m_cleaned.isEmpty());

    TaskManagerFactory::setTaskSourceConfiguration({false, false, false});
    // Two sources go off in this call, Reminders and plain text, but only the Reminders positions
    // are cleaned. The cleaning is asked for within the call, before the clock has run.
    EXPECT_EQ(m_cleaned, QList<TaskManagerType>{TaskManagerType::reminders});
    // The flag is stored as given, although the list of enabled managers would fall back to plain
    // text.
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("isPlainTextEnabled")), false);

    // The same configuration again: stored and announced, nothing cleaned.
    m_cleaned.clear();
    TaskManagerFactory::setTaskSourceConfiguration({false, false, false});
    m_clock.runDue();
    EXPECT_TRUE(m_cleaned.isEmpty());
    // The second call's announcement was still waiting on the clock, so this one runDue() delivers
    // the second and the third: 1 + 2 = 3.
    EXPECT_EQ(announced.size(), 3);
    // The observer writes to a local list through a reference, so it has to go before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FactoryTest, SwitchingOmniFocusOnLoadsAtOnce) {
    int completePosts = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("TaskLoadingComplete"), [&](const Notification&) { ++completePosts; });

    TaskManagerFactory::setTaskSourceConfiguration({true, false, true});
    EXPECT_EQ(m_omniFocus.fetchCalls, 0);
    // The clock releases the scheduled work and the event loop then carries the load through;
    // before that the call has fetched nothing.
    m_clock.runDue();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_omniFocus.fetchCalls, 1);
    // Plain text is loaded along with OmniFocus, but by its reload, so that is the counter that
    // moves.
    EXPECT_EQ(m_plainText.reloadCalls, 1);
    EXPECT_EQ(completePosts, 1);  // the factory's own post
    // The repository posts its own completion 100 ms after the load has ended, hence a second post
    // for a single load.
    m_clock.advance(100);
    EXPECT_EQ(completePosts, 2);  // and the repository's

    // Switching it off starts no load and cleans its positions.
    TaskManagerFactory::setTaskSourceConfiguration({false, false, true});
    // A thousand milliseconds are well past that delay, so a load started by the switch would show
    // in the counter.
    m_clock.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_omniFocus.fetchCalls, 1);
    EXPECT_EQ(m_cleaned, QList<TaskManagerType>{TaskManagerType::omniFocus});
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FactoryTest, TheGuideShowsUntilFinishedOrForANewDatabase) {
    struct Case {
        bool completed;
        int tasks;
        bool positions;
        bool existed;  // the board database was there before this start
        bool show;
    };
    // The guide shows when it was not finished or when the database is new; tasks and positions do
    // not decide. The second and fifth rows differ only in whether the database existed, and only
    // the fifth shows the guide.
    const Case cases[] = {
        {true, 1, false, true, false},  {true, 0, false, true, false}, {true, 0, true, true, false},
        {false, 3, true, true, true},   {true, 0, false, false, true}, {false, 0, false, false, true},
    };
    for (const Case& c : cases) {
        UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), c.completed);
        m_storedTasks = c.tasks;
        m_anyPositions = c.positions;
        m_existed = c.existed;
        // This follows the stored flag alone. In the fifth row it is false while the guide is
        // still shown.
        EXPECT_EQ(TaskManagerFactory::isFirstRun(), !c.completed);
        EXPECT_EQ(TaskManagerFactory::shouldShowOnboardingMainActor(), c.show);
    }
    // An absent flag counts as a guide not yet finished.
    UserDefaults::standard().removeObject(QStringLiteral("brevant_first_run_completed"));
    EXPECT_TRUE(TaskManagerFactory::isFirstRun());
}

TEST_F(FactoryTest, RepositoryFallsBackToPlainText) {
    // The repository is created while plain text has no manager. A null from the provider is not
    // counted as a source, so the list starts out empty.
    TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [] { return nullptr; });
    TaskRepository repository;
    EXPECT_FALSE(repository.hasTaskManagers());
    EXPECT_EQ(repository.taskManagersDescription(), QString());
    TaskManagerFactory::setManagerProvider(TaskManagerType::plainText, [this] { return &m_plainText; });
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    // With an empty list this switches the stored flag back on, takes the manager in and returns
    // true. With a source already present it changes nothing and returns false.
    EXPECT_TRUE(repository.enablePlainTextAsFallback());
    EXPECT_EQ(repository.taskManagers(), expect({&m_plainText}));
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("isPlainTextEnabled")), true);
    EXPECT_FALSE(repository.enablePlainTextAsFallback());  // already has one

    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
    // The flag was written directly, without setTaskSourceConfiguration(), so the repository is
    // told to read the sources again. The description follows the factory's fixed order.
    repository.refreshTaskManagers();
    EXPECT_EQ(repository.taskManagersDescription(), QStringLiteral("OmniFocus, Plain Text"));
}

#include "core/model/Column.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/services/NotificationNames.h"
#include "core/sources/PlainTextTaskManager.h"
#include "support/MessageCapture.h"

// Runs without the fixture, so the factory's default storage and managers are at work on a
// database file in a temporary directory.
TEST(FactoryOnDatabase, CleanUpUsesExactPrefixesAndTheGuideFollowsTheDatabase) {
    MessageCapture::expectInTest(QStringLiteral("Position not found for task"));
    FakeClock clock;
    clock.install();
    QTemporaryDir dir;
    UserDefaults::resetStandard(dir.path() + QStringLiteral("/prefs.json"));
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dir.path() + QStringLiteral("/board.sqlite")));
    TaskManagerFactory::resetForTesting();
    // Asks for the shared manager at every use, because the test replaces it below; a reference
    // taken once would still name the first one.
    const auto db = [] () -> PersistenceManager& { return PersistenceManager::shared(); };
    const QUuid column = Column::defaultColumns().first().id;

    // A database this start made brings the guide back, even when finished.
    UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), true);
    EXPECT_TRUE(TaskManagerFactory::hasEmptyDatabase());
    EXPECT_TRUE(TaskManagerFactory::shouldShowOnboardingMainActor());

    // The ids separate an exact prefix from near misses. "Reminder_2" differs in case and
    // "reminderX3" has another character in place of the underscore; an SQL LIKE pattern would
    // match both, since it ignores ASCII case and reads the underscore as any character.
    for (const char* id : {"reminder_1", "Reminder_2", "reminderX3", "plaintext-4", "task-5", "OFTASK6"})
        ASSERT_TRUE(db().positionService().saveTaskPosition(QString::fromLatin1(id), column, 0, std::nullopt));
    EXPECT_FALSE(TaskManagerFactory::hasEmptyDatabase());

    // The next start finds the database: a finished guide stays away even
    // with the board empty again; an unfinished one returns.
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dir.path() + QStringLiteral("/board.sqlite")));
    // Emptying the board through the second manager leaves the file in place, which is what tells
    // an emptied board from a new one.
    for (const char* id : {"reminder_1", "Reminder_2", "reminderX3", "plaintext-4", "task-5", "OFTASK6"})
        ASSERT_TRUE(PersistenceManager::shared().deleteTaskPosition(QString::fromLatin1(id)));
    EXPECT_TRUE(TaskManagerFactory::hasEmptyDatabase());
    EXPECT_FALSE(TaskManagerFactory::shouldShowOnboardingMainActor());
    UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), false);
    EXPECT_TRUE(TaskManagerFactory::shouldShowOnboardingMainActor());
    UserDefaults::standard().setBool(QStringLiteral("brevant_first_run_completed"), true);
    for (const char* id : {"reminder_1", "Reminder_2", "reminderX3", "plaintext-4", "task-5", "OFTASK6"})
        ASSERT_TRUE(PersistenceManager::shared().saveTaskPosition(QString::fromLatin1(id), column, 0, std::nullopt));

    // Sorted, so the order of the rows does not matter. Capitals sort before small letters, which
    // is why the expected lists begin with "OFTASK6".
    auto storedIds = [&db] {
        QStringList ids;
        for (const auto& p : db().positionService().loadAllPositions().value()) ids.append(p.id);
        ids.sort();
        return ids;
    };
    // The deletions run on the database executor after the call returned.
    auto settlesTo = [&](const QStringList& expected) {
        // Polls for up to five seconds and returns the rows last read, so a timeout shows in the
        // comparison as the ids that are really there.
        QDeadlineTimer deadline(5000);
        while (storedIds() != expected && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return storedIds();
    };
    // Reminders and OmniFocus are switched on first because cleaning follows only a change from on
    // to off.
    TaskManagerFactory::setTaskSourceConfiguration({true, true, true});
    TaskManagerFactory::setTaskSourceConfiguration({true, false, true});
    // Only "reminder_1" is gone.
    const QStringList afterReminders{"OFTASK6", "Reminder_2", "plaintext-4", "reminderX3", "task-5"};
    EXPECT_EQ(settlesTo(afterReminders), afterReminders);
    TaskManagerFactory::setTaskSourceConfiguration({false, false, false});
    // Switching OmniFocus off also takes the two near misses, which do not count as reminders. The
    // plain-text ids stay, though that source goes off in the same call.
    const QStringList afterOmniFocus{"plaintext-4", "task-5"};
    EXPECT_EQ(settlesTo(afterOmniFocus), afterOmniFocus);

    // The default managers: plain text is the fallback of every source off.
    const QList<TaskManagerProtocol*> managers = TaskManagerFactory::enabledManagers();
    ASSERT_EQ(managers.size(), 1);
    EXPECT_EQ(managers[0], &PlainTextTaskManager::shared());
    int completions = 0;
    const NotificationCenter::Token told = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::taskLoadingComplete, [&completions](const Notification&) { ++completions; });
    // Releases what the three switches above left waiting on the fake clock; the observer is
    // already in place to hear the completion.
    clock.runAll();
    // Switching OmniFocus on started a load of every source; it ends here,
    // with the switch's own telling of its end, before the database it reads
    // is closed and before a later test could hear it.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return TaskRepository::shared().loadingState() != TaskRepositoryLoadingState::loading(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&completions] { return completions > 0; }, 30000));
    // Runs out posts the finished load has scheduled since, while the observer and the counter it
    // refers to still exist.
    clock.runAll();
    NotificationCenter::defaultCenter().removeObserver(told);

    // These resets come before the temporary directory is removed at the end of the scope, so the
    // database is let go before its file disappears.
    TaskManagerFactory::resetForTesting();
    PersistenceManager::resetShared();
    UserDefaults::resetStandard();
}
