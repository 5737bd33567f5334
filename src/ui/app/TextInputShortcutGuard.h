#pragma once

#include <QObject>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// Keeps a window shortcut without a modifier (Space, Return, Delete, an
// arrow, a letter) from taking a key that the focused control itself uses:
// Space on a focused button presses the button, typing goes into a text
// field, arrows move in a list or slider. Where the focused control has no
// use for the key, the shortcut fires.
//
// It also makes Return (and Enter) press the focused button in every window
// and sheet, as on every Linux desktop; Qt's own buttons do that only as a
// dialog's push buttons. A button that handles Return itself keeps doing so,
// and a check box or radio button leaves it to the form's default button.
//
// A widget whose dynamic property `brevantShortcutSurface` is true (on the
// focused widget or one of its ancestors within the window) is a surface
// where such shortcuts always fire, even when it is built from lists, as the
// board's cells are; only a text field inside it keeps its typing keys.
class TextInputShortcutGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr const char* surfaceProperty = "brevantShortcutSurface";

    static bool isTextInput(QObject* widget);
    // Whether the key (without Ctrl, Alt or Meta) belongs to the focused widget
    // rather than to a window shortcut.
    static bool focusedWidgetKeepsKey(QWidget* focused, const QKeyEvent& key);
    // Whether Return presses this button when it has the keyboard.
    static bool returnPresses(const QAbstractButton* button);
    // Presses the focused button for an unmodified Return; false when the
    // key is not the button's to take.
    static bool pressFocusedButton(QWidget* focused, QKeyEvent* key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
