#include "MatrixTestSupport.h"

#include "platform/ShortcutTable.h"
#include "ui/matrix/MatrixCardDelegate.h"
#include "support/MessageCapture.h"

#include <QAccessible>

using P = EisenhowerPriority;

namespace {
QStringList recentAnnouncements() { return Announcer::shared().recentTexts(); }
}  // namespace

// A card dragged out of the unsorted list into each quadrant gets that
// quadrant's priority, in the board and in the database; after a restart
// over the same database the screen shows every card where it was left.
TEST_F(MatrixTest, DraggingIntoEachQuadrantStoresThePriorityAndSurvivesARestart) {
    placePlain(5);
    showScreen();
    ASSERT_EQ(shown(P::unsorted).size(), 5);
    int haptics = 0;
    QuadrantView::setHapticPerformer([&] { ++haptics; });

    const QList<P> quadrants{P::doNow, P::schedule, P::delegate, P::eliminate};
    for (int i = 0; i < quadrants.size(); ++i) {
        const auto payload = dragCard(view->unsortedView()->cardList(), pid(i + 1));
        ASSERT_TRUE(payload) << "pressing and moving on a card drags it";
        EXPECT_TRUE(payload->hasFormat(TaskTransferable::mimeType()));
        EXPECT_EQ(payload->text(), pid(i + 1)) << "the bare id beside the record";
        ASSERT_TRUE(drop(quadrant(quadrants[i]), *payload));
        EXPECT_EQ(priorityOf(pid(i + 1)), quadrants[i]);
        EXPECT_EQ(shown(quadrants[i]), QStringList{pid(i + 1)});
    }
    EXPECT_EQ(shown(P::unsorted), QStringList{pid(5)});
    EXPECT_EQ(haptics, 4) << "each confirmed drop";
    const auto stored = storedPriorities();
    for (int i = 0; i < quadrants.size(); ++i)
        EXPECT_EQ(stored.value(pid(i + 1)), quadrants[i]);
    EXPECT_FALSE(stored.contains(pid(5)));

    // A card dragged from one quadrant to another moves.
    const auto fromDoNow = dragCard(quadrant(P::doNow)->cardList(), pid(1));
    ASSERT_TRUE(fromDoNow);
    ASSERT_TRUE(drop(quadrant(P::eliminate), *fromDoNow));
    EXPECT_EQ(shown(P::eliminate).size(), 2);
    EXPECT_TRUE(shown(P::eliminate).contains(pid(1)));
    EXPECT_TRUE(shown(P::doNow).isEmpty());
    EXPECT_EQ(storedPriorities().value(pid(1)), P::eliminate);

    // Restart: a new database connection, a new board, the sources' tasks anew.
    view.reset();
    board.reset();
    flushDatabase();
    PersistenceManager::resetShared();
    PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
    board = storingBoard();
    placePlain(5);
    showScreen();
    EXPECT_EQ(shown(P::doNow), QStringList{});
    EXPECT_EQ(shown(P::schedule), QStringList{pid(2)});
    EXPECT_EQ(shown(P::delegate), QStringList{pid(3)});
    EXPECT_EQ(shown(P::eliminate).size(), 2);
    EXPECT_TRUE(shown(P::eliminate).contains(pid(1)));
    EXPECT_EQ(shown(P::unsorted), QStringList{pid(5)});
}

