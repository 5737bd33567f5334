#pragma once

#include "BoardTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/Project.h"
#include "core/omnifocus/AppleScriptError.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskManagerProtocol.h"
#include "platform/UserDefaults.h"
#include "support/NullTaskSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>

#include <deque>
#include <functional>
#include <optional>

// A stored place row with the fields the placement reads.
inline PersistentTaskPosition storedRow(const QString& id, const QUuid& columnId, qint64 position,
                                        std::optional<QUuid> laneId = std::nullopt) {
    PersistentTaskPosition r;
    r.id = id;
    r.columnId = columnId;
    r.position = position;
    r.swimLaneId = laneId;
    return r;
}

// A task source whose answers to completing and reopening a test decides,
// one answer per call, and that counts its calls.
class ScriptedTaskSource : public NullTaskSource {
public:
    explicit ScriptedTaskSource(QString name = QStringLiteral("OmniFocus"), QString prefix = {})
        : NullTaskSource(std::move(name)), m_prefix(std::move(prefix)) {}

    // One answer per call, in order; with none left a call answers true.
    struct Answer {
        bool applied = true;
        std::optional<AppError> error;  // thrown instead of answering
        std::exception_ptr thrown;      // a failure of another type (AppleScriptError, ...)
    };
    std::deque<Answer> answers;
    static Answer permissionDenied() {
        return {true, std::nullopt, std::make_exception_ptr(AppleScriptError::permissionDenied())};
    }
    QStringList completed;
    QStringList reopened;
    WorkItemList tasks;
    std::optional<AppError> fetchError;

    QFuture<WorkItemList> fetchTasks() override {
        if (fetchError) return failedFuture<WorkItemList>(*fetchError);
        return readyFuture(tasks);
    }
    QFuture<bool> markTaskComplete(const QString& taskID) override {
        completed.append(taskID);
        return answer();
    }
    QFuture<bool> markTaskIncomplete(const QString& taskID) override {
        reopened.append(taskID);
        return answer();
    }
    bool canHandle(const QString& taskID) const override {
        if (!m_prefix.isEmpty()) return taskID.startsWith(m_prefix);
        return !taskID.startsWith(QLatin1String("plaintext-")) && !taskID.startsWith(QLatin1String("reminder_")) &&
               !taskID.startsWith(QLatin1String("task-"));
    }

private:
    QFuture<bool> answer() {
        if (answers.empty()) return readyFuture(true);
        const Answer next = answers.front();
        answers.pop_front();
        if (next.error) return failedFuture<bool>(*next.error);
        if (next.thrown) return failedFuture<bool>(next.thrown);
        return readyFuture(next.applied);
    }

    QString m_prefix;
};

// A board over a temporary database, with helpers that run the board's
// asynchronous work to its end under the fake clock.
class PlacementTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        BoardState::setFolderFetcher({});
        BoardState::setWriteBackFailureReporter({});
    }
    void TearDown() override {
        BoardState::setFolderFetcher({});
        BoardState::setWriteBackFailureReporter({});
        for (TaskManagerType type : {TaskManagerType::omniFocus, TaskManagerType::reminders, TaskManagerType::plainText})
            TaskManagerFactory::setManagerProvider(type, {});
        BoardTest::TearDown();
    }

    // A board that writes through its real write queue.
    static std::unique_ptr<BoardState> storingBoard(const QList<WorkItemPtr>& tasks = {}) {
        return std::make_unique<BoardState>(tasks);
    }

    // Turns the main loop and the fake clock until `done` holds. The bound only
    // ends a run that will never finish: a loaded machine running the
    // sanitized ten-thousand-card boards needs tens of seconds.
    void pump(const std::function<bool()>& done, int timeoutMs = 60000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_clock->advance(10);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(done()) << "the board's work did not finish in time";
    }

    // Runs an organisation to its closing closure and lets the database
    // catch up with the writes it handed over.
    void settle(BoardState& board) {
        pump([&] { return !board.isOrganizing(); });
        flushDatabase();
    }

    static void flushDatabase() {
        PersistenceManager::shared().dbQueue().sync([] {});
    }

    static std::optional<PersistentTaskPosition> stored(const QString& taskId) {
        const auto row = PersistenceManager::shared().positionService().loadPosition(taskId);
        EXPECT_TRUE(row.ok());
        return row.value();
    }

    static PersistentTaskPosition row(const QString& id, const QUuid& columnId, qint64 position,
                                      std::optional<QUuid> laneId = std::nullopt) {
        return storedRow(id, columnId, position, laneId);
    }

    static void storeRows(const QList<PersistentTaskPosition>& rows) {
        ASSERT_TRUE(PersistenceManager::shared().positionService().batchSavePositions(rows));
    }

    static QUuid columnOfType(BoardState& board, ColumnType type) {
        for (const Column& column : board.columns())
            if (column.type == type) return column.id;
        return {};
    }

    static QUuid defaultLaneId(BoardState& board) { return board.swimLaneManager().defaultLane()->id; }

    // Adds a lane and answers its id.
    static QUuid addLane(BoardState& board, const QString& name) {
        SwimLane lane = SwimLaneManager::makeDefaultLane();
        lane.id = QUuid::createUuid();
        lane.name = name;
        lane.stableId = name.toLower();
        board.swimLaneManager().addSwimLane(lane);
        return lane.id;
    }

    static std::shared_ptr<BaseWorkItem> doneTask(const QString& id) {
        auto task = baseTask(id);
        task->setIsComplete(true);
        return task;
    }

    static std::shared_ptr<BaseWorkItem> taskInFolder(const QString& id, const QString& folderId) {
        auto task = baseTask(id);
        task->setProject(std::make_shared<Project>(QStringLiteral("project-") + id, QStringLiteral("Project"), folderId));
        return task;
    }

    static std::optional<TaskPosition> placeOf(const BoardState& board, const QString& id) {
        return board.taskPosition(id);
    }
};
