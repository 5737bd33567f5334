/*
 * Drives a real main window through loading, view switches, search, keyboard and screen-reader
 * use, and checks what it then shows, posts and speaks. Tests that need the board call load()
 * first, act through a click, a key, a notification or a call on the board, and let pending work
 * finish with runAll() or settle() before they look. Commands travel through the process-wide
 * NotificationCenter, and announcements, toasts and stored settings are shared in the same way, so
 * a test counts from its own starting point. The two ShortcutGuard tests need no window: they put
 * the key filter on bare widgets and a small dialog.
 */
#include "app/WindowTestSupport.h"

#include "core/app/BrevantApp.h"
#include "core/app/TaskListViewModel.h"
#include "core/services/NotificationNames.h"
#include "platform/ShortcutTable.h"
#include "ui/app/BoardErrorView.h"
#include "ui/app/BoardLoadingView.h"
#include "ui/app/LoadingView.h"
#include "ui/common/BusySpinner.h"
#include "support/AccessibleActions.h"
#include "support/ScreenshotPalette.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/TaskListView.h"
#include "ui/app/TextInputShortcutGuard.h"
#include "ui/app/ToolbarIconButton.h"
#include "ui/app/ViewModeButton.h"
#include "ui/app/ViewModeSidebar.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/KanbanBoard.h"
#include "ui/board/WIPGaugeView.h"
#include "ui/matrix/MatrixCardList.h"
#include "ui/matrix/MatrixTaskModel.h"
#include "ui/matrix/PrioritizeHeaderView.h"
#include "ui/matrix/PrioritizeView.h"
#include "ui/matrix/QuadrantView.h"
#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/WIPGaugeSettings.h"
#include "ui/common/Motion.h"
#include "ui/common/SavingBadge.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceQueue.h"
#include "ui/menus/AppMenus.h"
#include "core/updates/UpdateService.h"
#include "support/MessageCapture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenuBar>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QListView>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTextEdit>
#include <QTreeView>
#include <QItemSelectionModel>

#include <mutex>
#include <optional>

namespace {
// Adds helpers to the shell fixture, from which the window, the board, load() and the fake clock
// used below are inherited.
class WindowTest : public MainWindowShellTest {
protected:
    // Dereferences without a check, so it may be called only while the window and its content view
    // exist. The view stays owned by the window.
    ContentView& content() { return *window->contentView(); }
    // Two plain-text tasks placed on the board.
    QList<WorkItemPtr> placePlainTextTasks() {
        // The ids are fixed because tests name "plaintext-1" again when they assign a priority or
        // save a placement.
        const QList<WorkItemPtr> tasks{makePlainTextTask(QStringLiteral("plaintext-1"), QStringLiteral("One")),
                                       makePlainTextTask(QStringLiteral("plaintext-2"), QStringLiteral("Two"))};
        // The list given is the board's whole list, so these two replace what a load put there.
        // That is why the exports later count exactly 2, and why updateTasks({}) leaves nothing to
        // export.
        board().updateTasks(tasks);
        // Placement is not finished when updateTasks() returns; running the pending work here lets
        // callers use the cards at once.
        runAll();
        return tasks;
    }
    // Runs `act` and answers one entry for each post of `name` heard meanwhile, in order. A post
    // that `act` leaves for a later turn of the event loop is missed unless `act` runs the loop
    // itself. An empty list therefore means nothing was posted during the call, and a list of one
    // means exactly one post.
    QList<QString> postsOf(const QString& name, std::function<void()> act, QList<QVariant>* objects = nullptr) {
        QList<QString> seen;
        QObject scope;
        // The observer refers to locals of this call, so it is registered with a local QObject
        // rather than with the window, which lives longer.
        NotificationCenter::defaultCenter().addObserver(name, &scope, [&](const Notification& n) {
            seen.append(n.name);
            // Filled in step with `seen`, so entry i of both lists comes from the same post.
            // Callers that don't need the objects leave the pointer null.
            if (objects) objects->append(n.object);
        });
        act();
        return seen;
    }

};
}  // namespace

// At its smallest the window still gives the content 800 × 600, with the
// menu bar and toolbar around it.
TEST_F(WindowTest, TheSmallestWindowKeepsTheContentAt800By600) {
    load();
    ASSERT_TRUE(window->toolbar()->isVisible());
    // Qt holds a resize to the window's minimum size, so asking for 1 × 1 brings out that minimum
    // whatever it is.
    window->resize(1, 1);
    settle();
    EXPECT_GE(window->width(), 800);
    // Strictly greater, unlike the width: the menu bar and toolbar take height above the content,
    // while nothing has to stand beside it.
    EXPECT_GT(window->height(), 600);
    EXPECT_GE(content().width(), 800);
    EXPECT_GE(content().height(), 600);
}

// A step of the load that comes soon after a frame waits, so that the load
// does not wait for the display; the last step before the board is drawn at
// once, and nothing told is left off the screen.
TEST_F(WindowTest, TheLoadsStepsAreDrawnAnIntervalApartAndItsLastStepAtOnce) {
    // The whole test rests on the view's `painted` signal: each paint is noted with its time and
    // the value on the bar, and the spacing is worked out afterwards from that record.
    BoardLoadingView* loading = content().loadingView();
    QElapsedTimer clock;
    clock.start();
    struct Frame {
        qint64 atNs;
        int shown;  // the bar's value, -1 while the spinner shows
    };
    QList<Frame> frames;
    QObject::connect(loading, &BoardLoadingView::painted, window.get(), [&] {
        frames.append({clock.nsecsElapsed(),
                       loading->progressBar()->isVisibleTo(loading) ? loading->progressBar()->value() : -1});
    });
    // A first frame must exist before the steps begin, since a step is held back only when it
    // comes soon after a frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 5000));
    // Steps less than an interval apart.
    publishLoading(BoardLoadingState::loading(), 0.05, QStringLiteral("Reading..."));
    // Steps 2 to 12 give 0.10 to 0.60, each 60 ms after the one before. Several may fall within
    // one interval, so values in between can go undrawn; the wait that follows requires only that
    // the last of them, 60%, gets to the screen.
    for (int step = 2; step <= 12; ++step) {
        QTest::qWait(60);
        board().setLoadingProgress(0.05 * step);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return loading->percentLabel()->text() == QStringLiteral("60%"); }, 5000));
    EXPECT_EQ(loading->statusLabel()->text(), "Reading...");
    board().setLoadingStatusMessage(QStringLiteral("Finalizing..."));
    // No wait comes between this call and the checks below, which is how they prove that the last
    // step is drawn immediately. The bar counts in thousandths: a progress of 0.9 reads "90%" on
    // the label and 900 on the bar.
    board().setLoadingProgress(BoardState::finalizingProgress);
    EXPECT_EQ(loading->percentLabel()->text(), "90%");
    EXPECT_EQ(loading->statusLabel()->text(), "Finalizing...");
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().shown, 900);

    // Each new step before the last was drawn an interval after the one before.
    const qint64 intervalNs = qint64(BoardLoadingView::stepFrameInterval()) * 1000000;
    // The first frame of the last distinct value. Measuring from that first frame matters: if 50
    // is painted at 100 ms and again at 130 ms, the next value must come an interval after 100,
    // not after 130.
    std::optional<Frame> previous;
    for (const Frame& frame : frames) {
        // Leaves out the final step, which may come early, and repaints of a value already on the
        // screen, which are not new steps.
        if (frame.shown >= 900 || (previous && frame.shown == previous->shown)) continue;
        // The change from the spinner (-1) to the first bar value is not measured, because the
        // interval is checked between two drawn progress values.
        if (previous && previous->shown >= 0) {
            EXPECT_GE(frame.atNs - previous->atNs, intervalNs) << frame.shown;
        }
        previous = frame;
    }
}

