/*
 * Turns a dialog's key presses into actions by comparing them with the shortcut table. handle()
 * tries the confirm command, then "Cancel", and only then plain Return, so a mode that binds
 * Return to confirming still confirms.
 */
#include "ui/quickentry/DialogKeys.h"

#include "platform/ShortcutTable.h"

#include <QDialog>
#include <QKeyEvent>

namespace DialogKeys {

QKeySequence of(const QString& mode, const char* command) {
    // The first entry that matches both mode and command wins.
    for (const ShortcutTable::Entry& entry : ShortcutTable::entriesForMode(mode))
        if (entry.mode == mode && entry.command == QLatin1String(command)) return entry.sequence;
    return {};
}

bool handle(QKeyEvent* event, QDialog& dialog, const QString& mode, const char* confirmCommand,
            const std::function<void()>& confirm) {
    const QKeySequence pressed(event->keyCombination());
    const bool plainReturn =
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier;
    if (pressed == of(mode, confirmCommand))
        confirm();
    else if (pressed == of(mode, "Cancel"))
        dialog.reject();
    else if (!plainReturn)
        return false;
    event->accept();
    return true;
}

}  // namespace DialogKeys
