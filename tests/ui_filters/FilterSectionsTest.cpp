/*
 * Drives the filter sidebar's tag, priority and source rows by mouse, key events, click calls and
 * accessibility actions, and compares the outcome with the filter manager's selections, the
 * notifications posted, the announcements spoken and the cards shown. The tests work on the
 * fixture's board and open the sidebar before touching a row. Selections build up until something
 * clears them, so the order of toggles within a test decides the counts it expects. Recorders and
 * announcement logs are started or emptied just before the steps they judge, which keeps earlier
 * activity out of the result.
 */
#include "FilterTestSupport.h"
#include "core/services/Preferences.h"

#include <functional>

// Each row click goes through the filter manager, the board redraws, and the
// cards shown are exactly those the board's own queries and the rule let through.
TEST_F(FilterSideBarTest, EachToggleNarrowsTheBoardExactlyAsTheVisibilityRuleSays) {
    // The rows are found through a function because the table is built before the sidebar is open.
    // The posted list holds one name per click, in click order, while the visible ids may stand in
    // any order, since they are sorted before the comparison.
    struct Case {
        const char* name;
        bool excludeDone;
        std::function<QList<FilterToggleRow*>(FilterSideBar&)> rows;
        QStringList posted;
        QStringList visible;
    };
    // These three helpers only remember which row is wanted; the lookup happens when the returned
    // function is given the sidebar.
    auto tag = [](const char* id) { return [id](FilterSideBar& s) { return s.tagSection()->row(id); }; };
    auto priority = [](EisenhowerPriority p) { return [p](FilterSideBar& s) { return s.prioritySection()->row(p); }; };
    auto source = [](const char* id) { return [id](FilterSideBar& s) { return s.sourceSection()->row(id); }; };
    using Rows = std::function<FilterToggleRow*(FilterSideBar&)>;
    // The list is copied into the closure because the array behind an initializer_list does not
    // outlive the call, while the closure runs much later, inside the case loop.
    auto rows = [](std::initializer_list<Rows> list) {
        return [list = QList<Rows>(list)](FilterSideBar& s) {
            QList<FilterToggleRow*> result;
            for (const Rows& r : list) result.append(r(s));
            return result;
        };
    };
    // Choices within a section widen the result and choices in different sections narrow it. Home
    // or untagged gives the one Home task plus the two untagged ones, while Do Now or Schedule
    // together with OmniFocus leaves only omni-w2. Source clicks post the tag notification, so
    // they appear as tagUpdated in the posted lists.
    const QList<Case> cases{
        {"one tag, the completed task too", false, rows({tag("tag-work")}), {tagUpdated},
         {"omni-w2", "plaintext-d1", "plaintext-w1"}},
        {"one tag without completed tasks", true, rows({tag("tag-work")}), {tagUpdated}, {"omni-w2", "plaintext-w1"}},
        {"a tag or untagged", false, rows({tag("tag-home"), tag("untagged")}), {tagUpdated, tagUpdated},
         {"plaintext-u1", "reminder_h1", "reminder_u2"}},
        {"one priority", false, rows({priority(EisenhowerPriority::doNow)}), {priorityUpdated},
         {"plaintext-d1", "plaintext-w1"}},
        {"unsorted takes tasks without a priority", false, rows({priority(EisenhowerPriority::unsorted)}),
         {priorityUpdated}, {"plaintext-u1"}},
        {"two priorities and a source", false,
         rows({priority(EisenhowerPriority::doNow), priority(EisenhowerPriority::schedule), source("omnifocus")}),
         {priorityUpdated, priorityUpdated, tagUpdated}, {"omni-w2"}},
        {"one source", false, rows({source("reminders")}), {tagUpdated}, {"reminder_h1", "reminder_u2"}},
        {"tag and priority together", false, rows({tag("tag-home"), priority(EisenhowerPriority::delegate)}),
         {tagUpdated, priorityUpdated}, {"reminder_h1"}},
        {"nothing passes", false, rows({source("omnifocus"), tag("tag-home")}), {tagUpdated, tagUpdated}, {}},
    };
    FilterSideBar& bar = openSidebar();
    // The unfiltered set is kept as the baseline each case must return to. The fixed size of six
    // guards against comparing two empty boards.
    QStringList all = shownEverywhere();
    ASSERT_EQ(all.size(), 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preference is set before the clicks, so the filter is applied under it. It makes the
        // difference between the first two cases: with completed tasks excluded, plaintext-d1
        // drops out of Work.
        UserDefaults::standard().setBool(Preferences::excludeDoneTasksFromFilter.name(), c.excludeDone);
        // A new recorder for each case, made after the previous case has cleared its filters,
        // keeps those posts out of this count.
        NotificationRecorder recorder({tagUpdated, priorityUpdated});
        for (FilterToggleRow* row : c.rows(bar)) {
            ASSERT_NE(row, nullptr);
            // The click lands four pixels from the right edge, so it passes only if the row
            // responds across its width and not just at its label.
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
            flushView();
        }
        EXPECT_EQ(recorder.names(), c.posted);
        QStringList expected = c.visible;
        expected.sort();
        // The first check reads the cards on show and the second the board's own queries, so a
        // view that lags behind the model fails even when the rule is right.
        EXPECT_EQ(shownEverywhere(), expected);
        EXPECT_EQ(queriedEverywhere(), expected);
        // Filters and preference are both put back before the baseline is checked, because either
        // one left over would change the next case.
        bar.clearAllFilters();
        UserDefaults::standard().setBool(Preferences::excludeDoneTasksFromFilter.name(), false);
        flushView();
        EXPECT_EQ(shownEverywhere(), all);
    }
}

