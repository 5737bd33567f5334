/*
 * Renders the matrix screen to PNG files for viewing by eye; its assertions check only that each
 * image was saved. One board of eleven tasks is filled once, then each palette gets a fresh view
 * and three images: the plain screen, a quadrant under a drag, and the filter popup.
 */
#include "MatrixTestSupport.h"

#include "support/ScreenshotPalette.h"

#include <QDir>
#include <QStyleFactory>

// Writes light and dark shots of the screen with cards in every quadrant
// into $BREVANT_MATRIX_SHOTS (Fusion style); skipped without it.
TEST_F(MatrixTest, Screenshots) {
    const QString dir = qEnvironmentVariable("BREVANT_MATRIX_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "set BREVANT_MATRIX_SHOTS to a folder to write the shots";
    // Creates missing parent folders too; if that fails, the first save assertion below stops the
    // test.
    QDir().mkpath(dir);
    const QStringList names{"Prepare quarterly report for the board meeting", "Call the dentist",
                            "Renew passport", "Review pull request", "Book flights", "Answer newsletter survey",
                            "Sort old photos", "Water the plants", "Plan team offsite agenda", "Read design notes",
                            "Fix bike light"};
    for (int i = 0; i < names.size(); ++i) {
        auto task = plainTask(pid(i + 1), names[i]);
        // Dates are relative to now, so the first card is a day overdue and the fourth is due in
        // three days whenever this runs.
        if (i == 0) task->setDueDate(QDateTime::currentDateTime().addDays(-1));
        if (i == 1) task->setIsFlagged(true);
        if (i == 3) task->setDueDate(QDateTime::currentDateTime().addDays(3));
        if (i == 5) task->setIsBlocked(true);
        tasks.append(task);
    }
    board->updateTasks(tasks);
    settle(*board);
    const QList<EisenhowerPriority> plan{EisenhowerPriority::doNow,    EisenhowerPriority::doNow,
                                         EisenhowerPriority::schedule, EisenhowerPriority::schedule,
                                         EisenhowerPriority::delegate, EisenhowerPriority::delegate,
                                         EisenhowerPriority::eliminate};
    // Task ids start at 1 and the plan at 0: plan[6] puts pid(7) in eliminate, while pid(8) to
    // pid(11) get no priority and stay unsorted.
    for (int i = 0; i < plan.size(); ++i)
        board->assignEisenhowerPriority(pid(i + 1), plan[i]);
    board->selectionManager().selectTask(pid(3), false);

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Read after setStyle, since the standard palette comes from the current style.
    const QPalette light = QApplication::style()->standardPalette();
    const QPalette dark = darkScreenshotPalette();
    for (const auto& [name, palette] : {std::pair{QStringLiteral("light"), light}, std::pair{QStringLiteral("dark"), dark}}) {
        QApplication::setPalette(palette);
        showScreen(QSize(1400, 900));
        QApplication::processEvents();
        ASSERT_TRUE(view->grab().save(dir + QStringLiteral("/prioritize-%1.png").arg(name)));
        // The hover feedback of a drag over a quadrant.
        QMimeData mime;
        // The event keeps only a pointer to the mime data, which outlives the synchronous
        // sendEvent.
        TaskTransferable(pid(8)).writeTo(mime);
        QDragEnterEvent enter(quadrant(EisenhowerPriority::schedule)->rect().center(), Qt::CopyAction | Qt::MoveAction,
                              &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(quadrant(EisenhowerPriority::schedule), &enter);
        QApplication::processEvents();
        ASSERT_TRUE(view->grab().save(dir + QStringLiteral("/prioritize-drag-%1.png").arg(name)));
        view->header()->setPopoverShown(true);
        QApplication::processEvents();
        ASSERT_TRUE(view->header()->popover()->grab().save(dir + QStringLiteral("/prioritize-filter-%1.png").arg(name)));
        view->header()->setPopoverShown(false);
        // No leave or drop follows the drag enter, so the next palette starts from a new view.
        view.reset();
    }
}
