#include "ui/board/BoardCellModel.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "core/model/TaskTransferable.h"
#include "ui/card/CardRoles.h"

#include <QMimeData>
#include <QSet>

BoardCellModel::BoardCellModel(BoardState& board, const QUuid& columnId, const QUuid& swimLaneId, QObject* parent)
    : QAbstractListModel(parent), m_board(board), m_columnId(columnId), m_swimLaneId(swimLaneId) {
    m_tasks = m_board.tasksForColumnAndSwimLane(m_columnId, m_swimLaneId);
    for (const WorkItemPtr& task : m_tasks)
        watch(task);
    rebuildIndex();
}

void BoardCellModel::watch(const WorkItemPtr& task) {
    if (!task || m_watches.contains(task.get()))
        return;
    const QString id = task->id();
    m_watches.insert(task.get(), connect(task.get(), &WorkItem::fieldChanged, this, [this, id] {
                         refreshRow(id);
                         emit taskFieldChanged(id);
                     }));
}

void BoardCellModel::unwatch(const WorkItemPtr& task) {
    if (task)
        disconnect(m_watches.take(task.get()));
}

int BoardCellModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant BoardCellModel::data(const QModelIndex& index, int role) const {
    const WorkItemPtr task = taskAt(index.row());
    if (!task || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return task->name();
    case CardRoles::task:
        return QVariant::fromValue(task);
    case CardRoles::selected:
        return m_board.selectionManager().isTaskSelected(task->id());
    case CardRoles::focused:
        return m_focusedTaskId && *m_focusedTaskId == task->id();
    case CardRoles::focusedPart:
        if (m_partFocus && m_partFocus->first == task->id())
            return int(m_partFocus->second);
        return {};
    case CardRoles::columnName:
        return m_columnName;
    case CardRoles::columnType:
        return m_columnType;
    default:
        return {};
    }
}

Qt::ItemFlags BoardCellModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList BoardCellModel::mimeTypes() const {
    return {TaskTransferable::mimeType(), QStringLiteral("text/plain")};
}

QMimeData* BoardCellModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    const WorkItemPtr task = taskAt(indexes.first().row());
    if (!task)
        return nullptr;
    auto* mime = new QMimeData;
    TaskTransferable(task->id(), m_columnId, m_swimLaneId).writeTo(*mime);
    return mime;
}

QStringList BoardCellModel::taskIds() const {
    QStringList ids;
    ids.reserve(m_tasks.size());
    for (const WorkItemPtr& task : m_tasks)
        ids.append(task->id());
    return ids;
}

int BoardCellModel::rowOf(const QString& taskId) const {
    if (!m_rowOfValid)
        rebuildIndex();
    return m_rowOf.value(taskId, -1);
}

void BoardCellModel::rebuildIndex() const {
    m_rowOfValid = true;
    m_rowOf.clear();
    m_rowOf.reserve(m_tasks.size());
    for (int i = 0; i < m_tasks.size(); ++i)
        m_rowOf.insert(m_tasks.at(i)->id(), i);
}

bool BoardCellModel::syncOneRun(const QList<WorkItemPtr>& target) {
    const qsizetype shown = m_tasks.size();
    const qsizetype wanted = target.size();
    qsizetype head = 0;
    while (head < shown && head < wanted && m_tasks.at(head) == target.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shown - head && tail < wanted - head &&
           m_tasks.at(shown - 1 - tail) == target.at(wanted - 1 - tail))
        ++tail;
    if (head + tail == shown && head + tail == wanted)
        return true;
    if (head + tail == shown) {
        // Ids are unique in a cell, so the run holds no task shown already.
        beginInsertRows({}, int(head), int(wanted - tail - 1));
        for (qsizetype k = head; k < wanted - tail; ++k) {
            m_tasks.insert(k, target.at(k));
            watch(target.at(k));
        }
        m_rowOfValid = false;
        endInsertRows();
        return true;
    }
    if (head + tail == wanted) {
        beginRemoveRows({}, int(head), int(shown - tail - 1));
        for (qsizetype k = head; k < shown - tail; ++k)
            unwatch(m_tasks.at(k));
        m_tasks.remove(head, shown - tail - head);
        m_rowOfValid = false;
        endRemoveRows();
        return true;
    }
    return false;
}

