/*
 * Tests the reminders task manager against an in-memory store: which ids it claims, how it asks
 * for access, and how it fetches, maps, changes and creates reminders. The fixture installs a fake
 * clock, points the preferences at a temporary file and hands one store to the manager, so a test
 * sets up the store, calls the manager, then checks the returned future, the store or the log.
 * Work the manager puts off runs once the test runs the clock and processes events, while a read
 * ahead is waited for on the global thread pool. Tests that need a special store or one without
 * lists build their own store and manager under the same clock.
 */
#include "core/model/ReminderWorkItem.h"
#include "support/InMemoryReminderStore.h"
#include "core/sources/reminders/RemindersError.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "support/FakeClock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sources/SourceTestSupport.h"
#include "support/MessageCapture.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <functional>
#include <vector>

namespace {

// Holds one manager over one shared store with a single list, Work. The test keeps its own pointer
// to the store, so it can change or inspect reminders behind the manager's back, as another
// program would.
class RemindersManagerTest : public ::testing::Test {
protected:
    // The clock and the preferences are set before the manager is built, so nothing it does can
    // meet the real time or the user's own settings. The time is local noon on 15 January 2025,
    // and the look-back windows in the fetch tests are counted from it.
    void SetUp() override {
        m_clock.setNow(QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime).toUTC());
        m_clock.install();
        UserDefaults::resetStandard(m_prefs.path() + QStringLiteral("/prefs.json"));
        m_store = std::make_shared<InMemoryReminderStore>();
        m_manager = std::make_unique<RemindersTaskManager>(m_store);
        m_work = m_store->addList(QStringLiteral("Work"));
    }
    // Runs before the fixture's members are destroyed, so the preferences are reset while the
    // temporary folder they were pointed at still exists.
    void TearDown() override { UserDefaults::resetStandard(); }

    QDateTime now() const { return m_clock.now(); }

    // Builds a reminder in m_work without adding it to the store. The completed flag and the
    // completion date are set independently, so a caller that wants a reminder inside a look-back
    // window has to give both. A test that replaces m_store must renew m_work too, or the reminder
    // names a list of the old store.
    Reminder reminder(const QString& id, const QString& title, bool completed = false,
                      std::optional<QDateTime> completedAt = std::nullopt) {
        Reminder r;
        r.calendarItemIdentifier = id;
        r.title = title;
        r.calendar = m_work;
        r.isCompleted = completed;
        r.completionDate = completedAt;
        return r;
    }

    // Turns the outcome of a future into one comparable string, type/code:message, such as
    // "RemindersError/4:Failed to fetch reminders from the system.", or an empty string on
    // success. Only AppError is caught; another exception leaves this function and fails the test.
    template <typename T>
    static QString failureOf(QFuture<T> future) {
        waitFor(future);
        try {
            // The future has already finished here; this call is what rethrows the exception
            // stored in it.
            future.waitForFinished();
        } catch (const AppError& error) {
            return error.typeName() + QLatin1Char('/') + QString::number(error.code()) + QLatin1Char(':') +
                   error.message();
        }
        return {};
    }

    // Keeps the order of the tasks, so comparing the result with a list checks the order as well
    // as the contents.
    static QStringList ids(const WorkItemList& tasks) {
        QStringList out;
        for (const WorkItemPtr& task : tasks) out.append(task->id());
        return out;
    }

    // Members are destroyed in reverse order: the manager goes before the store, the preferences
    // folder and the clock it works with.
    FakeClock m_clock;
    QTemporaryDir m_prefs;
    std::shared_ptr<InMemoryReminderStore> m_store;
    std::unique_ptr<RemindersTaskManager> m_manager;
    ReminderList m_work;
};

}  // namespace

