/*
 * Builds a real main window for the tests and looks at its menus from outside: titles in order,
 * shortcuts, enabled items, and what a triggered item leaves behind, be it a notification, a
 * recorded web address or a changed preference. What several menus hold depends on the view mode,
 * so the tests set the mode first and then look items up by title. Preferences, the notification
 * centre and the workspace are shared objects, so what one step writes still holds for later steps
 * of the same test.
 */
#include "app/ShellTestSupport.h"

#include "core/app/BrevantApp.h"
#include "core/app/TaskListViewModel.h"
#include "core/model/EisenhowerPriority.h"
#include "core/services/NotificationNames.h"
#include "core/updates/UpdateService.h"
#include "platform/ShortcutTable.h"
#include "ui/app/MainWindow.h"
#include "ui/menus/AppMenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
// Declines the automatic update check, so code that asks the shared service before checking starts
// none while a window is built or shown here.
class Quiet : public UpdateService {
public:
    bool shouldCheckAutomatically() const override { return false; }
};

class MenusTest : public ShellTest {
protected:
    // Order matters: the quiet service is installed before the application and the window exist,
    // so they meet it from their construction on. The application is given a pointer to the
    // repository, and the window gets references to both, so each is built after what it refers
    // to.
    void SetUp() override {
        ShellTest::SetUp();
        UpdateService::setShared(&updates);
        repository = std::make_unique<TaskRepository>();
        app = std::make_unique<BrevantApp>(repository.get());
        window = std::make_unique<MainWindow>(*app, *repository);
        menus = window->menus();
    }
    // Takes things down in reverse: the window, then the application, then the repository they
    // refer to. The shared pointer is cleared last because it points at a member that dies with
    // the fixture.
    void TearDown() override {
        window.reset();
        app.reset();
        repository.reset();
        UpdateService::setShared(nullptr);
        ShellTest::TearDown();
    }
    // Titles of a menu's items, separators as "-".
    static QStringList titles(QMenu* menu) {
        QStringList out;
        // QMenu::actions() also returns hidden and disabled actions, so the lists compared below
        // cover items a user might not see. Keeping separators in place makes a missing or doubled
        // one fail too.
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // The tests read the menus straight after this without running the event loop, so the menus
    // have to be refilled before the switch returns.
    void mode(ViewMode m) { app->taskListViewModel().switchToViewMode(m); }
    // Decoded as UTF-8 because some titles hold a character outside ASCII, such as the ellipsis in
    // the Find item.
    QAction* item(QMenu* menu, const char* title) { return AppMenus::actionNamed(menu, QString::fromUtf8(title)); }
    // The notifications one trigger posts, with their objects.
    QList<Notification> trigger(QAction* action) {
        // Declared before scope and so destroyed after it: the observers registered under scope
        // write into this list by reference.
        QList<Notification> seen;
        QObject scope;
        // Notifications are found by name, so one whose name is in neither list goes unseen here.
        // An empty result means that no listed notification was posted.
        for (const QString& name : NotificationNames::commandAndEventNames() + NotificationNames::plainTextNames())
            NotificationCenter::defaultCenter().addObserver(name, &scope, [&](const Notification& n) { seen.append(n); });
        // The list is returned right after this call, with no event loop run in between, so just
        // what is posted during the trigger itself is counted.
        action->trigger();
        return seen;
    }

    Quiet updates;
    // The members stand in order of dependence, so their automatic destruction, which runs
    // backwards, would also take the window first and the repository last.
    std::unique_ptr<TaskRepository> repository;
    std::unique_ptr<BrevantApp> app;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window, not owned: it must not be used once the window is reset.
    AppMenus* menus = nullptr;
};
}  // namespace

