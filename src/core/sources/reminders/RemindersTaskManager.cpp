/*
 * Presents the reminders of a ReminderStore as work items and carries the board's changes back to
 * it. A load runs recallEarlierReads(), requireFullAccess(), readForFetch() and then
 * recordLists(), so what earlier runs recorded is known before the store is read; readForFetch()
 * may hand out a read that readAhead() began. Changes go through changeReminder() and new
 * reminders through createNow(), and both drop that early read first. The load fills
 * m_shownOccurrences, which a completion checks. Work off the manager's thread gets copies or
 * shared pointers and leaves its members alone.
 */
#include "core/sources/reminders/RemindersTaskManager.h"

#include "core/services/ToastManager.h"
#include "core/model/MainThreadAffinity.h"
#include "core/model/Project.h"
#include "core/model/RepeatFrequency.h"
#include "core/model/ReminderWorkItem.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/ReminderListRepository.h"
#include "core/services/NotificationNames.h"
#include "core/services/Preferences.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/TaskGoneError.h"
#include "core/sources/reminders/ReminderStoreError.h"
#include "core/sources/reminders/RemindersError.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "platform/Clock.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/StartupTimeline.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString untitledReminder = QStringLiteral("Untitled Reminder");
const QString unknownList = QStringLiteral("Unknown List");
const QString defaultListTitle = QStringLiteral("Reminders");

// The retrieval days as a number of whole days (the default when absent or not a number).
qint64 retrievalDays() {
    const double days = Preferences::retrievalDays.numberValue();
    if (!std::isfinite(days)) return Preferences::retrievalDays.defaultValue();
    // Clamped before the cast, since converting a double outside qint64's range is undefined. 30.9
    // becomes 30, and 1e12 becomes 3650000 days, about ten thousand years.
    return qint64(std::clamp(std::trunc(days), -3650000.0, 3650000.0));
}

RepeatFrequency repeatFrequencyOf(int frequency) {
    switch (frequency) {
    case Reminder::RecurrenceRule::daily: return RepeatFrequency::daily;
    case Reminder::RecurrenceRule::weekly: return RepeatFrequency::weekly;
    case Reminder::RecurrenceRule::monthly: return RepeatFrequency::monthly;
    case Reminder::RecurrenceRule::yearly: return RepeatFrequency::yearly;
    default: return RepeatFrequency::custom;
    }
}

// The open reminders, then the completed ones. A reminder completed between
// the two reads shows up in both; it is kept once, as completed. Each is
// pointed at where it lies, not copied: a load joins thousands.
std::vector<const Reminder*> joinFetches(const QList<Reminder>& open, const QList<Reminder>& completed) {
    // Repeats within either list are dropped as well, the first one staying. Open A, B, D, D with
    // completed B, C gives A, D, B, C, where B is the completed copy.
    QSet<QString> completedIds;
    for (const Reminder& reminder : completed) completedIds.insert(reminder.calendarItemIdentifier);
    QSet<QString> seen;
    seen.reserve(open.size() + completed.size());
    // These pointers lead into the two lists passed in, which have to stay alive and unchanged
    // until the tasks are made.
    std::vector<const Reminder*> joined;
    joined.reserve(size_t(open.size() + completed.size()));
    for (const Reminder& reminder : open) {
        const QString& id = reminder.calendarItemIdentifier;
        if (completedIds.contains(id) || seen.contains(id)) continue;
        seen.insert(id);
        joined.push_back(&reminder);
    }
    for (const Reminder& reminder : completed) {
        if (seen.contains(reminder.calendarItemIdentifier)) continue;
        seen.insert(reminder.calendarItemIdentifier);
        joined.push_back(&reminder);
    }
    return joined;
}

}  // namespace

// The static is initialised once even when several threads get here together. The manager is not
// deleted, so continuations that name it as their context keep a valid one until the process ends.
RemindersTaskManager& RemindersTaskManager::shared() {
    static RemindersTaskManager* manager = [] {
        auto* made = new RemindersTaskManager(
            std::make_shared<VdirReminderStore>(QString(), VdirReminderStore::defaultReadCacheFile()));
        moveToApplicationThread(made);
        return made;
    }();
    return *manager;
}

RemindersTaskManager::RemindersTaskManager(std::shared_ptr<ReminderStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)) {
    debug(QStringLiteral("Initializing RemindersTaskManager with EventKit"));
}

bool RemindersTaskManager::canHandle(const QString& taskID) const {
    return taskID.startsWith(QLatin1String(taskIdPrefix));
}

QString RemindersTaskManager::storeLocationFailure() const {
    // A load that fails keeps the cards the board shows, and the places of
    // all; at a start it shows none of them until the folder is read.
    const QString meanwhile =
        m_fetchedReminders
            ? QStringLiteral("Its reminders stay on the board as last read, and their places are kept, until")
            : QStringLiteral("Its reminders are hidden, and their places on the board are kept, until");
    if (const QString vanished = m_store->vanishedLocation(); !vanished.isEmpty()) {
        return QStringLiteral("The reminders folder %1 is missing. %2 it is back: put the folder back (or connect its "
                              "drive) and refresh.")
            .arg(vanished, meanwhile);
    }
    if (const QString file = m_store->notAFolderLocation(); !file.isEmpty()) {
        return QStringLiteral("The reminders folder %1 is not a folder. %2 it is one: set \u201CremindersStorePath\u201D "
                              "to a folder (or move what stands there away) and refresh.")
            .arg(file, meanwhile);
    }
    return {};
}

