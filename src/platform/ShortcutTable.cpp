/*
 * Turns a fixed table of Mac-style key texts into Qt key sequences, answers questions about that
 * table, and looks for sequences bound more than once. The table is parsed once, on first use, and
 * later lookups scan the finished list in row order. The conflict check does not depend on the
 * table: it works on plain owner and sequence pairs, which can be collected from the actions and
 * shortcut objects living under a window.
 */
#include "platform/ShortcutTable.h"

#include <QAction>
#include <QHash>
#include <QSet>
#include <QShortcut>

namespace {
// One text prefix and the Qt modifier it adds. The hyphen belongs to the prefix, and no prefix
// begins another, so the order of the rows does not affect the match.
struct Modifier {
    const char* prefix;
    Qt::KeyboardModifier qt;
};
// The Mac modifiers and what they become here.
const Modifier modifiers[] = {
    {"Command-", Qt::ControlModifier},
    {"Cmd-", Qt::ControlModifier},
    {"Option-", Qt::AltModifier},
    {"Shift-", Qt::ShiftModifier},
    {"Control-", Qt::MetaModifier},
    {"Ctrl-", Qt::MetaModifier},
};

// Looks up keys written as words, matching case exactly; 0 means the name is not known. The Mac's
// Delete erases backwards and so maps to Backspace, while Forward Delete is Qt's Delete.
int namedKey(const QString& name) {
    static const QHash<QString, int> keys{
        {QStringLiteral("Up Arrow"), Qt::Key_Up},       {QStringLiteral("Down Arrow"), Qt::Key_Down},
        {QStringLiteral("Left Arrow"), Qt::Key_Left},   {QStringLiteral("Right Arrow"), Qt::Key_Right},
        {QStringLiteral("Return"), Qt::Key_Return},     {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Space"), Qt::Key_Space},       {QStringLiteral("Escape"), Qt::Key_Escape},
        {QStringLiteral("Tab"), Qt::Key_Tab},           {QStringLiteral("Delete"), Qt::Key_Backspace},
        {QStringLiteral("Forward Delete"), Qt::Key_Delete},
    };
    return keys.value(name, 0);
}
}  // namespace

// Strips modifier prefixes from the left in whatever order they come, then reads what remains as
// one key. "Shift-Option-Command-C" shrinks to "Option-Command-C", "Command-C" and "C", which
// gives Ctrl+Alt+Shift+C.
QKeySequence ShortcutTable::fromMacKeys(const QString& macKeys) {
    QString rest = macKeys.trimmed();
    Qt::KeyboardModifiers mods;
    bool matched = true;
    while (matched && rest.size() > 1) {
        matched = false;
        for (const Modifier& m : modifiers) {
            const QString prefix = QString::fromLatin1(m.prefix);
            // The prefix must leave something behind to be the key. "Command--" therefore becomes
            // Ctrl with "-", while a bare "Command-" is not stripped and fails the one-character
            // test below.
            if (rest.startsWith(prefix) && rest.size() > prefix.size()) {
                mods |= m.qt;
                rest = rest.mid(prefix.size());
                matched = true;
                break;
            }
        }
    }
    int key = namedKey(rest);
    if (!key) {
        if (rest.size() != 1) return {};
        // Upper-casing can leave Latin-1: "ÿ" becomes U+0178 and is refused by the range check,
        // which is why that check comes after it. "c" becomes 0x43, the value of Qt::Key_C.
        const QChar c = rest[0].toUpper();
        // A printable key is its own character; Qt's key codes for Latin-1
        // characters are their upper-case code points.
        if (c.unicode() < 0x21 || c.unicode() > 0xff) return {};
        key = c.unicode();
    }
    // Meta is replaced and the other modifiers stay: "Control-1" becomes Alt+1, and
    // "Control-Shift-1" would become Alt+Shift+1. A Control with any other key, as in
    // "Control-Command-Up Arrow", keeps Meta.
    if ((mods & Qt::MetaModifier) && key >= Qt::Key_0 && key <= Qt::Key_9) {
        mods &= ~Qt::MetaModifier;
        mods |= Qt::AltModifier;
    }
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

// The list is built by the first call and the same one is returned from then on, so references to
// its entries stay valid while the program runs. Row order matters, since sequenceFor() takes the
// first match.
const QList<ShortcutTable::Entry>& ShortcutTable::entries() {
    static const QList<Entry> table = [] {
        struct Row {
            const char* command;
            const char* keys;
            const char* mode;
        };
        static const Row rows[] = {
            // Application and File menus, Help, Find: every mode.
            {"Quit Brevant", "Command-Q", ""},
            {"Quick Add Task", "Command-N", ""},
            {"Refresh Tasks", "Command-R", ""},
            {"Brevant Help", "Command-?", ""},
            {"Find\u2026", "Command-F", ""},
            // View-mode switching items.
            {"Switch to Visualize View", "Control-1", ""},
            {"Switch to Prioritize View", "Control-2", ""},
            {"Switch to Analyze View", "Control-3", ""},
            {"Switch to Optimize View", "Control-4", ""},
            // Edit menu (Visualize).
            {"Import Tasks from Text", "Command-I", "visualize"},
            {"Export Tasks as Text", "Command-E", "visualize"},
            {"Quick Export Plain Text Tasks", "Option-Command-C", "visualize"},
            {"Quick Export Visible Tasks", "Shift-Option-Command-C", "visualize"},
            // View menu (Visualize).
            {"Toggle Project Display", "Command-K", "visualize"},
            {"Toggle Task Blocked Status", "Command-B", "visualize"},
            {"Toggle Task Flag Status", "Shift-Command-L", "visualize"},
            {"Toggle Task Focus Mode", "Option-Command-F", "visualize"},
            {"Show Filter Sidebar", "Shift-Command-F", "visualize"},
            {"Clear Tag Filters", "Shift-Command-T", "visualize"},
            {"Toggle Flagged Filter", "Option-Command-L", "visualize"},
            {"Zoom In", "Command-+", "visualize"},
            {"Zoom Out", "Command--", "visualize"},
            {"Reset Zoom", "Command-0", "visualize"},
            {"Toggle Swimlane 1", "Command-1", "visualize"},
            {"Toggle Swimlane 2", "Command-2", "visualize"},
            {"Toggle Swimlane 3", "Command-3", "visualize"},
            {"Toggle Swimlane 4", "Command-4", "visualize"},
            {"Toggle Swimlane 5", "Command-5", "visualize"},
            // Organize menu (Visualize).
            {"Move Task Up", "Control-Command-Up Arrow", "visualize"},
            {"Move Task Down", "Control-Command-Down Arrow", "visualize"},
            {"Move Task to Next Column", "Command-]", "visualize"},
            {"Move Task to Previous Column", "Command-[", "visualize"},
            {"Move Task to Previous Swimlane", "Option-Shift-Up Arrow", "visualize"},
            {"Move Task to Next Swimlane", "Option-Shift-Down Arrow", "visualize"},
            {"Move Task to Next Column (Space)", "Space", "visualize"},
            {"Move Task to Done Column", "Shift-Command-Return", "visualize"},
            // Organize menu (Prioritize).
            {"Assign to Do Now", "Shift-Command-D", "prioritize"},
            {"Assign to Schedule", "Shift-Command-S", "prioritize"},
            {"Assign to Delegate", "Shift-Command-L", "prioritize"},
            {"Assign to Eliminate", "Shift-Command-E", "prioritize"},
            {"Move to Unsorted", "Shift-Command-U", "prioritize"},
            // Analyze and Optimize (the Optimize item sits in two menus as one action).
            {"Refresh Analytics", "Shift-Command-R", "analyze"},
            {"Refresh Optimization Data", "Shift-Command-R", "optimize"},
            // Task context menu.
            {"Focus on Task", "Option-Command-F", "taskContextMenu"},
            // Quick entry sheet and its confirmation form.
            {"Cancel", "Command-Escape", "quickEntry"},
            {"Continue", "Command-Return", "quickEntry"},
            {"Cancel", "Command-Escape", "taskConfirmation"},
            {"Create Task", "Command-Return", "taskConfirmation"},
        };
        QList<Entry> list;
        for (const Row& r : rows) {
            const QString keys = QString::fromUtf8(r.keys);
            // Keys that cannot be parsed do not drop the row: the entry is still added, with an
            // empty sequence.
            list.append(Entry{QString::fromUtf8(r.command), keys, QString::fromUtf8(r.mode), fromMacKeys(keys)});
        }
        return list;
    }();
    return table;
}

// The mode is not considered. "Cancel" stands in the table twice, and the quick entry row, being
// first, is the one answered.
QKeySequence ShortcutTable::sequenceFor(const QString& command) {
    for (const Entry& e : entries()) {
        if (e.command == command) return e.sequence;
    }
    return {};
}

// A mode name that no row uses yields just the entries with an empty mode. Filtering by mode is
// what keeps Shift-Command-L unambiguous, as it means one command in visualize and another in
// prioritize.
QList<ShortcutTable::Entry> ShortcutTable::entriesForMode(const QString& mode) {
    QList<Entry> list;
    for (const Entry& e : entries()) {
        if (e.mode.isEmpty() || e.mode == mode) list.append(e);
    }
    return list;
}

// Groups owners by sequence and reports the groups with two or more. With A on Ctrl+L, B on Ctrl+R
// and C on Ctrl+L, the result is one conflict, Ctrl+L with owners A and C.
QList<ShortcutTable::Conflict> ShortcutTable::findConflicts(const QList<Binding>& bindings) {
    QList<Conflict> conflicts;
    QHash<QKeySequence, QStringList> owners;
    // A QHash has no dependable iteration order, so the sequences are also listed by first
    // appearance to keep the report stable.
    QList<QKeySequence> order;
    for (const Binding& b : bindings) {
        // Unbound commands all share the empty sequence and would otherwise be reported as
        // conflicting with each other.
        if (b.sequence.isEmpty()) continue;
        if (!owners.contains(b.sequence)) order.append(b.sequence);
        owners[b.sequence].append(b.owner);
    }
    for (const QKeySequence& s : order) {
        if (owners[s].size() > 1) conflicts.append(Conflict{s, owners[s]});
    }
    return conflicts;
}

// Searches all descendants of the window, not just its direct children, and yields one binding per
// key sequence, so an action with two shortcuts appears twice. A null window gives an empty list.
QList<ShortcutTable::Binding> ShortcutTable::bindingsIn(QObject* window) {
    QList<Binding> bindings;
    if (!window) return bindings;
    QSet<QObject*> seen;
    const QList<QAction*> actions = window->findChildren<QAction*>();
    for (QAction* action : actions) {
        // Visibility decides here, not whether the action is enabled: a visible action that is
        // greyed out still counts as holding its keys.
        if (!action->isVisible() || seen.contains(action)) continue;
        seen.insert(action);
        const QString owner = action->text().isEmpty() ? action->objectName() : action->text();
        for (const QKeySequence& s : action->shortcuts()) bindings.append(Binding{owner, s});
    }
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>();
    for (QShortcut* shortcut : shortcuts) {
        if (!shortcut->isEnabled()) continue;
        const QString owner = shortcut->objectName().isEmpty() ? QStringLiteral("shortcut") : shortcut->objectName();
        for (const QKeySequence& s : shortcut->keys()) bindings.append(Binding{owner, s});
    }
    return bindings;
}
