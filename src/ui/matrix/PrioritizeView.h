#pragma once

#include "core/model/EisenhowerPriority.h"
#include "core/model/WorkItem.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QWidget>

class BoardState;
class MatrixTaskModel;
class PrioritizeHeaderView;
class QLabel;
class QuadrantView;
class TimeManager;
class UnsortedTasksView;

// The Prioritize screen: the header above the unsorted list (0.3 of the
// width) and the two-by-two matrix of quadrants (0.6). The lists follow the
// board's priorities row by row, narrowed by the screen's own priority
// filter and the board's filters. Drops and the priority commands of the
// Organize menu (Ctrl+Shift+D/S/L/E/U, bound there once) all end in the
// board's assign or remove.
class PrioritizeView : public QWidget {
    Q_OBJECT
public:
    explicit PrioritizeView(BoardState& board, QWidget* parent = nullptr);
    ~PrioritizeView() override;

    // Measures on a worker thread the names the screen's lists would show
    // now, as laying out their cards needs them, so the screen's first
    // showing does not shape every name on the main thread. The future ends
    // once the widths are there.
    static QFuture<void> measureNamesAhead(BoardState& board);

    PrioritizeHeaderView* header() const { return m_header; }
    UnsortedTasksView* unsortedView() const { return m_unsorted; }
    QuadrantView* quadrant(EisenhowerPriority priority) const { return m_quadrants.value(priority); }
    QWidget* unsortedSection() const { return m_unsortedSection; }
    QWidget* matrixSection() const { return m_matrixSection; }

    // The minute clock: each tick repaints the cards, so a due badge turns
    // overdue without input.
    void setTimeManager(TimeManager* timeManager);

    QSet<EisenhowerPriority> selectedPriorityFilter() const;
    // The tasks a list shows: the priority's open tasks, narrowed by both filters.
    QList<WorkItemPtr> filteredTasks(EisenhowerPriority priority) const;

    // Assigns (or for unsorted removes) the priority of a board task; false
    // when the board has no such task.
    bool handleTaskDrop(const QString& taskId, EisenhowerPriority priority);
    // The menu command: the selected tasks get the priority; speaks the result.
    void assignSelectedTasksToPriority(EisenhowerPriority priority);

    // Brings every list in line with the board now; a screen kept hidden
    // after it was shown catches up when it is shown again.
    void syncLists();
    // A screen built ahead, before it is first shown, lets its lists fall
    // behind the board until then, as a screen kept hidden does.
    void holdListsUntilShown() { m_holdLists = true; }

    // The screen shown again as if built anew: no priority filter of its
    // own, popover closed, search empty, lists at the top and in line with
    // the board. The shell keeps the screen between switches and calls this.
    void showAfresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<WorkItemPtr> applyFilters(const QList<WorkItemPtr>& tasks) const;
    // After a priority changes or the screen is refreshed, the screen starts
    // over as if built anew: popover closed, search emptied, lists back at
    // the top.
    void resetViewState();

    BoardState& m_board;
    PrioritizeHeaderView* m_header = nullptr;
    UnsortedTasksView* m_unsorted = nullptr;
    QWidget* m_unsortedSection = nullptr;
    QWidget* m_matrixSection = nullptr;
    QHash<EisenhowerPriority, MatrixTaskModel*> m_models;
    QHash<EisenhowerPriority, QuadrantView*> m_quadrants;
    bool m_wasShown = false;
    bool m_holdLists = false;
    bool m_listsBehind = false;
};
