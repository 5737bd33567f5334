/*
 * Builds the application's main window and ties its toolbar, first-run guide and closing to the
 * app's state. The constructor creates the content, overlays, menus and toolbar, then connects the
 * board's and view model's signals to syncToolbar(), which reads the state afresh. The sidebar and
 * focus buttons only post requests; the toolbar changes when the board's own signals come back. A
 * quit goes through requestQuit(), which puts a QuitSaveDialog in between while something is
 * unsaved, and m_quitAllowed tells closeEvent() that the window may go.
 */
#include "ui/app/MainWindow.h"

#include "core/app/AppLinks.h"
#include "core/app/Announce.h"
#include "core/app/BrevantApp.h"
#include "core/app/TaskListViewModel.h"
#include "core/services/ToastManager.h"
#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/WIPGaugeSettings.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceManager.h"
#include "core/sources/TaskRepository.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/StringTables.h"
#include "platform/Workspace.h"
#include "platform/StartupTimeline.h"
#include "ui/app/AboutWindow.h"
#include "ui/app/BoardLoadingView.h"
#include "ui/app/ContentView.h"
#include "ui/app/PreferencesNotice.h"
#include "ui/app/QuitSaveDialog.h"
#include "ui/app/ToolbarIconButton.h"
#include "ui/board/WIPGaugeView.h"
#include "ui/common/SavingBadge.h"
#include "ui/common/ScreenReaderEvents.h"
#include "ui/common/ToastOverlay.h"
#include "ui/menus/AppMenus.h"
#include "ui/onboarding/FirstRunView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
QString windowString(const char* key) { return StringTables::shared().string(QString::fromLatin1(key), QStringLiteral("Brevant")); }

// An empty widget that takes up spare width. The toolbar has one on each side of its middle
// buttons, which keeps the three groups apart.
QWidget* spacer(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return w;
}
}  // namespace