TEST_F(RemindersManagerTest, IdentityAnswers) {
    struct Case {
        const char* id;
        bool claimed;
    };
    // An id is claimed by the exact, case-sensitive prefix "reminder_" at its start, even with
    // nothing after it. "reminders_list_X", a project id, is refused because its ninth character
    // is an s where the prefix has the underscore.
    const Case cases[] = {{"reminder_", true},          {"reminder_ABC", true},    {"Reminder_ABC", false},
                          {"reminders_list_X", false}, {"plaintext-1", false},    {"task-1", false},
                          {"", false},                 {"xreminder_1", false}};
    for (const Case& c : cases) EXPECT_EQ(m_manager->canHandle(QString::fromLatin1(c.id)), c.claimed) << c.id;
    EXPECT_EQ(m_manager->taskManagerName(), QStringLiteral("Reminders"));

    // Nine lines mean eight line breaks and none at the end, since a trailing one would split off
    // a tenth, empty entry. The fifth line has to name the store's own location.
    const QStringList guidance = m_manager->getPermissionsGuidance().split(QLatin1Char('\n'));
    ASSERT_EQ(guidance.size(), 9);
    EXPECT_EQ(guidance[0], QStringLiteral("Brevant needs permission to access your Reminders."));
    EXPECT_TRUE(guidance[1].isEmpty());
    EXPECT_EQ(guidance[2], QStringLiteral("Please follow these steps to grant access:"));
    EXPECT_TRUE(guidance[4].contains(m_store->location()));
    EXPECT_TRUE(guidance[7].isEmpty());
    EXPECT_FALSE(m_manager->getPermissionsGuidance().endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(m_manager->getPermissionsGuidance().contains(QStringLiteral("System Settings")));
}

TEST_F(RemindersManagerTest, PermissionTable) {
    MessageCapture::expectInTest(QStringLiteral("Permission verification failed despite showing as granted"));
    struct Case {
        int status;
        bool result;
        const char* line;
    };
    // The answer follows from the status alone at the moment of the call. Full access gives true
    // even though the request is set to be refused, and that refusal only shows later, as the
    // verification message expected above. 99 stands for a status outside the known values.
    const Case cases[] = {
        {ReminderStore::fullAccess, true, "Full access to reminders granted"},
        {ReminderStore::writeOnly, false, "Only write access to reminders granted, need full access"},
        {ReminderStore::restricted, false, "Access to reminders denied or restricted"},
        {ReminderStore::denied, false, "Access to reminders denied or restricted"},
        {ReminderStore::notDetermined, false, "Reminders access not yet determined, will prompt for permission"},
        {99, false, "Unknown reminders authorization status"},
    };
    for (const Case& c : cases) {
        m_store->setAuthorizationStatus(c.status);
        m_store->setAccessRequestAnswer(false);
        LogCapture log;
        EXPECT_EQ(m_manager->checkPermissions(), c.result) << c.status;
        EXPECT_TRUE(log.contains(QLatin1String(c.line))) << c.status;
        // Finishes what this check put off before the next case changes the status; otherwise the
        // late work would run under another case's settings.
        m_clock.runAll();
        QCoreApplication::processEvents();
    }
}

TEST_F(RemindersManagerTest, UndecidedAccessAsksAndTheNextCheckSucceeds) {
    m_store->setAuthorizationStatus(ReminderStore::notDetermined);
    m_store->setAccessRequestAnswer(true);
    LogCapture log;
    EXPECT_FALSE(m_manager->checkPermissions());
    // The count stays at zero until the clock is run, which shows that the check returns false
    // without waiting for the user's answer.
    EXPECT_EQ(m_store->accessRequestCount(), 0);  // asked in the background, not inside the check
    m_clock.runAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_store->accessRequestCount(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Requested Reminders access: granted")));
    // The second check passes without the test touching the status again: the granted request
    // itself moved the store on from notDetermined.
    EXPECT_TRUE(m_manager->checkPermissions());
}

TEST_F(RemindersManagerTest, FullAccessThatDoesNotHoldAsksTheBoardToReload) {
    MessageCapture::expectInTest(QStringLiteral("Permission verification failed despite showing as granted"));
    m_store->setAuthorizationStatus(ReminderStore::fullAccess);
    m_store->setAccessRequestAnswer(false);
    // The observer writes into this local list by reference, so it is removed again before the
    // test ends.
    QVariantList posted;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("RefreshTasksRequested"), [&](const Notification& n) { posted.append(n.object); });
    // The check trusts the reported status and posts nothing yet. Only the later verification,
    // whose request is refused here, asks for the reload, and it does so once.
    EXPECT_TRUE(m_manager->checkPermissions());
    EXPECT_TRUE(posted.isEmpty());
    m_clock.runAll();
    QCoreApplication::processEvents();
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].toString(), QStringLiteral("RemindersTaskManager.permissionVerificationFailed"));
}