// Covers the same two failures as storeLocationFailure(), but says nothing about what becomes of
// the cards meanwhile. Empty when neither applies.
QString RemindersTaskManager::unusableReason() const {
    if (const QString vanished = m_store->vanishedLocation(); !vanished.isEmpty()) {
        return QStringLiteral("The reminders folder %1 is missing. Put it back (or connect its drive) and try again.")
            .arg(vanished);
    }
    if (const QString file = m_store->notAFolderLocation(); !file.isEmpty()) {
        return QStringLiteral("The reminders folder %1 is not a folder. Set \u201CremindersStorePath\u201D to a "
                              "folder (or move what stands there away) and try again.")
            .arg(file);
    }
    return {};
}

QString RemindersTaskManager::getPermissionsGuidance() const {
    // A store that failed is not a matter of permissions.
    if (const QString failure = storeLocationFailure(); !failure.isEmpty()) return failure;
    return QStringList{
        QStringLiteral("Brevant needs permission to access your Reminders."),
        QString(),
        QStringLiteral("Please follow these steps to grant access:"),
        QStringLiteral("1. Open your file manager"),
        QStringLiteral("2. Go to the reminders folder: ") + m_store->location(),
        QStringLiteral("3. Open the folder's Properties and then Permissions"),
        QStringLiteral("4. Allow your user to read and write it"),
        QString(),
        QStringLiteral("If the folder does not exist yet, try using the Reminders feature once to create it."),
    }.join(QLatin1Char('\n'));
}

// Answers from the status as it stands and leaves any asking to a step scheduled for later. With
// an undetermined status the answer is therefore false, even if access is granted a moment after.
bool RemindersTaskManager::checkPermissions() {
    const int status = m_store->authorizationStatus();
    std::shared_ptr<ReminderStore> store = m_store;
    // Seeing full access re-arms the message: a folder that goes missing, comes back and goes
    // missing again is told of twice, while repeated checks during one outage tell of it once.
    if (status == ReminderStore::fullAccess) m_toldOfStoreFailure = false;
    // A store that was in use and is gone, or a file where its folder should
    // be, failed: its cards and what is stored for them stay, nothing is
    // created in its place, and the user is told once.
    if (const QString message = storeLocationFailure(); !message.isEmpty()) {
        warning(QStringLiteral("The reminders store cannot be used: ") + message);
        if (!std::exchange(m_toldOfStoreFailure, true)) {
            // Runs in the thread the manager lives in: at once when that is the current thread,
            // queued otherwise.
            QMetaObject::invokeMethod(this, [message] {
                ToastManager::shared().show(message, ToastManager::ToastStyle::error, 10.0);
            });
        }
        return false;
    }
    switch (status) {
    case ReminderStore::fullAccess:
        // The status may be stale; ask again in the background and have the
        // board reload when access turns out to be gone.
        Scheduler::shared().schedule(0, this, [this, store] {
            // The step holds the store that was asked through its own shared pointer, so it stays
            // alive until the answer comes.
            QFuture<void> verified = thenIn(store->requestFullAccess(), this, [](bool granted) {
                debug(QStringLiteral("Re-verified Reminders access: ") +
                      (granted ? QStringLiteral("confirmed") : QStringLiteral("denied")));
                if (granted) return;
                warning(QStringLiteral("Permission verification failed despite showing as granted"));
                NotificationCenter::defaultCenter().post(
                    NotificationNames::refreshTasksRequested,
                    QVariant(QStringLiteral("RemindersTaskManager.permissionVerificationFailed")));
            });
            // The two handlers are chained: this one reports an AppError with its message, and the
            // next, attached to its result, is for failures of another type, which have no message
            // to show.
            verified = onFailedIn(verified, this, [](const AppError& failure) {
                error(QStringLiteral("Error verifying reminders access: ") + failure.message());
            });
            onFailedIn(verified, this,
                       [] { error(QStringLiteral("Error verifying reminders access: unknown error")); });
        });
        debug(QStringLiteral("Full access to reminders granted"));
        return true;
    case ReminderStore::writeOnly:
        warning(QStringLiteral("Only write access to reminders granted, need full access"));
        return false;
    case ReminderStore::restricted:
    case ReminderStore::denied:
        warning(QStringLiteral("Access to reminders denied or restricted"));
        return false;
    case ReminderStore::notDetermined:
        debug(QStringLiteral("Reminders access not yet determined, will prompt for permission"));
        // The answer is only logged here. A later check reads the status that came of it.
        Scheduler::shared().schedule(0, this, [this, store] {
            QFuture<void> requested = thenIn(store->requestFullAccess(), this, [](bool granted) {
                debug(QStringLiteral("Requested Reminders access: ") +
                      (granted ? QStringLiteral("granted") : QStringLiteral("denied or failed")));
            });
            onFailedIn(requested, this,
                       [] { debug(QStringLiteral("Requested Reminders access: denied or failed")); });
        });
        return false;
    default:
        warning(QStringLiteral("Unknown reminders authorization status"));
        return false;
    }
}

// The record comes first because the store learns from it whether it held reminders before.
// Without that, a folder that has gone missing could look like one that was never set up.
QFuture<bool> RemindersTaskManager::checkPermissionsAsync() {
    return thenIn(recallEarlierReads(), this, [this] { return checkPermissions(); });
}

