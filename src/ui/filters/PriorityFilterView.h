#pragma once

#include "core/model/EisenhowerPriority.h"

#include <QHash>
#include <QWidget>

class BoardState;
class FilterManager;
class FilterSectionHeader;
class FilterToggleRow;

// The priority section of the filter sidebar: the five priorities with the
// number of open tasks of each, switched on and off in the board's priority filter.
class PriorityFilterView : public QWidget {
    Q_OBJECT
public:
    PriorityFilterView(BoardState& board, FilterManager& filters, QWidget* parent = nullptr);

    // Open tasks of the board with that priority (none counts as unsorted),
    // whatever the other filters hide.
    int taskCount(EisenhowerPriority priority) const;
    FilterToggleRow* row(EisenhowerPriority priority) const { return m_rows.value(priority); }
    FilterSectionHeader* header() const { return m_header; }
    QWidget* list() const { return m_list; }

    // Reads the selection and the counts again.
    void refresh();

private:
    void togglePriority(EisenhowerPriority priority);
    void clearAllFilters();

    BoardState& m_board;
    FilterManager& m_filters;
    FilterSectionHeader* m_header;
    QWidget* m_list;
    QHash<EisenhowerPriority, FilterToggleRow*> m_rows;
};
