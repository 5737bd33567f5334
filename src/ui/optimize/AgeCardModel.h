#pragma once

#include "core/model/WorkItem.h"

#include <QAbstractListModel>

#include <functional>

// The cards of the age grid: the given tasks oldest first by whole days, the
// sort stable so tasks of one day keep their given order. Rows are the order
// on screen; the keyboard walks them in that order.
class AgeCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TaskRole = Qt::UserRole + 1,  // WorkItemPtr
        TaskIdRole,
        AgeTextRole,
        SizeFactorRole,
        BucketRole,  // int raw value of the AgeBucket
        SelectedRole,
    };

    explicit AgeCardModel(QObject* parent = nullptr);

    // Sorts again and changes the rows in place (moves, inserts, removals).
    void setTasks(const QList<WorkItemPtr>& tasks);
    const QList<WorkItemPtr>& tasks() const { return m_tasks; }
    WorkItemPtr taskAt(int row) const { return m_tasks.value(row); }
    int rowOf(const QString& taskId) const;
    QStringList taskIds() const;

    // Whether a task is highlighted: asked at each paint.
    void setSelectedPredicate(std::function<bool(const QString&)> isSelected) { m_isSelected = std::move(isSelected); }
    void selectionChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Oldest first by whole days; stable.
    static QList<WorkItemPtr> displayOrder(const QList<WorkItemPtr>& tasks);

private:
    QList<WorkItemPtr> m_tasks;
    std::function<bool(const QString&)> m_isSelected;
};