// Either payload form reaches the task: the JSON record or the bare id under
// the payload type, or plain text; an unknown id, a completed task or a drop
// on the priority the task already has change nothing.
TEST_F(MatrixTest, QuadrantDropsReadBothPayloadFormsAndIgnoreWhatCannotMove) {
    placePlain(3);
    showScreen();
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
        std::optional<P> expected;
    };
    const QList<Case> cases{
        {"JSON record", [](QMimeData& m) { m.setData(TaskTransferable::mimeType(), TaskTransferable(pid(1)).encoded()); },
         true, P::doNow},
        {"bare id under the payload type",
         [](QMimeData& m) { m.setData(TaskTransferable::mimeType(), pid(2).toUtf8()); }, true, P::doNow},
        {"plain text with spaces", [](QMimeData& m) { m.setText(QStringLiteral("  ") + pid(3) + QStringLiteral("\n")); },
         true, P::doNow},
        {"unknown id", [](QMimeData& m) { m.setText(QStringLiteral("plaintext-none")); }, true, std::nullopt},
        {"no task form", [](QMimeData& m) { m.setData(QStringLiteral("image/png"), "x"); }, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        c.fill(mime);
        EXPECT_EQ(drop(quadrant(P::doNow), mime), c.accepted);
    }
    QStringList landed = shown(P::doNow);
    landed.sort();
    EXPECT_EQ(landed, (QStringList{pid(1), pid(2), pid(3)}));

    // Same priority again: no call, no haptic.
    int haptics = 0;
    QuadrantView::setHapticPerformer([&] { ++haptics; });
    QMimeData again;
    TaskTransferable(pid(1)).writeTo(again);
    drop(quadrant(P::doNow), again);
    EXPECT_EQ(haptics, 0);

    // A completed task is in no list and does not move.
    board->updateTaskCompletionStatus(pid(2), true, QDateTime::currentDateTimeUtc());
    board->updateEisenhowerTaskCategorization();
    flush();
    QMimeData done;
    TaskTransferable(pid(2)).writeTo(done);
    drop(quadrant(P::schedule), done);
    EXPECT_FALSE(shown(P::schedule).contains(pid(2)));
    EXPECT_FALSE(shown(P::doNow).contains(pid(2)));
}

// The unsorted list takes priorities away; it refuses a task without one,
// a completed task and an unknown id.
TEST_F(MatrixTest, UnsortedListDropRemovesThePriorityAndRefusesTheRest) {
    placePlain(3);
    board->assignEisenhowerPriority(pid(1), P::schedule);
    showScreen();
    UnsortedTasksView* unsorted = view->unsortedView();

    QMimeData plain;
    plain.setText(pid(1));
    EXPECT_TRUE(drop(unsorted, plain));
    EXPECT_EQ(priorityOf(pid(1)), P::unsorted);
    EXPECT_FALSE(storedPriorities().contains(pid(1)));
    EXPECT_TRUE(shown(P::unsorted).contains(pid(1)));

    for (const QString& id : {pid(2), QStringLiteral("plaintext-none")}) {
        QMimeData mime;
        TaskTransferable(id).writeTo(mime);
        EXPECT_FALSE(drop(unsorted, mime)) << id.toStdString();
    }
}

// A quadrant whose callback does not take reports the failure to the
// priority manager, which puts the task back (code 1: unchanged; code 2: gone);
// the screen tells the user.
TEST_F(MatrixTest, QuadrantConfirmationReportsADropThatDidNotTake) {
    MessageCapture::expectInTest(QStringLiteral("Failed to assign priority to task"));
    placePlain(2);
    board->assignEisenhowerPriority(pid(1), P::delegate);
    showScreen();
    flush();
    MatrixTaskModel model(*board, [] { return QList<WorkItemPtr>{}; });
    NotificationRecorder failed({QStringLiteral("PriorityAssignmentFailed")});
    QuadrantView ignoring(P::doNow, model, *board, [](const QString&, P) {});
    ignoring.applyDrop(pid(1));
    flush();
    m_clock->advance(200);
    flush();
    ASSERT_EQ(failed.count(QStringLiteral("PriorityAssignmentFailed")), 1);
    EXPECT_EQ(priorityOf(pid(1)), P::delegate);
    EXPECT_EQ(failures, QStringList{QStringLiteral("Could not move \u201CTask 1\u201D to Do Now: Failed to assign "
                                                   "priority to task")});
}

