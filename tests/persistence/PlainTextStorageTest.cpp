/*
 * Checks how plain-text tasks, and the positions, blocks and priorities kept beside them, are
 * stored and read back. The fixture opens a manager before each test, which then saves and loads
 * through tasks() or manager(). RawDb serves as a second connection on the same file, to plant
 * rows another program might write or to see what a call left behind. Tasks can be read in two
 * ways, loadAllTasks() and loadAllTaskRows(), and several tests hold the two to the same order and
 * content.
 */
#include "PersistenceTestSupport.h"

#include "core/model/Project.h"
#include "core/model/Tag.h"
#include "core/persistence/ReferenceDate.h"
#include "core/persistence/TaskService.h"
#include "support/MessageCapture.h"

namespace {

// Lets the tests write dates as plain seconds: at(1000) is 1000 seconds after the reference date.
QDateTime at(double referenceSeconds) { return ReferenceDate::dateFromReferenceSeconds(referenceSeconds); }

// Fills in only the id, the name and two dates; everything else is absent or false. The
// modification date is one second after creation, 1001 for the default 1000, so a mix-up of the
// two would show.
std::shared_ptr<PlainTextWorkItem> makeTask(const QString& id, const QString& name, double created = 1000) {
    return std::make_shared<PlainTextWorkItem>(id, name, std::nullopt, std::nullopt, std::nullopt, at(created),
                                               OptionalDate(at(created + 1)), false, nullptr, nullptr, false, false,
                                               std::nullopt, std::nullopt, std::nullopt, QStringList(), std::nullopt);
}

}  // namespace

class PlainTextStorageTest : public PersistenceTest {
protected:
    // The base must run first, because open() takes its path from the environment created there.
    void SetUp() override {
        PersistenceTest::SetUp();
        open();
    }
    TaskService& tasks() { return manager().taskService(); }
    // Reads all tasks and picks one by id, so it answers null both for a task that was never
    // stored and for one the read leaves out.
    std::shared_ptr<PlainTextWorkItem> loadOne(const QString& id) {
        for (const auto& t : tasks().loadAllTasks().value())
            if (t->id() == id) return t;
        return nullptr;
    }
};

TEST_F(PlainTextStorageTest, TasksRoundTrip) {
    // Sets every field, each date to a different second, so that swapped columns would show. The
    // name holds both kinds of quotes, a semicolon and a percent sign, which must come back as
    // they are.
    auto full = std::make_shared<PlainTextWorkItem>(
        "plaintext-full", "Write report; it's 100% \"done\"", OptionalText("a note"), OptionalDate(at(5000)),
        OptionalDate(at(6000)), at(1000), OptionalDate(at(2000)), true, std::make_shared<Project>("p1", "Project", "folder"),
        std::make_shared<Tag>("t1", "Tag"), true, true, OptionalText("blocked"), OptionalDate(at(4000)),
        EisenhowerPriority::doNow, QStringList{"work", "q_3", "work"}, OptionalText("- [x] Write report #work"));
    ASSERT_TRUE(tasks().saveTask(*full));
    const auto back = loadOne("plaintext-full");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), full->name());
    EXPECT_EQ(back->note(), OptionalText("a note"));
    EXPECT_EQ(back->dueDate(), full->dueDate());
    EXPECT_EQ(back->deferDate(), full->deferDate());
    EXPECT_EQ(back->completionDate(), full->completionDate());
    EXPECT_EQ(back->creationDate(), full->creationDate());
    EXPECT_EQ(back->modificationDate(), full->modificationDate());
    EXPECT_TRUE(back->isFlagged());
    EXPECT_TRUE(back->isComplete());
    ASSERT_TRUE(back->project());
    EXPECT_EQ(back->project()->id(), QString("p1"));
    EXPECT_EQ(back->project()->name(), QString("Project"));
    // The project was saved with a folder, but the task's row has columns only for the project's
    // id and name, so the folder is absent after loading.
    EXPECT_FALSE(back->project()->folderID().has_value());
    ASSERT_TRUE(back->tag());
    EXPECT_EQ(back->tag()->name(), QString("Tag"));
    // Hashtags are a list and not a set: their order and the repeated "work" are kept.
    EXPECT_EQ(back->hashtags(), (QStringList{"work", "q_3", "work"}));
    EXPECT_EQ(back->originalText(), full->originalText());
    // Block and priority live elsewhere.
    EXPECT_FALSE(back->isBlocked());
    EXPECT_FALSE(back->blockReason().has_value());
    EXPECT_FALSE(back->eisenhowerPriority().has_value());

    // Without project, tag, note or hashtags: all read back absent (not as empty-named ones).
    auto bare = makeTask("plaintext-bare", "Bare");
    ASSERT_TRUE(tasks().saveTask(*bare));
    const auto bareBack = loadOne("plaintext-bare");
    EXPECT_FALSE(bareBack->project());
    EXPECT_FALSE(bareBack->tag());
    EXPECT_FALSE(bareBack->note().has_value());
    EXPECT_FALSE(bareBack->originalText().has_value());
    EXPECT_TRUE(bareBack->hashtags().isEmpty());
    EXPECT_FALSE(bareBack->dueDate().has_value());
}

