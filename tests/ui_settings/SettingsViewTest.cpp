#include "SettingsTestSupport.h"
#include "core/services/Preferences.h"
#include "ui/editors/ColumnSettingsPaneView.h"
#include "ui/editors/SwimlanesSettingsPaneView.h"

#include "core/board/BoardState.h"
#include "ui/app/SettingsWindow.h"
#include "ui/settings/SettingsView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

class SettingsViewTest : public SettingsTest {
protected:
    std::unique_ptr<SettingsView> openView(BoardState* board = nullptr) {
        auto view = std::make_unique<SettingsView>(board);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    static QString shown(SettingsView& view) { return view.currentPaneWidget()->objectName(); }
    static void runAction(QWidget* widget, const QString& name) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(iface);
        ASSERT_TRUE(iface->actionInterface());
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(name)) << name.toStdString();
        iface->actionInterface()->doAction(name);
    }
};

TEST_F(SettingsViewTest, ANewWindowShowsGeneralWithTheRowsInTableOrder) {
    auto view = openView();
    EXPECT_EQ(view->selectedPane(), QStringLiteral("general"));
    EXPECT_EQ(shown(*view), QStringLiteral("GeneralSettingsPaneView"));
    EXPECT_EQ(view->currentPaneWidget()->accessibleName(), QStringLiteral("General settings tab"));
    const QStringList names{"General", "Columns", "Swimlanes", "Task Managers", "WIP Gauge", "Logging"};
    ASSERT_EQ(view->sidebar()->count(), 6);
    for (int i = 0; i < 6; ++i) {
        QListWidgetItem* row = view->sidebar()->item(i);
        EXPECT_EQ(row->text(), names[i]);
        EXPECT_EQ(row->data(Qt::AccessibleTextRole).toString(), names[i] + QStringLiteral(" category"));
        EXPECT_EQ(row->data(Qt::AccessibleDescriptionRole).toString(), i == 0 ? QStringLiteral("selected") : QString());
        EXPECT_EQ(row->isSelected(), i == 0);
    }
    // Showing the window writes nothing.
    EXPECT_TRUE(UserDefaults::standard().keys().isEmpty()) << UserDefaults::standard().keys().join(",").toStdString();
}

TEST_F(SettingsViewTest, PendingPaneIsOneShotAndOnlyAValidIdIsTaken) {
    MessageCapture::expectInTest(QStringLiteral("Failed to create AppleScript for permission check"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"pendingSettingsTab\" holds"));
    struct Case {
        QVariant stored;
        QString expectedPane;
        bool keyRemains;
    };
    const QList<Case> cases{
        {QStringLiteral("taskmanager"), QStringLiteral("TaskManagerSettingsPaneView"), false},
        {QStringLiteral("columns"), QStringLiteral("ColumnSettingsPaneView"), false},
        {QStringLiteral("swimlanes"), QStringLiteral("SwimlanesSettingsPaneView"), false},
        {QStringLiteral("logging"), QStringLiteral("LoggingSettingsPaneView"), false},
        {QStringLiteral("bogus"), QStringLiteral("GeneralSettingsPaneView"), true},
        {QStringLiteral("Logging"), QStringLiteral("GeneralSettingsPaneView"), true},
        {QVariant::fromValue(qint64(3)), QStringLiteral("GeneralSettingsPaneView"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        UserDefaults::standard().setValue(Preferences::pendingSettingsTab.name(), c.stored);
        auto view = openView();
        EXPECT_EQ(shown(*view), c.expectedPane);
        EXPECT_EQ(UserDefaults::standard().contains(Preferences::pendingSettingsTab.name()), c.keyRemains);
        UserDefaults::standard().removeObject(Preferences::pendingSettingsTab.name());
    }
}

TEST_F(SettingsViewTest, TheScreenReaderMeetsTheSettingsWindowAsAWindowNamedByItsTitle) {
    SettingsWindow window;
    window.show();
    QCoreApplication::processEvents();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&window);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Window);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_GT(element->childCount(), 0);
}

