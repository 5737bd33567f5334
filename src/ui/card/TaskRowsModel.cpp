#include "ui/card/TaskRowsModel.h"

#include "core/board/BoardState.h"
#include "core/model/TaskTransferable.h"
#include "ui/card/CardRoles.h"

#include <QMimeData>
#include <QSet>

TaskRowsModel::TaskRowsModel(BoardState& board, const QList<WorkItemPtr>& tasks, QObject* parent)
    : QAbstractListModel(parent), m_board(board), m_tasks(tasks) {
    m_watched.reserve(m_tasks.size());
    for (const WorkItemPtr& task : m_tasks)
        watch(task);
    connect(&WorkItem::fieldRelay(), &WorkItemFieldRelay::fieldChanged, this,
            [this](WorkItem* task, const QString& taskId) {
                if (!m_watched.contains(task))
                    return;
                refreshRow(taskId);
                emit taskFieldChanged(taskId);
            });
}

TaskRowsModel::~TaskRowsModel() {
    for (const WorkItem* task : std::as_const(m_watched))
        task->unfollow();
}

void TaskRowsModel::watch(const WorkItemPtr& task) {
    if (!task || m_watched.contains(task.get()))
        return;
    m_watched.insert(task.get());
    task->follow();
}

void TaskRowsModel::unwatch(const WorkItemPtr& task) {
    if (task && m_watched.remove(task.get()))
        task->unfollow();
}

int TaskRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_tasks.size());
}

Qt::ItemFlags TaskRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TaskRowsModel::mimeTypes() const {
    return {TaskTransferable::mimeType(), QStringLiteral("text/plain")};
}

QMimeData* TaskRowsModel::mimeData(const QModelIndexList& indexes) const {
    const WorkItemPtr task = indexes.isEmpty() ? nullptr : taskAt(indexes.first().row());
    if (!task)
        return nullptr;
    auto* mime = new QMimeData;
    const auto [column, lane] = dragSource();
    TaskTransferable(task->id(), column, lane).writeTo(*mime);
    return mime;
}

QStringList TaskRowsModel::taskIds() const {
    QStringList ids;
    ids.reserve(m_tasks.size());
    for (const WorkItemPtr& task : m_tasks)
        ids.append(task->id());
    return ids;
}

int TaskRowsModel::rowOf(const QString& taskId) const {
    if (!m_rowOfValid) {
        // The first few looks after the rows changed go through the rows:
        // indexing a long list costs as much as hundreds of such looks, and a
        // list is often asked once (for the card the focus goes to as the
        // board appears) before it changes again.
        if (m_looksWithoutIndex < looksBeforeIndex) {
            ++m_looksWithoutIndex;
            for (int i = 0; i < m_tasks.size(); ++i)
                if (m_tasks.at(i)->id() == taskId)
                    return i;
            return -1;
        }
        rebuildIndex();
    }
    return m_rowOf.value(taskId, -1);
}

void TaskRowsModel::invalidateIndex() {
    m_rowOfValid = false;
    m_looksWithoutIndex = 0;
}

void TaskRowsModel::rebuildIndex() const {
    m_rowOfValid = true;
    m_rowOf.clear();
    m_rowOf.reserve(m_tasks.size());
    for (int i = 0; i < m_tasks.size(); ++i)
        m_rowOf.insert(m_tasks.at(i)->id(), i);
}

bool TaskRowsModel::mayShowBoardTask(const QString& taskId) const {
    if (m_rowOfValid)
        return m_rowOf.contains(taskId);
    const WorkItemPtr task = m_board.task(taskId);
    return !task || m_watched.contains(task.get());
}

void TaskRowsModel::refreshRow(const QString& taskId, const QList<int>& roles) {
    const int row = rowOf(taskId);
    if (row >= 0)
        emit dataChanged(index(row), index(row), roles);
}

void TaskRowsModel::refreshAll() {
    if (!m_tasks.isEmpty())
        emit dataChanged(index(0), index(int(m_tasks.size()) - 1));
}

