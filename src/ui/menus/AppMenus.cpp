/*
 * Builds the main window's menu bar once and refills the state-dependent menus whenever that state
 * changes. Commands go through one helper that creates the action, looks up its keys by title and
 * wires the click; a second helper wraps it for commands that only post a notification. The
 * constructor fills the fixed menus, runs a first rebuild and connects three change signals to
 * further rebuilds. A rebuild works in a set order, because an action of the View menu can be
 * shown in the Organize menu too.
 */
#include "ui/menus/AppMenus.h"

#include "core/app/AppLinks.h"
#include "core/app/BrevantApp.h"
#include "core/app/TaskListViewModel.h"
#include "core/model/EisenhowerPriority.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "platform/NotificationCenter.h"
#include "platform/ShortcutTable.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {
void post(const QString& name, const QVariant& object = {}) { NotificationCenter::defaultCenter().post(name, object); }
}  // namespace

// The window is the QObject parent, so this object goes with it, and both references must stay
// valid that long. The top-level menus are created once; rebuilds change their contents, so the
// pointers handed out by the accessors stay good.
AppMenus::AppMenus(QMainWindow& window, BrevantApp& app, Actions actions)
    : QObject(&window), m_window(window), m_appObject(app), m_actions(std::move(actions)) {
    QMenuBar* bar = window.menuBar();
    m_app = bar->addMenu(QStringLiteral("&Brevant"));
    m_file = bar->addMenu(QStringLiteral("&File"));
    m_edit = bar->addMenu(QStringLiteral("&Edit"));
    m_find = bar->addMenu(QStringLiteral("Fi&nd"));
    m_view = bar->addMenu(QStringLiteral("&View"));
    m_organize = bar->addMenu(QStringLiteral("&Organize"));
    m_help = bar->addMenu(QStringLiteral("&Help"));
    // Object names come from the titles without the mnemonic mark: "Fi&nd" gives "FindMenu".
    for (QMenu* menu : {m_app, m_file, m_edit, m_find, m_view, m_organize, m_help})
        menu->setObjectName(menu->title().remove(QLatin1Char('&')) + QStringLiteral("Menu"));
    // Called once: rebuild() does not clear these menus, so a second call would double their
    // items.
    buildFixedMenus();
    rebuild();
    // Each signal stands for a value read while building: the mode, the plain-text setting, the
    // two keyboard preferences. Another value read at build time would need a signal here too.
    connect(&app.taskListViewModel(), &TaskListViewModel::currentViewModeChanged, this, &AppMenus::rebuild);
    connect(&app, &BrevantApp::taskSourceConfigurationChanged, this, &AppMenus::rebuild);
    connect(&app, &BrevantApp::keyboardPreferencesChanged, this, &AppMenus::rebuild);
}

// The comparison takes in the whole text, including any key names in the title, so callers must
// pass the exact string the action was created with.
QAction* AppMenus::actionNamed(QMenu* menu, const QString& title) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

// The title is the visible text, the object name and the lookup key for the shortcut table, so
// renaming a command only here can lose its keys. The action is a child of its menu, so
// QMenu::clear() deletes it unless another widget shows it too.
QAction* AppMenus::addCommand(QMenu* menu, const QString& title, std::function<void()> run, bool enabled) {
    auto* action = new QAction(title, menu);
    action->setObjectName(title);
    const QKeySequence keys = ShortcutTable::sequenceFor(title);
    if (!keys.isEmpty()) action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, [run] { run(); });
    menu->addAction(action);
    return action;
}

// Name and payload are copied when the menu is built, so a payload stays fixed until the next
// rebuild.
QAction* AppMenus::addPost(QMenu* menu, const QString& title, const QString& notification, const QVariant& object,
                           bool enabled) {
    return addCommand(menu, title, [notification, object] { post(notification, object); }, enabled);
}

void AppMenus::buildFixedMenus() {
    // The callbacks are optional. Calling an empty std::function throws, so each is tested at the
    // click.
    addCommand(m_app, QStringLiteral("About Brevant"), [this] {
        if (m_actions.showAbout) m_actions.showAbout();
    });
    m_app->addSeparator();
    addCommand(m_app, QStringLiteral("Check for Updates\u2026"), [this] { m_appObject.checkForUpdates(); });
    m_app->addSeparator();
    QAction* settings = addCommand(m_app, QStringLiteral("Settings\u2026"), [this] {
        if (m_actions.showSettings) m_actions.showSettings();
    });
    // Replaces whatever addCommand() found in the table for this title. On macOS Qt maps CTRL to
    // the Command key.
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The role lets Qt move the item to the application menu on macOS, whichever menu it was added
    // to.
    settings->setMenuRole(QAction::PreferencesRole);
    m_app->addSeparator();
    QAction* quit = addCommand(m_app, QStringLiteral("Quit Brevant"), [this] {
        if (m_actions.quit) m_actions.quit();
    });
    quit->setMenuRole(QAction::QuitRole);

    addPost(m_file, QStringLiteral("Quick Add Task"), NotificationNames::showQuickTaskEntry);
    m_file->addSeparator();
    addPost(m_file, QStringLiteral("Refresh Tasks"), NotificationNames::refreshTasksRequested);

    addCommand(m_help, QStringLiteral("Brevant Help"), [] { Workspace::shared().openUrl(AppLinks::helpURL()); });
    m_help->addSeparator();
    addCommand(m_help, QStringLiteral("Release Notes"), [] { Workspace::shared().openUrl(AppLinks::releaseNotesURL()); });
    m_help->addSeparator();
    addCommand(m_help, QStringLiteral("Send Feedback"), [this] { m_appObject.sendFeedbackEmail(); });
    addCommand(m_help, QStringLiteral("Buy Me a Coffee"), [] {
        const QUrl url = AppLinks::donationURL();
        if (url.isValid()) Workspace::shared().openUrl(url);
    });
}

