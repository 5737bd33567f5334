#include "ui/onboarding/CardButton.h"

#include "ui/common/ClickingButtonAccessible.h"

#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

CardButton::CardButton(int radius, QWidget* parent) : QAbstractButton(parent), m_radius(radius) {
    // A screen reader's toggle chooses the card as a click does.
    useClickingAccessible("CardButton");
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void CardButton::setColours(const QColor& fill, const QColor& outline) {
    m_fill = fill;
    m_outline = outline;
    update();
}

QSize CardButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(100, 40); }
QSize CardButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(40, 20); }

void CardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_outline.isValid() ? QPen(m_outline, 1) : Qt::NoPen);
    painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : Qt::NoBrush);
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (hasFocus()) {
        QColor focus = palette().color(QPalette::Highlight);
        painter.setPen(QPen(focus, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
}
