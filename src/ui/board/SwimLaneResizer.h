#pragma once

#include <QUuid>
#include <QWidget>

class BoardState;

// The thin handle under an expanded lane that sets the lane's height: drag it
// up or down (after 10 px of travel), or use the increase and decrease
// actions of assistive technology (25 px a step), which also reads and sets
// the height through its value. Heights stay within
// 150...800 and are stored through the lane manager as the drag runs.
class SwimLaneResizer : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumHeight = 150.0;
    static constexpr double maximumHeight = 800.0;
    static constexpr double step = 25.0;
    static constexpr int dragThreshold = 10;

    SwimLaneResizer(BoardState& board, const QUuid& swimLaneId, QWidget* parent = nullptr);

    QUuid swimLaneId() const { return m_swimLaneId; }
    bool isDragging() const { return m_dragging; }
    double currentHeight() const { return m_currentHeight; }
    // "Current height: 312 pixels"
    QString valueText() const;
    // "Swimlane height resizer for " + the lane's name, as the board has it now.
    QString label() const;
    void increment();
    void decrement();
    // A height asked for by assistive technology, kept within the bounds.
    void setHeight(double height);
    void setZoomLevel(double zoom);
    // Where its grip sits, in its own coordinates: in the middle.
    QRect gripRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The lane's stored height, read afresh so that a change made elsewhere
    // (lane editor, end of focus mode) is where the next drag starts.
    void readStoredHeight();
    void commit(double height);
    void updateAccessibleText();

    BoardState& m_board;
    QUuid m_swimLaneId;
    double m_zoom = 1.0;
    double m_currentHeight = 300.0;
    double m_originalHeight = 300.0;
    bool m_pressed = false;
    bool m_dragging = false;
    int m_pressY = 0;
};
