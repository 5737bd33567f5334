#pragma once

#include <QHash>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <array>

// The style of the board's scroll bars (each cell's, each lane's and the
// lanes'): the application's own, with each look of a bar kept as a pixmap.
// Qt blends a long bar's gradient and edge lines on its GUI thread pool, in
// slices of a few dozen rows or pixels, and waking those threads costs far
// more than the drawing; a cell's bar is repainted with every change to its
// cards while it seldom looks different.
class BoardScrollBarStyle : public QProxyStyle {
public:
    // One per application, owned by it, built over the style it runs with.
    static BoardScrollBarStyle* instance();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    // The looks drawn so far (each drawn once while it is kept).
    qint64 looksMade() const { return m_made; }

private:
    explicit BoardScrollBarStyle(QStyle* base);

    // The bar as the base style draws it at `bar.rect` (at the origin).
    QPixmap drawnLook(ComplexControl control, const QStyleOptionSlider& bar, qreal ratio,
                      const QWidget* widget) const;

    // What a bar's look depends on: its size and states, where its slider is
    // drawn (not the values behind it, which change with every card added
    // while the slider stays put), whether it sits at an end, and the colours
    // (by value: every new widget's palette has a key of its own).
    struct Look {
        int width = 0;
        int height = 0;
        qreal ratio = 1.0;
        uint state = 0;
        uint subControls = 0;
        uint activeSubControls = 0;
        int orientation = 0;
        int sliderX = 0;
        int sliderY = 0;
        int sliderWidth = 0;
        int sliderHeight = 0;
        bool atMinimum = false;
        bool atMaximum = false;
        int direction = 0;
        int colorGroup = 0;
        std::array<QRgb, 3 * QPalette::NColorRoles> colors{};
        bool operator==(const Look&) const = default;
    };
    friend size_t qHash(const Look& look, size_t seed);
    // A look and when it was last painted (a count of paints): a bar whose
    // size changes with every frame of a move (the lanes' bar while the
    // sidebar comes in) puts a new look in each frame, and the oldest ones
    // go first, not the looks of the bars that stay as they are. Standing
    // and lying bars keep their looks apart: the cells' bars, which grow and
    // shrink with every frame of a lane's move, never push out the lanes'
    // lying bars, whose look is the dearest to draw.
    struct Kept {
        QPixmap pixmap;
        quint64 used = 0;
    };
    mutable QHash<Look, Kept> m_looks;
    mutable quint64 m_paints = 0;
    mutable qint64 m_made = 0;
};