TEST_F(FilterSideBarTest, TogglesAndClearsSpeakInTheirOrder) {
    FilterSideBar& bar = openSidebar();
    // Drops whatever opening the sidebar announced, so the list below starts with the first click.
    Announcer::shared().clearRecent();
    bar.tagSection()->row("tag-work")->click();
    bar.tagSection()->row("tag-work")->click();
    bar.prioritySection()->row(EisenhowerPriority::schedule)->click();
    bar.prioritySection()->row(EisenhowerPriority::doNow)->click();
    bar.prioritySection()->header()->clearButton()->click();
    for (const QString id : {"omnifocus", "reminders", "plaintext"}) bar.sourceSection()->row(id)->click();
    // Switching Reminders off and on again adds two announcements but leaves three sources
    // selected, so the clear that follows must say 3 and not count clicks.
    bar.sourceSection()->row("reminders")->click();
    bar.sourceSection()->row("reminders")->click();
    bar.sourceSection()->header()->clearButton()->click();
    EXPECT_EQ(spoken(), (QStringList{"Added filter for Work", "Removed filter for Work", "Added filter for Schedule",
                                     "Added filter for Do Now", "Cleared 2 priority filters",
                                     "Added filter for OmniFocus",
                                     "Added filter for Reminders", "Added filter for Plain Text",
                                     "Removed filter for Reminders", "Added filter for Reminders",
                                     "Cleared 3 source filters"}));
    for (const auto& a : Announcer::shared().recent()) EXPECT_EQ(a.priority, Announcer::Priority::High);
}

// Each section's Clear is there only while it has a selection to clear; the
// tag section's no longer shows for a priority filter it would not clear.
TEST_F(FilterSideBarTest, SectionClearButtonsShowOnlyWithTheirOwnSelection) {
    FilterSideBar& bar = openSidebar();
    // A widget counts as visible only if its ancestors are shown too, so this needs the open
    // sidebar. The order is tag, priority, source.
    auto shown = [&] {
        return QList<bool>{bar.tagSection()->header()->clearButton()->isVisible(),
                           bar.prioritySection()->header()->clearButton()->isVisible(),
                           bar.sourceSection()->header()->clearButton()->isVisible()};
    };
    EXPECT_EQ(shown(), (QList<bool>{false, false, false}));
    // The manager is toggled directly, not through the rows, and the buttons are read with no
    // event processing in between. The sections must therefore follow a change from elsewhere, and
    // do so before the toggle call returns.
    board->filterManager().togglePriorityFilter(EisenhowerPriority::doNow);
    EXPECT_EQ(shown(), (QList<bool>{false, true, false}));
    board->filterManager().toggleSourceFilter("reminders");
    EXPECT_EQ(shown(), (QList<bool>{false, true, true}));
    board->filterManager().toggleTagFilter("tag-home");
    EXPECT_EQ(shown(), (QList<bool>{true, true, true}));

    Announcer::shared().clearRecent();
    NotificationRecorder recorder({tagUpdated, priorityUpdated});
    // Clearing tags must touch nothing else: one tag notification, the priority still selected,
    // and the other two buttons still showing. The tag section's announcement has its own wording,
    // without a number.
    bar.tagSection()->header()->clearButton()->click();
    EXPECT_EQ(recorder.names(), QStringList{tagUpdated});
    EXPECT_TRUE(board->filterManager().selectedTagIDs().isEmpty());
    EXPECT_EQ(board->filterManager().selectedPriorities().size(), 1);
    EXPECT_EQ(spoken(), QStringList{"All tag filters cleared"});
    EXPECT_EQ(shown(), (QList<bool>{false, true, true}));
}

