#pragma once

#include "core/model/Column.h"

#include <QWidget>

#include <optional>

class BoardState;
class QLabel;

// The title row of a board column in one lane: the type icon, the name, and
// the card count, or for a limited queue or active column a "count/limit"
// badge that turns red with a warning icon once the count exceeds the limit.
// Updated in place when the column or the count changes.
class ColumnHeaderView : public QWidget {
    Q_OBJECT
public:
    ColumnHeaderView(BoardState& board, const Column& column, QWidget* parent = nullptr);

    void setColumn(const Column& column);
    void setTaskCount(int count);
    // Re-reads the column-wide count from the board.
    void refresh();

    const Column& column() const { return m_column; }
    int taskCount() const { return m_taskCount; }
    bool hasBadge() const;
    int wipDisplayCount() const;
    bool isExceeded() const;
    // "column header for <name> [type <case>] - <n> tasks" and the limit parts.
    QString accessibilityLabel() const;
    // "column-header-<UPPER-CASE UUID>"
    QString accessibilityIdentifier() const;

    QLabel* nameLabel() const { return m_name; }
    QLabel* countLabel() const { return m_count; }
    QLabel* badgeLabel() const { return m_badgeText; }
    QWidget* badge() const { return m_badge; }
    QLabel* columnWideIcon() const { return m_columnWide; }
    QLabel* warningIcon() const { return m_warning; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void syncCounts();
    void elideName();

    BoardState& m_board;
    Column m_column;
    int m_taskCount = 0;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_count;
    QWidget* m_badge;
    QLabel* m_badgeText;
    QLabel* m_columnWide;
    QLabel* m_warning;
    std::optional<bool> m_shownExceeded;
};
