#include "ui/app/TaskListView.h"

#include "core/app/Announce.h"
#include "core/app/SoundManager.h"
#include "core/app/TaskListViewModel.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskRepository.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/StringTables.h"
#include "ui/analytics/AnalyzeView.h"
#include "ui/app/AfterNextPaint.h"
#include "ui/optimize/OptimizeView.h"
#include "ui/app/LoadingView.h"
#include "ui/app/MainWindow.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/KanbanBoard.h"
#include "ui/matrix/PrioritizeView.h"
#include "core/board/BoardState.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PersistenceQueue.h"
#include "ui/onboarding/PermissionsHelpView.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {
QString listString(const char* key) { return StringTables::shared().string(QString::fromLatin1(key), QStringLiteral("Brevant")); }
}  // namespace

TaskListView::TaskListView(TaskListViewModel& viewModel, TaskRepository& repository, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_repository(repository), m_lastMode(viewModel.currentViewMode()) {
    setObjectName(QStringLiteral("taskListView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_loading = new LoadingView(m_stack);
    m_stack->addWidget(m_loading);
    // The permission help is built the first time it is needed: its wrapped
    // text costs a noticeable part of every start that never shows it.
    buildErrorView();
    // The board screen lives as long as the host; the other screens are built
    // when their mode is shown.
    auto* kanban = new KanbanBoard(m_viewModel.board(), m_stack);
    kanban->setTimeManager(m_viewModel.timeManager());
    setModeScreen(ViewMode::visualize, kanban);
    showNewModeScreen(m_viewModel.currentViewMode());

    connect(&m_repository, &TaskRepository::loadingStateChanged, this, &TaskListView::update);
    connect(&m_repository, &TaskRepository::loadingProgressChanged, this, &TaskListView::update);
    connect(&m_repository, &TaskRepository::loadingStatusMessageChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::needsTaskManagerPermissionsChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::errorMessageChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::tasksChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::forceRefreshChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::currentViewModeChanged, this, &TaskListView::viewModeChanged);
    // The first showing of Prioritize lays out a card for each of the
    // board's open tasks, which needs each name's width: once the first
    // load is up and drawn, those are measured on a worker thread.
    BoardState& board = m_viewModel.board();
    m_afterFirstLoad = connect(&board, &BoardState::loadingStateChanged, this, [this] {
        if (m_viewModel.board().loadingState().kind() != BoardLoadingState::Case::loaded) return;
        disconnect(m_afterFirstLoad);
        Scheduler::shared().schedule(prioritizeNamesAheadMs, this, [this] {
            if (!m_modeScreens.contains(ViewMode::prioritize))
                PrioritizeView::measureNamesAhead(m_viewModel.board());
        });
        buildPrioritizeAheadAfterPaint();
    });

    NotificationCenter::defaultCenter().addObserver(NotificationNames::boardSearchToggled, this, [this](const Notification&) {
        // Not while the window shows another screen: the board may be made
        // ready out of sight while the first load ends.
        if (!isVisibleTo(window())) return;
        if (m_viewModel.currentViewMode() == ViewMode::visualize) {
            m_viewModel.board().presentBoardSearchOverlay();
        } else {
            SoundManager::shared().playErrorSound();
        }
    });
    update();
}

TaskListView::~TaskListView() { NotificationCenter::defaultCenter().removeObservers(this); }

void TaskListView::buildPermissionsView() {
    m_permissions = new QWidget(m_stack);
    m_permissions->setObjectName(QStringLiteral("permissionsHelpPage"));
    auto* layout = new QVBoxLayout(m_permissions);
    auto* help = new PermissionsHelpView([this] { closePermissionsHelp(); },
                                         [this] {
                                             if (auto* main = qobject_cast<MainWindow*>(window()))
                                                 emit main->showSettingsRequested();
                                         },
                                         m_permissions);
    layout->addStretch(1);
    layout->addWidget(help, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_permissionsClose = help->closeButton();
    m_stack->addWidget(m_permissions);
}

void TaskListView::buildErrorView() {
    m_error = new QWidget(m_stack);
    m_error->setObjectName(QStringLiteral("taskListErrorView"));
    m_error->setAccessibleName(listString("accessibility.error.group.label"));
    m_error->setAccessibleDescription(listString("accessibility.error.group.hint"));
    auto* outer = new QVBoxLayout(m_error);
    outer->setSpacing(12);
    outer->addStretch(1);
    auto* group = new QWidget(m_error);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(8);
    auto* title = new QLabel(listString("error.title"), group);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setStyleSheet(QStringLiteral("color: #D93025;"));
    title->setAlignment(Qt::AlignCenter);
    m_errorMessage = new QLabel(group);
    m_errorMessage->setObjectName(QStringLiteral("taskListErrorMessage"));
    m_errorMessage->setAlignment(Qt::AlignCenter);
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setContentsMargins(16, 16, 16, 16);
    group->setAccessibleName(listString("accessibility.error.message.label"));
    groupLayout->addWidget(title);
    groupLayout->addWidget(m_errorMessage);
    m_retry = new QPushButton(listString("button.retry"), m_error);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setAccessibleName(listString("accessibility.permissions.retry.label"));
    m_retry->setAccessibleDescription(listString("accessibility.permissions.retry.hint"));
    m_retry->installEventFilter(this);
    connect(m_retry, &QPushButton::clicked, this, &TaskListView::retry);
    outer->addWidget(group);
    outer->addWidget(m_retry, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_stack->addWidget(m_error);
}

bool TaskListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_retry && event->type() == QEvent::FocusIn) announce(QStringLiteral("Focused on Retry button"));
    return QWidget::eventFilter(watched, event);
}

void TaskListView::retry() {
    m_viewModel.loadTasks();
    announce(listString("accessibility.error.retry.announcement"));
}

void TaskListView::closePermissionsHelp() {
    // Every Close reloads, also after the help came back for a second failure.
    m_viewModel.loadTasks();
    announce(QStringLiteral("Retrying task load after permissions setup"));
}

void TaskListView::setModeScreen(ViewMode mode, QWidget* screen) {
    QWidget* old = m_modeScreens.value(mode);
    if (m_stack->indexOf(screen) < 0) m_stack->addWidget(screen);
    m_modeScreens.insert(mode, screen);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    update();
}

void TaskListView::showNewModeScreen(ViewMode mode) {
    // The Analyze, Prioritize (with an empty filter) and Optimize screens
    // start afresh each time their mode is shown. Prioritize is kept and
    // reset rather than built again: building its lists for a large board
    // is what made the switch slow.
    BoardState& board = m_viewModel.board();
    switch (mode) {
    case ViewMode::visualize: break;
    case ViewMode::prioritize: {
        if (auto* kept = qobject_cast<PrioritizeView*>(m_modeScreens.value(mode))) {
            kept->showAfresh();
            break;
        }
        if (PrioritizeView* ahead = std::exchange(m_prioritizeAhead, nullptr)) {
            setModeScreen(mode, ahead);
            ahead->showAfresh();
            break;
        }
        auto* matrix = new PrioritizeView(board, m_stack);
        matrix->setTimeManager(m_viewModel.timeManager());
        setModeScreen(mode, matrix);
        break;
    }
    case ViewMode::analyze: setModeScreen(mode, new AnalyzeView); break;
    case ViewMode::optimize: setModeScreen(mode, new OptimizeView(board, m_stack)); break;
    }
}

void TaskListView::buildPrioritizeAheadAfterPaint() {
    new AfterNextPaint(window(), this, [this] {
        // The board's search panel, on a turn of its own after the rest, then
        // the flagged cards' images, a list a turn.
        auto prepareSearch = [this] {
            QTimer::singleShot(0, this, [this] {
                if (auto* kanban = qobject_cast<KanbanBoard*>(m_modeScreens.value(ViewMode::visualize))) {
                    kanban->prepareSearchPanel();
                    kanban->prepareFlaggedCards();
                }
            });
        };
        if (m_prioritizeAhead || m_modeScreens.contains(ViewMode::prioritize)) return prepareSearch();
        // Built as a hidden child, it does not come on screen until the stack shows it.
        m_prioritizeAhead = new PrioritizeView(m_viewModel.board(), m_stack);
        m_prioritizeAhead->holdListsUntilShown();
        m_prioritizeAhead->setTimeManager(m_viewModel.timeManager());
        QTimer::singleShot(0, this, [this, prepareSearch] {
            if (m_prioritizeAhead && m_stack->indexOf(m_prioritizeAhead) < 0) m_stack->addWidget(m_prioritizeAhead);
            prepareSearch();
        });
    });
}

QWidget* TaskListView::currentWidget() const { return m_stack->currentWidget(); }

namespace {

// Whether the board database is busy with the board's own writes, or held
// by another program: a refresh's reads wait behind that, maybe for long.
bool boardDatabaseBusy() {
    if (BackgroundSaveIndicator::shared().isSaving()) return true;
    PersistenceManager* database = PersistenceManager::existingShared();
    return database && (database->isWaitingForLock() || !PersistenceQueue::unwrittenPlaces(*database).isEmpty());
}

}  // namespace

void TaskListView::update() {
    const bool loading = m_repository.loadingState().kind == TaskRepositoryLoadingState::Kind::loading;
    // A refresh that begins over the board while the database is busy keeps
    // the board on screen, with its saving badge, until the refresh ends.
    if (!loading)
        m_refreshKeepsScreen.reset();
    else if (!m_refreshKeepsScreen)
        m_refreshKeepsScreen = m_screen == Screen::mode && boardDatabaseBusy();
    if (loading && !*m_refreshKeepsScreen) {
        m_screen = Screen::loading;
        m_loading->setProgress(m_repository.loadingProgress(), m_repository.loadingStatusMessage());
        showPage(m_loading);
    } else if (m_viewModel.needsTaskManagerPermissions()) {
        m_screen = Screen::permissions;
        if (!m_permissions)
            buildPermissionsView();
        showPage(m_permissions);
    } else if (m_viewModel.errorMessage()) {
        m_screen = Screen::error;
        m_errorMessage->setText(*m_viewModel.errorMessage());
        m_errorMessage->setAccessibleName(*m_viewModel.errorMessage());
        showPage(m_error);
    } else {
        m_screen = Screen::mode;
        // A mode's screen is built as its mode is shown, so it is there.
        if (QWidget* screen = m_modeScreens.value(m_viewModel.currentViewMode())) showPage(screen);
    }
}

void TaskListView::showPage(QWidget* page) {
    QWidget* shown = m_stack->currentWidget();
    if (page == shown) return;
    // The stack would hand the keyboard to the progress page and back to the
    // screen after the load, each a focus change the screen reader speaks.
    // Instead no widget has it while the progress shows.
    QWidget* focus = QApplication::focusWidget();
    const bool keyboardOnShown = shown && focus && shown->isAncestorOf(focus);
    if (page == m_loading && keyboardOnShown) {
        m_keyboardKeptForLoad = true;
        m_keyboardBeforeLoad = focus;
        focus->clearFocus();
    }
    // From one screen to another the stack hides the old one first, and the
    // keyboard passes through the next control of the window on its way to
    // the new one: one more focus change the screen reader speaks. It goes
    // straight to the new screen instead.
    const bool handOver = keyboardOnShown && page != m_loading && shown != m_loading;
    if (handOver) focus->clearFocus();
    m_stack->setCurrentWidget(page);
    if (shown == m_loading && m_keyboardKeptForLoad) returnKeyboardAfterLoad(page);
    else if (handOver) giveKeyboardTo(page);
}

void TaskListView::returnKeyboardAfterLoad(QWidget* page) {
    m_keyboardKeptForLoad = false;
    const QPointer<QWidget> before = std::exchange(m_keyboardBeforeLoad, nullptr);
    // Something took the keyboard meanwhile (a click, a dialog): it keeps it.
    if (window()->focusWidget()) return;
    if (before && page->isAncestorOf(before) && before->isVisible() && !qobject_cast<BoardCellView*>(before)) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    giveKeyboardTo(page);
}

void TaskListView::giveKeyboardTo(QWidget* page) {
    if (window()->focusWidget()) return;
    // On the board the keyboard goes to the card it was on (its list may be a new one).
    if (auto* board = qobject_cast<KanbanBoard*>(page)) {
        board->returnKeyboardToBoard();
        return;
    }
    // Another screen: its own focus, else its first Tab stop, else itself.
    QWidget* target = page->focusWidget();
    for (QWidget* w = page->nextInFocusChain(); !target && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled())
            target = w;
    (target ? target : page)->setFocus(Qt::OtherFocusReason);
}

void TaskListView::viewModeChanged(ViewMode mode) {
    const bool leavingBoard = mode != m_lastMode && mode != ViewMode::visualize;
    if (mode != m_lastMode) showNewModeScreen(mode);
    m_lastMode = mode;
    update();
    // Leaving the board hides its search; the query stays, so coming back and
    // opening the search shows it again. Hidden once the new screen has the
    // keyboard: hidden first, its field would hand the keyboard to the board
    // on the way, one more focus change a screen reader hears.
    if (leavingBoard) m_viewModel.board().dismissBoardSearchOverlay(false);
}
