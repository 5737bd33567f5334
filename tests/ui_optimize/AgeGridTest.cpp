#include "OptimizeTestSupport.h"

#include "core/model/OmniFocusTask.h"
#include "platform/Workspace.h"
#include "support/ScreenshotPalette.h"
#include "ui/common/PaletteLabel.h"
#include "ui/optimize/AgeStyle.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

// The grid alone, over a real board, at a width that gives a known number of
// columns.
class AgeGridTest : public OptimizeTest {
protected:
    TaskAgeCardGrid& showGrid(const QList<WorkItemPtr>& tasks, int width = 700) {
        grid = std::make_unique<TaskAgeCardGrid>(*board, tasks);
        grid->resize(width, 700);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        grid->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(grid.get()));
        return *grid;
    }
    AgeCardGridView* gridView() const { return grid->gridView(); }
    void click(int row) {
        const QRect r = gridView()->visualRect(gridView()->model()->index(row, 0));
        QTest::mouseClick(gridView()->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString current() const { return gridView()->selectedTaskId().value_or(QString()); }
    QString shown(int row) const { return grid->shownTaskIds().value(row); }
    void TearDown() override {
        grid.reset();
        OptimizeTest::TearDown();
    }

    std::unique_ptr<TaskAgeCardGrid> grid;
};

TEST_F(AgeGridTest, CardsAreSizedAndColouredByWholeDaysOldestFirst) {
    struct Case {
        const char* id;
        double age;
        double side;
        AgeZone zone;
    };
    const QList<Case> cases = {
        {"h23", 23 * hour, 100, AgeZone::fresh},  {"h47", 47 * hour, 110, AgeZone::fresh},
        {"d3", 3 * day, 130, AgeZone::aging},     {"d13", 13 * day, 150, AgeZone::aging},
        {"d14", 14 * day, 170, AgeZone::stale},   {"d28", 28 * day, 220, AgeZone::ancient},
        {"future", -2 * day, 100, AgeZone::fresh},
    };
    QList<WorkItemPtr> tasks;
    for (const Case& c : cases) tasks.append(agedTask(c.id, c.age));
    showGrid(tasks, 1400);
    EXPECT_EQ(grid->shownTaskIds(), (QStringList{"plaintext-d28", "plaintext-d14", "plaintext-d13", "plaintext-d3",
                                                 "plaintext-h47", "plaintext-h23", "plaintext-future"}));
    for (const Case& c : cases) {
        const int row = grid->cardModel()->rowOf(QStringLiteral("plaintext-") + c.id);
        const QRect r = gridView()->visualRect(grid->cardModel()->index(row));
        EXPECT_EQ(r.size(), QSize(int(c.side), int(c.side))) << c.id;
        const auto bucket = ageBucketFromRawValue(grid->cardModel()->index(row).data(AgeCardModel::BucketRole).toInt());
        ASSERT_TRUE(bucket.has_value());
        EXPECT_EQ(zone(*bucket), c.zone) << c.id;
    }
    EXPECT_EQ(grid->countLabel()->text(), "7 tasks, sized by age");
    EXPECT_EQ(grid->header()->accessibleName(), "Tasks by Age: 7 tasks");
    EXPECT_EQ(gridView()->accessibleName(), "Tasks by age grid, 7 tasks");

    // The screen reader meets each card by its name and age, in the order shown.
    EXPECT_EQ(grid->cardModel()->index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("d28, age %1").arg(grid->cardModel()->taskAt(0)->formattedAge()));
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(gridView());
    ASSERT_NE(a11y, nullptr);
    EXPECT_GE(a11y->childCount(), 7);
}

TEST_F(AgeGridTest, EqualWholeDaysKeepTheirGivenOrder) {
    showGrid({agedTask("early", 2 * day + 1 * hour), agedTask("late", 2 * day + 20 * hour), agedTask("old", 5 * day)});
    EXPECT_EQ(grid->shownTaskIds(), (QStringList{"plaintext-old", "plaintext-early", "plaintext-late"}));
}

TEST_F(AgeGridTest, SourceBadgesAndCountLines) {
    auto omni = omniTask("of-1", "Omni");
    auto reminder = reminderTask("rem-1", "Reminder");
    auto base = baseTask("base-1", "Base");
    const QPalette p;
    EXPECT_EQ(AgeStyle::sourceBadge(*agedTask("t", 0), p).text, "TXT");
    EXPECT_EQ(AgeStyle::sourceBadge(*omni, p).text, "OF");
    EXPECT_EQ(AgeStyle::sourceBadge(*reminder, p).text, "REM");
    EXPECT_TRUE(AgeStyle::sourceBadge(*base, p).text.isEmpty());

    showGrid({agedTask("one", 0)});
    EXPECT_EQ(grid->countLabel()->text(), "1 task, sized by age");
    EXPECT_EQ(gridView()->accessibleName(), "Tasks by age grid, 1 tasks");
    grid->setTasks({});
    EXPECT_EQ(grid->countLabel()->text(), "0 tasks, sized by age");
    EXPECT_TRUE(grid->emptyStateView()->isVisible());
    EXPECT_TRUE(grid->sizeKey()->isVisible());
}

TEST_F(AgeGridTest, ClicksToggleTheBoardSelection) {
    QList<WorkItemPtr> tasks;
    for (int i = 0; i < 4; ++i) tasks.append(agedTask(QString::number(i), i * day));
    place(tasks);
    board->selectionManager().selectTask("plaintext-0", false);
    board->selectionManager().selectTask("plaintext-1", true);
    showGrid(tasks);

    // Not selected: becomes the only selection, two raises.
    int version = board->selectionVersion();
    click(0);  // the oldest, "3"
    EXPECT_EQ(boardSelection(), (QSet<QString>{"plaintext-3"}));
    EXPECT_EQ(board->selectionVersion(), version + 2);
    EXPECT_EQ(current(), "plaintext-3");
    EXPECT_TRUE(grid->cardModel()->index(0).data(AgeCardModel::SelectedRole).toBool());

    // Selected: only it leaves, one raise.
    board->selectionManager().selectTask("plaintext-2", true);
    version = board->selectionVersion();
    click(0);
    EXPECT_EQ(boardSelection(), (QSet<QString>{"plaintext-2"}));
    EXPECT_EQ(board->selectionVersion(), version + 1);
    EXPECT_EQ(current(), QString());
    EXPECT_TRUE(gridView()->hasFocus()) << "a click puts the keyboard on the grid";
}

TEST_F(AgeGridTest, AppearanceSelectsTheFirstCardOnlyWhenNothingIsSelected) {
    QList<WorkItemPtr> tasks = {agedTask("new", 0), agedTask("old", 9 * day)};
    place(tasks);
    showGrid(tasks);
    EXPECT_EQ(boardSelection(), (QSet<QString>{"plaintext-old"})) << "the first card as shown";
    EXPECT_EQ(current(), "plaintext-old");
    EXPECT_FALSE(gridView()->hasFocus()) << "focus is not taken";
    grid.reset();

    board->selectionManager().deselectAllTasks();
    board->selectionManager().selectTask("plaintext-new", false);
    showGrid(tasks);
    EXPECT_EQ(boardSelection(), (QSet<QString>{"plaintext-new"}));
    EXPECT_EQ(current(), QString());
}

TEST_F(AgeGridTest, ArrowsWalkTheGridAsShownAcrossRowEnds) {
    // Eleven cards, ages descending with the names, so the order shown is 0..10.
    QList<WorkItemPtr> tasks;
    for (int i = 10; i >= 0; --i) tasks.append(agedTask(QString::number(i), (10 - i) * day + hour, QStringLiteral("Task %1").arg(i)));
    place(tasks);
    showGrid(tasks, 700);
    const int columns = gridView()->columnCount();
    ASSERT_EQ(columns, 3) << "700 wide leaves room for three 160-wide columns";
    ASSERT_EQ(shown(0), "plaintext-0");

    // The appearance selection chose card 0; without focus the keys go on.
    EXPECT_EQ(current(), shown(0));
    EXPECT_FALSE(press(gridView(), Qt::Key_Right));
    EXPECT_EQ(current(), shown(0));

    gridView()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(gridView()->hasFocus());
    Announcer::shared().clearRecent();
    EXPECT_TRUE(press(gridView(), Qt::Key_Right));
    EXPECT_EQ(current(), shown(1));
    EXPECT_EQ(spoken(), QStringList{QStringLiteral("Selected: Task 1, age %1").arg(tasks[9]->formattedAge())});
    EXPECT_TRUE(press(gridView(), Qt::Key_Right));
    EXPECT_TRUE(press(gridView(), Qt::Key_Right));
    EXPECT_EQ(current(), shown(3)) << "Right at a row's end goes on to the next row";
    EXPECT_TRUE(press(gridView(), Qt::Key_Left));
    EXPECT_EQ(current(), shown(2)) << "and Left comes back across it";
    EXPECT_TRUE(press(gridView(), Qt::Key_Down));
    EXPECT_EQ(current(), shown(5)) << "Down: the card below on screen";
    const QRect here = gridView()->visualRect(grid->cardModel()->index(5));
    const QRect above = gridView()->visualRect(grid->cardModel()->index(2));
    EXPECT_EQ(here.center().x(), above.center().x());
    EXPECT_TRUE(press(gridView(), Qt::Key_Up));
    EXPECT_EQ(current(), shown(2));
    EXPECT_TRUE(press(gridView(), Qt::Key_Up)) << "from the first row, Up goes to the first card";
    EXPECT_EQ(current(), shown(0));
    EXPECT_FALSE(press(gridView(), Qt::Key_Up));
    EXPECT_FALSE(press(gridView(), Qt::Key_Left)) << "no wrap";
    EXPECT_EQ(boardSelection(), (QSet<QString>{shown(0)}));

    // Down from the last rows stops at the last card; Right there goes on.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(press(gridView(), Qt::Key_Down));
    EXPECT_EQ(current(), shown(9));
    EXPECT_TRUE(press(gridView(), Qt::Key_Down));
    EXPECT_EQ(current(), shown(10));
    EXPECT_TRUE(press(gridView(), Qt::Key_Down)) << "the last card selected again";
    EXPECT_FALSE(press(gridView(), Qt::Key_Right));

    // A wider grid: Down moves by the columns on screen.
    grid->resize(1100, 700);
    QApplication::processEvents();
    ASSERT_EQ(gridView()->columnCount(), 5);
    board->selectionManager().deselectAllTasks();
    EXPECT_TRUE(press(gridView(), Qt::Key_Left));
    EXPECT_EQ(current(), shown(9));
    EXPECT_TRUE(press(gridView(), Qt::Key_Up));
    EXPECT_EQ(current(), shown(4));
}

TEST_F(AgeGridTest, SpaceReturnAndEscape) {
    QList<WorkItemPtr> tasks = {agedTask("a", 3 * day), agedTask("b", 2 * day)};
    auto omni = omniTask("of-1", "Omni");
    omni->setCreationDate(m_clock->now().addDays(-1));
    tasks.append(omni);
    place(tasks);
    board->selectionManager().selectTask("plaintext-b", false);
    showGrid(tasks);
    gridView()->setFocus(Qt::TabFocusReason);

    // Space on the only selected card removes it; the current card falls back to the first.
    EXPECT_TRUE(press(gridView(), Qt::Key_Space));
    EXPECT_TRUE(boardSelection().isEmpty());
    EXPECT_EQ(current(), QString());
    EXPECT_TRUE(press(gridView(), Qt::Key_Space));
    EXPECT_EQ(boardSelection(), (QSet<QString>{"plaintext-a"}));

    // Return: a plain-text task has no link and the key goes on; the OmniFocus
    // task's link is opened (recorded here) and the key used.
    Workspace::shared().setRecording(true);
    Workspace::shared().clearRecorded();
    EXPECT_FALSE(press(gridView(), Qt::Key_Return));
    EXPECT_TRUE(press(gridView(), Qt::Key_Right));
    EXPECT_TRUE(press(gridView(), Qt::Key_Right));
    EXPECT_EQ(current(), "of-1");
    EXPECT_TRUE(press(gridView(), Qt::Key_Return));
    EXPECT_EQ(Workspace::shared().recordedUrls().size(), 1);
    Workspace::shared().setRecording(false);

    // Escape clears both selections, then goes on.
    EXPECT_TRUE(press(gridView(), Qt::Key_Escape));
    EXPECT_TRUE(boardSelection().isEmpty());
    EXPECT_EQ(current(), QString());
    EXPECT_FALSE(press(gridView(), Qt::Key_Escape));

    // A current card that the grid no longer shows: the keys go on.
    board->selectionManager().selectTask("elsewhere", false);
    EXPECT_FALSE(press(gridView(), Qt::Key_Right));
    EXPECT_FALSE(press(gridView(), Qt::Key_Space));
}

TEST_F(AgeGridTest, BucketFilterNarrowsTheGridAndFollowsReplacedTasks) {
    QList<WorkItemPtr> tasks = {agedTask("fresh", 0), agedTask("week", 4 * day), agedTask("week2", 5 * day),
                                agedTask("old", 60 * day)};
    place(tasks);
    TaskAgeOverview overview(*board, tasks);
    overview.resize(900, 700);
    overview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overview));
    EXPECT_EQ(overview.filterButton()->text(), "All Ages");
    EXPECT_EQ(overview.cardGrid()->shownTaskIds().size(), 4);

    // The menu: All Ages, a divider, the six buckets.
    const QList<QAction*> actions = overview.filterMenu()->actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0]->text(), "All Ages");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[4]->text(), "3-7 days");

    Announcer::shared().clearRecent();
    actions[4]->trigger();
    EXPECT_EQ(overview.filterButton()->text(), "3-7 days");
    const auto byAge = TaskAgeAnalyzer::categorizeTasksByAge(tasks);
    EXPECT_EQ(overview.cardGrid()->shownTaskIds(), ids(AgeCardModel::displayOrder(byAge.value(AgeBucket::day3To7))));
    EXPECT_EQ(overview.cardGrid()->shownTaskIds(), (QStringList{"plaintext-week2", "plaintext-week"}));
    actions[4]->trigger();  // the same bucket again: nothing
    actions[3]->trigger();  // 1-3 days: empty
    EXPECT_TRUE(overview.cardGrid()->shownTaskIds().isEmpty());
    EXPECT_TRUE(overview.cardGrid()->emptyStateView()->isVisible());
    actions[4]->trigger();

    // One task replaced by another of the same bucket: the filtered grid
    // follows, though the number of tasks is unchanged.
    tasks[1] = agedTask("replacement", 6 * day);
    overview.setTasks(tasks);
    EXPECT_EQ(overview.cardGrid()->shownTaskIds(), (QStringList{"plaintext-replacement", "plaintext-week2"}));

    actions[0]->trigger();
    EXPECT_EQ(overview.cardGrid()->shownTaskIds().size(), 4);
    EXPECT_EQ(spoken(), (QStringList{"Filtering tasks by age: 3-7 days", "Filtering tasks by age: 1-3 days",
                                      "Filtering tasks by age: 3-7 days", "Showing all tasks"}));
}