// Reads what earlier runs recorded and hands it to the store; callers that come meanwhile or later
// share that one read through m_recall. A failed read still releases its waiters, so a load goes
// on without the record, and m_recallFailed makes the next call start over. Before the board
// database exists the answer is a ready future, m_recall stays unset and a later call tries again.
QFuture<void> RemindersTaskManager::recallEarlierReads() {
    if (!m_recall || m_recallFailed) {
        m_recallFailed = false;
        PersistenceManager* database = PersistenceManager::existingShared();
        if (!database) return readyFuture();
        struct Recalled {
            DbResult<QHash<QString, QString>> lists;
            DbResult<bool> heldReminders;
        };
        QFuture<Recalled> read = database->dbQueue().async([database] {
            ReminderListRepository repository(database);
            return Recalled{repository.findAll(), repository.holdsReminderPlaces()};
        });
        const auto recall = std::make_shared<Recall>();
        m_recall = recall;
        thenIn(read, this, [this, recall](QFuture<Recalled> answer) {
            Recalled earlier;
            try {
                // result() rethrows what the query threw. It is caught here so that the lines
                // below run in any case: a waiter left unfinished would hold up its load for good.
                earlier = answer.result();
            } catch (...) {
            }
            if (earlier.lists.failed() || earlier.heldReminders.failed()) {
                // Asked again at the next fetch; meanwhile this run knows only what it reads.
                warning(QStringLiteral("Could not read the reminders' lists from the board database"));
                if (recall == m_recall) m_recallFailed = true;
            } else {
                m_recorded = earlier.lists.value();
                QHash<QString, QString> byIdentifier;
                byIdentifier.reserve(m_recorded.size());
                // The database keys the record by task ID, the store by bare identifier, so the
                // prefix comes off: the prefix followed by "A" is handed over as "A". Keys without
                // the prefix are passed over.
                const qsizetype prefix = qsizetype(qstrlen(taskIdPrefix));
                for (auto it = m_recorded.cbegin(); it != m_recorded.cend(); ++it)
                    if (canHandle(it.key())) byIdentifier.insert(it.key().mid(prefix), it.value());
                m_store->recallEarlierReads(byIdentifier, earlier.heldReminders.value());
            }
            // The mark is set first and the list of waiters is taken out before it is walked. A
            // continuation that runs at once and calls recallEarlierReads() again then gets a
            // ready future, and does not add to a list in the middle of the loop.
            recall->done = true;
            for (const std::shared_ptr<QPromise<void>>& waiting : std::exchange(recall->waiting, {})) waiting->finish();
        });
    }
    if (m_recall->done) return readyFuture();
    // Every caller waits on a future of its own: a future takes one
    // continuation, and one attached second replaces the first, whose chain
    // then ends cancelled (two loads starting together lost one that way).
    auto waiting = std::make_shared<QPromise<void>>();
    waiting->start();
    m_recall->waiting.append(waiting);
    return waiting->future();
}

// Brings the stored record of which list each reminder lies in up to the last read, writing only
// what differs. It waits for the recall to be done, because until then m_recorded is empty and
// every reminder would look new.
void RemindersTaskManager::recordLists() {
    PersistenceManager* database = PersistenceManager::existingShared();
    if (!database || !m_recall || !m_recall->done) return;
    const QString prefix = QLatin1String(taskIdPrefix);
    // Thousands of reminders are compared off this thread, which paints the
    // window; what differs is taken here.
    struct Difference {
        QHash<QString, QString> changed;
        QStringList gone;
    };
    const std::shared_ptr<ReminderStore> store = m_store;
    // The worker gets its own copy of m_recorded, which Qt's implicit sharing makes cheap, since
    // the member may change on the manager's thread while the comparison runs.
    QFuture<Difference> comparing = QtConcurrent::run([store, recorded = m_recorded, prefix] {
        Difference difference;
        const QHash<QString, QString> lists = store->listsOfLastRead();
        for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
            const QString taskId = prefix + it.key();
            const auto was = recorded.constFind(taskId);
            if (was == recorded.cend() || *was != it.value()) difference.changed.insert(taskId, it.value());
        }
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
            const QString identifier = it.key().mid(prefix.size());
            // Being absent from the read is not enough; the store also has to vouch that the
            // reminder is gone. With A and B recorded and only A read, B is struck off when
            // lastReadShowsGone() confirms it, and otherwise keeps its entry, as when its list
            // could not be read in full.
            if (!lists.contains(identifier) && store->lastReadShowsGone(identifier))
                difference.gone.append(it.key());
        }
        return difference;
    });
    thenIn(comparing, this, [this, store](const Difference& difference) {
        PersistenceManager* database = PersistenceManager::existingShared();
        // The comparison took time: if m_store is another store by now, the difference describes
        // the old one and is dropped.
        if (!database || store != m_store) return;
        const QHash<QString, QString>& changed = difference.changed;
        const QStringList& gone = difference.gone;
        if (changed.isEmpty() && gone.isEmpty()) return;
        // Taken as written; what the write could not record is recorded again at the next fetch.
        QHash<QString, QString> previous;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            if (const auto was = m_recorded.constFind(it.key()); was != m_recorded.cend())
                previous.insert(it.key(), *was);
            m_recorded.insert(it.key(), it.value());
        }
        // Entries that are gone leave m_recorded now, and their old lists go into previous, so
        // that a write that fails can be undone.
        for (const QString& taskId : gone)
            if (m_recorded.contains(taskId)) previous.insert(taskId, m_recorded.take(taskId));
        QFuture<bool> written = database->dbQueue().async(
            [database, changed, gone] { return ReminderListRepository(database).record(changed, gone); });
        thenIn(written, this, [this, changed, previous](QFuture<bool> answer) {
            bool recorded = false;
            try {
                recorded = answer.result();
            } catch (...) {
            }
            if (recorded) return;
            // Undoes the change in two steps, new entries out and old values back in. If A moved
            // from list 1 to list 2 and B was new, both are removed and A returns with list 1, so
            // the next load finds the same differences and writes them again.
            for (auto it = changed.cbegin(); it != changed.cend(); ++it) m_recorded.remove(it.key());
            for (auto it = previous.cbegin(); it != previous.cend(); ++it) m_recorded.insert(it.key(), it.value());
        });
    });
}

