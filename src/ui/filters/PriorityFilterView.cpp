/*
 * Builds the priority section and keeps its rows in step with the board's priority filter. A row's
 * request goes through togglePriority and the header's clear button through clearAllFilters; both
 * change the FilterManager, call refresh and then announce the result. The selection is not stored
 * here: refresh reads it from the manager and the counts from the board's tasks. Until the first
 * refresh the rows show neither.
 */
#include "ui/filters/PriorityFilterView.h"

#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "platform/Announcer.h"
#include "ui/common/MatrixPriorityStyle.h"
#include "ui/filters/FilterSectionHeader.h"
#include "ui/filters/FilterToggleRow.h"

#include <QVBoxLayout>

#include <array>

namespace {

FilterToggleRow::Look lookOf(EisenhowerPriority priority, const QPalette& palette) {
    FilterToggleRow::Look look;
    look.symbol = MatrixPriorityStyle::symbol(priority);
    look.selectedColor = MatrixPriorityStyle::color(priority, palette);
    // The fill starts as a copy of the icon colour and only the copy is made translucent, so the
    // icon keeps its full strength.
    look.selectedFill = look.selectedColor;
    look.selectedFill.setAlpha(26);
    look.hoverFillAlpha = 13;
    return look;
}
}  // namespace

// The board and the manager are held by reference, so both must outlive this widget.
PriorityFilterView::PriorityFilterView(BoardState& board, FilterManager& filters, QWidget* parent)
    : QWidget(parent), m_board(board), m_filters(filters) {
    setObjectName(QStringLiteral("priorityFilterView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    m_header = new FilterSectionHeader(QStringLiteral("flag.2.crossed"), QStringLiteral("Priority Filter"),
                                       QStringLiteral("Priority filter section"),
                                       QStringLiteral("Clear all priority filters"),
                                       QStringLiteral("Removes all active priority filters"), this);
    column->addWidget(m_header);
    connect(m_header, &FilterSectionHeader::clearClicked, this, &PriorityFilterView::clearAllFilters);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("priorityList"));
    m_list->setAccessibleName(QStringLiteral("Priority list"));
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(0);
    for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities()) {
        auto* row = new FilterToggleRow(rawValue(priority),
                                        MatrixPriorityStyle::title(priority),
                                        MatrixPriorityStyle::description(priority), lookOf(priority, palette()),
                                        m_list);
        // The priority is captured by value because the loop variable is gone by the time the row
        // is toggled.
        connect(row, &FilterToggleRow::toggleRequested, this, [this, priority] { togglePriority(priority); });
        rows->addWidget(row);
        // The hash serves lookups and has no fixed order; the order on screen comes from the
        // layout. The rows belong to m_list as their parent.
        m_rows.insert(priority, row);
    }
    column->addWidget(m_list);
    // Rows are counted when the panel opens (it refreshes every section
    // then): a board of thousands of tasks is not walked for a closed panel.
}

// Walks all the board's tasks on each call and uses the same rule as refresh, so the two must
// change together: null and completed tasks are skipped, and a task without a priority counts as
// unsorted.
int PriorityFilterView::taskCount(EisenhowerPriority priority) const {
    int count = 0;
    for (const WorkItemPtr& task : m_board.tasks()) {
        if (!task || task->isComplete()) continue;
        if (task->eisenhowerPriority().value_or(EisenhowerPriority::unsorted) == priority) ++count;
    }
    return count;
}

// The counts are indexed by the enum's number, and the array ends at unsorted. This needs unsorted
// to be the highest value and none to be negative; a priority added after it would write past the
// end.
void PriorityFilterView::refresh() {
    const auto& selected = m_filters.selectedPriorities();
    // One pass over the tasks for every row's count: a board holds thousands.
    std::array<int, int(EisenhowerPriority::unsorted) + 1> counts{};
    for (const WorkItemPtr& task : m_board.tasks())
        if (task && !task->isComplete())
            ++counts[std::size_t(task->eisenhowerPriority().value_or(EisenhowerPriority::unsorted))];
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // The look is built again each time because the priority's colour is taken from the
        // current palette.
        it.value()->setLook(lookOf(it.key(), palette()));
        it.value()->setSelected(selected.contains(it.key()));
        it.value()->setCount(counts[std::size_t(it.key())]);
    }
    // The clear button is offered only while at least one priority is selected.
    m_header->setClearVisible(!selected.isEmpty());
    m_list->setAccessibleDescription(
        QStringLiteral("List of available task priorities. %1 priorities are currently selected").arg(selected.size()));
}

// The spoken text is chosen by reading the selection back after the toggle. If unsorted was not
// selected, it is now in the set and "Added filter for" is spoken; a second toggle says "Removed
// filter for".
void PriorityFilterView::togglePriority(EisenhowerPriority priority) {
    m_filters.togglePriorityFilter(priority);
    refresh();
    const QString title = MatrixPriorityStyle::title(priority);
    announceFilterChange(m_filters.selectedPriorities().contains(priority) ? QStringLiteral("Added filter for ") + title
                                                             : QStringLiteral("Removed filter for ") + title);
}

void PriorityFilterView::clearAllFilters() {
    // The number must be read before the clearing, which would leave nothing to count. Two
    // selected priorities give "Cleared 2 priority filters"; with none selected the general
    // sentence is spoken.
    const qsizetype n = m_filters.selectedPriorities().size();
    m_filters.clearPriorityFilters();
    refresh();
    // One sentence for one clearing: the count when there was one.
    announceFilterChange(n >= 1 ? QStringLiteral("Cleared %1 priority filters").arg(n)
                                : QStringLiteral("All priority filters cleared"));
}
