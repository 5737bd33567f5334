#include "core/sources/PlainTextTaskManager.h"

#include "core/model/BaseWorkItem.h"
#include "core/model/ColumnType.h"
#include "core/model/MainThreadAffinity.h"
#include "core/model/UuidText.h"
#include "core/persistence/BackgroundSaveIndicator.h"
#include "core/persistence/PersistenceManager.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/TaskService.h"
#include "core/services/AppError.h"
#include "core/services/IsoDateText.h"
#include "core/services/NotificationNames.h"
#include "core/services/Slices.h"
#include "core/sources/TaskCreationError.h"
#include "platform/Clock.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/WorkPool.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QStringBuilder>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <source_location>
#include <tuple>
#include <vector>

namespace {

const QString defaultLaneStableId = QStringLiteral("default_swimlane");
// The id prefix as UTF-16, so the test on every stored place compares without conversion.
constexpr QStringView plainTextIdPrefix = u"plaintext-";

AppError loadFailure(const QString& what) {
    return AppError(QStringLiteral("PlainTextTaskError"), 1,
                    QStringLiteral("The plain-text tasks could not be loaded: the board database could not read ") +
                        what + QLatin1Char('.'));
}

// A list of strings as the log lines write it: ["a", "b"].
QString listText(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items) quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString checkbox(bool complete) { return complete ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] "); }

QString localTimestamp(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString ageDays(const QDateTime& created, const QDateTime& now) {
    return QString::asprintf("%.1f", double(created.secsTo(now)) / 86400.0);
}

// The board's first column that does not complete tasks, else its first.
const Column* targetColumn(const QList<Column>& columns) {
    for (const Column& column : columns) {
        if (column.type != ColumnType::completed) return &column;
    }
    return columns.isEmpty() ? nullptr : &columns.first();
}

// The lane new tasks go to: the default lane, else the first; with no lane
// at all, a default lane that exists only in memory.
SwimLane targetLane(const QList<SwimLane>& lanes) {
    for (const SwimLane& lane : lanes) {
        if (lane.stableId == defaultLaneStableId) return lane;
    }
    if (!lanes.isEmpty()) return lanes.first();
    return SwimLane{QUuid::createUuid(), QStringLiteral("Default"), QStringLiteral("rectangle.3.group"), 0,
                    std::nullopt, true, defaultLaneStableId, 300};
}

// The generic copy of a task, as it would be handed to storage that knows
// only generic tasks.
std::shared_ptr<BaseWorkItem> genericCopy(const PlainTextWorkItem& task) {
    return std::make_shared<BaseWorkItem>(task.id(), task.name(), task.note(), task.dueDate(), task.completionDate(),
                                          task.creationDate(), task.modificationDate(), task.isFlagged(),
                                          task.project(), task.tag(), task.isComplete(), task.isBlocked(),
                                          task.blockReason(), task.deferDate(), task.eisenhowerPriority(),
                                          task.hashtags(), task.originalText());
}

// Whether two dates are the same instant in the same kind of time.
bool sameDate(const QDateTime& a, const QDateTime& b) {
    return a == b && a.timeSpec() == b.timeSpec() && a.offsetFromUtc() == b.offsetFromUtc() &&
           (a.timeSpec() != Qt::TimeZone || a.timeZone() == b.timeZone());
}
bool sameDate(const OptionalDate& a, const OptionalDate& b) {
    return a.has_value() == b.has_value() && (!a || sameDate(*a, *b));
}

// What a task built from a stored row and its place holds beyond the row's
// own values.
struct DerivedFields {
    OptionalDate completion;
    OptionalDate modified;
    std::optional<std::pair<QString, QString>> tag;  // id and name
    OptionalText originalText;
};

// A completed row without a completion date counts as completed when it was last changed.
OptionalDate completionOf(const PlainTextTaskRow& row) {
    return row.isComplete ? (row.completionDate ? row.completionDate : row.modificationDate) : std::nullopt;
}
OptionalDate modificationOf(const PlainTextTaskRow& row, const PersistentTaskPosition& position) {
    return row.modificationDate ? row.modificationDate : OptionalDate(position.lastUpdated);
}

DerivedFields derivedFields(const PlainTextTaskRow& row, const PersistentTaskPosition& position) {
    DerivedFields fields;
    fields.completion = completionOf(row);
    fields.modified = modificationOf(row, position);
    if (row.tag) {
        fields.tag.emplace(row.tag->id(), row.tag->name());
    } else if (!row.hashtags.isEmpty()) {
        const QString& first = row.hashtags.first();
        fields.tag.emplace(QStringLiteral("tag-") + first.toLower(), first);
    }
    fields.originalText = row.originalText ? row.originalText : OptionalText(checkbox(row.isComplete) + row.name);
    return fields;
}

// Whether `task` holds exactly what a task built from this row and place
// would, every field of it. Compared in place: nothing is put together.
bool holdsAsBuilt(const PlainTextWorkItem& task, const PlainTextTaskRow& row, const PersistentTaskPosition& position) {
    const ProjectPtr project = task.project();
    const bool sameProject = project ? row.project && project->id() == row.project->id() &&
                                           project->name() == row.project->name() &&
                                           project->folderID() == row.project->folderID()
                                     : !row.project;
    if (!sameProject) return false;
    const TagPtr tag = task.tag();
    if (row.tag) {
        if (!tag || tag->id() != row.tag->id() || tag->name() != row.tag->name()) return false;
    } else if (!row.hashtags.isEmpty()) {
        // The tag of the first word: "tag-" and the word in lower case.
        const QString& first = row.hashtags.first();
        const QStringView id(tag ? tag->id() : QString());
        if (!tag || tag->name() != first || !id.startsWith(u"tag-") ||
            (first.isLower() ? id.mid(4) != first : id.mid(4) != first.toLower()))
            return false;
    } else if (tag) {
        return false;
    }
    const OptionalText originalText = task.originalText();
    if (row.originalText) {
        if (originalText != row.originalText) return false;
    } else {
        const QString prefix = checkbox(row.isComplete);
        if (!originalText || originalText->size() != prefix.size() + row.name.size() ||
            !originalText->startsWith(prefix) || QStringView(*originalText).mid(prefix.size()) != row.name)
            return false;
    }
    return task.id() == position.id && task.name() == row.name && task.note() == row.note &&
           sameDate(task.dueDate(), row.dueDate) && sameDate(task.completionDate(), completionOf(row)) &&
           sameDate(task.creationDate(), row.creationDate) &&
           sameDate(task.modificationDate(), modificationOf(row, position)) &&
           task.isFlagged() == row.isFlagged && task.isComplete() == row.isComplete &&
           task.isBlocked() == position.isBlocked && task.blockReason() == position.blockReason &&
           sameDate(task.deferDate(), row.deferDate) && !task.eisenhowerPriority() &&
           task.hashtags() == row.hashtags && !task.isRepeating() && !task.repeatPattern() &&
           !task.repeatFrequency() && !task.repeatInterval();
}

// Lets the values go on the thread pool; they must hold no object of this thread.
template <typename... Values>
void releaseOnThreadPool(Values&&... values) {
    auto held = std::make_shared<std::tuple<std::decay_t<Values>...>>(std::move(values)...);
    // Moved in, not copied: a copy left here would be the last one whenever
    // the pool ran first, and this thread would free the values after all.
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

// Rows are matched to their places in slices of at least this many, on
// several threads, when a load is this large.
constexpr qsizetype matchesPerSlice = 2048;
// A reload compares the previous tasks with their rows in slices of at least
// this many, on several threads, when it is this large.
constexpr qsizetype comparesPerSlice = 1024;

// How often, at most, the building of a load's tasks tells how far it is:
// each time may draw the window once.
constexpr qsizetype builtReports = 5;
// Tasks made in one slice of a large first build.
constexpr qsizetype buildsPerSlice = 500;
// A forced reload's progress once it has asked for its tables, once they are
// read and once its tasks are built. The first makes the window's bar stop
// its busy animation, which would take turns from the read.
constexpr double tablesAskedProgress = 0.05;
constexpr double tablesReadProgress = 0.3;
constexpr double tasksBuiltProgress = 0.95;
// A forced reload that finds the stored tasks changed meanwhile reads them
// again, up to this many times in all; the last read is taken as it is.
constexpr int reloadReads = 4;

// The records a load writes for every task it builds: at debug level, so
// that a start at a large board does not fill the log (and rotate the
// previous run's away); the info level gets a count per load. They are
// built only when their level is logged: at a large board they cost more
// than the rest of the load.
constexpr LogOperation perTaskRecord = LogOperation::debug;

QString importedName(const PersistentTaskPosition& position) {
    return QStringLiteral("Imported Task ") + position.id.right(8);
}

// A place whose task row is gone gets a placeholder that keeps the card,
// made a day before the place was last changed.
QDateTime placeholderCreation(const PersistentTaskPosition& position) { return position.lastUpdated.addSecs(-86400); }

// The records of the task at one place, in the order the task is made, each
// handed to `take(operation, message)`. Without `perTask` only the warning of
// a lost row is left.
template <typename Take>
void placeRecords(const PersistentTaskPosition& position, const PlainTextTaskRow* row, bool perTask,
                  const Take& take) {
    if (!row) {
        take(LogOperation::warning, QStringLiteral("🚨 No SQLite data found for task ID: ") + position.id);
        if (!perTask) return;
        take(perTaskRecord, u"👉 Using task name: '" % importedName(position) % u"' for ID: " % position.id);
        take(perTaskRecord,
             u"🔍 Task " % position.id % u" creation date: " % isoDateText(placeholderCreation(position)));
        return;
    }
    if (!perTask) return;
    take(perTaskRecord, u"👉 Found SQLite data for task ID: " % row->id % u", Name: '" % row->name % u'\'');
    take(perTaskRecord, u"👉 Using task name: '" % row->name % u"' for ID: " % row->id);
    take(perTaskRecord, u"🔍 Task " % row->id % u" creation date: " % isoDateText(row->creationDate));
}

// The previous load's tasks: one that holds exactly what a new build would is
// handed back as it is, so a reload of an unchanged board makes and frees no
// task. Looked for at the same place first, as places rarely move, then by id.
class PreviousTasks {
public:
    explicit PreviousTasks(QList<std::shared_ptr<PlainTextWorkItem>> tasks) : m_tasks(std::move(tasks)) {}

    // The previous task at the same place when it has this id; safe on any thread.
    const std::shared_ptr<PlainTextWorkItem>* atSamePlace(qsizetype place, const QString& id) const {
        if (place < m_tasks.size() && m_tasks.at(place)->id() == id) return &m_tasks.at(place);
        return nullptr;
    }
    const std::shared_ptr<PlainTextWorkItem>* find(qsizetype place, const QString& id) const {
        if (m_tasks.isEmpty()) return nullptr;
        if (const auto* same = atSamePlace(place, id)) return same;
        if (!m_byId) {
            m_byId.emplace();
            m_byId->reserve(m_tasks.size());
            for (qsizetype k = 0; k < m_tasks.size(); ++k) m_byId->insert(m_tasks.at(k)->id(), k);
        }
        const qsizetype at = m_byId->value(id, -1);
        return at >= 0 ? &m_tasks.at(at) : nullptr;
    }

private:
    const QList<std::shared_ptr<PlainTextWorkItem>> m_tasks;
    mutable std::optional<QHash<QString, qsizetype>> m_byId;
};

// The tag a build last made: the next task of the same tag shares it, as
// tasks share their tags. Nothing changes a tag in place.
class LastTag {
public:
    TagPtr of(const std::pair<QString, QString>& idAndName) {
        if (!m_tag || m_tag->id() != idAndName.first || m_tag->name() != idAndName.second)
            m_tag = std::make_shared<Tag>(idAndName.first, idAndName.second);
        return m_tag;
    }

private:
    TagPtr m_tag;
};

// The task of one place: a placeholder when its row is gone, the previous
// task when that holds exactly what a build would, else one built anew.
std::shared_ptr<PlainTextWorkItem> placedTask(const PersistentTaskPosition& position, const PlainTextTaskRow* row,
                                              const std::shared_ptr<PlainTextWorkItem>* previous, LastTag& tags) {
    if (!row) {
        const QString name = importedName(position);
        return std::make_shared<PlainTextWorkItem>(
            position.id, name, std::nullopt, std::nullopt, std::nullopt, placeholderCreation(position),
            position.lastUpdated, false, ProjectPtr(), TagPtr(), false, position.isBlocked, position.blockReason,
            std::nullopt, std::nullopt, QStringList(), checkbox(false) + name);
    }
    if (previous && holdsAsBuilt(**previous, *row, position)) return *previous;
    const DerivedFields fields = derivedFields(*row, position);
    const TagPtr tag = fields.tag ? tags.of(*fields.tag) : TagPtr();
    const ProjectPtr project =
        row->project ? std::make_shared<Project>(row->project->id(), row->project->name(), row->project->folderID())
                     : ProjectPtr();
    return std::make_shared<PlainTextWorkItem>(
        position.id, row->name, row->note, row->dueDate, fields.completion, row->creationDate, fields.modified,
        row->isFlagged, project, tag, row->isComplete, position.isBlocked, position.blockReason, row->deferDate,
        std::nullopt, row->hashtags, fields.originalText);
}

}  // namespace

// Which row each stored place matched. Ids are unique in both tables, so
// matching each row once tells both kinds of mismatch: a place no row matched
// is orphaned, a row that matched no place has no position.
struct PlainTextTaskManager::PlaceMatch {
    QList<qsizetype> rowOfPosition;    // per place: the index of its row, or -1
    QList<qsizetype> withoutPosition;  // rows, in row order
    QStringList orphaned;              // place ids, in place order

    const PlainTextTaskRow* rowAt(const QList<PlainTextTaskRow>& rows, qsizetype place) const {
        const qsizetype row = rowOfPosition.at(place);
        return row >= 0 ? &rows.at(row) : nullptr;
    }
};

PlainTextTaskManager& PlainTextTaskManager::shared() {
    static PlainTextTaskManager* manager = [] {
        auto* made = new PlainTextTaskManager();
        moveToApplicationThread(made);
        return made;
    }();
    return *manager;
}

PlainTextTaskManager::PlainTextTaskManager(QObject* parent) : QObject(parent) {
    debug(QStringLiteral("PlainTextTaskManager initialized"));
}

QFuture<WorkItemList> PlainTextTaskManager::fetchTasks() {
    try {
        return readyFuture(load(nullptr, true));
    } catch (const AppError& failure) {
        return failedFuture<WorkItemList>(failure);
    }
}

void PlainTextTaskManager::indexPlaces(StoredTables& tables) {
    if (tables.indexed) return;
    tables.indexed = true;
    tables.places.reserve(tables.positions.size());
    for (const PersistentTaskPosition& position : std::as_const(tables.positions))
        if (position.id.startsWith(plainTextIdPrefix)) tables.places.append(&position);
    tables.placeIndex = PlaceIndex(tables.places);
}

PlainTextTaskManager::TableReads PlainTextTaskManager::startTableReads(const std::shared_ptr<DatabaseStamp>& stamp) {
    PersistenceManager& persistence = PersistenceManager::shared();
    TableReads reads;
    // The stamp is taken on the executor ahead of both reads, so a change
    // another program commits after it, before either read, moves the
    // database away from it: taken between the places' snapshot and the
    // rows, it would match rows with the change and places without. It is
    // looked at only once the rows are in, which the executor reads after it.
    if (stamp) persistence.dbQueue().async([&persistence, stamp] { *stamp = persistence.changeStamp(); });
    reads.positions = persistence.positionService().loadAllPositionsAlongside();
    reads.rows = persistence.dbQueue().async([&persistence] { return persistence.taskService().loadAllTaskRows(); });
    return reads;
}

bool PlainTextTaskManager::readTables(StoredTables& into) {
    TableReads reads = startTableReads();
    return takeTables(into, std::move(reads.positions), std::move(reads.rows));
}

void PlainTextTaskManager::indexPlacesRead(const PositionsRead& positionsReading, StoredTables& into) {
    try {
        auto read = positionsReading.result();
        if (read.failed()) return;
        into.positions = std::move(read).value();
        indexPlaces(into);
    } catch (...) {
        // Told by whoever takes the read.
    }
}

bool PlainTextTaskManager::takeTables(StoredTables& into, PositionsRead positionsReading, RowsRead rowsReading,
                                      StoredTables* indexedEarly) {
    // A failure of the positions is told only after the rows', as the rows
    // are read and reported first.
    bool positionsFailed = false;
    std::exception_ptr positionsThrew;
    if (indexedEarly && indexedEarly->indexed) {
        // Moved whole: the places point into the positions' own storage.
        into.positions = std::move(indexedEarly->positions);
        into.places = std::move(indexedEarly->places);
        into.placeIndex = std::move(indexedEarly->placeIndex);
        into.indexed = true;
    } else {
        try {
            auto read = positionsReading.result();
            positionsFailed = read.failed();
            if (!positionsFailed) {
                into.positions = std::move(read).value();
                indexPlaces(into);
            }
        } catch (...) {
            positionsThrew = std::current_exception();
        }
    }
    auto rowsRead = rowsReading.result();
    if (rowsRead.failed()) {
        error(QStringLiteral("Could not read the plain text tasks; keeping the board as it is"));
        throw loadFailure(QStringLiteral("its tasks"));
    }
    into.rows = std::move(rowsRead).value();
    if (positionsThrew) std::rethrow_exception(positionsThrew);
    return positionsFailed;
}

WorkItemList PlainTextTaskManager::load(StoredTables* stored, bool keepUnchanged) {
    info(QStringLiteral("🔍🔍🔍 Fetching plain text tasks from persistence 🔍🔍🔍"));
    QElapsedTimer timer;
    timer.start();

    // A reload hands over what it has just read; a plain load reads both
    // tables here. What each read tells is logged in the order of old.
    StoredTables read;
    StoredTables& tables = stored ? *stored : read;
    bool positionsFailed = false;
    if (stored) indexPlaces(tables);
    else positionsFailed = readTables(read);
    logRowsRead(tables.rows);
    if (positionsFailed) {
        error(QStringLiteral("Could not read the task positions; keeping the board as it is"));
        throw loadFailure(QStringLiteral("the task positions"));
    }
    PlaceMatch match;
    // With every row placed nothing after the placed tasks can fail, so the
    // previous load's tasks are let go as soon as those are built.
    const auto placedAll = [this, &match](const TaskList& placed) {
        if (match.withoutPosition.isEmpty()) m_loadedTasks = placed;
    };
    QList<std::shared_ptr<PlainTextWorkItem>> result =
        load(tables, match, keepUnchanged ? m_loadedTasks : TaskList(), placedAll, {});
    info(QStringLiteral("Created %1 plain text tasks from positions").arg(result.size()));
    if (!match.withoutPosition.isEmpty()) appendTasksWithoutPosition(tables.rows, match, result);

    info(QStringLiteral("Created total of %1 plain text tasks from persistence data").arg(result.size()));
    m_loadedTasks = result;
    info(QStringLiteral("📊 BENCHMARK: Plain Text fetchTasks - %1 for %2 tasks")
             .arg(QString::asprintf("%.1f ms", double(timer.nsecsElapsed()) / 1e6), logging::argText(result.size())));
    return handOver(result, tables);
}

PlainTextTaskManager::TaskList PlainTextTaskManager::load(const StoredTables& tables, PlaceMatch& match,
                                                         const TaskList& previousTasks,
                                                         const std::function<void(const TaskList&)>& placedAll,
                                                         const std::function<void(qsizetype)>& built) {
    info(QStringLiteral("🔍 Found %1 total task positions").arg(tables.positions.size()));
    info(QStringLiteral("🔍 Found %1 plain text task positions").arg(tables.places.size()));
    match = matchRowsToPlaces(tables);
    logMismatches(tables, match);
    // Each task's own records are at debug level; this counts them all.
    info(QStringLiteral("👉 Found SQLite data for %1 of %2 plain text task positions")
             .arg(logging::argText(tables.places.size() - match.orphaned.size()), logging::argText(tables.places.size())));
    // The per-task records name the load as where they come from, whichever
    // step or thread puts them together.
    return buildPlacedTasks(tables, match, previousTasks, std::source_location::current(), placedAll, built);
}

void PlainTextTaskManager::logRowsRead(const QList<PlainTextTaskRow>& rows) {
    info(QStringLiteral("💾 Loaded %1 tasks from SQLite database").arg(rows.size()));
    for (qsizetype i = 0; i < std::min<qsizetype>(5, rows.size()); ++i) {
        info(QStringLiteral("💾 Task[%1]: ID=%2, Name='%3'").arg(logging::argText(i), logging::argText(rows[i].id),
                                                                rows[i].name));
    }
}

PlainTextTaskManager::PlaceMatch PlainTextTaskManager::matchRowsToPlaces(const StoredTables& tables) {
    const QList<PlainTextTaskRow>& rows = tables.rows;
    const QList<const PersistentTaskPosition*>& places = tables.places;
    PlaceMatch match;
    match.rowOfPosition = QList<qsizetype>(places.size(), -1);
    // Each slice writes only the one place each of its rows matched, and
    // lists its rows without a place.
    std::vector<QList<qsizetype>> withoutPositionIn(std::size_t(sliceCount(rows.size(), matchesPerSlice)));
    qsizetype* const rowAt = match.rowOfPosition.data();
    inSlices(rows.size(), matchesPerSlice, [&](qsizetype begin, qsizetype end, qsizetype slice) {
        const auto idAt = [&rows](qsizetype i) -> const QString& { return rows.at(i).id; };
        tables.placeIndex.findEach(begin, end, idAt, places, [&](qsizetype i, qsizetype at) {
            if (at >= 0) {
                rowAt[at] = i;
            } else {
                withoutPositionIn[std::size_t(slice)].append(i);
            }
        });
    });
    for (const QList<qsizetype>& slice : withoutPositionIn) match.withoutPosition.append(slice);
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (match.rowOfPosition[i] < 0) match.orphaned.append(places[i]->id);
    }
    return match;
}

void PlainTextTaskManager::logMismatches(const StoredTables& tables, const PlaceMatch& match) {
    const auto firstIds = [](const auto& list, const auto& idOf) {
        QStringList ids;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, list.size()); ++i) ids.append(idOf(list[i]));
        return ids;
    };
    info(QStringLiteral("🔍 First few position IDs: ") +
         listText(firstIds(tables.places, [](const PersistentTaskPosition* p) { return p->id; })));
    info(QStringLiteral("💾 First few task IDs from SQLite: ") +
         listText(firstIds(tables.rows, [](const PlainTextTaskRow& r) { return r.id; })));

    if (!match.orphaned.isEmpty()) {
        warning(QStringLiteral("🚨 Found %1 positions without task data in SQLite").arg(match.orphaned.size()));
        for (const QString& id : match.orphaned.mid(0, 5)) warning(QStringLiteral("  - Orphaned position ID: ") + id);
    }
    if (!match.withoutPosition.isEmpty()) {
        warning(QStringLiteral("⚠️ Found %1 tasks in SQLite without positions!").arg(match.withoutPosition.size()));
        for (const qsizetype row : match.withoutPosition.mid(0, 5))
            warning(QStringLiteral("⚠️ Task without position: ") + tables.rows[row].id + QStringLiteral(" - ") +
                    tables.rows[row].name);
    }
}