// The mode is read once so that the four menus agree. View must be filled before Organize, which
// looks up an action there in the optimize mode. Organize is cleared first because QMenu::clear()
// keeps an action alive while another menu shows it; old refresh actions would otherwise pile up
// with each rebuild.
void AppMenus::rebuild() {
    const ViewMode mode = m_appObject.taskListViewModel().currentViewMode();
    // The Organize menu may show an action of the View menu; let go of it first.
    m_organize->clear();
    buildEditMenu(mode);
    buildFindMenu(mode);
    buildViewMenu(mode);
    buildOrganizeMenu(mode);
}

void AppMenus::buildEditMenu(ViewMode mode) {
    m_edit->clear();
    if (mode == ViewMode::visualize) {
        // With the plain-text source off, the two entries that need it stay visible but disabled.
        const bool plainText = m_appObject.taskSourceConfiguration().isPlainTextEnabled;
        addPost(m_edit, QStringLiteral("Import Tasks from Text"), NotificationNames::showTaskImportView, {}, plainText);
        addPost(m_edit, QStringLiteral("Export Tasks as Text"), NotificationNames::showTaskExportView);
        m_edit->addSeparator();
        addPost(m_edit, QStringLiteral("Quick Export Plain Text Tasks"), NotificationNames::quickExportPlainTextTasks, {},
                plainText);
        addPost(m_edit, QStringLiteral("Quick Export Visible Tasks"), NotificationNames::quickExportVisibleTasks);
    }
    // The Edit menu has no undo, cut, copy or paste items: empty, it is hidden.
    m_edit->menuAction()->setVisible(!m_edit->actions().isEmpty());
}

void AppMenus::buildFindMenu(ViewMode mode) {
    m_find->clear();
    // Outside the visualize mode the item is disabled and not left out, which also turns its
    // shortcut off.
    addPost(m_find, QStringLiteral("Find\u2026"), NotificationNames::boardSearchToggled, {}, mode == ViewMode::visualize);
}

void AppMenus::buildViewMenu(ViewMode mode) {
    m_view->clear();
    // These only ask for a switch; the menus change when currentViewModeChanged reaches rebuild().
    addPost(m_view, QStringLiteral("Switch to Visualize View"), NotificationNames::switchToVisualizeView);
    addPost(m_view, QStringLiteral("Switch to Prioritize View"), NotificationNames::switchToPrioritizeView);
    addPost(m_view, QStringLiteral("Switch to Analyze View"), NotificationNames::switchToAnalyzeView);
    addPost(m_view, QStringLiteral("Switch to Optimize View"), NotificationNames::switchToOptimizeView);
    m_view->addSeparator();
    switch (mode) {
    case ViewMode::visualize: {
        // Writes the opposite of the value read at the click, so no rebuild is needed to keep it
        // right. With nothing stored the getter reads true, and the first use stores false.
        addCommand(m_view, QStringLiteral("Toggle Project Display"), [] {
            // An absent key reads true here too, as on the cards.
            Preferences::showProjectInfo.set(!BrevantApp::showProjectInfo());
        });
        m_view->addSeparator();
        addPost(m_view, QStringLiteral("Toggle Task Blocked Status"), NotificationNames::toggleTaskBlockedRequested);
        addPost(m_view, QStringLiteral("Toggle Task Flag Status"), NotificationNames::toggleTaskFlagRequested);
        addPost(m_view, QStringLiteral("Toggle Task Focus Mode"), NotificationNames::toggleTaskFocusModeRequested);
        m_view->addSeparator();
        addPost(m_view, QStringLiteral("Show Filter Sidebar"), NotificationNames::toggleTagSidebarRequested);
        addPost(m_view, QStringLiteral("Clear Tag Filters"), NotificationNames::clearTagFiltersRequested);
        addPost(m_view, QStringLiteral("Toggle Flagged Filter"), NotificationNames::toggleFlaggedFilterRequested);
        m_view->addSeparator();
        addPost(m_view, QStringLiteral("Zoom In"), NotificationNames::zoomInRequested);
        addPost(m_view, QStringLiteral("Zoom Out"), NotificationNames::zoomOutRequested);
        addPost(m_view, QStringLiteral("Reset Zoom"), NotificationNames::resetZoomRequested);
        m_view->addSeparator();
        // Titles count from 1 and payloads from 0: "Toggle Swimlane 1" sends 0 and "Toggle
        // Swimlane 5" sends 4. The five items are added however many swimlanes the board has.
        for (int lane = 1; lane <= 5; ++lane)
            addPost(m_view, QStringLiteral("Toggle Swimlane %1").arg(lane), NotificationNames::toggleSwimLaneExpansionRequested,
                    QVariant(lane - 1));
        m_view->addSeparator();
        addPost(m_view, QStringLiteral("Manage Columns\u2026"), NotificationNames::showColumnManagementRequested);
        addPost(m_view, QStringLiteral("Manage Swimlanes\u2026"), NotificationNames::showSwimLaneManagementRequested);
        break;
    }
    case ViewMode::prioritize:
    case ViewMode::analyze: break;
    case ViewMode::optimize:
        // The same item stands in the Organize menu: one action, one binding.
        addPost(m_view, QStringLiteral("Refresh Optimization Data"), NotificationNames::refreshTasksRequested);
        break;
    }
}

