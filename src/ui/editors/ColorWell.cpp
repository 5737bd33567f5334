#include "ui/editors/ColorWell.h"

#include "core/model/ColorHex.h"
#include "ui/editors/EditorAccessibility.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

ColorWell::ColorWell(QWidget* parent) : QToolButton(parent) {
    EditorAccessibility::install(this, QAccessible::Button);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColorHex(const std::optional<QString>& hex) {
    m_hex = hex;
    update();
}

QColor ColorWell::shownColor() const {
    return m_hex ? colorFromHex(*m_hex) : palette().color(QPalette::WindowText);
}

void ColorWell::openDialog() {
    auto* dialog = new QColorDialog(shownColor(), this);
    dialog->setObjectName(QStringLiteral("columnColorDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Column Colour"));
    connect(dialog, &QColorDialog::colorSelected, this, &ColorWell::colorChosen);
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch = QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5);
    QPainterPath path;
    path.addRoundedRect(swatch, 3, 3);
    painter.fillPath(path, shownColor());
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}