TEST_F(SettingsViewTest, APendingPaneWrittenWhileShownActsTheNextTimeTheWindowComesOnScreen) {
    SettingsWindow window;
    window.show();
    QCoreApplication::processEvents();
    auto* view = window.findChild<SettingsView*>();
    ASSERT_TRUE(view);
    UserDefaults::standard().setString(Preferences::pendingSettingsTab.name(), QStringLiteral("logging"));
    EXPECT_EQ(view->selectedPane(), QStringLiteral("general"));
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->selectedPane(), QStringLiteral("logging"));
    EXPECT_FALSE(UserDefaults::standard().contains(Preferences::pendingSettingsTab.name()));
}

TEST_F(SettingsViewTest, NextAndPreviousWrapAndAnnounceThroughBothActionSets) {
    auto view = openView();
    view->setSelectedPane(QStringLiteral("logging"));
    runAction(view.get(), QStringLiteral("Next Category"));
    EXPECT_EQ(view->selectedPane(), QStringLiteral("general"));
    EXPECT_EQ(spoken().last(), QStringLiteral("Now viewing General settings"));
    runAction(view->sidebarContainer(), QStringLiteral("Previous Item"));
    EXPECT_EQ(view->selectedPane(), QStringLiteral("logging"));
    EXPECT_EQ(spoken().last(), QStringLiteral("Now viewing Logging settings"));
    runAction(view.get(), QStringLiteral("Previous Category"));
    runAction(view->sidebarContainer(), QStringLiteral("Next Item"));
    runAction(view->sidebarContainer(), QStringLiteral("Next Item"));
    EXPECT_EQ(view->selectedPane(), QStringLiteral("general"));
    EXPECT_EQ(spoken().last(), QStringLiteral("Now viewing General settings"));
    // A click on a row selects without an announcement.
    Announcer::shared().clearRecent();
    QListWidget* list = view->sidebar();
    const QRect wip = list->visualItemRect(list->item(4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, wip.center());
    EXPECT_EQ(view->selectedPane(), QStringLiteral("wipgauge"));
    EXPECT_EQ(shown(*view), QStringLiteral("WIPGaugePreferencesView"));
    EXPECT_EQ(list->item(4)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("selected"));
    EXPECT_EQ(list->item(0)->data(Qt::AccessibleDescriptionRole).toString(), QString());
    EXPECT_TRUE(spoken().isEmpty());
}

TEST_F(SettingsViewTest, AClearedSelectionShowsThePlaceholderAndStopsNextAndPrevious) {
    auto view = openView();
    QListWidget* list = view->sidebar();
    // Ctrl-click on the selected row clears the list's selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(view->selectedPane(), std::nullopt);
    auto* placeholder = qobject_cast<QLabel*>(view->currentPaneWidget());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), QStringLiteral("Select a category"));
    runAction(view.get(), QStringLiteral("Next Category"));
    runAction(view->sidebarContainer(), QStringLiteral("Previous Item"));
    EXPECT_EQ(view->selectedPane(), std::nullopt);
    EXPECT_TRUE(spoken().isEmpty());
}

TEST_F(SettingsViewTest, MinimumSizesHold) {
    SettingsWindow window;
    window.show();
    window.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), 800);
    EXPECT_GE(window.height(), 800);
    QWidget* detail = window.findChild<QWidget*>(QStringLiteral("settingsDetail"));
    ASSERT_TRUE(detail);
    EXPECT_GE(detail->width(), 400);
    EXPECT_GE(detail->height(), 300);
}

TEST_F(SettingsViewTest, TheBoardPanesUseTheGivenBoardOrALateOwnOneWithEditingOff) {
    BoardState main;
    auto withBoard = openView(&main);
    EXPECT_EQ(withBoard->boardForPanes(), &main);
    EXPECT_TRUE(withBoard->editingEnabled());
    EXPECT_FALSE(withBoard->hasLocalBoard());
    withBoard->setSelectedPane(QStringLiteral("columns"));
    auto* columnsPane = qobject_cast<ColumnSettingsPaneView*>(withBoard->currentPaneWidget());
    ASSERT_TRUE(columnsPane);
    EXPECT_TRUE(columnsPane->editingEnabled());

    auto alone = openView();
    // No board of its own until a board pane asks for one.
    EXPECT_FALSE(alone->hasLocalBoard());
    alone->setSelectedPane(QStringLiteral("swimlanes"));
    auto* lanesPane = qobject_cast<SwimlanesSettingsPaneView*>(alone->currentPaneWidget());
    ASSERT_TRUE(lanesPane);
    EXPECT_FALSE(lanesPane->editingEnabled());
    BoardState* own = alone->boardForPanes();
    ASSERT_TRUE(own);
    EXPECT_NE(own, &main);
    EXPECT_FALSE(alone->editingEnabled());
    EXPECT_FALSE(own->holdsUserTasks());
    EXPECT_EQ(alone->boardForPanes(), own);
}

}  // namespace