// The loading screen before any progress (its spinner) and at its last step,
// in a light and a dark palette, for a person to look at. Runs only when
// BREVANT_SCREENSHOT_DIR names a folder to write them to.
TEST_F(WindowTest, LoadingScreenScreenshotsInLightAndDark) {
    ScreenshotSession session;
    // The skip leaves the test here, so nothing below runs without a folder to write to.
    if (!session.isActive()) GTEST_SKIP() << "set BREVANT_SCREENSHOT_DIR to write the pictures";
    BoardLoadingView* loading = content().loadingView();
    for (const bool dark : {false, true}) {
        session.usePalette(dark);
        publishLoading(BoardLoadingState::loading(), 0, QStringLiteral("Loading tasks from repository..."));
        // In the second round the bar of the first is still up, and going back to the spinner may
        // be held for an interval. The finalizing step further down needs no such wait, as it is
        // shown at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loading->busyIndicator()->isVisibleTo(loading); }, 5000));
        // Laid out again for what is shown now, as the next frame would be.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(loading->grab().save(session.path(QStringLiteral("loading-spinner"), dark)));
        publishLoading(BoardLoadingState::loading(), BoardState::finalizingProgress, QStringLiteral("Finalizing..."));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_TRUE(loading->grab().save(session.path(QStringLiteral("loading-finalizing"), dark)));
    }
}

TEST_F(WindowTest, SizesAndTheScreenFollowTheBoardsLoadingState) {
    // Checked before any load() or publishLoading(), so these are the window's values as it first
    // opens.
    EXPECT_EQ(window->size(), QSize(1000, 700));
    EXPECT_EQ(content().currentScreen(), ContentView::Screen::loading);
    EXPECT_FALSE(window->toolbar()->isVisible());

    struct Row {
        double progress;
        bool busy;
        const char* percent;
    };
    // Zero progress shows the spinner and no percentage. The last row proves that the percentage
    // is cut off rather than rounded: 0.999 is 99.9 percent and must read "99%", so "100%" can't
    // appear before the work is done.
    const Row rows[] = {{0.0, true, ""}, {0.5, false, "50%"}, {0.999, false, "99%"}};
    BoardLoadingView* loading = content().loadingView();
    EXPECT_EQ(loading->statusLabel()->text(), "Preparing your board...");
    EXPECT_TRUE(loading->titleText().startsWith("Loading Brevant v"));
    for (const Row& row : rows) {
        publishLoading(BoardLoadingState::loading(), row.progress, QStringLiteral("Placing tasks..."));
        // A step that comes soon after a frame is shown once the step
        // interval has passed.
        const auto shown = [&] {
            // The status text is the same in all rows, so from the second row on it can't tell a
            // new step from the old one. Between 0.5 and 0.999 only the percentage changes, hence
            // the test of all three together.
            return loading->statusLabel()->text() == QStringLiteral("Placing tasks...") &&
                   loading->busyIndicator()->isVisibleTo(loading) == row.busy &&
                   (row.busy || loading->percentLabel()->text() == QString::fromLatin1(row.percent));
        };
        ASSERT_TRUE(QTest::qWaitFor(shown, 5000)) << row.progress;
        // Spinner and bar exclude each other: exactly one of them is visible in each row, and the
        // percentage goes with the bar.
        EXPECT_NE(loading->progressBar()->isVisibleTo(loading), row.busy) << row.progress;
        EXPECT_EQ(loading->percentLabel()->isVisibleTo(loading), !row.busy) << row.progress;
    }

    publishLoading(failedLoad(QStringLiteral("The board database could not be read")));
    EXPECT_EQ(content().currentScreen(), ContentView::Screen::error);
    EXPECT_EQ(content().errorView()->descriptionLabel()->text(), "The board database could not be read");
    // Retry starts the board's own load again.
    QTest::mouseClick(content().errorView()->retryButton(), Qt::LeftButton);
    // Nothing is run between the click and these checks, so the board must be back in its loading
    // state, and the window on its loading screen, by the time the click returns.
    EXPECT_EQ(board().loadingState().kind(), BoardLoadingState::Case::loading);
    EXPECT_EQ(content().currentScreen(), ContentView::Screen::loading);
    EXPECT_FALSE(window->toolbar()->isVisible());

    load();
    EXPECT_EQ(content().currentScreen(), ContentView::Screen::loaded);
    EXPECT_TRUE(window->toolbar()->isVisible());
    EXPECT_EQ(content().accessibleName(), "Brevant Main Application");
    EXPECT_EQ(content().accessibleDescription(), "Task management interface with kanban view");
    // Nobody has chosen a mode yet, so this also pins the board as the view a fresh window opens
    // with.
    EXPECT_TRUE(qobject_cast<KanbanBoard*>(content().taskListView()->currentWidget()));
}

// Once the first load has placed its tasks it shows "Finalizing..." and then
// "Loading complete!" before the board: the board screen is made ready out
// of sight meanwhile, and nothing of it shows or acts before the load ends.
TEST_F(WindowTest, TheBoardIsMadeReadyOutOfSightWhileTheLoadEnds) {
    QStringList messages;
    QObject scope;
    QObject::connect(&board(), &BoardState::loadingStatusMessageChanged, &scope,
                     [&](const QString& message) { messages.append(message); });
    // Until the tasks are placed, in steps well inside the closing pause.
    KanbanBoard* boardView = nullptr;
    // Moves the fake clock by 10 ms at a time and stops at the first sight of the board, so that
    // the end of the load is still ahead. The bound of 200 steps, 2000 ms of fake time, makes a
    // board that is never built fail the assertion below instead of looping on.
    for (int step = 0; step < 200 && !boardView; ++step) {
        m_clock->advance(10);
        settle();
        boardView = window->findChild<KanbanBoard*>();
    }
    ASSERT_NE(boardView, nullptr);
    // Made once the placement has placed the cards, its closing steps perhaps still due.
    EXPECT_TRUE(!board().isOrganizing() || board().hasPlacedTasks());
    EXPECT_EQ(content().currentScreen(), ContentView::Screen::loading);
    EXPECT_TRUE(content().loadingView()->isVisible());
    EXPECT_EQ(content().loadingView()->statusLabel()->text(), "Finalizing...");
    EXPECT_FALSE(boardView->isVisible());
    EXPECT_FALSE(window->toolbar()->isVisible());
    // Find waits for the board, as it did before the board existed.
    NotificationCenter::defaultCenter().post(NotificationNames::boardSearchToggled);
    // A request made too early is dropped, not kept: the same check after the load shows that it
    // doesn't take effect late.
    EXPECT_FALSE(board().isBoardSearchVisible());

    runAll();
    EXPECT_EQ(content().currentScreen(), ContentView::Screen::loaded);
    // The same object as before, so the board made out of sight is the one shown and isn't built a
    // second time.
    EXPECT_EQ(window->findChild<KanbanBoard*>(), boardView);
    EXPECT_TRUE(boardView->isVisible());
    EXPECT_FALSE(board().isBoardSearchVisible());
    // Earlier messages are cut away, so the rest must be exactly these two, in this order and
    // without repeats.
    EXPECT_EQ(messages.mid(messages.indexOf("Finalizing...")), (QStringList{"Finalizing...", "Loading complete!"}));
    int cards = 0;
    // Only visible cells are counted, because a hidden cell's model may hold rows that nobody
    // sees. Since the test places no tasks itself, the two cards come from the load.
    for (QListView* cell : boardView->findChildren<QListView*>())
        if (cell->isVisible()) cards += cell->model()->rowCount();
    EXPECT_EQ(cards, 2);
}

