#pragma once

#include "core/sources/reminders/ReminderStore.h"
#include "core/sources/reminders/ReminderStoreError.h"

#include <QList>
#include <QString>

#include <optional>

// A reminders store held in memory, for tests: its access state, the answer
// to the access request and refused saves are set by the test.
class InMemoryReminderStore : public ReminderStore {
public:
    InMemoryReminderStore();

    QString location() const override { return QStringLiteral("(in memory)"); }
    int authorizationStatus() const override { return m_status; }
    QFuture<bool> requestFullAccess() override;

    QList<ReminderList> calendars() const override { return m_lists; }
    std::optional<ReminderList> defaultCalendarForNewReminders() const override;
    QList<ReminderSource> sources() const override { return m_sources; }

    QFuture<std::optional<QList<Reminder>>> fetchIncompleteReminders(const QList<ReminderList>& lists) override;
    QFuture<std::optional<QList<Reminder>>> fetchCompletedReminders(const QDateTime& start, const QDateTime& end,
                                                                   const QList<ReminderList>& lists) override;
    std::optional<Reminder> reminderWithIdentifier(const QString& identifier) const override;

    Reminder newReminder() override;
    ReminderList newCalendar() override;
    void saveReminder(Reminder& reminder, bool commit) override;
    void saveCalendar(ReminderList& list, bool commit) override;

    // --- set-up and inspection for tests ---
    void setAuthorizationStatus(int status) { m_status = status; }
    // The answer to the next access requests: granted or not (a grant also
    // sets the status to full access), or a failure.
    void setAccessRequestAnswer(bool granted) { m_requestGrants = granted; m_requestError.reset(); }
    void setAccessRequestError(const ReminderStoreError& error) { m_requestError = error; }
    int accessRequestCount() const { return m_requestCount; }

    ReminderList addList(const QString& title, bool writable = true, std::optional<QString> source = QStringLiteral("local"));
    void setDefaultListIdentifier(const std::optional<QString>& identifier) { m_defaultList = identifier; }
    void setSources(const QList<ReminderSource>& sources) { m_sources = sources; }
    // Stores the reminder as it is (no read state); its list must be one of ours or none.
    void addReminder(const Reminder& reminder);
    // Replaces the stored reminder with the same identifier.
    void updateReminder(const Reminder& reminder);
    QList<Reminder> storedReminders() const { return m_reminders; }
    std::optional<Reminder> storedReminder(const QString& identifier) const;

    // A fetch that delivers no list at all.
    void setFetchDeliversNothing(bool nothing) { m_fetchDeliversNothing = nothing; }
    void setSaveError(const std::optional<ReminderStoreError>& error) { m_saveError = error; }
    void setCalendarSaveError(const std::optional<ReminderStoreError>& error) { m_calendarSaveError = error; }

    // How often the reminders themselves were reached (look-ups, fetches, saves).
    int reminderAccessCount() const { return m_reminderAccess; }
    int savedReminderCount() const { return m_savedReminders; }
    QList<ReminderList> savedCalendars() const { return m_savedCalendars; }
    // Whether each saved reminder asked for a commit, in save order.
    QList<bool> reminderCommits() const { return m_commits; }

private:
    Reminder delivered(const Reminder& stored) const;

    int m_status = fullAccess;
    bool m_requestGrants = true;
    std::optional<ReminderStoreError> m_requestError;
    int m_requestCount = 0;
    QList<ReminderList> m_lists;
    std::optional<QString> m_defaultList;
    QList<ReminderSource> m_sources;
    QList<Reminder> m_reminders;
    bool m_fetchDeliversNothing = false;
    std::optional<ReminderStoreError> m_saveError;
    std::optional<ReminderStoreError> m_calendarSaveError;
    mutable int m_reminderAccess = 0;
    int m_savedReminders = 0;
    QList<ReminderList> m_savedCalendars;
    QList<bool> m_commits;
    int m_nextIdentifier = 1;
};
