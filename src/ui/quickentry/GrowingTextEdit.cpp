/*
 * Fixes the height of a plain text field to the wrapped lines it holds, between two limits.
 * Document changes and ordinary key presses both lead to fitHeight, which counts the lines and
 * asks heightForLines for the pixels; the size hints pass the result on to the layout. Return is
 * caught before the base class could insert a line break.
 */
#include "ui/quickentry/GrowingTextEdit.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

GrowingTextEdit::GrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minimumLines(minimumLines), m_maximumLines(maximumLines) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextEdit::fitHeight);
    fitHeight();
}

// Three lines at a spacing of 16 with a document margin of 4 give 48 + 8 = 56; a frame width of 1
// and contents margins of 1 above and below make it 60.
int GrowingTextEdit::heightForLines(int lines) const {
    const int frame = 2 * frameWidth();
    const int margins = contentsMargins().top() + contentsMargins().bottom();
    const qreal documentMargin = 2 * document()->documentMargin();
    return int(std::ceil(lines * fontMetrics().lineSpacing() + documentMargin)) + frame + margins;
}

QSize GrowingTextEdit::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize GrowingTextEdit::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(m_minimumLines)};
}

void GrowingTextEdit::fitHeight() {
    // Wrapped lines count, so the layout of every block is asked.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, m_minimumLines, m_maximumLines);
    const int height = heightForLines(shown);
    // The height can match by chance before it was ever fixed, so the minimum is compared too.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
}

void GrowingTextEdit::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Ctrl is looked at, so Shift+Return submits as well.
    if (isReturn && !(event->modifiers() & Qt::ControlModifier)) {
        emit submitted();
        event->accept();
        return;
    }
    if (isReturn) {
        // Ctrl+Return belongs to the dialog.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    fitHeight();
}