TEST_F(RemindersManagerTest, FetchReadsOpenRemindersAndThoseCompletedInTheWindow) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"retrievalDays\" holds"));
    m_store->addReminder(reminder(QStringLiteral("open"), QStringLiteral("Open")));
    // Calendar days back from noon on 15 January.
    const QDateTime local = now().toLocalTime();
    // The names tell on which side of a limit a reminder lies. With two days the limit is noon on
    // 13 January, so d2-in at 12:01 is read and d2-out at 11:59 is not; d3-in and d3-out do the
    // same around noon on 12 January.
    m_store->addReminder(reminder(QStringLiteral("d1"), QStringLiteral("1 day"), true, local.addDays(-1)));
    m_store->addReminder(reminder(QStringLiteral("d2-in"), QStringLiteral("2 days"), true, local.addDays(-2).addSecs(60)));
    m_store->addReminder(reminder(QStringLiteral("d2-out"), QStringLiteral("2 days+"), true, local.addDays(-2).addSecs(-60)));
    m_store->addReminder(reminder(QStringLiteral("d3-in"), QStringLiteral("3 days"), true, local.addDays(-3).addSecs(60)));
    m_store->addReminder(reminder(QStringLiteral("d3-out"), QStringLiteral("3 days+"), true, local.addDays(-3).addSecs(-60)));

    struct Case {
        QVariant stored;
        QStringList expected;
    };
    // No usable value means three days. 2.9 is cut to 2 and not rounded to 3, or d2-out and d3-in
    // would be there. Zero leaves only open reminders. The text "7" is not converted, since seven
    // days would bring in d3-out, so it gives the three-day result.
    const Case cases[] = {
        {QVariant(), {"reminder_open", "reminder_d1", "reminder_d2-in", "reminder_d2-out", "reminder_d3-in"}},
        {QVariant(2.9), {"reminder_open", "reminder_d1", "reminder_d2-in"}},
        {QVariant::fromValue(qint64(0)), {"reminder_open"}},
        {QVariant(QStringLiteral("7")), {"reminder_open", "reminder_d1", "reminder_d2-in", "reminder_d2-out", "reminder_d3-in"}},
    };
    for (const Case& c : cases) {
        UserDefaults::standard().setValue(QStringLiteral("retrievalDays"), c.stored);
        const WorkItemList tasks = awaitResult(m_manager->fetchTasks());
        EXPECT_EQ(ids(tasks), c.expected) << c.stored.toString().toStdString();
    }

    // The analysis look-back uses its own number of days.
    EXPECT_EQ(ids(awaitResult(m_manager->fetchCompletedTasks(1))), QStringList{QStringLiteral("reminder_d1")});
    // Open reminders are left out of the look-back. d1 lies exactly on the one-day limit and is
    // still read, so the limit itself is included; zero days gives an empty list and not an error.
    EXPECT_TRUE(awaitResult(m_manager->fetchCompletedTasks(0)).isEmpty());
}

