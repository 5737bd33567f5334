/*
 * Shows an error message in a tinted rounded box, as wide as its text needs but no wider than the
 * parent leaves room for. setMessage() fills the label and has the layout ask sizeHint() again,
 * which works out the width and the wrapped height. One red, chosen by how dark the window is,
 * serves for the text and, mostly transparent, for the fill.
 */
#include "ui/quickentry/ErrorBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ErrorBox::ErrorBox(QWidget* parent) : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    m_label = new QLabel(this);
    // The message may carry a source's own text: never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.92);
    m_label->setFont(caption);
    row->addWidget(m_label);
    // With a fixed policy the layout takes sizeHint() as the exact size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Error"));
    applyColors();
}

QColor ErrorBox::textColor(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0xff, 0x7b, 0x72) : QColor(0xc4, 0x1e, 0x1e);
}

QSize ErrorBox::sizeHint() const {
    const QMargins margins = layout()->contentsMargins();
    const int padding = margins.left() + margins.right();
    int available = 520;
    if (parentWidget()) {
        const QMargins outer = parentWidget()->layout() ? parentWidget()->layout()->contentsMargins() : QMargins();
        available = parentWidget()->width() - outer.left() - outer.right();
    }
    const int textWidth = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2;
    // Text 200 pixels wide needs 202 + 20 = 222. If the parent leaves 180, the box takes 180 and
    // the label wraps at 160, which sets the height.
    const int width = std::max(40, std::min(textWidth + padding, available));
    return {width, m_label->heightForWidth(width - padding) + margins.top() + margins.bottom()};
}

void ErrorBox::setMessage(const QString& message) {
    m_label->setText(message);
    updateGeometry();
    m_label->setAccessibleName(message);
    setAccessibleDescription(message);
}

QString ErrorBox::message() const { return m_label->text(); }

void ErrorBox::applyColors() {
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, textColor(palette()));
    m_label->setPalette(p);
}

void ErrorBox::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The label has a colour of its own that must be renewed; the fill is worked out at each
    // paint.
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void ErrorBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = textColor(palette());
    fill.setAlphaF(0.12);
    painter.fillPath(shape, fill);
}