// Holding Space or Return toggles once: key repeats are swallowed whether or
// not the window system marks them as repeats (under X11 a held key may
// arrive as plain presses), and the release does not click the row again.
TEST_F(FilterSideBarTest, HoldingSpaceOrReturnTogglesOnce) {
    FilterSideBar& bar = openSidebar();
    // The opening step moves focus into the search a moment later; a held
    // key is let go when its row loses focus, so the keys wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.tagSection()->searchField()->hasFocus(); }, 2000));
    // The selected function asks the filter manager, not the row, so the check covers the filter
    // itself as well as the checkbox.
    struct Case {
        const char* name;
        FilterToggleRow* row;
        Qt::Key key;
        std::function<bool()> selected;
    };
    auto& f = board->filterManager();
    const QList<Case> cases{
        {"tag, Space", bar.tagSection()->row("tag-work"), Qt::Key_Space, [&] { return f.selectedTagIDs().contains("tag-work"); }},
        {"priority, Space", bar.prioritySection()->row(EisenhowerPriority::delegate), Qt::Key_Space,
         [&] { return f.selectedPriorities().contains(EisenhowerPriority::delegate); }},
        {"source, Return", bar.sourceSection()->row("plaintext"), Qt::Key_Return,
         [&] { return f.selectedSourceIDs().contains("plaintext"); }},
        {"priority, Enter", bar.prioritySection()->row(EisenhowerPriority::unsorted), Qt::Key_Enter,
         [&] { return f.selectedPriorities().contains(EisenhowerPriority::unsorted); }},
    };
    // Each case ends with its filter off again, which lets the second pass start from the same
    // state with the other kind of repeat.
    for (const bool marked : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (marked ? ", marked repeats" : ", unmarked repeats"));
            NotificationRecorder recorder({tagUpdated, priorityUpdated});
            c.row->setFocus();
            // Events are built by hand and sent straight to the row, since the test has to control
            // the repeat flag and leave out releases.
            QKeyEvent down(QEvent::KeyPress, c.key, Qt::NoModifier);
            QApplication::sendEvent(c.row, &down);
            EXPECT_TRUE(down.isAccepted());
            QList<bool> states;
            for (int i = 0; i < 6; ++i) {
                // Marked repeats come as release and press pairs with the flag set; unmarked ones
                // are bare presses with no release between them.
                if (marked) {
                    QKeyEvent repeatUp(QEvent::KeyRelease, c.key, Qt::NoModifier, QString(), true);
                    QApplication::sendEvent(c.row, &repeatUp);
                }
                QKeyEvent repeatDown(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), marked);
                QApplication::sendEvent(c.row, &repeatDown);
                EXPECT_TRUE(repeatDown.isAccepted());
                QApplication::processEvents();
                states.append(c.selected());
            }
            // The state is recorded after each repeat because the end state alone proves little:
            // if all six repeats toggled, the list would run false, true, false, true, false, true
            // and still finish selected.
            EXPECT_EQ(states, QList<bool>(6, true));
            QKeyEvent up(QEvent::KeyRelease, c.key, Qt::NoModifier);
            QApplication::sendEvent(c.row, &up);
            QApplication::processEvents();
            EXPECT_TRUE(c.selected());
            EXPECT_TRUE(c.row->isChecked());
            // One post for the whole hold, counted before the fresh press adds its own.
            EXPECT_EQ(recorder.posts.size(), 1);
            // A fresh press toggles back.
            press(c.row, c.key);
            EXPECT_FALSE(c.selected());
        }
    }
}

