#pragma once

#include <QObject>

// Lets Space and Return reach a focused text field instead of a window
// shortcut bound to them ("Move Task to Next Column (Space)", the done-column
// command), so typing never moves a card.
class TextInputShortcutGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static bool isTextInput(QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