TEST_F(RemindersManagerTest, FetchFailuresByAccessAndStore) {
    struct Case {
        int status;
        bool grant;
        QString failure;
    };
    const QString denied = QStringLiteral(
        "RemindersError/1:Access to Reminders was denied. Please grant access to the reminders folder in your file "
        "manager.");
    // Code 1 covers denied, restricted and a refused request, 2 is write-only access and 3 an
    // unknown status. The case that grants access must stay last, because the check after the loop
    // looks at the status it leaves behind.
    const Case cases[] = {
        {ReminderStore::writeOnly, false,
         QStringLiteral("RemindersError/2:Insufficient access to Reminders. Full access is required.")},
        {ReminderStore::denied, false, denied},
        {ReminderStore::restricted, false, denied},
        {ReminderStore::notDetermined, false, denied},
        {99, false, QStringLiteral("RemindersError/3:Unknown authorization status for Reminders access.")},
        {ReminderStore::notDetermined, true, QString()},
    };
    m_store->addReminder(reminder(QStringLiteral("a"), QStringLiteral("A")));
    for (const Case& c : cases) {
        m_store->setAuthorizationStatus(c.status);
        m_store->setAccessRequestAnswer(c.grant);
        EXPECT_EQ(failureOf(m_manager->fetchTasks()), c.failure) << c.status;
    }
    // The user granted access inside that last call, and it went on.
    EXPECT_EQ(m_store->authorizationStatus(), int(ReminderStore::fullAccess));

    // A failing request passes its own error on.
    m_store->setAuthorizationStatus(ReminderStore::notDetermined);
    // A request that fails is different from one that is refused: the store's own error type and
    // code come through, not RemindersError/1.
    m_store->setAccessRequestError(ReminderStoreError(ReminderStoreError::accessFailure, QStringLiteral("no disk")));
    EXPECT_EQ(failureOf(m_manager->fetchTasks()), QStringLiteral("ReminderStoreError/5:no disk"));

    m_store->setAuthorizationStatus(ReminderStore::fullAccess);
    // A store's read result is optional, and one that delivers nothing is a failure for both
    // fetches. An empty list, by contrast, is a valid answer.
    m_store->setFetchDeliversNothing(true);
    EXPECT_EQ(failureOf(m_manager->fetchTasks()),
              QStringLiteral("RemindersError/4:Failed to fetch reminders from the system."));
    EXPECT_EQ(failureOf(m_manager->fetchCompletedTasks(3)),
              QStringLiteral("RemindersError/4:Failed to fetch reminders from the system."));
}

namespace {
// Completes a reminder between the read of open reminders and the read of
// completed ones, as another program might.
class CompletingStore : public InMemoryReminderStore {
public:
    // The base class reads first, so the result handed back still shows the reminders as open, and
    // only then is each stored one completed. The completion date comes from the shared clock so
    // that it falls inside the window of the completed read that follows; with the real time it
    // could miss it.
    QFuture<std::optional<QList<Reminder>>> fetchIncompleteReminders(const QList<ReminderList>& lists) override {
        auto result = InMemoryReminderStore::fetchIncompleteReminders(lists);
        for (Reminder r : storedReminders()) {
            r.isCompleted = true;
            r.completionDate = Clock::shared().now();
            updateReminder(r);
        }
        return result;
    }
};
}  // namespace

TEST_F(RemindersManagerTest, AReminderCompletedBetweenTheTwoReadsComesOnceAsCompleted) {
    // The fixture's manager is bound to a plain store, so this test builds its own. The same
    // identifier turns up in both reads, and the completed version must win: keeping the open one
    // would show a finished reminder as still to do.
    auto store = std::make_shared<CompletingStore>();
    ReminderList list = store->addList(QStringLiteral("Inbox"));
    Reminder r;
    r.calendarItemIdentifier = QStringLiteral("racer");
    r.calendar = list;
    store->addReminder(r);
    RemindersTaskManager manager(store);
    const WorkItemList tasks = awaitResult(manager.fetchTasks());
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_TRUE(tasks[0]->isComplete());
}

