/*
 * Narrows a task list to one age bucket and hands the result to the card grid. setTasks() replaces
 * the list, the ages and the positions of each bucket together; displayed() derives the visible
 * part from them and showTasks() passes it on. Choosing a bucket changes only which part is
 * derived, so the filter stays in force when new tasks arrive.
 */
#include "ui/optimize/TaskAgeOverview.h"

#include "core/analytics/TaskAgeAnalyzer.h"
#include "core/app/Announce.h"
#include "ui/common/AnalyticsStyle.h"
#include "ui/common/CardFrame.h"
#include "ui/optimize/TaskAgeCardGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>


TaskAgeOverview::TaskAgeOverview(BoardState& board, const QList<WorkItemPtr>& tasks, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("taskAgeOverview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24 - CardFrame::shadowRoom);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 12);
    header->addWidget(AnalyticsStyle::label(tr("Task Age Overview"), AnalyticsStyle::TextStyle::headline, this));
    header->addStretch(1);
    // A push button with a menu: the style draws its drop-down arrow whole,
    // beside the text and inside the button.
    m_filter = new QPushButton(this);
    m_filter->setObjectName(QStringLiteral("ageFilterButton"));
    m_filter->setAutoDefault(false);
    m_filter->setFocusPolicy(Qt::StrongFocus);
    m_filter->setMinimumWidth(120);
    m_filter->setMaximumWidth(150);
    m_filter->setAccessibleName(tr("Filter tasks by age"));
    m_menu = new QMenu(m_filter);
    m_menu->setObjectName(QStringLiteral("ageFilterMenu"));
    m_menu->addAction(tr("All Ages"), this, [this] { setSelectedBucket(std::nullopt); });
    m_menu->addSeparator();
    for (AgeBucket bucket : allAgeBuckets())
        m_menu->addAction(label(bucket), this, [this, bucket] { setSelectedBucket(bucket); });
    m_filter->setMenu(m_menu);
    header->addWidget(m_filter);
    column->addLayout(header);

    m_grid = new TaskAgeCardGrid(board, {}, this);
    // The grid starts empty and is filled here; setTasks() writes to m_grid, so it must exist by
    // now.
    setTasks(tasks);
    m_grid->setMinimumHeight(300);
    m_grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_grid);
    // Extra height goes below the card, not into its header.
    column->addStretch(1);
    // Set directly, because setSelectedBucket() returns early for "no bucket", which is already
    // the starting state.
    m_filter->setText(tr("All Ages"));
}

void TaskAgeOverview::setTasks(const QList<WorkItemPtr>& tasks) { setTasks(tasks, TaskAgeAnalyzer::agesOf(tasks)); }

void TaskAgeOverview::setTasks(const QList<WorkItemPtr>& tasks, const QList<double>& ages) {
    m_tasks = tasks;
    m_ages = ages;
    // Cheap and on the thread that owns the tasks: no stale or out-of-order
    // results from background runs.
    m_positionsByAge = TaskAgeAnalyzer::categorizeByAge(m_ages);
    // Must follow the new positions: those of an earlier, longer list could point past the end of
    // m_tasks.
    showTasks();
}

std::pair<QList<WorkItemPtr>, QList<double>> TaskAgeOverview::displayed() const {
    if (!m_selectedBucket) return {m_tasks, m_ages};
    std::pair<QList<WorkItemPtr>, QList<double>> shown;
    // One position indexes both lists, which keeps each task paired with its age: positions 0 and
    // 2 give the first and third task with the first and third age. A bucket without an entry
    // yields an empty list, and so the grid's empty page.
    for (qsizetype i : m_positionsByAge.value(*m_selectedBucket)) {
        shown.first.append(m_tasks[i]);
        shown.second.append(m_ages[i]);
    }
    return shown;
}

QList<WorkItemPtr> TaskAgeOverview::tasksToDisplay() const { return displayed().first; }

void TaskAgeOverview::showTasks() {
    const auto [tasks, ages] = displayed();
    m_grid->setTasks(tasks, ages);
}

void TaskAgeOverview::setSelectedBucket(std::optional<AgeBucket> bucket) {
    if (bucket == m_selectedBucket) return;
    // Stored before showTasks(), which reads it through displayed().
    m_selectedBucket = bucket;
    m_filter->setText(bucket ? label(*bucket) : tr("All Ages"));
    showTasks();
    if (bucket)
        announce(tr("Filtering tasks by age: %1").arg(label(*bucket)));
    else
        announce(tr("Showing all tasks"));
}