TEST_F(PlainTextStorageTest, StoredTextsAndDatesReadByTheRules) {
    RawDb raw(dbPath());
    // Only the id is quoted in the template. The other values bring their own quotes, so that NULL
    // can be passed bare. Numbers 3 to 10 follow the column list from dueDate on, and the
    // modification date is 0 in each row.
    const QString insert = QStringLiteral(
        "INSERT INTO plainTextTasks (id, name, creationDate, modificationDate, dueDate, deferDate, completionDate, "
        "projectName, projectId, tagName, tagId, hashtags) VALUES ('%1', 'n', %2, 0, %3, %4, %5, %6, %7, %8, %9, %10)");
    // Only dates after the reference date count: due 0 and defer -100 read as absent, completion
    // 0.5 as a date. The project has a name but an empty id, the tag an id but an empty name, and
    // neither is built. ",a,,b," splits to a and b, dropping the empty parts.
    raw.exec(insert.arg("dates", "10", "0", "-100", "0.5", "'P'", "''", "''", "'T'", "',a,,b,'"));
    raw.exec(insert.arg("newer", "20", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "'x,y'"));
    // With creation date 30 this row would come first if it were read, so both the size and the
    // first id below would show it.
    raw.exec(QStringLiteral("INSERT INTO plainTextTasks (id, name, creationDate, modificationDate) VALUES (NULL, 'no id', 30, 0)"));
    const auto all = tasks().loadAllTasks().value();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0)->id(), QString("newer"));  // newest creation first
    const auto& dates = all.at(1);
    EXPECT_FALSE(dates->dueDate().has_value());    // at the reference date
    EXPECT_FALSE(dates->deferDate().has_value());  // before it
    EXPECT_EQ(dates->completionDate(), OptionalDate(at(0.5)));
    EXPECT_FALSE(dates->project());  // an empty id is no project
    EXPECT_FALSE(dates->tag());      // nor an empty name a tag
    EXPECT_EQ(dates->hashtags(), (QStringList{"a", "b"}));
    EXPECT_EQ(all.at(0)->hashtags(), (QStringList{"x", "y"}));
}

TEST_F(PlainTextStorageTest, RowsComeNewestFirstWithTiesInTableOrderAndCountAsTheyRead) {
    // Creation dates with ties, written in an order unrelated to id or date.
    RawDb raw(dbPath());
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 share no factor, so i * 17 % 40 meets each number from 0 to 39 once, in the
        // order 0, 17, 34, 11 and so on. The remainder by 4 is the creation date, which gives four
        // dates with ten tied rows each.
        const int scrambled = (i * 17) % 40;
        raw.exec(QStringLiteral("INSERT INTO plainTextTasks (id, name, creationDate, modificationDate) "
                                "VALUES ('plaintext-%1', 'n', %2, 0)")
                     .arg(QString::number(scrambled), QString::number(scrambled % 4)));
    }
    raw.exec(QStringLiteral("INSERT INTO plainTextTasks (id, name, creationDate, modificationDate) VALUES (NULL, 'no id', 2, 0)"));
    // What a sort of the whole table gives, the order loads had before the index.
    const QStringList sorted = raw.column(QStringLiteral(
        "SELECT id FROM plainTextTasks NOT INDEXED WHERE id IS NOT NULL ORDER BY creationDate DESC"));
    // The results of the inserts are not checked one by one; this shows that all 40 rows with an
    // id arrived, so the comparisons below are not made on an empty list.
    ASSERT_EQ(sorted.size(), 40);

    // Both ways of reading are held to the same expected order, including the order within each
    // group of ties.
    QStringList tasksOrder;
    for (const auto& task : tasks().loadAllTasks().value()) tasksOrder.append(task->id());
    QStringList rowsOrder;
    for (const PlainTextTaskRow& row : tasks().loadAllTaskRows().value()) rowsOrder.append(row.id);
    EXPECT_EQ(tasksOrder, sorted);
    EXPECT_EQ(rowsOrder, sorted);
    // The row without id is skipped by the reads and by the count alike.
    EXPECT_EQ(tasks().countTasks(), 40);

    // Another program's creation date stored as text sorts as SQLite sorts
    // it: after every number, so first.
    raw.exec(QStringLiteral("INSERT INTO plainTextTasks (id, name, creationDate, modificationDate) "
                            "VALUES ('plaintext-text', 'n', 'yesterday', 0)"));
    const QStringList withText = raw.column(QStringLiteral(
        "SELECT id FROM plainTextTasks NOT INDEXED WHERE id IS NOT NULL ORDER BY creationDate DESC"));
    // Makes sure the planted row really is sorted first by SQLite, before the manager's order is
    // compared with it.
    ASSERT_EQ(withText.first(), QStringLiteral("plaintext-text"));
    // Still holds the ids of the first read, which would otherwise stay in front of the new ones.
    rowsOrder.clear();
    for (const PlainTextTaskRow& row : tasks().loadAllTaskRows().value()) rowsOrder.append(row.id);
    EXPECT_EQ(rowsOrder, withText);
}