TEST_F(AgeGridTest, TheCardModelFollowsAChangedListRowByRow) {
    AgeCardModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    auto t = [this](const char* id, double days) { return WorkItemPtr(agedTask(id, days * day)); };
    const QList<QList<WorkItemPtr>> steps = {
        {t("a", 4), t("b", 3), t("c", 2), t("d", 1)},
        {t("d", 1), t("a", 4), t("e", 9)},          // one gone, one new, reordered input
        {t("e", 9)},                                 // most gone
        {t("f", 0), t("e", 9), t("g", 20), t("h", 5)},
        {t("f", 30), t("e", 1), t("g", 2), t("h", 40)},  // the same cards, their order turned round
        {t("x", 3), t("h", 40), t("y", 3), t("f", 30), t("z", 0)},  // new ones before, between and after
        {},
    };
    for (const QList<WorkItemPtr>& step : steps) {
        // A card held on to (as a view holds its current card) stays on its task.
        const QPersistentModelIndex held = model.index(model.rowCount() / 2);
        const QString heldId = held.data(AgeCardModel::TaskIdRole).toString();
        model.setTasks(step);
        EXPECT_EQ(model.taskIds(), ids(AgeCardModel::displayOrder(step)));
        // The model holds the newest objects of the tasks.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_TRUE(step.contains(model.taskAt(row)));
        if (!heldId.isEmpty() && model.taskIds().contains(heldId)) {
            EXPECT_EQ(held.data(AgeCardModel::TaskIdRole).toString(), heldId);
        }
    }
    EXPECT_EQ(resets.count(), 0) << "changed row by row, never rebuilt";
}

