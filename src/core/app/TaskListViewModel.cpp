/*
 * Reloads tasks into the board and publishes the outcome as properties with change signals.
 * loadTasks() checks the board's state, clears the last outcome and defers to runLoad(), which
 * fetches through the repository and passes the result to BoardState::updateTasks(). Each fetch is
 * numbered, so that an older one finishing late changes nothing. Failures go through mapFailure(),
 * which picks a message, the permission flag or a switch of sources. A change of the source
 * configuration arrives as a notification and leads back to loadTasks() after a delay.
 */
#include "core/app/TaskListViewModel.h"

#include "core/app/Announce.h"
#include "core/board/BoardState.h"
#include "core/omnifocus/AppleScriptError.h"
#include "core/services/AppError.h"
#include "core/services/NotificationNames.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/sources/TaskRepository.h"
#include "platform/ContextContinuation.h"
#include "platform/Scheduler.h"

TaskListViewModel::TaskListViewModel(BoardState& board, std::optional<QList<TaskManagerProtocol*>> taskManagers,
                                     TaskRepository* repository, QObject* parent)
    : QObject(parent), m_board(board), m_repository(repository ? repository : &TaskRepository::shared()) {
    // This list is kept for taskManagers(); loading goes through m_repository and does not read
    // it.
    m_taskManagers = taskManagers ? *taskManagers : TaskManagerFactory::enabledManagers();
    updateCurrentTaskSources();
    setupTaskLoadingObservers();
    // A load asked for while the board loads (a source switched on as the
    // first-run guide closes) runs once the board is loaded: the board's own
    // load read the sources as they were when it began.
    connect(&m_board, &BoardState::loadingStateChanged, this, [this] {
        if (!m_loadWhenBoardLoaded) return;
        const BoardLoadingState::Case now = m_board.loadingState().kind();
        if (now == BoardLoadingState::Case::loading) return;
        // The request is used up when loading ends, however it ends: a board that went into the
        // error state drops it, and a later successful load does not bring it back.
        m_loadWhenBoardLoaded = false;
        if (now != BoardLoadingState::Case::loaded) return;
        info(QStringLiteral("Loading the tasks asked for while the board was loading"));
        loadTasks();
    });
    info(QStringLiteral("Using board state: ") + m_board.debugDescription() +
         QStringLiteral(" & task sources: ") + m_currentTaskSources);
}

// The observers registered in setupTaskLoadingObservers() capture `this`; left in the center, they
// would be called on a destroyed object.
TaskListViewModel::~TaskListViewModel() { NotificationCenter::defaultCenter().removeObservers(this); }

QString TaskListViewModel::noSourcesMessage() {
    return QStringLiteral("⚠️ No task sources are enabled. Please enable at least one source in Settings.");
}
QString TaskListViewModel::omniFocusNotRunningMessage() { return QStringLiteral("⚠️ OmniFocus isn't running."); }
QString TaskListViewModel::omniFocusProRequiredMessage() {
    return QStringLiteral("⚠️ OmniFocus Pro is required for scripting. OmniFocus has been disabled as a task source. "
                          "Plain Text has been enabled as a fallback.");
}

void TaskListViewModel::setupTaskLoadingObservers() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(NotificationNames::taskLoadingComplete, this,
                       [this](const Notification&) { handleTaskLoadingComplete(); });
    center.addObserver(NotificationNames::taskLoadingError, this,
                       [this](const Notification& n) { handleTaskLoadingError(n); });
    center.addObserver(NotificationNames::taskSourceConfigurationChanged, this,
                       [this](const Notification& n) { handleTaskSourceConfigurationChanged(n); });
}

void TaskListViewModel::refreshRepositorySources() { m_repository->refreshTaskManagers(); }

