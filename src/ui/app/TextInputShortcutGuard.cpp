#include "ui/app/TextInputShortcutGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

bool TextInputShortcutGuard::isTextInput(QObject* widget) {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) return true;
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return !edit->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->isEditable();
    return false;
}

bool TextInputShortcutGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isTextInput(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting the override hands the key to the field.
            event->accept();
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}