// The strict counterpart of checkPermissions(): it waits for the answer when access has to be
// asked for, and where that one says false it fails with the RemindersError that names the reason.
QFuture<void> RemindersTaskManager::requireFullAccess() {
    switch (m_store->authorizationStatus()) {
    case ReminderStore::fullAccess:
        debug(QStringLiteral("Full access to reminders already granted"));
        return readyFuture();
    case ReminderStore::notDetermined:
        debug(QStringLiteral("Requesting access to reminders"));
        return thenIn(m_store->requestFullAccess(), this, [](bool granted) {
            if (!granted) throw RemindersError(RemindersError::accessDenied);
        });
    case ReminderStore::restricted:
    case ReminderStore::denied: return failedFuture<void>(RemindersError(RemindersError::accessDenied));
    case ReminderStore::writeOnly: return failedFuture<void>(RemindersError(RemindersError::insufficientAccess));
    default: return failedFuture<void>(RemindersError(RemindersError::unknownAuthorizationStatus));
    }
}

QDateTime RemindersTaskManager::windowStart(const QDateTime& now, qint64 days) {
    // Calendar days in the local zone, not multiples of 24 hours.
    const QDateTime start = now.toLocalTime().addDays(-days);
    // A day count that leads outside the range of dates gives an invalid start, and the window
    // then begins and ends at now. Otherwise 7 days back from 31 March 09:00 is 24 March 09:00,
    // also when the clocks changed in between.
    return start.isValid() ? start : now;
}

// One load of the board. The steps are chained, so a failure in the recall's successors, refused
// access or a failed read, passes to the returned future and skips the bookkeeping at the end.
QFuture<WorkItemList> RemindersTaskManager::fetchTasks() {
    debug(QStringLiteral("Fetching tasks from Reminders using EventKit"));
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    std::shared_ptr<ReminderStore> store = m_store;
    // What earlier runs recorded tells a list away from reminders deleted.
    // Both steps and what they hand back end on this thread, so Qt may unwrap.
    QFuture<void> access = thenIn(recallEarlierReads(), this, [this] { return requireFullAccess(); }).unwrap();
    QFuture<WorkItemList> fetched =
        thenIn(access, this, [this, store] {
            return thenIn(readForFetch(store), this, [this](const FetchRead& read) {
                if (!read) throw RemindersError(RemindersError::fetchFailed);
                // Replaced together with the tasks it belongs to, since movedOnSinceShown()
                // compares a reminder with what the board is about to show.
                m_shownOccurrences = read->occurrences;
                return read->tasks;
            });
        }).unwrap();
    return thenIn(fetched, this, [this, timer, store](const WorkItemList& tasks) {
        // storeLocationFailure() chooses its wording by this: after a load that brought tasks the
        // cards are said to stay on the board, otherwise to be hidden.
        m_fetchedReminders = !tasks.isEmpty();
        // Asking clears the mark in the store, so the answer is kept in a member instead of being
        // asked for again.
        m_lastFetchComplete = !store->takeIncompleteRead();
        // recordLists() works on m_store, so a load that began on a store since replaced must not
        // start it.
        if (store == m_store) recordLists();
        if (!m_lastFetchComplete)
            warning(QStringLiteral("Some reminders could not be read; their stored places stay until they can"));
        const qsizetype total = tasks.size();
        const qsizetype recurring =
            std::count_if(tasks.begin(), tasks.end(), [](const WorkItemPtr& task) { return task->isRepeating(); });
        // A load without tasks is given 0 percent rather than a division by zero. The share is
        // cut, not rounded: 2 of 3 shows as 66.
        const int percent = total == 0 ? 0 : int(double(recurring) / double(total) * 100.0);
        info(QStringLiteral("📊 Reminders Task Summary: Total tasks: %1, Recurring tasks: %2 (%3%)")
                 .arg(logging::argText(total), logging::argText(recurring), logging::argText(percent)));
        const double elapsedMs = double(timer->nsecsElapsed()) / 1e6;
        info(QStringLiteral("📊 BENCHMARK: Reminders fetchTasks - %1 for %2 tasks")
                 .arg(QString::asprintf("%.1f ms", elapsedMs), logging::argText(total)));
        debug(QStringLiteral("Successfully fetched %1 reminders").arg(total));
        return tasks;
    });
}

// Starts the read the next load will need and parks its future in m_readAhead. It goes ahead only
// when full access is there already, so it does not ask the user for anything, and only when no
// read is parked yet.
void RemindersTaskManager::readAhead() {
    // What earlier runs recorded is read meanwhile too, once the board
    // database is there (a read ahead may begin before it): the load waits for it.
    recallEarlierReads();
    if (m_readAhead || m_store->authorizationStatus() != ReminderStore::fullAccess) return;
    debug(QStringLiteral("Reading the reminders ahead of the load"));
    ReadAhead ahead;
    ahead.age.start();
    ahead.reading = readForFetch(m_store);
    m_readAhead = std::move(ahead);
}

