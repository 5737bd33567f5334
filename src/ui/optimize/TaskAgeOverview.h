#pragma once

#include "core/analytics/AgeBucket.h"
#include "core/model/WorkItem.h"

#include <QMap>
#include <QWidget>

#include <optional>
#include <utility>

class BoardState;
class QMenu;
class QPushButton;
class TaskAgeCardGrid;

// "Task Age Overview": the age card grid with a drop-down that narrows it to
// one age bucket. The buckets are worked out again whenever the tasks
// change (not only their number), so the filtered grid never shows a task
// that has left the board or misses its replacement.
class TaskAgeOverview : public QWidget {
    Q_OBJECT
public:
    TaskAgeOverview(BoardState& board, const QList<WorkItemPtr>& tasks, QWidget* parent = nullptr);

    void setTasks(const QList<WorkItemPtr>& tasks);
    // The same with each task's age in seconds as just read, in the same
    // order: nothing reads an age again.
    void setTasks(const QList<WorkItemPtr>& tasks, const QList<double>& ages);
    const QList<WorkItemPtr>& tasks() const { return m_tasks; }
    std::optional<AgeBucket> selectedBucket() const { return m_selectedBucket; }
    // Choosing the bucket already chosen changes nothing and says nothing.
    void setSelectedBucket(std::optional<AgeBucket> bucket);
    QList<WorkItemPtr> tasksToDisplay() const;

    QPushButton* filterButton() const { return m_filter; }
    QMenu* filterMenu() const { return m_menu; }
    TaskAgeCardGrid* cardGrid() const { return m_grid; }

private:
    void showTasks();
    // The tasks the grid shows, with their ages.
    std::pair<QList<WorkItemPtr>, QList<double>> displayed() const;

    QList<WorkItemPtr> m_tasks;
    QList<double> m_ages;
    // The positions of each bucket's tasks in m_tasks.
    QMap<AgeBucket, QList<qsizetype>> m_positionsByAge;
    std::optional<AgeBucket> m_selectedBucket;
    QPushButton* m_filter = nullptr;
    QMenu* m_menu = nullptr;
    TaskAgeCardGrid* m_grid = nullptr;
};
