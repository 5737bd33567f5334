/*
 * Keeps reminders and lists in memory and answers through futures made on the spot. Reads hand out
 * copies built by delivered(), each with a snapshot of the stored state, and the snapshot is
 * stripped again on the way in. Preset errors and flags decide whether requests, fetches and saves
 * succeed, while counters and records let a test see what was called.
 */
#include "support/InMemoryReminderStore.h"

#include "core/sources/TaskFutures.h"

InMemoryReminderStore::InMemoryReminderStore() {
    m_sources = {ReminderSource{QStringLiteral("local"), QStringLiteral("Local"), ReminderSource::localSourceType}};
}

QFuture<bool> InMemoryReminderStore::requestFullAccess() {
    ++m_requestCount;
    // An error takes precedence over a grant, and a refusal leaves the status as it was.
    if (m_requestError) return failedFuture<bool>(*m_requestError);
    if (m_requestGrants) m_status = fullAccess;
    return readyFuture(m_requestGrants);
}

std::optional<ReminderList> InMemoryReminderStore::defaultCalendarForNewReminders() const {
    if (!m_defaultList) return std::nullopt;
    for (const ReminderList& list : m_lists) {
        if (list.calendarIdentifier == *m_defaultList) return list;
    }
    // A default that names an unknown list gives the same answer as no default.
    return std::nullopt;
}

Reminder InMemoryReminderStore::delivered(const Reminder& stored) const {
    Reminder copy = stored;
    // Stored reminders have their own readState cleared, so snapshots do not chain. An identifier
    // MEM-3 gets the location memory:MEM-3.
    copy.readState = std::make_shared<const Reminder>(stored);
    copy.storeLocation = QStringLiteral("memory:") + stored.calendarItemIdentifier;
    return copy;
}

QFuture<std::optional<QList<Reminder>>> InMemoryReminderStore::fetchIncompleteReminders(const QList<ReminderList>& lists) {
    ++m_reminderAccess;
    // An empty optional means the fetch delivered nothing, unlike an empty list, which means no
    // reminder matched.
    if (m_fetchDeliversNothing) return readyFuture(std::optional<QList<Reminder>>());
    QList<Reminder> found;
    for (const Reminder& reminder : m_reminders) {
        // A reminder without a list matches every request, even one with no lists.
        const bool inLists = !reminder.calendar || lists.contains(*reminder.calendar);
        if (!reminder.isCompleted && inLists) found.append(delivered(reminder));
    }
    return readyFuture(std::optional<QList<Reminder>>(found));
}

QFuture<std::optional<QList<Reminder>>> InMemoryReminderStore::fetchCompletedReminders(const QDateTime& start,
                                                                                       const QDateTime& end,
                                                                                       const QList<ReminderList>& lists) {
    ++m_reminderAccess;
    if (m_fetchDeliversNothing) return readyFuture(std::optional<QList<Reminder>>());
    QList<Reminder> found;
    for (const Reminder& reminder : m_reminders) {
        const bool inLists = !reminder.calendar || lists.contains(*reminder.calendar);
        // Both ends of the range are included; a completed reminder without a completion date is
        // left out.
        if (reminder.isCompleted && inLists && reminder.completionDate && *reminder.completionDate >= start &&
            *reminder.completionDate <= end)
            found.append(delivered(reminder));
    }
    return readyFuture(std::optional<QList<Reminder>>(found));
}

std::optional<Reminder> InMemoryReminderStore::reminderWithIdentifier(const QString& identifier) const {
    ++m_reminderAccess;
    for (const Reminder& reminder : m_reminders) {
        if (reminder.calendarItemIdentifier == identifier) return delivered(reminder);
    }
    return std::nullopt;
}

Reminder InMemoryReminderStore::newReminder() {
    Reminder reminder;
    // Reminders and lists share one counter, so MEM-4 may be followed by LIST-5. Nothing is stored
    // until the reminder is saved.
    reminder.calendarItemIdentifier = QStringLiteral("MEM-%1").arg(m_nextIdentifier++);
    return reminder;
}

ReminderList InMemoryReminderStore::newCalendar() {
    ReminderList list;
    list.calendarIdentifier = QStringLiteral("LIST-%1").arg(m_nextIdentifier++);
    return list;
}

void InMemoryReminderStore::saveReminder(Reminder& reminder, bool commit) {
    ++m_reminderAccess;
    // Thrown before anything is stored, so only the access count has changed.
    if (m_saveError) throw *m_saveError;
    Reminder stored = reminder;
    stored.readState.reset();
    stored.storeLocation.clear();
    bool replaced = false;
    // There is no early exit: addReminder() does not check for duplicates, and each entry with
    // this identifier is replaced.
    for (Reminder& existing : m_reminders) {
        if (existing.calendarItemIdentifier == stored.calendarItemIdentifier) {
            existing = stored;
            replaced = true;
        }
    }
    if (!replaced) m_reminders.append(stored);
    ++m_savedReminders;
    // The flag is only recorded; the reminder is stored either way.
    m_commits.append(commit);
    // Gives the caller a snapshot of what was just saved in place of the earlier one.
    reminder = delivered(stored);
}

void InMemoryReminderStore::saveCalendar(ReminderList& list, bool /*commit*/) {
    // Recorded before the error check, so a failed attempt shows here but not among the lists.
    m_savedCalendars.append(list);
    if (m_calendarSaveError) throw *m_calendarSaveError;
    m_lists.append(list);
}

// Adds the list directly, so it is not recorded as a save and a preset save error does not apply.
ReminderList InMemoryReminderStore::addList(const QString& title, bool writable, std::optional<QString> source) {
    ReminderList list = newCalendar();
    list.title = title;
    list.allowsContentModifications = writable;
    list.sourceIdentifier = std::move(source);
    m_lists.append(list);
    return list;
}

void InMemoryReminderStore::addReminder(const Reminder& reminder) {
    Reminder stored = reminder;
    stored.readState.reset();
    m_reminders.append(stored);
}

// Returns the bare stored value, without a snapshot and without raising the access count.
std::optional<Reminder> InMemoryReminderStore::storedReminder(const QString& identifier) const {
    for (const Reminder& reminder : m_reminders) {
        if (reminder.calendarItemIdentifier == identifier) return reminder;
    }
    return std::nullopt;
}

// An unknown identifier changes nothing, and neither the save count nor the preset error is
// involved.
void InMemoryReminderStore::updateReminder(const Reminder& reminder) {
    for (Reminder& existing : m_reminders) {
        if (existing.calendarItemIdentifier == reminder.calendarItemIdentifier) {
            existing = reminder;
            existing.readState.reset();
        }
    }
}
