#include "ui/app/TaskListView.h"

#include "core/app/Announce.h"
#include "core/app/ShellBoard.h"
#include "core/app/SoundManager.h"
#include "core/app/TaskListViewModel.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskRepository.h"
#include "platform/NotificationCenter.h"
#include "platform/StringTables.h"
#include "ui/analytics/AnalyzeView.h"
#include "ui/optimize/OptimizeView.h"
#include "ui/app/LoadingView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/PlaceholderPanel.h"
#include "ui/board/KanbanBoard.h"
#include "ui/matrix/PrioritizeView.h"
#include "core/board/BoardState.h"
#include "ui/onboarding/PermissionsHelpView.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QString listString(const char* key) { return StringTables::shared().string(QString::fromLatin1(key), QStringLiteral("Brevant")); }

QString placeholderName(ViewMode mode) {
    switch (mode) {
    case ViewMode::visualize: return QStringLiteral("KanbanBoard");
    case ViewMode::prioritize: return QStringLiteral("PrioritizeView");
    case ViewMode::analyze: return QStringLiteral("AnalyzeView");
    case ViewMode::optimize: return QStringLiteral("OptimizeView");
    }
    return {};
}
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
    for (ViewMode mode : allViewModes()) {
        QWidget* panel = new PlaceholderPanel(placeholderName(mode), m_stack);
        m_modeScreens.insert(mode, panel);
        m_stack->addWidget(panel);
    }
    // The board screen, over the application's board.
    if (ShellBoard* shell = m_viewModel.boardState())
        if (auto* board = qobject_cast<BoardState*>(shell->boardObject())) {
            auto* kanban = new KanbanBoard(*board, m_stack);
            kanban->setTimeManager(m_viewModel.timeManager());
            setModeScreen(ViewMode::visualize, kanban);
        }
    // The Analyze screen starts afresh each time its mode is shown.
    if (m_viewModel.currentViewMode() == ViewMode::analyze) setModeScreen(ViewMode::analyze, new AnalyzeView);
    // So does the Prioritize screen, with an empty filter.
    if (m_viewModel.currentViewMode() == ViewMode::prioritize) showNewPrioritizeScreen();
    if (m_viewModel.currentViewMode() == ViewMode::optimize) showNewOptimizeScreen();

    connect(&m_repository, &TaskRepository::loadingStateChanged, this, &TaskListView::update);
    connect(&m_repository, &TaskRepository::loadingProgressChanged, this, &TaskListView::update);
    connect(&m_repository, &TaskRepository::loadingStatusMessageChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::needsTaskManagerPermissionsChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::errorMessageChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::tasksChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::forceRefreshChanged, this, &TaskListView::update);
    connect(&m_viewModel, &TaskListViewModel::currentViewModeChanged, this, &TaskListView::viewModeChanged);

    NotificationCenter::defaultCenter().addObserver(NotificationNames::boardSearchToggled, this, [this](const Notification&) {
        ShellBoard* board = m_viewModel.boardState();
        if (m_viewModel.currentViewMode() == ViewMode::visualize) {
            if (board) board->presentBoardSearchOverlay();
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
    m_stack->addWidget(screen);
    m_modeScreens.insert(mode, screen);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    update();
}

void TaskListView::showNewPrioritizeScreen() {
    if (ShellBoard* shell = m_viewModel.boardState())
        if (auto* board = qobject_cast<BoardState*>(shell->boardObject())) {
            auto* matrix = new PrioritizeView(*board, m_stack);
            matrix->setTimeManager(m_viewModel.timeManager());
            setModeScreen(ViewMode::prioritize, matrix);
        }
}

void TaskListView::showNewOptimizeScreen() {
    // The Optimize screen starts afresh each time its mode is shown, over the application's board.
    if (ShellBoard* shell = m_viewModel.boardState())
        if (auto* board = qobject_cast<BoardState*>(shell->boardObject()))
            setModeScreen(ViewMode::optimize, new OptimizeView(*board, m_stack));
}

QWidget* TaskListView::currentWidget() const { return m_stack->currentWidget(); }

void TaskListView::update() {
    if (m_repository.loadingState().kind == TaskRepositoryLoadingState::Kind::loading) {
        m_screen = Screen::loading;
        m_loading->setProgress(m_repository.loadingProgress(), m_repository.loadingStatusMessage());
        m_stack->setCurrentWidget(m_loading);
    } else if (m_viewModel.needsTaskManagerPermissions()) {
        m_screen = Screen::permissions;
        if (!m_permissions)
            buildPermissionsView();
        m_stack->setCurrentWidget(m_permissions);
    } else if (m_viewModel.errorMessage()) {
        m_screen = Screen::error;
        m_errorMessage->setText(*m_viewModel.errorMessage());
        m_errorMessage->setAccessibleName(*m_viewModel.errorMessage());
        m_stack->setCurrentWidget(m_error);
    } else {
        m_screen = Screen::mode;
        m_stack->setCurrentWidget(m_modeScreens.value(m_viewModel.currentViewMode()));
    }
}

void TaskListView::viewModeChanged(ViewMode mode) {
    // Leaving the board hides its search; the query stays, so coming back and
    // opening the search shows it again.
    if (mode != m_lastMode && mode != ViewMode::visualize) {
        if (ShellBoard* board = m_viewModel.boardState()) board->dismissBoardSearchOverlay(false);
    }
    if (mode == ViewMode::analyze && mode != m_lastMode) setModeScreen(mode, new AnalyzeView);
    if (mode == ViewMode::prioritize && mode != m_lastMode) showNewPrioritizeScreen();
    if (mode == ViewMode::optimize && mode != m_lastMode) showNewOptimizeScreen();
    m_lastMode = mode;
    update();
}
