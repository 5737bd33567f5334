#include "FilterTestSupport.h"

#include "core/services/Preferences.h"
#include "support/ScreenshotPalette.h"

#include <QDir>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

TEST_F(FilterSideBarTest, HeaderCountsActiveFiltersAndTheFooterShowsOnlyWhileOneIsOn) {
    FilterSideBar& bar = openSidebar();
    EXPECT_EQ(bar.activeLabel()->text(), "0 active");
    EXPECT_FALSE(bar.footer()->isVisibleTo(&bar));
    EXPECT_EQ(bar.width(), 280);

    auto& f = board->filterManager();
    f.toggleTagFilter("tag-work");
    f.toggleTagFilter("untagged");
    f.togglePriorityFilter(EisenhowerPriority::schedule);
    f.toggleFlaggedFilter();
    EXPECT_EQ(bar.activeFilterCount(), 4);
    EXPECT_EQ(bar.activeLabel()->text(), "4 active");
    f.toggleSourceFilter("omnifocus");
    EXPECT_EQ(bar.activeLabel()->text(), "5 active");
    EXPECT_TRUE(bar.footer()->isVisibleTo(&bar));
}

// The footer counts what the filters let through over the whole board (the
// completed column too), and only the search's results while it holds words.
TEST_F(FilterSideBarTest, FooterCountsFilteredTasksAndHonoursTheBoardSearch) {
    FilterSideBar& bar = openSidebar();
    bar.tagSection()->row("tag-work")->click();
    flushView();
    EXPECT_EQ(bar.shownLabel()->text(), "3 tasks shown");
    EXPECT_EQ(bar.filteredTaskCount(), int(shownEverywhere().size()));

    board->setSearchQuery("report");
    settleBoardSearch(*m_clock, *board);
    flushView();
    EXPECT_EQ(bar.shownLabel()->text(), "2 tasks shown");
    EXPECT_EQ(bar.filteredTaskCount(), int(shownEverywhere().size()));

    board->setSearchQuery(QString());
    settleBoardSearch(*m_clock, *board);
    UserDefaults::standard().setBool(Preferences::excludeDoneTasksFromFilter.name(), true);
    bar.prioritySection()->row(EisenhowerPriority::doNow)->click();
    EXPECT_EQ(bar.shownLabel()->text(), "1 tasks shown");
}

TEST_F(FilterSideBarTest, ClearAllFiltersClearsEveryFilterInOrderAndSpeaksOnce) {
    FilterSideBar& bar = openSidebar();
    auto& f = board->filterManager();
    f.toggleTagFilter("tag-work");
    f.togglePriorityFilter(EisenhowerPriority::doNow);
    f.toggleSourceFilter("plaintext");
    f.toggleFlaggedFilter();
    ASSERT_TRUE(bar.footer()->isVisibleTo(&bar));
    Announcer::shared().clearRecent();
    NotificationRecorder recorder({tagUpdated, priorityUpdated});
    QTest::mouseClick(bar.clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(recorder.names(), (QStringList{tagUpdated, priorityUpdated, tagUpdated, tagUpdated}));
    EXPECT_EQ(spoken(), QStringList{"All filters cleared"});
    EXPECT_FALSE(f.isFilterActive());
    EXPECT_FALSE(f.isFlaggedFilterActive());
    EXPECT_FALSE(bar.footer()->isVisibleTo(&bar));
    EXPECT_EQ(bar.activeLabel()->text(), "0 active");
    flushView();
    EXPECT_EQ(shownEverywhere().size(), 6);
}

TEST_F(FilterSideBarTest, OpeningFocusesTheTagSectionAndClosingKeepsTheFilters) {
    FilterSideBar& bar = openSidebar();
    QApplication::setActiveWindow(view.get());
    QSignalSpy appeared(&bar, &FilterSideBar::appeared);
    // The panel may have appeared while it opened, before the spy was there:
    // the keyboard in its tag section is the appearance's effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.tagSection()->isAncestorOf(QApplication::focusWidget()); }, 5000));
    EXPECT_TRUE(spoken().contains("Filter sidebar opened. Tag filter focused"));

    bar.tagSection()->row("tag-home")->click();
    bar.sourceSection()->row("reminders")->click();
    QTest::keyClicks(bar.tagSection()->searchField(), "ho");
    Announcer::shared().clearRecent();
    bar.closeButton()->click();
    flushView();
    ASSERT_TRUE(Motion::settle());
    EXPECT_FALSE(view->isFilterSidebarShown());
    EXPECT_FALSE(board->tagSidebarVisible());
    EXPECT_EQ(spoken(), QStringList{"Filter sidebar closed"});
    EXPECT_EQ(board->filterManager().selectedTagIDs(), QSet<QString>{"tag-home"});
    EXPECT_EQ(shownEverywhere(), QStringList{"reminder_h1"});

    const qsizetype appearances = appeared.size();
    NotificationCenter::defaultCenter().post(NotificationNames::toggleTagSidebarRequested);
    flushView();
    EXPECT_TRUE(view->isFilterSidebarShown());
    EXPECT_TRUE(bar.tagSection()->row("tag-home")->isChecked());
    EXPECT_TRUE(bar.sourceSection()->row("reminders")->isChecked());
    EXPECT_TRUE(bar.tagSection()->searchField()->text().isEmpty());
    EXPECT_EQ(bar.tagSection()->rows().size(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return appeared.size() == appearances + 1; }, 5000)) << appeared.size();
}