TEST_F(WindowTest, ListenersHearCommandsOnlyWhileTheBoardIsLoaded) {
    int reloads = 0;
    repository->setTaskManagersForTesting({&plainText});
    // Each call uses a new spy and adds its count to the running total. The total goes 0 while the
    // first load is due, 1 once loaded, and stays 1 when the board is loading again, which means
    // that the third request started no reload.
    auto refreshes = [&] {
        QSignalSpy finished(&app->taskListViewModel(), &TaskListViewModel::loadFinished);
        NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested);
        runAll();
        reloads += finished.count();
    };
    refreshes();
    EXPECT_EQ(reloads, 0);
    load();
    refreshes();
    EXPECT_EQ(reloads, 1);
    // Puts the already loaded window back into loading, to show that listening ends again and is
    // not merely switched on by the first load.
    publishLoading(BoardLoadingState::loading());
    refreshes();
    EXPECT_EQ(reloads, 1);
}

TEST_F(WindowTest, ListenerTable) {
    load();
    TaskListViewModel& model = app->taskListViewModel();
    // Counts redraw requests over two batches of posts. The first must give none, so the 4 checked
    // after the second belongs to that batch alone.
    QSignalSpy redraws(&model, &TaskListViewModel::forceRefreshChanged);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // These three must be ignored: the sender is missing, is someone else, or isn't text at all.
    // The last also shows that an object of an unexpected type does no harm.
    center.post(NotificationNames::columnsUpdated);
    center.post(NotificationNames::columnsUpdated, QVariant(QStringLiteral("elsewhere")));
    center.post(NotificationNames::boardStateChanged, QVariant(42));
    runAll();
    EXPECT_EQ(redraws.count(), 0);
    center.post(NotificationNames::columnsUpdated, QVariant(QStringLiteral("fromSettings")));
    center.post(NotificationNames::swimlanesUpdated, QVariant(QStringLiteral("fromSettings")));
    center.post(NotificationNames::boardStateChanged, QVariant(QStringLiteral("fromSettings")));
    // Unlike the three before it, this one redraws whatever object it carries; with them it makes
    // the four.
    center.post(NotificationNames::tagFilterUpdated, QVariant(7));
    runAll();
    EXPECT_EQ(redraws.count(), 4);

    center.post(NotificationNames::switchToOptimizeView);
    // Read straight after the post, so the switch happens inside the post and the rail is already
    // in step with the model.
    EXPECT_EQ(model.currentViewMode(), ViewMode::optimize);
    EXPECT_EQ(content().viewModeSidebar()->selectedMode(), ViewMode::optimize);
    center.post(NotificationNames::switchToVisualizeView);

    // Plain text off: the warning toast instead of the sheet or the export.
    UserDefaults::standard().setBool("isPlainTextEnabled", false);
    // Carries no configuration, so the stored setting, just turned off, is the one that counts.
    center.post(NotificationNames::taskSourceAvailabilityChanged);
    center.post(NotificationNames::showTaskImportView);
    EXPECT_FALSE(content().isSheetShowing(ContentView::Sheet::taskImport));
    EXPECT_EQ(ToastManager::shared().message(), "Plain text tasks are disabled in settings");
    EXPECT_EQ(ToastManager::shared().style(), ToastManager::ToastStyle::warning);
    placePlainTextTasks();
    // The next check looks for the absence of a sentence, so announcements made earlier are
    // cleared away first.
    Announcer::shared().clearRecent();
    center.post(NotificationNames::quickExportPlainTextTasks);
    EXPECT_FALSE(spoken().contains("Exported 2 plain text tasks to clipboard"));
    center.post(NotificationNames::showTaskExportView);
    // The export sheet opens even with plain text off; only the import sheet and the quick
    // plain-text export are held back by the setting.
    EXPECT_TRUE(content().isSheetShowing(ContentView::Sheet::taskExport));

    // A configuration carried by the notification wins over the stored one.
    TaskSourceConfiguration on;
    // A default configuration has plain text on while the stored setting is still off, so the
    // import sheet opening below shows which of the two was used.
    center.post(NotificationNames::taskSourceAvailabilityChanged, QVariant::fromValue(on));
    center.post(NotificationNames::showTaskImportView);
    EXPECT_TRUE(content().isSheetShowing(ContentView::Sheet::taskImport));
    center.post(NotificationNames::quickExportPlainTextTasks);
    EXPECT_EQ(spoken().last(), "Exported 2 plain text tasks to clipboard");
    center.post(NotificationNames::quickExportVisibleTasks);
    EXPECT_EQ(spoken().last(), "Exported 2 tasks to clipboard");
    // With an empty board each export says that there is nothing to export, in its own words,
    // instead of reporting a count of 0.
    board().updateTasks({});
    runAll();
    center.post(NotificationNames::quickExportPlainTextTasks);
    EXPECT_EQ(spoken().last(), "No plain text tasks to export");
    center.post(NotificationNames::quickExportVisibleTasks);
    EXPECT_EQ(spoken().last(), "No tasks to export");
    center.post(NotificationNames::showQuickTaskEntry);
    EXPECT_TRUE(content().isSheetShowing(ContentView::Sheet::quickTaskEntry));

    // After a move the count is checked against the one before it.
    QList<QVariantMap> crossings;
    center.addObserver(NotificationNames::wipThresholdChanged, window.get(),
                       [&](const Notification& n) { crossings.append(n.userInfo); });
    board().wipGaugeSettings().setMaxThreshold(2);
    board().wipGaugeSettings().setWarnThreshold(1);
    // With queue columns left out, a task counts only once it has moved on from them, which lets a
    // single move change the count.
    board().wipGaugeSettings().setIncludeQueueColumns(false);
    const QList<WorkItemPtr> tasks = placePlainTextTasks();
    // Fixes the baseline that the next count is compared with. The move into the active column
    // then brings the count to the warning threshold of 1, and that makes the one crossing.
    board().recordWIPCount();
    std::optional<QUuid> doing;
    // The ids are made at run time, so the column is looked up by its type. Without a break the
    // last active column wins if there are several.
    for (const Column& column : board().columns())
        if (column.type == ColumnType::active) doing = column.id;
    ASSERT_TRUE(doing);
    board().moveTask(tasks.first(), *doing);  // posts "TaskMoved"
    runAll();
    EXPECT_EQ(crossings.size(), 1);
    // Nothing crossed since.
    center.post(NotificationNames::taskMoved, QVariant(QStringLiteral("t1")));
    // The notification is posted by hand with no card moved: the count equals the one before it,
    // so the total stays at 1.
    EXPECT_EQ(crossings.size(), 1);
}

