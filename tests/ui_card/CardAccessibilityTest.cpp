// What the screen reader gets of painted cards: the composed label of each
// card state, one accessible child per card naming it, its hint, selected
// state and default action, and the selection announcements.
#include "CardTestSupport.h"

#include "core/services/TaskHelper.h"
#include "core/services/UserDefaultsDateSettings.h"
#include "platform/Announcer.h"
#include "support/FakeClock.h"
#include "platform/Workspace.h"
#include "ui/card/CardAccessibility.h"
#include "ui/card/TaskCardDelegate.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QListView>

#include <gtest/gtest.h>

using namespace cardtest;

namespace {

class CardAccessibilityTest : public ::testing::Test {
protected:
    // Announcer and Workspace are reached through shared(), so what one test leaves in them would
    // show up in the next. Both are emptied here, since the tests compare whole lists of spoken
    // texts and opened URLs.
    void SetUp() override {
        m_clock.install();
        Announcer::shared().clearRecent();
        // While recording, the links that cards open can be read back through recordedUrls().
        Workspace::shared().setRecording(true);
        Workspace::shared().clearRecorded();
    }
    void TearDown() override {
        Workspace::shared().clearRecorded();
        // Runs the events still queued while m_clock exists; as a member, it is destroyed only
        // after TearDown.
        QApplication::processEvents();
    }
    // The defaults describe a card in a queue column named To Do. The column's name and type are
    // separate inputs: the name fills "in column ...", while the type picks the closing words,
    // such as "to do" for Queue.
    QString label(const WorkItem& task, bool showProjectInfo = true, const QString& column = QStringLiteral("To Do"),
                  const QString& type = QStringLiteral("Queue")) const {
        const TaskHelper helper(std::make_shared<UserDefaultsDateSettings>());
        return CardAccessibility::label(task, column, type, now(), helper, showProjectInfo);
    }

    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
};

}  // namespace