PlainTextTaskManager::TaskList PlainTextTaskManager::buildPlacedTasks(
    const StoredTables& tables, const PlaceMatch& match, const TaskList& previousTasks, const std::source_location& site,
    const std::function<void(const TaskList&)>& placedAll, const std::function<void(qsizetype)>& built) {
    const QList<const PersistentTaskPosition*>& places = tables.places;
    // Each task's records come just before it is made: its construction
    // logs at the same level, and the lines interleave.
    const bool perTask = logging::isLogged(perTaskRecord);
    const PreviousTasks previous(previousTasks);
    QList<std::shared_ptr<PlainTextWorkItem>> result;
    result.reserve(places.size() + match.withoutPosition.size());
    const auto writeRecord = [&site](LogOperation operation, const QString& message) {
        record(operation, message, LogCategory::general, site);
    };

    // Which previous tasks at the same place hold what a new build would,
    // compared on several threads (nothing changes them meanwhile); the
    // others are looked for and built here.
    std::vector<const std::shared_ptr<PlainTextWorkItem>*> unchanged;
    if (!previousTasks.isEmpty()) {
        unchanged.assign(std::size_t(places.size()), nullptr);
        inSlices(places.size(), comparesPerSlice, [&](qsizetype begin, qsizetype end, qsizetype) {
            for (qsizetype i = begin; i < end; ++i) {
                const PersistentTaskPosition& position = *places.at(i);
                const PlainTextTaskRow* row = match.rowAt(tables.rows, i);
                const auto* same = row ? previous.atSamePlace(i, position.id) : nullptr;
                if (same && holdsAsBuilt(**same, *row, position)) unchanged[std::size_t(i)] = same;
            }
        });
    }

    // A large first build without per-task records makes its tasks on
    // several threads, each slice into its own places of the list: nothing
    // is shared but the tables read. This thread tells how far the build is
    // after each slice it made itself, so the window can show it meanwhile.
    if (previousTasks.isEmpty() && !perTask && places.size() >= 2 * buildsPerSlice) {
        std::atomic<qsizetype> made{0};
        const Qt::HANDLE caller = QThread::currentThreadId();
        result.resize(places.size());
        std::shared_ptr<PlainTextWorkItem>* const into = result.data();
        const qsizetype slices = places.size() / buildsPerSlice;
        if (built) built(0);
        SharedSlices(slices, [&, into, slices](qsizetype slice) {
            const qsizetype begin = places.size() * slice / slices;
            const qsizetype end = places.size() * (slice + 1) / slices;
            LastTag tags;
            for (qsizetype i = begin; i < end; ++i)
                into[i] = placedTask(*places.at(i), match.rowAt(tables.rows, i), nullptr, tags);
            const qsizetype done = made.fetch_add(end - begin) + (end - begin);
            if (built && QThread::currentThreadId() == caller) built(done);
        }).complete();
        // The places whose row is gone, told here in place order.
        for (qsizetype i = 0; i < places.size(); ++i)
            if (!match.rowAt(tables.rows, i)) placeRecords(*places.at(i), nullptr, false, writeRecord);
        if (placedAll) placedAll(result);
        return result;
    }

    if (built) built(0);
    LastTag tags;
    const qsizetype reportEvery = std::max<qsizetype>(1, places.size() / builtReports);
    for (qsizetype i = 0; i < places.size(); ++i) {
        const PersistentTaskPosition& position = *places.at(i);
        const PlainTextTaskRow* row = match.rowAt(tables.rows, i);
        placeRecords(position, row, perTask, writeRecord);
        if (!unchanged.empty() && unchanged[std::size_t(i)])
            result.append(*unchanged[std::size_t(i)]);
        else
            result.append(placedTask(position, row, previous.find(i, position.id), tags));
        if (built && (i + 1) % reportEvery == 0) built(i + 1);
    }
    if (placedAll) placedAll(result);
    return result;
}

