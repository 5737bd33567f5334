/*
 * Checks the bulk removal of task positions by the source their ids point to. The fixture stores
 * nine ids, some of them near misses of a source's prefix, and each test runs a removal and looks
 * at the ids or the log left behind. Removals hand back a future, so a test either waits for it or
 * relies on later calls taking their turn behind it.
 */
#include "PersistenceTestSupport.h"

class SourceCleanupTest : public PersistenceTest {
protected:
    void SetUp() override {
        PersistenceTest::SetUp();
        open();
        QList<PersistentTaskPosition> rows;
        // reminderX4 would go too if the underscore in "reminder_" acted as a LIKE wildcard, and
        // Reminder_3 and REMINDER_5 would if case were ignored, as SQLite's LIKE does for ASCII
        // letters by default.
        for (const char* id : {"reminder_1", "reminder_2", "Reminder_3", "reminderX4", "REMINDER_5", "plaintext-6",
                               "task-7", "omni8", "PLAINTEXT-9"}) {
            PersistentTaskPosition p;
            p.id = QString::fromUtf8(id);
            p.columnId = QUuid::createUuid();
            rows << p;
        }
        ASSERT_TRUE(manager().batchSaveTaskPositions(rows));
    }
    QStringList ids() {
        QStringList out;
        for (const auto& p : manager().loadAllTaskPositions().value()) out << p.id;
        // Sorting frees the tests from the order rows load in. Capitals sort before small letters,
        // so PLAINTEXT-9 leads the expected lists.
        out.sort();
        return out;
    }
};

TEST_F(SourceCleanupTest, PrefixRemovalIsExactAndCaseSensitive) {
    LogCapture log;
    QFuture<void> done = manager().deleteTaskPositionsForSource("reminder_");
    done.waitForFinished();
    EXPECT_EQ(ids(), (QStringList{"PLAINTEXT-9", "REMINDER_5", "Reminder_3", "omni8", "plaintext-6", "reminderX4", "task-7"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Found 2 task positions to delete for source: reminder_")));
    EXPECT_TRUE(log.contains(QStringLiteral("Successfully deleted 2 task positions for source: reminder_")));

    // Nothing left to remove: told, but not as an error.
    log.clear();
    manager().deleteTaskPositionsForSource("reminder_").waitForFinished();
    EXPECT_TRUE(log.contains(QStringLiteral("Found 0 task positions to delete for source: reminder_")));
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to delete")));
}

TEST_F(SourceCleanupTest, OmniFocusRemovalKeepsEveryPrefixedId) {
    manager().deleteTaskPositionsForOmniFocus().waitForFinished();
    // An id stays only if it begins with another source's prefix in the exact case, so Reminder_3,
    // reminderX4, REMINDER_5, omni8 and PLAINTEXT-9 all count as OmniFocus ids and go.
    EXPECT_EQ(ids(), (QStringList{"plaintext-6", "reminder_1", "reminder_2", "task-7"}));
    EXPECT_TRUE(manager().hasAnyTaskPositions());
    manager().deleteTaskPositionsForSource("reminder_");
    manager().deleteTaskPositionsForSource("plaintext-");
    manager().deleteTaskPositionsForSource("task-");
    // Runs after the removals queued before it.
    EXPECT_FALSE(manager().hasAnyTaskPositions());
}

TEST_F(SourceCleanupTest, AfterCloseTheRemovalFailsQuietly) {
    manager().cleanup();
    LogCapture log;
    manager().deleteTaskPositionsForOmniFocus().waitForFinished();
    EXPECT_TRUE(log.contains(QStringLiteral("DB not established")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to delete OmniFocus task positions")));
    // Without a connection the answer is false, which does not mean that the rows have left the
    // file.
    EXPECT_FALSE(manager().hasAnyTaskPositions());
}