// The expected strings fix the order of the phrases: name, completed or blocked or flagged state,
// due state, project, tag, age or lead time, column name, column status. A phrase that does not
// apply is left out together with its comma.
TEST_F(CardAccessibilityTest, ComposedLabelOfEachCardState) {
    struct Case {
        const char* name;
        // A function, so that each row can call setters on a task of its own, built only when the
        // loop reaches that row.
        std::function<WorkItemPtr()> make;
        bool showProjectInfo;
        QString columnType;
        QString columnName;
        QString expected;
    };
    const QString todo = QStringLiteral("Queue");
    const Case cases[] = {
        {"bare open task", [] { return base("b", "Bare"); }, true, todo, "To Do",
         "Bare, age 2 hours, in column To Do, to do"},
        {"complete with lead time",
         [] {
             auto t = base("c", "Done one");
             // Created 50 hours ago and completed 2 hours ago, which leaves a lead time of 48
             // hours, spoken as "2 days". The lead time takes the place of the age.
             t->setCreationDate(hoursAgo(50));
             t->setIsComplete(true);
             t->setCompletionDate(hoursAgo(2));
             return t;
         },
         true, "Completed", "Done", "Done one, completed, completed in 2 days, in column Done, completed"},
        {"complete without lead time speaks its age",
         [] {
             auto t = base("c2", "No date");
             // Without a completion date there is no lead time to work out, so the label falls
             // back to the age.
             t->setIsComplete(true);
             return t;
         },
         true, "Completed", "Done", "No date, completed, age 2 hours, in column Done, completed"},
        // A task reopened elsewhere stays in the completed column; it is not
        // spoken as completed there.
        {"open task in a completed column", [] { return base("o", "Reopened"); }, true, "Completed", "Done",
         "Reopened, age 2 hours, in column Done, not completed"},
        {"completed task in a queue column", [] {
             auto t = base("q", "Done early");
             // The first "completed" comes from the task and the closing "to do" from the column
             // type, so the two may differ in one label.
             t->setIsComplete(true);
             return t;
         },
         true, todo, "To Do", "Done early, completed, age 2 hours, in column To Do, to do"},
        {"blocked with a reason",
         [] {
             auto t = base("k", "Blocked");
             t->setIsBlocked(true);
             t->setBlockReason(QStringLiteral("waiting on Sam"));
             return t;
         },
         true, todo, "To Do", "Blocked, blocked: waiting on Sam, age 2 hours, in column To Do, to do"},
        {"blocked without a reason",
         [] {
             auto t = base("k2", "Blocked");
             // With no reason ever set, the word stands alone, without a colon. The next case
             // differs only in setting an empty one.
             t->setIsBlocked(true);
             return t;
         },
         true, todo, "To Do", "Blocked, blocked, age 2 hours, in column To Do, to do"},
        {"blocked with an empty reason",
         [] {
             auto t = base("k3", "Blocked");
             t->setIsBlocked(true);
             // A reason that was set counts as present even when it is empty, so the colon and its
             // space stay: "blocked: " followed by the comma.
             t->setBlockReason(QString());
             return t;
         },
         true, todo, "To Do", "Blocked, blocked: , age 2 hours, in column To Do, to do"},
        {"flagged and overdue",
         [] {
             auto t = base("f", "Late");
             t->setIsFlagged(true);
             // A due time one hour in the past gives "overdue" in place of a date, and the flag is
             // spoken before it.
             t->setDueDate(hoursAgo(1));
             return t;
         },
         true, "Active", "Doing", "Late, flagged, overdue, age 2 hours, in column Doing, in progress"},
        {"due soon (later today)",
         [] {
             auto t = base("s", "Soon");
             // One hour ahead is near enough for "due soon", which also replaces the date.
             t->setDueDate(now().addSecs(3600));
             return t;
         },
         true, todo, "To Do", "Soon, due soon, age 2 hours, in column To Do, to do"},
        // The day told is the user's own: a due time at either end of a day
        // in the local zone is that day, whatever the date in UTC.
        {"due on a later day, early",
         [] {
             auto t = base("d", "Later");
             // In a zone one hour ahead of UTC, 00:30 on March 22 is 23:30 on March 21 in UTC, so
             // a label built from the UTC date would name the day before.
             t->setDueDate(QDateTime(QDate(2025, 3, 22), QTime(0, 30), Qt::LocalTime));
             return t;
         },
         true, todo, "To Do", "Later, due Mar 22, 2025, age 2 hours, in column To Do, to do"},
        {"due on a later day, late",
         [] {
             auto t = base("d", "Later");
             // The opposite end: one hour behind UTC, 23:30 on March 22 is already 00:30 on March
             // 23 in UTC.
             t->setDueDate(QDateTime(QDate(2025, 3, 22), QTime(23, 30), Qt::LocalTime));
             return t;
         },
         true, todo, "To Do", "Later, due Mar 22, 2025, age 2 hours, in column To Do, to do"},
        {"project and tag",
         [] {
             auto t = base("p", "Chips");
             withProjectAndTag(*t, "Home", "Errands");
             // 3.1 days are 3 days and 2.4 hours. The hours are cut to 2 and the remaining 24
             // minutes are not spoken, as an age has at most two units here.
             t->setCreationDate(daysAgo(3.1));
             return t;
         },
         true, todo, "To Do", "Chips, project Home, tag Errands, age 3 days and 2 hours, in column To Do, to do"},
        {"project hidden by the preference",
         [] {
             auto t = base("p2", "Chips");
             // The task still has its project; only showProjectInfo being false keeps it out of
             // the label. The tag does not depend on that preference.
             withProjectAndTag(*t, "Home", "Errands");
             return t;
         },
         false, todo, "To Do", "Chips, tag Errands, age 2 hours, in column To Do, to do"},
    };
    for (const Case& c : cases) {
        // The trace puts the case name into a failure message, and EXPECT_EQ lets the remaining
        // cases run after a mismatch.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(label(*c.make(), c.showProjectInfo, c.columnName, c.columnType), c.expected);
    }
}