TEST_F(WindowTest, ToolbarFollowsModeSelectionFocusAndGauge) {
    load();
    ToolbarIconButton* focus = window->focusButton();
    EXPECT_FALSE(focus->isEnabled());
    EXPECT_TRUE(focus->shortcut().isEmpty());
    SelectionManager& selection = board().selectionManager();
    // A selection reaches the screens as the board's selection version.
    const auto select = [&](const QString& id, bool extend) {
        // Selecting in the manager alone doesn't update the button, which is why both steps are
        // kept together in this helper.
        selection.selectTask(id, extend);
        board().setSelectionVersion(board().selectionVersion() + 1);
    };
    // These ids belong to the tasks that load() brings in. One selected task enables the button; a
    // second, added by extending the selection, disables it, as focus mode takes a single task.
    select(QStringLiteral("Plain Text-0"), false);
    EXPECT_TRUE(focus->isEnabled());
    select(QStringLiteral("Plain Text-1"), true);
    EXPECT_FALSE(focus->isEnabled());
    board().focusTask(QStringLiteral("Plain Text-0"));
    EXPECT_EQ(focus->text(), "Exit Focus");
    EXPECT_EQ(focus->toolTip(), "Exit Task Focus Mode");
    EXPECT_EQ(focus->iconName(), "eye.fill");
    // A screen reader hears the action the button now shows, and the toggle
    // again once focus mode ends.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(focus);
    // The local variable hides the fixture's spoken() for the rest of the test. The same interface
    // is asked again after focus mode ends, so it has to answer from the button's present state.
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Exit Focus");
    EXPECT_EQ(spoken->text(QAccessible::Description), "Exit Task Focus Mode");
    board().clearTaskFocus();
    EXPECT_EQ(focus->text(), "Focus Task");
    // What is spoken is not simply the button's text: outside focus mode the button shows "Focus
    // Task" and is called "Task Focus".
    EXPECT_EQ(spoken->text(QAccessible::Name), "Task Focus");
    EXPECT_EQ(spoken->text(QAccessible::Description), "Toggle focus mode for the selected task");

    EXPECT_FALSE(window->wipGauge()->isVisible());
    board().wipGaugeSettings().setIsEnabled(true);
    // The gauge follows the setting only after the event loop has turned, so the check must not
    // come before this.
    settle();
    EXPECT_TRUE(window->wipGauge()->isVisible());

    EXPECT_EQ(window->filterSidebarButton()->toolTip(), "Toggle Filter Sidebar");
    // An active filter is what changes the tooltip and the spoken value; the button must tell of
    // it in both places.
    board().filterManager().toggleFlaggedFilter();
    board().setTagSidebarVisible(true);
    EXPECT_EQ(window->filterSidebarButton()->toolTip(), "Toggle Filter Sidebar (Filters Active)");
    EXPECT_TRUE(window->sidebarAccessibilityValue().contains("filters active"));
    // The button only asks for the sidebar by a notification, and one click must ask exactly once,
    // or the sidebar would be toggled back.
    EXPECT_EQ(postsOf(NotificationNames::toggleTagSidebarRequested, [&] { window->filterSidebarButton()->click(); }).size(), 1);

    app->taskListViewModel().switchToViewMode(ViewMode::analyze);
    settle();
    EXPECT_FALSE(focus->isVisible());
    app->taskListViewModel().switchToViewMode(ViewMode::visualize);
    settle();
    EXPECT_TRUE(focus->isVisible());

    window->donateButton()->click();
    // The link is checked in the workspace's record. value(0) gives an empty URL when nothing was
    // recorded, so a missing link fails the comparison rather than the access.
    EXPECT_EQ(Workspace::shared().recordedUrls().value(0), QUrl("https://brevant.example/coffee"));
}

TEST_F(WindowTest, OneClickOnTheRailSwitchesAndSpeaksOnce) {
    load();
    ViewModeSidebar* rail = content().viewModeSidebar();
    ASSERT_TRUE(rail->isVisible());
    EXPECT_TRUE(rail->button(ViewMode::visualize)->isSelected());
    // Counts each emission, not each change: choosing the current mode again takes it from 1 to 2,
    // so a listener must accept a mode equal to the one it has.
    QSignalSpy modes(&app->taskListViewModel(), &TaskListViewModel::currentViewModeChanged);
    QTest::mouseClick(rail->button(ViewMode::prioritize), Qt::LeftButton);
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(spoken().count("Switched to Prioritize view"), 1);
    EXPECT_TRUE(rail->button(ViewMode::prioritize)->isSelected());
    EXPECT_FALSE(rail->button(ViewMode::visualize)->isSelected());
    EXPECT_EQ(rail->button(ViewMode::prioritize)->accessibleDescription(), "Switch to Prioritize view");
    // The selected mode again still switches, once.
    QTest::mouseClick(rail->button(ViewMode::prioritize), Qt::LeftButton);
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(content().taskListView()->currentWidget()->objectName(), "PrioritizeView");

    // The rail hides while an error or the permission help is shown.
    app->taskListViewModel().switchToViewMode(ViewMode::visualize);
    NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingError);
    runAll();
    EXPECT_FALSE(rail->isVisible());
}

// Every rail button is a push button to a screen reader, whichever mode is
// chosen, and only the chosen one is marked selected; Return on a focused
// rail button chooses its mode.
TEST_F(WindowTest, TheRailsButtonsAreAlwaysPushButtonsAndTheChosenOneIsSelected) {
    load();
    ViewModeSidebar* rail = content().viewModeSidebar();
    // Checks all four buttons against one chosen mode, so a button left marked from an earlier
    // choice is found too. A failed assertion in here leaves the lambda only, and the test goes
    // on.
    const auto expectChosen = [&](ViewMode chosen) {
        for (ViewMode mode : {ViewMode::visualize, ViewMode::prioritize, ViewMode::analyze, ViewMode::optimize}) {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(rail->button(mode));
            ASSERT_TRUE(button);
            SCOPED_TRACE(button->text(QAccessible::Name).toStdString());
            EXPECT_EQ(button->role(), QAccessible::Button);
            // The choice is told by `selected` alone. A checkable button would be presented as a
            // toggle, which would suggest that pressing the chosen mode turns it off.
            EXPECT_FALSE(button->state().checkable);
            EXPECT_FALSE(button->state().checked);
            EXPECT_TRUE(button->state().selectable);
            EXPECT_EQ(button->state().selected, mode == chosen);
            ASSERT_TRUE(button->actionInterface());
            EXPECT_EQ(button->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        }
    };
    expectChosen(ViewMode::visualize);

    // Return on the focused Optimize button, as a keyboard user chooses.
    TextInputShortcutGuard keys;  // as the application installs it
    qApp->installEventFilter(&keys);
    // Qt gives the keyboard focus only within the active window; without this the setFocus() below
    // would not take effect and the key would miss the button.
    QApplication::setActiveWindow(window.get());
    rail->button(ViewMode::optimize)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), rail->button(ViewMode::optimize));
    QTest::keyClick(rail->button(ViewMode::optimize), Qt::Key_Return);
    runAll();
    EXPECT_EQ(app->taskListViewModel().currentViewMode(), ViewMode::optimize);
    expectChosen(ViewMode::optimize);
}