#include "core/app/BrevantApp.h"
#include "core/sources/TaskRepository.h"
#include "ui/app/AppScenes.h"
#include "ui/settings/AppSettingsView.h"

namespace {

// The application's own settings window works on the main window's board.
TEST_F(SettingsViewTest, TheApplicationsSettingsWindowMirrorsTheMainBoard) {
    TaskRepository repository;
    auto app = std::make_unique<BrevantApp>(&repository);
    {
        AppScenes scenes(*app, repository);
        scenes.showSettings();
        QCoreApplication::processEvents();
        auto* root = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = top->findChild<AppSettingsView*>()) return found;
            return static_cast<AppSettingsView*>(nullptr);
        }();
        ASSERT_TRUE(root);
        EXPECT_EQ(root->settingsView()->boardForPanes(), &app->board());
        EXPECT_TRUE(root->settingsView()->editingEnabled());
        EXPECT_FALSE(root->settingsView()->hasLocalBoard());
    }
    settle();
    m_clock->runAll();
    app.reset();
    settle();
}

}  // namespace

#include "ui/settings/SettingsStyle.h"

namespace {

// A theme change while the window is open recolours the receding texts.
TEST_F(SettingsViewTest, RecedingTextsFollowAPaletteChange) {
    const QPalette original = QApplication::palette();
    auto view = openView();
    QLabel* subtitle = nullptr;
    for (QLabel* label : view->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Configure how completed tasks are retrieved and displayed")) subtitle = label;
    ASSERT_TRUE(subtitle);
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), SettingsStyle::secondaryText(dark));
    EXPECT_GT(subtitle->palette().color(QPalette::WindowText).lightness(), 128);
    QApplication::setPalette(original);
}

}  // namespace

#include "ui/app/SettingsWindow.h"
#include "ui/menus/AppMenus.h"
#include "support/MessageCapture.h"

#include <QAction>
#include <QTest>

namespace {

// The settings window the main window's "Settings…" opens closes with Escape
// and with Ctrl+W, wherever in it the keyboard is, and opens again.
TEST_F(SettingsViewTest, TheSettingsWindowClosesWithEscapeAndCtrlW) {
    TaskRepository repository;
    auto app = std::make_unique<BrevantApp>(&repository);
    {
        AppScenes scenes(*app, repository);
        QAction* open = AppMenus::actionNamed(scenes.mainWindow()->menus()->applicationMenu(), QStringLiteral("Settings\u2026"));
        ASSERT_TRUE(open);
        const auto settingsWindow = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<SettingsWindow*>(top)) return found;
            return static_cast<SettingsWindow*>(nullptr);
        };
        for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
            open->trigger();
            QCoreApplication::processEvents();
            SettingsWindow* shown = settingsWindow();
            ASSERT_TRUE(shown && shown->isVisible());
            QApplication::setActiveWindow(shown);
            ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
            // The keyboard in the pane list, as after a click on a pane.
            QWidget* inside = shown->focusWidget() ? shown->focusWidget() : shown->findChild<QWidget*>();
            ASSERT_TRUE(inside);
            inside->setFocus();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown, keys.key(),
                            keys.keyboardModifiers());
            QCoreApplication::processEvents();
            EXPECT_FALSE(shown->isVisible()) << QKeySequence(keys).toString().toStdString() << " did not close it";
        }
    }
    settle();
    m_clock->runAll();
    app.reset();
    settle();
}

}  // namespace
