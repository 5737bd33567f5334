/*
 * Builds the shared pieces of a dialog laid out as one centred column: the column itself, its
 * symbols, icon, text and buttons. Callers start with the column; only the text helper adds its
 * widget to it, while the others return a widget for the caller to place.
 */
#include "ui/updates/DialogColumn.h"

#include "platform/IconMap.h"
#include "platform/PlatformResources.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace DialogColumn {

QColor symbolGreen() { return QColor(0x34, 0xA8, 0x53); }
QColor symbolBlue() { return QColor(0x1E, 0x7C, 0xF2); }

QVBoxLayout* makeColumn(QWidget* view, int width) {
    view->setFixedWidth(width);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(12);
    return column;
}

QLabel* makeSymbol(const QString& name, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(IconMap::shared().pixmap(name, QSize(48, 48), color, parent->devicePixelRatioF()));
    label->setFixedSize(48, 48);
    return label;
}

QLabel* makeAppIcon(QWidget* parent) {
    // Must come before the renderer below, which reads the icon from the resources.
    PlatformResources::ensureLoaded();
    const qreal ratio = parent->devicePixelRatioF();
    // At a ratio of 1.5 this is 96 × 96 device pixels. Setting the ratio before painting lets the
    // icon be drawn in 64 × 64 logical units, and the fill is needed because a new pixmap's
    // content is undefined.
    QPixmap pixmap(QSize(64, 64) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/brevant.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, 64, 64));
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(64, 64);
    return label;
}

StyledLabel* addText(QVBoxLayout* column, QWidget* parent, const QString& text, StyledLabel::Style style,
                     bool secondary) {
    auto* label = new StyledLabel(text, style, secondary, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(label);
    return label;
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Return goes to the window's default button, whichever button has focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace DialogColumn
