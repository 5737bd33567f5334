#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

// A rounded fill in a palette colour behind a widget's content: the loading
// card, the search field's strip, the guide's options panel, the gauge strip,
// the well of Optimize's card grid and the hover fills of the editable name
// and the saving badge. As a widget
// it is a plain container that paints behind its children; `paint` serves
// widgets that paint the look from their own paint event.
class RoundedBackdrop : public QWidget {
public:
    struct Look {
        QPalette::ColorRole role;
        // Below 1, the fill's alpha; at 1 the palette colour as it is.
        qreal opacity = 1.0;
        qreal radius = 8;
        // Pulls the edge in, so an antialiased edge is not cut at the widget's bounds.
        qreal inset = 0;
    };

    // Paints the look over the whole of `widget`, from its paint event.
    static void paint(QWidget& widget, const Look& look) {
        QPainter painter(&widget);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = widget.palette().color(look.role);
        if (look.opacity < 1.0) fill.setAlphaF(float(look.opacity));
        QPainterPath path;
        path.addRoundedRect(QRectF(widget.rect()).adjusted(look.inset, look.inset, -look.inset, -look.inset),
                            look.radius, look.radius);
        painter.fillPath(path, fill);
    }

    explicit RoundedBackdrop(const Look& look, QWidget* parent = nullptr)
        : QWidget(parent), m_look(look) {}

protected:
    void paintEvent(QPaintEvent*) override { paint(*this, m_look); }

private:
    Look m_look;
};