// Hands out the parked read while it is younger than readAheadKeptMs and otherwise starts a new
// one. The exchange empties the slot in both cases, so one parked read serves one load at most;
// its future could not take a second continuation anyway.
QFuture<RemindersTaskManager::FetchRead> RemindersTaskManager::readForFetch(
    const std::shared_ptr<ReminderStore>& store) {
    if (std::optional<ReadAhead> ahead = std::exchange(m_readAhead, std::nullopt)) {
        if (ahead->age.elapsed() < readAheadKeptMs) return ahead->reading;
        debug(QStringLiteral("The reminders read ahead are too old; reading them again"));
    }
    // What earlier reads could not vouch for is not this fetch's.
    store->takeIncompleteRead();
    const QList<ReminderList> lists = store->calendars();
    debug(QStringLiteral("Found %1 reminder lists").arg(lists.size()));
    // One moment serves the whole read: it closes the window of completed reminders and is passed
    // to every task made from them.
    const QDateTime now = Clock::shared().now();
    // The tasks are made off the main thread once the read ends (here, when
    // the store answered at once).
    return thenAtOnceOrOnPool(store->fetchOpenAndCompletedReminders(windowStart(now, retrievalDays()), now, lists),
                              [now](const std::optional<ReminderStore::OpenAndCompleted>& read) -> FetchRead {
                                  // An empty result is passed on as it is; fetchTasks() turns it
                                  // into the fetchFailed error.
                                  if (!read) return std::nullopt;
                                  // A start's timeline tells the files' reading from the tasks' making.
                                  StartupTimeline::markOnce("reminders-read");
                                  // Each task stands alone and is handed to the main thread as it is made.
                                  WorkItemList tasks =
                                      mapAll(joinFetches(read->open, read->completed), now, longWorkPool());
                                  StartupTimeline::markOnce("reminders-made");
                                  // Made here, not on the main thread: the identifiers and
                                  // dates are shared with the reminders read, so the main
                                  // thread neither copies nor frees them.
                                  QHash<QString, std::optional<Reminder::DueComponents>> occurrences;
                                  // Only open repeating reminders are noted, the kind
                                  // movedOnSinceShown() asks about. One without a due date is
                                  // entered with an empty value, which differs from having no
                                  // entry: if it has gained a date since, it counts as moved on.
                                  for (const Reminder& reminder : read->open)
                                      if (!reminder.recurrenceRules.isEmpty() && !reminder.isCompleted)
                                          occurrences.insert(reminder.calendarItemIdentifier,
                                                             reminder.dueDateComponents);
                                  return Fetched{std::move(tasks), std::move(occurrences)};
                              });
}

// Reads the reminders completed in the last lookbackDays days. It goes by that number instead of
// the retrieval preference, and leaves the parked read, m_shownOccurrences and the record of lists
// as they are.
QFuture<WorkItemList> RemindersTaskManager::fetchCompletedTasks(int lookbackDays) {
    debug(QStringLiteral("Fetching completed tasks from Reminders for analysis (lookback: %1 days)").arg(lookbackDays));
    std::shared_ptr<ReminderStore> store = m_store;
    // The store's read ends on a worker, so it is not unwrapped by Qt.
    QFuture<std::optional<QList<Reminder>>> fetched =
        unwrapped(thenIn(requireFullAccess(), this, [store, lookbackDays] {
            const QList<ReminderList> lists = store->calendars();
            debug(QStringLiteral("Found %1 reminder lists").arg(lists.size()));
            const QDateTime now = Clock::shared().now();
            return store->fetchCompletedReminders(windowStart(now, lookbackDays), now, lists);
        }));
    return thenIn(fetched, this, [](const std::optional<QList<Reminder>>& completed) {
            if (!completed) throw RemindersError(RemindersError::fetchFailed);
            // Joined with an empty open list, which still serves to drop an identifier that comes
            // up twice.
            const WorkItemList tasks = mapAll(joinFetches({}, *completed), Clock::shared().now());
            debug(QStringLiteral("Successfully fetched %1 completed reminders").arg(tasks.size()));
            return tasks;
        });
}

QFuture<void> RemindersTaskManager::fetchDueSoonSettings() {
    debug(QStringLiteral("fetchDueSoonSettings called for Reminders (no-op)"));
    return readyFuture();
}

// Makes one task per reminder, in the same order. It returns only when all are made, also when a
// pool does the work, which is why the lambda may hold its arguments by reference and the pointers
// may lead into lists the caller owns.
WorkItemList RemindersTaskManager::mapAll(const std::vector<const Reminder*>& reminders, const QDateTime& now,
                                          QThreadPool* pool) {
    WorkItemList tasks(qsizetype(reminders.size()));
    // The list has its full size from the start and its data pointer is taken once, before any
    // worker runs. Going through the list's own non-const access in the workers could make it
    // detach while others write to it.
    WorkItemPtr* const first = tasks.data();
    const auto make = [&reminders, &now, first](WorkItemPtr& slot) {
        // The distance of a slot from the first is its index: the sixth slot is filled from
        // reminders[5]. Each worker writes slots no other one touches, so no lock is needed.
        slot = makeWorkItem(*reminders[size_t(&slot - first)], now);
    };
    if (pool)
        QtConcurrent::blockingMap(pool, first, first + tasks.size(), make);
    else
        std::for_each(first, first + tasks.size(), make);
    return tasks;
}

std::shared_ptr<ReminderWorkItem> RemindersTaskManager::createWorkItem(const Reminder& reminder) const {
    return makeWorkItem(reminder, Clock::shared().now());
}

