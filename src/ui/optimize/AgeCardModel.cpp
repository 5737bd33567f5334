#include "ui/optimize/AgeCardModel.h"

#include "core/analytics/TaskAgeAnalyzer.h"

#include <algorithm>

AgeCardModel::AgeCardModel(QObject* parent) : QAbstractListModel(parent) {}

QList<WorkItemPtr> AgeCardModel::displayOrder(const QList<WorkItemPtr>& tasks) {
    // Each age is read once, so a task crossing midnight mid-sort cannot
    // break the ordering.
    QList<std::pair<qint64, WorkItemPtr>> keyed;
    keyed.reserve(tasks.size());
    for (const WorkItemPtr& task : tasks)
        if (task) keyed.append({TaskAgeAnalyzer::wholeDays(task->age()), task});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<WorkItemPtr> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed) sorted.append(entry.second);
    return sorted;
}

void AgeCardModel::setTasks(const QList<WorkItemPtr>& tasks) {
    const QList<WorkItemPtr> sorted = displayOrder(tasks);
    // Step by step from the old rows to the new order: cards that stay are
    // moved (or left), new ones inserted, gone ones removed, so the view
    // keeps its place and nothing is rebuilt.
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const QString id = sorted[i]->id();
        if (i < m_tasks.size() && m_tasks[i]->id() == id) {
            m_tasks[i] = sorted[i];
            continue;
        }
        qsizetype from = -1;
        for (qsizetype j = i + 1; j < m_tasks.size(); ++j)
            if (m_tasks[j]->id() == id) {
                from = j;
                break;
            }
        if (from >= 0) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_tasks.move(from, i);
            m_tasks[i] = sorted[i];
            endMoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_tasks.insert(i, sorted[i]);
            endInsertRows();
        }
    }
    if (m_tasks.size() > sorted.size()) {
        beginRemoveRows({}, int(sorted.size()), int(m_tasks.size()) - 1);
        m_tasks.resize(sorted.size());
        endRemoveRows();
    }
    // Names, ages and sizes may have changed on cards that stayed.
    if (!m_tasks.isEmpty()) emit dataChanged(index(0), index(int(m_tasks.size()) - 1));
}

int AgeCardModel::rowOf(const QString& taskId) const {
    for (qsizetype i = 0; i < m_tasks.size(); ++i)
        if (m_tasks[i]->id() == taskId) return int(i);
    return -1;
}

QStringList AgeCardModel::taskIds() const {
    QStringList ids;
    for (const WorkItemPtr& task : m_tasks) ids.append(task->id());
    return ids;
}

void AgeCardModel::selectionChanged() {
    if (!m_tasks.isEmpty()) emit dataChanged(index(0), index(int(m_tasks.size()) - 1), {SelectedRole});
}

int AgeCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_tasks.size()); }

QVariant AgeCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_tasks.size()) return {};
    const WorkItemPtr& task = m_tasks[index.row()];
    switch (role) {
    case Qt::DisplayRole: return task->name();
    case Qt::AccessibleTextRole: return tr("%1, age %2").arg(task->name(), task->formattedAge());
    case Qt::AccessibleDescriptionRole: return tr("Double tap to select this task");
    case TaskRole: return QVariant::fromValue(task);
    case TaskIdRole: return task->id();
    case AgeTextRole: return task->formattedAge();
    case SizeFactorRole: return TaskAgeAnalyzer::scalingFactorFor(*task);
    case BucketRole: return rawValue(TaskAgeAnalyzer::bucketForAge(task->age()));
    case SelectedRole: return m_isSelected ? m_isSelected(task->id()) : false;
    default: return {};
    }
}