// The open search panel dims the whole window under the menu bar, the
// toolbar and the rail as well as the board; a click on the dimmed toolbar
// closes the panel as a click on the dimmed board does, keeping the query,
// and the window is as bright as before.
TEST_F(WindowTest, TheSearchPanelDimsTheWholeWindowAndAClickOnTheDimmingClosesIt) {
    load();
    placePlainTextTasks();
    settle();
    auto* boardView = window->findChild<KanbanBoard*>();
    // The places to measure are worked out from widget sizes, so the board must be visible and
    // laid out before the table below is filled.
    ASSERT_TRUE(boardView && boardView->isVisible());
    ViewModeSidebar* rail = content().viewModeSidebar();
    QToolBar* toolbar = window->toolbar();
    struct Spot {
        const char* name;
        QWidget* widget;
        QPoint at;
        bool dims;
    };
    // Empty places: between the toolbar's buttons, under the rail's
    // buttons, the board's lower corner, the menu bar's end.
    const Spot spots[] = {
        {"toolbar", toolbar, QPoint(toolbar->width() / 4, toolbar->height() / 2), true},
        {"rail", rail, QPoint(rail->width() / 2, rail->height() - 12), true},
        {"board", boardView, QPoint(boardView->width() - 24, boardView->height() - 24), true},
        {"menu bar", window->menuBar(), QPoint(window->menuBar()->width() - 12, window->menuBar()->height() / 2), false},
    };
    // Grabs the window as a whole and reads one pixel, so anything lying over the widget is
    // included. Grabbing the widget alone would miss a layer that belongs to the window.
    const auto lightness = [&](const Spot& spot) {
        const QImage image = window->grab().toImage();
        return QColor(image.pixel(spot.widget->mapTo(window.get(), spot.at))).lightness();
    };
    QList<int> before;
    for (const Spot& spot : spots)
        before.append(lightness(spot));

    NotificationCenter::defaultCenter().post(NotificationNames::boardSearchToggled);
    ASSERT_TRUE(board().isBoardSearchVisible());
    // The dimming may still be fading in. The measurements below need its final strength, so the
    // motion must have ended first.
    ASSERT_TRUE(Motion::settle());
    settle();
    for (size_t i = 0; i < std::size(spots); ++i) {
        SCOPED_TRACE(spots[i].name);
        // A dimmed place must be more than 40 lightness steps darker, so 240 has to fall below
        // 200; a faint change doesn't pass. The menu bar must not change at all.
        if (spots[i].dims)
            EXPECT_LT(lightness(spots[i]), before.at(qsizetype(i)) - 40);
        else
            EXPECT_EQ(lightness(spots[i]), before.at(qsizetype(i)));
    }
    board().setSearchQuery(QStringLiteral("One"));
    // What a click on the toolbar meets is the dimming, not a button.
    const QPoint onToolbar = toolbar->mapTo(window.get(), spots[0].at);
    QWidget* hit = window->childAt(onToolbar);
    // childAt() answers the topmost widget at the point, which is also the one a real click would
    // meet. The click is then sent to that widget, in its own coordinates.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objectName(), "boardSearchWindowDimming");
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window.get(), onToolbar));
    EXPECT_FALSE(board().isBoardSearchVisible());
    EXPECT_EQ(board().searchQuery(), "One");
    ASSERT_TRUE(Motion::settle());
    settle();
    // The kept query can still change how the board looks. It is cleared so that the brightness
    // can be compared for equality with the values taken before the search.
    board().setSearchQuery(QString());
    settle();
    for (size_t i = 0; i < std::size(spots); ++i) {
        SCOPED_TRACE(spots[i].name);
        EXPECT_EQ(lightness(spots[i]), before.at(qsizetype(i)));
    }
    EXPECT_NE(window->childAt(onToolbar)->objectName(), "boardSearchWindowDimming");

    ScreenshotSession session;
    // Returns instead of skipping, because the checks above have already run and their result
    // should count.
    if (!session.isActive())
        return;
    for (const bool dark : {false, true}) {
        session.usePalette(dark);
        NotificationCenter::defaultCenter().post(NotificationNames::boardSearchToggled);
        ASSERT_TRUE(Motion::settle());
        settle();
        ASSERT_TRUE(window->grab().save(session.path(QStringLiteral("window-search"), dark)));
        // The search is opened by a toggle, so it must be closed between rounds, or the dark round
        // would close the panel instead of showing it.
        board().setIsBoardSearchVisible(false);
        ASSERT_TRUE(Motion::settle());
        settle();
    }
}