// Each row, made a task, holds what the task read row by row holds.
static void expectRowsHoldTheTasks(const QList<PlainTextTaskRow>& rowList,
                                   const QList<std::shared_ptr<PlainTextWorkItem>>& taskList) {
    // Must stop here when the sizes differ, as the loop indexes both lists by the same number. The
    // ASSERT leaves only this function, and the calling test goes on.
    ASSERT_EQ(rowList.size(), taskList.size());
    for (qsizetype i = 0; i < rowList.size(); ++i) {
        const auto fromRow = rowList[i].toTask();
        const auto& task = taskList[i];
        EXPECT_EQ(fromRow->id(), task->id());
        EXPECT_EQ(fromRow->name(), task->name());
        EXPECT_EQ(fromRow->note(), task->note());
        EXPECT_EQ(fromRow->dueDate(), task->dueDate());
        EXPECT_EQ(fromRow->deferDate(), task->deferDate());
        EXPECT_EQ(fromRow->completionDate(), task->completionDate());
        EXPECT_EQ(fromRow->creationDate(), task->creationDate());
        EXPECT_EQ(fromRow->modificationDate(), task->modificationDate());
        EXPECT_EQ(fromRow->isFlagged(), task->isFlagged());
        EXPECT_EQ(fromRow->isComplete(), task->isComplete());
        // Compared by presence, since the two reads build separate objects and comparing the
        // pointers would compare addresses. The contents are covered by the project's name and the
        // tag's id below; the project's id and the tag's name are not compared here.
        EXPECT_EQ(bool(fromRow->project()), bool(task->project()));
        EXPECT_EQ(bool(fromRow->tag()), bool(task->tag()));
        EXPECT_EQ(fromRow->projectName(), task->projectName());
        EXPECT_EQ(fromRow->tagID(), task->tagID());
        EXPECT_EQ(fromRow->hashtags(), task->hashtags());
        EXPECT_EQ(fromRow->originalText(), task->originalText());
    }
}

TEST_F(PlainTextStorageTest, RowsHoldWhatTheTasksHold) {
    auto full = std::make_shared<PlainTextWorkItem>(
        "plaintext-full", "Full", OptionalText("a note"), OptionalDate(at(5000)), OptionalDate(at(6000)), at(1000),
        OptionalDate(at(2000)), true, std::make_shared<Project>("p1", "Project", "folder"),
        std::make_shared<Tag>("t1", "Tag"), true, false, std::nullopt, OptionalDate(at(4000)), std::nullopt,
        QStringList{"work", "home"}, OptionalText("- [x] Full #work"));
    ASSERT_TRUE(tasks().saveTask(*full));
    // Created at 900, before the other task's 1000, so newest first puts the full task at index 0
    // and this one at index 1.
    ASSERT_TRUE(tasks().saveTask(*makeTask("plaintext-bare", "Bare", 900)));
    const auto taskList = tasks().loadAllTasks().value();
    const auto rowList = tasks().loadAllTaskRows().value();
    ASSERT_EQ(rowList.size(), 2);
    ASSERT_EQ(taskList.size(), 2);
    expectRowsHoldTheTasks(rowList, taskList);
    // Looks at the two values that expectRowsHoldTheTasks() does not compare, the project's id and
    // the tag's name.
    EXPECT_EQ(rowList[0].project->id(), QString("p1"));
    EXPECT_EQ(rowList[0].tag->name(), QString("Tag"));
    EXPECT_EQ(rowList[0].modificationDate, OptionalDate(at(2000)));
    EXPECT_FALSE(rowList[1].note.has_value());
}

