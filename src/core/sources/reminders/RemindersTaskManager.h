#pragma once

#include "core/services/Loggable.h"
#include "core/sources/TaskManagerProtocol.h"
#include "core/sources/reminders/Reminder.h"
#include "core/sources/reminders/ReminderStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>

#include <memory>
#include <optional>
#include <vector>

class QThreadPool;
class ReminderWorkItem;

// The task source over the reminders store (in this program a folder of
// iCalendar files, VdirReminderStore). Reading needs full access to the
// store; changes of existing reminders are saved and committed at once.
// Task ids are "reminder_" followed by the reminder's identifier (its UID).
class RemindersTaskManager : public QObject, public TaskManagerProtocol, public Loggable<RemindersTaskManager> {
    Q_OBJECT
public:
    // Made on first use over the folder store; lives for the whole run.
    static RemindersTaskManager& shared();

    explicit RemindersTaskManager(std::shared_ptr<ReminderStore> store, QObject* parent = nullptr);

    ReminderStore& eventStore() const { return *m_store; }
    // Tests hand the shared manager another store.
    void setEventStoreForTesting(std::shared_ptr<ReminderStore> store) {
        m_store = std::move(store);
        m_readAhead.reset();
        m_recall.reset();
    }

    QFuture<WorkItemList> fetchTasks() override;
    // Reads the store for the next fetch, which takes what was read unless
    // this source changed the store since or the read is older than
    // readAheadKeptMs.
    void readAhead() override;
    static constexpr qint64 readAheadKeptMs = 5000;
    QFuture<WorkItemList> fetchCompletedTasks(int lookbackDays) override;
    QFuture<void> fetchDueSoonSettings() override;
    QFuture<bool> setTaskName(const QString& taskID, const QString& name) override;
    QFuture<bool> flagTask(const QString& taskID, bool flagged) override;
    QFuture<bool> markTaskComplete(const QString& taskID) override;
    QFuture<bool> markTaskIncomplete(const QString& taskID) override;
    // A repeating reminder carries on at its next occurrence (see TaskCompletion).
    QFuture<TaskCompletion> completeTask(const QString& taskID) override;
    QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                const std::optional<QDateTime>& dueDate, const std::optional<QDateTime>& deferDate,
                                const std::optional<QString>& project, const QStringList& tags) override;
    QFuture<QList<ProjectInfo>> fetchAvailableProjects() override;

    bool canHandle(const QString& taskID) const override;
    QString taskManagerName() const override { return QStringLiteral("Reminders"); }
    bool checkPermissions() override;
    // Recalls first what the board database holds of earlier reads, so that
    // a store folder missing at start is told as missing rather than set up
    // anew when the board held reminders from it.
    QFuture<bool> checkPermissionsAsync() override;
    QString getPermissionsGuidance() const override;
    // The store's folder missing, or not a folder: which, and what to do.
    QString unusableReason() const override;
    bool lastFetchWasComplete() const override { return m_lastFetchComplete; }
    // Only when the reminder's own list was read in full and lacks it.
    bool lastFetchShowsGone(const QString& taskID) const override;

    // Sets a reminder's priority, kept within 0 (none) to 9.
    QFuture<bool> setPriority(const QString& taskID, int priority);

    // The board task of one reminder.
    std::shared_ptr<ReminderWorkItem> createWorkItem(const Reminder& reminder) const;

    static constexpr const char* taskIdPrefix = "reminder_";

    // The title of the list a new task without a project goes to: the
    // store's default list, else its first list, else the list a creation
    // would make.
    QString listTitleForNewTasks() const;
    // The title of the list a new task with this project goes to; whether
    // the creation would make that list goes to `isNewList`.
    QString listTitleForTask(const std::optional<QString>& project, bool* isNewList = nullptr) const;

private:
    enum class Change { name, priority, complete, incomplete };

    // Passes when full access is granted, asking for it first when undecided.
    QFuture<void> requireFullAccess();
    // A missing reminder that the store knows is gone fails with TaskGoneError;
    // a cancelled one is never changed (RemindersError::cancelled). `saved`,
    // when given, receives the reminder as stored.
    QFuture<bool> changeReminder(const QString& taskID, Change change, const QString& name, int priority,
                                 Reminder* saved = nullptr);
    // Whether an open repeating reminder, read now, is at another occurrence
    // than the one the last fetch showed for it.
    bool movedOnSinceShown(const Reminder& reminder) const;
    QString createNow(const QString& name, const std::optional<QString>& note,
                      const std::optional<QDateTime>& dueDate, const std::optional<QString>& project,
                      const QStringList& tags);
    ReminderList chooseList(const std::optional<QString>& project);
    // The board tasks of a read, made on any thread (they hand themselves to
    // the main thread), in the read's order; `now` stands in for dates a
    // reminder lacks. With a pool, they are made on its threads and this one.
    static WorkItemList mapAll(const std::vector<const Reminder*>& reminders, const QDateTime& now,
                               QThreadPool* pool = nullptr);
    static std::shared_ptr<ReminderWorkItem> makeWorkItem(const Reminder& reminder, const QDateTime& now);
    static QDateTime windowStart(const QDateTime& now, qint64 days);
    // What is wrong with the store's location when it cannot be used at all
    // (gone, or not a folder), for the user at a load: what becomes of the
    // reminders' cards and what to do; empty when nothing is.
    QString storeLocationFailure() const;

    // A read of the store for a fetch: its open and recently completed
    // reminders as board tasks, with the due date of each open repeating one
    // (reminder identifier -> due); nothing when the store could not be read.
    struct Fetched {
        WorkItemList tasks;
        QHash<QString, std::optional<Reminder::DueComponents>> occurrences;
    };
    using FetchRead = std::optional<Fetched>;
    // The store's reminders read for the next fetch, and since when.
    struct ReadAhead {
        QFuture<FetchRead> reading;
        QElapsedTimer age;
    };
    // Hands the store, once per run, what the board database recorded of the
    // lists reminders were read from (and whether the board held reminders);
    // never fails. Without a board database there is nothing to recall.
    QFuture<void> recallEarlierReads();
    // Records in the board database the list each reminder of the last read
    // came from, and forgets those its list shows gone; only what changed.
    void recordLists();

    // What the next fetch reads: the read ahead when it may be taken, else a read begun now.
    // The tasks are made on the thread that read the files, so a read begun
    // ahead leaves the main thread only the tasks to take.
    QFuture<FetchRead> readForFetch(const std::shared_ptr<ReminderStore>& store);

    std::shared_ptr<ReminderStore> m_store;
    std::optional<ReadAhead> m_readAhead;
    bool m_lastFetchComplete = true;
    bool m_toldOfStoreFailure = false;
    // The last fetch that answered this run brought reminders: a load that
    // fails now keeps their cards on the board. Until then they show none.
    bool m_fetchedReminders = false;
    // The one read of what earlier runs recorded, and its callers waiting for it.
    struct Recall {
        bool done = false;
        QList<std::shared_ptr<QPromise<void>>> waiting;
    };
    std::shared_ptr<Recall> m_recall;
    bool m_recallFailed = false;
    // The lists as the board database holds them (task id -> list), as far
    // as this source knows.
    QHash<QString, QString> m_recorded;
    // The occurrence (the due date) each open repeating reminder's card
    // stands for: as the last fetch gave it to the board, or as the series
    // carries on after the board completed one (reminder identifier -> due).
    QHash<QString, std::optional<Reminder::DueComponents>> m_shownOccurrences;
};
