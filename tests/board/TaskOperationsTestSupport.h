#pragma once

#include "PlacementTestSupport.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/FilterManager.h"
#include "core/board/PriorityManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/Tag.h"
#include "platform/Announcer.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"

#include <memory>

// A board on a fresh database (columns To Do / Doing / Done, the default
// lane), with the clipboard, announcements and move feedback recorded.
class TaskOperationsTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        board = makeBoard();
        m_clock->runAll();
        todo = board->columns().at(0).id;
        doing = board->columns().at(1).id;
        done = board->columns().at(2).id;
        defaultLane = board->swimLanes().at(0).id;
        Pasteboard::shared().useTestStore(true);
        Announcer::shared().clearRecent();
        BoardState::setMoveFeedback([this](BoardState::MoveSound sound, const QString& text) {
            sounds.append(sound);
            Announcer::shared().announce(text);
        });
    }
    void TearDown() override {
        BoardState::setMoveFeedback({});
        board.reset();
        UserDefaults::standard().removeObject(QStringLiteral("excludeDoneTasksFromFilter"));
        PlacementTest::TearDown();
    }
    // Makes the board the one of the user's tasks, as the first load does.
    void loadUserTasks(const QList<WorkItemPtr>& tasks = {}) {
        board->updateTasks(tasks);
        settle(*board);
    }

    // Places a task at the end of a cell.
    template <typename T>
    std::shared_ptr<T> place(std::shared_ptr<T> task, const QUuid& column, const std::optional<QUuid>& lane = {}) {
        board->addTaskToColumn(task, column, lane);
        return task;
    }
    static void tag(const WorkItemPtr& task, const QString& id, const QString& name) {
        task->setTag(std::make_shared<Tag>(id, name));
    }
    static QStringList ids(const QList<WorkItemPtr>& tasks) {
        QStringList out;
        for (const WorkItemPtr& task : tasks) out.append(task->id());
        return out;
    }

    std::unique_ptr<BoardState> board;
    QUuid todo, doing, done, defaultLane;
    QList<BoardState::MoveSound> sounds;
};