// Closed before its opening took the keyboard, the panel is still on screen
// for the half second it takes to leave: the opening must not take the
// keyboard into a panel on its way out, nor say that it opened.
TEST_F(FilterSideBarTest, ClosedBeforeItTakesTheKeyboardThePanelLeavesItToTheBoardAndSaysNothingOfOpening) {
    // Open when the board comes on screen, so its opening is still waiting
    // while the whole close runs.
    board->filterManager().toggleTagSidebar();
    board->setTagSidebarVisible(true);
    showBoard();
    ASSERT_TRUE(view->isFilterSidebarShown());
    QApplication::setActiveWindow(view.get());
    view->setFocus(Qt::OtherFocusReason);
    QSignalSpy appeared(&sidebar(), &FilterSideBar::appeared);
    Announcer::shared().clearRecent();

    NotificationCenter::defaultCenter().post(NotificationNames::toggleTagSidebarRequested);
    flushView();
    ASSERT_TRUE(Motion::settle());
    QTest::qWait(FilterSideBar::appearanceDelayMs() + 50);

    EXPECT_FALSE(view->isFilterSidebarShown());
    EXPECT_EQ(appeared.size(), 0);
    EXPECT_FALSE(spoken().join('|').contains("opened")) << spoken().join('|').toStdString();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == view.get() || view->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "none");
    EXPECT_FALSE(sidebar().isAncestorOf(focus));
}

