/*
 * Provides the fixture for the Optimize screen's tests: a board, tasks of exact ages, the screen
 * over them, and helpers that send keys and read what was announced. A test places its tasks first
 * and then calls showScreen, which returns after the first analysis has finished. Announcements
 * are recorded but not delivered, so tests can compare the texts.
 */
#pragma once

#include "board/PlacementTestSupport.h"

#include "core/analytics/TaskAgeAnalyzer.h"
#include "core/board/SelectionManager.h"
#include "platform/Announcer.h"
#include "ui/common/ChartPlotView.h"
#include "ui/optimize/AgeCardGridView.h"
#include "ui/optimize/AgeCardModel.h"
#include "ui/optimize/AgeHistogram.h"
#include "ui/optimize/AgeStyle.h"
#include "ui/optimize/OptimizeView.h"
#include "ui/optimize/TaskAgeCardGrid.h"
#include "ui/optimize/TaskAgeOverview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

// Both are in seconds, the unit agedTask takes: 2 * day + 5 * hour is 190800.
constexpr double day = 86400.0;
constexpr double hour = 3600.0;

// A real board over a temporary database with tasks of chosen ages, and the
// Optimize screen over it.
class OptimizeTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        Announcer::shared().clearRecent();
        Announcer::shared().setDelivery([](const QString&, Announcer::Priority) {});
        board = storingBoard();
    }
    void TearDown() override {
        // The screen was built on a reference to the board, so it has to go first.
        view.reset();
        board.reset();
        Announcer::shared().resetDelivery();
        PlacementTest::TearDown();
    }

    // A plain-text task created `ageSeconds` before the board's clock.
    std::shared_ptr<PlainTextWorkItem> agedTask(const QString& id, double ageSeconds, const QString& name = {}) {
        auto task = plainTask(QStringLiteral("plaintext-") + id, name.isEmpty() ? id : name);
        // The product is cast to 64 bits because 90 days is 7,776,000,000 ms, more than a 32-bit
        // integer holds.
        task->setCreationDate(m_clock->now().addMSecs(-qint64(ageSeconds * 1000)));
        return task;
    }
    // The list is the board's whole content: a task left out of it leaves the board.
    void place(const QList<WorkItemPtr>& tasks) {
        board->updateTasks(tasks);
        settle(*board);
    }
    // Ages 0 h, 20 h, 2 d, 2 d 5 h, 4 d, 10 d, 13 d, 20 d, 40 d, 90 d.
    QList<WorkItemPtr> seed() {
        const QList<std::pair<QString, double>> ages = {
            {"a", 0},         {"b", 20 * hour}, {"c", 2 * day},  {"d", 2 * day + 5 * hour}, {"e", 4 * day},
            {"f", 10 * day},  {"g", 13 * day},  {"h", 20 * day}, {"i", 40 * day},           {"j", 90 * day},
        };
        // By bucket these are a and b, c and d, e, f and g, h, i and j, which gives the counts 2,
        // 2, 1, 2, 1, 2.
        QList<WorkItemPtr> tasks;
        for (const auto& [id, age] : ages) tasks.append(agedTask(id, age));
        place(tasks);
        return tasks;
    }

    OptimizeView& showScreen(QSize size = {1200, 1400}) {
        view = std::make_unique<OptimizeView>(*board);
        view->resize(size);
        // The spy is connected before show, so an analysis that ends while the window is being
        // exposed is still counted.
        QSignalSpy finished(view.get(), &OptimizeView::analysisFinished);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
        QApplication::processEvents();
        return *view;
    }
    void waitForAnalysis() {
        // The spy starts only here, so call this while the analysis is still running. One that has
        // already finished is missed, and the wait then fails after ten seconds.
        QSignalSpy finished(view.get(), &OptimizeView::analysisFinished);
        EXPECT_TRUE(finished.wait(10000));
        QApplication::processEvents();
    }

    static bool press(QWidget* target, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    static QStringList spoken() { return Announcer::shared().recentTexts(); }
    static QStringList ids(const QList<WorkItemPtr>& tasks) {
        QStringList out;
        for (const auto& t : tasks) out.append(t->id());
        return out;
    }
    QSet<QString> boardSelection() { return board->selectionManager().selectedTaskIds(); }

    std::unique_ptr<BoardState> board;
    std::unique_ptr<OptimizeView> view;
};

// GoogleTest uses this to print the value in a failed check, so the message names the bucket or
// says "none".
inline void PrintTo(const std::optional<AgeBucket>& bucket, std::ostream* os) {
    *os << (bucket ? label(*bucket).toStdString() : std::string("none"));
}
