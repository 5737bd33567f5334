#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The keyboard shortcuts of the app's commands. Keys are written the way the
// command tables give them ("Shift-Option-Command-C", "Control-Command-Up
// Arrow", "Command-+") and turned into Qt key sequences: Command -> Ctrl,
// Option -> Alt, Control -> Meta, except Control with a digit (the view-mode
// keys) -> Alt with the digit, since Meta+digit belongs to the desktop.
//
// Qt fires neither of two shortcuts bound to one sequence in one window, so
// findConflicts() checks that nothing is bound twice.
class ShortcutTable {
public:
    struct Entry {
        QString command;  // the menu title
        QString macKeys;  // as written in the command tables
        QString mode;     // "" = every mode, else "visualize", "prioritize", "analyze", "optimize", or a dialog name
        QKeySequence sequence;
    };

    // The Qt sequence for keys written as modifiers then a key, joined by "-";
    // an empty sequence for text it cannot read.
    static QKeySequence fromMacKeys(const QString& macKeys);

    // Every command shortcut of the app.
    static const QList<Entry>& entries();
    // The sequence of a command by its menu title (first match), or empty.
    static QKeySequence sequenceFor(const QString& command);
    // The entries active in one mode: those of every mode plus that mode's own.
    static QList<Entry> entriesForMode(const QString& mode);

    struct Binding {
        QString owner;
        QKeySequence sequence;
    };
    struct Conflict {
        QKeySequence sequence;
        QStringList owners;
    };
    // Sequences that more than one binding uses.
    static QList<Conflict> findConflicts(const QList<Binding>& bindings);
    // The visible actions and enabled shortcut objects in `window`'s object
    // tree (an action shared by two menus counts once).
    static QList<Binding> bindingsIn(QObject* window);
    static QList<Conflict> findConflicts(QObject* window) { return findConflicts(bindingsIn(window)); }
};
