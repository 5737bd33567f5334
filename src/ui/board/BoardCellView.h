#pragma once

#include "ui/card/CardDragPreview.h"

#include <QList>
#include <QListView>

#include <functional>

class BoardCellModel;
class TaskCardDelegate;
class WorkItem;

// The scrolling list of painted cards of one cell. Rows come from the cell's
// model and are painted by the shared card delegate; the view itself draws
// nothing else. Keys it does not use (arrows, Return, Space, Escape, Tab) go
// up to the board; the arrows without modifiers become navigation steps.
// Drops are taken by the enclosing column cell.
//
// The list keeps its rows' heights and tops itself instead of Qt's list
// layout, which places every row again whenever one row comes, goes or
// changes: here a card moved in or out shifts the rows below it and asks the
// delegate only for the height of the card that came; a width, zoom, font or
// delegate change still measures every row.
class BoardCellView : public QListView {
    Q_OBJECT
public:
    BoardCellView(BoardCellModel* model, TaskCardDelegate* delegate, QWidget* parent = nullptr);

    BoardCellModel* cellModel() const { return m_model; }
    // The visible slot a drop at `viewportPos` lands in: before the first card
    // whose vertical midpoint lies below the point, else after the last.
    int slotAt(const QPoint& viewportPos) const;
    // The zoom's insets above the first card and below the last.
    void setZoomLevel(double zoom);
    // While a lane is isolated every list starts 8 px lower.
    void setIsolationGap(bool gap);
    int topInset() const;
    // Makes ahead the card images of the rows a filter keeping only the
    // cards `kept` would show at the top of this list, as many as fill it,
    // so that the filter's first frames do not make them.
    void prepareCardsKeptBy(const std::function<bool(const WorkItem&)>& kept) const;
    // What a drag of the row's card shows under the pointer.
    CardDragPreview dragPreview(const QModelIndex& index) const;

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // An arrow key without modifiers: forward for Down and Right.
    void navigate(bool forward);
    // A click on a card; `extend` when Ctrl was held.
    void cardClicked(const QString& taskId, bool extend);
    // A right click on a card asks for its context menu.
    void cardMenuRequested(const QString& taskId, const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

public:
    void doItemsLayout() override;

private:
    // The delegate works out the heights of these rows' cards again.
    void forgetHeights(int first, int last) const;
    // Measures every row anew.
    void layOutAllRows();
    // Brings the rows' heights and tops up to date: a layout still pending
    // runs first, then the rows from the first changed one are placed, the
    // delegate asked only for the heights not known.
    void ensureRows() const;
    // The same without running a pending layout.
    void placeRows() const;
    // Rows from `row` on moved or changed height: places them, updates the
    // scroll range and repaints from the row down.
    void rowsShiftedFrom(int row);
    void rowsRemovedFromModel(int start, int end);
    // The row whose place holds `y` (contents coordinates), or -1.
    int rowAtY(int y) const;
    int contentsHeight() const;

    // Each row's height (-1 until measured) and top in contents coordinates;
    // m_tops has one more entry, the bottom of the last row. Rows before
    // m_firstStale are placed.
    mutable QList<int> m_heights;
    mutable QList<int> m_tops{0};
    mutable int m_firstStale = 0;
    // Whether the cards overflow the list even with the scroll bar shown
    // (then the bar will stay once they are laid out).
    bool overflowsWithScrollBar() const;

    BoardCellModel* m_model;
    TaskCardDelegate* m_delegate;
    double m_zoom = 1.0;
    bool m_isolationGap = false;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    // The press already chose the selection (so the release leaves it).
    bool m_pressSelected = false;
};
