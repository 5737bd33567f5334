// Log records take all their values in one step: a task name or id holding
// "%1" reaches every record that names it as it is.

#include "BoardTestSupport.h"

#include "core/board/SelectionManager.h"
#include "core/services/NotificationNames.h"

#include <QVariantMap>

#include <functional>

// Runs moves and selection changes on a card whose id and name both contain "%1" and searches the
// log for either text in damaged form. The danger is chained QString::arg calls: filling "%1 to
// %2" with the name and then with "Doing" would turn "Save 50%1 now" into "Save 50Doing now".
// SetUp places the card second in its cell, and all cases then run in order on that one board.
class LogRecordValuesTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board = makeBoard();
        todo = board->columns().at(0).id;
        doing = board->columns().at(1).id;
        lane = board->swimLanes().at(0).id;
        board->addTaskToColumn(plainTask(QStringLiteral("plaintext-1"), QStringLiteral("first")), doing, lane, 0);
        board->addTaskToColumn(plainTask(id, name), doing, lane, 1024);
        m_clock->runAll();
    }
    // Takes things down in the reverse order of SetUp: the board first, then the base fixture.
    void TearDown() override {
        board.reset();
        BoardTest::TearDown();
    }

    const QString id = QStringLiteral("plaintext-50%1");
    const QString name = QStringLiteral("Save 50%1 now");
    std::unique_ptr<BoardState> board;
    QUuid todo, doing, lane;
};

TEST_F(LogRecordValuesTest, ANameOrIdHoldingAPercentMarkerStaysIntact) {
    struct Case {
        const char* operation;
        std::function<void()> run;
        bool namesTheTask;  // some record holds the name, not only the id
    };
    // The order matters, since the cases share the board. The direct move asks for position 0,
    // which leaves the reorder to slot 1 a real move to make; from its starting place the card
    // would already be there.
    const QList<Case> cases{
        {"direct move",
         [&] {
             NotificationCenter::defaultCenter().post(NotificationNames::taskDirectMoveRequested,
                                                      QVariantMap{{QStringLiteral("task"), QVariant::fromValue(board->task(id))},
                                                                  {QStringLiteral("columnId"), doing},
                                                                  {QStringLiteral("swimLaneId"), lane},
                                                                  {QStringLiteral("position"), 0}});
         },
         true},
        {"reorder", [&] { board->moveTask(board->task(id), doing, lane, 1); }, true},
        {"move to another column", [&] { board->moveTask(board->task(id), todo, lane); }, true},
        {"select", [&] { board->selectionManager().selectTask(id, false); }, false},
        {"extend the selection", [&] { board->selectionManager().selectTask(id, true); }, false},
        {"toggle", [&] { board->selectionManager().toggleTaskSelection(id); }, false},
        {"deselect", [&] {
             // Selected first because the loop empties the selection before each case, and
             // deselecting would otherwise have nothing to undo.
             board->selectionManager().selectTask(id, false);
             board->selectionManager().deselectTask(id);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        board->selectionManager().deselectAllTasks();
        // Lets timers left by the previous case fire before the log is cleared, so their records
        // do not count for this one.
        m_clock->runAll();
        m_log->clear();
        c.run();
        m_clock->runAll();
        const QStringList lines = m_log->lines();
        int naming = 0;
        for (const QString& line : lines) {
            // Looks for the part before the marker, which survives a wrong substitution, and then
            // demands the whole name. Searching for the full name at once would overlook exactly
            // the damaged lines.
            if (line.contains(QStringLiteral("Save 50"))) {
                ++naming;
                EXPECT_TRUE(line.contains(name)) << line.toStdString();
            }
            if (line.contains(QStringLiteral("plaintext-50"))) {
                ++naming;
                EXPECT_TRUE(line.contains(id)) << line.toStdString();
            }
        }
        // Without this a case that logged nothing about the card would pass.
        EXPECT_GT(naming, 0) << lines.join('\n').toStdString();
        if (c.namesTheTask) { EXPECT_TRUE(lines.join('\n').contains(name)) << lines.join('\n').toStdString(); }
    }
}