// Clicking cards selects them; the Organize menu's commands (whose keys are
// Ctrl+Shift+D/S/L/E/U) assign the selection and speak the result.
TEST_F(MatrixTest, KeyboardAssignmentAssignsTheSelectionAndSpeaks) {
    EXPECT_EQ(ShortcutTable::sequenceFor(QStringLiteral("Assign to Schedule")),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    placePlain(4);
    showScreen();

    menuCommand(P::doNow);
    EXPECT_EQ(recentAnnouncements().last(),
              QStringLiteral("Keyboard shortcut Ctrl+Shift+D pressed. No tasks selected. Select tasks first, then use "
                             "shortcut to assign priority."));

    clickCard(view->unsortedView()->cardList(), pid(2));
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{pid(2)});
    const int version = board->selectionVersion();
    menuCommand(P::schedule);
    flush();
    EXPECT_EQ(priorityOf(pid(2)), P::schedule);
    EXPECT_EQ(storedPriorities().value(pid(2)), P::schedule);
    EXPECT_TRUE(board->selectionManager().selectedTaskIds().isEmpty());
    EXPECT_EQ(board->selectionVersion(), version + 1);
    EXPECT_EQ(recentAnnouncements().last(), QStringLiteral("Assigned 1 task to Schedule"));

    // Space on a focused card selects it alone, then each quadrant key.
    MatrixCardList* list = view->unsortedView()->cardList();
    list->setFocus();
    list->setCurrentIndex(list->taskModel().index(list->taskModel().rowOf(pid(3))));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(board->selectionManager().selectedTaskIds(), QSet<QString>{pid(3)});
    menuCommand(P::eliminate);
    flush();
    EXPECT_EQ(priorityOf(pid(3)), P::eliminate);

    // Two selected, one of them gone from the board: only the found one counts.
    board->selectionManager().selectTask(pid(2), false);
    board->selectionManager().selectTask(pid(3), true);
    menuCommand(std::nullopt);
    flush();
    EXPECT_EQ(priorityOf(pid(2)), P::unsorted);
    EXPECT_EQ(priorityOf(pid(3)), P::unsorted);
    EXPECT_EQ(recentAnnouncements().last(), QStringLiteral("Assigned 2 tasks to Unsorted"));
    board->selectionManager().selectTask(pid(1), false);
    board->selectionManager().selectTask(QStringLiteral("plaintext-gone"), true);
    menuCommand(P::delegate);
    EXPECT_EQ(recentAnnouncements().last(), QStringLiteral("Assigned 1 task to Delegate"));
}

// Completing a card's task goes to its source once and drops its priority;
// a refused flag is told to the user and changes nothing.
TEST_F(MatrixTest, CardActionsGoThroughTheSourceOnce) {
    placePlain(2);
    board->assignEisenhowerPriority(pid(1), P::doNow);
    showScreen();
    ASSERT_EQ(shown(P::doNow), QStringList{pid(1)});

    MatrixCardActions::markComplete(*board, board->task(pid(1)));
    expectCompletedOnce(pid(1));

    source->flagAnswer = false;
    MatrixCardActions::toggleFlag(*board, board->task(pid(2)));
    flush();
    EXPECT_EQ(source->flagged, QStringList{pid(2) + QStringLiteral("=on")});
    EXPECT_FALSE(board->task(pid(2))->isFlagged());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("Could not flag \u201CTask 2\u201D in Plain Text")));

    source->flagAnswer = true;
    MatrixCardActions::toggleFlag(*board, board->task(pid(2)));
    flush();
    EXPECT_TRUE(board->task(pid(2))->isFlagged());
    EXPECT_EQ(recentAnnouncements().last(), QStringLiteral("Flagged Task 2"));
    EXPECT_EQ(source->flagged.size(), 2);
}