// Tab reaches every control of every section in order; Up and Down walk the
// rows of one section; Space on a focused row and on Clear All works.
TEST_F(FilterSideBarTest, EverySectionWorksFromTheKeyboard) {
    FilterSideBar& bar = openSidebar();
    view->window()->activateWindow();
    QApplication::setActiveWindow(view->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    board->filterManager().toggleTagFilter("tag-work");  // so every Clear and the footer are there
    board->filterManager().togglePriorityFilter(EisenhowerPriority::eliminate);
    board->filterManager().toggleSourceFilter("reminders");

    bar.closeButton()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    for (int i = 0; i < 40; ++i) {
        QWidget* now = QApplication::focusWidget();
        if (!bar.isAncestorOf(now) || visited.contains(now)) break;
        visited.append(now);
        QTest::keyClick(now, Qt::Key_Tab);
    }
    QList<QWidget*> expected{bar.closeButton(), bar.tagSection()->searchField(),
                             bar.tagSection()->header()->clearButton()};
    QList<QWidget*> rows;
    for (FilterToggleRow* row : bar.tagSection()->rows()) rows.append(row);
    for (QWidget* w : expected) EXPECT_TRUE(visited.contains(w)) << w->objectName().toStdString();
    for (QWidget* w : rows) EXPECT_TRUE(visited.contains(w)) << w->objectName().toStdString();
    for (EisenhowerPriority p : {EisenhowerPriority::doNow, EisenhowerPriority::schedule, EisenhowerPriority::delegate,
                                 EisenhowerPriority::eliminate, EisenhowerPriority::unsorted})
        EXPECT_TRUE(visited.contains(bar.prioritySection()->row(p)));
    for (const QString id : {"omnifocus", "reminders", "plaintext"})
        EXPECT_TRUE(visited.contains(bar.sourceSection()->row(id)));
    EXPECT_TRUE(visited.contains(bar.prioritySection()->header()->clearButton()));
    EXPECT_TRUE(visited.contains(bar.sourceSection()->header()->clearButton()));
    EXPECT_TRUE(visited.contains(bar.clearAllButton()));
    // Sections come in order: tags before priorities before sources before the footer.
    EXPECT_LT(visited.indexOf(rows.last()), visited.indexOf(bar.prioritySection()->row(EisenhowerPriority::doNow)));
    EXPECT_LT(visited.indexOf(bar.prioritySection()->row(EisenhowerPriority::unsorted)),
              visited.indexOf(bar.sourceSection()->row("omnifocus")));
    EXPECT_LT(visited.indexOf(bar.sourceSection()->row("plaintext")), visited.indexOf(bar.clearAllButton()));

    // Arrows inside a section.
    FilterToggleRow* doNow = bar.prioritySection()->row(EisenhowerPriority::doNow);
    doNow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(doNow, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), bar.prioritySection()->row(EisenhowerPriority::schedule));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(board->filterManager().selectedPriorities().contains(EisenhowerPriority::schedule));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), doNow);
    QTest::keyClick(doNow, Qt::Key_Up);  // the first row stays
    EXPECT_EQ(QApplication::focusWidget(), doNow);
    FilterToggleRow* first = bar.tagSection()->rows().first();
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), bar.tagSection()->rows().at(1));

    bar.clearAllButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar.clearAllButton(), Qt::Key_Space);
    EXPECT_FALSE(board->filterManager().isFilterActive());
    // Focus does not vanish with the footer.
    EXPECT_TRUE(bar.isAncestorOf(QApplication::focusWidget()));
}

// Grabs the sidebar beside a filtered board under Fusion in a light and a dark
// palette; with BREVANT_SCREENSHOT_DIR set the pictures are kept there.
TEST_F(FilterSideBarTest, ScreenshotsOfTheSidebarBesideAFilteredBoard) {
    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    struct Look {
        const char* name;
        QPalette palette;
    };
    const QPalette dark = darkScreenshotPalette();
    const QPalette light = QStyleFactory::create("Fusion")->standardPalette();

    FilterSideBar& bar = openSidebar(QSize(1300, 760));
    // The opening step moves focus into the search a moment later; the
    // pictures show the focus where the test puts it, so they wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.tagSection()->searchField()->hasFocus(); }, 2000));
    bar.tagSection()->row("tag-work")->click();
    bar.tagSection()->row("untagged")->click();
    bar.prioritySection()->row(EisenhowerPriority::doNow)->click();
    bar.prioritySection()->row(EisenhowerPriority::unsorted)->click();
    bar.sourceSection()->row("plaintext")->click();
    bar.sourceSection()->row("omnifocus")->setFocus();
    flushView();
    ASSERT_EQ(shownEverywhere(), (QStringList{"plaintext-d1", "plaintext-u1", "plaintext-w1"}));

    const QString dir = qEnvironmentVariable("BREVANT_SCREENSHOT_DIR");
    for (const Look& look : {Look{"light", light}, Look{"dark", dark}}) {
        QApplication::setPalette(look.palette);
        flushView();
        const QPixmap shot = view->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.size(), view->size());
        // The sidebar is at the left, 280 wide, on the window colour.
        EXPECT_EQ(bar.mapTo(view.get(), QPoint(0, 0)).x(), 0);
        EXPECT_EQ(shot.toImage().pixelColor(4, view->height() - 4), look.palette.color(QPalette::Window));
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("filter-sidebar-%1.png").arg(look.name))));
            EXPECT_TRUE(bar.grab().save(QDir(dir).filePath(QStringLiteral("filter-sidebar-only-%1.png").arg(look.name))));
        }
    }
    QApplication::setPalette(previousPalette);
    QApplication::setStyle(QStyleFactory::create(previousStyle));
}
