// The board's first load: its fixed steps, pauses and messages, its error
// path, and that a failed load leaves the board and the database alone.

#include "PlacementTestSupport.h"

#include "core/model/UuidText.h"
#include "core/persistence/BlockService.h"
#include "core/persistence/PositionService.h"
#include "core/services/Loggable.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskRepository.h"
#include "support/MessageCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Drives a board's load against a scripted task source on the test clock and checks what the board
// tells on the way: its state, progress, status messages, log lines and stored rows. A test hands
// its source to the shared TaskRepository before a load can begin, makes a board, and lets `load`
// turn the main loop until the load's future has finished. The repository is shared between tests
// and is given a plain pointer to the test's own source, so TearDown empties its list. Messages a
// test provokes on purpose are announced to MessageCapture before the load that causes them.
class BoardLoadingTest : public PlacementTest {
protected:
    void TearDown() override {
        // The source was a local of the test's body and is already gone here, so the shared
        // repository must let go of its pointer before anything else is torn down.
        TaskRepository::shared().setTaskManagersForTesting({});
        PlacementTest::TearDown();
    }

    // Runs one load to its end and answers the clock time from the moment
    // the fetched tasks arrived to the moment the board was loaded (-1 when
    // it did not load).
    qint64 load(BoardState& board) {
        qint64 fetchedAt = -1;
        qint64 loadedAt = -1;
        // Ends both connections when this call returns. The board lives on and may be loaded
        // again, and without this object the old lambdas would then write to locals that no longer
        // exist.
        QObject context;
        // The "Organizing N tasks..." message marks the arrival of the tasks; matching its
        // beginning leaves the count free. A failed fetch stops before it, so `fetchedAt` stays
        // -1.
        QObject::connect(&board, &BoardState::loadingStatusMessageChanged, &context, [&](const QString& message) {
            if (message.startsWith(QLatin1String("Organizing "))) fetchedAt = m_clock->nowMSecsSinceEpoch();
        });
        QObject::connect(&board, &BoardState::loadingStateChanged, &context, [&] {
            if (board.loadingState() == BoardLoadingState::loaded()) loadedAt = m_clock->nowMSecsSinceEpoch();
        });
        QFuture<void> loading = board.loadDataAsync();
        pump([&] { return loading.isFinished(); });
        settle(board);
        // Tasks fetched at 1000 and a board loaded at 1800 answer 800; if either moment was missed
        // the answer is -1, which also fails a caller's lower bound.
        return fetchedAt < 0 || loadedAt < 0 ? -1 : loadedAt - fetchedAt;
    }
};

}  // namespace

TEST_F(BoardLoadingTest, AnEmptyFetchStillRunsEveryStepAndEndsLoaded) {
    ScriptedTaskSource source;
    TaskRepository::shared().setTaskManagersForTesting({&source});
    auto board = storingBoard();
    m_clock->advance(600);  // the post that follows construction
    QSignalSpy messages(board.get(), &BoardState::loadingStatusMessageChanged);
    QSignalSpy progress(board.get(), &BoardState::loadingProgressChanged);
    // Made after the clock was moved on, so the post that follows construction is not counted as
    // the load's.
    NotificationRecorder recorder({NotificationNames::swimLaneWIPCountsChanged});

    const qint64 elapsed = load(*board);

    QStringList texts;
    for (const auto& args : messages) texts.append(args.at(0).toString());
    // Comparing the whole list pins the order as well as the texts: a step left out, repeated or
    // swapped fails here.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Initializing..."), QStringLiteral("Loading tasks from repository..."),
                                  QStringLiteral("Organizing 0 tasks..."), QStringLiteral("Finalizing..."),
                                  QStringLiteral("Loading complete!")}));
    QList<double> values;
    for (const auto& args : progress) values.append(args.at(0).toDouble());
    // Four values for five messages: one of the steps changes the message without moving the
    // progress.
    EXPECT_EQ(values, (QList<double>{0.0, 0.7, 0.9, 1.0}));
    EXPECT_EQ(board->loadingState(), BoardLoadingState::loaded());
    // The pauses of the last two steps add up to this: 500 ms after "Finalizing..." and 300 ms
    // after "Loading complete!".
    EXPECT_GE(elapsed, 800);
    EXPECT_GE(recorder.count(NotificationNames::swimLaneWIPCountsChanged), 1);
    EXPECT_TRUE(m_log->contains(QStringLiteral("BOARD STATE ASYNC LOADING COMPLETE")));
    EXPECT_TRUE(m_log->contains(QStringLiteral("Organizing 0 tasks")));
}

