/*
 * Checks the rules that the four task models share and the points where they differ: change
 * signals, identity, lead time, age, due and status rules, links, saving and thread ownership.
 * Many shared rules run over makeEveryKind, which builds one task of each model from the same
 * spec; rules of a single model use its own builder. Times are mostly written relative to now(),
 * the clock pinned by the fixture, so the limits can be tested to the second.
 */
#include "ModelTestSupport.h"

#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

using TaskModels = ModelTest;

namespace {
constexpr qint64 day = 86400;
}

TEST_F(TaskModels, ModificationDateDefaultsToConstructionTime) {
    const QDateTime given = now().addDays(-3);
    // With nothing named in the spec the creation date is the pinned time too, which is also the
    // value the OmniFocus builder passes as modification date.
    for (const WorkItemPtr& task : makeEveryKind({}))
        EXPECT_EQ(task->modificationDate(), now()) << task->metaObject()->className();
    for (const WorkItemPtr& task : makeEveryKind({.modificationDate = given}))
        EXPECT_EQ(task->modificationDate(), given) << task->metaObject()->className();
}

TEST_F(TaskModels, NewTasksDoNotRepeat) {
    for (const WorkItemPtr& task : makeEveryKind({.isComplete = true, .isBlocked = true})) {
        EXPECT_FALSE(task->isRepeating());
        EXPECT_EQ(task->repeatPattern(), std::nullopt);
        EXPECT_EQ(task->repeatFrequency(), std::nullopt);
        EXPECT_EQ(task->repeatInterval(), std::nullopt);
    }
}

TEST_F(TaskModels, WritesNotifyOneFieldAtATime) {
    const auto task = makePlainText({});
    QSignalSpy nameSpy(task.get(), &WorkItem::nameChanged);
    QSignalSpy flagSpy(task.get(), &WorkItem::isFlaggedChanged);
    QSignalSpy hashtagSpy(task.get(), &PlainTextWorkItem::hashtagsChanged);
    // Each write sends the field's own signal and the general fieldChanged, which carries the
    // field. Two name writes and one hashtag write make three general signals, in the order of the
    // writes.
    QSignalSpy fieldSpy(task.get(), &WorkItem::fieldChanged);

    task->setName(QStringLiteral("Renamed"));
    task->setHashtags({QStringLiteral("home")});
    task->setName(QStringLiteral("Renamed"));  // a write is a change even when the value is the same

    EXPECT_EQ(nameSpy.count(), 2);
    EXPECT_EQ(flagSpy.count(), 0);
    EXPECT_EQ(hashtagSpy.count(), 1);
    ASSERT_EQ(fieldSpy.count(), 3);
    EXPECT_EQ(fieldSpy[0][0].value<WorkItem::Field>(), WorkItem::Field::name);
    EXPECT_EQ(fieldSpy[1][0].value<WorkItem::Field>(), WorkItem::Field::hashtags);
    EXPECT_EQ(task->name(), "Renamed");
    EXPECT_EQ(task->modificationDate(), now());  // no write touches another field
}

// The relay tells of writes on followed tasks only, once per write, with the
// task and its id, until every follower has let the task go.
TEST_F(TaskModels, RelayTellsOfWritesOnFollowedTasksOnly) {
    const auto followed = makePlainText({});
    const auto other = makePlainText({});
    // The relay is shared by tasks, so the spy could also hear the second task; that one is never
    // followed, and its write must not appear.
    QSignalSpy relay(&WorkItem::fieldRelay(), &WorkItemFieldRelay::fieldChanged);
    // Follows are counted: two calls need two unfollows, yet a write is still relayed once.
    followed->follow();
    followed->follow();
    followed->setName(QStringLiteral("Renamed"));
    other->setName(QStringLiteral("Unheard"));
    ASSERT_EQ(relay.count(), 1);
    EXPECT_EQ(relay[0][0].value<WorkItem*>(), followed.get());
    EXPECT_EQ(relay[0][1].toString(), followed->id());

    followed->unfollow();
    followed->setIsFlagged(true);
    EXPECT_EQ(relay.count(), 2);  // one follower is left
    followed->unfollow();
    followed->setIsFlagged(false);
    EXPECT_EQ(relay.count(), 2);
}