TEST_F(RemindersManagerTest, MappingFallbacksAndRecurrence) {
    // Only the identifier, a null note and a priority are set. A missing title and list get
    // placeholder names, missing dates fall back to the clock's present time, and a null note
    // counts as no note.
    Reminder bare;
    bare.calendarItemIdentifier = QStringLiteral("bare");
    bare.notes = QString();
    bare.priority = 7;
    auto task = m_manager->createWorkItem(bare);
    EXPECT_EQ(task->id(), QStringLiteral("reminder_bare"));
    EXPECT_EQ(task->name(), QStringLiteral("Untitled Reminder"));
    EXPECT_FALSE(task->note());
    EXPECT_EQ(task->listName(), QStringLiteral("Unknown List"));
    ASSERT_TRUE(task->project());
    EXPECT_EQ(task->project()->id(), QStringLiteral("reminders_list_Unknown List"));
    EXPECT_EQ(task->creationDate(), now());
    EXPECT_EQ(task->modificationDate(), now());
    EXPECT_EQ(task->reminderPriority(), 7);
    EXPECT_EQ(task->reminderID(), QStringLiteral("bare"));
    EXPECT_FALSE(task->isRepeating());
    EXPECT_FALSE(task->isFlagged());
    EXPECT_FALSE(task->tag());

    // Here the title is set but holds a null string, unlike the reminder above, where it is not
    // set at all. Only the unset one becomes "Untitled Reminder".
    Reminder full = reminder(QStringLiteral("full"), QString());
    full.notes = QStringLiteral("Notes");
    // Only the first rule counts: weekly with interval 2 gives "Repeats every 2 weeks", and the
    // daily rule shows up just in the logged number of rules.
    full.recurrenceRules = {{Reminder::RecurrenceRule::weekly, 2}, {Reminder::RecurrenceRule::daily, 1}};
    // The second is left unset and reads as zero. The time zone is named, so 9:30 is taken as UTC
    // and not as local time.
    full.dueDateComponents = Reminder::DueComponents{2025, 2, 3, 9, 30, std::nullopt, QByteArray("UTC"), true};
    LogCapture log;
    task = m_manager->createWorkItem(full);
    EXPECT_EQ(task->name(), QString());  // an empty title stays empty
    EXPECT_EQ(task->note(), QStringLiteral("Notes"));
    EXPECT_EQ(task->project()->id(), QStringLiteral("reminders_list_Work"));
    EXPECT_EQ(task->project()->name(), QStringLiteral("Work"));
    EXPECT_EQ(task->dueDate(), QDateTime(QDate(2025, 2, 3), QTime(9, 30), Qt::UTC));
    EXPECT_TRUE(task->isRepeating());
    EXPECT_EQ(task->repeatFrequency(), RepeatFrequency::weekly);
    EXPECT_EQ(task->repeatInterval(), 2);
    EXPECT_EQ(task->repeatPattern(), QStringLiteral("Repeats every 2 weeks"));
    EXPECT_TRUE(log.contains(QStringLiteral("has recurrence rules: 2")));

    Reminder odd = reminder(QStringLiteral("odd"), QStringLiteral("Odd"));
    // Hourly has no repeat frequency of its own, so it becomes custom, and the pattern text leaves
    // out the interval of 3.
    odd.recurrenceRules = {{Reminder::RecurrenceRule::hourly, 3}};
    odd.dueDateComponents = Reminder::DueComponents{2025, 2, 3, 9, 30, std::nullopt, std::nullopt, false};
    task = m_manager->createWorkItem(odd);
    EXPECT_EQ(task->repeatFrequency(), RepeatFrequency::custom);
    EXPECT_EQ(task->repeatPattern(), QStringLiteral("Repeats with custom pattern"));
    EXPECT_FALSE(task->dueDate());  // components without a calendar
}

