// Text dragged onto the board from another program on the same X server, as
// from a text editor: the drag offers a copy or a move, and what the board
// answers is what the other program acts on (a move deletes its text). The
// board takes such text as a copy, and refuses it while it hovers when no
// enabled source could keep it, telling why once.
#include "ui_x11/X11WindowTest.h"

#include "core/services/ToastManager.h"
#include "core/persistence/TaskService.h"
#include "ui/board/BoardColumnCell.h"

#include <QProcessEnvironment>

namespace {

class TextDragFromAnotherProgram : public X11WindowTest {
protected:
    // The other program's window, beside the main window (which is 1400
    // wide at the screen's left edge), and what it reports.
    struct Drag {
        Qt::DropAction result = Qt::IgnoreAction;
        QList<Qt::DropAction> hovers;
    };

    // Drags `text` from the other program's window over each of `path`
    // (global points) in turn and lets go over the last.
    Drag dragText(const QString& text, const QList<QPoint>& path) {
        Drag drag;
        QProcess source;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        source.setProcessEnvironment(environment);
        source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        source.start(QStringLiteral(BREVANT_TEXT_DRAG_SOURCE),
                     {text, QString::number(sourceAt.x()), QString::number(sourceAt.y())});
        QByteArray said;
        const auto saidLine = [&](const QByteArray& start) {
            said += source.readAllStandardOutput();
            return said.startsWith(start + '\n') || said.contains('\n' + start);
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return saidLine("ready"); }, 15000)) << said.toStdString();
        runFor(200);

        // One gesture, as a hand makes it: the drag runs its own loop in the
        // other program meanwhile.
        const QPoint start = sourceAt + QPoint(80, 50);
        QStringList gesture{QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                            QStringLiteral("0.3")};
        QPoint from = start;
        for (const QPoint& to : path) {
            for (int step = 1; step <= 8; ++step) {
                const QPoint p = from + (to - from) * step / 8;
                gesture << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                        << QString::number(p.x()) << QString::number(p.y());
            }
            gesture << QStringLiteral("sleep") << QStringLiteral("0.4");
            from = to;
        }
        gesture << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess hand;
        hand.start(QStringLiteral("xdotool"), gesture);
        EXPECT_TRUE(hand.waitForStarted(5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return hand.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(hand.exitCode(), 0) << hand.readAllStandardError().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return saidLine("result"); }, 15000)) << said.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return source.state() == QProcess::NotRunning; }, 10000));
        if (source.state() != QProcess::NotRunning) {
            source.kill();
            source.waitForFinished(5000);
        }
        for (const QByteArray& line : said.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() != 2) continue;
            const auto action = Qt::DropAction(words.at(1).toInt());
            if (words.at(0) == "hover") drag.hovers.append(action);
            if (words.at(0) == "result") drag.result = action;
        }
        runAll();
        return drag;
    }

    // The middle of the cell of `columnName` in the first lane, on the screen.
    QPoint cellCentre(const QString& columnName) const {
        for (BoardColumnCell* cell : mainWindow().findChildren<BoardColumnCell*>())
            if (cell->isVisible() && cell->column().name == columnName)
                return cell->mapToGlobal(cell->rect().center());
        ADD_FAILURE() << "no cell of " << columnName.toStdString();
        return {};
    }
    QStringList namesOnBoard() const {
        QStringList names;
        for (const WorkItemPtr& task : board().tasks().values()) names.append(task->name());
        names.sort();
        return names;
    }
    static QStringList storedNames() {
        QStringList names;
        for (const PlainTextTaskRow& row : PersistenceManager::shared().taskService().loadAllTaskRows().value())
            names.append(row.name);
        return names;
    }

    void openBoard() {
        openMainWindow({sourceTask(QStringLiteral("report"))});
        window->move(0, 0);
        runFor(200);
        QObject::connect(&ToastManager::shared(), &ToastManager::changed, window.get(), [this] {
            if (ToastManager::shared().isShowing()) toasts.append(ToastManager::shared().message());
        });
    }

    const QPoint sourceAt{1420, 40};
    QStringList toasts;
};

// The text becomes a card where it is let go, and the other program is told
// it was copied: it keeps its text.
TEST_F(TextDragFromAnotherProgram, IsTakenAsACopySoTheOtherProgramKeepsItsText) {
    openBoard();
    const Drag drag = dragText(QStringLiteral("Buy milk"), {cellCentre(QStringLiteral("To Do"))});
    EXPECT_EQ(drag.result, Qt::CopyAction);
    EXPECT_FALSE(drag.hovers.contains(Qt::MoveAction));
    EXPECT_TRUE(drag.hovers.contains(Qt::CopyAction));
    EXPECT_EQ(namesOnBoard(), (QStringList{QStringLiteral("Task Buy milk"), QStringLiteral("report")}));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Task Buy milk")});
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'\n').toStdString();
}

// With plain text off no source could keep the text: the board refuses it
// while it hovers, over every cell it crosses, so the other program shows
// the refusal and, let go, keeps its text. Why is told once.
TEST_F(TextDragFromAnotherProgram, WithPlainTextOffIsRefusedWhileItHoversAndToldOnce) {
    openBoard();
    UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), false);
    runAll();
    const Drag drag = dragText(QStringLiteral("Buy milk"),
                               {cellCentre(QStringLiteral("To Do")), cellCentre(QStringLiteral("Doing")),
                                cellCentre(QStringLiteral("To Do"))});
    EXPECT_EQ(drag.result, Qt::IgnoreAction);
    for (const Qt::DropAction hover : drag.hovers) EXPECT_EQ(hover, Qt::IgnoreAction);
    EXPECT_EQ(namesOnBoard(), QStringList{QStringLiteral("report")});
    EXPECT_EQ(storedNames(), QStringList());
    EXPECT_EQ(toasts, QStringList{QStringLiteral(
                          "Could not add the dropped text as a task: plain text tasks are disabled in settings")});

    // A second drag is a new one: it is told again.
    toasts.clear();
    EXPECT_EQ(dragText(QStringLiteral("Call mum"), {cellCentre(QStringLiteral("To Do"))}).result, Qt::IgnoreAction);
    EXPECT_EQ(toasts.size(), 1) << toasts.join(u'\n').toStdString();
}

}  // namespace