void AppMenus::buildOrganizeMenu(ViewMode mode) {
    m_organize->clear();
    switch (mode) {
    case ViewMode::visualize: {
        addPost(m_organize, QStringLiteral("Move Task Up"), NotificationNames::moveTaskUpRequested);
        addPost(m_organize, QStringLiteral("Move Task Down"), NotificationNames::moveTaskDownRequested);
        m_organize->addSeparator();
        addPost(m_organize, QStringLiteral("Move Task to Next Column"), NotificationNames::moveTaskToNextColumnRequested);
        addPost(m_organize, QStringLiteral("Move Task to Previous Column"),
                NotificationNames::moveTaskToPreviousColumnRequested);
        m_organize->addSeparator();
        addPost(m_organize, QStringLiteral("Move Task to Previous Swimlane"),
                NotificationNames::moveTaskToPreviousSwimLaneRequested);
        addPost(m_organize, QStringLiteral("Move Task to Next Swimlane"), NotificationNames::moveTaskToNextSwimLaneRequested);
        m_organize->addSeparator();
        // The preference is read at build time for the enabled state and again at the click, so a
        // menu built before a change still follows the current setting.
        addCommand(
            m_organize, QStringLiteral("Move Task to Next Column (Space)"),
            [] {
                if (BrevantApp::enableSpaceToMoveNext()) post(NotificationNames::moveTaskToNextColumnRequested);
            },
            BrevantApp::enableSpaceToMoveNext());
        // The title names its keys as this desktop writes them.
        const QKeySequence toDoneKeys = ShortcutTable::sequenceFor(QStringLiteral("Move Task to Done Column"));
        QAction* toDone = addCommand(
            m_organize,
            QStringLiteral("Move Task to Done Column (%1)").arg(toDoneKeys.toString(QKeySequence::NativeText)),
            [] {
                if (BrevantApp::enableCmdShiftEnterToComplete()) post(NotificationNames::cmdShiftEnterToCompleteRequested);
            },
            BrevantApp::enableCmdShiftEnterToComplete());
        // addCommand() looked up the full title, which has the key text appended, while the table
        // entry was read under the short one. The sequence is therefore set by hand.
        toDone->setShortcut(toDoneKeys);
        break;
    }
    case ViewMode::prioritize: {
        // The "priority" key is present even when there is no priority, with an invalid QVariant
        // as its value, so a receiver has to test the value and not the key.
        auto priorityPayload = [](std::optional<EisenhowerPriority> priority) {
            QVariantMap payload;
            payload.insert(QStringLiteral("priority"), priority ? QVariant::fromValue(*priority) : QVariant());
            return QVariant(payload);
        };
        addPost(m_organize, QStringLiteral("Assign to Do Now"), NotificationNames::eisenhowerPriorityUpdated,
                priorityPayload(EisenhowerPriority::doNow));
        addPost(m_organize, QStringLiteral("Assign to Schedule"), NotificationNames::eisenhowerPriorityUpdated,
                priorityPayload(EisenhowerPriority::schedule));
        addPost(m_organize, QStringLiteral("Assign to Delegate"), NotificationNames::eisenhowerPriorityUpdated,
                priorityPayload(EisenhowerPriority::delegate));
        addPost(m_organize, QStringLiteral("Assign to Eliminate"), NotificationNames::eisenhowerPriorityUpdated,
                priorityPayload(EisenhowerPriority::eliminate));
        m_organize->addSeparator();
        addPost(m_organize, QStringLiteral("Move to Unsorted"), NotificationNames::eisenhowerPriorityUpdated,
                priorityPayload(std::nullopt));
        break;
    }
    case ViewMode::analyze:
        addPost(m_organize, QStringLiteral("Refresh Analytics"), NotificationNames::refreshTasksRequested);
        break;
    case ViewMode::optimize:
        // The View menu keeps ownership; addAction() only shows the action here as well. Two
        // actions with the same keys in one window would be ambiguous to Qt, and neither would
        // fire. If the lookup finds nothing, the menu stays empty.
        if (QAction* shared = actionNamed(m_view, QStringLiteral("Refresh Optimization Data")))
            m_organize->addAction(shared);
        break;
    }
}