// Each of the two last steps is drawn before the load goes on, and a draw
// may take a while; the pause after a step runs from the moment the step
// begins, so a slow draw does not put the board off by its own length.
TEST_F(BoardLoadingTest, APauseRunsFromTheMomentItsStepBeginsHoweverLongTheStepTakesToDraw) {
    ScriptedTaskSource source;
    TaskRepository::shared().setTaskManagersForTesting({&source});
    auto board = storingBoard();
    m_clock->advance(600);
    constexpr qint64 drawMs = 120;
    qint64 finalizingAt = -1;
    qint64 completeAt = -1;
    qint64 loadedAt = -1;
    QObject context;
    QObject::connect(board.get(), &BoardState::loadingProgressChanged, &context, [&](double progress) {
        // Read before the clock is moved below, so the stamp is the step's beginning and not the
        // end of its draw.
        const qint64 now = m_clock->nowMSecsSinceEpoch();
        if (progress == BoardState::finalizingProgress) finalizingAt = now;
        else if (progress == 1.0) completeAt = now;
        else return;
        // The step's draw: time goes by, and nothing else runs meanwhile.
        m_clock->setNow(m_clock->now().addMSecs(drawMs));
    });
    QObject::connect(board.get(), &BoardState::loadingStateChanged, &context, [&] {
        if (board->loadingState() == BoardLoadingState::loaded()) loadedAt = m_clock->nowMSecsSinceEpoch();
    });

    QFuture<void> loading = board->loadDataAsync();
    pump([&] { return loading.isFinished(); });
    settle(*board);

    // A moment that was missed is still -1 and would make the differences below meaningless, so
    // the test stops here.
    ASSERT_GE(finalizingAt, 0);
    ASSERT_GE(completeAt, 0);
    ASSERT_GE(loadedAt, 0);
    // The clock moves in steps of 10 ms while the main loop turns.
    EXPECT_GE(completeAt - finalizingAt, 500);
    // A pause counted from the end of the draw would take 120 + 500 = 620 ms and fail; counted
    // from the beginning it ends soon after 500.
    EXPECT_LT(completeAt - finalizingAt, 500 + drawMs);
    EXPECT_GE(loadedAt - completeAt, 300);
    // The same for the last step: 300 ms from its beginning passes, 120 + 300 = 420 does not.
    EXPECT_LT(loadedAt - completeAt, 300 + drawMs);
}

