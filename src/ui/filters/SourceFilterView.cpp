/*
 * Builds the source section from a fixed list of sources and keeps its rows in step with the
 * board's source filter. A toggle or a clear changes the FilterManager first, then refresh reads
 * the selection and the task counts back into the rows, and last the change is spoken. The source
 * id ties it together: it keys the rows, the filter's selection and the counts.
 */
#include "ui/filters/SourceFilterView.h"

#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "platform/Announcer.h"
#include "ui/filters/FilterSectionHeader.h"
#include "ui/filters/FilterToggleRow.h"

#include <QVBoxLayout>

// Builds a new list on each call; its order is the order of the rows. An id must equal what
// FilterManager::taskSourceIdentifier returns for that source's tasks, or its row would stay at 0.
QList<SourceFilterView::Source> SourceFilterView::availableSources() {
    return {
        {QStringLiteral("omnifocus"), QStringLiteral("OmniFocus"), QColor(255, 149, 0), QStringLiteral("checkmark.circle")},
        {QStringLiteral("reminders"), QStringLiteral("Reminders"), QColor(175, 82, 222),
         QStringLiteral("list.bullet.rectangle")},
        {QStringLiteral("plaintext"), QStringLiteral("Plain Text"), QColor(0, 122, 255), QStringLiteral("doc.text")},
    };
}

SourceFilterView::SourceFilterView(BoardState& board, FilterManager& filters, QWidget* parent)
    : QWidget(parent), m_board(board), m_filters(filters) {
    setObjectName(QStringLiteral("sourceFilterView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    m_header = new FilterSectionHeader(QStringLiteral("folder.badge.gearshape"), QStringLiteral("Source Filter"),
                                       QStringLiteral("Source filter section"),
                                       QStringLiteral("Clear all source filters"),
                                       QStringLiteral("Removes all active source filters"), this);
    column->addWidget(m_header);
    connect(m_header, &FilterSectionHeader::clearClicked, this, &SourceFilterView::clearAllFilters);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("sourceList"));
    m_list->setAccessibleName(QStringLiteral("Source list"));
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(0);
    for (const Source& source : availableSources()) {
        FilterToggleRow::Look look;
        look.symbol = source.systemImage;
        look.selectedColor = source.color;
        look.selectedFill = source.color;
        // Only the copy used as background becomes translucent; selectedColor stays opaque for the
        // icon.
        look.selectedFill.setAlpha(26);
        look.hoverFillAlpha = 13;
        // The empty description makes this a one-line row with the title centred in its height.
        auto* row = new FilterToggleRow(source.id, source.name, {}, look, m_list);
        // The lambda needs its own copy of the id, since source refers into a list that is gone
        // after the loop.
        const QString id = source.id;
        connect(row, &FilterToggleRow::toggleRequested, this, [this, id] { toggleSource(id); });
        rows->addWidget(row);
        m_rows.insert(source.id, row);
    }
    column->addWidget(m_list);
    // Rows are counted when the panel opens (it refreshes every section
    // then): a board of thousands of tasks is not walked for a closed panel.
}

// Counts open tasks of one source with a full walk over the board, by the same rule as refresh,
// and ignores what the filters hide.
int SourceFilterView::taskCount(const QString& sourceID) const {
    int count = 0;
    for (const WorkItemPtr& task : m_board.tasks())
        if (task && !task->isComplete() && FilterManager::taskSourceIdentifier(*task) == sourceID) ++count;
    return count;
}

// Counting by hash lets tasks with an unlisted source id pass without harm: they get an entry that
// no row reads. A listed source without open tasks has no entry, and value() gives 0 for it. The
// look is not set again, as in the priority section, because the source colours do not depend on
// the palette.
void SourceFilterView::refresh() {
    const auto& selected = m_filters.selectedSourceIDs();
    // One pass over the tasks for every row's count: a board holds thousands.
    QHash<QString, int> counts;
    for (const WorkItemPtr& task : m_board.tasks())
        if (task && !task->isComplete()) ++counts[FilterManager::taskSourceIdentifier(*task)];
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        it.value()->setSelected(selected.contains(it.key()));
        it.value()->setCount(counts.value(it.key()));
    }
    // With nothing selected there is nothing to clear, so the button is hidden.
    m_header->setClearVisible(!selected.isEmpty());
    m_list->setAccessibleDescription(
        QStringLiteral("List of available task sources. %1 sources are currently selected").arg(selected.size()));
}

// The filter is changed before anything is read, so both the rows and the spoken text show the
// result. An id that is not in availableSources() is still toggled, but is announced as "Unknown
// source".
void SourceFilterView::toggleSource(const QString& sourceID) {
    m_filters.toggleSourceFilter(sourceID);
    refresh();
    QString name = QStringLiteral("Unknown source");
    for (const Source& source : availableSources())
        if (source.id == sourceID) {
            name = source.name;
            break;
        }
    announceFilterChange(m_filters.selectedSourceIDs().contains(sourceID) ? QStringLiteral("Added filter for ") + name
                                                            : QStringLiteral("Removed filter for ") + name);
}

void SourceFilterView::clearAllFilters() {
    // Taken before the clearing, since the selection is empty afterwards. With three sources
    // selected, "Cleared 3 source filters" is spoken.
    const qsizetype n = m_filters.selectedSourceIDs().size();
    m_filters.clearSourceFilters();
    refresh();
    // One sentence for one clearing: the count when there was one.
    announceFilterChange(n >= 1 ? QStringLiteral("Cleared %1 source filters").arg(n)
                                : QStringLiteral("All source filters cleared"));
}