void PlainTextTaskManager::appendTasksWithoutPosition(const QList<PlainTextTaskRow>& rows, const PlaceMatch& match,
                                                      QList<std::shared_ptr<PlainTextWorkItem>>& result) {
    PersistenceManager& persistence = PersistenceManager::shared();
    info(QStringLiteral("🔍 Creating tasks for %1 items from metadata without positions")
             .arg(match.withoutPosition.size()));
    const auto columnsRead = persistence.loadBoardConfiguration();
    const auto lanesRead = persistence.loadSwimLaneConfiguration();
    if (columnsRead.failed() || lanesRead.failed()) {
        error(QStringLiteral("Could not read the board configuration; keeping the board as it is"));
        throw loadFailure(QStringLiteral("the board configuration"));
    }
    const QList<Column> columns = columnsRead.value().value_or(QList<Column>());
    const Column* column = targetColumn(columns);
    if (column && column->type != ColumnType::completed)
        info(QStringLiteral("🔍 Using non-completed column: ") + column->name);
    else if (column)
        info(QStringLiteral("🔍 Using first column: ") + column->name);
    const SwimLane lane = targetLane(lanesRead.value().value_or(QList<SwimLane>()));

    // Their places are stored in one write, at the end of the target cell in
    // the rows' stored order (newest first) so every load places them alike,
    // each where placing them one at a time put it; one at a time, each read
    // the cell and committed on its own, which kept thousands of rows from
    // the screen for minutes. The database's thread writes them while this
    // one makes the tasks and goes on: whatever reads the places later is
    // queued on that thread after the write, and so finds them.
    if (column) {
        QStringList unplaced;
        unplaced.reserve(match.withoutPosition.size());
        for (const qsizetype i : match.withoutPosition) unplaced.append(rows[i].id);
        const auto place = [&persistence, unplaced, columnId = column->id, laneId = lane.id] {
            if (!persistence.positionService().appendToCell(unplaced, columnId, laneId))
                warning(QStringLiteral("Could not store the positions of %1 tasks; they wait for the next load")
                            .arg(unplaced.size()));
        };
        if (persistence.isOnDbQueue()) place();
        else persistence.dbQueue().async(place);
    }

    const bool perTask = logging::isLogged(perTaskRecord);
    const QDateTime now = Clock::shared().now();
    const QString columnText = column ? uuidText(column->id) : QString();
    const std::source_location site = std::source_location::current();
    // The task of the i-th row without a place, its records handed to `take`
    // in their order.
    const auto makeTask = [&](qsizetype i, const auto& take) {
        const PlainTextTaskRow& row = rows[match.withoutPosition.at(i)];
        const QString& id = row.id;
        if (perTask) {
            take(perTaskRecord, QStringLiteral("🔍 Creating task for SQLite data: %1 - %2").arg(id, row.name));
            take(perTaskRecord, QStringLiteral("🔍 Task without position %1 has creation date: %2")
                                    .arg(id, isoDateText(row.creationDate)));
            take(perTaskRecord, QStringLiteral("🔍    Age would be: %1 days").arg(ageDays(row.creationDate, now)));
        }
        auto task = std::make_shared<PlainTextWorkItem>(
            id, row.name, row.note, row.dueDate, row.completionDate, row.creationDate,
            row.modificationDate ? row.modificationDate : OptionalDate(now), row.isFlagged, row.project, row.tag,
            row.isComplete, false, std::nullopt, row.deferDate, std::nullopt, row.hashtags,
            row.originalText ? row.originalText : OptionalText(checkbox(row.isComplete) + row.name));
        if (column && perTask)
            take(perTaskRecord, QStringLiteral("🔍 Creating position for task %1 in column %2").arg(id, columnText));
        return task;
    };
    const qsizetype count = match.withoutPosition.size();
    const qsizetype first = result.size();
    result.resize(first + count);
    std::shared_ptr<PlainTextWorkItem>* const into = result.data() + first;
    // Many are made on several threads, each slice into its own places of
    // the list, when no per-task record is written: on one thread they kept
    // the window waiting. With the records (debug level) they are made here
    // one by one so the lines come in row order.
    const auto writeRecord = [&site](LogOperation operation, const QString& message) {
        record(operation, message, LogCategory::general, site);
    };
    if (count >= 2 * buildsPerSlice && !perTask) {
        const qsizetype slices = count / buildsPerSlice;
        SharedSlices(slices, [&](qsizetype slice) {
            for (qsizetype i = count * slice / slices; i < count * (slice + 1) / slices; ++i)
                into[i] = makeTask(i, writeRecord);
        }).complete();
    } else {
        for (qsizetype i = 0; i < count; ++i) into[i] = makeTask(i, writeRecord);
    }
}