// "Mark Complete" speaks once the source has answered: the completion when
// it applied it, the failure when it refused.
TEST_F(MatrixTest, MarkCompleteAnnouncesOnlyTheSourcesAnswer) {
    MessageCapture::expectInTest(QStringLiteral("Failed to update Plain Text for task"));
    placePlain(2);
    showScreen();
    source->holdCompletions = true;
    struct Case {
        const char* name;
        int task;
        bool applied;
        QString said;
    };
    for (const Case& c : QList<Case>{{"applied", 1, true, "Marked Task 1 as complete"},
                                     {"refused", 2, false, "Could not mark Task 2 as complete"}}) {
        SCOPED_TRACE(c.name);
        Announcer::shared().clearRecent();
        MatrixCardActions::markComplete(*board, board->task(pid(c.task)));
        flush();
        ASSERT_EQ(source->heldCompletions.size(), 1);
        EXPECT_TRUE(recentAnnouncements().filter(QStringLiteral("complete")).isEmpty()) << "spoken before the answer";
        const auto answer = source->heldCompletions.takeFirst();
        answer->addResult(c.applied);
        answer->finish();
        flush();
        EXPECT_EQ(board->task(pid(c.task))->isComplete(), c.applied);
        EXPECT_EQ(recentAnnouncements().filter(QStringLiteral("complete")), QStringList{c.said});
    }
}