TEST_F(BoardLoadingTest, AFailedFetchEndsInTheErrorStateAndARetryStartsOver) {
    MessageCapture::expectInTest(QStringLiteral("Error loading tasks from OmniFocus: OmniFocus is not running"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: OmniFocus: OmniFocus is not running"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    ScriptedTaskSource source;
    source.fetchError = AppError(QStringLiteral("OmniFocus"), 3, QStringLiteral("OmniFocus is not running"));
    TaskRepository::shared().setTaskManagersForTesting({&source});
    auto board = storingBoard();
    m_clock->advance(600);
    NotificationRecorder recorder({NotificationNames::swimLaneWIPCountsChanged});

    load(*board);
    EXPECT_TRUE(board->loadingState().isError());
    // Error states compare equal whatever their text: this one says something else than the error
    // the source gave.
    EXPECT_EQ(board->loadingState(), BoardLoadingState::failed({}, QStringLiteral("another error")));
    EXPECT_EQ(board->loadingProgress(), 0.0);
    // The message stays at the step that failed; the load did not go on to organizing.
    EXPECT_EQ(board->loadingStatusMessage(), QStringLiteral("Loading tasks from repository..."));
    EXPECT_EQ(recorder.count(NotificationNames::swimLaneWIPCountsChanged), 0);
    // The log line may come after the load's future has finished, so the loop is turned until it
    // is there.
    pump([&] { return m_log->contains(QStringLiteral("❌ Error during async BoardState loading: ")); });

    source.fetchError.reset();
    source.tasks = {baseTask(QStringLiteral("t"))};
    // Made after the failed load, so its first value belongs to the retry.
    QSignalSpy progress(board.get(), &BoardState::loadingProgressChanged);
    load(*board);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first().at(0).toDouble(), 0.0);
    EXPECT_EQ(board->loadingState(), BoardLoadingState::loaded());
    EXPECT_TRUE(placeOf(*board, QStringLiteral("t")));
}

TEST_F(BoardLoadingTest, AReloadWhoseSourceFailsLeavesTheBoardAndTheDatabaseAsTheyWere) {
    MessageCapture::expectInTest(QStringLiteral("Error loading tasks from OmniFocus: OmniFocus is not running"));
    MessageCapture::expectInTest(QStringLiteral("Error fetching tasks: OmniFocus: OmniFocus is not running"));
    MessageCapture::expectInTest(QStringLiteral("Error type: AppError"));
    MessageCapture::expectInTest(QStringLiteral("NSError domain: TaskRepositoryError, code"));
    MessageCapture::expectInTest(QStringLiteral("Error during async BoardState loading: OmniFocus: OmniFocus is not"));
    ScriptedTaskSource source;
    source.tasks = {omniTask(QStringLiteral("of-1")), omniTask(QStringLiteral("of-2"))};
    TaskRepository::shared().setTaskManagersForTesting({&source});
    auto board = storingBoard();
    const QUuid doing = columnOfType(*board, ColumnType::active);
    // Just one of the two tasks has a stored row; the other is placed by rule, which makes two
    // places below.
    storeRows({row(QStringLiteral("of-1"), doing, 0, defaultLaneId(*board))});
    PersistenceManager::shared().blockService().setTaskBlocked(QStringLiteral("of-1"), true, QStringLiteral("wait"));
    PersistenceManager::shared().saveEisenhowerPriority(QStringLiteral("of-2"), EisenhowerPriority::schedule);

    load(*board);
    ASSERT_EQ(board->loadingState(), BoardLoadingState::loaded());
    // The copies are taken after the good load, not from the rows stored above, because that load
    // places of-2 as well.
    const auto places = board->taskPositions();
    ASSERT_EQ(places.size(), 2);
    const auto rows = PersistenceManager::shared().positionService().loadAllPositions().value();
    const auto priorities = PersistenceManager::shared().loadEisenhowerPriorities().value();

    source.fetchError = AppError(QStringLiteral("OmniFocus"), 3, QStringLiteral("OmniFocus is not running"));
    load(*board);
    EXPECT_TRUE(board->loadingState().isError());
    EXPECT_EQ(board->taskPositions(), places);
    EXPECT_EQ(board->tasks().size(), 2);
    EXPECT_TRUE(board->task(QStringLiteral("of-1"))->isBlocked());
    EXPECT_EQ(PersistenceManager::shared().positionService().loadAllPositions().value(), rows);
    EXPECT_EQ(PersistenceManager::shared().loadEisenhowerPriorities().value(), priorities);
}

TEST_F(BoardLoadingTest, TheDefaultBoardStartsItsOwnLoad) {
    ScriptedTaskSource source;
    source.tasks = {baseTask(QStringLiteral("task-1"))};
    TaskRepository::shared().setTaskManagersForTesting({&source});
    std::unique_ptr<BoardState> board(BoardState::createDefault());
    // Making the board does not run the load within the call: it begins once the loop turns, and
    // nothing here asks for it.
    EXPECT_EQ(board->loadingState(), BoardLoadingState::notLoaded());
    pump([&] { return board->loadingState() == BoardLoadingState::loaded(); });
    settle(*board);
    EXPECT_TRUE(board->holdsUserTasks());
    EXPECT_TRUE(placeOf(*board, QStringLiteral("task-1")));
}

TEST_F(BoardLoadingTest, PlacesNamingAColumnTheListLacksAreReportedOnceTheBoardHasLoaded) {
    MessageCapture::expectInTest(QStringLiteral("Columns table has"));
    MessageCapture::expectInTest(QStringLiteral("Task positions reference"));
    MessageCapture::expectInTest(QStringLiteral("Orphaned column IDs (in taskPositions but not in columns table)"));
    MessageCapture::expectInTest(QStringLiteral("Using columns from database table (source of truth)"));
    MessageCapture::expectInTest(QStringLiteral("Note: Tasks in orphaned columns will need to be repositioned"));
    ScriptedTaskSource source;
    TaskRepository::shared().setTaskManagersForTesting({&source});
    storingBoard();  // the first start stores the default columns
    const QUuid gone = QUuid::createUuid();
    // Two rows share the unknown column, so the report has one line for it, with a count of 2.
    storeRows({row(QStringLiteral("of-1"), gone, 0), row(QStringLiteral("of-2"), gone, 1024)});
    m_log->clear();
    auto board = storingBoard();
    // Waits for the database's queued work, so a count of 0 means that no report was made and not
    // that it was still to come.
    flushDatabase();
    const QString found = QStringLiteral("⚠️ Found orphaned task positions referencing unknown columns!");
    // Counting them reads every stored place: the board is made without it.
    EXPECT_EQ(m_log->count(found), 0);

    load(*board);
    // The report may still be on its way when the load ends: the database queue is emptied first,
    // then the loop handles what was posted to it.
    flushDatabase();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log->count(found), 1);
    EXPECT_EQ(m_log->count(QStringLiteral("     - %1 (2 tasks)").arg(uuidText(gone))), 1);
    // A later load of the same list does not count them again.
    load(*board);
    flushDatabase();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log->count(found), 1);
}

