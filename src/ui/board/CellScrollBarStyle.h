#pragma once

#include <QProxyStyle>

// The style of a board cell's scroll bar: the application's own, with each
// look of the bar kept as a pixmap. Qt blends a tall bar's gradient and edge
// lines on its GUI thread pool, in slices of a few dozen rows, and waking
// those threads costs far more than the drawing; a cell's bar is repainted
// with every change to its cards while it seldom looks different.
class CellScrollBarStyle : public QProxyStyle {
public:
    // One per application, owned by it, built over the style it runs with.
    static CellScrollBarStyle* instance();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    explicit CellScrollBarStyle(QStyle* base);
};
