#pragma once

#include <QListView>

class BoardState;
class MatrixTaskModel;

// A scrolling list of matrix cards (a quadrant's or the unsorted list's).
// A click, Space or Return selects the card's task alone; a card can be
// dragged out with the task payload; the menu key or a right click offers
// the card's actions. Drops go to the panel around the list.
class MatrixCardList : public QListView {
    Q_OBJECT
public:
    MatrixCardList(BoardState& board, MatrixTaskModel& model, QWidget* parent = nullptr);

    MatrixTaskModel& taskModel() const { return m_model; }
    // The card's rectangle in viewport coordinates.
    QRect cardRect(int row) const;
    // The info symbol's rectangle of a card (viewport coordinates); empty
    // when the card shows another status symbol.
    QRect infoIconRect(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void hoverInfoIcon(const QString& taskId);

    BoardState& m_board;
    // The card whose info symbol the pointer rests on; its popover opens
    // after 0.8 s.
    QString m_hoveredInfo;
    quint64 m_pendingPopover = 0;
    MatrixTaskModel& m_model;
};
