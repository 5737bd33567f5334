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
    QList<WorkItemPtr> sorted = displayOrder(tasks);
    bool same = sorted.size() == m_tasks.size();
    for (qsizetype i = 0; same && i < sorted.size(); ++i) same = sorted[i] == m_tasks[i];
    if (same) {
        if (!m_tasks.isEmpty()) emit dataChanged(index(0), index(int(m_tasks.size()) - 1));
        return;
    }
    beginResetModel();
    m_tasks = std::move(sorted);
    endResetModel();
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
