#pragma once

#include "core/sources/reminders/Reminder.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// What the folder store parsed from its reminder files, kept in a file of the
// cache folder so a later start takes each unchanged file's reminder from
// there instead of parsing it again (parsing is most of a start's reading).
// A file counts as unchanged while its size, modification time, change time
// and inode are those it had when it was parsed: the store writes every file
// through a rename, so each save of it gives a new inode, and a program that
// rewrites a file in place and sets its modification time back cannot set
// back its change time.
//
// The file is written whole (a temporary file renamed over it), readable by
// its owner only. A file that is absent, of another format (an older layout
// too) or cut short is ignored as a whole, and so is anything at its path
// that is not a regular file, never waited for: the reminders are then
// parsed as on a first start.
namespace ReminderReadCache {

struct Signature {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    bool operator==(const Signature&) const = default;
};

struct Entry {
    Signature signature;
    // The reminder as parsed, with its list and location.
    std::shared_ptr<const Reminder> reminder;
};

// By the reminder file's path.
using Entries = QHash<QString, Entry>;

// The entries kept in `file`; none when it cannot be used (why, in `problem`,
// empty when the file is simply not there).
Entries read(const QString& file, QString* problem = nullptr);

// Replaces `file` with `entries` (those without a reminder are left out);
// false, with the reason in `problem`, when it cannot be written.
bool write(const QString& file, const Entries& entries, QString* problem = nullptr);

}  // namespace ReminderReadCache