// Uses nothing but its arguments and constants to build the task, so mapAll() can run it on
// several threads at once. What a reminder lacks is filled in: no list gives "Unknown List", no
// title "Untitled Reminder", no creation date the moment passed in. Empty notes count as no note.
std::shared_ptr<ReminderWorkItem> RemindersTaskManager::makeWorkItem(const Reminder& reminder, const QDateTime& now) {
    const QString listTitle = reminder.calendar ? reminder.calendar->title : unknownList;
    OptionalText note;
    if (reminder.notes && !reminder.notes->isEmpty()) note = reminder.notes;
    OptionalDate dueDate;
    if (reminder.dueDateComponents) dueDate = reminder.dueDateComponents->date();

    auto task = std::make_shared<ReminderWorkItem>(
        QLatin1String(taskIdPrefix) + reminder.calendarItemIdentifier, reminder.title.value_or(untitledReminder), note,
        dueDate, reminder.completionDate, reminder.creationDate.value_or(now), now, false, ProjectPtr(), TagPtr(),
        reminder.isCompleted, false, std::nullopt, std::nullopt, std::nullopt, reminder.priority, listTitle,
        reminder.calendarItemIdentifier);
    task->setProject(std::make_shared<Project>(QStringLiteral("reminders_list_") + listTitle, listTitle, std::nullopt));

    const QString title = reminder.title.value_or(QStringLiteral("Untitled"));
    if (reminder.recurrenceRules.isEmpty()) {
        // A load makes thousands: the text is put together only when it is written.
        if (logging::isLogged(LogOperation::debug))
            debug(QStringLiteral("📅 Reminder '") + title + QStringLiteral("' has no recurrence rules."));
        return task;
    }
    // The task has room for a single frequency, interval and pattern, so the first rule decides
    // them; the number of rules appears only in the log.
    const Reminder::RecurrenceRule& rule = reminder.recurrenceRules.first();
    const RepeatFrequency frequency = repeatFrequencyOf(rule.frequency);
    const QString pattern = detailedDescription(frequency, rule.interval);
    if (logging::isLogged(LogOperation::debug)) {
        debug(QStringLiteral("📅 Reminder '%1' has recurrence rules: %2")
                  .arg(logging::argText(title), logging::argText(reminder.recurrenceRules.size())));
        debug(QStringLiteral("📅 Detected recurring reminder: ") + title + QStringLiteral(" with pattern: ") + pattern);
        debug(QStringLiteral("📅 Setting recurrence info for reminder '%1': isRepeating=true, frequency=%2, "
                             "interval=%3, pattern=%4")
                  .arg(logging::argText(title), logging::argText(rawValue(frequency)), logging::argText(rule.interval),
                       logging::argText(pattern)));
    }
    task->setRecurrenceInfo(frequency, qint64(rule.interval), pattern);
    return task;
}

// An ID without this source's prefix answers false before the store is asked, since the store
// cannot vouch for a card that is not a reminder's.
bool RemindersTaskManager::lastFetchShowsGone(const QString& taskID) const {
    return canHandle(taskID) && m_store->lastReadShowsGone(taskID.mid(int(qstrlen(taskIdPrefix))));
}

// Tells whether a repeating reminder stands at another due date than the one the board shows.
// Shown as due on the 3rd and now stored as due on the 10th, it has moved on. A reminder that is
// not repeating, is completed already or has no entry in m_shownOccurrences counts as not moved.
bool RemindersTaskManager::movedOnSinceShown(const Reminder& reminder) const {
    if (reminder.recurrenceRules.isEmpty() || reminder.isCompleted) return false;
    const auto shown = m_shownOccurrences.constFind(reminder.calendarItemIdentifier);
    return shown != m_shownOccurrences.cend() && *shown != reminder.dueDateComponents;
}

// The one path for changes to an existing reminder: read it, alter it, save it. The answer is
// false when the ID belongs elsewhere or the reminder cannot be read, and a failed future when it
// is known to be gone, was cancelled or the store refuses. The work is done before the future is
// returned, and saved is filled only when the answer is true; completeTask() builds on both.
QFuture<bool> RemindersTaskManager::changeReminder(const QString& taskID, Change change, const QString& name,
                                                   int priority, Reminder* saved) {
    // A read taken before this change would bring the reminder back as it was.
    m_readAhead.reset();
    if (!canHandle(taskID)) {
        warning(QStringLiteral("Cannot handle taskID: ") + taskID);
        return readyFuture(false);
    }
    // Only the leading prefix goes: an identifier may itself hold "reminder_".
    const QString identifier = taskID.mid(int(qstrlen(taskIdPrefix)));
    // Taken from the store now rather than from the board's copy, so the save starts from what
    // other programs may have written since the last load.
    std::optional<Reminder> reminder = m_store->reminderWithIdentifier(identifier);
    if (!reminder) {
        warning(QStringLiteral("Could not find reminder with ID: ") + taskID);
        // Deleted elsewhere since the board read it: the caller takes its card away.
        if (m_store->knowsAbsent(identifier)) return failedFuture<bool>(TaskGoneError(taskID));
        return readyFuture(false);
    }
    // Closed in another client since the board read it: its file is the
    // other client's word and stays as it is.
    if (reminder->isCancelled) {
        warning(QStringLiteral("Reminder %1 was cancelled elsewhere; it is not changed").arg(taskID));
        return failedFuture<bool>(RemindersError(RemindersError::cancelled));
    }
    QString success;
    QString failure;
    switch (change) {
    case Change::name:
        reminder->title = name;
        success = QStringLiteral("Successfully updated reminder name to: ") + name;
        failure = QStringLiteral("Failed to save reminder name change: ");
        break;
    case Change::priority:
        // Held between 0 and 9, so 12 is saved as 9 and -1 as 0. The message names the value that
        // was saved, not the one asked for.
        reminder->priority = std::clamp(priority, 0, 9);
        success = QStringLiteral("Successfully updated reminder priority to: %1").arg(reminder->priority);
        failure = QStringLiteral("Failed to save reminder priority change: ");
        break;
    case Change::complete:
        // Completed elsewhere since the board read it: done already, and the
        // time it was done there is the other program's to keep.
        if (reminder->isCompleted) {
            debug(QStringLiteral("Reminder %1 is complete already; nothing to save").arg(taskID));
            if (saved) *saved = *reminder;
            return readyFuture(true);
        }
        // The card stands for the occurrence the board read: a series another
        // program moved on since (its occurrence done there) would otherwise
        // have its next occurrence completed, unseen.
        if (movedOnSinceShown(*reminder)) {
            const ReminderStoreError movedOn(
                ReminderStoreError::conflict,
                QStringLiteral("The repeating reminder moved on to another occurrence since the board read it"));
            error(QStringLiteral("Failed to save reminder completion: ") + movedOn.message());
            // The board reads the series again, so the card shows the
            // occurrence the files hold now and a second try completes that one.
            NotificationCenter::defaultCenter().post(NotificationNames::refreshTasksRequested,
                                                     QVariant(QStringLiteral("RemindersTaskManager.movedOn")));
            return failedFuture<bool>(RemindersError::saveFailedWith(movedOn));
        }
        reminder->isCompleted = true;
        reminder->completionDate = Clock::shared().now();
        success = QStringLiteral("Successfully marked reminder as complete");
        failure = QStringLiteral("Failed to save reminder completion: ");
        break;
    case Change::incomplete:
        // The flag and the date are reset together, as they are set together on completion; an
        // open reminder must not keep a time at which it was done.
        reminder->isCompleted = false;
        reminder->completionDate.reset();
        success = QStringLiteral("Successfully marked reminder as incomplete");
        failure = QStringLiteral("Failed to save reminder incompletion: ");
        break;
    }
    try {
        // The store refuses by throwing. The error becomes a failed future that carries it, so
        // callers learn of refusals in one way.
        m_store->saveReminder(*reminder, true);
    } catch (const AppError& storeError) {
        error(failure + storeError.message());
        return failedFuture<bool>(RemindersError::saveFailedWith(storeError));
    }
    debug(success);
    // The series carries on where the board now shows it.
    if (reminder->completedOccurrence)
        m_shownOccurrences.insert(reminder->calendarItemIdentifier, reminder->dueDateComponents);
    // Copied after the save, because the store updates the reminder with what it holds now,
    // including the completedOccurrence that completeTask() looks for.
    if (saved) *saved = *reminder;
    return readyFuture(true);
}