TEST_F(TaskModels, RecurrenceIsFourSeparateNotifications) {
    const auto reminder = makeReminder({});
    const auto omniFocus = makeOmniFocus({});
    // The loop works through the common base, but setRecurrenceInfo is called on the concrete
    // type, so the pointer is compared to tell which of the two it is.
    for (StoredWorkItem* task : std::initializer_list<StoredWorkItem*>{reminder.get(), omniFocus.get()}) {
        QSignalSpy fields(task, &WorkItem::fieldChanged);
        QSignalSpy repeating(task, &WorkItem::isRepeatingChanged);
        QSignalSpy frequency(task, &WorkItem::repeatFrequencyChanged);
        QSignalSpy interval(task, &WorkItem::repeatIntervalChanged);
        QSignalSpy pattern(task, &WorkItem::repeatPatternChanged);
        if (task == reminder.get())
            reminder->setRecurrenceInfo(RepeatFrequency::weekly, 2, QStringLiteral("Repeats every 2 weeks"));
        else
            omniFocus->setRecurrenceInfo(RepeatFrequency::weekly, 2, QStringLiteral("Repeats every 2 weeks"));
        // One call sends four signals in a fixed order, and the order is checked as well as the
        // number.
        ASSERT_EQ(fields.count(), 4);
        EXPECT_EQ(fields[0][0].value<WorkItem::Field>(), WorkItem::Field::isRepeating);
        EXPECT_EQ(fields[1][0].value<WorkItem::Field>(), WorkItem::Field::repeatFrequency);
        EXPECT_EQ(fields[2][0].value<WorkItem::Field>(), WorkItem::Field::repeatInterval);
        EXPECT_EQ(fields[3][0].value<WorkItem::Field>(), WorkItem::Field::repeatPattern);
        EXPECT_EQ(repeating.count() + frequency.count() + interval.count() + pattern.count(), 4);
        EXPECT_TRUE(task->isRepeating());
        EXPECT_EQ(task->repeatFrequency(), RepeatFrequency::weekly);
        EXPECT_EQ(task->repeatInterval(), 2);
        EXPECT_EQ(task->repeatPattern(), QStringLiteral("Repeats every 2 weeks"));
    }
}

TEST_F(TaskModels, EqualityAndHashFollowIdBlockAndReason) {
    struct Case {
        TaskSpec other;
        bool equal;
    };
    const TaskSpec base{.id = QStringLiteral("x"), .name = QStringLiteral("A"), .isBlocked = true,
                        .blockReason = QStringLiteral("waiting")};
    // Each unequal case changes one thing from base: the id, the blocked flag, the reason, or the
    // presence of a reason. The equal case changes the name and completion, which are not part of
    // the identity.
    const Case cases[] = {
        {{.id = QStringLiteral("x"), .name = QStringLiteral("B"), .isComplete = true, .isBlocked = true,
          .blockReason = QStringLiteral("waiting")},
         true},
        {{.id = QStringLiteral("y"), .name = QStringLiteral("A"), .isBlocked = true,
          .blockReason = QStringLiteral("waiting")},
         false},
        {{.id = QStringLiteral("x"), .name = QStringLiteral("A"), .isBlocked = false,
          .blockReason = QStringLiteral("waiting")},
         false},
        {{.id = QStringLiteral("x"), .name = QStringLiteral("A"), .isBlocked = true,
          .blockReason = QStringLiteral("other")},
         false},
        {{.id = QStringLiteral("x"), .name = QStringLiteral("A"), .isBlocked = true, .blockReason = std::nullopt},
         false},
    };
    for (const Case& c : cases) {
        const QList<WorkItemPtr> left = makeEveryKind(base);
        const QList<WorkItemPtr> right = makeEveryKind(c.other);
        for (int i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i]->hasSameIdentity(*right[i]), c.equal) << c.other.id.toStdString();
            // Equal tasks must hash alike for the same seed. Unequal ones are not compared,
            // because hashes may collide.
            if (c.equal) {
                EXPECT_EQ(left[i]->identityHash(7), right[i]->identityHash(7));
            }
        }
    }
    // An absent reason and an empty one differ, in equality and in the hash.
    const auto absent = makeBase({.isBlocked = true});
    const auto empty = makeBase({.isBlocked = true, .blockReason = QString()});
    EXPECT_FALSE(*absent == *empty);
    EXPECT_NE(qHash(*absent), qHash(*empty));

    // Concrete classes compare with == and work as hash keys.
    const auto a = makeReminder({.id = QStringLiteral("reminder_1")}, 1, QStringLiteral("One"));
    const auto b = makeReminder({.id = QStringLiteral("reminder_1"), .name = QStringLiteral("Other")}, 9,
                                QStringLiteral("Two"));
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    // Identity follows a writable field, so a task used as a hash key must not have its block
    // reason changed while it is in the container: its hash would no longer match its place.
    a->setBlockReason(QStringLiteral("now blocked"));
    EXPECT_FALSE(*a == *b);
}

