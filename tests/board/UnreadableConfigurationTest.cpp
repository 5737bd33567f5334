// A board whose configuration table is damaged on disk starts, shows its
// cards somewhere, and leaves every stored place exactly as it was.

#include "PlacementTestSupport.h"

#include "core/persistence/BlockService.h"
#include "core/services/ToastManager.h"
#include "support/MessageCapture.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Every stored place row, each column with its storage class, in id order.
QStringList dumpPlaces(const QString& path) {
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it is closed on this path
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        ADD_FAILURE() << "could not open " << path.toStdString();
        return out;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM taskPositions ORDER BY id", -1, &statement, nullptr);
    // If the query could not be prepared, the statement stays null, the loop is skipped and the
    // result is empty. The caller therefore has to check the row count before it trusts a
    // comparison.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList fields;
        // The storage class goes in front of the text so that values which print alike stay
        // different: the integer 7 becomes "1:7" and the text 7 becomes "3:7", while NULL gives
        // "5:" and an empty text "3:".
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            fields.append(QString::number(sqlite3_column_type(statement, i)) + QLatin1Char(':') +
                          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
        out.append(fields.join(QLatin1Char('|')));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

// Fills the root page of `table` with 0xFF, as a bad sector or a broken copy would.
void damageRootPage(const QString& path, const char* table) {
    sqlite3* db = nullptr;
    // A failed ASSERT here leaves this helper only; the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE name = ?",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const qint64 root = sqlite3_column_int64(statement, 0);
    const qint64 pageSize = sqlite3_column_int64(statement, 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Page 1 holds the database header and the schema. Overwriting it would ruin the whole file
    // instead of a single table.
    ASSERT_GT(root, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so root page 5 with pages of 4096 bytes starts at offset 4 *
    // 4096 = 16384. Exactly one page is overwritten, and the file keeps its length.
    ASSERT_TRUE(file.seek((root - 1) * pageSize));
    ASSERT_EQ(file.write(QByteArray(pageSize, char(0xFF))), pageSize);
}

}  // namespace

// The parameter names the table to damage. A TEST_F on this fixture runs once and has no
// parameter, so it must not call GetParam().
class UnreadableConfigurationTest : public PlacementTest, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Tables, UnreadableConfigurationTest,
                         ::testing::Values("swimLanes", "folderAssociations", "columns"));

TEST_P(UnreadableConfigurationTest, LeavesEveryStoredPlaceAsItWasAndSaysSo) {
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("Task positions not re-saved: the board configuration could not be"));
    MessageCapture::expectInTest(QStringLiteral("task positions not saved: the board configuration could not be"));
    MessageCapture::expectInTest(QStringLiteral("Swimlane configuration could not be read - using a default lane"));
    const char* table = GetParam();
    // Builds new task objects on each call, so the second start does not receive objects that the
    // first board has already changed.
    auto tasks = [] {
        return QList<WorkItemPtr>{baseTask(QStringLiteral("a")), baseTask(QStringLiteral("b")),
                                  baseTask(QStringLiteral("c")), doneTask(QStringLiteral("d"))};
    };
    {
        auto board = storingBoard();
        const QUuid doing = columnOfType(*board, ColumnType::active);
        const QUuid done = columnOfType(*board, ColumnType::completed);
        const QUuid work = addLane(*board, QStringLiteral("Work"));
        const QUuid home = addLane(*board, QStringLiteral("Home"));
        ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation(QStringLiteral("f1"), QStringLiteral("Folder"), home));
        // No row is stored for c, so the first load has to place it. The other cards stand in
        // added lanes, not the default one, so a fallback place written to disk would differ from
        // the stored row.
        storeRows({row(QStringLiteral("a"), doing, 1024, work), row(QStringLiteral("b"), doing, 2048, home),
                   row(QStringLiteral("d"), done, 0, work)});
        ASSERT_TRUE(PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("a"), true,
                                                                               QStringLiteral("waiting")));
        board->updateTasks(tasks());
        settle(*board);
        // Places are saved through a queue. It has to run empty before the board goes and the file
        // is read directly.
        board->persistenceQueue().waitUntilIdle();
    }
    flushDatabase();
    PersistenceManager::resetShared();
    const QStringList before = dumpPlaces(dbPath());
    // Three rows were stored above and the load added one for c. Without this check, two empty
    // dumps would compare as equal at the end.
    ASSERT_EQ(before.size(), 4);
    damageRootPage(dbPath(), table);

    // The next start: the board loads, places cards, and the user moves one.
    ToastManager::shared().resetForTesting();
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
    {
        auto board = storingBoard();
        board->updateTasks(tasks());
        settle(*board);
        EXPECT_EQ(board->tasks().size(), 4);  // every card is on the board
        const auto b = board->task(QStringLiteral("b"));
        // A move is the kind of change that normally saves a place. The lane is taken from the
        // board as it is now, because Home may be missing when the lanes cannot be read.
        board->moveTask(b, columnOfType(*board, ColumnType::queue), board->swimLanes().first().id, 0);
        board->persistenceQueue().waitUntilIdle();
        // A later load finds the same and tells nothing twice.
        ToastManager::shared().resetForTesting();
        board->updateTasks(tasks());
        settle(*board);
        EXPECT_FALSE(ToastManager::shared().isShowing());
    }
    flushDatabase();
    PersistenceManager::resetShared();
    // The rows must match to the last field: b still has its old column, lane and position 2048
    // although the user moved it.
    EXPECT_EQ(dumpPlaces(dbPath()), before);
    EXPECT_TRUE(m_log->contains(QStringLiteral("could not be read; stored task positions are left unchanged")));
}

TEST_F(UnreadableConfigurationTest, TheUserIsToldOnceWhatCouldNotBeReadAndFromWhichFile) {
    MessageCapture::expectInTest(QStringLiteral("Query step failed"));
    MessageCapture::expectInTest(QStringLiteral("Swimlane configuration could not be read - using a default lane"));
    MessageCapture::expectInTest(QStringLiteral("The board's swim lanes could not be read; stored task positions"));
    MessageCapture::expectInTest(QStringLiteral("Task positions not re-saved: the board configuration could not be"));
    {
        auto board = storingBoard();
        addLane(*board, QStringLiteral("Work"));
        board->updateTasks({baseTask(QStringLiteral("a"))});
        settle(*board);
    }
    flushDatabase();
    PersistenceManager::resetShared();
    damageRootPage(dbPath(), "swimLanes");
    // Reset before the second start, so that a notice seen later belongs to the damaged file and
    // not to the first board.
    ToastManager::shared().resetForTesting();
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
    auto board = storingBoard();
    EXPECT_FALSE(ToastManager::shared().isShowing());  // not before the board is shown with its cards
    board->updateTasks({baseTask(QStringLiteral("a"))});
    settle(*board);
    ASSERT_TRUE(ToastManager::shared().isShowing());
    EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::error);
    EXPECT_EQ(ToastManager::shared().message(),
              QStringLiteral("The board's swim lanes could not be read from %1. Until Brevant is started again with a "
                             "readable database, no card's place is saved or removed, so the stored places stay as "
                             "they are.")
                  .arg(dbPath()));
}
