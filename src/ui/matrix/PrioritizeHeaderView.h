#pragma once

#include "core/model/EisenhowerPriority.h"

#include <QFrame>
#include <QHash>
#include <QSet>
#include <QWidget>

class BoardState;
class QLabel;
class QPushButton;
class QToolButton;

// The priority filter's popup: a check row per priority with its count,
// "Clear All" and "Select All". Escape or the close button closes it.
class PriorityFilterPopover : public QFrame {
    Q_OBJECT
public:
    explicit PriorityFilterPopover(QWidget* parent = nullptr);
    QPushButton* row(EisenhowerPriority priority) const { return m_rows.value(priority); }
    QPushButton* clearAllButton() const { return m_clearAll; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QToolButton* closeButton() const { return m_close; }

signals:
    void toggled(EisenhowerPriority priority);
    void clearAllRequested();
    void selectAllRequested();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QHash<EisenhowerPriority, QPushButton*> m_rows;
    QPushButton* m_clearAll = nullptr;
    QPushButton* m_selectAll = nullptr;
    QToolButton* m_close = nullptr;
};

// The top band of the Prioritize screen: guidance, the filter button with
// its popup (the screen's own priority filter), "Clear All" (takes every
// priority away, without asking) and the statistics bar with the number of
// open tasks per priority, before any filter.
class PrioritizeHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit PrioritizeHeaderView(BoardState& board, QWidget* parent = nullptr);

    QSet<EisenhowerPriority> filter() const { return m_filter; }
    void setFilter(const QSet<EisenhowerPriority>& filter);

    QPushButton* filterButton() const { return m_filterButton; }
    QPushButton* clearAllButton() const { return m_clearAll; }
    PriorityFilterPopover* popover() const { return m_popover; }
    bool isPopoverShown() const;
    // The count shown in the statistics bar for a priority; -1 when the
    // item is not shown.
    int statisticsCount(EisenhowerPriority priority) const;

    bool hasAnyPrioritizedTasks() const;
    void clearAllPriorities();
    void togglePriorityFilter(EisenhowerPriority priority);
    QString filterButtonAccessibilityLabel(EisenhowerPriority priority) const;
    void setPopoverShown(bool shown);

    // Counts and buttons follow the board.
    void refresh();

signals:
    void filterChanged(const QSet<EisenhowerPriority>& filter);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshPopover();

    BoardState& m_board;
    QSet<EisenhowerPriority> m_filter;
    QLabel* m_guidance = nullptr;
    QPushButton* m_filterButton = nullptr;
    QPushButton* m_clearAll = nullptr;
    PriorityFilterPopover* m_popover = nullptr;
    // Waits for the focus to land in the popover to speak its opening.
    QMetaObject::Connection m_openingSpoken;
    struct StatItem {
        QWidget* frame = nullptr;
        QLabel* symbol = nullptr;
        QLabel* count = nullptr;
        QLabel* title = nullptr;
    };
    QHash<EisenhowerPriority, StatItem> m_stats;
};