TEST_F(TaskModels, ProjectsAndTagsAreEqualById) {
    const Project p1(QStringLiteral("p"), QStringLiteral("Home"), QStringLiteral("folder"));
    const Project p2(QStringLiteral("p"), QStringLiteral("Work"), std::nullopt);
    const Project p3(QStringLiteral("q"), QStringLiteral("Home"), QStringLiteral("folder"));
    EXPECT_TRUE(p1 == p2);
    EXPECT_EQ(qHash(p1), qHash(p2));
    EXPECT_FALSE(p1 == p3);
    EXPECT_EQ(p2.folderID(), std::nullopt);
    const Tag t1(QStringLiteral("t"), QStringLiteral("home"));
    const Tag t2(QStringLiteral("t"), QStringLiteral("Home"));
    EXPECT_TRUE(t1 == t2);
    EXPECT_FALSE(t1 == Tag(QStringLiteral("u"), QStringLiteral("home")));
}

TEST_F(TaskModels, ProjectAndTagNamesThroughTheInterface) {
    const auto bare = makeBase({});
    EXPECT_EQ(bare->projectName(), std::nullopt);
    EXPECT_EQ(bare->projectID(), std::nullopt);
    EXPECT_EQ(bare->tagName(), std::nullopt);
    EXPECT_EQ(bare->tagID(), std::nullopt);
    const auto task = makeBase({.project = std::make_shared<Project>("p1", "", std::nullopt),
                                .tag = std::make_shared<Tag>("t1", "errand")});
    // An empty name is still a name: it comes through as empty text, not as nullopt.
    EXPECT_EQ(task->projectName(), QString(""));
    EXPECT_EQ(task->projectID(), QStringLiteral("p1"));
    EXPECT_EQ(task->tagName(), QStringLiteral("errand"));
    EXPECT_EQ(task->tagID(), QStringLiteral("t1"));
}

TEST_F(TaskModels, LeadTime) {
    const QDateTime created = now().addDays(-10);
    struct Case {
        OptionalDate defer;
        OptionalDate completion;
        bool complete;
        std::optional<double> leadTime;
    };
    // Lead time runs from the later of creation and defer date to the completion date. Deferred
    // one second after creation and completed at two days, it is 172800 - 1 = 172799 seconds. A
    // completion date is enough, whatever the complete flag says, and a defer date after
    // completion gives a negative result instead of being cut to zero.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, std::nullopt},                       // complete but no date
        {std::nullopt, created.addDays(2), false, 2.0 * day},                    // a date but not complete
        {created, created.addDays(2), true, 2.0 * day},                          // defer equal to creation
        {created.addSecs(1), created.addDays(2), true, 2.0 * day - 1},           // one second later moves it
        {created.addDays(3), created.addDays(2), true, -1.0 * day},              // defer after completion
        {created.addDays(-5), created.addDays(2), true, 2.0 * day},              // earlier defer is ignored
    };
    for (const Case& c : cases)
        for (const WorkItemPtr& task : makeEveryKind(
                 {.creationDate = created, .deferDate = c.defer, .completionDate = c.completion, .isComplete = c.complete}))
            EXPECT_EQ(task->leadTime(), c.leadTime) << task->metaObject()->className();
}

TEST_F(TaskModels, OverdueIsToTheInstantAndIgnoresCompletedTasks) {
    struct Case {
        OptionalDate due;
        bool complete;
        bool overdue;
    };
    // A task is overdue once its due time is strictly past: due exactly now is not overdue, one
    // second earlier is.
    const Case cases[] = {
        {std::nullopt, false, false},
        {now(), false, false},
        {now().addSecs(-1), false, true},
        {now().addSecs(-1), true, false},
        {now().addSecs(1), false, false},
    };
    for (const Case& c : cases)
        for (const WorkItemPtr& task : makeEveryKind({.dueDate = c.due, .isComplete = c.complete}))
            EXPECT_EQ(task->isOverdue(), c.overdue) << task->metaObject()->className();
}

