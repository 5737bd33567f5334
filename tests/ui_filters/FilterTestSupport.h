#pragma once

#include "ui_board/BoardViewTestSupport.h"

#include "core/services/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "platform/Announcer.h"
#include "ui/filters/FilterSideBar.h"
#include "ui/filters/FilterSectionHeader.h"
#include "ui/filters/FilterToggleRow.h"
#include "ui/filters/PriorityFilterView.h"
#include "ui/filters/SourceFilterView.h"
#include "ui/filters/TagFilterView.h"
#include "ui/common/Motion.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// A real board with tasks of every source, tag and priority, shown with its
// filter sidebar open.
//
//   id              source     tag    priority  other
//   plaintext-w1    plain      Work   doNow
//   omni-w2         omnifocus  Work   schedule
//   reminder_h1     reminders  Home   delegate  flagged
//   plaintext-u1    plain      -      -
//   reminder_u2     reminders  -      eliminate
//   plaintext-d1    plain      Work   doNow     completed
class FilterSideBarTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        Announcer::shared().clearRecent();
        auto w1 = tagged(plainTask("plaintext-w1", "Write report"), "tag-work", "Work");
        auto w2 = tagged(omniTask("omni-w2", "Plan sprint"), "tag-work", "Work");
        auto h1 = tagged(reminderTask("reminder_h1", "Water plants"), "tag-home", "Home");
        h1->setIsFlagged(true);
        auto u1 = plainTask("plaintext-u1", "Read book");
        auto u2 = reminderTask("reminder_u2", "Renew passport");
        auto d1 = tagged(plainTask("plaintext-d1", "Old report"), "tag-work", "Work");
        d1->setIsComplete(true);
        place({w1, w2, h1, u1, u2, d1});
        // Priorities belong to the board's store, so they are assigned through it.
        board->assignEisenhowerPriority("plaintext-w1", EisenhowerPriority::doNow);
        board->assignEisenhowerPriority("omni-w2", EisenhowerPriority::schedule);
        board->assignEisenhowerPriority("reminder_h1", EisenhowerPriority::delegate);
        board->assignEisenhowerPriority("reminder_u2", EisenhowerPriority::eliminate);
        board->assignEisenhowerPriority("plaintext-d1", EisenhowerPriority::doNow);
        settle(*board);
    }

    template <typename T>
    static std::shared_ptr<T> tagged(std::shared_ptr<T> task, const QString& tagId, const QString& tagName) {
        task->setTag(std::make_shared<Tag>(tagId, tagName));
        return task;
    }

    // Shows the board and opens its sidebar the way the toolbar does.
    FilterSideBar& openSidebar(QSize size = QSize(1400, 800)) {
        showBoard(size);
        NotificationCenter::defaultCenter().post(NotificationNames::toggleTagSidebarRequested);
        flushView();
        // In place, where a pointer finds its rows.
        EXPECT_TRUE(Motion::settle());
        auto* bar = qobject_cast<FilterSideBar*>(view->filterSidebar());
        EXPECT_NE(bar, nullptr);
        EXPECT_TRUE(view->isFilterSidebarShown());
        return *bar;
    }

    FilterSideBar& sidebar() const { return *qobject_cast<FilterSideBar*>(view->filterSidebar()); }

    // Every card the board view shows, column by column.
    QStringList shownEverywhere() const {
        QStringList ids;
        for (const Column& column : board->columns())
            if (auto* cell = cellOf(column.id, lane)) ids += cell->cellModel()->taskIds();
        ids.sort();
        return ids;
    }
    // What the board's own queries let through, column by column.
    QStringList queriedEverywhere() const {
        QStringList ids;
        for (const Column& column : board->columns())
            for (const WorkItemPtr& task : board->tasksForColumnAndSwimLane(column.id, lane)) ids.append(task->id());
        ids.sort();
        return ids;
    }

    static QStringList spoken() { return Announcer::shared().recentTexts(); }

    static QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

    static void press(QWidget* widget, Qt::Key key, bool autoRepeat = false) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(widget, &up);
    }
};

// The notifications a change of the tag or the priority filters posts.
inline const QString tagUpdated = NotificationNames::tagFilterUpdated;
inline const QString priorityUpdated = NotificationNames::eisenhowerPriorityUpdated;

// Lets the debounce run out and waits for the board to publish the search's
// result.
inline void settleBoardSearch(FakeClock& clock, BoardState& board) {
    QSignalSpy published(&board, &BoardState::searchResultTaskIdsChanged);
    clock.advance(BoardState::searchDebounceMs + 10);
    QDeadlineTimer deadline(10000);
    // A step of the clock also starts a placement the board has queued (each
    // priority assignment asks for one). Its cells stay empty until it ends,
    // and it reads the stored places on the database thread, so it is
    // waited for too.
    for (int i = 0; i < 20 || ((published.isEmpty() || board.isOrganizing()) && !deadline.hasExpired()); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.advance(10);
    }
}
