#pragma once

#include "ui/matrix/QuadrantView.h"

#include "core/model/WorkItem.h"

#include <QFrame>

class BoardState;
class MatrixCardList;
class MatrixTaskModel;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// The panel of tasks without a priority: a header with the count, a search
// over the task names (shown from four tasks on, and while a search is
// active), the cards or an empty state, and a drop target that takes the
// priority away from a dropped task. Search results are spoken 800 ms
// after the last edit.
class UnsortedTasksView : public MatrixDropTarget {
    Q_OBJECT
public:
    using Source = std::function<QList<WorkItemPtr>()>;
    // `tasks` gives the listed tasks (the screen's filters applied); the
    // panel narrows them by its search.
    UnsortedTasksView(BoardState& board, Source tasks, QuadrantView::DropCallback onTaskDropped,
                      QWidget* parent = nullptr);

    MatrixTaskModel& model() const { return *m_model; }
    // Follows the screen's current list.
    void sync();

    MatrixCardList* cardList() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearSearchButton() const { return m_clear; }
    bool isSearchBarShown() const;
    QString searchText() const;
    void setSearchText(const QString& text);

    // The drop of `taskId`: refused (false) for a task that is not on the
    // board, is complete or has no priority; otherwise the priority goes.
    bool applyDrop(const QString& taskId);

    QString accessibilityLabel() const;
    QString accessibilityValue() const;
    QString accessibilityHint() const;

    // Clears the search (without speaking) and scrolls to the top: a refresh.
    void resetViewState();
    // The list shows only the tasks whose names hold the search text.
    bool matchesSearch(const class WorkItem& task) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool takeDrop(const QMimeData& mime) override;

private:
    void refresh() override;
    void searchEdited(const QString& text);
    void clearSearch();
    int totalCount() const;
    QString searchSentence(const QString& query) const;

    BoardState& m_board;
    Source m_tasks;
    MatrixTaskModel* m_model = nullptr;
    QuadrantView::DropCallback m_onTaskDropped;
    bool m_resetting = false;
    quint64 m_pendingAnnouncement = 0;
    QWidget* m_header = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_badge = nullptr;
    QWidget* m_searchBar = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedWidget* m_stack = nullptr;
    MatrixCardList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_noResults = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_noResultsSymbol = nullptr;
};