TEST_F(TaskModels, AgeCountsFromCreationExceptForOmniFocusDeferredTasks) {
    const QDateTime created = now().addDays(-10);
    const auto generic = makeBase({.creationDate = created, .deferDate = now().addDays(-3)});
    EXPECT_DOUBLE_EQ(generic->age(), 10.0 * day);

    // For OmniFocus tasks the age starts at the later of creation and defer date. Created 10 days
    // ago, a task deferred to 3 days ago is 3 days old, one deferred to 20 days ago stays at 10,
    // and one deferred to 2 days ahead is -2 days old.
    EXPECT_DOUBLE_EQ(makeOmniFocus({.creationDate = created, .deferDate = now().addDays(-3)})->age(), 3.0 * day);
    EXPECT_DOUBLE_EQ(makeOmniFocus({.creationDate = created, .deferDate = now().addDays(-20)})->age(), 10.0 * day);
    EXPECT_DOUBLE_EQ(makeOmniFocus({.creationDate = created})->age(), 10.0 * day);
    EXPECT_DOUBLE_EQ(makeOmniFocus({.creationDate = created, .deferDate = now().addDays(2)})->age(), -2.0 * day);
    // Deferred 5 days after creation, completed a day after that.
    const auto finished = makeOmniFocus({.creationDate = created,
                                         .deferDate = created.addDays(5),
                                         .completionDate = created.addDays(6),
                                         .isComplete = true});
    EXPECT_EQ(finished->leadTime(), 1.0 * day);
    EXPECT_DOUBLE_EQ(makeBase({.creationDate = now().addDays(1)})->age(), -1.0 * day);
}

TEST_F(TaskModels, AgingThreshold) {
    struct Case {
        std::optional<qint64> stored;
        qint64 ageSeconds;
        bool aging;
    };
    // The age in whole days must exceed the threshold: with 3 stored, 3 days 23 hours counts as 3
    // and is not aging, 4 days is. With nothing stored the limit behaves as 7, and a stored -4
    // gives the same result as nothing stored for 7 days 23 hours.
    const Case cases[] = {
        {std::nullopt, 7 * day + 23 * 3600, false},
        {std::nullopt, 8 * day, true},
        {0, 8 * day, true},
        {-4, 7 * day + 23 * 3600, false},
        {3, 4 * day, true},
        {3, 3 * day + 23 * 3600, false},
        {3, -30 * day, false},
    };
    for (const Case& c : cases) {
        // Each case sets or removes the preference itself, because a value stored by an earlier
        // case would otherwise carry over. In the failure text -99 stands for nothing stored.
        if (c.stored)
            UserDefaults::standard().setInteger(QStringLiteral("workAgeWarningDays"), *c.stored);
        else
            UserDefaults::standard().removeObject(QStringLiteral("workAgeWarningDays"));
        // Completion does not matter.
        for (const WorkItemPtr& task : makeEveryKind({.creationDate = now().addSecs(-c.ageSeconds), .isComplete = true}))
            EXPECT_EQ(task->isAging(), c.aging) << c.stored.value_or(-99) << " " << c.ageSeconds;
    }
}

TEST_F(TaskModels, FormattedAge) {
    struct Case {
        qint64 seconds;
        const char* text;
    };
    // Whole days are cut towards zero, so 86399 seconds and -3600 seconds are both "Today". The
    // singular is used for exactly 1, which is why a creation date one day ahead reads "-1 days".
    const Case cases[] = {{0, "Today"},          {86399, "Today"},  {86400, "1 day"}, {172800, "2 days"},
                          {-3600, "Today"},      {-86400, "-1 days"}, {10 * day + 5, "10 days"}};
    for (const Case& c : cases)
        EXPECT_EQ(makeBase({.creationDate = now().addSecs(-c.seconds)})->formattedAge(), c.text) << c.seconds;
}

TEST_F(TaskModels, Links) {
    EXPECT_EQ(makeBase({})->appSpecificLink(), std::nullopt);
    EXPECT_EQ(makePlainText({.id = QStringLiteral("plaintext-x")})->appSpecificLink(), std::nullopt);

    const auto abc = makeOmniFocus({.id = QStringLiteral("abc")});
    EXPECT_EQ(abc->omniFocusLink(), "omnifocus:///task/abc");
    EXPECT_EQ(abc->appSpecificLink(), QUrl(QStringLiteral("omnifocus:///task/abc")));
    EXPECT_EQ(makeOmniFocus({.id = QString()})->omniFocusLink(), "omnifocus:///task/");
    // The id goes in as it stands, unescaped.
    EXPECT_EQ(makeOmniFocus({.id = QStringLiteral("a b/c")})->omniFocusLink(), "omnifocus:///task/a b/c");

    const auto one = makeReminder({.id = QStringLiteral("reminder_1")});
    const auto two = makeReminder({.id = QStringLiteral("reminder_2")});
    // The link holds the scheme without an id, so two different reminders share it.
    EXPECT_EQ(one->appSpecificLink(), QUrl(QStringLiteral("x-apple-reminderkit://")));
    EXPECT_EQ(one->appSpecificLink(), two->appSpecificLink());
}