// The rail through a screen reader: an unchosen mode's press switches to it
// as a click does; the chosen one's press keeps it chosen, and it stays a
// push button marked selected.
TEST_F(WindowTest, TheScreenReaderSwitchesViewsFromTheRail) {
    load();
    ViewModeSidebar* rail = content().viewModeSidebar();
    QSignalSpy modes(&app->taskListViewModel(), &TaskListViewModel::currentViewModeChanged);
    // One interface is held through the whole test, so each state read below also checks that it
    // follows the button as the choice moves.
    QAccessibleInterface* prioritize = QAccessible::queryAccessibleInterface(rail->button(ViewMode::prioritize));
    ASSERT_TRUE(prioritize);
    EXPECT_EQ(prioritize->role(), QAccessible::Button);
    ASSERT_TRUE(runOfferedAction(prioritize, QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(spoken().count("Switched to Prioritize view"), 1);
    EXPECT_EQ(content().taskListView()->currentWidget()->objectName(), "PrioritizeView");
    EXPECT_EQ(prioritize->role(), QAccessible::Button);
    EXPECT_TRUE(prioritize->state().selected);
    // Pressing the chosen mode twice would bring out a toggle: the first press would turn it off
    // and the second on again. Checking after each press catches that.
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(runOfferedAction(prioritize, QAccessibleActionInterface::pressAction()));
        EXPECT_TRUE(rail->button(ViewMode::prioritize)->isSelected());
        EXPECT_TRUE(prioritize->state().selected);
        EXPECT_EQ(content().taskListView()->currentWidget()->objectName(), "PrioritizeView");
    }
    ASSERT_TRUE(runOfferedAction(rail->button(ViewMode::visualize), QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(rail->button(ViewMode::visualize)->isSelected());
    EXPECT_FALSE(prioritize->state().selected);
    EXPECT_EQ(prioritize->role(), QAccessible::Button);
}

// Prioritize is built once and kept: shown again it starts afresh (no
// priority filter of its own) and shows what changed on the board while it
// was hidden.
TEST_F(WindowTest, PrioritizeIsKeptBetweenSwitchesAndShownAfresh) {
    load();
    placePlainTextTasks();
    settle();
    TaskListViewModel& model = app->taskListViewModel();
    model.switchToViewMode(ViewMode::prioritize);
    settle();
    auto* screen = qobject_cast<PrioritizeView*>(content().taskListView()->currentWidget());
    ASSERT_NE(screen, nullptr);
    // Sets the filter through the header, to have something that must be gone when the screen is
    // shown again.
    screen->header()->setFilter({EisenhowerPriority::doNow});
    model.switchToViewMode(ViewMode::visualize);
    settle();

    // Made while the screen is hidden, so the card can turn up in its quadrant only if the screen
    // takes in what it missed.
    board().assignEisenhowerPriority(QStringLiteral("plaintext-1"), EisenhowerPriority::schedule);
    settle();
    model.switchToViewMode(ViewMode::prioritize);
    settle();
    // The same object proves that the screen was kept; the empty filter below then proves a reset,
    // not a fresh build.
    EXPECT_EQ(content().taskListView()->currentWidget(), screen);
    EXPECT_TRUE(screen->header()->filter().isEmpty());
    QuadrantView* quadrant = screen->quadrant(EisenhowerPriority::schedule);
    ASSERT_NE(quadrant, nullptr);
    const auto* scheduled = qobject_cast<const MatrixTaskModel*>(quadrant->cardList()->model());
    ASSERT_NE(scheduled, nullptr);
    // Only the card's presence in the quadrant matters here; its position isn't checked.
    EXPECT_GE(scheduled->rowOf(QStringLiteral("plaintext-1")), 0);
}

TEST_F(WindowTest, ScreenHostPrecedenceSearchAndRetry) {
    load();
    TaskListView* host = content().taskListView();
    TaskListViewModel& model = app->taskListViewModel();

    NotificationCenter::defaultCenter().post(NotificationNames::boardSearchToggled);
    // Created after the search was opened, so it counts the closing alone. It stays at 1 to the
    // end of this part: the toggle is ignored in Prioritize, and a switch with the search already
    // closed signals nothing.
    QSignalSpy searchShown(&board(), &BoardState::isBoardSearchVisibleChanged);
    EXPECT_TRUE(board().isBoardSearchVisible());
    model.switchToViewMode(ViewMode::prioritize);
    EXPECT_FALSE(board().isBoardSearchVisible());
    EXPECT_EQ(searchShown.count(), 1);
    NotificationCenter::defaultCenter().post(NotificationNames::boardSearchToggled);
    EXPECT_FALSE(board().isBoardSearchVisible());
    model.switchToViewMode(ViewMode::prioritize);
    EXPECT_EQ(searchShown.count(), 1);

    NotificationCenter::defaultCenter().post(NotificationNames::taskLoadingError);
    runAll();
    EXPECT_EQ(host->currentScreen(), TaskListView::Screen::error);
    // The post carries no message, so the host falls back to its own text.
    EXPECT_EQ(host->errorMessageLabel()->text(), "Unknown error occurred while loading tasks");
    // The announcement comes from the button gaining focus, which needs an active window.
    QApplication::setActiveWindow(window.get());
    host->retryButton()->setFocus();
    settle();
    EXPECT_TRUE(spoken().contains("Focused on Retry button"));
    QSignalSpy finished(&model, &TaskListViewModel::loadFinished);
    // The source is set before the click, so that the load started by Retry finds it and can end
    // on the mode screen.
    repository->setTaskManagersForTesting({&plainText});
    QTest::mouseClick(host->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(spoken().contains("Retrying to load tasks"));
    runAll();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(host->currentScreen(), TaskListView::Screen::mode);
}

TEST_F(WindowTest, AReloadKeepsTheKeyboardOnTheCardItWasOnAndTheCardsInTheirCells) {
    repository->setTaskManagersForTesting({&plainText});
    load();
    TaskListView* host = content().taskListView();
    auto* kanban = qobject_cast<KanbanBoard*>(host->modeScreen(ViewMode::visualize));
    ASSERT_NE(kanban, nullptr);
    QApplication::setActiveWindow(window.get());
    kanban->setFocus();
    settle();
    // The board focuses its first card as it shows; the keyboard goes to it.
    const std::optional<QString> card = kanban->focusedTaskId();
    ASSERT_TRUE(card);
    kanban->returnKeyboardToBoard();
    settle();
    // The cast checks two things at once: that some widget has the keyboard, and that it is one of
    // the board's lists rather than the board itself.
    auto* list = qobject_cast<BoardCellView*>(QApplication::focusWidget());
    ASSERT_NE(list, nullptr) << "the keyboard is on the card's list";
    const QModelIndex before = list->currentIndex();
    ASSERT_TRUE(before.isValid());

    // Every widget the keyboard lands on is a focus change a screen reader
    // speaks; every card that leaves its list and comes back is told too.
    QStringList keyboardPath;
    // The connection has no receiver to end it, and it writes to a local list, so it is cut by
    // hand as soon as the reload is over. Later focus changes then don't enter the path.
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        keyboardPath << (now ? QString::fromLatin1(now->metaObject()->className()) : QStringLiteral("none"));
    });
    int cardsLeft = 0;
    QObject scope;
    // A removal and a reset both take cards out of the list from a screen reader's view, so both
    // are counted; a reload that only updates rows leaves this at 0.
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, &scope, [&] { ++cardsLeft; });
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, &scope, [&] { ++cardsLeft; });
    auto* pages = host->findChild<QStackedWidget*>();
    ASSERT_NE(pages, nullptr);
    // Remembers that the loading page was shown at any moment. By the end of the reload the board
    // is back, so looking at the current page then would not tell.
    bool progressShown = false;
    QObject::connect(pages, &QStackedWidget::currentChanged, &scope,
                     [&] { progressShown = progressShown || pages->currentWidget() == host->loadingView(); });

    QSignalSpy finished(&app->taskListViewModel(), &TaskListViewModel::loadFinished);
    NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested);
    runAll();
    QObject::disconnect(watch);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(progressShown) << "the reload showed its progress in place of the board";
    EXPECT_EQ(host->currentScreen(), TaskListView::Screen::mode);
    EXPECT_EQ(keyboardPath, (QStringList{QStringLiteral("none"), QStringLiteral("BoardCellView")}))
        << "no widget holds the keyboard while the progress shows; then it goes straight back to the card's list";
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(kanban->focusedTaskId(), card);
    EXPECT_EQ(list->currentIndex().row(), before.row());
    EXPECT_EQ(cardsLeft, 0) << "the cards stay in their cells while the reload places them again";
}

TEST_F(WindowTest, EveryCloseOfThePermissionHelpReloads) {
    load();
    TaskListView* host = content().taskListView();
    TaskListViewModel& model = app->taskListViewModel();
    // This domain and code are what lead the host to the permission help instead of the ordinary
    // error screen. The fetcher stays in place, so the reload after each close fails again as
    // well.
    model.setFetcher([] { return failedFuture<QList<WorkItemPtr>>(AppError("NSOSStatusErrorDomain", -1743, "no")); });
    // The second round shows that closing works each time and not once only. The announcements add
    // up over the rounds, so their count must equal the round number, while each round has a new
    // spy and expects 1.
    for (int round = 1; round <= 2; ++round) {
        model.loadTasks();
        runAll();
        ASSERT_EQ(host->currentScreen(), TaskListView::Screen::permissions) << round;
        QSignalSpy finished(&model, &TaskListViewModel::loadFinished);
        QTest::mouseClick(host->permissionsCloseButton(), Qt::LeftButton);
        runAll();
        EXPECT_EQ(finished.count(), 1) << round;
        EXPECT_EQ(spoken().count("Retrying task load after permissions setup"), round);
    }
}