WorkItemList PlainTextTaskManager::handOver(const QList<std::shared_ptr<PlainTextWorkItem>>& tasks,
                                            StoredTables& tables) {
    WorkItemList items;
    items.reserve(tasks.size());
    for (const auto& task : tasks) items.append(task);
    // Freeing the tables read takes milliseconds at a large board: they go
    // on the thread pool. Their projects and tags are objects of this thread
    // and are let go here. Rows another holder still shares (the read's own
    // result) are only let go: clearing a copy of them would copy them all
    // and free nothing, as that holder frees them.
    if (tables.rows.isDetached()) {
        for (PlainTextTaskRow& row : tables.rows) {
            row.project.reset();
            row.tag.reset();
        }
    } else {
        tables.rows = {};
    }
    releaseOnThreadPool(std::move(tables.rows), std::move(tables.positions), std::move(tables.placeIndex),
                        std::move(tables.places));
    return items;
}

// The tasks built from tables read ahead, with those tables and which row
// each place has.
struct PlainTextTaskManager::BuiltAhead {
    StoredTables tables;
    bool positionsFailed = false;
    PlaceMatch match;
    // Absent when the tables hold nothing to build (or could not be read).
    std::optional<TaskList> tasks;
};

// One forced reload: its promise, the tables it read and what it built of them.
struct PlainTextTaskManager::Reload {
    QPromise<WorkItemList> promise;
    std::function<void(double)> progress;
    StoredTables tables;
    bool positionsFailed = false;
    PlaceMatch match;
    // The tasks built ahead from `tables`, when they were.
    std::optional<TaskList> builtAhead;
    quint64 changesAtRead = 0;
    int reads = 0;
    double told = 0;
    // Since its tables began to be read (ahead of it, when it takes those).
    QElapsedTimer sinceRead;

