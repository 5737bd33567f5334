#include "ui/app/ContentView.h"

#include "core/app/MainWindowListeners.h"
#include "core/app/TaskListViewModel.h"
#include "core/services/Loggable.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskRepository.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "ui/app/BoardErrorView.h"
#include "ui/app/BoardLoadingView.h"
#include "ui/app/TaskListView.h"
#include "ui/app/ViewModeSidebar.h"
#include "core/board/BoardState.h"
#include "ui/importexport/TaskExportView.h"
#include "ui/importexport/TaskImportView.h"
#include "ui/quickentry/QuickTaskEntryView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

ContentView::ContentView(TaskListViewModel& viewModel, TaskRepository& repository, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_repository(repository), m_board(viewModel.board()) {
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(800, 600);
    setAccessibleName(QStringLiteral("Brevant Main Application"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_loadingView = new BoardLoadingView(m_board, m_stack);
    m_errorView = new BoardErrorView(QString(), [this] { m_viewModel.loadBoard(); }, m_stack);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);

    connect(&m_board, &BoardState::loadingStateChanged, this, &ContentView::syncScreen);
    // Every placement ends by asking for the lanes' WIP counts; the board
    // counts as placed from the turn after.
    NotificationCenter::defaultCenter().addObserver(
        BoardState::swimLaneWIPCountsChanged(), this, [this](const Notification& notification) {
            if (notification.object.value<QObject*>() != &m_board) return;
            Scheduler::shared().schedule(0, this, [this] { prepareLoadedContent(); });
        });
    // The cards placed, the screen is built while the load's closing steps
    // are still shown; the lanes' counts follow as on any board.
    connect(&m_board, &BoardState::tasksPlaced, this, &ContentView::prepareLoadedContent);
    connect(&m_viewModel, &TaskListViewModel::currentViewModeChanged, this, [this] {
        setAccessibleDescription(accessibilityValue());
    });
    setAccessibleDescription(accessibilityValue());
    syncScreen();
}

ContentView::~ContentView() = default;

QString ContentView::accessibilityValue() const {
    return QStringLiteral("Task management interface with ") + viewModeAccessibilityWord(m_viewModel.currentViewMode()) +
           QStringLiteral(" view");
}

bool ContentView::shouldShowViewModeSidebar() const {
    if (m_repository.loadingState().kind == TaskRepositoryLoadingState::Kind::loading) return false;
    if (m_viewModel.needsTaskManagerPermissions()) return false;
    if (m_viewModel.errorMessage()) return false;
    return true;
}

void ContentView::syncScreen() {
    const BoardLoadingState state = m_board.loadingState();
    Screen next = Screen::loading;
    if (state.kind() == BoardLoadingState::Case::error) next = Screen::error;
    if (state.kind() == BoardLoadingState::Case::loaded) next = Screen::loaded;
    if (next == Screen::error) {
        m_errorView->setErrorDescription(state.errorDescription());
        // A board database that cannot be read can be looked at where it lies.
        const AppErrorPtr failure = state.error() ? AppError::fromException(state.error()) : AppErrorPtr();
        m_errorView->setFilePath(failure && failure->domain() == BoardState::boardDatabaseErrorDomain
                                     ? failure->userInfo().value(QStringLiteral("path")).toString()
                                     : QString());
    }
    if (next == m_screen && (next != Screen::loaded || m_listeners)) return;
    const bool wasLoaded = m_screen == Screen::loaded;
    m_screen = next;
    switch (next) {
    case Screen::loading: m_stack->setCurrentWidget(m_loadingView); break;
    case Screen::error: m_stack->setCurrentWidget(m_errorView); break;
    case Screen::loaded: enterLoaded(); break;
    }
    if (wasLoaded && next != Screen::loaded) leaveLoaded();
    emit screenChanged(next);
}

void ContentView::buildLoadedContent() {
    m_loaded = new QWidget(m_stack);
    m_loaded->setObjectName(QStringLiteral("loadedContent"));
    auto* row = new QHBoxLayout(m_loaded);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new ViewModeSidebar(m_viewModel.currentViewMode(), m_loaded);
    m_taskListView = new TaskListView(m_viewModel, m_repository, m_loaded);
    row->addWidget(m_sidebar);
    row->addWidget(m_taskListView, 1);
    m_stack->addWidget(m_loaded);
    // One click switches once.
    connect(m_sidebar, &ViewModeSidebar::modeChosen, &m_viewModel, &TaskListViewModel::switchToViewMode);
    connect(&m_viewModel, &TaskListViewModel::currentViewModeChanged, m_sidebar, &ViewModeSidebar::setSelectedMode);
    connect(&m_repository, &TaskRepository::loadingStateChanged, this, &ContentView::syncSidebar);
    connect(&m_viewModel, &TaskListViewModel::needsTaskManagerPermissionsChanged, this, &ContentView::syncSidebar);
    connect(&m_viewModel, &TaskListViewModel::errorMessageChanged, this, &ContentView::syncSidebar);
}

void ContentView::prepareLoadedContent() {
    // The first load still shows its closing messages for a while after its
    // tasks are placed: meanwhile the board screen is built and laid out out
    // of sight, so that it shows at once when they end.
    if (m_loaded || m_screen != Screen::loading) return;
    // Only once the load has handed its tasks to the placement (its last
    // step, from 90 %) and the placement has placed them.
    if (m_board.loadingState().kind() != BoardLoadingState::Case::loading ||
        m_board.loadingProgress() < BoardState::finalizingProgress ||
        (m_board.isOrganizing() && !m_board.hasPlacedTasks()))
        return;
    buildLoadedContent();
    syncSidebar();
    m_loaded->setGeometry(m_stack->currentWidget()->geometry());
    // The lists learn which of them need a scroll bar...
    layOutOffScreen(QRegion(0, 0, 1, 1));
    // ...and, with the scroll bars in place on the next turn, lay their cards
    // out at their final width; the screen is drawn once, so the card
    // heights and images are at hand for the first real frame.
    Scheduler::shared().schedule(0, this, [this] {
        if (m_screen == Screen::loading && m_loaded) layOutOffScreen(QRegion(m_loaded->rect()));
    });
}

void ContentView::layOutOffScreen(const QRegion& drawn) {
    // Drawing sizes every hidden widget; a hidden list lays out its pending
    // rows once asked where one of them is.
    const qreal ratio = m_loaded->devicePixelRatioF();
    QImage frame(m_loaded->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    m_loaded->render(&frame, QPoint(), drawn);
    for (QListView* view : m_loaded->findChildren<QListView*>())
        if (view->model() && view->model()->rowCount(view->rootIndex()) > 0)
            view->visualRect(view->model()->index(0, 0, view->rootIndex()));
}

void ContentView::syncSidebar() {
    if (m_sidebar) m_sidebar->setVisible(shouldShowViewModeSidebar());
}

void ContentView::enterLoaded() {
    if (!m_loaded) buildLoadedContent();
    m_stack->setCurrentWidget(m_loaded);
    syncSidebar();
    MainWindowListeners::Sheets sheets;
    sheets.showQuickTaskEntry = [this] { showSheet(Sheet::quickTaskEntry); };
    sheets.showTaskImport = [this] { showSheet(Sheet::taskImport); };
    sheets.showTaskExport = [this] { showSheet(Sheet::taskExport); };
    m_listeners = std::make_unique<MainWindowListeners>(m_viewModel, std::move(sheets));
    // The lanes recount their WIP figures once the board is on screen.
    QPointer<BoardState> board = &m_board;
    Scheduler::shared().schedule(300, [board] {
        logging::log(LogOperation::debug, QStringLiteral("ContentView"),
                     QStringLiteral("Triggering SwimLane WIP count update when content view appears"),
                     LogCategory::general, __FILE__, "enterLoaded", __LINE__);
        NotificationCenter::defaultCenter().post(NotificationNames::swimLaneWIPCountsChanged,
                                                 QVariant::fromValue<QObject*>(board.data()));
    });
}

void ContentView::leaveLoaded() { m_listeners.reset(); }

bool ContentView::isSheetShowing(Sheet sheet) const {
    const QDialog* dialog = m_sheets[int(sheet)];
    return dialog && dialog->isVisible();
}

QDialog* ContentView::sheet(Sheet sheet) const { return m_sheets[int(sheet)]; }

void ContentView::showSheet(Sheet which) {
    if (isSheetShowing(which)) return;
    // A sheet is built anew each time it opens, so every presentation starts empty.
    QDialog* sheet = nullptr;
    switch (which) {
    case Sheet::quickTaskEntry:
        sheet = new QuickTaskEntryView(window());
        sheet->setObjectName(QStringLiteral("QuickTaskEntryViewSheet"));
        break;
    case Sheet::taskImport: sheet = new TaskImportView(m_board, window()); break;
    case Sheet::taskExport: sheet = new TaskExportView(m_board, window()); break;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheets[int(which)] = sheet;
    sheet->show();
}
