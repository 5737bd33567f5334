/*
 * Holds the set of selected card ids and passes each write through writeSelection, which replaces
 * the set and then signals. The operations work out the new set first, and emit willChange ahead
 * of the write, so its listeners still see the former selection. A set that comes out equal to the
 * old one is written and signalled all the same.
 */
#include "core/board/SelectionManager.h"

SelectionManager::SelectionManager(QObject* parent) : QObject(parent) {}

// Does not emit willChange itself; the caller must have done so before.
void SelectionManager::writeSelection(QSet<QString> ids) {
    m_selectedTaskIds = std::move(ids);
    emit selectedTaskIdsChanged();
}

void SelectionManager::selectTask(const QString& taskId, bool extendSelection) {
    emit willChange();
    // With A selected, choosing B gives {A, B} when extending and {B} otherwise.
    if (extendSelection) {
        QSet<QString> ids = m_selectedTaskIds;
        ids.insert(taskId);
        writeSelection(std::move(ids));
        debug(QStringLiteral("Added task %1 to selection. Total selected: %2").arg(logging::argText(taskId),
                                                                                   logging::argText(m_selectedTaskIds.size())));
        return;
    }
    // Read before the write, since the log line gives the size of the selection being replaced.
    const qsizetype previous = m_selectedTaskIds.size();
    writeSelection({taskId});
    debug(QStringLiteral("Selected task %1, replacing previous selection of %2 tasks").arg(logging::argText(taskId),
                                                                                           logging::argText(previous)));
}

void SelectionManager::deselectTask(const QString& taskId) {
    emit willChange();
    // willChange is already out here, so for an id that is not selected it has no
    // selectedTaskIdsChanged after it.
    if (!m_selectedTaskIds.contains(taskId)) return;
    QSet<QString> ids = m_selectedTaskIds;
    ids.remove(taskId);
    writeSelection(std::move(ids));
    debug(QStringLiteral("Deselected task %1. Remaining selected: %2").arg(logging::argText(taskId),
                                                                           logging::argText(m_selectedTaskIds.size())));
}

void SelectionManager::deselectAllTasks() {
    emit willChange();
    const qsizetype previous = m_selectedTaskIds.size();
    writeSelection({});
    debug(QStringLiteral("Deselected all %1 tasks").arg(previous));
}

void SelectionManager::toggleTaskSelection(const QString& taskId) {
    emit willChange();
    QSet<QString> ids = m_selectedTaskIds;
    // QSet::remove answers whether the id was present, so one call serves as both the test and the
    // removal.
    if (ids.remove(taskId)) {
        writeSelection(std::move(ids));
        debug(QStringLiteral("Toggled OFF task %1. Remaining selected: %2").arg(logging::argText(taskId),
                                                                                logging::argText(m_selectedTaskIds.size())));
    } else {
        ids.insert(taskId);
        writeSelection(std::move(ids));
        debug(QStringLiteral("Toggled ON task %1. Total selected: %2").arg(logging::argText(taskId),
                                                                           logging::argText(m_selectedTaskIds.size())));
    }
}

void SelectionManager::clearSelectionOnReload() {
    emit willChange();
    writeSelection({});
}

void SelectionManager::removeFromSelection(const QString& taskId) {
    // Tested before willChange, unlike in deselectTask, so an unselected id stays silent.
    if (!m_selectedTaskIds.contains(taskId)) return;
    emit willChange();
    QSet<QString> ids = m_selectedTaskIds;
    ids.remove(taskId);
    writeSelection(std::move(ids));
    debug(QStringLiteral("Removed task %1 from selection. Remaining: %2").arg(logging::argText(taskId),
                                                                              logging::argText(m_selectedTaskIds.size())));
}