QFuture<bool> RemindersTaskManager::setTaskName(const QString& taskID, const QString& name) {
    return changeReminder(taskID, Change::name, name, 0);
}

QFuture<bool> RemindersTaskManager::setPriority(const QString& taskID, int priority) {
    return changeReminder(taskID, Change::priority, {}, priority);
}

QFuture<bool> RemindersTaskManager::markTaskComplete(const QString& taskID) {
    return changeReminder(taskID, Change::complete, {}, 0);
}

// Does what markTaskComplete() does and also returns the cards that result. Completing a weekly
// reminder due on the 3rd gives the finished occurrence of the 3rd and the series, now due on the
// 10th. For a reminder that does not repeat both stay null, and the first field alone tells the
// outcome.
QFuture<TaskCompletion> RemindersTaskManager::completeTask(const QString& taskID) {
    auto saved = std::make_shared<Reminder>();
    // Finished before it is returned, on this thread: the step runs here, once.
    QFuture<bool> answer = changeReminder(taskID, Change::complete, {}, 0, saved.get());
    return answer.then([this, saved](bool applied) {
        TaskCompletion completion{applied, nullptr, nullptr};
        // A repeating reminder carries on: the store kept the occurrence done
        // as a reminder of its own and moved the series to its next occurrence.
        if (applied && saved->completedOccurrence) {
            completion.completedOccurrence = createWorkItem(*saved->completedOccurrence);
            completion.continuingTask = createWorkItem(*saved);
        }
        return completion;
    });
}

QFuture<bool> RemindersTaskManager::markTaskIncomplete(const QString& taskID) {
    return changeReminder(taskID, Change::incomplete, {}, 0);
}

// Answers false and leaves the store alone; the warning points to the priority as the means to
// use.
QFuture<bool> RemindersTaskManager::flagTask(const QString&, bool) {
    warning(QStringLiteral("Flagging not supported for ReminderWorkItem - use priority system instead"));
    return readyFuture(false);
}

// Settles access first and then lets createNow() do the work on this thread; what that throws ends
// up in the returned future. Unlike requireFullAccess() it asks again under any status short of
// full access, so an earlier denial gets another try. The defer date is not stored.
QFuture<QString> RemindersTaskManager::createTask(const QString& name, const std::optional<QString>& note,
                                                  const std::optional<QDateTime>& dueDate,
                                                  const std::optional<QDateTime>& /*deferDate*/,
                                                  const std::optional<QString>& project, const QStringList& tags) {
    debug(QStringLiteral("Creating new reminder with name: ") + name);
    QFuture<void> access = m_store->authorizationStatus() == ReminderStore::fullAccess
                               ? readyFuture()
                               : thenIn(m_store->requestFullAccess(), this, [](bool granted) {
                                     if (!granted) throw RemindersError(RemindersError::accessDenied);
                                 });
    return thenIn(access, this, [this, name, note, dueDate, project, tags] {
        return createNow(name, note, dueDate, project, tags);
    });
}

// Foretells the title chooseList() would settle on without a project and has to follow the same
// order: the default list, the first list, then "Reminders". It makes no list itself. Without full
// access the store's lists are not asked for and the last of these is the answer.
QString RemindersTaskManager::listTitleForNewTasks() const {
    if (m_store->authorizationStatus() == ReminderStore::fullAccess) {
        if (const std::optional<ReminderList> fallback = m_store->defaultCalendarForNewReminders()) return fallback->title;
        const QList<ReminderList> lists = m_store->calendars();
        if (!lists.isEmpty()) return lists.first().title;
    }
    return defaultListTitle;
}