TEST_F(TaskModels, SourceIdentifierAndSaveChanges) {
    // The prefix counts with its dash: "plaintext-" is enough even with nothing after it,
    // "plaintext" alone is generic.
    EXPECT_EQ(makeBase({.id = QStringLiteral("plaintext-ABC")})->sourceIdentifier(), "plaintext");
    EXPECT_EQ(makeBase({.id = QStringLiteral("plaintext-")})->sourceIdentifier(), "plaintext");
    EXPECT_EQ(makeBase({.id = QStringLiteral("plaintext")})->sourceIdentifier(), "generic");
    EXPECT_EQ(makeBase({.id = QStringLiteral("task-3")})->sourceIdentifier(), "generic");

    const QDateTime earlier = now().addDays(-2);
    const auto generic = makeBase({.id = QStringLiteral("task-3"), .modificationDate = earlier});
    const auto plain = makeBase({.id = QStringLiteral("plaintext-1"), .modificationDate = earlier});
    QSignalSpy genericSpy(generic.get(), &WorkItem::fieldChanged);
    QSignalSpy plainSpy(plain.get(), &WorkItem::modificationDateChanged);
    // Time moves on after the tasks are made, so a stamp taken by saveChanges can be told from one
    // taken at construction. now() below already returns the later time.
    setNow(now().addSecs(30));
    // Saving stamps the task with the plaintext id with the current time and signals it; for the
    // generic one it changes nothing and sends no signal.
    generic->saveChanges();
    plain->saveChanges();
    EXPECT_EQ(generic->modificationDate(), earlier);
    EXPECT_EQ(genericSpy.count(), 0);
    EXPECT_EQ(plain->modificationDate(), now());
    EXPECT_EQ(plainSpy.count(), 1);
}

TEST_F(TaskModels, StatusPrecedence) {
    struct Case {
        TaskSpec spec;
        Status status;
    };
    // The first rule that fits wins: overdue, blocked, completed, deferred, active. A completed
    // task is not overdue, so the second case with its past due date falls through to blocked. A
    // defer date of exactly now no longer defers.
    const Case cases[] = {
        {{.dueDate = now().addSecs(-60), .isBlocked = true}, Status::overdue},
        {{.dueDate = now().addSecs(-60), .isComplete = true, .isBlocked = true}, Status::blocked},
        {{.deferDate = now().addDays(1), .isComplete = true}, Status::completed},
        {{.deferDate = now().addDays(1)}, Status::deferred},
        {{.deferDate = now()}, Status::active},
        {{}, Status::active},
    };
    for (const Case& c : cases) EXPECT_EQ(makeBase(c.spec)->status(), c.status);
}

TEST_F(TaskModels, ObjectsMadeOnAWorkerThreadLiveOnTheMainThread) {
    // A QObject belongs to the thread that creates it, so without a move these two would live on
    // the worker. result() blocks this thread until the worker is done, so the move has to happen
    // without help from this thread's event loop.
    auto future = QtConcurrent::run([] {
        const auto task = makePlainText({});
        task->setProject(std::make_shared<Project>("p", "P", std::nullopt));
        return task;
    });
    const auto task = future.result();
    EXPECT_EQ(task->thread(), QThread::currentThread());
    EXPECT_EQ(task->project()->thread(), QThread::currentThread());
}

TEST_F(TaskModels, ATestClockFunctionGovernsEveryTimeRule) {
    const QDateTime pinned = local(2030, 6, 1, 12, 0);
    // Replaces the fixture's clock as the source of time for as long as it is set; an empty
    // function gives the fixture's time back.
    WorkItem::setClockForTesting([pinned] { return pinned; });
    const auto task = makeBase({.creationDate = pinned.addDays(-2), .dueDate = pinned.addSecs(3600)});
    EXPECT_EQ(WorkItem::currentTime(), pinned);
    EXPECT_DOUBLE_EQ(task->age(), 2.0 * day);
    EXPECT_TRUE(task->isDueSoon());
    // Due one hour after 12:00 local time, and on the pinned day the text is the time alone.
    EXPECT_EQ(task->formattedDueDate(), QStringLiteral("13:00"));
    WorkItem::setClockForTesting({});
    EXPECT_EQ(WorkItem::currentTime(), now());
    EXPECT_FALSE(task->isDueSoon());
}