// Keys a screen reader's bridge hands back lose their time but keep the
// keyboard's scan code: the repeat's release-and-press pair, unmarked, is
// still one held key, and a press a moment after the release is a new one.
TEST_F(FilterSideBarTest, HeldKeysHandedBackWithoutTheirTimeToggleOnce) {
    FilterSideBar& bar = openSidebar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.tagSection()->searchField()->hasFocus(); }, 2000));
    FilterToggleRow* row = bar.sourceSection()->row("plaintext");
    row->setFocus();
    // Counts the row's requests themselves, so a pair of toggles that cancel each other out would
    // still show.
    QSignalSpy toggles(row, &FilterToggleRow::toggleRequested);
    const quint32 spaceScanCode = 65;
    const auto send = [&](QEvent::Type type) {
        // The repeat flag is left at its default of false, so the row cannot tell from it that the
        // key is held.
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, spaceScanCode, 0, 0, QStringLiteral(" "));
        QApplication::sendEvent(row, &key);
    };
    send(QEvent::KeyPress);
    // With the first press this makes six presses, sent back to back with no pause, and still only
    // one toggle is allowed.
    for (int i = 0; i < 5; ++i) {
        send(QEvent::KeyRelease);
        send(QEvent::KeyPress);
    }
    send(QEvent::KeyRelease);
    EXPECT_EQ(toggles.size(), 1);
    // The pause is what separates a real release from the release half of a repeat. The press
    // after it must toggle a second time, which leaves the source unselected.
    QTest::qWait(120);
    send(QEvent::KeyPress);
    send(QEvent::KeyRelease);
    EXPECT_EQ(toggles.size(), 2);
    EXPECT_FALSE(board->filterManager().selectedSourceIDs().contains("plaintext"));
}