// The statistics bar counts every open task per priority whatever the
// filters; "Clear All" takes every priority away and then hides itself.
TEST_F(MatrixTest, HeaderCountsFiltersAndClearAll) {
    placePlain(6);
    board->assignEisenhowerPriority(pid(1), P::doNow);
    board->assignEisenhowerPriority(pid(2), P::doNow);
    board->assignEisenhowerPriority(pid(3), P::schedule);
    board->assignEisenhowerPriority(pid(4), P::eliminate);
    showScreen();
    PrioritizeHeaderView* header = view->header();
    auto counts = [&] {
        QList<int> out;
        for (P p : {P::doNow, P::schedule, P::delegate, P::eliminate, P::unsorted})
            out.append(header->statisticsCount(p));
        return out;
    };
    EXPECT_EQ(counts(), (QList<int>{2, 1, 0, 1, 2}));
    EXPECT_TRUE(header->clearAllButton()->isVisible());
    EXPECT_EQ(header->filterButton()->text(), QStringLiteral("Filter"));

    // The screen's filter narrows the lists, never the counts.
    header->setPopoverShown(true);
    EXPECT_EQ(recentAnnouncements().last(), QStringLiteral("Priority filter opened. 0 of 5 filters selected."));
    header->popover()->row(P::doNow)->click();
    flush();
    EXPECT_EQ(recentAnnouncements().last(), QStringLiteral("Added Do Now filter."));
    EXPECT_EQ(header->filterButton()->text(), QStringLiteral("Filter (1)"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(header->filterButton())->text(QAccessible::Name),
              QStringLiteral("Filter (1)"));
    EXPECT_EQ(shown(P::doNow).size(), 2);
    EXPECT_TRUE(shown(P::schedule).isEmpty());
    EXPECT_TRUE(shown(P::unsorted).isEmpty());
    EXPECT_EQ(counts(), (QList<int>{2, 1, 0, 1, 2}));
    EXPECT_EQ(header->popover()->row(P::doNow)->accessibleName(), QStringLiteral("Selected filter for Do Now. 2 tasks."));
    header->popover()->selectAllButton()->click();
    EXPECT_EQ(header->filterButton()->text(), QStringLiteral("Filter (5)"));
    QTest::keyClick(header->popover(), Qt::Key_Escape);
    EXPECT_FALSE(header->isPopoverShown());
    header->setFilter({});
    flush();

    // The board's flagged filter narrows the lists too.
    board->updateTaskFlagStatus(pid(1), true);
    board->filterManager().toggleFlaggedFilter();
    flush();
    EXPECT_EQ(shown(P::doNow), QStringList{pid(1)});
    EXPECT_EQ(counts(), (QList<int>{2, 1, 0, 1, 2}));
    board->filterManager().toggleFlaggedFilter();
    flush();

    header->clearAllButton()->click();
    flush();
    EXPECT_EQ(counts(), (QList<int>{0, 0, 0, 0, 6}));
    EXPECT_FALSE(header->clearAllButton()->isVisible());
    EXPECT_TRUE(storedPriorities().isEmpty());
    EXPECT_EQ(shown(P::unsorted).size(), 6);
}

// The unsorted list's search: case-insensitive, spoken once after a pause,
// and its field stays while a search is in force even with few tasks.
TEST_F(MatrixTest, UnsortedSearchIsSpokenOnceAndItsBarStaysWhileSearching) {
    placePlain(4);
    showScreen();
    UnsortedTasksView* unsorted = view->unsortedView();
    EXPECT_TRUE(unsorted->isSearchBarShown());
    Announcer::shared().clearRecent();
    for (const QString& text : {QStringLiteral("T"), QStringLiteral("TA"), QStringLiteral("TASK 4")}) {
        unsorted->searchField()->setText(text);
        m_clock->advance(100);
        QApplication::processEvents();
    }
    EXPECT_EQ(shown(P::unsorted), QStringList{pid(4)});
    m_clock->advance(900);
    QApplication::processEvents();
    EXPECT_EQ(recentAnnouncements(), QStringList{QStringLiteral("Found 1 task matching 'TASK 4'.")});

    // Prioritising three tasks leaves one: the bar stays while the text does.
    unsorted->searchField()->setText(QStringLiteral("zzz"));
    for (int i = 1; i <= 3; ++i)
        board->assignEisenhowerPriority(pid(i), P::doNow);
    unsorted->searchField()->setText(QStringLiteral("zzz"));
    QApplication::processEvents();
    EXPECT_EQ(unsorted->accessibilityValue(), QStringLiteral("No tasks found matching 'zzz'. 1 total tasks available."));
    EXPECT_TRUE(unsorted->isSearchBarShown());
    Announcer::shared().clearRecent();
    unsorted->clearSearchButton()->click();
    EXPECT_FALSE(unsorted->isSearchBarShown());
    EXPECT_EQ(recentAnnouncements(), QStringList{QStringLiteral("Search cleared. Showing all 1 unsorted tasks.")});
    m_clock->advance(900);
    QApplication::processEvents();
    EXPECT_EQ(recentAnnouncements(), QStringList{QStringLiteral("Search cleared. Showing all 1 unsorted tasks.")})
        << "spoken once, not again after the pause";
}

// Spoken texts of a quadrant for 0, 1, 3, 4 and 5 tasks.
TEST_F(MatrixTest, QuadrantValueNamesTheFirstThreeTasks) {
    placePlain(5);
    showScreen();
    // The names in the list's order (the board's), %1 %2 %3 below.
    struct Case {
        int tasks;
        QString value;
    };
    const QList<Case> cases{
        {0, QStringLiteral("Contains 0 tasks. Drop tasks here to assign delegate priority")},
        {1, QStringLiteral("Contains 1 task: %1")},
        {3, QStringLiteral("Contains 3 tasks: %1, %2, %3")},
        {4, QStringLiteral("Contains 4 tasks: %1, %2, %3, and 1 more")},
        {5, QStringLiteral("Contains 5 tasks: %1, %2, %3, and 2 more")},
    };
    int assigned = 0;
    for (const Case& c : cases) {
        while (assigned < c.tasks)
            board->assignEisenhowerPriority(pid(++assigned), P::delegate);
        flush();
        QStringList names;
        for (const WorkItemPtr& task : quadrant(P::delegate)->cardList()->taskModel().tasks())
            names.append(task->name());
        QString expected = c.value;
        for (int i = 0; i < std::min<int>(3, int(names.size())); ++i)
            expected.replace(QStringLiteral("%") + QString::number(i + 1), names.at(i));
        EXPECT_EQ(quadrant(P::delegate)->accessibilityValue(), expected);
    }
    Announcer::shared().clearRecent();
    board->updateTaskFlagStatus(pid(1), true);
    quadrant(P::delegate)->announceTaskDetails();
    EXPECT_EQ(recentAnnouncements().last(), QStringLiteral("5 tasks in Delegate quadrant, 1 flagged"));
}

// The sections take 0.3 and 0.6 of the screen's width.
TEST_F(MatrixTest, SectionsSplitTheWidth) {
    placePlain(1);
    showScreen(QSize(1000, 800));
    EXPECT_EQ(view->unsortedSection()->width(), 300);
    EXPECT_EQ(view->matrixSection()->width(), 600);
}

// Resting on a card's info symbol opens the task's information after 0.8 s;
// leaving the symbol closes it.
TEST_F(MatrixTest, InfoSymbolHoverOpensTheInformationAfterAPause) {
    placePlain(2);
    showScreen();
    MatrixCardList* list = view->unsortedView()->cardList();
    const QRect icon = list->infoIconRect(list->taskModel().rowOf(pid(1)));
    ASSERT_TRUE(icon.isValid());
    QTest::mouseMove(list->viewport(), icon.center());
    m_clock->advance(700);
    QApplication::processEvents();
    EXPECT_EQ(CardPopover::current(), nullptr);
    m_clock->advance(200);
    QApplication::processEvents();
    ASSERT_NE(CardPopover::current(), nullptr);
    EXPECT_EQ(CardPopover::current()->taskId(), pid(1));
    QTest::mouseMove(list->viewport(), icon.center() - QPoint(60, 0));
    QApplication::processEvents();
    EXPECT_EQ(CardPopover::current(), nullptr);

    // A flagged task shows its flag, not the info symbol.
    board->updateTaskFlagStatus(pid(2), true);
    EXPECT_FALSE(list->infoIconRect(list->taskModel().rowOf(pid(2))).isValid());
}

// A priority change closes the filter popup and empties the search, as a
// fresh screen would, while the lists change row by row and never reset.
TEST_F(MatrixTest, PriorityChangesResetViewStateButNotTheModels) {
    placePlain(5);
    showScreen();
    view->unsortedView()->setSearchText(QStringLiteral("Task"));
    view->header()->setFilter({P::doNow, P::unsorted});
    view->header()->setPopoverShown(true);
    ASSERT_TRUE(view->header()->isPopoverShown());
    QSignalSpy resets(&view->unsortedView()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(&view->unsortedView()->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&quadrant(P::doNow)->cardList()->taskModel(), &QAbstractItemModel::rowsInserted);
    board->assignEisenhowerPriority(pid(3), P::doNow);
    flush();
    EXPECT_FALSE(view->header()->isPopoverShown());
    EXPECT_TRUE(view->unsortedView()->searchText().isEmpty());
    EXPECT_EQ(view->header()->filter(), (QSet<P>{P::doNow, P::unsorted})) << "the filter belongs to the screen";
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(shown(P::doNow), QStringList{pid(3)});
}

// A long list's cards are as tall as the painted card for the width the list
// has, also after it narrows (a name that fits on one line wide takes two
// narrow, and back); every card sits under the one before, and End reaches
// the last card.
TEST_F(MatrixTest, ALongListSizesItsCardsForTheWidthItHasAndEndReachesTheLast) {
    constexpr int n = 650;
    tasks.clear();
    for (int i = 1; i <= n; ++i)
        tasks.append(plainTask(pid(i), i % 3 ? QStringLiteral("Task %1").arg(i)
                                             : QStringLiteral("Call the plumber today %1").arg(i)));
    board->updateTasks(tasks);
    settle(*board);
    showScreen(QSize(1400, 800));
    MatrixCardList* list = view->unsortedView()->cardList();
    ASSERT_EQ(list->taskModel().rowCount(), n);

    // The number of cards whose name takes two lines.
    const auto checkCards = [&](const char* when) {
        int twoLines = 0;
        const int width = list->cardRect(0).width();
        EXPECT_LE(width, list->viewport()->width()) << when;
        for (int row = 0; row < n; ++row) {
            const QRect card = list->cardRect(row);
            const MatrixCardDelegate::Layout painted =
                MatrixCardDelegate::layout(*list->taskModel().taskAt(row), card.width(), list->font());
            const int top = row > 0 ? list->cardRect(row - 1).bottom() + 1 : card.top();
            if (card.height() != painted.frame.height() + MatrixCardDelegate::listInset || card.width() != width ||
                card.top() != top) {
                ADD_FAILURE() << when << ", row " << row << ": " << card.top() << "+" << card.width() << "x"
                              << card.height() << ", painted " << painted.frame.height() << " high, top " << top;
                return -1;
            }
            twoLines += painted.nameLines.size() > 1 ? 1 : 0;
        }
        return twoLines;
    };
    EXPECT_EQ(checkCards("wide"), 0);
    // Narrower than the screen's layout would have it, as in a small window.
    view->setMinimumSize(1, 1);
    view->resize(500, 800);
    flush();
    EXPECT_EQ(checkCards("narrow"), n / 3);
    view->resize(1400, 800);
    flush();
    EXPECT_EQ(checkCards("wide again"), 0);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    flush();
    EXPECT_EQ(list->currentIndex().row(), n - 1);
    EXPECT_TRUE(list->viewport()->rect().contains(list->cardRect(n - 1)));
}

// Names measured ahead on a worker thread size the cards as the main
// thread's measuring does: one line, two, a line break, other scripts;
// and a name not measured ahead is measured as before.
TEST_F(MatrixTest, NamesMeasuredAheadSizeTheCardsAsPaintedAndTheRestAreMeasuredAsBefore) {
    const QStringList names{QStringLiteral("Water the plants"),
                            QStringLiteral("Call the plumber about the kitchen sink before the weekend starts"),
                            QStringLiteral("Two\nlines"),
                            QStringLiteral("Zahnarzttermin für nächste Woche vereinbaren und bestätigen lassen"),
                            QStringLiteral("買い物リストを作る"),
                            QStringLiteral("مراجعة التقرير الشهري")};
    // The last name comes to the board after the measuring ahead.
    tasks.clear();
    for (int i = 0; i < names.size() - 1; ++i) tasks.append(plainTask(pid(i + 1), names.at(i)));
    board->updateTasks(tasks);
    settle(*board);
    const QFont font = MatrixCardList::applicationFont();
    QFuture<void> measured = PrioritizeView::measureNamesAhead(*board);
    ASSERT_TRUE(QTest::qWaitFor([&] { return measured.isFinished(); }, 10000));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(MatrixCardDelegate::isMeasuredAhead(names.at(i), font), i < names.size() - 1) << i;
    tasks.append(plainTask(pid(names.size()), names.last()));
    board->updateTasks(tasks);
    settle(*board);

    showScreen(QSize(1400, 800));
    MatrixCardList* list = view->unsortedView()->cardList();
    EXPECT_EQ(list->font(), font);
    ASSERT_EQ(list->taskModel().rowCount(), names.size());
    for (const int width : {1400, 600, 1400}) {
        view->setMinimumSize(1, 1);
        view->resize(width, 800);
        flush();
        for (int row = 0; row < names.size(); ++row) {
            const QRect card = list->cardRect(row);
            const MatrixCardDelegate::Layout painted =
                MatrixCardDelegate::layout(*list->taskModel().taskAt(row), card.width(), list->font());
            EXPECT_EQ(card.height(), painted.frame.height() + MatrixCardDelegate::listInset)
                << width << " wide, " << list->taskModel().taskAt(row)->name().toStdString();
        }
    }
}