TEST_F(PlainTextStorageTest, ALargeReadHoldsWhatAReadRowByRowHolds) {
    // More rows than one thread makes at once, with what a row can hold:
    // NULL and empty texts, hashtags with empty parts, a project without its
    // id, dates absent or before the reference date, numbers stored as text;
    // reals and blobs where texts and flags belong; and among them rows
    // without an id, which no read answers.
    const QStringList variants{
        QStringLiteral("'n', NULL, 10, 20, NULL, NULL, NULL, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL"),
        QStringLiteral("'', '', 10, 20, 30, -5, 0, 1, 1, '', '', '', '', '', ''"),
        QStringLiteral("'name \u00e9', 'a note', 11.5, 21, 31, 41, 51, 1, 0, 'Project', 'p1', 'Tag', 't1', "
                       "',work,,home,', '- [ ] name'"),
        QStringLiteral("'no project id', NULL, '12', '22', NULL, NULL, NULL, '1', 0, 'Project', '', 'Tag', NULL, "
                       "'x', NULL"),
        QStringLiteral("X'626C6F62', X'6E6F7465', 13, 23.25, 33.5, NULL, 2.5, 1.7, 0.2, NULL, NULL, 7, X'7431', X'', "
                       "4.5"),
    };
    {
        RawDb raw(dbPath());
        // One transaction for all inserts; otherwise each would be committed on its own, which is
        // far slower for some 2600 rows.
        ASSERT_TRUE(raw.exec(QStringLiteral("BEGIN")));
        // The five variants take turns, so each is stored 520 times and neighbouring rows differ
        // in kind.
        for (int i = 0; i < 2600; ++i) {
            ASSERT_TRUE(raw.exec(
                QStringLiteral("INSERT INTO plainTextTasks (id, name, note, creationDate, modificationDate, dueDate, "
                               "deferDate, completionDate, isFlagged, isComplete, projectName, projectId, tagName, "
                               "tagId, hashtags, originalText) VALUES ('plaintext-%1', %2)")
                    .arg(QString::number(i), variants.at(i % variants.size()))))
                << raw.lastError().toStdString();
            // True for i = 5, 316, 627 and so on up to 2493, which adds nine rows without an id.
            // Their creation dates are 10, 11 or 12, inside the range of the other rows, so they
            // turn up in the middle of the read and not just at its end.
            if (i % 311 == 5) {
                ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO plainTextTasks (id, name, creationDate, "
                                                    "modificationDate) VALUES (NULL, 'no id', %1, 0)")
                                         .arg(10 + i % 3)));
            }
        }
        // Until this point the manager's own connection sees none of the rows.
        ASSERT_TRUE(raw.exec(QStringLiteral("COMMIT")));
    }
    const auto taskList = tasks().loadAllTasks().value();
    const auto rowList = tasks().loadAllTaskRows().value();
    // The table holds 2609 rows, and the nine without an id must be missing. Checking the number
    // here also keeps the comparison from passing on two equally short lists.
    ASSERT_EQ(rowList.size(), 2600);
    expectRowsHoldTheTasks(rowList, taskList);
}

TEST_F(PlainTextStorageTest, SavingAgainReplacesTheRow) {
    auto task = makeTask("plaintext-1", "First");
    ASSERT_TRUE(tasks().saveTask(*task));
    task->setName("Renamed");
    task->setIsComplete(true);
    // Clears the date, so the save has to supply one.
    task->setModificationDate(std::nullopt);
    // Taken before the save, as the lower bound for the date it fills in; the check below allows
    // one second less.
    const double before = ReferenceDate::now();
    ASSERT_TRUE(tasks().saveTask(*task));
    const auto all = tasks().loadAllTasks().value();
    // Same id, so the second save must not add a row.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first()->name(), QString("Renamed"));
    EXPECT_TRUE(all.first()->isComplete());
    // No modification date: the time of the save.
    EXPECT_GE(ReferenceDate::secondsSinceReference(*all.first()->modificationDate()), before - 1);
    // The answer tells whether a row was removed, so the same call fails the second time.
    EXPECT_TRUE(tasks().deleteTask("plaintext-1"));
    EXPECT_FALSE(tasks().deleteTask("plaintext-1"));
}

