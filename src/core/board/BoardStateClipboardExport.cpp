// Task operations: copying tasks to the clipboard as markdown checkbox lines.

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/ClipboardManager.h"
#include "core/plaintext/PlainTextTaskExporter.h"
#include "platform/Announcer.h"

// Gathers a set of the board's cards, has PlainTextTaskExporter turn them into text, writes that
// to the clipboard and announces how many were exported. exportTasksToClipboard picks the cards by
// scope first and only then looks at the format, flat or grouped by column or lane.
// quickExportPlainTextTasks is the short path for plain text cards alone. Both return the task
// count with a success flag, and with nothing to write they return early and leave the clipboard
// alone.
bool BoardState::writeToClipboard(const QString& text) { return ClipboardManager::shared().writeToClipboard(text); }

ExportResult BoardState::exportTasksToClipboard(ExportScope scope, ExportFormat format,
                                                const std::optional<QUuid>& columnId,
                                                const std::optional<QUuid>& swimLaneId) {
    QList<WorkItemPtr> chosen;
    switch (scope) {
    case ExportScope::plainTextTasks:
        for (const WorkItemPtr& task : tasksInBoardOrder())
            if (std::dynamic_pointer_cast<PlainTextWorkItem>(task)) chosen.append(task);
        break;
    case ExportScope::allTasks:
        chosen = tasksInBoardOrder();
        break;
    case ExportScope::visibleTasks:
        // What the board shows: every cell through the filters and the search.
        for (const Column& column : columns())
            for (const SwimLane& lane : swimLanes()) chosen += tasksForColumnAndSwimLane(column.id, lane.id);
        break;
    case ExportScope::selectedTasks: {
        // The selection is an unordered set, so the board's order is walked and filtered by it;
        // the exporter then gets the cards in a stable order, and selected ids that the board does
        // not list drop out.
        const QSet<QString>& selected = m_selectionManager->selectedTaskIds();
        for (const WorkItemPtr& task : tasksInBoardOrder())
            if (selected.contains(task->id())) chosen.append(task);
        break;
    }
    case ExportScope::selectedColumn:
        // The column id matters for this scope alone; without it the result is the same as for an
        // empty choice.
        if (!columnId) return {0, false};
        chosen = tasksForColumn(*columnId);
        break;
    case ExportScope::selectedSwimLane:
        if (!swimLaneId) return {0, false};
        for (const Column& column : columns()) chosen += tasksForColumnAndSwimLane(column.id, *swimLaneId);
        break;
    }
    if (chosen.isEmpty()) return {0, false};

    const PlainTextTaskExporter exporter;
    QString text;
    int written = 0;
    if (format == ExportFormat::plainCheckbox) {
        text = exporter.exportTasks(chosen);
        written = int(chosen.size());
    } else {
        // The cells read below are derived lists, so stale ones are rebuilt before any group is
        // formed; otherwise cards could land in an old group or in none.
        if (m_needsRecalculation) rebuildDerivedCollections();
        QList<TaskExportGroup> groups;
        if (format == ExportFormat::columnOrganized) {
            for (const Column& column : columns()) {
                // Groups hold the ids of the whole column, chosen or not; the chosen list decides
                // separately which cards are up for export.
                const QStringList ids = columnTaskIds(column.id);
                groups.append({column.name, QSet<QString>(ids.cbegin(), ids.cend())});
            }
        } else {
            for (const SwimLane& lane : swimLanes()) {
                QSet<QString> ids;
                // The first half of a cell's key is its lane, so this unites the lane's cells
                // across all columns.
                for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
                    if (it.key().first == lane.id) ids.unite(QSet<QString>(it->cbegin(), it->cend()));
                groups.append({lane.name, ids});
            }
        }
        // Counting against the union counts a chosen card once even if two groups name it. With
        // five cards chosen and three of them in some group, written becomes 3.
        QSet<QString> grouped;
        for (const TaskExportGroup& group : groups) grouped.unite(group.taskIds);
        for (const WorkItemPtr& task : chosen)
            if (grouped.contains(task->id())) ++written;
        text = exporter.exportGroupedTasks(chosen, groups);
    }
    // Tasks that stand in no group are not written; with none written the
    // clipboard keeps what it had.
    if (written == 0) return {0, false};

    const bool success = writeToClipboard(text);
    if (success)
        Announcer::shared().announce(QStringLiteral("Exported %1 tasks to clipboard").arg(written),
                                     Announcer::Priority::High);
    // After a failed clipboard write the count is still the number of tasks prepared, so callers
    // must check the flag too.
    return {written, success};
}

QList<std::shared_ptr<PlainTextWorkItem>> BoardState::getAllPlainTextTasks() {
    QList<std::shared_ptr<PlainTextWorkItem>> result;
    // The cast yields null for other kinds of task, which skips them while board order is kept.
    for (const WorkItemPtr& task : tasksInBoardOrder())
        if (auto plain = std::dynamic_pointer_cast<PlainTextWorkItem>(task)) result.append(plain);
    return result;
}

ExportResult BoardState::quickExportPlainTextTasks() {
    const QList<std::shared_ptr<PlainTextWorkItem>> plain = getAllPlainTextTasks();
    if (plain.isEmpty()) return {0, false};
    const QString text = PlainTextTaskExporter().exportTasks(QList<WorkItemPtr>(plain.cbegin(), plain.cend()));
    const bool success = writeToClipboard(text);
    if (success)
        Announcer::shared().announce(QStringLiteral("Exported %1 plain text tasks to clipboard").arg(plain.size()),
                                     Announcer::Priority::High);
    return {int(plain.size()), success};
}
