#pragma once

#include "core/model/Column.h"
#include "ui/board/TaskDrop.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class BoardCellModel;
class BoardCellView;
class BoardState;
class ColumnHeaderView;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QStackedLayout;
class QVariantAnimation;
class TaskCardDelegate;

// One column within one lane: the column header, the WIP banner, and either
// the empty placeholder or the list of cards. The whole cell, header
// included, is the drop target for cards; while an acceptable drag hovers it
// the background deepens and a border in the column colour appears.
class BoardColumnCell : public QWidget {
    Q_OBJECT
public:
    using MoveHandler = std::function<void(const TaskDropPayload& payload, const QUuid& columnId,
                                           const std::optional<QUuid>& swimLaneId)>;

    BoardColumnCell(BoardState& board, const Column& column, const QUuid& swimLaneId, BoardCellModel* model,
                    TaskCardDelegate* delegate, MoveHandler moveTask, QWidget* parent = nullptr);

    const Column& column() const { return m_column; }
    QUuid swimLaneId() const { return m_swimLaneId; }
    BoardCellModel* cellModel() const { return m_model; }
    BoardCellView* cellView() const { return m_view; }
    ColumnHeaderView* header() const { return m_header; }
    QLabel* wipBanner() const { return m_banner; }
    QWidget* emptyView() const { return m_empty; }
    bool isTargeted() const { return m_targeted; }

    // Updates the column's name, colour, type or limit in place.
    void setColumn(const Column& column);
    void setZoomLevel(double zoom);
    // Re-evaluates the header count, the banner and the empty state.
    void refresh();
    bool isWIPLimitExceeded() const;
    // "No tasks match current filters" or "Empty column".
    QString emptyAccessibilityLabel() const;

    // The index in the cell's full list where a drop at `cellPos` (cell
    // coordinates) lands: from the visible cards under the pointer, mapped
    // through the filter; a drop on the header lands before the first card.
    qint64 targetIndexAt(const QPoint& cellPos) const;
    // How the cell answers a drag hovering it or dropped on it.
    TaskDrop::DragAnswer dragAnswer(const QDropEvent& event) const { return TaskDrop::answerDrag(m_board, event); }
    // The drop action for a dragged task id at `cellPos`.
    bool dropTask(const QString& taskId, const QPoint& cellPos);

signals:
    void targetedChanged(bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);
    // Accepts or refuses a hovering drag as m_dragAnswer says.
    void applyDragAnswer(QDragMoveEvent& event) const;
    WorkItemPtr findTask(const QString& taskId) const;

    BoardState& m_board;
    Column m_column;
    QUuid m_swimLaneId;
    BoardCellModel* m_model;
    MoveHandler m_moveTask;
    double m_zoom = 1.0;
    // Until the first setColumn() has named the cell and its list.
    bool m_columnApplied = false;
    bool m_targeted = false;
    // How the drag hovering the cell is answered, from its entry on.
    std::optional<TaskDrop::DragAnswer> m_dragAnswer;
    // 0 (resting) to 1 (a drag hovers): the look fades between the two.
    double m_highlight = 0.0;
    QVariantAnimation* m_highlightAnimation;
    ColumnHeaderView* m_header;
    QLabel* m_banner;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    BoardCellView* m_view;
};