// A board's worth of cards arrives, thins out and leaves in a step per run of
// neighbouring rows, not a step per card: each step makes the grid lay out
// again, and a step per card made opening a large board take seconds.
TEST_F(AgeGridTest, ManyCardsComeAndGoARunOfRowsAtATime) {
    AgeCardModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QList<WorkItemPtr> all;
    for (int i = 0; i < 2000; ++i) all.append(agedTask(QStringLiteral("many%1").arg(i), (i % 40) * day));

    model.setTasks(all);
    EXPECT_EQ(model.rowCount(), 2000);
    EXPECT_EQ(inserted.count(), 1);

    // Every task of one age gone: one run of rows, as the grid shows a day together.
    QList<WorkItemPtr> fewer;
    for (const WorkItemPtr& task : all)
        if (TaskAgeAnalyzer::wholeDays(task->age()) != 7) fewer.append(task);
    model.setTasks(fewer);
    EXPECT_EQ(model.taskIds(), ids(AgeCardModel::displayOrder(fewer)));
    EXPECT_EQ(removed.count(), 1);

    model.setTasks({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(moved.count(), 0);
}

// Far down a long grid, a click lands on the card under the pointer, and a
// click between two cards on none.
TEST_F(AgeGridTest, ClicksFarDownALongGridFindTheirCard) {
    QList<WorkItemPtr> tasks;
    for (int i = 0; i < 300; ++i) tasks.append(agedTask(QStringLiteral("long%1").arg(i), (i % 30) * day));
    place(tasks);
    showGrid(tasks);
    AgeCardModel* model = grid->cardModel();
    const int last = model->rowCount() - 1;
    gridView()->verticalScrollBar()->setValue(gridView()->verticalScrollBar()->maximum());
    for (const int row : {last, last - 1, last - gridView()->columnCount()}) {
        SCOPED_TRACE(row);
        const QRect card = gridView()->visualRect(model->index(row));
        ASSERT_TRUE(gridView()->viewport()->rect().contains(card.center()));
        EXPECT_EQ(gridView()->indexAt(card.center()).row(), row);
        click(row);
        EXPECT_EQ(current(), shown(row));
        EXPECT_EQ(boardSelection(), (QSet<QString>{shown(row)}));
        click(row);  // and off again
    }
    // Between the last two cards of a row.
    const QRect left = gridView()->visualRect(model->index(last - 1));
    const QRect right = gridView()->visualRect(model->index(last));
    if (left.top() == right.top()) {
        EXPECT_FALSE(gridView()->indexAt(QPoint((left.right() + right.left()) / 2, left.center().y())).isValid());
    }
}

TEST_F(AgeGridTest, TheSizeKeyFollowsThePalette) {
    TaskAgeCardGrid& shown = showGrid({});
    const QList<PaletteLabel*> swatches = shown.sizeKey()->findChildren<PaletteLabel*>();
    ASSERT_EQ(swatches.size(), allAgeZones().size());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = dark ? darkScreenshotPalette() : QApplication::style()->standardPalette();
        shown.setPalette(palette);
        for (qsizetype i = 0; i < swatches.size(); ++i) {
            const QImage image = swatches[i]->pixmap().toImage();
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(),
                      AgeStyle::zoneColor(allAgeZones()[i], palette).rgb())
                << displayName(allAgeZones()[i]).toStdString();
        }
    }
}

