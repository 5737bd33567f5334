#pragma once

#include "core/board/FilterManager.h"

#include <QList>
#include <QWidget>

class BoardState;
class FilterSectionHeader;
class FilterToggleRow;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

// The tag section of the filter sidebar: the board's tags (and "Untagged")
// with their task counts, narrowed by a search text, switched on and off in
// the board's tag filter. Its only state of its own is the search text.
class TagFilterView : public QWidget {
    Q_OBJECT
public:
    TagFilterView(BoardState& board, FilterManager& filters, QWidget* parent = nullptr);

    // The filter's tags, recounted over open tasks while
    // "excludeDoneTasksFromFilter" is on, narrowed by the search text.
    QList<FilterManager::TagEntry> filteredTags() const;
    // The given tags with counts over the board's open tasks only.
    QList<FilterManager::TagEntry> adjustTagCountsForCompletedTasks(const QList<FilterManager::TagEntry>& tags) const;

    QLineEdit* searchField() const { return m_search; }
    QToolButton* searchClearButton() const { return m_searchClear; }
    FilterSectionHeader* header() const { return m_header; }
    QWidget* list() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }
    QLabel* emptyText() const { return m_emptyText; }
    QList<FilterToggleRow*> rows() const { return m_rows; }
    FilterToggleRow* row(const QString& tagID) const;

    // Reads the tags, counts and selection again.
    void refresh();
    // Empties the search without speaking (the sidebar starts afresh when reopened).
    void resetSearch();

private:
    void toggleTag(const QString& tagID);
    void onSearchEdited(const QString& text);
    void paintSymbols();

    BoardState& m_board;
    FilterManager& m_filters;
    FilterSectionHeader* m_header = nullptr;
    QWidget* m_searchBox = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_searchClear = nullptr;
    QString m_lastSearch;
    bool m_resetting = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    QList<FilterToggleRow*> m_rows;

protected:
    void changeEvent(QEvent* event) override;
};