TEST_F(WindowTest, SpaceAndReturnReachATextFieldNotTheWindowsShortcuts) {
    load();
    TextInputShortcutGuard guard;
    qApp->installEventFilter(&guard);
    auto* field = new QLineEdit(window->centralWidget());
    field->show();
    window->activateWindow();
    field->setFocus();
    settle();
    // Two keys are typed so that the text " a" shows both reached the field, in order. The empty
    // list of posts alone would also fit keys that were lost.
    const auto posts = postsOf(NotificationNames::moveTaskToNextColumnRequested, [&] {
        QTest::keyClick(field, Qt::Key_Space);
        QTest::keyClick(field, Qt::Key_A);
    });
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_EQ(field->text(), " a");
    // A text field keeps its keys on a shortcut surface too.
    window->centralWidget()->setProperty(TextInputShortcutGuard::surfaceProperty, true);
    EXPECT_TRUE(postsOf(NotificationNames::moveTaskToNextColumnRequested, [&] { QTest::keyClick(field, Qt::Key_Space); })
                    .isEmpty());
    EXPECT_EQ(field->text(), " a ");
    window->centralWidget()->setProperty(TextInputShortcutGuard::surfaceProperty, QVariant());
    // Shows that Space really is a menu shortcut, without which the empty lists of posts above
    // would prove nothing.
    QAction* space = AppMenus::actionNamed(window->menus()->organizeMenu(), "Move Task to Next Column (Space)");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->shortcut(), QKeySequence(Qt::Key_Space));
    qApp->removeEventFilter(&guard);
}

// Space presses a focused rail button and moves no card; with focus on the
// board, a shortcut surface, it is the menu item's key. A list keeps Space
// unless it (or a widget around it) is a shortcut surface.
TEST_F(WindowTest, SpaceGoesToTheFocusedControlThatUsesIt) {
    MessageCapture::expectInTest(QStringLiteral("Cannot move task horizontally"));
    load();
    TextInputShortcutGuard guard;
    qApp->installEventFilter(&guard);
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    const QString move = NotificationNames::moveTaskToNextColumnRequested;

    ViewModeButton* railButton = content().viewModeSidebar()->button(ViewMode::prioritize);
    railButton->setFocus();
    settle();
    ASSERT_TRUE(railButton->hasFocus());
    // Counts the button's own clicks, to tell a key that pressed the button from one that went
    // nowhere. Both cases post no move.
    QSignalSpy clicked(railButton, &QAbstractButton::clicked);
    EXPECT_TRUE(postsOf(move, [&] { QTest::keyClick(railButton, Qt::Key_Space); }).isEmpty());
    EXPECT_EQ(clicked.count(), 1);
    settle();
    EXPECT_EQ(app->taskListViewModel().currentViewMode(), ViewMode::prioritize);
    // Returns to the board, whose screen must be the current one to take the focus below.
    QTest::mouseClick(content().viewModeSidebar()->button(ViewMode::visualize), Qt::LeftButton);
    settle();

    QWidget* boardArea = content().taskListView()->modeScreen(ViewMode::visualize);
    ASSERT_TRUE(boardArea);
    boardArea->setFocusPolicy(Qt::StrongFocus);
    boardArea->setFocus();
    settle();
    ASSERT_TRUE(boardArea->hasFocus());
    // Compared with a list of one, so Space must ask for the move exactly once.
    EXPECT_EQ(postsOf(move, [&] { QTest::keyClick(boardArea, Qt::Key_Space); }), QList<QString>{move});

    // A list in a plain widget of the window: the board's own lists are a
    // shortcut surface, where Space always moves the card.
    auto* around = new QWidget(window->centralWidget());
    around->show();
    auto* cells = new QListView(around);
    auto* model = new QStringListModel({QStringLiteral("one"), QStringLiteral("two")}, cells);
    cells->setModel(model);
    // In this mode Space toggles the current row's selection, which gives the list a visible use
    // of the key to check.
    cells->setSelectionMode(QAbstractItemView::MultiSelection);
    cells->setCurrentIndex(model->index(0));
    // Making a row current may also select it. Clearing the selection keeps the current row, so a
    // selected row afterwards can only come from Space.
    cells->selectionModel()->clearSelection();
    cells->show();
    cells->setFocus();
    settle();
    ASSERT_TRUE(cells->hasFocus());
    EXPECT_TRUE(postsOf(move, [&] { QTest::keyClick(cells, Qt::Key_Space); }).isEmpty());
    EXPECT_TRUE(cells->selectionModel()->isSelected(model->index(0)));  // the list's own Space
    cells->selectionModel()->clearSelection();
    around->setProperty(TextInputShortcutGuard::surfaceProperty, true);
    EXPECT_EQ(postsOf(move, [&] { QTest::keyClick(cells, Qt::Key_Space); }), QList<QString>{move});
    // The key goes to one side only: where the move is asked for, the list must not select its row
    // as well.
    EXPECT_FALSE(cells->selectionModel()->isSelected(model->index(0)));
    around->setProperty(TextInputShortcutGuard::surfaceProperty, QVariant());
    // The mark was taken off the surrounding widget just before, so this time the list's own mark
    // is tested by itself.
    cells->setProperty(TextInputShortcutGuard::surfaceProperty, true);
    EXPECT_EQ(postsOf(move, [&] { QTest::keyClick(cells, Qt::Key_Space); }), QList<QString>{move});
    qApp->removeEventFilter(&guard);
}