    void tell(double value) {
        if (!progress || value <= told) return;
        told = value;
        progress(value);
    }
};

QFuture<WorkItemList> PlainTextTaskManager::forceReloadTasks() { return forceReloadTasksTelling({}); }

QFuture<WorkItemList> PlainTextTaskManager::forceReloadTasksTelling(const std::function<void(double)>& progress) {
    auto reload = std::make_shared<Reload>();
    reload->progress = progress;
    reload->promise.start();
    QFuture<WorkItemList> reloaded = reload->promise.future();
    // One after another: a later reload reads what an earlier one left, and
    // the last asked for is the last to hand its tasks over.
    if (m_reload) {
        m_waitingReloads.append(reload);
    } else {
        m_reload = reload;
        readForReload(reload);
    }
    return reloaded;
}

void PlainTextTaskManager::endReload(const std::shared_ptr<Reload>& reload, const WorkItemList& tasks,
                                     std::exception_ptr failure) {
    if (failure) reload->promise.setException(failure);
    else reload->promise.addResult(tasks);
    reload->promise.finish();
    m_reload.reset();
    if (m_waitingReloads.isEmpty()) return;
    m_reload = m_waitingReloads.takeFirst();
    readForReload(m_reload);
}

void PlainTextTaskManager::readAhead() {
    if (m_reload || m_readAhead) return;
    PersistenceManager& persistence = PersistenceManager::shared();
    // A database that cannot be used is left to the load, which tries it again.
    const std::optional<PersistenceManager::OpenProblem> problem = persistence.openProblem();
    if (problem && problem->kind == PersistenceManager::OpenProblem::Kind::unusable) return;
    debug(QStringLiteral("Reading the plain text tasks ahead of the load"));
    ReadAhead ahead;
    ahead.sinceRead.start();
    ahead.changesAtRead = m_storedChanges;
    ahead.stamp = std::make_shared<DatabaseStamp>();
    ahead.reads = startTableReads(ahead.stamp);
    ahead.built = buildAhead(ahead.reads);
    m_readAhead = std::move(ahead);
}

namespace {

// Waits on a thread of the long work pool for work of another thread,
// lending the thread's place in the pool meanwhile (a pool of one thread, on
// one processor, would otherwise stand still). A failure is told by the read.
template <typename T>
void awaitLendingPlace(const QFuture<T>& read) {
    if (read.isFinished()) return;
    QThreadPool* pool = longWorkPool();
    pool->releaseThread();
    try {
        QFuture<T>(read).waitForFinished();
    } catch (...) {
    }
    pool->reserveThread();
}

}  // namespace

PlainTextTaskManager::BuildingAhead PlainTextTaskManager::buildAhead(const TableReads& reads) {
    // Built while the window is made and drawn, as a reload would build them:
    // no previous tasks, each place's records with it. A read that failed is
    // left to the reload, which tells it.
    auto promise = std::make_shared<QPromise<std::shared_ptr<BuiltAhead>>>();
    promise->start();
    BuildingAhead building = promise->future();
    // One worker takes both reads as they come in, attaching nothing to them
    // (their threads may be finishing them meanwhile): the places are indexed
    // as soon as they are in, while the rows are often still read. Not on the
    // global pool, whose threads the loading screen's paints wait for.
    longWorkPool()->start([promise, positions = reads.positions, rows = reads.rows]() mutable {
        auto indexedEarly = std::make_shared<StoredTables>();
        awaitLendingPlace(positions);
        indexPlacesRead(positions, *indexedEarly);
        awaitLendingPlace(rows);
        BuiltAhead built;
        // The result is a copy that shares the tables: the reload may take
        // it while the records are still put together from them here.
        const auto hand = [&promise, &built] {
            promise->addResult(std::make_shared<BuiltAhead>(built));
            promise->finish();
            promise.reset();
        };
        try {
            built.positionsFailed = takeTables(built.tables, positions, rows, indexedEarly.get());
            if (built.positionsFailed || built.tables.rows.isEmpty()) {
                hand();
                return;
            }
            promise->setProgressRange(0, int(built.tables.places.size()));
            const auto placed = [&](const TaskList& tasks) {
                built.tasks = tasks;
                hand();
            };
            const auto told = [&promise](qsizetype count) {
                if (promise) promise->setProgressValue(int(count));
            };
            load(built.tables, built.match, TaskList(), placed, told);
        } catch (...) {
            // Without a result the reload reads the tables again.
        }
        if (promise) promise->finish();
        // The tables hold projects and tags of the application's thread,
        // let go there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [built = std::move(built)] {});
    });
    return building;
}

void PlainTextTaskManager::takeBuiltAhead(const std::shared_ptr<Reload>& reload, const TableReads& reads,
                                          const BuildingAhead& building) {
    auto* watcher = new QFutureWatcher<std::shared_ptr<BuiltAhead>>(this);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [reload, watcher](int count) {
        if (watcher->progressMaximum() <= 0) return;
        reload->tell(tablesReadProgress +
                     (tasksBuiltProgress - tablesReadProgress) * double(count) / double(watcher->progressMaximum()));
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, reload, reads, watcher] {
        watcher->deleteLater();
        const BuildingAhead built = watcher->future();
        if (built.resultCount() == 0) {
            takeTablesForReload(reload, reads.positions, reads.rows);
            return;
        }
        // Taken out on this thread: the builder's may be the last to let go
        // of the result.
        BuiltAhead& made = *built.result();
        reload->tables = std::exchange(made.tables, StoredTables());
        reload->positionsFailed = made.positionsFailed;
        reload->match = std::move(made.match);
        reload->builtAhead = std::exchange(made.tasks, std::nullopt);
        checkReloadedTables(reload);
    });
    watcher->setFuture(building);
}

