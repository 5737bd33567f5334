#include "ui/matrix/MatrixTaskModel.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "core/model/TaskTransferable.h"
#include "ui/card/CardRoles.h"
#include "ui/matrix/MatrixCardDelegate.h"

#include <QMimeData>
#include <QSet>

MatrixTaskModel::MatrixTaskModel(BoardState& board, Source source, QObject* parent)
    : QAbstractListModel(parent), m_board(board), m_source(std::move(source)) {
    // Selection is drawn on the card; repaint the rows whose state flipped.
    connect(&board.selectionManager(), &SelectionManager::selectedTaskIdsChanged, this, [this] {
        if (!m_tasks.isEmpty())
            emit dataChanged(index(0), index(int(m_tasks.size()) - 1), {CardRoles::selected});
    });
    sync();
}

MatrixTaskModel::~MatrixTaskModel() {
    for (const QMetaObject::Connection& c : std::as_const(m_watches))
        disconnect(c);
}

void MatrixTaskModel::watch(const WorkItemPtr& task) {
    if (!task || m_watches.contains(task.get()))
        return;
    const QString id = task->id();
    m_watches.insert(task.get(), connect(task.get(), &WorkItem::fieldChanged, this, [this, id] { refreshRow(id); }));
}

void MatrixTaskModel::unwatch(const WorkItemPtr& task) {
    if (task)
        disconnect(m_watches.take(task.get()));
}

void MatrixTaskModel::refreshRow(const QString& taskId) {
    const int row = rowOf(taskId);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

int MatrixTaskModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_tasks.size()); }

QVariant MatrixTaskModel::data(const QModelIndex& index, int role) const {
    const WorkItemPtr task = taskAt(index.row());
    if (!task || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole: return task->name();
    case CardRoles::task: return QVariant::fromValue(task);
    case CardRoles::selected: return m_board.selectionManager().isTaskSelected(task->id());
    case Qt::AccessibleTextRole: return MatrixCardDelegate::accessibleLabel(*task);
    case Qt::AccessibleDescriptionRole:
        return MatrixCardDelegate::accessibleValue(*task) + QStringLiteral(". ") +
               MatrixCardDelegate::accessibleHint(*task, m_board.selectionManager().isTaskSelected(task->id()));
    default: return {};
    }
}

Qt::ItemFlags MatrixTaskModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList MatrixTaskModel::mimeTypes() const { return {TaskTransferable::mimeType(), QStringLiteral("text/plain")}; }

QMimeData* MatrixTaskModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    const WorkItemPtr task = taskAt(indexes.first().row());
    if (!task)
        return nullptr;
    auto* mime = new QMimeData;
    TaskTransferable(task->id()).writeTo(*mime);
    return mime;
}

QStringList MatrixTaskModel::taskIds() const {
    QStringList ids;
    ids.reserve(m_tasks.size());
    for (const WorkItemPtr& task : m_tasks)
        ids.append(task->id());
    return ids;
}

void MatrixTaskModel::rebuildIndex() {
    m_rowOf.clear();
    for (int i = 0; i < m_tasks.size(); ++i)
        m_rowOf.insert(m_tasks.at(i)->id(), i);
}

void MatrixTaskModel::sync() {
    QList<WorkItemPtr> target;
    for (const WorkItemPtr& task : m_source())
        if (task)
            target.append(task);
    QSet<QString> targetIds;
    for (const WorkItemPtr& task : std::as_const(target))
        targetIds.insert(task->id());
    bool changed = false;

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

    // 2. Walk the target order: a task already here moves up to its place,
    // a new one is inserted; a replaced task object is swapped in.
    for (int row = 0; row < target.size(); ++row) {
        const WorkItemPtr& wanted = target.at(row);
        const QString id = wanted->id();
        if (row < m_tasks.size() && m_tasks.at(row)->id() == id) {
            // Same place.
        } else if (const int from = m_rowOf.value(id, -1); from > row) {
            beginMoveRows({}, from, from, {}, row);
            m_tasks.move(from, row);
            endMoveRows();
            changed = true;
            rebuildIndex();
        } else {
            beginInsertRows({}, row, row);
            m_tasks.insert(row, wanted);
            watch(wanted);
            endInsertRows();
            changed = true;
            rebuildIndex();
            continue;
        }
        if (m_tasks.at(row) != wanted) {
            unwatch(m_tasks.at(row));
            m_tasks[row] = wanted;
            watch(wanted);
            emit dataChanged(index(row), index(row));
        }
    }
    if (changed)
        emit tasksChanged();
}
