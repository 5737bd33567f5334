#pragma once

#include "core/sources/TaskFutures.h"
#include "core/sources/reminders/Reminder.h"
#include "core/sources/reminders/ReminderList.h"
#include "core/sources/reminders/ReminderSource.h"
#include "platform/ContextContinuation.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The store of reminders the Reminders source reads and writes: its lists,
// their reminders, the access the program has, and saving. Failures are
// exceptions deriving from AppError (ReminderStoreError for the store's own).
class ReminderStore {
public:
    // Access states; any other value is unknown.
    enum AuthorizationStatus : int {
        notDetermined = 0,
        restricted = 1,
        denied = 2,
        fullAccess = 3,
        writeOnly = 4,
    };

    virtual ~ReminderStore() = default;

    // Where the store keeps its reminders, as the user would look for it.
    virtual QString location() const = 0;

    virtual int authorizationStatus() const = 0;
    // Asks for full access; answers whether it was granted, or fails.
    virtual QFuture<bool> requestFullAccess() = 0;

    // Every list, in the store's order.
    virtual QList<ReminderList> calendars() const = 0;
    virtual std::optional<ReminderList> defaultCalendarForNewReminders() const = 0;
    virtual QList<ReminderSource> sources() const = 0;

    // Every open reminder of the given lists. A finished future without a
    // list means the store could not deliver any.
    virtual QFuture<std::optional<QList<Reminder>>> fetchIncompleteReminders(const QList<ReminderList>& lists) = 0;
    // The reminders of the given lists completed between start and end.
    virtual QFuture<std::optional<QList<Reminder>>> fetchCompletedReminders(const QDateTime& start,
                                                                           const QDateTime& end,
                                                                           const QList<ReminderList>& lists) = 0;

    struct OpenAndCompleted {
        QList<Reminder> open;
        QList<Reminder> completed;
    };
    // Both reads above, for a load of the board: the open reminders, then
    // those completed between start and end. This one reads them in turn; a
    // store that can take both from one read of its reminders does so.
    virtual QFuture<std::optional<OpenAndCompleted>> fetchOpenAndCompletedReminders(const QDateTime& start,
                                                                                   const QDateTime& end,
                                                                                   const QList<ReminderList>& lists) {
        return unwrapped(thenAtOnceOrOnPool(
            fetchIncompleteReminders(lists), [this, start, end, lists](const std::optional<QList<Reminder>>& open) {
                if (!open) return readyFuture(std::optional<OpenAndCompleted>());
                return thenAtOnceOrOnPool(
                    fetchCompletedReminders(start, end, lists),
                    [open](const std::optional<QList<Reminder>>& completed) -> std::optional<OpenAndCompleted> {
                        if (!completed) return std::nullopt;
                        return OpenAndCompleted{*open, *completed};
                    });
            }));
    }

    virtual std::optional<Reminder> reminderWithIdentifier(const QString& identifier) const = 0;
    // Whether the store can tell for sure that it holds no reminder with this
    // identifier (rather than failing to read one). A store that cannot
    // tell answers false.
    virtual bool knowsAbsent(const QString& /*identifier*/) const { return false; }

    // A new, unsaved reminder with its identifier already made.
    virtual Reminder newReminder() = 0;
    // A new, unsaved list with its identifier already made.
    virtual ReminderList newCalendar() = 0;

    // Saves a new or changed reminder; a changed one keeps everything the
    // caller did not change. Afterwards the reminder reflects what is stored.
    virtual void saveReminder(Reminder& reminder, bool commit) = 0;
    virtual void saveCalendar(ReminderList& list, bool commit) = 0;

    // Whether a read since the last call could not vouch for every reminder
    // of the store (a reminder's file there that could not be read); clears
    // the mark.
    virtual bool takeIncompleteRead() { return false; }
    // Whether the last read of the lists shows that the store no longer
    // holds a reminder it did not deliver. A store that tells its lists
    // apart vouches only for lists it read in full; this one vouches for
    // every read.
    virtual bool lastReadShowsGone(const QString& /*identifier*/) const { return true; }
    // The list each reminder of the last read was read from, by identifier,
    // named so that it means the same list in a later run; empty for a
    // store that cannot name its lists so.
    virtual QHash<QString, QString> listsOfLastRead() const { return {}; }
    // What earlier runs recorded (listsOfLastRead, by identifier) and
    // whether the board held reminders before such a record was kept: a
    // reminder is then known gone only from its own list, read in full,
    // from the first read of this run on, and a store that was in use and is
    // gone is not taken for one never set up.
    virtual void recallEarlierReads(const QHash<QString, QString>& /*listOfReminder*/, bool /*heldReminders*/) {}
    // The store's location when it was in use and is gone now (a drive not
    // mounted, a folder moved away): a failure of the store, never a store
    // to set up afresh. Empty otherwise.
    virtual QString vanishedLocation() const { return {}; }
    // The store's location when something other than a folder stands there
    // (a file named as the store): a failure of the store, not a matter of
    // access. Empty otherwise.
    virtual QString notAFolderLocation() const { return {}; }
};