void BoardCellModel::sync() {
    const QList<WorkItemPtr> target = m_board.tasksForColumnAndSwimLane(m_columnId, m_swimLaneId);
    // A card moved in or out changes one row: the rest of the cell is not
    // looked at again.
    if (syncOneRun(target))
        return;
    QSet<QString> targetIds;
    targetIds.reserve(target.size());
    for (const WorkItemPtr& task : target)
        targetIds.insert(task->id());

    // 1. Rows whose task left the cell, as runs from the bottom up.
    for (int i = int(m_tasks.size()) - 1; i >= 0;) {
        if (targetIds.contains(m_tasks.at(i)->id())) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !targetIds.contains(m_tasks.at(first - 1)->id()))
            --first;
        beginRemoveRows({}, first, i);
        for (int k = first; k <= i; ++k)
            unwatch(m_tasks.at(k));
        m_tasks.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    rebuildIndex();

    // 2. Walk the target order: a task already here moves up to its place, a
    // new one is inserted (runs of new tasks at once). A task object that was
    // replaced under the same id is swapped in and repainted.
    int row = 0;
    while (row < target.size()) {
        const WorkItemPtr& wanted = target.at(row);
        const QString id = wanted->id();
        if (row < m_tasks.size() && m_tasks.at(row)->id() == id) {
            if (m_tasks.at(row) != wanted) {
                unwatch(m_tasks.at(row));
                m_tasks[row] = wanted;
                watch(wanted);
                emit dataChanged(index(row), index(row));
            }
            ++row;
            continue;
        }
        const int from = m_rowOf.value(id, -1);
        if (from > row) {
            beginMoveRows({}, from, from, {}, row);
            m_tasks.move(from, row);
            endMoveRows();
            if (m_tasks.at(row) != wanted) {
                unwatch(m_tasks.at(row));
                m_tasks[row] = wanted;
                watch(wanted);
                emit dataChanged(index(row), index(row));
            }
            // Only the rows between `row` and `from` changed place.
            for (int k = row; k <= from; ++k)
                m_rowOf.insert(m_tasks.at(k)->id(), k);
            ++row;
            continue;
        }
        int end = row + 1;
        while (end < target.size() && !m_rowOf.contains(target.at(end)->id()))
            ++end;
        beginInsertRows({}, row, end - 1);
        for (int k = row; k < end; ++k) {
            m_tasks.insert(k, target.at(k));
            watch(target.at(k));
        }
        endInsertRows();
        rebuildIndex();
        row = end;
    }
}

void BoardCellModel::refreshRow(const QString& taskId, const QList<int>& roles) {
    const int row = rowOf(taskId);
    if (row >= 0)
        emit dataChanged(index(row), index(row), roles);
}

void BoardCellModel::refreshAll() {
    if (!m_tasks.isEmpty())
        emit dataChanged(index(0), index(int(m_tasks.size()) - 1));
}

void BoardCellModel::setColumnInfo(const QString& columnName, const QString& columnType) {
    if (columnName == m_columnName && columnType == m_columnType)
        return;
    m_columnName = columnName;
    m_columnType = columnType;
    refreshAll();
}

void BoardCellModel::setFocusedTaskId(const std::optional<QString>& taskId) {
    if (taskId == m_focusedTaskId)
        return;
    const std::optional<QString> previous = m_focusedTaskId;
    m_focusedTaskId = taskId;
    if (previous)
        refreshRow(*previous, {CardRoles::focused});
    if (taskId)
        refreshRow(*taskId, {CardRoles::focused});
}

void BoardCellModel::setPartFocus(const std::optional<std::pair<QString, CardPart>>& focus) {
    if (focus == m_partFocus)
        return;
    const auto previous = m_partFocus;
    m_partFocus = focus;
    if (previous)
        refreshRow(previous->first, {CardRoles::focusedPart});
    if (focus)
        refreshRow(focus->first, {CardRoles::focusedPart});
}