TEST_F(PlainTextStorageTest, NewTaskWithPositionIsBothOrNeither) {
    MessageCapture::expectInTest(QStringLiteral("UNIQUE constraint failed: taskPositions.id"));
    const QUuid column = QUuid::createUuid();
    auto first = makeTask("plaintext-a", "A");
    // Index 0 in an empty cell is stored as position 0.
    ASSERT_TRUE(manager().savePlainTextTaskWithPosition(*first, column, 0, std::nullopt));
    EXPECT_EQ(manager().loadTaskPosition("plaintext-a").value()->position, 0);
    auto second = makeTask("plaintext-b", "B");
    // The number passed is a place in the cell and not the position to store. The cell holds one
    // task, so place 5 means after the last one, and the stored position is 0 + 1024 = 1024.
    ASSERT_TRUE(manager().saveTaskWithPosition(*second, column, 5, std::nullopt, QString("s"), std::nullopt));
    const auto placed = manager().loadTaskPosition("plaintext-b").value();
    EXPECT_EQ(placed->position, 1024);
    EXPECT_EQ(placed->stableColumnId, QString("s"));
    EXPECT_FALSE(placed->isBlocked);

    // A crowded cell whose position insert then fails: no task row, and the
    // renumbering is undone too.
    const QUuid crowded = QUuid::createUuid();
    // Positions 5 and 6 leave no whole number between them, so a task placed at index 1 needs the
    // cell renumbered first. The third row already holds the id "plaintext-c" in another column,
    // which makes the insert of that task's position fail on the unique id, after the renumbering.
    PersistentTaskPosition five, six, clash;
    five.id = "five", five.columnId = crowded, five.position = 5;
    six.id = "six", six.columnId = crowded, six.position = 6;
    clash.id = "plaintext-c", clash.columnId = QUuid::createUuid(), clash.position = 77;
    ASSERT_TRUE(manager().batchSaveTaskPositions(QList<PersistentTaskPosition>{five, six, clash}));
    LogCapture log;
    auto third = makeTask("plaintext-c", "C");
    EXPECT_FALSE(manager().saveTaskWithPosition(*third, crowded, 1, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to save task with position, rolled back")));
    // The three parts of the save are checked in turn: no task was stored, the neighbours have
    // their old positions 5 and 6, and the row that caused the clash still has its 77.
    EXPECT_FALSE(loadOne("plaintext-c"));
    EXPECT_EQ(manager().loadTaskPosition("five").value()->position, 5);
    EXPECT_EQ(manager().loadTaskPosition("six").value()->position, 6);
    EXPECT_EQ(manager().loadTaskPosition("plaintext-c").value()->position, 77);

    // The same into the crowded cell with a fresh id goes between its neighbours.
    auto fourth = makeTask("plaintext-d", "D");
    ASSERT_TRUE(manager().saveTaskWithPosition(*fourth, crowded, 1, std::nullopt, std::nullopt, std::nullopt));
    QStringList order;
    // Compares only the order, since making room changes the stored numbers.
    for (const auto& p : manager().loadTaskPositions(crowded, std::nullopt).value()) order << p.id;
    EXPECT_EQ(order, (QStringList{"five", "plaintext-d", "six"}));
}

TEST_F(PlainTextStorageTest, BlocksAndPriorities) {
    PersistentTaskPosition p;
    p.id = "t";
    p.columnId = QUuid::createUuid();
    // A block is kept in the task's position row, so that row has to exist before the task can be
    // blocked.
    ASSERT_TRUE(manager().batchSaveTaskPositions(QList<PersistentTaskPosition>{p}));
    EXPECT_TRUE(manager().saveTaskAsBlocked("t", QString("why")));
    EXPECT_EQ(manager().getBlockedTaskIdsFromSQLite().value(), QStringList{"t"});
    EXPECT_EQ(manager().getBlockReasonsFromSQLite().value(), (QHash<QString, QString>{{"t", "why"}}));
    // An empty reason still blocks the task. It stays in the list of blocked ids but has no entry
    // among the reasons, so whether a task is blocked cannot be read from the reasons alone.
    EXPECT_TRUE(manager().saveTaskAsBlocked("t", QString("")));
    EXPECT_EQ(manager().getBlockedTaskIdsFromSQLite().value(), QStringList{"t"});
    EXPECT_TRUE(manager().getBlockReasonsFromSQLite().value().isEmpty());
    EXPECT_TRUE(manager().removeTaskFromBlocked("t"));
    EXPECT_TRUE(manager().getBlockedTaskIdsFromSQLite().value().isEmpty());
    RawDb raw(dbPath());
    // Read from the table itself: unblocking resets the flag and also sets the reason back to
    // NULL.
    EXPECT_EQ(raw.rows("SELECT isBlocked, blockReason FROM taskPositions"), QStringList{"0|<null>"});
    // Without a position row the call fails, and the count below shows that it does not create
    // one.
    EXPECT_FALSE(manager().saveTaskAsBlocked("no-row", QString("x")));
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM taskPositions"), 1);

    EXPECT_TRUE(manager().saveEisenhowerPriority("t", EisenhowerPriority::schedule));
    // A second save for the same id replaces the first, leaving a single row.
    EXPECT_TRUE(manager().saveEisenhowerPriority("t", EisenhowerPriority::delegate));
    EXPECT_EQ(raw.rows("SELECT id, priority FROM eisenhowerAssignments"), QStringList{"t|delegate"});
    // Planted directly, as the manager takes only enum values. "DoNow" differs in case and
    // "urgent" is no priority, so both rows are skipped on loading; only "doNow" for w is read.
    raw.exec("INSERT INTO eisenhowerAssignments VALUES ('u', 'DoNow', 0), ('v', 'urgent', 0), ('w', 'doNow', 0)");
    EXPECT_EQ(manager().loadEisenhowerPriorities().value(),
              (QHash<QString, EisenhowerPriority>{{"t", EisenhowerPriority::delegate}, {"w", EisenhowerPriority::doNow}}));
    EXPECT_TRUE(manager().deleteEisenhowerPriority("t"));
    EXPECT_FALSE(manager().deleteEisenhowerPriority("t"));
}

TEST_F(PlainTextStorageTest, AwkwardTextsRoundTripThroughEverySave) {
    // Quotes, a semicolon, a comment mark, LIKE wildcards, a backslash and a space at the end: put
    // into a statement as plain text, this would break it or change its meaning.
    const QString awkward = QStringLiteral("it's \"quoted\"; DROP TABLE taskPositions; -- 50% a_b \\ ");
    // The same text serves as the id, name, note and original text, and as id and name of both
    // project and tag, so each of these columns has to carry it unchanged.
    auto task = std::make_shared<PlainTextWorkItem>(
        awkward, awkward, OptionalText(awkward), std::nullopt, std::nullopt, at(1), std::nullopt, false,
        std::make_shared<Project>(awkward, awkward, std::nullopt), std::make_shared<Tag>(awkward, awkward), false, false,
        std::nullopt, std::nullopt, std::nullopt, QStringList{"x"}, OptionalText(awkward));
    ASSERT_TRUE(manager().savePlainTextTaskWithPosition(*task, QUuid::createUuid(), 0, std::nullopt));
    const auto back = loadOne(awkward);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), awkward);
    EXPECT_EQ(back->note(), OptionalText(awkward));
    EXPECT_EQ(back->project()->name(), awkward);
    EXPECT_EQ(back->tag()->id(), awkward);
    EXPECT_EQ(back->originalText(), OptionalText(awkward));
    // Works because the save above also made the position row that holds the block.
    EXPECT_TRUE(manager().saveTaskAsBlocked(awkward, awkward));
    EXPECT_EQ(manager().getBlockReasonsFromSQLite().value().value(awkward), awkward);
    EXPECT_TRUE(manager().saveEisenhowerPriority(awkward, EisenhowerPriority::eliminate));
    EXPECT_TRUE(manager().loadEisenhowerPriorities().value().contains(awkward));
    // Here the number is stored as given, 9, unlike the place in the cell that
    // saveTaskWithPosition() takes.
    EXPECT_TRUE(manager().saveTaskPosition(awkward, QUuid::createUuid(), 9, std::nullopt));
    EXPECT_EQ(manager().loadTaskPosition(awkward).value()->position, 9);
    // The position and the task are separate rows with separate deletes, and both must be found by
    // the awkward id.
    EXPECT_TRUE(manager().deleteTaskPosition(awkward));
    EXPECT_TRUE(manager().deletePlainTextTask(awkward));
    RawDb raw(dbPath());
    // The table named in the text is still there, so none of the calls ran the text as SQL.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'taskPositions'"), 1);
}
