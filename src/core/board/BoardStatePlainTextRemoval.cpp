// Removal of plain-text tasks: out of the plain-text store, then off the
// board.

#include "core/board/BoardState.h"

#include "core/sources/PlainTextTaskManager.h"
#include "core/sources/TaskFutures.h"

namespace {
const QString plainTextTaskPrefix = QStringLiteral("plaintext-");
}  // namespace

QFuture<bool> BoardState::removeAllPlainTextTasks() {
    info(QStringLiteral("Removing all plain text tasks from the board"));
    QStringList ids;
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it)
        if (it.key().startsWith(plainTextTaskPrefix)) ids.append(it.key());
    info(QStringLiteral("Found %1 plain text tasks to remove").arg(ids.size()));
    if (ids.isEmpty()) {
        info(QStringLiteral("No plain text tasks to remove"));
        return readyFuture(true);
    }
    // The store first: when it refuses, the tasks stay on the board, where
    // they would come back from at the next start anyway.
    const bool removed = PlainTextTaskManager::shared().removeAllPlainTextTasks();
    if (!removed) {
        error(QStringLiteral("Failed to remove all plain text tasks from persistence"));
        return readyFuture(false);
    }
    info(QStringLiteral("Successfully removed all plain text tasks from persistence"));
    for (const QString& id : std::as_const(ids)) {
        removeTask(id);
        removeTaskPosition(id);
    }
    setNeedsRecalculation(true);
    emit willChange();
    return readyFuture(removed);
}

QFuture<bool> BoardState::removePlainTextTasks(const QStringList& taskIDs) {
    info(QStringLiteral("Removing %1 specific plain text tasks from the board").arg(taskIDs.size()));
    if (taskIDs.isEmpty()) return readyFuture(true);
    // Only plain-text ids: the plain-text store would otherwise delete the
    // stored place (and block) of another source's task.
    QStringList ids;
    for (const QString& id : taskIDs)
        if (id.startsWith(plainTextTaskPrefix)) ids.append(id);
    if (ids.size() != taskIDs.size())
        warning(QStringLiteral("Ignoring %1 task ids that are not plain text tasks").arg(taskIDs.size() - ids.size()));
    if (ids.isEmpty()) return readyFuture(true);
    for (const QString& id : std::as_const(ids)) {
        removeTask(id);
        removeTaskPosition(id);
    }
    const bool removed = PlainTextTaskManager::shared().removePlainTextTasks(ids);
    if (removed)
        info(QStringLiteral("Successfully removed specified plain text tasks from persistence"));
    else
        error(QStringLiteral("Failed to remove some plain text tasks from persistence"));
    setNeedsRecalculation(true);
    emit willChange();
    return readyFuture(removed);
}
