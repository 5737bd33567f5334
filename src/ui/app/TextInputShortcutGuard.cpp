#include "ui/app/TextInputShortcutGuard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>

namespace {

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }
bool isPaging(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}
bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
// A key that types a character (letters, digits, punctuation, Space).
bool types(const QKeyEvent& key) {
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool isSurface(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(TextInputShortcutGuard::surfaceProperty).toBool()) return true;
    return false;
}

// The keys a control acts on by itself, as Qt's widgets handle them.
bool controlUsesKey(QWidget* w, const QKeyEvent& key) {
    const int k = key.key();
    if (auto* edit = qobject_cast<QTextEdit*>(w); edit && edit->isReadOnly()) return isArrow(k) || isPaging(k);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w); edit && edit->isReadOnly()) return isArrow(k) || isPaging(k);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (k == Qt::Key_Space || k == Qt::Key_Select) return true;
        if (isReturn(k)) return TextInputShortcutGuard::returnPresses(button);
        // Arrows move between the buttons of an exclusive group.
        return isArrow(k) && (qobject_cast<QRadioButton*>(button) || button->autoExclusive());
    }
    if (qobject_cast<QAbstractItemView*>(w))
        return k == Qt::Key_Space || isArrow(k) || isPaging(k) || isReturn(k) || k == Qt::Key_F2 || types(key);
    if (qobject_cast<QComboBox*>(w)) return k == Qt::Key_Space || isArrow(k) || isPaging(k) || types(key);
    if (qobject_cast<QAbstractSlider*>(w)) return isArrow(k) || isPaging(k);
    if (qobject_cast<QTabBar*>(w)) return isArrow(k);
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->isCheckable() && k == Qt::Key_Space;
    if (qobject_cast<QAbstractScrollArea*>(w)) return isArrow(k) || isPaging(k);
    return false;
}

}  // namespace

bool TextInputShortcutGuard::isTextInput(QObject* widget) {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) return true;
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return !edit->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->isEditable();
    return false;
}

bool TextInputShortcutGuard::focusedWidgetKeepsKey(QWidget* focused, const QKeyEvent& key) {
    if (!focused) return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const int k = key.key();
    // Typing never moves a card: a text field keeps every key it edits with,
    // on a surface too. Escape and Tab stay with the window and the focus chain.
    if (isTextInput(focused))
        return types(key) || isArrow(k) || isPaging(k) || isReturn(k) || k == Qt::Key_Delete ||
               k == Qt::Key_Backspace;
    if (isSurface(focused)) return false;
    return controlUsesKey(focused, key);
}

bool TextInputShortcutGuard::returnPresses(const QAbstractButton* button) {
    // A check box or radio button in a form leaves Return to the form's
    // default button, as everywhere on the desktop.
    return !qobject_cast<const QCheckBox*>(button) && !qobject_cast<const QRadioButton*>(button);
}

bool TextInputShortcutGuard::pressFocusedButton(QWidget* focused, QKeyEvent* key) {
    auto* button = qobject_cast<QAbstractButton*>(focused);
    if (!button || !returnPresses(button) || !button->isEnabled() || !button->isVisible()) return false;
    // The button's own handling of the key comes first (a dialog's push
    // button clicks itself; some act on Return in their own way).
    key->accept();
    static_cast<QObject*>(button)->event(key);
    if (key->isAccepted()) return true;
    key->accept();
    // A held key presses once, and never the form's default button instead.
    if (key->isAutoRepeat()) return true;
    // Otherwise Return does what Space does: a press (which opens a tool
    // button's menu), then the click on the release.
    const QPointer<QAbstractButton> pressed(button);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    static_cast<QObject*>(button)->event(&press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    if (pressed) static_cast<QObject*>(pressed.data())->event(&release);
    return true;
}

bool TextInputShortcutGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && watched == QApplication::focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isReturn(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            pressFocusedButton(static_cast<QWidget*>(watched), key))
            return true;
    }
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        // The override goes to the focus widget, so `watched` is the focused control.
        if (focusedWidgetKeepsKey(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event))) {
            // Accepting the override hands the key to the control.
            event->accept();
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}
