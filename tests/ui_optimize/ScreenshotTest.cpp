#include "OptimizeTestSupport.h"
#include "support/ScreenshotFixture.h"

#include <QDir>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

// Pictures of the Optimize screen under the Fusion style with a light and a
// dark palette, for a person to look at. Runs only when
// BREVANT_SCREENSHOT_DIR names a folder to write them to.
namespace {

class OptimizeScreenshots : public ScreenshotFixture<OptimizeTest> {
protected:
    // Tasks of every bucket and source, with names of several lengths.
    void seedVaried() {
        const QList<std::tuple<QString, double, QString>> rows = {
            {"a", 2 * hour, "Call the plumber"},
            {"b", 20 * hour, "Book dentist appointment"},
            {"d", 4 * day, "Prepare slides for the quarterly planning review with the whole team"},
            {"e", 9 * day, "Renew passport"},
            {"f", 16 * day, "Fix the leaking kitchen tap"},
            {"g", 35 * day, "Write the annual report"},
            {"h", 70 * day, "Clear out the garage"},
        };
        QList<WorkItemPtr> tasks;
        for (const auto& [id, age, name] : rows) tasks.append(agedTask(id, age, name));
        auto omni = omniTask("of-1", "Draft the product roadmap");
        omni->setCreationDate(m_clock->now().addDays(-12));
        auto reminder = reminderTask("rem-1", "Buy milk and bread");
        reminder->setCreationDate(m_clock->now().addSecs(-5 * 3600));
        tasks.append(omni);
        tasks.append(reminder);
        place(tasks);
    }
};

}  // namespace

TEST_F(OptimizeScreenshots, ScreenStatesInBothPalettes) {
    seedVaried();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        board->selectionManager().deselectAllTasks();
        OptimizeView& screen = showScreen({1200, 1350});
        save(&screen, "optimize", dark);

        // A bar pressed, the keyboard on the grid, a filtered grid.
        AgeHistogram* h = screen.histogram();
        const QRectF plot = h->plotRectInView();
        QTest::mousePress(h->plotView()->viewport(), Qt::LeftButton, {},
                          QPointF(plot.left() + plot.width() * 0.75, plot.center().y()).toPoint());
        save(h, "optimize-histogram-pressed", dark);
        QTest::mouseRelease(h->plotView()->viewport(), Qt::LeftButton, {});
        screen.overview()->setSelectedBucket(AgeBucket::day3To7);
        save(screen.overview(), "optimize-filtered", dark);
        screen.overview()->setSelectedBucket(AgeBucket::day1To3);
        save(screen.overview(), "optimize-filtered-empty", dark);
        view.reset();
    }
    board->updateTasks({});
    settle(*board);
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        OptimizeView& screen = showScreen({1200, 700});
        save(&screen, "optimize-empty", dark);
        view.reset();
    }
}
