#pragma once

#include <QWidget>

// The rounded card the Analyze and Optimize sections sit on: the palette's
// base colour (the alternate base while raised) with a soft shadow below. The
// margins leave room for the shadow, so the card's content stays inside its
// outline.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    struct Shadow {
        double opacity = 0.1;
        int radius = 4;
        int offsetY = 2;
    };

    explicit CardFrame(Shadow shadow, QWidget* parent = nullptr);

    void setShadow(Shadow shadow);
    void setRaised(bool raised);
    bool isRaised() const { return m_raised; }
    // The card's outline inside the widget.
    QRectF cardRect() const;

    static constexpr int cornerRadius = 12;
    // Room kept on each side for the largest shadow of the cards.
    static constexpr int shadowRoom = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shadow m_shadow;
    bool m_raised = false;
};