std::optional<bool> TaskRowsModel::syncOneRun(const QList<WorkItemPtr>& target) {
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
        return false;
    if (head + tail == shown) {
        // Ids are unique in a list, so the run holds no task shown already.
        beginInsertRows({}, int(head), int(wanted - tail - 1));
        for (qsizetype k = head; k < wanted - tail; ++k) {
            m_tasks.insert(k, target.at(k));
            watch(target.at(k));
        }
        invalidateIndex();
        endInsertRows();
        return true;
    }
    if (head + tail == wanted) {
        beginRemoveRows({}, int(head), int(shown - tail - 1));
        for (qsizetype k = head; k < shown - tail; ++k)
            unwatch(m_tasks.at(k));
        m_tasks.remove(head, shown - tail - head);
        invalidateIndex();
        endRemoveRows();
        return true;
    }
    return std::nullopt;
}

bool TaskRowsModel::replaceAt(int row, const WorkItemPtr& task) {
    if (m_tasks.at(row) == task)
        return false;
    unwatch(m_tasks.at(row));
    m_tasks[row] = task;
    watch(task);
    return true;
}

bool TaskRowsModel::syncTo(const QList<WorkItemPtr>& target) {
    m_swappedInLastSync = 0;
    // A card moved in or out changes one row: the rest of the list is not
    // looked at again.
    if (const std::optional<bool> oneRun = syncOneRun(target))
        return *oneRun;
    bool changed = false;
    QSet<QString> targetIds;
    targetIds.reserve(target.size());
    for (const WorkItemPtr& task : target)
        targetIds.insert(task->id());

    // 1. Rows whose task left the list, as runs from the bottom up.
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
        changed = true;
        i = first - 1;
    }
    rebuildIndex();

    // 2. Walk the target order: a task already here moves up to its place, a
    // new one is inserted (runs of new tasks at once). A task object that was
    // replaced under the same id is swapped in and repainted, each run of
    // such rows told at once: a reload replaces every task object of a list.
    int swappedFirst = -1;
    int swappedLast = -1;
    const auto tellSwapped = [&] {
        if (swappedFirst < 0)
            return;
        // The task's fields, not its selection or focus, which go by id: a
        // screen reader is not told thousands of selections anew.
        emit dataChanged(index(swappedFirst), index(swappedLast), {CardRoles::task, Qt::DisplayRole});
        swappedFirst = swappedLast = -1;
    };
    const auto swapIn = [&](int at, const WorkItemPtr& task) {
        if (!replaceAt(at, task))
            return;
        ++m_swappedInLastSync;
        if (swappedFirst >= 0 && at == swappedLast + 1) {
            swappedLast = at;
            return;
        }
        tellSwapped();
        swappedFirst = swappedLast = at;
    };
    // An inserted run shifts the rows under it: they are numbered afresh only
    // when a move needs a row's number, and once at the end. A filter turned
    // off brings back hundreds of short runs into each list, and numbering
    // the whole list after each made that quadratic.
    bool renumber = false;
    int row = 0;
    while (row < target.size()) {
        const WorkItemPtr& wanted = target.at(row);
        const QString id = wanted->id();
        if (row < m_tasks.size() && m_tasks.at(row)->id() == id) {
            swapIn(row++, wanted);
            continue;
        }
        changed = true;
        // Rows told as swapped keep their numbers until the list moves.
        tellSwapped();
        if (renumber && m_rowOf.contains(id)) {
            rebuildIndex();
            renumber = false;
        }
        const int from = m_rowOf.value(id, -1);
        if (from > row) {
            beginMoveRows({}, from, from, {}, row);
            m_tasks.move(from, row);
            endMoveRows();
            swapIn(row, wanted);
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
        // The index still says which tasks are here; a look from outside
        // meanwhile goes by the rows.
        for (int k = row; k < end; ++k)
            m_rowOf.insert(m_tasks.at(k)->id(), k);
        invalidateIndex();
        renumber = true;
        row = end;
    }
    tellSwapped();
    if (renumber)
        rebuildIndex();
    return changed;
}