// The age filter's drop-down arrow stands whole inside its button, for every
// bucket's text: beside the text, centred on it and clear of the border, not
// squeezed into the bottom corner. What the menu adds to the right end of the
// button's picture is the arrow.
TEST_F(AgeGridTest, TheAgeFilterArrowStandsWholeInsideItsButton) {
    QList<WorkItemPtr> tasks = {agedTask("week", 4 * day)};
    place(tasks);
    TaskAgeOverview overview(*board, tasks);
    overview.resize(900, 700);
    overview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overview));
    auto* button = overview.filterButton();
    QMenu* menu = overview.filterMenu();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        action->trigger();
        QCoreApplication::processEvents();
        SCOPED_TRACE(button->text().toStdString());
        const QImage with = button->grab().toImage();
        button->setMenu(nullptr);
        const QImage without = button->grab().toImage();
        button->setMenu(menu);
        ASSERT_EQ(with.size(), without.size());
        QRect arrow;
        for (int y = 0; y < with.height(); ++y)
            for (int x = with.width() - 24; x < with.width(); ++x)
                if (std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y))) > 40) arrow |= QRect(x, y, 1, 1);
        ASSERT_FALSE(arrow.isEmpty()) << "no arrow drawn";
        EXPECT_NEAR(arrow.center().y(), with.height() / 2.0, 2.0);
        EXPECT_LE(arrow.right(), with.width() - 6) << "the arrow keeps clear of the right border";
        EXPECT_GE(arrow.height(), 3);
    }
}