MainWindow::MainWindow(BrevantApp& app, TaskRepository& repository, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_repository(repository) {
    // Before any widget of the window is shown: no flood of events from it.
    ScreenReaderEvents::install();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Brevant"));
    m_content = new ContentView(app.taskListViewModel(), repository, this);
    // The loading screen on screen lets the board's first load begin.
    connect(m_content->loadingView(), &BoardLoadingView::painted, this, [this] { m_app.mainWindowPainted(); });
    setCentralWidget(m_content);
    // The content keeps 800 × 600; the window's minimum adds the menu bar
    // and toolbar around it.
    m_content->setMinimumSize(800, 600);
    // The size has to be set before the move, because the centring uses rect(). On a 1920 × 1040
    // area at the origin, a 1000 × 700 window would go to (959 - 499, 519 - 349) = (460, 170).
    resize(defaultWidth, defaultHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    // Both overlays are children of the content, not of the window, so they lie over the board and
    // leave the menu bar and toolbar uncovered.
    m_toast = new ToastOverlay(m_content, ToastManager::shared());
    m_savingBadge = new SavingBadge(m_content);
    // The badge follows the indicator's published state as it changes, with
    // the indicator's own timing (shown a turn after a save starts, cleared
    // after the settling pause).
    BackgroundSaveIndicator& saves = BackgroundSaveIndicator::shared();
    connect(&saves, &BackgroundSaveIndicator::isSavingChanged, m_savingBadge, &SavingBadge::setSaving);
    // The signal tells only of changes, so a save already running when the window is built is
    // picked up here.
    m_savingBadge->setSaving(saves.isSaving());

    AppMenus::Actions actions;
    actions.showAbout = [] { AboutWindow::open(); };
    actions.showSettings = [this] { emit showSettingsRequested(); };
    actions.quit = [this] { requestQuit(); };
    m_menus = new AppMenus(*this, app, std::move(actions));

    // The toolbar must exist before the connections below and the first syncToolbar(), which uses
    // its buttons and actions without null checks.
    buildToolbar();
    connect(m_content, &ContentView::screenChanged, this, &MainWindow::syncToolbar);
    connect(&app.taskListViewModel(), &TaskListViewModel::currentViewModeChanged, this, &MainWindow::syncToolbar);
    // Selection, filters, focus mode, sidebar, WIP gauge or search visibility.
    BoardState& board = app.board();
    connect(&board, &BoardState::selectionVersionChanged, this, &MainWindow::syncToolbar);
    connect(&board, &BoardState::isTaskFocusActiveChanged, this, &MainWindow::syncToolbar);
    connect(&board, &BoardState::tagSidebarVisibleChanged, this, &MainWindow::syncToolbar);
    connect(&board, &BoardState::isBoardSearchVisibleChanged, this, &MainWindow::syncToolbar);
    connect(&board.filterManager(), &FilterManager::isFilterActiveChanged, this, &MainWindow::syncToolbar);
    connect(&board.wipGaugeSettings(), &WIPGaugeSettings::isEnabledChanged, this, &MainWindow::syncToolbar);
    syncToolbar();

    app.attachMainWindowListeners(this);
    connect(&app, &BrevantApp::showFirstRunChanged, this, &MainWindow::syncFirstRun);
}

MainWindow::~MainWindow() = default;

QuitSaveDialog* MainWindow::quitSaveDialog() const { return m_quitSave; }

// Quits at once when there is no persistence manager or nothing is unsaved. Otherwise it opens the
// save dialog and returns; the quit then happens later, from one of the dialog's signals, or not
// at all if the dialog is rejected.
void MainWindow::requestQuit() {
    // A repeated request brings the open dialog to the front. Building a second one would connect
    // the quit twice and announce the saving again.
    if (m_quitSave) {
        m_quitSave->show();
        m_quitSave->raise();
        return;
    }
    const auto quit = [this] {
        // Set before quitting, so that a close event arriving during the quit is accepted by
        // closeEvent() and does not lead back to requestQuit().
        m_quitAllowed = true;
        // A handler that has been set replaces QApplication::quit(); only one of the two runs.
        if (m_quitHandler)
            m_quitHandler();
        else
            QApplication::quit();
    };
    PersistenceManager* persistence = PersistenceManager::existingShared();
    if (!persistence || QuitSaveDialog::unsavedCount(*persistence) == 0) {
        quit();
        return;
    }
    // The window stays while the places are saved; a later start is told so.
    m_quitSave = new QuitSaveDialog(*persistence, this);
    emit finishingSaveChanged(true);
    connect(m_quitSave, &QuitSaveDialog::saved, this, quit);
    connect(m_quitSave, &QuitSaveDialog::quitNow, this, quit);
    // Rejecting the dialog calls the quit off: listeners get the false that matches the true sent
    // above, and m_quitAllowed stays as it was. The dialog is still emitting its signal here, so
    // it is deleted later, from the event loop, and not on the spot.
    connect(m_quitSave, &QDialog::rejected, this, [this] {
        emit finishingSaveChanged(false);
        if (m_quitSave) m_quitSave->deleteLater();
    });
}

// Unlike requestQuit(), this neither counts unsaved places nor waits for an answer. It ends the
// wait for the lock, hides a save dialog that is open and goes straight to the quit.
void MainWindow::quitAtSessionEnd() {
    if (PersistenceManager* persistence = PersistenceManager::existingShared()) persistence->stopWaitingForLock();
    if (m_quitSave) m_quitSave->hide();
    m_quitAllowed = true;
    if (m_quitHandler)
        m_quitHandler();
    else
        QApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the window quits: it goes only once the quit may go on.
    PersistenceManager* persistence = PersistenceManager::existingShared();
    // The flag is tested first, so a quit that was already granted passes even if unsaved places
    // remain, as after the dialog's quitNow. It is set again here so that further close events
    // take the same short way.
    if (m_quitAllowed || !persistence || QuitSaveDialog::unsavedCount(*persistence) == 0) {
        m_quitAllowed = true;
        QMainWindow::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window open, which the dialog needs as its parent. The window
    // goes only when the dialog leads to the quit.
    event->ignore();
    requestQuit();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. They are no new appearance and must not report one to the app.
    if (event->spontaneous()) return;
    StartupTimeline::markOnce("window-shown");
    // The hold comes before the app hears that the window appeared, so the first load waits for
    // the loading screen's painted signal, connected in the constructor.
    m_app.holdFirstLoadForWindow();
    m_app.mainWindowAppeared();
    if (!m_preferencesNoticeShown) {
        // Set before the call, so that another show event, even one arriving while the notice is
        // up, does not bring it a second time.
        m_preferencesNoticeShown = true;
        PreferencesNotice::showIfNeeded(UserDefaults::standard(), this);
    }
}

// Adds the widgets from left to right in the order they appear, and keeps those that syncToolbar()
// changes later. Texts and icons given here are starting values; the first syncToolbar() sets the
// ones that depend on state.
void MainWindow::buildToolbar() {
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // QMainWindow offers this action in its context menu. Hidden, it leaves the toolbar's
    // visibility to syncToolbar() alone.
    m_toolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // Navigation: the filter sidebar, with a dot while filters are active.
    m_filterButton = new ToolbarIconButton(QStringLiteral("sidebar.left"), QStringLiteral("Filter Sidebar"),
                                           QStringLiteral("Toggle Filter Sidebar"), m_toolbar);
    m_filterButton->setObjectName(QStringLiteral("filterSidebarButton"));
    m_filterButton->setAccessibleName(windowString("accessibility.label.sidebar"));
    m_filterIndicator = new QLabel(m_filterButton);
    m_filterIndicator->setObjectName(QStringLiteral("filterIndicator"));
    m_filterIndicator->setFixedSize(8, 8);
    m_filterIndicator->setStyleSheet(QStringLiteral("background: palette(highlight); border-radius: 4px;"));
    // The dot is in no layout and is placed by hand, from the size hint because the button has no
    // final size yet. With a hint 32 wide it starts at x = 20 and, being 8 wide, leaves 4 pixels
    // to the right edge.
    m_filterIndicator->move(m_filterButton->sizeHint().width() - 12, 2);
    connect(m_filterButton, &QToolButton::clicked, this, [] {
        NotificationCenter::defaultCenter().post(NotificationNames::toggleTagSidebarRequested);
        announce(windowString("accessibility.announcement.sidebar.toggled"));
    });
    m_toolbar->addWidget(m_filterButton);
    m_toolbar->addWidget(spacer(m_toolbar));

    // Principal: refresh, and the focus button in the Visualize mode.
    m_refreshButton = new ToolbarIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh Tasks"),
                                            QStringLiteral("Refresh Tasks"), m_toolbar);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setAccessibleName(windowString("accessibility.label.refresh"));
    m_refreshButton->setAccessibleDescription(windowString("accessibility.hint.refresh"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] {
        m_app.taskListViewModel().loadTasks();
        announce(windowString("accessibility.announcement.refresh.started"));
    });
    m_toolbar->addWidget(m_refreshButton);
    // Its key (Alt+Ctrl+F) belongs to the View menu's item: one binding per window.
    m_focusButton = new ToolbarIconButton(QStringLiteral("eye"), QStringLiteral("Focus Task"),
                                          QStringLiteral("Focus on Selected Task"), m_toolbar);
    m_focusButton->setObjectName(QStringLiteral("focusButton"));
    m_focusButton->setAccessibleName(QStringLiteral("Task Focus"));
    m_focusButton->setAccessibleDescription(QStringLiteral("Toggle focus mode for the selected task"));
    connect(m_focusButton, &QToolButton::clicked, this,
            [] { NotificationCenter::defaultCenter().post(NotificationNames::toggleTaskFocusModeRequested); });
    // A toolbar wraps an added widget in an action, and showing or hiding has to go through that
    // action. This is why the focus button's and the gauge's actions are kept as members.
    m_focusAction = m_toolbar->addWidget(m_focusButton);
    m_toolbar->addWidget(spacer(m_toolbar));

    // Primary actions: the WIP gauge (while enabled) and the donation button.
    // The gauge follows the board's count after every move and placement.
    BoardState* board = &m_app.board();
    m_wipGauge = new WIPGaugeView(board->calculateTotalWIP(), board->wipGaugeSettings(), m_toolbar);
    // The count is read from the board on each call and not taken from the notification, so a
    // superfluous notice costs a recount but cannot put a wrong figure in the gauge.
    const auto recount = [gauge = m_wipGauge, board] { gauge->setWipCount(board->calculateTotalWIP()); };
    for (const QString& name : {BoardState::swimLaneWIPCountsChanged(), QString(NotificationNames::taskMoved)})
        NotificationCenter::defaultCenter().addObserver(name, m_wipGauge, [recount](const Notification&) { recount(); });
    connect(&board->wipGaugeSettings(), &WIPGaugeSettings::includeQueueColumnsChanged, m_wipGauge, recount);
    m_wipAction = m_toolbar->addWidget(m_wipGauge);
    m_donateButton = new ToolbarIconButton(QStringLiteral("cup.and.saucer.fill"), QStringLiteral("Donate"),
                                           QStringLiteral("Buy Me a Coffee"), m_toolbar);
    m_donateButton->setObjectName(QStringLiteral("donateButton"));
    m_donateButton->setAccessibleName(QStringLiteral("Buy Me a Coffee"));
    m_donateButton->setAccessibleDescription(QStringLiteral("Support the development of Brevant"));
    connect(m_donateButton, &QToolButton::clicked, this, [] {
        // An invalid address makes the click do nothing.
        const QUrl url = AppLinks::donationURL();
        if (url.isValid()) Workspace::shared().openUrl(url);
    });
    m_toolbar->addWidget(m_donateButton);
}

// A hidden sidebar is reported as collapsed even while filters are active; only a visible one is
// described with or without filters.
QString MainWindow::sidebarAccessibilityValue() const {
    BoardState& board = m_app.board();
    if (!board.tagSidebarVisible()) return windowString("accessibility.value.sidebar.collapsed");
    if (board.filterManager().isFilterActive()) return windowString("accessibility.value.sidebar.expanded");
    return windowString("accessibility.value.sidebar.expanded.nofilters");
}

// Brings the whole toolbar up to date from the current state, whichever signal called it. It keeps
// nothing between calls, so extra calls do no harm, and a new piece of state needs only its line
// here and a connection in the constructor.
void MainWindow::syncToolbar() {
    m_toolbar->setVisible(m_content->isLoaded());
    BoardState& board = m_app.board();
    const bool filtersActive = board.filterManager().isFilterActive();
    m_filterButton->setHelpText(filtersActive ? QStringLiteral("Toggle Filter Sidebar (Filters Active)")
                                              : QStringLiteral("Toggle Filter Sidebar"));
    m_filterIndicator->setVisible(filtersActive);
    m_filterButton->setAccessibleDescription(sidebarAccessibilityValue() + QStringLiteral(". ") +
                                             QStringLiteral("Press to toggle sidebar visibility"));

    const bool focusActive = board.isTaskFocusActive();
    m_focusButton->setIconName(focusActive ? QStringLiteral("eye.fill") : QStringLiteral("eye"));
    m_focusButton->setLabel(focusActive ? QStringLiteral("Exit Focus") : QStringLiteral("Focus Task"));
    m_focusButton->setHelpText(focusActive ? QStringLiteral("Exit Task Focus Mode") : QStringLiteral("Focus on Selected Task"));
    // What a screen reader says follows the shown label: off, the toggle;
    // on, the way out.
    m_focusButton->setAccessibleName(focusActive ? QStringLiteral("Exit Focus") : QStringLiteral("Task Focus"));
    m_focusButton->setAccessibleDescription(focusActive ? QStringLiteral("Exit Task Focus Mode")
                                                        : QStringLiteral("Toggle focus mode for the selected task"));
    // Focus works on a single task: with none selected, or with two or more, the button is
    // disabled.
    m_focusButton->setEnabled(board.selectionManager().selectedTaskIds().size() == 1);
    m_focusAction->setVisible(m_app.taskListViewModel().currentViewMode() == ViewMode::visualize);
    m_wipAction->setVisible(board.wipGaugeSettings().isEnabled());
    // Updated even while the gauge is hidden, so that it shows the right figure as soon as it is
    // enabled.
    m_wipGauge->setWipCount(board.calculateTotalWIP());
}

// Opens or closes the guide to match the app's flag. Asking for it while it is open changes
// nothing, so there is one guide at a time.
void MainWindow::syncFirstRun(bool show) {
    if (!show) {
        if (m_firstRun) m_firstRun->close();
        return;
    }
    if (m_firstRun) return;
    // The guide closes itself when it is done; closing it any other way
    // leaves the first run to be offered again.
    TaskRepository* repository = &m_repository;
    auto* sheet = new FirstRunView([this] { emit showSettingsRequested(); },
                                   [repository] { return repository->fetchTasks(); }, this);
    // Closing deletes the guide, so each showing starts with a new one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Runs however the guide was closed, so the app's flag does not stay on after the guide has
    // gone.
    connect(sheet, &QDialog::finished, this, [this] { m_app.setShowFirstRun(false); });
    // The guide blocks the window and its menus; quitting still works from it.
    if (QAction* quit = AppMenus::actionNamed(m_menus->applicationMenu(), QStringLiteral("Quit Brevant")))
        sheet->addAction(quit);
    m_firstRun = sheet;
    sheet->show();
}