// The text starts with the largest whole unit and adds the next smaller one when enough is left:
// 3661 seconds are 1 hour and 1 minute. Seconds are dropped from a minute up, so 61 gives "1
// minute". After a day, a single extra hour is not spoken (90000) but two are (93600). Negative
// input counts as zero.
TEST_F(CardAccessibilityTest, DurationTexts) {
    const std::pair<double, const char*> cases[] = {
        {1, "1 second"},          {59, "59 seconds"},         {61, "1 minute"},
        {3600, "1 hour"},         {3661, "1 hour and 1 minute"}, {7320, "2 hours and 2 minutes"},
        {86400, "1 day"},         {90000, "1 day"},           {93600, "1 day and 2 hours"},
        {180000, "2 days and 2 hours"}, {0, "0 seconds"}, {-2, "0 seconds"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CardAccessibility::formatTimeInterval(seconds), QString::fromUtf8(text)) << seconds;
}

TEST_F(CardAccessibilityTest, EveryCardOfAViewIsOneAccessibleChildWithItsLabel) {
    QStandardItemModel model;
    auto flagged = base(QStringLiteral("f"), QStringLiteral("Flagged one"));
    flagged->setIsFlagged(true);
    const QList<WorkItemPtr> tasks{base(QStringLiteral("a"), QStringLiteral("First card")), flagged,
                                   omni(QStringLiteral("of-9"), QStringLiteral("From OmniFocus"))};
    // The last argument sets the selected role, so only the flagged card, row 1, starts out
    // selected.
    for (const WorkItemPtr& t : tasks)
        appendCard(model, t, t == flagged);
    // Model and delegate are declared before the view and so outlive it. A QListView does not take
    // ownership of either, and would otherwise hold dangling pointers while it is destroyed.
    TaskCardDelegate delegate;
    QListView view;
    CardAccessibility::enable(&view);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(360, 600);
    view.show();
    // Lets the shown view handle its pending show and layout events before the row rectangles are
    // read below.
    QApplication::processEvents();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    // Fatal on purpose: the loop and the later checks use children 0 to 2 by position.
    ASSERT_EQ(list->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* card = list->child(i);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->role(), QAccessible::ListItem);
        // The comma after the name makes this a check of the whole name, not just of a prefix of a
        // longer one.
        EXPECT_TRUE(card->text(QAccessible::Name).startsWith(tasks[i]->name() + QStringLiteral(", ")));
        EXPECT_TRUE(card->text(QAccessible::Name).endsWith(QStringLiteral("in column To Do, to do")));
        EXPECT_EQ(card->text(QAccessible::Description), CardAccessibility::hint());
        EXPECT_FALSE(CardAccessibility::hint().isEmpty());
        // The selected state follows the model's role; nothing is selected through the view
        // itself.
        EXPECT_EQ(card->state().selected, i == 1);
        // Child, index and parent must agree, because a screen reader walks the tree in both
        // directions.
        EXPECT_EQ(list->indexOfChild(card), i);
        EXPECT_EQ(card->parent(), list);
        // The card's rectangle is the painted card's, inside its row.
        const QRect row = view.visualRect(model.index(i, 0));
        // Accessible rectangles are in screen coordinates, while cardRect() works in those of the
        // viewport. Only the corner needs mapping; the size stays the same.
        EXPECT_EQ(card->rect(), QRect(view.viewport()->mapToGlobal(delegate.cardRect(row).topLeft()),
                                      delegate.cardRect(row).size()));
        // Compares pointers, so a hit test has to answer the same interface object for a row as
        // child() does.
        EXPECT_EQ(list->childAt(card->rect().center().x(), card->rect().center().y()), card);
    }
    EXPECT_TRUE(list->child(1)->text(QAccessible::Name).contains(QStringLiteral("flagged")));

    // The default action opens the OmniFocus task and says so; a task
    // without any link does nothing.
    auto* press = list->child(2)->actionInterface();
    ASSERT_TRUE(press);
    // The order counts in this comparison: the press action comes first, then the one that speaks
    // the source.
    EXPECT_EQ(press->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), CardAccessibility::sourceActionName()}));
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{QUrl(QStringLiteral("omnifocus:///task/of-9"))});
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("Opening task in OmniFocus")});
    // The first card has no link, so the recorded list must stay at the one URL opened before.
    list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Workspace::shared().recordedUrls().size(), 1);
    // The source, spoken on request.
    Announcer::shared().clearRecent();
    press->doAction(CardAccessibility::sourceActionName());
    EXPECT_EQ(Announcer::shared().recentTexts(),
              QStringList{QStringLiteral("OmniFocus Task. This task is managed by OmniFocus")});

    // Rows that come and go are followed: a new card is a new child.
    appendCard(model, base(QStringLiteral("n"), QStringLiteral("Newcomer")));
    // Clears the role on the card that was selected. No events are processed between these model
    // changes and the checks, so the children must follow the model at once.
    model.setData(model.index(1, 0), false, CardRoles::selected);
    ASSERT_EQ(list->childCount(), 4);
    EXPECT_TRUE(list->child(3)->text(QAccessible::Name).startsWith(QStringLiteral("Newcomer, ")));
    EXPECT_FALSE(list->child(1)->state().selected);
    // Removing the first row moves the others up: the flagged card goes from child 1 to child 0,
    // and four children become three.
    model.removeRow(0);
    ASSERT_EQ(list->childCount(), 3);
    EXPECT_TRUE(list->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("Flagged one, ")));

}