// Which control keeps which key without a modifier; a modifier always leaves
// the key to the window's shortcuts.
TEST(ShortcutGuard, ControlsKeepTheKeysTheyUse) {
    struct Case {
        const char* name;
        // Builds the widget only when its case runs. The caller takes ownership, so each widget is
        // gone before the next is made.
        std::function<QWidget*()> make;
        std::vector<std::pair<int, bool>> keys;  // key, kept by the control
    };
    const std::vector<Case> cases{
        {"line edit", [] { return new QLineEdit; },
         {{Qt::Key_Space, true}, {Qt::Key_A, true}, {Qt::Key_Delete, true}, {Qt::Key_Return, true}, {Qt::Key_Escape, false}}},
        {"read-only text", [] { auto* e = new QTextEdit; e->setReadOnly(true); return e; },
         {{Qt::Key_Space, false}, {Qt::Key_Down, true}, {Qt::Key_A, false}}},
        {"push button", [] { return new QPushButton("OK"); },
         {{Qt::Key_Space, true}, {Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Delete, false},
          {Qt::Key_A, false}}},
        {"check box", [] { return new QCheckBox("On"); },
         {{Qt::Key_Space, true}, {Qt::Key_Up, false}, {Qt::Key_Return, false}}},
        {"radio button", [] { return new QRadioButton("One"); }, {{Qt::Key_Space, true}, {Qt::Key_Down, true}}},
        {"list", [] { return new QListView; },
         {{Qt::Key_Space, true}, {Qt::Key_Down, true}, {Qt::Key_Return, true}, {Qt::Key_A, true}, {Qt::Key_Delete, false}}},
        {"tree", [] { return new QTreeView; }, {{Qt::Key_Space, true}, {Qt::Key_Right, true}}},
        {"slider", [] { return new QSlider; }, {{Qt::Key_Left, true}, {Qt::Key_Space, false}}},
        {"combo box", [] { return new QComboBox; }, {{Qt::Key_Space, true}, {Qt::Key_Delete, false}}},
        {"plain widget", [] { return new QWidget; }, {{Qt::Key_Space, false}, {Qt::Key_A, false}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> widget(c.make());
        for (const auto& [key, kept] : c.keys) {
            // Keys that type something need their text in the event, as a real keyboard would send
            // it; the others have none.
            const QString text = key == Qt::Key_Space ? QStringLiteral(" ")
                                 : key == Qt::Key_A   ? QStringLiteral("a")
                                                      : QString();
            // Qt offers a key to the focused widget in this kind of event before it looks for
            // shortcuts, and the guard has to decide at that moment.
            const QKeyEvent plain(QEvent::ShortcutOverride, key, Qt::NoModifier, text);
            EXPECT_EQ(TextInputShortcutGuard::focusedWidgetKeepsKey(widget.get(), plain), kept)
                << c.name << " key " << key;
            const QKeyEvent withControl(QEvent::ShortcutOverride, key, Qt::ControlModifier, text);
            // Expected for each key in the table, also those the control keeps when pressed alone:
            // a line edit keeps A but leaves Control+A.
            EXPECT_FALSE(TextInputShortcutGuard::focusedWidgetKeepsKey(widget.get(), withControl)) << c.name;
        }
    }
}

// Return presses the focused button once, however long it is held, and not
// the form's default button too; on a check box it still goes to the default.
TEST(ShortcutGuard, ReturnPressesTheFocusedButtonOnce) {
    TextInputShortcutGuard guard;
    qApp->installEventFilter(&guard);
    QDialog form;
    auto* ok = new QPushButton(QStringLiteral("OK"), &form);
    // Makes OK the button that Qt's dialog presses on Return. The automatic default is turned off
    // on the other button, since otherwise focus would make that one the default and the test
    // could not tell the two ways apart.
    ok->setDefault(true);
    auto* other = new QPushButton(QStringLiteral("Other"), &form);
    other->setAutoDefault(false);
    auto* box = new QCheckBox(QStringLiteral("Remember"), &form);
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : {static_cast<QWidget*>(ok), static_cast<QWidget*>(other), static_cast<QWidget*>(box)})
        layout->addWidget(w);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QSignalSpy otherClicks(other, &QPushButton::clicked);
    form.show();
    QApplication::setActiveWindow(&form);
    other->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), other);
    QTest::keyPress(other, Qt::Key_Return);
    for (int repeat = 0; repeat < 3; ++repeat) {
        // The last argument marks the event as an automatic repeat. Three of these between one
        // press and one release stand for a held key and must add no click, so the count stays at
        // 1.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(other, &held);
    }
    QTest::keyRelease(other, Qt::Key_Return);
    EXPECT_EQ(otherClicks.count(), 1);
    // OK accepts the dialog, so a result still at 0 is the sign that it was not pressed along with
    // the focused button.
    EXPECT_EQ(form.result(), 0) << "the default button was not pressed";
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    // Return neither toggles the box nor gets lost: the box stays as it was, and the dialog's
    // result now shows that OK was pressed.
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    qApp->removeEventFilter(&guard);
}

// A save held up on the database queue keeps the badge up; once written, it
// goes at the indicator's settling pause (fake time).
TEST_F(WindowTest, TheSavingBadgeShowsWhileAQueuedSaveRuns) {
    load();
    runAll();
    SavingBadge* badge = window->savingBadge();
    ASSERT_FALSE(badge->isVisible());

    // Holding this lock blocks the job put on the database queue below, so the save queued after
    // it can't finish until the test lets go. The badge is thus observed in the middle of a save
    // without any timing.
    std::mutex gate;
    std::unique_lock hold(gate);
    PersistenceManager::shared().dbQueue().async([&gate] { std::lock_guard wait(gate); });
    PersistenceQueue queue;
    queue.enqueue({{{QStringLiteral("plaintext-1"), QUuid::createUuid(), 0, std::nullopt}}});
    // Lets what the save sent through the event loop arrive, then runs timers that are due
    // already. The fake time itself doesn't move.
    QCoreApplication::processEvents();
    m_clock->runDue();
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(queue.isProcessing());

    // Must come before waitUntilIdle(), which would otherwise wait for a job that is waiting for
    // this test. That wait also keeps the blocked job from outliving the lock it refers to.
    hold.unlock();
    queue.waitUntilIdle();
    // Event handling and due timers take turns because each may set off the other: a finished save
    // can start a timer, and a timer can post an event.
    settle();
    m_clock->runDue();
    settle();
    m_clock->runDue();
    EXPECT_FALSE(BackgroundSaveIndicator::shared().isSaving());
    EXPECT_FALSE(badge->isVisible());
    m_clock->advance(BackgroundSaveIndicator::clearDelayMs);
    settle();
    EXPECT_FALSE(badge->isVisible());
    // After the full delay no clear may be left waiting, so that none acts on a later save.
    EXPECT_FALSE(BackgroundSaveIndicator::shared().hasPendingClear());
}

TEST_F(WindowTest, TheDatabaseStaysOpenThroughFocusLossAndHiding) {
    load();
    ASSERT_TRUE(PersistenceManager::shared().isOpen());
    QApplication::setActiveWindow(window.get());
    // No window is active after this, which is how the program sees the user go to another one.
    // Hiding follows as a second, separate reason that must not close the database.
    QApplication::setActiveWindow(nullptr);
    window->hide();
    settle();
    window->show();
    settle();
    // Only quitting closes it (after the queued work).
    EXPECT_TRUE(PersistenceManager::shared().isOpen());
}

// With BREVANT_SCREENSHOT_DIR set, saves the window in its loading, error and
// loaded states as PNG files there, for a person to look at.
TEST_F(WindowTest, ScreenshotsOfTheThreeStates) {
    const QString folder = qEnvironmentVariable("BREVANT_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "BREVANT_SCREENSHOT_DIR not set";
    publishLoading(BoardLoadingState::loading(), 0.45, QStringLiteral("Loading tasks from Plain Text..."));
    settle();
    // save() creates no folders, so the one named must exist already; if it doesn't, the picture
    // isn't written and the check fails.
    EXPECT_TRUE(window->grab().save(folder + "/loading.png"));
    publishLoading(failedLoad(QStringLiteral("The board database could not be opened: disk I/O error")));
    settle();
    EXPECT_TRUE(window->grab().save(folder + "/error.png"));
    load();
    // Shown after the load, so that the third picture has a toast over the loaded board.
    ToastManager::shared().show(QStringLiteral("Plain text tasks are disabled in settings"),
                                ToastManager::ToastStyle::warning);
    settle();
    EXPECT_TRUE(window->grab().save(folder + "/loaded.png"));
}