// Sets no mode, so these three menus are checked as they stand in a newly built window.
TEST_F(MenusTest, FixedMenus) {
    EXPECT_EQ(titles(menus->applicationMenu()),
              (QStringList{"About Brevant", "-", "Check for Updates\u2026", "-", "Settings\u2026", "-", "Quit Brevant"}));
    EXPECT_EQ(titles(menus->fileMenu()), (QStringList{"Quick Add Task", "-", "Refresh Tasks"}));
    EXPECT_EQ(titles(menus->helpMenu()),
              (QStringList{"Brevant Help", "-", "Release Notes", "-", "Send Feedback", "Buy Me a Coffee"}));
    EXPECT_EQ(item(menus->fileMenu(), "Quick Add Task")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(item(menus->fileMenu(), "Refresh Tasks")->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(item(menus->applicationMenu(), "Quit Brevant")->shortcut(), QKeySequence("Ctrl+Q"));
    // value(0) gives a default notification when nothing was posted, so a silent item fails on its
    // name instead of reading past the end of the list.
    EXPECT_EQ(trigger(item(menus->fileMenu(), "Refresh Tasks")).value(0).name, "RefreshTasksRequested");
    EXPECT_EQ(trigger(item(menus->fileMenu(), "Quick Add Task")).value(0).name, "ShowQuickTaskEntry");
    // These two items open pages. The workspace records the addresses, and comparing the whole
    // list also fixes their order and shows that the triggers above opened nothing.
    item(menus->helpMenu(), "Brevant Help")->trigger();
    item(menus->helpMenu(), "Release Notes")->trigger();
    EXPECT_EQ(Workspace::shared().recordedUrls(),
              (QList<QUrl>{QUrl("https://brevant.example/support/"), QUrl("https://brevant.example/changelog/")}));
}

TEST_F(MenusTest, ItemsPerModeWithKeysAndEnabledRules) {
    // The start of the View menu in all four modes. In prioritize and analyze it is the whole
    // menu, closing separator included.
    const QStringList switching{"Switch to Visualize View", "Switch to Prioritize View", "Switch to Analyze View",
                                "Switch to Optimize View", "-"};
    mode(ViewMode::visualize);
    EXPECT_EQ(titles(menus->editMenu()), (QStringList{"Import Tasks from Text", "Export Tasks as Text", "-",
                                                      "Quick Export Plain Text Tasks", "Quick Export Visible Tasks"}));
    // A menu's own action is its entry in the menu bar, so its visibility tells whether the menu
    // is offered at all.
    EXPECT_TRUE(menus->editMenu()->menuAction()->isVisible());
    EXPECT_TRUE(item(menus->findMenu(), "Find\u2026")->isEnabled());
    EXPECT_EQ(titles(menus->viewMenu()),
              switching + (QStringList{"Toggle Project Display", "-", "Toggle Task Blocked Status", "Toggle Task Flag Status",
                                      "Toggle Task Focus Mode", "-", "Show Filter Sidebar", "Clear Tag Filters",
                                      "Toggle Flagged Filter", "-", "Zoom In", "Zoom Out", "Reset Zoom", "-",
                                      "Toggle Swimlane 1", "Toggle Swimlane 2", "Toggle Swimlane 3",
                                      "Toggle Swimlane 4", "Toggle Swimlane 5", "-", "Manage Columns\u2026",
                                      "Manage Swimlanes\u2026"}));
    EXPECT_EQ(titles(menus->organizeMenu()),
              (QStringList{"Move Task Up", "Move Task Down", "-", "Move Task to Next Column",
                           "Move Task to Previous Column", "-", "Move Task to Previous Swimlane",
                           "Move Task to Next Swimlane", "-", "Move Task to Next Column (Space)",
                           "Move Task to Done Column (Ctrl+Shift+Return)"}));
    // Keys from the shortcut table.
    struct Key {
        QMenu* menu;
        const char* title;
        const char* keys;
    };
    // QKeySequence reads modifiers in whatever order they are written, so "Shift+Ctrl+Return"
    // equals the "Ctrl+Shift+Return" named in that item's title.
    const Key keys[] = {
        {menus->viewMenu(), "Switch to Prioritize View", "Alt+2"},
        {menus->viewMenu(), "Toggle Swimlane 5", "Ctrl+5"},
        {menus->viewMenu(), "Toggle Task Focus Mode", "Alt+Ctrl+F"},
        {menus->viewMenu(), "Zoom Out", "Ctrl+-"},
        {menus->organizeMenu(), "Move Task Up", "Meta+Ctrl+Up"},
        {menus->organizeMenu(), "Move Task to Next Swimlane", "Alt+Shift+Down"},
        {menus->organizeMenu(), "Move Task to Done Column (Ctrl+Shift+Return)", "Shift+Ctrl+Return"},
        {menus->editMenu(), "Quick Export Visible Tasks", "Shift+Alt+Ctrl+C"},
    };
    for (const Key& k : keys)
        EXPECT_EQ(item(k.menu, k.title)->shortcut(), QKeySequence(QString::fromLatin1(k.keys))) << k.title;

    // Plain text off: its two items greyed; the others stay.
    UserDefaults::standard().setBool("isPlainTextEnabled", false);
    UserDefaults::standard().setBool("isRemindersEnabled", true);
    window->show();
    // The test announces the change itself and expects the items to be up to date when post()
    // returns.
    NotificationCenter::defaultCenter().post(NotificationNames::taskSourceConfigurationChanged);
    EXPECT_FALSE(item(menus->editMenu(), "Import Tasks from Text")->isEnabled());
    EXPECT_FALSE(item(menus->editMenu(), "Quick Export Plain Text Tasks")->isEnabled());
    EXPECT_TRUE(item(menus->editMenu(), "Export Tasks as Text")->isEnabled());
    EXPECT_TRUE(item(menus->editMenu(), "Quick Export Visible Tasks")->isEnabled());

    mode(ViewMode::prioritize);
    // With nothing to edit in this mode the Edit menu is emptied, and its entry in the bar must go
    // too. Find is treated differently: its item stays and is greyed.
    EXPECT_TRUE(menus->editMenu()->actions().isEmpty());
    EXPECT_FALSE(menus->editMenu()->menuAction()->isVisible());
    EXPECT_FALSE(item(menus->findMenu(), "Find\u2026")->isEnabled());
    EXPECT_EQ(titles(menus->viewMenu()), switching);
    EXPECT_EQ(titles(menus->organizeMenu()), (QStringList{"Assign to Do Now", "Assign to Schedule", "Assign to Delegate",
                                                          "Assign to Eliminate", "-", "Move to Unsorted"}));
    EXPECT_EQ(item(menus->organizeMenu(), "Assign to Delegate")->shortcut(), QKeySequence("Shift+Ctrl+L"));

    mode(ViewMode::analyze);
    EXPECT_EQ(titles(menus->viewMenu()), switching);
    EXPECT_EQ(titles(menus->organizeMenu()), QStringList{"Refresh Analytics"});

    // The same item ends the View menu and makes up the Organize menu. It has to be one QAction in
    // both: two actions sharing a shortcut are ambiguous to Qt, which then triggers neither.
    mode(ViewMode::optimize);
    EXPECT_EQ(titles(menus->viewMenu()), switching + (QStringList{"Refresh Optimization Data"}));
    EXPECT_EQ(titles(menus->organizeMenu()), QStringList{"Refresh Optimization Data"});
    // One action in both menus: one key press, one post.
    EXPECT_EQ(menus->viewMenu()->actions().last(), menus->organizeMenu()->actions().first());
    EXPECT_EQ(trigger(menus->organizeMenu()->actions().first()).size(), 1);

    // Returning to the first mode shows that the menu is filled afresh: the optimize item no
    // longer leads it.
    mode(ViewMode::visualize);
    EXPECT_EQ(titles(menus->organizeMenu()).first(), "Move Task Up");
}

// Checks the shortcuts from both sides in each mode: no sequence may have two owners, and each
// sequence the table lists for the mode must have at least one. The whole window is searched, not
// just its menus.
TEST_F(MenusTest, NoKeySequenceIsBoundTwiceInTheWindowInAnyMode) {
    window->show();
    for (ViewMode m : allViewModes()) {
        mode(m);
        const auto conflicts = ShortcutTable::findConflicts(window.get());
        for (const auto& c : conflicts)
            ADD_FAILURE() << viewModeTitle(m).toStdString() << ": " << c.sequence.toString().toStdString() << " bound by "
                          << c.owners.join(", ").toStdString();
        // Every command key of the mode is bound somewhere in the window.
        QSet<QKeySequence> bound;
        // A set is enough here, since sequences bound twice were already reported above.
        for (const auto& b : ShortcutTable::bindingsIn(window.get())) bound.insert(b.sequence);
        // The table is asked by mode name. The last branch takes whatever mode the others did not
        // match, so a mode added to allViewModes() needs a branch of its own.
        for (const auto& entry : ShortcutTable::entriesForMode(m == ViewMode::visualize ? "visualize"
                                                               : m == ViewMode::prioritize ? "prioritize"
                                                               : m == ViewMode::analyze ? "analyze"
                                                                                        : "optimize"))
            EXPECT_TRUE(bound.contains(entry.sequence)) << entry.command.toStdString();
    }
}

TEST_F(MenusTest, EachItemPostsItsNotificationWithItsObject) {
    mode(ViewMode::visualize);
    const auto lane = trigger(item(menus->viewMenu(), "Toggle Swimlane 5"));
    // Stops the test if the count is off, because the lines below index the list directly.
    ASSERT_EQ(lane.size(), 1);
    EXPECT_EQ(lane[0].name, "ToggleSwimLaneExpansionRequested");
    // Titles count swimlanes from 1 and the notification counts from 0, so "Toggle Swimlane 5"
    // carries 4.
    EXPECT_EQ(lane[0].object, QVariant(4));
    EXPECT_EQ(trigger(item(menus->viewMenu(), "Toggle Task Flag Status")).value(0).name, "ToggleTaskFlagRequested");
    EXPECT_EQ(trigger(item(menus->findMenu(), "Find\u2026")).value(0).name, "BoardSearchToggled");

    // Absent preferences read true: the item is enabled and posts.
    QAction* done = item(menus->organizeMenu(), "Move Task to Done Column (Ctrl+Shift+Return)");
    EXPECT_TRUE(done->isEnabled());
    EXPECT_EQ(trigger(done).value(0).name, "CmdShiftEnterToCompleteRequested");
    // The item is expected to follow this write at once, with no mode switch and no notification
    // from the test. The item without "(Space)" does the same move but must not depend on this
    // preference.
    UserDefaults::standard().setBool("enableSpaceToMoveNext", false);
    QAction* space = item(menus->organizeMenu(), "Move Task to Next Column (Space)");
    EXPECT_FALSE(space->isEnabled());
    EXPECT_TRUE(item(menus->organizeMenu(), "Move Task to Next Column")->isEnabled());

    // Toggle Project Display: absent reads true, so the first choice hides
    // the chip; the cards follow the preference, so nothing is posted.
    QAction* project = item(menus->viewMenu(), "Toggle Project Display");
    EXPECT_TRUE(trigger(project).isEmpty());
    EXPECT_EQ(UserDefaults::standard().boolValue("showProjectInfo"), false);
    // Starts from the stored false this time, so the toggle goes back to true.
    trigger(project);
    EXPECT_EQ(UserDefaults::standard().boolValue("showProjectInfo"), true);

    mode(ViewMode::prioritize);
    const auto unsorted = trigger(item(menus->organizeMenu(), "Move to Unsorted"));
    ASSERT_EQ(unsorted.size(), 1);
    EXPECT_EQ(unsorted[0].name, "EisenhowerPriorityUpdated");
    const QVariantMap payload = unsorted[0].object.toMap();
    EXPECT_TRUE(payload.contains("priority"));
    // The key is there but its value is invalid, which is how clearing a priority is told. value()
    // alone would also be invalid for a missing key, hence the contains() check before it.
    EXPECT_FALSE(payload.value("priority").isValid());
    const auto doNow = trigger(item(menus->organizeMenu(), "Assign to Do Now"));
    EXPECT_EQ(doNow.value(0).object.toMap().value("priority").value<EisenhowerPriority>(), EisenhowerPriority::doNow);
    // The priority travels in the object; userInfo stays empty.
    EXPECT_TRUE(doNow.value(0).userInfo.isEmpty());

    mode(ViewMode::analyze);
    // The item posts even though its mode is already the current one.
    EXPECT_EQ(trigger(item(menus->viewMenu(), "Switch to Analyze View")).value(0).name, "SwitchToAnalyzeView");
}