void PlainTextTaskManager::dropBuiltAhead(const BuildingAhead& building) {
    thenIn(building, this, [](BuildingAhead built) {
        if (built.resultCount() > 0) built.result()->tasks.reset();
    });
}

void PlainTextTaskManager::readForReload(const std::shared_ptr<Reload>& reload) {
    reload->changesAtRead = m_storedChanges;
    reload->reads += 1;
    reload->builtAhead.reset();
    std::optional<ReadAhead> ahead = std::exchange(m_readAhead, std::nullopt);
    if (!ahead || ahead->changesAtRead != m_storedChanges) {
        if (ahead) dropBuiltAhead(ahead->built);
        if (!reload->sinceRead.isValid()) reload->sinceRead.start();
        readTablesForReload(reload);
        return;
    }
    if (!reload->sinceRead.isValid()) reload->sinceRead = ahead->sinceRead;
    // The tables read ahead, and the tasks built from them meanwhile, are
    // taken when the database is where it stood when they were read: the
    // stamp to compare is taken behind that read, without holding up this
    // thread. Nothing is told meanwhile.
    PersistenceManager& persistence = PersistenceManager::shared();
    const auto stampNow = [&persistence] { return persistence.changeStamp(); };
    thenIn(persistence.dbQueue().async(stampNow), this,
           [this, reload, ahead = std::move(*ahead)](QFuture<DatabaseStamp> stamped) {
               std::optional<DatabaseStamp> now;
               try {
                   now = stamped.result();
               } catch (...) {
                   // Not known to be current: read again.
               }
               takeReadAhead(reload, ahead, now);
           });
}

void PlainTextTaskManager::takeReadAhead(const std::shared_ptr<Reload>& reload, const ReadAhead& ahead,
                                         const std::optional<DatabaseStamp>& now) {
    if (now && ahead.stamp->sameAs(*now)) {
        takeBuiltAhead(reload, ahead.reads, ahead.built);
        return;
    }
    dropBuiltAhead(ahead.built);
    reload->sinceRead.start();
    info(QStringLiteral("The board database changed after the plain text tasks were read ahead; reading them again"));
    readTablesForReload(reload);
}

void PlainTextTaskManager::readTablesForReload(const std::shared_ptr<Reload>& reload) {
    TableReads reads = startTableReads();
    reload->tell(tablesAskedProgress);
    // The tasks are built on the pool as soon as the tables are in, as they
    // are when read ahead: this thread, which paints the window, only takes
    // them.
    takeBuiltAhead(reload, reads, buildAhead(reads));
}

void PlainTextTaskManager::takeTablesForReload(const std::shared_ptr<Reload>& reload, PositionsRead positionsReading,
                                               RowsRead rowsReading) {
    // Waited for without holding up this thread: the window paints meanwhile.
    thenIn(positionsReading, this, [this, reload, rowsReading](PositionsRead positions) {
        thenIn(rowsReading, this, [this, reload, positions](RowsRead rows) {
            reload->tables = StoredTables();
            try {
                reload->positionsFailed = takeTables(reload->tables, positions, rows);
            } catch (...) {
                // A failed read says nothing about what is stored: touch nothing.
                endReload(reload, {}, std::current_exception());
                return;
            }
            checkReloadedTables(reload);
        });
    });
}

void PlainTextTaskManager::checkReloadedTables(const std::shared_ptr<Reload>& reload) {
    // A task changed, made or removed through this source while the tables
    // were read would come back as it was: they are read again.
    if (m_storedChanges != reload->changesAtRead && reload->reads < reloadReads) {
        info(QStringLiteral("Plain text tasks changed while they were read; reading them again"));
        readForReload(reload);
        return;
    }
    // The previous tasks stay cached until the new ones replace them: after
    // a failed read the board keeps showing them, and changes to them must
    // still find them here. None of them is handed back.
    const qsizetype cached = m_loadedTasks.size();
    PersistenceManager& persistence = PersistenceManager::shared();
    StoredTables& stored = reload->tables;
    const QList<PlainTextTaskRow>& rows = stored.rows;
    if (rows.isEmpty() && cached == 0) {
        debug(QStringLiteral("No plain text tasks found in database"));
        endReload(reload, {}, nullptr);
        return;
    }
    const QDateTime now = Clock::shared().now();
    info(QStringLiteral("📊 SQLite database contains %1 plain text tasks:").arg(rows.size()));
    for (qsizetype i = 0; i < std::min<qsizetype>(10, rows.size()); ++i) {
        const PlainTextTaskRow& row = rows[i];
        info(QStringLiteral("  [%1] ID: %2, Name: %3").arg(logging::argText(i), logging::argText(row.id), row.name));
        info(QStringLiteral("      Creation: %1, Modified: %2, Age: %3d")
                 .arg(localTimestamp(row.creationDate),
                      row.modificationDate ? localTimestamp(*row.modificationDate) : QStringLiteral("nil"),
                      ageDays(row.creationDate, now)));
    }

    if (reload->positionsFailed) {
        error(QStringLiteral("Could not read the task positions; keeping the board as it is"));
        endReload(reload, {}, std::make_exception_ptr(loadFailure(QStringLiteral("the task positions"))));
        return;
    }
    const QList<const PersistentTaskPosition*>& positions = stored.places;
    info(QStringLiteral("📊 Found %1 plain text positions out of %2 total positions")
             .arg(logging::argText(positions.size()), logging::argText(stored.positions.size())));

    if (rows.isEmpty() && !positions.isEmpty()) {
        warning(QStringLiteral("INCONSISTENT STATE: No tasks in SQLite database but found %1 positions").arg(positions.size()));
        warning(QStringLiteral("Cleaning up orphaned positions to prevent loops"));
        m_loadedTasks.clear();
        for (const PersistentTaskPosition* position : positions) persistence.positionService().deletePosition(position->id);
        endReload(reload, {}, nullptr);
        return;
    }
    // Which of the first places have a row: as the tasks built ahead
    // matched them, else found in one pass over the rows (a pass per place
    // reads a large table from memory again each time).
    constexpr qsizetype detailedPlaces = 10;
    const qsizetype detailed = std::min(detailedPlaces, positions.size());
    std::array<bool, detailedPlaces> hasRow{};
    if (reload->builtAhead && reload->match.rowOfPosition.size() == positions.size()) {
        for (qsizetype i = 0; i < detailed; ++i) hasRow[std::size_t(i)] = reload->match.rowOfPosition.at(i) >= 0;
    } else {
        qsizetype withRow = 0;
        for (qsizetype r = 0; r < rows.size() && withRow < detailed; ++r) {
            for (qsizetype i = 0; i < detailed; ++i) {
                if (!hasRow[std::size_t(i)] && rows.at(r).id == positions[i]->id) {
                    hasRow[std::size_t(i)] = true;
                    ++withRow;
                }
            }
        }
    }
    for (qsizetype i = 0; i < detailed; ++i) {
        const PersistentTaskPosition& position = *positions[i];
        info(QStringLiteral("  [%1] Position ID: %2, Column: %3, %4")
                 .arg(logging::argText(i), position.id, uuidText(position.columnId),
                      hasRow[std::size_t(i)] ? QStringLiteral("has SQLite data") : QStringLiteral("NO SQLite DATA FOUND")));
    }

    // The load goes on with the tables just read; each step of the build
    // that is told may draw the window, as this thread is busy meanwhile.
    // The first is told once the build has begun (its threads work on while
    // the window is drawn).
    info(QStringLiteral("🔍🔍🔍 Fetching plain text tasks from persistence 🔍🔍🔍"));
    logRowsRead(stored.rows);
    const qsizetype places = std::max<qsizetype>(1, stored.places.size());
    const auto built = [&reload, places](qsizetype count) {
        reload->tell(tablesReadProgress + (tasksBuiltProgress - tablesReadProgress) * double(count) / double(places));
    };
    TaskList result;
    try {
        result = reload->builtAhead ? *std::exchange(reload->builtAhead, std::nullopt)
                                    : load(stored, reload->match, TaskList(), {}, built);
        info(QStringLiteral("Created %1 plain text tasks from positions").arg(result.size()));
        if (!reload->match.withoutPosition.isEmpty()) appendTasksWithoutPosition(stored.rows, reload->match, result);
    } catch (...) {
        endReload(reload, {}, std::current_exception());
        return;
    }
    info(QStringLiteral("Created total of %1 plain text tasks from persistence data").arg(result.size()));
    m_loadedTasks = result;
    // The whole fetch: from the tables' read (which may have begun ahead of
    // the reload) to the tasks handed over.
    info(QStringLiteral("📊 BENCHMARK: Plain Text fetchTasks - %1 for %2 tasks")
             .arg(QString::asprintf("%.1f ms", double(reload->sinceRead.nsecsElapsed()) / 1e6),
                  logging::argText(result.size())));
    endReload(reload, handOver(result, stored), nullptr);
}