TEST_F(RemindersManagerTest, ChangesOfOneReminder) {
    MessageCapture::expectInTest(QStringLiteral("Cannot handle taskID"));
    MessageCapture::expectInTest(QStringLiteral("Flagging not supported for ReminderWorkItem - use priority system"));
    MessageCapture::expectInTest(QStringLiteral("Failed to save reminder name change: disk full"));
    m_store->addReminder(reminder(QStringLiteral("r1"), QStringLiteral("Old")));
    m_store->addReminder(reminder(QStringLiteral("reminder_x"), QStringLiteral("Tricky")));

    // Not ours: false without touching the store.
    const int before = m_store->reminderAccessCount();
    EXPECT_FALSE(awaitResult(m_manager->setTaskName(QStringLiteral("plaintext-1"), QStringLiteral("x"))));
    EXPECT_FALSE(awaitResult(m_manager->markTaskComplete(QStringLiteral("task-1"))));
    EXPECT_EQ(m_store->reminderAccessCount(), before);
    LogCapture log;
    // This id has the right prefix, so the store is searched, and a reminder that is not there
    // gives false and a log line, not an exception.
    EXPECT_FALSE(awaitResult(m_manager->markTaskComplete(QStringLiteral("reminder_gone"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not find reminder with ID: reminder_gone")));

    EXPECT_TRUE(awaitResult(m_manager->setTaskName(QStringLiteral("reminder_r1"), QStringLiteral("New"))));
    EXPECT_EQ(m_store->storedReminder(QStringLiteral("r1"))->title, QStringLiteral("New"));
    // Only the leading prefix is taken off the id.
    EXPECT_TRUE(awaitResult(m_manager->setTaskName(QStringLiteral("reminder_reminder_x"), QStringLiteral("Fine"))));
    EXPECT_EQ(m_store->storedReminder(QStringLiteral("reminder_x"))->title, QStringLiteral("Fine"));

    struct PriorityCase {
        int given;
        int stored;
    };
    // Priorities are limited to 0 to 9: 12 is stored as 9 and -3 as 0, while 5 stays. The log
    // names the stored value, not the given one, and is cleared each round so that an earlier line
    // cannot satisfy the check.
    for (const PriorityCase& c : {PriorityCase{12, 9}, PriorityCase{-3, 0}, PriorityCase{5, 5}}) {
        log.clear();
        EXPECT_TRUE(awaitResult(m_manager->setPriority(QStringLiteral("reminder_r1"), c.given)));
        EXPECT_EQ(m_store->storedReminder(QStringLiteral("r1"))->priority, c.stored);
        EXPECT_TRUE(log.contains(QStringLiteral("Successfully updated reminder priority to: %1").arg(c.stored)));
    }

    EXPECT_TRUE(awaitResult(m_manager->markTaskComplete(QStringLiteral("reminder_r1"))));
    EXPECT_TRUE(m_store->storedReminder(QStringLiteral("r1"))->isCompleted);
    EXPECT_EQ(m_store->storedReminder(QStringLiteral("r1"))->completionDate, now());
    // Reopening must clear the completion date as well as the flag, or the reminder would carry a
    // date that contradicts its state.
    EXPECT_TRUE(awaitResult(m_manager->markTaskIncomplete(QStringLiteral("reminder_r1"))));
    EXPECT_FALSE(m_store->storedReminder(QStringLiteral("r1"))->isCompleted);
    EXPECT_FALSE(m_store->storedReminder(QStringLiteral("r1"))->completionDate);
    // Compares the recorded commit flags with a list of the same length holding only true, so one
    // save made without committing fails the test, however many saves there were.
    EXPECT_EQ(m_store->reminderCommits(), QList<bool>(m_store->reminderCommits().size(), true));

    EXPECT_FALSE(awaitResult(m_manager->flagTask(QStringLiteral("reminder_r1"), true)));
    EXPECT_FALSE(awaitResult(m_manager->flagTask(QStringLiteral("reminder_r1"), false)));

    m_store->setSaveError(ReminderStoreError(ReminderStoreError::ioFailure, QStringLiteral("disk full")));
    // A failed save comes back wrapped as RemindersError/0 with the store's message at the end,
    // whereas a failed access request or a failed list save passes the store's error on unchanged.
    EXPECT_EQ(failureOf(m_manager->setTaskName(QStringLiteral("reminder_r1"), QStringLiteral("Lost"))),
              QStringLiteral("RemindersError/0:Failed to save changes to reminder: disk full"));
}

TEST_F(RemindersManagerTest, CreateTaskChoosesItsList) {
    ReminderList home = m_store->addList(QStringLiteral("Home"));
    ReminderList work2 = m_store->addList(QStringLiteral("Work"));
    (void)work2;
    // mid(9) drops the nine characters of "reminder_", since the store knows reminders by their
    // bare identifier.
    auto listOf = [&](const QString& taskId) {
        return m_store->storedReminder(taskId.mid(9))->calendar->title;
    };
    // The arguments stand in another order than in createTask, with the project first; the call
    // inside puts them back as note, due, defer, project, tags.
    auto create = [&](std::optional<QString> project, QStringList tags = {}, std::optional<QString> note = {},
                      std::optional<QDateTime> due = {}, std::optional<QDateTime> defer = {}) {
        return awaitResult(m_manager->createTask(QStringLiteral("Buy milk"), note, due, defer, project, tags));
    };

    // Exact title, first of two in store order.
    QString id = create(QStringLiteral("Work"));
    EXPECT_TRUE(id.startsWith(QStringLiteral("reminder_")));
    EXPECT_EQ(m_store->storedReminder(id.mid(9))->calendar->calendarIdentifier, m_work.calendarIdentifier);
    // Another letter case makes a list of its own.
    id = create(QStringLiteral("work"));
    EXPECT_EQ(listOf(id), QStringLiteral("work"));
    // Work, Home and the second Work were there, and "work" is the fourth. Matching without regard
    // to case would have left three.
    EXPECT_EQ(m_store->calendars().size(), 4);
    EXPECT_EQ(m_store->savedCalendars().last().sourceIdentifier, QStringLiteral("local"));

    // No project (or an empty one): the default list, else the first.
    m_store->setDefaultListIdentifier(home.calendarIdentifier);
    EXPECT_EQ(listOf(create(std::nullopt)), QStringLiteral("Home"));
    EXPECT_EQ(listOf(create(QString())), QStringLiteral("Home"));
    // With no default set, the first list in store order is taken, which is the fixture's Work.
    m_store->setDefaultListIdentifier(std::nullopt);
    EXPECT_EQ(listOf(create(std::nullopt)), QStringLiteral("Work"));

    // Tags go into the notes; seconds leave the due date; a defer date alone gives no dates.
    id = create(std::nullopt, {QStringLiteral("a"), QStringLiteral("b c")});
    // Tags are joined as they are, so "b c" keeps its space. When there is a note, a blank line
    // separates it from the tags; without tags the note is stored unchanged.
    EXPECT_EQ(m_store->storedReminder(id.mid(9))->notes, QStringLiteral("Tags: #a #b c"));
    id = create(std::nullopt, {QStringLiteral("a"), QStringLiteral("b c")}, QStringLiteral("Buy"));
    EXPECT_EQ(m_store->storedReminder(id.mid(9))->notes, QStringLiteral("Buy\n\nTags: #a #b c"));
    id = create(std::nullopt, {}, QStringLiteral("Just a note"));
    EXPECT_EQ(m_store->storedReminder(id.mid(9))->notes, QStringLiteral("Just a note"));
    // 17:45:33 is stored as 17:45 with the second unset, not zero, and without a time zone, so it
    // reads back as local time. The same moment is used further down as a defer date, which must
    // not turn into a due date.
    const QDateTime due(QDate(2025, 3, 4), QTime(17, 45, 33), Qt::LocalTime);
    id = create(std::nullopt, {}, std::nullopt, due);
    const auto components = m_store->storedReminder(id.mid(9))->dueDateComponents;
    ASSERT_TRUE(components);
    EXPECT_EQ(components->date(), QDateTime(QDate(2025, 3, 4), QTime(17, 45), Qt::LocalTime));
    EXPECT_FALSE(components->second);
    EXPECT_FALSE(components->timeZoneId);
    id = create(std::nullopt, {}, std::nullopt, std::nullopt, due);
    EXPECT_FALSE(m_store->storedReminder(id.mid(9))->dueDateComponents);
}

TEST_F(RemindersManagerTest, CreateTaskWithoutListsOrAccess) {
    auto store = std::make_shared<InMemoryReminderStore>();
    RemindersTaskManager manager(store);
    // There is no list and a new one cannot be saved, yet a task without a project is still
    // created, in a list titled Reminders. A named project is stricter: the refusal ends the
    // creation.
    store->setCalendarSaveError(ReminderStoreError(ReminderStoreError::ioFailure, QStringLiteral("refused")));
    const QString id = awaitResult(manager.createTask(QStringLiteral("x"), {}, {}, {}, {}, {}));
    ASSERT_TRUE(store->storedReminder(id.mid(9)));
    EXPECT_EQ(store->storedReminder(id.mid(9))->calendar->title, QStringLiteral("Reminders"));

    // A new list for a project that cannot be saved ends the creation with the store's error.
    EXPECT_EQ(failureOf(manager.createTask(QStringLiteral("y"), {}, {}, {}, QStringLiteral("Garden"), {})),
              QStringLiteral("ReminderStoreError/1:refused"));

    store->setAuthorizationStatus(ReminderStore::notDetermined);
    store->setAccessRequestAnswer(false);
    EXPECT_EQ(failureOf(manager.createTask(QStringLiteral("z"), {}, {}, {}, {}, {})).section(QLatin1Char(':'), 0, 0),
              QStringLiteral("RemindersError/1"));
    store->setAccessRequestAnswer(true);
    store->setCalendarSaveError(std::nullopt);
    EXPECT_FALSE(awaitResult(manager.createTask(QStringLiteral("z"), {}, {}, {}, {}, {})).isEmpty());
}

TEST_F(RemindersManagerTest, AvailableProjectsAreWritableListsSortedByName) {
    auto store = std::make_shared<InMemoryReminderStore>();
    RemindersTaskManager manager(store);
    // The lists are added as b, A, a so that the sorted result, A, a, b, differs from store order.
    // The read-only list is left out, which is why three of four remain.
    const ReminderList b = store->addList(QStringLiteral("b"));
    const ReminderList upperA = store->addList(QStringLiteral("A"));
    store->addList(QStringLiteral("Read only"), false);
    const ReminderList lowerA = store->addList(QStringLiteral("a"));
    const QList<ProjectInfo> projects = awaitResult(manager.fetchAvailableProjects());
    ASSERT_EQ(projects.size(), 3);
    EXPECT_EQ(projects[0], (ProjectInfo{QStringLiteral("reminders_list_") + upperA.calendarIdentifier, QStringLiteral("A"), true}));
    EXPECT_EQ(projects[1].name, QStringLiteral("a"));
    EXPECT_EQ(projects[1].id, QStringLiteral("reminders_list_") + lowerA.calendarIdentifier);
    EXPECT_EQ(projects[2].id, QStringLiteral("reminders_list_") + b.calendarIdentifier);
    EXPECT_TRUE(awaitResult(manager.fetchAvailableTags()).isEmpty());

    store->setAuthorizationStatus(ReminderStore::writeOnly);
    EXPECT_EQ(failureOf(manager.fetchAvailableProjects()).section(QLatin1Char(':'), 0, 0), QStringLiteral("RemindersError/2"));
}

TEST_F(RemindersManagerTest, AReadAheadServesTheNextFetchUnlessTheSourceChangedTheStoreSince) {
    // Sorted because these checks are about which tasks come back, not in which order.
    const auto names = [](const WorkItemList& tasks) {
        QStringList out;
        for (const WorkItemPtr& task : tasks) out.append(task->name());
        out.sort();
        return out;
    };
    // What happens after the read ahead is in, and what the next two
    // fetches hand back: a change made through the source is in both; one
    // made elsewhere is in the second, which reads anew.
    struct Case {
        // The changes return void because ASSERT macros need that. A failed one only leaves the
        // lambda, and the round goes on to its fetches.
        const char* what;
        std::function<void()> change;
        QStringList first;
        QStringList second;
    };
    // The lambdas capture the fixture and not a store, so although they are built before the loop,
    // each acts on the store and list of its own round. Adding straight to the store goes past the
    // manager, which therefore cannot know that its read ahead is out of date.
    const std::vector<Case> cases = {
        {"nothing", [] {}, {"Draft"}, {"Draft"}},
        {"renamed through the source",
         [this] { ASSERT_TRUE(awaitResult(m_manager->setTaskName(QStringLiteral("reminder_r1"), QStringLiteral("Renamed")))); },
         {"Renamed"}, {"Renamed"}},
        {"created through the source",
         [this] {
             ASSERT_FALSE(awaitResult(m_manager->createTask(QStringLiteral("Created"), std::nullopt, std::nullopt,
                                                            std::nullopt, QStringLiteral("Work"), {}))
                              .isEmpty());
         },
         {"Created", "Draft"}, {"Created", "Draft"}},
        {"added by another program", [this] { m_store->addReminder(reminder(QStringLiteral("r2"), QStringLiteral("Elsewhere"))); },
         {"Draft"}, {"Draft", "Elsewhere"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each round keeps reminders from one case out of the next; the list is
        // renewed with it because reminder() files into m_work.
        m_store = std::make_shared<InMemoryReminderStore>();
        m_work = m_store->addList(QStringLiteral("Work"));
        m_manager->setEventStoreForTesting(m_store);
        m_store->addReminder(reminder(QStringLiteral("r1"), QStringLiteral("Draft")));
        m_manager->readAhead();
        // Without this wait the change could land before the read ahead, which would then include
        // it, and the case of another program's reminder would depend on timing.
        QThreadPool::globalInstance()->waitForDone();  // the read ahead is in
        c.change();
        EXPECT_EQ(names(awaitResult(m_manager->fetchTasks())), c.first);
        EXPECT_EQ(names(awaitResult(m_manager->fetchTasks())), c.second);
    }

    // Without full access nothing is read ahead, and the fetch fails as before.
    m_store->setAuthorizationStatus(ReminderStore::denied);
    m_manager->readAhead();
    EXPECT_FALSE(failureOf(m_manager->fetchTasks()).isEmpty());
}