// Reads the repository's description, so a caller that wants fresh text refreshes the repository
// first. The signal is sent just when the text differs.
void TaskListViewModel::updateCurrentTaskSources() {
    const QString description = m_repository->taskManagersDescription();
    const QString text = description.isEmpty() ? QStringLiteral("No sources enabled") : description;
    if (text == m_currentTaskSources) return;
    m_currentTaskSources = text;
    emit currentTaskSourcesChanged();
}

void TaskListViewModel::setTasks(const QList<WorkItemPtr>& tasks) {
    // Only empty after empty is skipped. A non-empty list is announced even if it equals the
    // current one, because the items are shared pointers whose contents may have changed.
    if (tasks.isEmpty() && m_tasks.isEmpty()) return;
    m_tasks = tasks;
    emit tasksChanged();
}

void TaskListViewModel::setErrorMessage(const std::optional<QString>& message) {
    if (message == m_errorMessage) return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void TaskListViewModel::setNeedsPermissions(bool needs) {
    if (needs == m_needsTaskManagerPermissions) return;
    m_needsTaskManagerPermissions = needs;
    emit needsTaskManagerPermissionsChanged();
}

void TaskListViewModel::handleError(const QString& message) {
    error(message);
    setErrorMessage(message);
}

void TaskListViewModel::loadBoard() {
    if (m_board.loadingState().kind() == BoardLoadingState::Case::loading) return;
    // Done before the board's load starts, so that the load is given a repository with the current
    // sources.
    m_repository->refreshTaskManagers();
    m_board.loadDataAsync(m_repository);
}

// Reloads only over a loaded board. A request made in the notLoaded or error state is dropped,
// while one made during loading is remembered and run by the handler connected in the constructor.
void TaskListViewModel::loadTasks() {
    switch (m_board.loadingState().kind()) {
    case BoardLoadingState::Case::notLoaded:
        info(QStringLiteral("Skipping loadTasks() - BoardState not yet loaded"));
        return;
    case BoardLoadingState::Case::loading:
        info(QStringLiteral("Skipping loadTasks() - BoardState still loading"));
        // A flag and not a count: three requests during one board load lead to a single reload
        // afterwards.
        m_loadWhenBoardLoaded = true;
        return;
    case BoardLoadingState::Case::error:
        info(QStringLiteral("Skipping loadTasks() - BoardState in error state"));
        return;
    case BoardLoadingState::Case::loaded: break;
    }
    // The previous outcome is cleared at once, ahead of the deferred fetch, so an old message or
    // permission hint does not stand beside a running reload. The task list is empty until the
    // fetch ends; the board's cards are not touched here.
    setErrorMessage(std::nullopt);
    setNeedsPermissions(false);
    setTasks({});
    info(QStringLiteral("TASK FETCHING START - TaskListViewModel.loadTasks() using TaskRepository"));
    debug(QStringLiteral("Available task managers from repository: ") + m_repository->taskManagersDescription());
    debug(QStringLiteral("Updating task sources from repository"));
    refreshRepositorySources();
    updateCurrentTaskSources();
    // The rest runs on a later turn of the main loop, as a task of its own.
    Scheduler::shared().schedule(0, this, [this] { runLoad(); });
}

void TaskListViewModel::runLoad() {
    debug(QStringLiteral("Checking if repository has any enabled task managers"));
    // With no source at all, Plain Text is switched on and the load goes on with it. If that fails
    // too, the message is published and loadFinished still goes out, so whoever waits for the end
    // of the reload is not left waiting.
    if (!m_repository->hasTaskManagers()) {
        debug(QStringLiteral("No task sources enabled - having repository enable Plain Text as fallback"));
        const bool enabled = m_repository->enablePlainTextAsFallback();
        updateCurrentTaskSources();
        if (!enabled) {
            handleError(noSourcesMessage());
            emit loadFinished();
            return;
        }
    }
    debug(QStringLiteral("Starting task fetch process from repository"));
    debug(QStringLiteral("Fetching tasks from repository"));
    // Repeated after loadTasks() did it, because the sources may have changed in between, through
    // the fallback above or during the turn that passed.
    refreshRepositorySources();

    // Example: load 1 is still fetching when another reload makes m_loads 2. When load 1 ends, 1
    // differs from 2 and it returns without touching tasks, board or messages, and without
    // loadFinished; load 2 reports for both.
    const quint64 load = ++m_loads;
    QFuture<QList<WorkItemPtr>> fetch = m_fetcher ? m_fetcher() : m_repository->fetchTasks();
    thenIn(fetch, this, [this, load](QFuture<QList<WorkItemPtr>> done) {
        // A reload asked for after this one tells the outcome: it read later.
        if (load != m_loads) {
            debug(QStringLiteral("A newer reload started meanwhile; it brings the tasks"));
            return;
        }
        bool permissionIssue = false;
        bool failed = false;
        QList<WorkItemPtr> fetched;
        try {
            // result() throws again whatever exception the fetch stored, so failures of the fetch
            // arrive in the catch below.
            fetched = done.result();
            info(QStringLiteral("Loaded %1 tasks from repository").arg(fetched.size()));
        } catch (...) {
            failed = true;
            const AppErrorPtr failure = AppError::fromException(std::current_exception());
            // May already set an error message or schedule another reload. The permission flag is
            // only returned, and is raised further down once the task list has been published.
            permissionIssue = mapFailure(*failure);
        }
        // After a failure `fetched` is empty, so this list stays empty although the board keeps
        // its cards.
        setTasks(fetched);
        if (!failed) {
            debug(QStringLiteral("Updating board state with %1 fetched tasks").arg(fetched.size()));
            // Sources whose load failed keep their cards and what is stored
            // for them; so does a source the load did not ask (switched off),
            // and one that could not list all its tasks keeps what is stored.
            BoardState::SourceList failed;
            // Within this block `failed` is the list of sources and hides the bool tested above.
            for (TaskManagerProtocol* source : m_repository->lastFailedManagers()) failed.append(source);
            BoardState::SourceList loaded;
            for (TaskManagerProtocol* source : m_repository->lastFullyListedManagers()) loaded.append(source);
            m_board.updateTasks(fetched, failed, loaded);
        } else {
            // A failed fetch leaves the board and everything stored for it as
            // it was; the message or the permission help tells the user.
            debug(QStringLiteral("Fetch failed - keeping the board's tasks as they are"));
        }
        if (permissionIssue) setNeedsPermissions(true);
        info(QStringLiteral("TASK FETCHING COMPLETE - Loaded total of %1 tasks via TaskRepository").arg(fetched.size()));
        // Sent last, so that a listener finds tasks, board, message and permission flag already up
        // to date.
        emit loadFinished();
    });
}

// Sorts a failure by kind first and by code second. A true answer makes the caller raise the
// permission flag, and no message is set for it here. False means the failure has been dealt with
// here, by a message or a log entry.
bool TaskListViewModel::mapFailure(const AppError& failure) {
    if (const auto* script = dynamic_cast<const AppleScriptError*>(&failure)) {
        switch (script->kind()) {
        case AppleScriptError::Case::omniFocusNotRunning: handleError(omniFocusNotRunningMessage()); return false;
        case AppleScriptError::Case::permissionDenied: return true;
        case AppleScriptError::Case::omniFocusProRequired: {
            warning(QStringLiteral("OmniFocus Pro required but not available. Disabling OmniFocus as a task source."));
            setErrorMessage(omniFocusProRequiredMessage());
            // Reads the whole configuration and changes two fields, so that the settings of other
            // sources survive the write.
            TaskSourceConfiguration configuration = TaskManagerFactory::getTaskSourceConfiguration();
            configuration.isOmniFocusEnabled = false;
            configuration.isPlainTextEnabled = true;
            // OmniFocus failed to load, so its stored card places stay: the
            // user did not switch it off.
            TaskManagerFactory::setTaskSourceConfiguration(configuration, false);
            // The repository has to take up the new configuration before its description is read
            // for the source text.
            refreshRepositorySources();
            updateCurrentTaskSources();
            NotificationCenter::defaultCenter().post(NotificationNames::taskSourceConfigurationChanged);
            QPointer<TaskListViewModel> self(this);
            // This reload comes on top of the one handleTaskSourceConfigurationChanged() schedules
            // for the notification just posted. If the two overlap, the number in m_loads lets
            // only the later outcome through.
            Scheduler::shared().schedule(500, this, [self] {
                if (self) self->loadTasks();
            });
            return false;
        }
        default: break;
        }
    }
    // Reached by errors of other types and by AppleScriptError kinds without a case above. These
    // three codes count as a permission issue; the rest are logged and set no message.
    const int code = failure.code();
    if (code == -600 || code == -1743 || code == -1728) return true;
    error(QStringLiteral("Error loading tasks from repository: ") + failure.message());
    return false;
}

// Does not compare with the current mode: choosing the same view again still emits the signal,
// makes the announcement and posts the count update.
void TaskListViewModel::switchToViewMode(ViewMode mode) {
    m_currentViewMode = mode;
    emit currentViewModeChanged(mode);
    info(QStringLiteral("Switched to view mode: ") + viewModeTitle(mode));
    announce(QStringLiteral("Switched to ") + viewModeTitle(mode) + QStringLiteral(" view"));
    QPointer<TaskListViewModel> self(this);
    Scheduler::shared().schedule(200, this, [self] {
        if (!self) return;
        debug(QStringLiteral("Triggering SwimLane WIP count update after view mode change"));
        // The board goes along as a plain QObject*, so a receiver has to read that type from the
        // variant and not BoardState*.
        NotificationCenter::defaultCenter().post(NotificationNames::swimLaneWIPCountsChanged,
                                                 QVariant::fromValue<QObject*>(&self->m_board));
    });
}

void TaskListViewModel::refreshUI() {
    Scheduler::shared().schedule(0, this, [this] {
        // The value itself means nothing; flipping it gives each call a change to signal. Two
        // calls in a row bring it back to where it was but still emit twice.
        m_forceRefresh = !m_forceRefresh;
        emit forceRefreshChanged();
    });
}

void TaskListViewModel::handleTaskLoadingComplete() { info(QStringLiteral("Received task loading complete notification")); }

void TaskListViewModel::handleTaskLoadingError(const Notification& notification) {
    // Copied out because the handler below runs on a later turn, when the notification passed by
    // reference may be gone.
    const QVariant object = notification.object;
    Scheduler::shared().schedule(0, this, [this, object] {
        info(QStringLiteral("Received task loading error notification"));
        // Gives null when the notification carries no AppErrorPtr, which leads to the general
        // message.
        const AppErrorPtr failure = object.value<AppErrorPtr>();
        if (failure)
            setErrorMessage(QStringLiteral("Error loading tasks: ") + failure->message());
        else
            setErrorMessage(QStringLiteral("Unknown error occurred while loading tasks"));
    });
}

// Works in two steps: the source text is updated on the next turn, and the reload follows after a
// further delay. Notifications are not merged, so two quick changes schedule two reloads, and an
// earlier fetch still running when the second starts is dropped by its number.
void TaskListViewModel::handleTaskSourceConfigurationChanged(const Notification&) {
    Scheduler::shared().schedule(0, this, [this] {
        info(QStringLiteral("Received task source configuration change notification"));
        updateCurrentTaskSources();
        Scheduler::shared().schedule(300, this, [this] { refreshAfterConfigChange(); });
    });
}

void TaskListViewModel::refreshAfterConfigChange() {
    info(QStringLiteral("Refreshing tasks after task source configuration change"));
    // loadTasks() refreshes the sources only once it has found the board loaded. Doing it here as
    // well keeps the repository current when that reload is skipped or put off.
    refreshRepositorySources();
    loadTasks();
}
