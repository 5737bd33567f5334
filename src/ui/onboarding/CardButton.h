#pragma once

#include <QAbstractButton>
#include <QColor>

// A button drawn as a rounded card around child widgets that its owner lays
// out; a click anywhere on it presses it. The owner sets the fill and the
// outline. Checked-ness is the owner's to set: a click never flips it.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardButton(int radius, QWidget* parent = nullptr);

    void setColours(const QColor& fill, const QColor& outline);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    int m_radius;
    QColor m_fill;
    QColor m_outline;
};
