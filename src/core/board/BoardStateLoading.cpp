// The board's first load at start-up: fetch the tasks of every enabled
// source, hand them to the placement and report the load through the
// published loading state, progress and status text.

#include "core/board/BoardState.h"

#include "core/board/ColumnManager.h"
#include "core/board/PriorityManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/persistence/PersistenceManager.h"
#include "core/services/AppError.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskRepository.h"
#include "platform/ContextContinuation.h"
#include "platform/StartupTimeline.h"

#include <QFileInfo>
#include <QPointer>
#include <QPromise>

#include <cmath>
#include <memory>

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
    // A board database that could not be opened is tried again first; while
    // it stays unusable the board is not shown at all, rather than shown
    // empty or with places that would not be kept.
    PersistenceManager& persistence = PersistenceManager::shared();
    const std::optional<PersistenceManager::OpenProblem> problem = persistence.openProblem();
    if (problem && problem->kind == PersistenceManager::OpenProblem::Kind::unusable) {
        setLoadingStatusMessage(QStringLiteral("Opening the board database..."));
        thenIn(persistence.reopen(), this, [this, promise, repository](QFuture<bool> reopened) {
            bool usable = false;
            try {
                usable = reopened.result();
            } catch (...) {
            }
            PersistenceManager& persistence = PersistenceManager::shared();
            if (!usable) {
                failLoad(std::make_exception_ptr(boardDatabaseError(persistence)), promise);
                return;
            }
            reloadStoredLayout();
            fetchAndPlace(repository, promise);
        });
        return promise->future();
    }
    fetchAndPlace(repository, promise);
    return promise->future();
}

AppError BoardState::boardDatabaseError(const PersistenceManager& persistence) {
    const std::optional<PersistenceManager::OpenProblem> problem = persistence.openProblem();
    QString reason = problem ? problem->reason : QString();
    if (problem && !problem->detail.isEmpty()) reason += QStringLiteral(" (") + problem->detail + QLatin1Char(')');
    // A board that was never made (a first start) has no file to repair or
    // put back: the reason alone says what to do.
    const bool neverMade = !persistence.existedBeforeOpen() && !QFileInfo::exists(persistence.databasePath());
    const QString advice = neverMade ? QStringLiteral("No board has been made there yet; Brevant makes it when you "
                                                      "Retry once that is put right.")
                                     : QStringLiteral("The board is not shown until it can be read, and nothing is "
                                                      "written to the file. Retry once the file is repaired or back "
                                                      "in place, or move it elsewhere to start a new board.");
    return AppError(boardDatabaseErrorDomain, 1,
                    QStringLiteral("The board database could not be opened or read:\n%1\n%2\n\n%3")
                        .arg(persistence.databasePath(), reason, advice),
                    {{QStringLiteral("path"), persistence.databasePath()}});
}

void BoardState::reloadStoredLayout() {
    info(QStringLiteral("Board database opened again; reading the stored columns, lanes and priorities"));
    m_columnManager->reload();
    m_swimLaneManager->reload();
    m_priorityManager->reload();
    m_zoomLevel = clampedZoom(PersistenceManager::shared().loadAppConfiguration().zoomLevel);
}

void BoardState::tellIfChangesAreNotSaved() {
    if (const std::optional<QString> notice = PersistenceManager::shared().unsavedChangesNoticeOnce())
        ToastManager::shared().show(*notice, ToastManager::ToastStyle::error, ToastManager::untilDismissed);
}

void BoardState::fetchAndPlace(TaskRepository* repository, const std::shared_ptr<QPromise<void>>& promise) {
    // While the sources load, their progress moves this load's towards its
    // next step, in whole percents, so each value shown is a new one.
    constexpr double organizing = 0.7;
    auto following = std::make_shared<QMetaObject::Connection>();
    *following = connect(repository, &TaskRepository::loadingProgressChanged, this, [this](double fetched) {
        if (m_loadingState.kind() != BoardLoadingState::Case::loading) return;
        const double share = std::floor(fetched / TaskRepository::sourcesLoadedProgress * organizing * 100.0) / 100.0;
        if (share > m_loadingProgress && share < organizing) setLoadingProgress(share);
    });
    const QFuture<WorkItemList> fetching = repository->fetchTasks();
    thenIn(fetching, this, [this, promise, repository, following](QFuture<WorkItemList> fetched) {
        disconnect(*following);
        WorkItemList tasks;
        try {
            tasks = fetched.result();
        } catch (...) {
            failLoad(std::current_exception(), promise);
            return;
        }
        // Every source's tasks are in: from here the start's time is the board's own.
        StartupTimeline::markOnce("tasks-fetched");
        info(QStringLiteral("Organizing %1 tasks").arg(tasks.size()));
        setLoadingStatusMessage(QStringLiteral("Organizing %1 tasks...").arg(tasks.size()));
        setLoadingProgress(0.7);
        m_holdsUserTasks = true;
        SourceList failed;
        for (TaskManagerProtocol* source : repository->lastFailedManagers()) failed.append(source);
        SourceList loaded;
        for (TaskManagerProtocol* source : repository->lastFullyListedManagers()) loaded.append(source);
        organizeTasks(tasks, failed, loaded);
        m_columnManager->checkStoredPlaces();
        // The pause runs from here: drawing this step may wait for the
        // display to take the frames before it, and that wait is part of it.
        // (A start's timeline marks it: its paints may come well after.)
        StartupTimeline::markOnce("placed");
        Scheduler::shared().schedule(500, this, [this, promise] {
            // The last pause, too, runs from the moment its step begins:
            // drawing the completed step is part of it.
            Scheduler::shared().schedule(300, this, [this, promise] {
                setLoadingState(BoardLoadingState::loaded());
                tellIfChangesAreNotSaved();
                NotificationCenter::defaultCenter().post(swimLaneWIPCountsChanged(),
                                                         QVariant::fromValue<QObject*>(this));
                promise->finish();
            });
            info(QStringLiteral("BOARD STATE ASYNC LOADING COMPLETE"));
            setLoadingProgress(1.0);
            setLoadingStatusMessage(QStringLiteral("Loading complete!"));
        });
        setLoadingStatusMessage(QStringLiteral("Finalizing..."));
        setLoadingProgress(finalizingProgress);
    });
}

void BoardState::failLoad(std::exception_ptr failure, const std::shared_ptr<QPromise<void>>& promise) {
    const AppErrorPtr error = AppError::fromException(failure);
    const QString message = QStringLiteral("❌ Error during async BoardState loading: ") + error->message();
    QPointer<BoardState> self(this);
    // The state changes once the error line has been written.
    thenIn(errorAsync(message), this, [self, failure, error, promise] {
        if (self) self->setLoadingState(BoardLoadingState::failed(failure, error->message()));
        promise->finish();
    });
}
