/*
 * Lays out a titled card whose single vertical layout holds the header row first and then the
 * content callers add to it. The background is filled from the current palette at paint time, but
 * the icon is a pixmap tinted in advance, so a palette or style change has to render it again. The
 * static helpers need no card and give field labels one look.
 */
#include "ui/quickentry/FormCard.h"

#include "platform/IconMap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FormCard::FormCard(const QString& title, const QString& symbolName, QWidget* parent)
    : QFrame(parent), m_symbol(symbolName) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new QLabel(this);
    m_title = new QLabel(title, this);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAccessibleName(title);
    header->addWidget(m_icon);
    header->addWidget(m_title);
    header->addStretch(1);
    m_layout->addLayout(header);
    setAccessibleName(title);
    // Comes last because the icon takes its size from the title label, which must exist with its
    // final font.
    tintIcon();
}

QColor FormCard::fillColor(const QPalette& palette) {
    // On a dark palette the fields take the base colour, so the card sits a
    // step above the window to keep them apart.
    const QColor window = palette.color(QPalette::Window);
    // Lightness runs from 0 to 255, so 128 splits it in half; lighter(125) raises a brightness of
    // 40 to 50.
    return window.lightness() < 128 ? window.lighter(125) : palette.color(QPalette::Base);
}

QFont FormCard::labelFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.92);
    font.setWeight(QFont::Medium);
    return font;
}

QWidget* FormCard::fieldGroup(const QString& label, QWidget* control, QWidget* parent, QLabel** labelOut) {
    auto* group = new QWidget(parent);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QLabel(label, group);
    title->setFont(labelFont(group->font()));
    title->setBuddy(control);
    column->addWidget(title);
    // The group owns the control from here on, so a caller may create it without a parent.
    control->setParent(group);
    column->addWidget(control);
    if (labelOut) *labelOut = title;
    return group;
}

void FormCard::tintIcon() {
    const int size = QFontMetrics(m_title->font()).height();
    m_icon->setPixmap(IconMap::shared().pixmap(m_symbol, QSize(size, size), palette().color(QPalette::Highlight),
                                               devicePixelRatioF()));
}

void FormCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) tintIcon();
}

void FormCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1 wide outline on whole pixels; on the bare rect half of it
    // would fall outside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, fillColor(palette()));
    painter.setPen(QPen(QColor(128, 128, 128, 51), 1));
    painter.drawPath(shape);
}
