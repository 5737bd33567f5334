// The pointer on the cards of the real window, with real X input: a double
// click anywhere on a card renames it, and a card released over the board's
// scroll bar at the window's right edge lands in the column beside it.
#include "ui_x11/X11WindowTest.h"

#include "core/board/SwimLaneManager.h"
#include "ui/board/BoardCardInput.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/KanbanBoard.h"
#include "ui/card/CardInteraction.h"
#include "ui/common/EditableTaskName.h"
#include "support/MessageCapture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

using CardPointer = X11WindowTest;

QString taskName(int i) { return QStringLiteral("task %1").arg(i, 2, 10, QLatin1Char('0')); }

// A card cut by the top of its cell shows only its lower rows (its tag, its
// dates); a double click there renames it, the card scrolled into view so
// its name and the editor over it show.
TEST_F(CardPointer, ADoubleClickAnywhereOnACardRenamesItScrolledIntoView) {
    QList<std::shared_ptr<BaseWorkItem>> tasks;
    for (int i = 0; i < 24; ++i) tasks << taggedTask(taskName(i), QStringLiteral("Work"));
    openMainWindow(tasks);
    focusWindow(*window);
    int row = -1;
    BoardCellView* list = listShowing(taskName(6), &row);
    ASSERT_TRUE(list);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    CardInteraction* interaction = BoardCardInput::interactionOf(list);
    ASSERT_TRUE(interaction);
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolled until the cell cuts the card through its middle.
    const QRect before = cardRect(taskName(6));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + before.top() + before.height() / 2);
    runFor(100);
    const QRect cut = cardRect(taskName(6));
    ASSERT_LT(interaction->partRect(index, CardPart::name).bottom(), 0) << "the name still shows";
    ASSERT_GT(cut.bottom(), 8);

    const QPoint at = list->viewport()->mapToGlobal(QPoint(cut.center().x(), cut.bottom() - 6));
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    runFor(50);
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    runFor(200);
    EditableTaskName* editor = interaction->renameEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->displayName(), taskName(6));
    EXPECT_TRUE(editor->isEditing());
    EXPECT_TRUE(list->viewport()->rect().contains(editor->geometry())) << "the editor is not in view";
    EXPECT_TRUE(list->viewport()->rect().contains(interaction->partRect(index, CardPart::name)));
}

// Dragged onto the board's scroll bar at the window's right edge, where the
// lane beside it scrolls, a card released there lands in the column beside
// the bar.
TEST_F(CardPointer, AReleaseOverTheRightEdgeScrollBarDropsIntoTheColumnBeside) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly - now using"));
    openMainWindow({sourceTask(QStringLiteral("report")), sourceTask(QStringLiteral("plants"))});
    // The whole window on the screen, its right edge too.
    window->move(0, 0);
    focusWindow(*window);
    // More columns than the window shows, so the lane scrolls along them,
    // and a lane taller than the board, so the board's scroll bar shows.
    for (const char* name : {"Review", "Waiting", "Later", "Parked", "Someday"}) {
        Column extra;
        extra.id = QUuid::createUuid();
        extra.name = QString::fromLatin1(name);
        extra.type = ColumnType::active;
        board().addColumn(extra);
    }
    // The last column, beside the bar once the lane has scrolled, takes the
    // card as a plain move (no completion, which this source does not do).
    for (Column column : board().columns())
        if (column.type == ColumnType::completed) {
            column.type = ColumnType::active;
            board().updateColumn(column);
        }
    const QUuid lane = board().swimLanes().first().id;
    board().swimLaneManager().updateSwimLaneHeight(lane, 800);
    auto* kanban = window->findChild<KanbanBoard*>();
    QScrollBar* edge = kanban->lanesScrollArea()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edge->isVisible(); }, 3000));
    BoardCellView* from = listShowing(QStringLiteral("report"));
    ASSERT_TRUE(from);
    const QPoint start = from->viewport()->mapToGlobal(cardRect(QStringLiteral("report")).center());
    const QPoint onBar = edge->mapToGlobal(QPoint(edge->width() / 2, 0)) + QPoint(0, start.y() - edge->mapToGlobal(QPoint()).y());
    ASSERT_EQ(QApplication::widgetAt(onBar), edge)
        << onBar.x() << "," << onBar.y() << " bar " << edge->mapToGlobal(QPoint()).x() << "," << edge->mapToGlobal(QPoint()).y()
        << " " << edge->width() << "x" << edge->height() << " window " << window->geometry().x() << "," << window->geometry().y()
        << " " << window->width() << "x" << window->height();
    // One gesture, as a hand makes it: the drag runs its own loop meanwhile.
    QStringList gesture{QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                        QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 12; ++step) {
        const QPoint p = start + (onBar - start) * step / 12;
        gesture << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(p.x())
                << QString::number(p.y());
    }
    // Resting on the bar, the lane brings its far columns in.
    gesture << QStringLiteral("sleep") << QStringLiteral("1.5") << QStringLiteral("mouseup") << QStringLiteral("1");
    // The board's scrolling runs on the shared clock, here the test's: it
    // moves on with real time while the drag holds the event loop.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [this] { m_clock->advance(16); });
    ticks.start(16);
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), gesture);
    ASSERT_TRUE(hand.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hand.state() == QProcess::NotRunning; }, 15000));
    ASSERT_EQ(hand.exitCode(), 0) << hand.readAllStandardError().toStdString();
    ticks.stop();
    // The column the lane shows beside the bar now, past the lane's margin.
    BoardColumnCell* beside = nullptr;
    for (int dx = edge->width() / 2 + 1; dx < 80 && !beside; ++dx)
        for (QWidget* w = QApplication::widgetAt(onBar - QPoint(dx, 0)); w && !beside; w = w->parentWidget())
            beside = qobject_cast<BoardColumnCell*>(w);
    ASSERT_TRUE(beside);
    ASSERT_NE(beside->column().name, QStringLiteral("To Do")) << "the lane did not scroll";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        m_clock->advance(16);
        const auto place = board().findTaskLocation(QStringLiteral("Plain Text-report"));
        return place && place->first == beside->column().id;
    }, 5000)) << "not in " << beside->column().name.toStdString();
}

}  // namespace