// performDefaultAction() answers whether it opened something. The plain task answers false and
// must leave no trace, which the one-entry lists of URLs and texts confirm after both calls.
TEST_F(CardAccessibilityTest, DefaultActionFallsBackToTheTasksOwnLink) {
    auto omniTask = omni(QStringLiteral("a b"), QStringLiteral("Spaced id"));
    auto reminderTask = reminder(QStringLiteral("r-1"), QStringLiteral("Reminder"));
    auto plainTask = plain(QStringLiteral("plaintext-1"), QStringLiteral("Plain"));
    EXPECT_TRUE(CardAccessibility::performDefaultAction(*reminderTask));
    EXPECT_FALSE(CardAccessibility::performDefaultAction(*plainTask));
    EXPECT_EQ(Workspace::shared().recordedUrls(), QList<QUrl>{*reminderTask->appSpecificLink()});
    // A task from a source other than OmniFocus gets this general wording instead of the
    // application's name.
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("Opening task in source application")});
    // The space in this task's id must not keep its link from being opened.
    EXPECT_TRUE(CardAccessibility::performDefaultAction(*omniTask));
    EXPECT_EQ(Workspace::shared().recordedUrls().size(), 2);
}

// When tasks are selected, the count picks singular or plural. When they are deselected, a count
// of 0 is what turns the text into "All tasks deselected".
TEST_F(CardAccessibilityTest, SelectionAnnouncementsWithTheirPriorityAndDelayedAnnouncements) {
    struct Case {
        bool selected;
        int count;
        const char* text;
    };
    const Case cases[] = {
        {true, 1, "Task selected"},
        {true, 2, "2 tasks selected"},
        {true, 12, "12 tasks selected"},
        {false, 1, "Task deselected"},
        {false, 0, "All tasks deselected"},
    };
    // All cases are announced before any is checked, so the history must keep each one, in order,
    // without merging or replacing earlier texts.
    for (const Case& c : cases)
        CardAccessibility::announceSelectionChange(c.selected, c.count);
    const auto said = Announcer::shared().recent();
    // Fatal, because the loop below uses the history's index to read cases[].
    ASSERT_EQ(said.size(), int(std::size(cases)));
    for (int i = 0; i < said.size(); ++i) {
        EXPECT_EQ(said[i].text, QString::fromUtf8(cases[i].text));
        EXPECT_EQ(said[i].priority, Announcer::Priority::High);
    }

    Announcer::shared().clearRecent();
    CardAccessibility::announce(QStringLiteral("now"), 0);
    // The delay is in seconds while the clock advances in milliseconds: 0.5 is due at 500, so
    // nothing is spoken at 499 and the one further millisecond releases it. A delay of 0 speaks at
    // once.
    CardAccessibility::announce(QStringLiteral("later"), 0.5);
    EXPECT_EQ(Announcer::shared().recentTexts(), QStringList{QStringLiteral("now")});
    m_clock.advance(499);
    EXPECT_EQ(Announcer::shared().recentTexts().size(), 1);
    m_clock.advance(1);
    EXPECT_EQ(Announcer::shared().recentTexts(), (QStringList{QStringLiteral("now"), QStringLiteral("later")}));
}
