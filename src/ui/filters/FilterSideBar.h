#pragma once

#include <QWidget>

class BoardState;
class FilterManager;
class PriorityFilterView;
class QLabel;
class QPushButton;
class QToolButton;
class SourceFilterView;
class TagFilterView;

// The panel at the board's side that filters the visible cards: a header
// (title, number of active filters, close button), the tag, priority and
// source sections, and while any filter is on a footer that clears them all
// and counts the tasks shown. Every filter lives in the board's FilterManager;
// the panel only reads it and changes it through its operations.
class FilterSideBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterSideBar(BoardState& board, QWidget* parent = nullptr);

    // Selected tags, priorities and sources, plus one for the flagged-only filter.
    int activeFilterCount() const;
    // Tasks of the whole board that the filters and the board search let through.
    int filteredTaskCount() const;

    TagFilterView* tagSection() const { return m_tags; }
    PriorityFilterView* prioritySection() const { return m_priorities; }
    SourceFilterView* sourceSection() const { return m_sources; }
    QLabel* activeLabel() const { return m_active; }
    QToolButton* closeButton() const { return m_close; }
    QWidget* footer() const { return m_footer; }
    QPushButton* clearAllButton() const { return m_clearAll; }
    QLabel* shownLabel() const { return m_shown; }

    // Delay between coming on screen and moving focus into the tag section.
    static constexpr int appearanceDelayMs() { return 300; }

    void clearAllFilters();
    void close();
    // The panel has begun to leave: an opening still waiting to take the
    // keyboard and speak gives that up, as it does when the panel hides.
    void leaving() { ++m_appearance; }

signals:
    // After the appearance action moved focus and spoke (tests wait on it).
    void appeared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void scheduleRefresh();
    void applyColors();

    BoardState& m_board;
    FilterManager& m_filters;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_active = nullptr;
    QToolButton* m_close = nullptr;
    TagFilterView* m_tags = nullptr;
    PriorityFilterView* m_priorities = nullptr;
    SourceFilterView* m_sources = nullptr;
    QWidget* m_footer = nullptr;
    QPushButton* m_clearAll = nullptr;
    QLabel* m_shown = nullptr;
    bool m_refreshQueued = false;
    int m_appearance = 0;
    // Hidden with the page around it (a view-mode switch), not closed: showing
    // the page again is not the panel opening.
    bool m_hiddenWithPage = false;
};
