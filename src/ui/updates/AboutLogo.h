#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

// The About window's animated logo, painted around a 200 × 200 square: three blue
// ripple rings that grow and fade, the central "brain.head.profile" symbol
// turning once every 20 seconds, and five coloured symbols circling it at a
// radius of 60. Every animated value is a function of `isAnimating` and the
// time since it was switched on; it switches on when the logo is first shown.
class AboutLogo : public QWidget {
    Q_OBJECT
public:
    explicit AboutLogo(QWidget* parent = nullptr);

    bool isAnimating() const { return m_animating; }
    void setAnimating(bool animating);

    struct RingState {
        double scale;
        double opacity;
    };
    // Ring `index` (0 to 2): at rest 0.8 and 0.8; animating, it grows to
    // 1 + 0.2 × index while fading out, ease-in-out over 1.5 s, starting
    // 0.3 × index s late, and starts over.
    static RingState ringState(int index, bool animating, double seconds);
    // The central symbol's turn in radians: one full turn per 20 s.
    static double centralRotation(bool animating, double seconds);
    // Orbiting symbol `index` (0 to 4) from the centre (y grows downwards):
    // radius 60 at index × 72° at rest; animating, symbol i circles
    // clockwise once every 8 + i seconds.
    static QPointF orbitOffset(int index, bool animating, double seconds);
    static QString orbitSymbol(int index);
    static QColor orbitColor(int index);

    static constexpr int logoSize = 200;
    static constexpr int orbitCount = 5;
    static constexpr int ringCount = 3;


protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double seconds() const;
    // The symbols are rendered once per device pixel ratio, not every frame.
    QPixmap symbolPixmap(const QString& name, int size, const QColor& color);

    bool m_animating = false;
    QElapsedTimer m_clock;
    QTimer m_frameTimer;
    QHash<QString, QPixmap> m_pixmaps;
    qreal m_pixmapRatio = 0;
};