// Toggles each row the way assistive technology does and checks what it reports before and after.
// Nothing is cleared between cases, so the section descriptions at the end count the whole table.
TEST_F(FilterSideBarTest, EveryToggleHasItsAccessibleNameValueAndState) {
    FilterSideBar& bar = openSidebar();
    struct Case {
        FilterToggleRow* row;
        QString title;
        QString value;
    };
    // Tag counts include completed tasks and the others do not: Work has 3, among them the
    // completed plaintext-d1, while Do Now shows 1 though that task is a Do Now one as well.
    // Counts also ignore active filters, since Reminders still reads 2 once OmniFocus is selected.
    const QList<Case> cases{
        {bar.tagSection()->row("untagged"), "Untagged", "2 tasks"},
        {bar.tagSection()->row("tag-home"), "Home", "1 tasks"},
        {bar.tagSection()->row("tag-work"), "Work", "3 tasks"},
        {bar.prioritySection()->row(EisenhowerPriority::doNow), "Do Now", "1 tasks"},
        {bar.prioritySection()->row(EisenhowerPriority::unsorted), "Unsorted", "1 tasks"},
        {bar.sourceSection()->row("omnifocus"), "OmniFocus", "1 tasks"},
        {bar.sourceSection()->row("reminders"), "Reminders", "2 tasks"},
        {bar.sourceSection()->row("plaintext"), "Plain Text", "2 tasks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ASSERT_NE(c.row, nullptr);
        QAccessibleInterface* a = accessible(c.row);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::CheckBox);
        EXPECT_EQ(a->text(QAccessible::Name), "Add filter for " + c.title);
        EXPECT_EQ(a->text(QAccessible::Value), c.value);
        EXPECT_TRUE(a->state().checkable);
        EXPECT_FALSE(a->state().checked);
        EXPECT_TRUE(a->state().focusable);
        ASSERT_NE(a->actionInterface(), nullptr);
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QApplication::processEvents();
        // The interface is asked for again once the toggle's events have run, instead of relying
        // on the earlier pointer.
        a = accessible(c.row);
        EXPECT_EQ(a->text(QAccessible::Name), "Remove filter for " + c.title);
        EXPECT_TRUE(a->state().checked);
        EXPECT_TRUE(a->state().selected);
        EXPECT_EQ(c.row->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(bar.tagSection()->list()->accessibleName(), "Tag list");
    // The totals follow from the table: three tag rows, two priority rows and three source rows
    // were switched on.
    EXPECT_EQ(bar.tagSection()->list()->accessibleDescription(), "List of available tags. 3 tags are currently selected");
    EXPECT_EQ(bar.prioritySection()->list()->accessibleDescription(),
              "List of available task priorities. 2 priorities are currently selected");
    EXPECT_EQ(bar.sourceSection()->list()->accessibleDescription(),
              "List of available task sources. 3 sources are currently selected");
    EXPECT_EQ(bar.accessibleName(), "Filter tasks by tags, priority & task source");
    EXPECT_EQ(bar.accessibleDescription(), "Select tags and priorities to filter and see only matching tasks on the board");
    EXPECT_EQ(bar.closeButton()->accessibleName(), "Close filter sidebar");
    EXPECT_EQ(bar.clearAllButton()->accessibleName(), "Clear all active filters");
    EXPECT_EQ(bar.tagSection()->searchField()->accessibleName(), "Search tags");
    EXPECT_EQ(bar.tagSection()->header()->clearButton()->accessibleName(), "Clear all tag filters");
    EXPECT_EQ(bar.prioritySection()->header()->clearButton()->accessibleDescription(),
              "Removes all active priority filters");
    EXPECT_EQ(bar.sourceSection()->header()->accessibleName(), "Source filter section");
}

// A priority or source without open tasks says "No tasks" and has no badge
// count; a tag says "0 tasks".
TEST_F(FilterSideBarTest, EmptyCountsReadAsNoTasksExceptForTags) {
    FilterSideBar& bar = openSidebar();
    UserDefaults::standard().setBool(Preferences::excludeDoneTasksFromFilter.name(), true);
    // This was the only OmniFocus task and the only Schedule one, so both rows fall to nothing.
    // Work goes from three to one: this task is gone and the completed one is now excluded.
    board->removeTask(QStringLiteral("omni-w2"));
    // The sections are refreshed explicitly because the values are read straight away, with no
    // event processing in between.
    bar.tagSection()->refresh();
    bar.sourceSection()->refresh();
    bar.prioritySection()->refresh();
    EXPECT_EQ(accessible(bar.sourceSection()->row("omnifocus"))->text(QAccessible::Value), "No tasks");
    EXPECT_EQ(accessible(bar.prioritySection()->row(EisenhowerPriority::schedule))->text(QAccessible::Value), "No tasks");
    EXPECT_EQ(accessible(bar.tagSection()->row("tag-work"))->text(QAccessible::Value), "1 tasks");
}

// The board lets window shortcuts on plain keys fire over its cards; inside
// the sidebar Space, Return and the arrows stay with the focused control.
TEST_F(FilterSideBarTest, WindowShortcutsOnPlainKeysDoNotTakeTheSidebarsKeys) {
    FilterSideBar& bar = openSidebar();
    int fired = 0;
    QList<QAction*> actions;
    // The shortcuts use the very keys the sidebar handles, and a single counter serves all three,
    // so one stray trigger is enough to fail the test.
    for (QKeySequence key : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Down)}) {
        auto* action = new QAction(view.get());
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, [&] { ++fired; });
        view->addAction(action);
    }
    // Window shortcuts fire only in the active window. Without this wait the counter could stay at
    // zero simply because no shortcut was able to run.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    FilterToggleRow* home = bar.tagSection()->row("tag-home");
    home->setFocus();
    // Space selects Home and Return deselects it, which shows that both keys reach the row. Down
    // then moves focus to the next row, Work, without toggling anything.
    QTest::keyClick(home, Qt::Key_Space);
    EXPECT_TRUE(board->filterManager().selectedTagIDs().contains("tag-home"));
    QTest::keyClick(home, Qt::Key_Return);
    EXPECT_FALSE(board->filterManager().selectedTagIDs().contains("tag-home"));
    QTest::keyClick(home, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), bar.tagSection()->row("tag-work"));

    // The section's clear button is visible only while a source is selected, and a hidden button
    // cannot take the focus the next key needs.
    board->filterManager().toggleSourceFilter("omnifocus");
    QPushButton* clear = bar.sourceSection()->header()->clearButton();
    clear->setFocus();
    QTest::keyClick(clear, Qt::Key_Space);
    EXPECT_TRUE(board->filterManager().selectedSourceIDs().isEmpty());
    // Checked last, so it covers all four key presses, on the button as well as on the rows.
    EXPECT_EQ(fired, 0);
}
