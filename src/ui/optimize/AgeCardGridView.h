#pragma once

#include "core/services/Loggable.h"

#include <QListView>

#include <optional>
#include <utility>

class AgeCardModel;
class BoardState;

// The scrolling grid of age cards: adaptive columns (160 to 240 wide, 12
// apart), each row as tall as its largest card. A click toggles a card in the
// board's selection; while the grid has keyboard focus the arrow keys walk the
// cards as they are shown (Left/Right across row ends, Up/Down by the columns
// on screen), Space toggles, Return opens the task's link, Escape clears.
class AgeCardGridView : public QListView, public Loggable<AgeCardGridView> {
    Q_OBJECT
public:
    static constexpr int minColumnWidth = 160;
    static constexpr int maxColumnWidth = 240;
    static constexpr int spacing = 12;
    static constexpr int padding = 32;
    static constexpr int bottomExtra = 40;

    AgeCardGridView(BoardState& board, AgeCardModel& model, QWidget* parent = nullptr);

    int columnCount() const;
    // The grid's own chosen card: set by clicks and keys.
    const std::optional<QString>& selectedTaskId() const { return m_selectedTaskId; }
    // The position (in the order shown) of the card the keys move from.
    std::optional<int> currentPosition() const;
    // Selects the first card when nothing is selected, here or on the board.
    void selectFirstIfNothingSelected();
    void toggleTaskSelection(const QString& taskId);

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

signals:
    void selectionShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void relayout();
    void layoutIfPending() const;
    // The cards [first, last) whose grid rows meet the content's band [top, bottom].
    std::pair<int, int> rowsWithin(int top, int bottom) const;
    void selectAt(int position);
    bool handleSpace();
    bool handleReturn();
    bool handleEscape();
    void selectionTouched();

    BoardState& m_board;
    AgeCardModel& m_model;
    std::optional<QString> m_selectedTaskId;
    QList<QRect> m_rects;  // in content coordinates
    QList<int> m_rowBottoms;  // each grid row's bottom, in content coordinates
    int m_columns = 1;
    int m_contentHeight = 0;
};