// Foretells the list for a given project without making one. isNewList may be null; it is set to
// true only when full access allows the titles to be compared, so false can also mean that this is
// not known. Titles have to match exactly: "home" does not find "Home".
QString RemindersTaskManager::listTitleForTask(const std::optional<QString>& project, bool* isNewList) const {
    if (isNewList) *isNewList = false;
    if (!project || project->isEmpty()) return listTitleForNewTasks();
    // As the creation chooses: the list of that exact title, else a new one.
    if (isNewList && m_store->authorizationStatus() == ReminderStore::fullAccess) {
        const QList<ReminderList> lists = m_store->calendars();
        *isNewList = std::none_of(lists.begin(), lists.end(),
                                  [&project](const ReminderList& list) { return list.title == *project; });
    }
    return *project;
}

// Finds the list for a new reminder or makes one. With a project it is the first list of that
// exact title, else a new list of that name. Without one it is the default list, then the first
// list, then a new one called "Reminders". listTitleForTask() and listTitleForNewTasks() tell the
// user this choice beforehand, so the three have to change together.
ReminderList RemindersTaskManager::chooseList(const std::optional<QString>& project) {
    // The account for a new list when the default list names none: the first local one. When there
    // is no local account the new list is left without a source.
    auto firstLocalSource = [this]() -> std::optional<QString> {
        for (const ReminderSource& source : m_store->sources()) {
            if (source.sourceType == ReminderSource::localSourceType) return source.sourceIdentifier;
        }
        return std::nullopt;
    };
    if (project && !project->isEmpty()) {
        for (const ReminderList& list : m_store->calendars()) {
            if (list.title == *project) return list;
        }
        ReminderList list = m_store->newCalendar();
        list.title = *project;
        const std::optional<ReminderList> fallback = m_store->defaultCalendarForNewReminders();
        list.sourceIdentifier =
            fallback && fallback->sourceIdentifier ? fallback->sourceIdentifier : firstLocalSource();
        m_store->saveCalendar(list, false);  // a refusal ends the creation with the store's error
        return list;
    }
    if (std::optional<ReminderList> fallback = m_store->defaultCalendarForNewReminders()) return *fallback;
    const QList<ReminderList> lists = m_store->calendars();
    if (!lists.isEmpty()) return lists.first();
    ReminderList list = m_store->newCalendar();
    list.title = defaultListTitle;
    list.sourceIdentifier = firstLocalSource();
    try {
        m_store->saveCalendar(list, false);
    } catch (const AppError&) {
        // The reminder's own save decides whether the creation succeeds.
    }
    return list;
}

// Runs once access is settled and reports a refusal by throwing, so it belongs inside a
// continuation, as in createTask(). The list is chosen before the reminder is made, because the
// reminder has to name it when it is saved.
QString RemindersTaskManager::createNow(const QString& name, const std::optional<QString>& note,
                                        const std::optional<QDateTime>& dueDate,
                                        const std::optional<QString>& project, const QStringList& tags) {
    // A read taken before this creation would not hold the new reminder.
    m_readAhead.reset();
    const ReminderList list = chooseList(project);
    Reminder reminder = m_store->newReminder();
    reminder.title = name;
    reminder.notes = note;
    reminder.calendar = list;
    // The day and time of day, without seconds or a zone of their own.
    if (dueDate) reminder.dueDateComponents = Reminder::DueComponents::fromDate(*dueDate);
    // Tags are kept as the last paragraph of the notes. The note "Buy milk" with the tags home and
    // shop becomes "Buy milk", an empty line and "Tags: #home #shop"; without a note the tag line
    // stands alone.
    if (!tags.isEmpty()) {
        QStringList marked;
        for (const QString& tag : tags) marked.append(QLatin1Char('#') + tag);
        const QString tagText = QStringLiteral("Tags: ") + marked.join(QLatin1Char(' '));
        reminder.notes = reminder.notes ? *reminder.notes + QStringLiteral("\n\n") + tagText : tagText;
    }
    m_store->saveReminder(reminder, true);
    // Put together after the save, which leaves the reminder as it is stored, so the ID returned
    // is the one a later changeReminder() can look up.
    const QString taskId = QLatin1String(taskIdPrefix) + reminder.calendarItemIdentifier;
    debug(QStringLiteral("Successfully created reminder with ID: ") + taskId);
    return taskId;
}

// Offers the lists a new task can go into, so those that do not allow changes are left out.
QFuture<QList<ProjectInfo>> RemindersTaskManager::fetchAvailableProjects() {
    debug(QStringLiteral("Fetching available reminder lists as projects"));
    std::shared_ptr<ReminderStore> store = m_store;
    return thenIn(requireFullAccess(), this, [store] {
        QList<ProjectInfo> projects;
        for (const ReminderList& list : store->calendars()) {
            if (!list.allowsContentModifications) {
                debug(QStringLiteral("Skipping read-only calendar: ") + list.title);
                continue;
            }
            projects.append(ProjectInfo{QStringLiteral("reminders_list_") + list.calendarIdentifier, list.title, true});
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Stable, so that lists whose names compare as equal, such as two that differ only in
        // case, keep the store's order from one call to the next.
        std::stable_sort(projects.begin(), projects.end(), [&collator](const ProjectInfo& a, const ProjectInfo& b) {
            return collator.compare(a.name, b.name) < 0;
        });
        debug(QStringLiteral("Found %1 available reminder lists").arg(projects.size()));
        return projects;
    });
}
