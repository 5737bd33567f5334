// The board's first load at start-up: fetch the tasks of every enabled
// source, hand them to the placement and report the load through the
// published loading state, progress and status text.

#include "core/board/BoardState.h"

#include "core/sources/TaskRepository.h"

#include <QPointer>
#include <QPromise>

BoardState* BoardState::createDefault(QObject* parent) {
    auto* board = new BoardState({}, parent);
    // Started on the next turn of the main loop, so the caller can connect first.
    QPointer<BoardState> self(board);
    Scheduler::shared().schedule(0, board, [self] {
        if (self) self->loadDataAsync();
    });
    return board;
}

QFuture<void> BoardState::loadDataAsync(TaskRepository* source) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();

    setLoadingProgress(0.0);
    setLoadingStatusMessage(QStringLiteral("Initializing..."));
    info(QStringLiteral("BOARD STATE ASYNC LOADING START"));
    setLoadingState(BoardLoadingState::loading());
    info(QStringLiteral("Requesting tasks from TaskRepository"));
    setLoadingStatusMessage(QStringLiteral("Loading tasks from repository..."));

    TaskRepository* repository = source ? source : &TaskRepository::shared();
    repository->fetchTasks().then(this, [this, promise, repository](QFuture<WorkItemList> fetched) {
        WorkItemList tasks;
        try {
            tasks = fetched.result();
        } catch (...) {
            failLoad(std::current_exception(), promise);
            return;
        }
        info(QStringLiteral("Organizing %1 tasks").arg(tasks.size()));
        setLoadingStatusMessage(QStringLiteral("Organizing %1 tasks...").arg(tasks.size()));
        setLoadingProgress(0.7);
        m_holdsUserTasks = true;
        SourceList failed;
        for (TaskManagerProtocol* source : repository->lastFailedManagers()) failed.append(source);
        SourceList loaded;
        for (TaskManagerProtocol* source : repository->lastFullyListedManagers()) loaded.append(source);
        organizeTasks(tasks, failed, loaded);
        setLoadingProgress(0.9);
        setLoadingStatusMessage(QStringLiteral("Finalizing..."));

        Scheduler::shared().schedule(500, this, [this, promise] {
            info(QStringLiteral("BOARD STATE ASYNC LOADING COMPLETE"));
            setLoadingProgress(1.0);
            setLoadingStatusMessage(QStringLiteral("Loading complete!"));
            Scheduler::shared().schedule(300, this, [this, promise] {
                setLoadingState(BoardLoadingState::loaded());
                NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(),
                                                         QVariant::fromValue<QObject*>(this));
                promise->finish();
            });
        });
    });
    return promise->future();
}

void BoardState::failLoad(std::exception_ptr failure, const std::shared_ptr<QPromise<void>>& promise) {
    const AppErrorPtr error = AppError::fromException(failure);
    const QString message = QStringLiteral("❌ Error during async BoardState loading: ") + error->message();
    QPointer<BoardState> self(this);
    // The state changes once the error line has been written.
    errorAsync(message).then(this, [self, failure, error, promise] {
        if (self) self->setLoadingState(BoardLoadingState::failed(failure, error->message()));
        promise->finish();
    });
}
