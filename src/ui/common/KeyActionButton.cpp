/*
 * Runs the callback on the key press and swallows the release of a plain Space, so QPushButton
 * does not act on it too. Mouse clicks do not reach the callback.
 */
#include "ui/common/KeyActionButton.h"

#include <QKeyEvent>

KeyActionButton::KeyActionButton(const QString& text, std::function<bool()> onKey, QWidget* parent)
    : QPushButton(text, parent), m_onKey(std::move(onKey)) {}

void KeyActionButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the keypad carries KeypadModifier, so that one is allowed; with Ctrl, Shift or Alt
    // the key goes to QPushButton.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (m_onKey())
            event->accept();
        else
            event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void KeyActionButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->modifiers()) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}
