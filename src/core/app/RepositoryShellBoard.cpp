/*
 * Fetches tasks through the repository and reports the load as a state, a progress value and a
 * message. A load passes from loading to loaded or error, each step going through setState(),
 * which emits the signals. Lists handed to updateTasks() replace the tasks without touching that
 * state.
 */
#include "core/app/RepositoryShellBoard.h"

#include "core/services/AppError.h"
#include "core/sources/TaskRepository.h"

#include <QUuid>

RepositoryShellBoard::RepositoryShellBoard(TaskRepository* repository, QObject* parent)
    : ShellBoard(parent), m_repository(repository ? repository : &TaskRepository::shared()),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {}

QString RepositoryShellBoard::debugDescription() const {
    return QStringLiteral("BoardState(id: %1, columns: 0, swimLanes: 0 items)").arg(m_id);
}

// All fields are stored before either signal, so a slot reads matching values. Progress is
// signalled on every call, the state only when it differs.
void RepositoryShellBoard::setState(LoadingCase state, double progress, const QString& message) {
    const bool stateChanged = state != m_case;
    m_case = state;
    m_progress = progress;
    m_message = message;
    emit loadingProgressChanged();
    if (stateChanged) emit loadingStateChanged();
}

void RepositoryShellBoard::loadDataAsync() {
    // A second call during a load is dropped; after loaded or error a new load may start.
    if (m_case == LoadingCase::loading) return;
    m_errorDescription.clear();
    setState(LoadingCase::loading, 0.1, QStringLiteral("Loading tasks from repository..."));
    m_repository->refreshTaskManagers();
    QPointer<RepositoryShellBoard> self(this);
    // With this object as context, the continuation runs in its thread and is not run once it is
    // destroyed.
    m_repository->fetchTasks().then(this, [this](QFuture<QList<WorkItemPtr>> done) {
        try {
            // result() rethrows a failed fetch's exception, so the earlier tasks stay in place.
            m_tasks = done.result();
            info(QStringLiteral("Loaded %1 tasks").arg(m_tasks.size()));
            setState(LoadingCase::loaded, 1.0, QStringLiteral("Loading complete!"));
        } catch (...) {
            const AppErrorPtr failure = AppError::fromException(std::current_exception());
            error(QStringLiteral("Board load failed: ") + failure->message());
            // Set before the state changes, so slots reacting to the error can already read it.
            m_errorDescription = failure->message();
            setState(LoadingCase::error, 0, QStringLiteral("Loading tasks from repository..."));
        }
    });
}

void RepositoryShellBoard::updateTasks(const QList<WorkItemPtr>& tasks) {
    info(QStringLiteral("Received %1 tasks to organize").arg(tasks.size()));
    m_tasks = tasks;
    emit displayStateChanged();
}

void RepositoryShellBoard::presentBoardSearchOverlay() {
    m_searchVisible = true;
    emit displayStateChanged();
}

void RepositoryShellBoard::dismissBoardSearchOverlay(bool) {
    m_searchVisible = false;
    emit displayStateChanged();
}