QFuture<WorkItemList> PlainTextTaskManager::fetchCompletedTasks(int /*lookbackDays*/) {
    // The analysis applies its own window; the cache is all there is.
    WorkItemList completed;
    for (const auto& task : m_loadedTasks) {
        if (task->isComplete()) completed.append(task);
    }
    return readyFuture(completed);
}

std::shared_ptr<PlainTextWorkItem> PlainTextTaskManager::cachedTask(const QString& taskID) const {
    for (const auto& task : m_loadedTasks) {
        if (task->id() == taskID) return task;
    }
    return nullptr;
}

QFuture<bool> PlainTextTaskManager::change(const QString& taskID,
                                           const std::function<void(PlainTextWorkItem&)>& apply) {
    const std::shared_ptr<PlainTextWorkItem> task = cachedTask(taskID);
    if (!task) return readyFuture(false);
    const QString name = task->name();
    const bool flagged = task->isFlagged();
    const bool complete = task->isComplete();
    const OptionalDate completion = task->completionDate();
    const OptionalDate modified = task->modificationDate();
    apply(*task);
    m_storedChanges += 1;
    const QString newName = task->name();
    const bool newFlagged = task->isFlagged();
    const bool newComplete = task->isComplete();
    const OptionalDate newCompletion = task->completionDate();
    // Written on the database's own thread: the window goes on while another
    // program holds the database, showing that a save is under way.
    BackgroundSaveIndicator::shared().startSave();
    return thenIn(PersistenceManager::shared().taskService().saveTaskLater(*task), this, [=](QFuture<bool> write) {
        BackgroundSaveIndicator::shared().endSave();
        bool saved = false;
        QString reason;
        try {
            saved = write.result();
        } catch (...) {
            reason = AppError::fromException(std::current_exception())->message();
        }
        if (saved) return true;
        // Not stored: the board must not show a change that the next load
        // would undo; a later change made meanwhile stays.
        error(QStringLiteral("Failed to store the change of plain text task %1: %2").arg(taskID, reason));
        if (task->name() == newName && newName != name) task->setName(name);
        if (task->isFlagged() == newFlagged && newFlagged != flagged) task->setIsFlagged(flagged);
        if (task->isComplete() == newComplete && newComplete != complete) task->setIsComplete(complete);
        if (task->completionDate() == newCompletion && newCompletion != completion) task->setCompletionDate(completion);
        task->setModificationDate(modified);
        // A failure, not a refusal: whoever asked tells the user why.
        throw AppError(QStringLiteral("PlainTextTaskError"), 2,
                       QStringLiteral("the board database did not store it (%1)").arg(reason));
    });
}

QFuture<bool> PlainTextTaskManager::setTaskName(const QString& taskID, const QString& name) {
    return change(taskID, [name](PlainTextWorkItem& task) {
        task.setName(name);
        task.setModificationDate(Clock::shared().now());
    });
}

QFuture<bool> PlainTextTaskManager::flagTask(const QString& taskID, bool flagged) {
    return change(taskID, [flagged](PlainTextWorkItem& task) {
        task.setIsFlagged(flagged);
        task.setModificationDate(Clock::shared().now());
    });
}

QFuture<bool> PlainTextTaskManager::markTaskComplete(const QString& taskID) {
    return change(taskID, [](PlainTextWorkItem& task) {
        task.setIsComplete(true);
        task.setCompletionDate(Clock::shared().now());
        task.setModificationDate(Clock::shared().now());
    });
}

QFuture<bool> PlainTextTaskManager::markTaskIncomplete(const QString& taskID) {
    return change(taskID, [](PlainTextWorkItem& task) {
        task.setIsComplete(false);
        task.setCompletionDate(std::nullopt);
        task.setModificationDate(Clock::shared().now());
    });
}

QFuture<QString> PlainTextTaskManager::createTask(const QString& name, const std::optional<QString>& note,
                                                  const std::optional<QDateTime>& dueDate,
                                                  const std::optional<QDateTime>& deferDate,
                                                  const std::optional<QString>& project, const QStringList& tags) {
    const QString uuid = uuidText(QUuid::createUuid());
    const QString id = QLatin1String(taskIdPrefix) + uuid;
    info(QStringLiteral("🆕 Created new task ID: ") + id + QStringLiteral(" from UUID: ") + uuid);
    info(QStringLiteral("🆕🆕🆕 CREATING NEW PLAIN TEXT TASK 🆕🆕🆕"));
    info(QStringLiteral("🆕 ID: ") + id);
    info(QStringLiteral("🆕 Name: ") + name);
    info(QStringLiteral("🆕 Tags: ") + tags.join(QStringLiteral(", ")));

    const QDateTime created = Clock::shared().now();
    const QDateTime modified = Clock::shared().now();
    ProjectPtr projectItem;
    if (project) projectItem = std::make_shared<Project>(*project, *project, std::nullopt);
    TagPtr tag;
    if (!tags.isEmpty()) tag = std::make_shared<Tag>(QStringLiteral("tag-") + tags.first().toLower(), tags.first());
    QString originalText = checkbox(false) + name;
    if (!tags.isEmpty()) {
        QStringList marked;
        for (const QString& t : tags) marked.append(QLatin1Char('#') + t);
        originalText += QLatin1Char(' ') + marked.join(QLatin1Char(' '));
    }
    auto task = std::make_shared<PlainTextWorkItem>(id, name, note, dueDate, std::nullopt, created, modified, false,
                                                    projectItem, tag, false, false, std::nullopt, deferDate,
                                                    std::nullopt, tags, originalText);

    const auto copy = genericCopy(*task);
    info(QStringLiteral("🔄 Converting to BaseWorkItem for SQLite storage: ") + id);
    info(QStringLiteral("🔄 Original task properties: hashtags=") + listText(task->hashtags()) +
         QStringLiteral(", originalText=") + task->originalText().value_or(QStringLiteral("nil")));
    info(QStringLiteral("🔄 BaseWorkItem properties: hashtags=") + listText(copy->hashtags()) +
         QStringLiteral(", originalText=") + copy->originalText().value_or(QStringLiteral("nil")));

    // The reads and the write run together on the database's own thread, so
    // the window goes on while another program holds the database; the task
    // joins the source only once it is stored.
    PersistenceManager& persistence = PersistenceManager::shared();
    BackgroundSaveIndicator::shared().startSave();
    QFuture<std::optional<TaskCreationError>> stored =
        persistence.dbQueue().async([&persistence, task, id]() -> std::optional<TaskCreationError> {
            return storeNewTask(persistence, *task, id);
        });
    return thenIn(stored, this, [this, task, id](QFuture<std::optional<TaskCreationError>> outcome) -> QString {
        BackgroundSaveIndicator::shared().endSave();
        std::optional<TaskCreationError> failure;
        try {
            failure = outcome.result();
        } catch (...) {
            failure = TaskCreationError(TaskCreationError::storeFailed,
                                        QStringLiteral("The task could not be saved in the board database."));
        }
        if (failure) throw *failure;
        m_loadedTasks.append(task);
        m_storedChanges += 1;
        info(QStringLiteral("🔔🔔🔔 SENDING NOTIFICATIONS for new task: ") + id + QStringLiteral(" 🔔🔔🔔"));
        Scheduler::shared().schedule(0, this, [id] {
            info(QStringLiteral("🔔 Posting taskAddedToBoardState notification with task ID: ") + id);
            NotificationCenter::defaultCenter().post(NotificationNames::taskAddedToBoardState, QVariant(id));
        });
        return id;
    });
}

