#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

class QDialog;
class QKeyEvent;

// The keys of the quick-entry dialog and of its confirmation form, each
// found in the shortcut table under the dialog's own mode.
namespace DialogKeys {

// The key of `command` in the shortcut table's `mode`; none when it has none.
QKeySequence of(const QString& mode, const char* command);

// What both dialogs do with a key they do not handle otherwise: the mode's
// `confirmCommand` runs `confirm`, its "Cancel" rejects `dialog`, and Return
// or Enter alone is swallowed, so it presses no button (the fields handle it
// themselves). False for any other key, which the dialog passes on.
bool handle(QKeyEvent* event, QDialog& dialog, const QString& mode, const char* confirmCommand,
            const std::function<void()>& confirm);

}  // namespace DialogKeys
