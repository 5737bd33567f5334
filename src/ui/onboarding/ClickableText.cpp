#include "ui/onboarding/ClickableText.h"

#include <QMouseEvent>

ClickableText::ClickableText(const QString& richText, QWidget* parent) : QLabel(parent) {
    // Our own fixed text with one coloured, underlined part; any outside
    // value in it is escaped by the caller.
    setTextFormat(Qt::RichText);
    setText(richText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursor(Qt::PointingHandCursor);
}

void ClickableText::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mousePressEvent(event);
}