std::optional<TaskCreationError> PlainTextTaskManager::storeNewTask(PersistenceManager& persistence,
                                                                    const PlainTextWorkItem& task, const QString& id) {
    const auto columnsRead = persistence.loadBoardConfiguration();
    const auto lanesRead = persistence.loadSwimLaneConfiguration();
    if (columnsRead.failed() || lanesRead.failed()) {
        error(QStringLiteral("❌ Could not read the board configuration"));
        return TaskCreationError(TaskCreationError::storeUnreadable,
                                 QStringLiteral("The board's columns could not be read, so the task was not created."));
    }
    const QList<Column> columns = columnsRead.value().value_or(QList<Column>());
    info(QStringLiteral("📌 Board has %1 columns").arg(columns.size()));
    for (qsizetype i = 0; i < std::min<qsizetype>(5, columns.size()); ++i) {
        info(QStringLiteral("  [%1] Column: %2, ID: %3, Type: %4")
                 .arg(logging::argText(i), columns[i].name, uuidText(columns[i].id),
                      logging::argText(caseName(columns[i].type))));
    }
    const Column* column = targetColumn(columns);
    if (!column) {
        error(QStringLiteral("❌ No columns found in board configuration"));
        return TaskCreationError(TaskCreationError::noColumns,
                                 QStringLiteral("The board has no columns, so the task was not created."));
    }
    info((column->type != ColumnType::completed ? QStringLiteral("📌 Using non-completed column: ")
                                                : QStringLiteral("📌 Using first column: ")) +
         column->name + QStringLiteral(", ID: ") + uuidText(column->id));
    const QList<SwimLane> lanes = lanesRead.value().value_or(QList<SwimLane>());
    info(QStringLiteral("📌 Board has %1 swimlanes").arg(lanes.size()));
    const SwimLane lane = targetLane(lanes);
    info(QStringLiteral("📌 Using swimlane: ") + lane.name + QStringLiteral(", ID: ") + uuidText(lane.id));

    const auto cellSize = persistence.positionService().countPositions(column->id, lane.id);
    if (cellSize.failed()) {
        error(QStringLiteral("❌ Could not read the target cell"));
        return TaskCreationError(TaskCreationError::storeUnreadable,
                                 QStringLiteral("The board could not be read, so the task was not created."));
    }
    const qint64 index = cellSize.value();
    info(QStringLiteral("📌 Adding task at position %1 in column %2").arg(logging::argText(index), uuidText(column->id)));

    // The new row carries the stable ids so the cell counts it at once: a
    // second task created right after goes behind it, not onto it.
    const bool saved = persistence.taskService().saveTaskWithPosition(
        task, column->id, index, lane.id, persistence.positionService().stableColumnId(column->id),
        persistence.positionService().stableSwimLaneId(lane.id));
    if (!saved) {
        error(QStringLiteral("❌ Failed to save task and position in single transaction: ") + id);
        return TaskCreationError(TaskCreationError::storeFailed,
                                 QStringLiteral("The task could not be saved in the board database."));
    }
    info(QStringLiteral("📝 Task and position successfully saved in single transaction: ") + id);
    info(QStringLiteral("Added new plain text task %1 to column %2 at position %3").arg(logging::argText(id),
                                                                                        uuidText(column->id),
                                                                                        logging::argText(index)));
    return std::nullopt;
}

bool PlainTextTaskManager::addTask(const std::shared_ptr<PlainTextWorkItem>& task) {
    if (!task || !PersistenceManager::shared().taskService().saveTask(*task)) return false;
    const QString id = task->id();
    m_loadedTasks.removeIf([&id](const std::shared_ptr<PlainTextWorkItem>& cached) { return cached->id() == id; });
    m_loadedTasks.append(task);
    m_storedChanges += 1;
    return true;
}

bool PlainTextTaskManager::removeAllPlainTextTasks() {
    info(QStringLiteral("🧹 Removing all plain text tasks from the system"));
    const qsizetype cached = m_loadedTasks.size();
    m_loadedTasks.clear();
    m_storedChanges += 1;
    PersistenceManager& persistence = PersistenceManager::shared();
    bool complete = true;

    const auto rows = persistence.taskService().loadAllTasks();
    if (rows.failed()) complete = false;
    QSet<QString> kept;
    for (const auto& row : rows.value()) {
        if (!persistence.taskService().deleteTask(row->id())) {
            complete = false;
            kept.insert(row->id());
        }
    }
    // The places go too, or they would come back as imported tasks; a task
    // whose row stayed (or an unreadable task table) keeps its place.
    if (!rows.failed()) {
        const auto positions = persistence.positionService().loadAllPositions();
        if (positions.failed()) complete = false;
        for (const PersistentTaskPosition& position : positions.value()) {
            if (!position.id.startsWith(QLatin1String(taskIdPrefix)) || kept.contains(position.id)) continue;
            if (!persistence.positionService().deletePosition(position.id)) complete = false;
        }
    }
    if (complete) {
        info(QStringLiteral("✅ Successfully removed %1 plain text tasks").arg(cached));
    } else {
        error(QStringLiteral("Failed to remove some plain text tasks from the board database"));
    }
    return complete;
}

bool PlainTextTaskManager::removePlainTextTasks(const QStringList& taskIDs) {
    info(QStringLiteral("🧹 Removing %1 specific plain text tasks").arg(taskIDs.size()));
    m_storedChanges += 1;
    PersistenceManager& persistence = PersistenceManager::shared();
    // What is stored, so a delete that finds nothing is told from one that fails.
    const auto rows = persistence.taskService().loadAllTasks();
    const auto positions = persistence.positionService().loadAllPositions();
    bool complete = rows.ok() && positions.ok();
    QSet<QString> storedRows;
    for (const auto& row : rows.value()) storedRows.insert(row->id());
    QSet<QString> storedPositions;
    for (const PersistentTaskPosition& position : positions.value()) storedPositions.insert(position.id);

    for (const QString& id : taskIDs) {
        m_loadedTasks.removeIf([&id](const std::shared_ptr<PlainTextWorkItem>& task) { return task->id() == id; });
        if (!persistence.positionService().deletePosition(id) && storedPositions.contains(id)) complete = false;
        storedPositions.remove(id);
        if (!persistence.taskService().deleteTask(id) && storedRows.contains(id)) complete = false;
        storedRows.remove(id);
    }
    if (complete) info(QStringLiteral("✅ Removed specified plain text tasks"));
    else error(QStringLiteral("Failed to remove some plain text tasks from the board database"));
    return complete;
}
