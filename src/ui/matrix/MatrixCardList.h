#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QSet>
#include <QString>

#include <functional>

class QDrag;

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

    // The font a list gets where nothing above it sets one: the
    // application's font for list views.
    static QFont applicationFont();

    MatrixTaskModel& taskModel() const { return m_model; }
    // The card's rectangle in viewport coordinates.
    QRect cardRect(int row) const;
    // The info symbol's rectangle of a card (viewport coordinates); empty
    // when the card shows another status symbol.
    QRect infoIconRect(int row) const;

    // The card the keyboard goes on to when the cards of `leaving` leave
    // the list: the first one after the keyboard's card that stays, else
    // the nearest one before it; none when none stays.
    QString cardAfter(const QSet<QString>& leaving) const;
    // Puts the keyboard on `taskId`'s card, which a screen reader is told
    // of; the first card when the list has no such card. Selects nothing.
    void keepKeyboardOn(const QString& taskId);

    // Runs a drag the list has started; unset: QDrag::exec. Tests look at
    // the drag instead of running the platform's drag loop.
    using DragRunner = std::function<void(QDrag* drag)>;
    static void setDragRunner(DragRunner runner);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void hoverInfoIcon(const QString& taskId);

    BoardState& m_board;
    // The card whose info symbol the pointer rests on; its popover opens
    // after 0.8 s.
    QString m_hoveredInfo;
    // Where a press on a card began; a move past the drag distance drags it.
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    quint64 m_pendingPopover = 0;
    MatrixTaskModel& m_model;
};
