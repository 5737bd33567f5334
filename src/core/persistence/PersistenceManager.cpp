#include "core/persistence/PersistenceManager.h"

#include "core/persistence/BlockService.h"
#include "core/persistence/ConfigService.h"
#include "core/persistence/DatabaseSchema.h"
#include "core/persistence/PersistenceQueue.h"
#include "core/persistence/PositionService.h"
#include "core/persistence/PriorityService.h"
#include "core/persistence/TaskService.h"
#include "core/persistence/UnsavedPlacesFile.h"
#include "core/persistence/MigrationManager.h"
#include "core/persistence/ReferenceDate.h"
#include "core/model/UuidText.h"
#include "core/services/Preferences.h"
#include "platform/AppPaths.h"
#include "core/services/AppConfig.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::unique_ptr<PersistenceManager>& sharedManagerSlot() {
    static std::unique_ptr<PersistenceManager> instance;
    return instance;
}

QMutex& sharedManagerMutex() {
    static QMutex mutex;
    return mutex;
}

bool runsUnderTests() { return AppConfig::shared().currentEnvironment() == AppEnvironment::testing; }

// Whether a PRAGMA's first answer is the text `expected`, in any case.
bool pragmaAnswers(sqlite3* db, const char* pragma, const char* expected) {
    sqlite3_stmt* statement = nullptr;
    bool same = false;
    if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        same = answer && qstricmp(answer, expected) == 0;
    }
    sqlite3_finalize(statement);
    return same;
}

// What the user is told when the disk has no room for the board.
QString diskFullReason() { return QStringLiteral("The disk it is on is full: make room there, then Retry."); }

}  // namespace

PersistenceManager::PersistenceManager(const QString& databasePath) {
    m_appConfigKey = runsUnderTests() ? Preferences::devAppConfiguration.name() : Preferences::appConfiguration.name();
    m_executor = std::make_unique<DatabaseExecutor>(QStringLiteral("net.maelbrook.apps.brevant.database"));
    m_reader = std::make_unique<DatabaseExecutor>(QStringLiteral("net.maelbrook.apps.brevant.database.reader"));
    m_databasePath = databasePath.isEmpty()
                         ? ensureAppDirectoryExists() + QLatin1Char('/') +
                               (runsUnderTests() ? QStringLiteral("devTaskPositions.sqlite")
                                                       : QStringLiteral("taskPositions.sqlite"))
                         : databasePath;
    m_positionService = std::make_unique<PositionService>(this);
    m_taskService = std::make_unique<TaskService>(this, m_positionService.get());
    m_priorityService = std::make_unique<PriorityService>(this);
    m_configService = std::make_unique<ConfigService>(this);
    m_blockService = std::make_unique<BlockService>(this);

    m_migrationManager = std::make_unique<MigrationManager>(this);
    // Nothing else uses the connection yet; the whole run holds the executor
    // so every step sees the database as the previous one left it. Nobody
    // waits for it here: work queued later runs after it.
    m_opening = m_executor->async([this] { openAndMigrate(); });
}

void PersistenceManager::waitUntilOpen() const {
    // On the executor the opening has run already (or is the caller).
    if (!m_executor->isCurrentThread()) m_opening.waitForFinished();
}

bool PersistenceManager::existedBeforeOpen() const {
    waitUntilOpen();
    return m_existedBeforeOpen;
}

int PersistenceManager::waitWhileOpening(void* manager, int attempt) {
    auto* self = static_cast<PersistenceManager*>(manager);
    if (self->m_stopWaiting.load()) return 0;
    // A brief lock passes unseen; a longer one is told.
    constexpr int pauseMs = 20;
    if (attempt * pauseMs >= 300 && !self->m_waitingForLock.exchange(true))
        warning(QStringLiteral("The board database is in use by another program; waiting for it: ") +
                self->m_databasePath);
    sqlite3_sleep(pauseMs);
    return 1;
}

int PersistenceManager::waitWhileWriting(void* manager, int attempt) {
    auto* self = static_cast<PersistenceManager*>(manager);
    if (self->m_stopWaiting.load()) return 0;
    // SQLite's own pauses (those of sqlite3_busy_timeout): a brief lock costs
    // no more than it did.
    static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int steps = int(std::size(pauses));
    int waited = 0;
    for (int i = 0; i < std::min(attempt, steps); ++i) waited += pauses[i];
    if (attempt > steps) waited += (attempt - steps) * pauses[steps - 1];
    int pause = attempt < steps ? pauses[attempt] : pauses[steps - 1];
    const int timeout = self->m_busyTimeoutMs.load();
    pause = std::min(pause, timeout - waited);
    if (pause <= 0) return 0;
    // A longer wait can be told (the quit's window says what it waits for).
    if (waited >= 300) self->m_waitingForLock.store(true);
    sqlite3_sleep(pause);
    return 1;
}

void PersistenceManager::openAndMigrate() {
    m_diskFullMet = false;
    m_openingNow = true;
    std::optional<OpenProblem> problem = setupDatabase();
    // A file that cannot be used, or only read, is left exactly as it is.
    if (m_db && !problem) m_migrationManager->runMigrations();
    // Places a quit could not write go in before any card is placed.
    if (m_db && !problem && !m_diskFullMet) applyUnsavedPlaces();
    // Without room for its tables the board cannot even be read: it is told
    // as a full disk, and opened again (Retry) once there is room.
    if (m_db && !problem && m_diskFullMet) {
        finalizeCachedStatements();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        // An empty file this start made is no board: the next start still meets a new one.
        if (!m_existedBeforeOpen && QFileInfo(m_databasePath).size() == 0) QFile::remove(m_databasePath);
        removeSideFilesMadeSince(m_sideFilesMissingAtOpen);
        problem = failedOpening({OpenProblem::Kind::unusable, diskFullReason(), QString::fromUtf8(sqlite3_errstr(SQLITE_FULL))});
    }
    // Told once the opening is over: while opening again, the outcome of the
    // last opening holds.
    setOpenProblem(std::move(problem));
    // From now on a statement waits a few seconds for a lock, then fails.
    m_busyTimeoutMs.store(busyTimeoutForNewConnections().load());
    if (m_db) sqlite3_busy_handler(m_db, &PersistenceManager::waitWhileWriting, this);
    m_openingNow = false;
    if (m_waitingForLock.exchange(false)) info(QStringLiteral("The board database is free again"));
}

QString PersistenceManager::unsavedPlacesPath() const { return UnsavedPlacesFile(m_databasePath).path(); }

void PersistenceManager::applyUnsavedPlaces() {
    const UnsavedPlacesFile file(m_databasePath);
    if (!file.exists()) return;
    UnsavedPlacesFile::Unreadable unreadable;
    const std::optional<UnsavedPlacesFile::Contents> contents = file.read(&unreadable);
    if (!contents) {
        // Not applied in part, nor read again at every start: put aside for a person to look at.
        setUnsavedPlacesAside(file, unreadable.problem, unreadable.named);
        return;
    }
    // Without the board's columns and lanes a place cannot be told right
    // from wrong: the file waits for a start that can read them.
    const auto columns = loadBoardConfiguration();
    const auto lanes = loadSwimLaneConfiguration();
    if (columns.failed() || lanes.failed()) {
        error(QStringLiteral("The task positions kept at the last quit wait for the next start: the board "
                             "configuration could not be read"));
        return;
    }
    QList<TaskPositionUpdate> places;
    int tasksGone = 0;
    for (const UnsavedPlacesFile::Kept& k : contents->places) {
        // A place stored after it was kept is the newer one.
        const auto stored = loadTaskPosition(k.place.taskId);
        // A plain-text task another program deleted since has no card to
        // place: its place alone would bring back a card the user never made.
        const bool plainText = k.place.taskId.startsWith(QLatin1String(DatabaseSchema::plainTextPrefix));
        const DbResult<QList<int>> task =
            plainText ? query<int>(QStringLiteral("SELECT 1 FROM plainTextTasks WHERE id = ?"), {k.place.taskId},
                                   [](sqlite3_stmt*) { return std::optional<int>(1); })
                      : DbResult<QList<int>>(QList<int>{1});
        if (stored.failed() || task.failed()) {
            error(QStringLiteral("The task positions kept at the last quit wait for the next start: the stored ones "
                                 "could not be read"));
            return;
        }
        if (task.value().isEmpty()) {
            ++tasksGone;
            continue;
        }
        if (stored.value() && ReferenceDate::secondsSinceReference(stored.value()->lastUpdated) > k.keptAt) continue;
        places.append(k.place);
    }
    places = PersistenceQueue::withoutRemovedCells(*this, places);
    if (!places.isEmpty() && !batchSaveTaskPositions(places)) {
        error(QStringLiteral("The %1 task positions kept at the last quit could not be saved; they wait for the next "
                             "start in %2")
                  .arg(places.size())
                  .arg(file.path()));
        return;
    }
    info(QStringLiteral("Saved %1 task positions kept at the last quit in %2 (left out: %3 newer or of a column or "
                        "lane that is gone, %4 of a task that is gone)")
             .arg(places.size())
             .arg(file.path())
             .arg(contents->places.size() - tasksGone - places.size())
             .arg(tasksGone));
    if (contents->leftOut > 0) {
        setUnsavedPlacesAside(file,
                              contents->leftOut == 1 ? QStringLiteral("holds a place that does not read whole")
                                                     : QStringLiteral("holds %1 places that do not read whole")
                                                           .arg(contents->leftOut),
                              contents->leftOut);
        return;
    }
    if (!file.remove()) warning(QStringLiteral("Could not remove ") + file.path());
}

void PersistenceManager::setUnsavedPlacesAside(const UnsavedPlacesFile& file, const QString& problem, int lost) {
    const std::optional<QString> aside = file.setAside();
    const QString path = QDir::toNativeSeparators(file.path());
    error(QStringLiteral("The task positions kept at the last quit in %1 could not be restored: the file %2; %3")
              .arg(path, problem,
                   aside ? QStringLiteral("moved to ") + *aside : QStringLiteral("it could not be moved aside")));
    const QString what = lost <= 0  ? QStringLiteral("where cards were moved")
                         : lost == 1 ? QStringLiteral("where 1 card was moved")
                                     : QStringLiteral("where %1 cards were moved").arg(lost);
    const QString kept = aside ? QStringLiteral("It is kept as %1").arg(QDir::toNativeSeparators(*aside))
                               : QStringLiteral("It could not be moved aside and is left as it is");
    QMutexLocker lock(&m_stateMutex);
    m_unsavedPlacesNotice =
        QStringLiteral("Brevant could not restore %1 before it last quit: the file %2 that kept them %3. %4, and "
                       "those cards are where they were last saved.")
            .arg(what, path, problem, kept);
}

QString PersistenceManager::takeUnsavedPlacesNotice() {
    waitUntilOpen();
    QMutexLocker lock(&m_stateMutex);
    return std::exchange(m_unsavedPlacesNotice, QString());
}

PersistenceManager::KeptPlaces PersistenceManager::keepUnwrittenPlaces() {
    const QHash<QString, TaskPositionUpdate> unwritten = PersistenceQueue::unwrittenPlaces(*this);
    if (unwritten.isEmpty()) return {};
    // The user was told that nothing is saved to a database that cannot be
    // written, or while the stored places are held back.
    if (openProblem() || storedPlacesHeld()) return {};
    const UnsavedPlacesFile file(m_databasePath);
    QList<UnsavedPlacesFile::Kept> kept;
    // Places an earlier quit kept and no start has written yet stay, each
    // with its own time; this run's places of the same cards are newer.
    if (file.exists()) {
        if (std::optional<UnsavedPlacesFile::Contents> earlier = file.read()) kept = earlier->places;
    }
    const double now = nowRef();
    for (const TaskPositionUpdate& place : unwritten) {
        kept.removeIf([&](const UnsavedPlacesFile::Kept& k) { return k.place.taskId == place.taskId; });
        kept.append({place, now});
    }
    QString why;
    if (!file.write(kept, &why)) {
        error(QStringLiteral("%1 task positions could not be saved, nor kept in %2: %3")
                  .arg(unwritten.size())
                  .arg(file.path(), why));
        return {int(unwritten.size()), why};
    }
    warning(QStringLiteral("Kept %1 task positions that could not be saved in %2; they are saved at the next start")
                .arg(unwritten.size())
                .arg(file.path()));
    return {int(unwritten.size()), {}};
}

QFuture<PersistenceManager::KeptPlaces> PersistenceManager::keepUnwrittenPlacesNow() {
    if (m_executor->isShutDown()) return QtFuture::makeReadyFuture(KeptPlaces{});
    // Behind the batches already queued, which give up on a held lock at once.
    return m_executor->async([this] { return m_db ? keepUnwrittenPlaces() : KeptPlaces{}; });
}

std::optional<PersistenceManager::OpenProblem> PersistenceManager::openProblem() const {
    waitUntilOpen();
    QMutexLocker lock(&m_stateMutex);
    return m_openProblem;
}

PersistenceManager::OpenProblem PersistenceManager::failedOpening(OpenProblem problem) {
    error(QStringLiteral("Failed to open database at ") + m_databasePath + QStringLiteral(": ") + problem.reason +
          (problem.detail.isEmpty() ? QString() : QStringLiteral(" (") + problem.detail + QLatin1Char(')')));
    return problem;
}

void PersistenceManager::setOpenProblem(std::optional<OpenProblem> problem) {
    QMutexLocker lock(&m_stateMutex);
    m_openProblem = std::move(problem);
}

QFuture<bool> PersistenceManager::reopen() {
    return m_executor->async([this] {
        const std::optional<OpenProblem> problem = openProblem();
        if (m_db && (!problem || problem->kind == OpenProblem::Kind::readOnly)) return true;
        info(QStringLiteral("Opening the board database again: ") + m_databasePath);
        finalizeCachedStatements();
        if (m_db) sqlite3_close_v2(m_db);
        m_db = nullptr;
        openAndMigrate();
        if (!m_db) return false;
        // The second connection follows the first: it opens afresh on its next
        // read. Not waited for: a read beside the executor may be waiting on it.
        if (!m_reader->isShutDown()) {
            m_reader->async([this] {
                if (m_readDb) sqlite3_close_v2(m_readDb);
                m_readDb = nullptr;
                m_readerState = ReaderState::unopened;
            });
        }
        return true;
    });
}

std::optional<QString> PersistenceManager::unsavedChangesNoticeOnce() {
    const std::optional<OpenProblem> problem = openProblem();
    if (!problem || m_unsavedNoticeGiven.exchange(true)) return std::nullopt;
    const QString state = problem->kind == OpenProblem::Kind::readOnly ? QStringLiteral("can only be read")
                                                                       : QStringLiteral("could not be opened");
    return QStringLiteral("Changes to the board cannot be saved: the board database %1 %2. %3")
        .arg(m_databasePath, state, problem->reason);
}

PersistenceManager::~PersistenceManager() {
    if (m_quitConnection) QObject::disconnect(m_quitConnection);
    // An opening still waiting for another program's lock gives up.
    stopWaitingForLock();
    PersistenceQueue::waitForAllQueues(this);
    cleanup();
    m_executor->shutdown();
    m_reader->shutdown();
    PersistenceQueue::managerDestroyed(this);
}

PersistenceManager& PersistenceManager::shared() {
    QMutexLocker lock(&sharedManagerMutex());
    auto& slot = sharedManagerSlot();
    if (!slot) {
        slot = std::make_unique<PersistenceManager>();
        if (auto* app = QCoreApplication::instance()) {
            PersistenceManager* manager = slot.get();
            manager->m_quitConnection =
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, [manager] { manager->closeAtQuit(); });
        }
    }
    return *slot;
}

PersistenceManager* PersistenceManager::existingShared() {
    QMutexLocker lock(&sharedManagerMutex());
    return sharedManagerSlot().get();
}

void PersistenceManager::setShared(std::unique_ptr<PersistenceManager> manager) {
    std::unique_ptr<PersistenceManager> previous;
    {
        QMutexLocker lock(&sharedManagerMutex());
        previous = std::exchange(sharedManagerSlot(), std::move(manager));
    }
    // Closed outside the lock: closing waits for pending writes.
}

void PersistenceManager::resetShared() { setShared(nullptr); }

QString PersistenceManager::ensureAppDirectoryExists() {
    const QString dir = AppPaths::dataHome() + QStringLiteral("/Brevant");
    if (!QFileInfo::exists(dir)) {
        if (QDir().mkpath(dir))
            info(QStringLiteral("Created app directory at: ") + dir);
        else
            error(QStringLiteral("Failed to create app directory: could not create ") + dir);
    }
    return dir;
}

namespace {

QString sqliteMessage(sqlite3* db, int rc) {
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// Whether this process may do it, by its effective rights (as SQLite will).
bool allowed(const QByteArray& path, int mode) { return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0; }

bool folderIsWritable(const QString& file) { return allowed(QFile::encodeName(QFileInfo(file).absolutePath()), W_OK); }

// Whether the disk holding the folder has no room left for this process: no
// free block, or no free file entry where it counts them.
bool noRoomIn(const QString& folder) {
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) return false;
    return disk.f_bavail == 0 || (disk.f_files > 0 && disk.f_favail == 0);
}

// The files SQLite keeps beside a database in WAL mode.
const char* const sideFileSuffixes[] = {"-wal", "-shm"};

}  // namespace

QStringList PersistenceManager::missingSideFiles() const {
    QStringList missing;
    for (const char* suffix : sideFileSuffixes) {
        const QString side = m_databasePath + QLatin1String(suffix);
        if (!QFileInfo::exists(side)) missing.append(side);
    }
    return missing;
}

void PersistenceManager::removeSideFilesMadeSince(const QStringList& missingBefore) {
    // Made by a connection that only read: the journal holds nothing.
    for (const QString& side : missingBefore) {
        const QFileInfo made(side);
        if (made.exists() && (side.endsWith(QLatin1String("-shm")) || made.size() == 0)) QFile::remove(side);
    }
}

namespace {

// When the database file is shorter than its header says it is, in words.
std::optional<QString> cutShort(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return std::nullopt;
    const auto be = [&](int at, int bytes) {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | quint8(header.at(at + i));
        return value;
    };
    const quint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const quint64 pages = be(28, 4);
    // The page count is only valid when written by a version that keeps it.
    if (pages == 0 || be(24, 4) != be(92, 4)) return std::nullopt;
    const quint64 expected = pages * pageSize;
    const quint64 size = quint64(file.size());
    if (size >= expected) return std::nullopt;
    return QStringLiteral("the file holds %1 of the %2 bytes its header gives").arg(size).arg(expected);
}

// Whether every page of the database reads as a sound part of it, in one
// consistent view (a read transaction sees the file and its write-ahead log
// as one commit left them, whatever a checkpoint writes meanwhile).
bool pagesReadWhole(sqlite3* db) { return pragmaAnswers(db, "PRAGMA quick_check(1)", "ok"); }

// The sorts of a large read (the stored places come ordered by cell) stay in
// memory: spilled to temporary files, they wrote and read back the table
// they sort at every start of a large board.
void sortInMemory(sqlite3* db) { sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr); }

// What shows that a later version wrote the database: a schema version or a
// recorded migration this build does not know, in words; none otherwise.
std::optional<QString> newerVersionSign(sqlite3* db) {
    std::optional<QString> sign;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) > DatabaseSchema::userVersion)
        sign = QStringLiteral("its schema version is %1").arg(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    if (sign) return sign;
    // A database without the table is older than the migrations, not newer.
    statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT migration_name FROM schema_migrations", -1, &statement, nullptr) == SQLITE_OK) {
        const QStringList known = MigrationManager::migrationNames();
        while (!sign && sqlite3_step(statement) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            if (!known.contains(name)) sign = QStringLiteral("it records the migration \"%1\"").arg(name);
        }
    }
    sqlite3_finalize(statement);
    return sign;
}

}  // namespace

std::optional<PersistenceManager::OpenProblem> PersistenceManager::probeExistingFile() const {
    using Kind = OpenProblem::Kind;
    const QFileInfo file(m_databasePath);
    if (file.isDir()) return OpenProblem{Kind::unusable, QStringLiteral("It is a folder, not a database file."), {}};
    if (!file.isFile()) return OpenProblem{Kind::unusable, QStringLiteral("It is not a regular file."), {}};
    const QByteArray path = QFile::encodeName(m_databasePath);
    if (!allowed(path, R_OK)) {
        // Taken at once: finding the owner's name may change errno.
        const int refusal = errno;
        return OpenProblem{Kind::unusable,
                           QStringLiteral("Brevant is not allowed to read it (it belongs to %1).").arg(file.owner()),
                           refusal ? QString::fromLocal8Bit(strerror(refusal)) : QString()};
    }
    // Read through a connection that cannot write, so that a damaged file
    // stays byte for byte as it is.
    sqlite3* probe = nullptr;
    int rc = sqlite3_open_v2(path.constData(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(probe, &PersistenceManager::waitWhileOpening, const_cast<PersistenceManager*>(this));
        sqlite3_stmt* check = nullptr;
        // Reading the schema finds a file that is not a database or whose
        // beginning is damaged; damage inside one table is met when that
        // table is read, and never leads to a write.
        rc = sqlite3_prepare_v2(probe, "SELECT count(*) FROM sqlite_master", -1, &check, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(check);
            if (rc == SQLITE_ROW) rc = SQLITE_OK;
        }
        sqlite3_finalize(check);
    }
    if (rc == SQLITE_OK) {
        // A file cut short (a copy that stopped, a full disk) may still read
        // its schema; its header tells how long it should be. The file alone
        // misleads while another connection's checkpoint writes it (the first
        // page, with the new length, comes before the pages that make the file
        // that long), so only the pages as SQLite reads them, from the file or
        // from its write-ahead log, tell damage.
        std::optional<QString> cut = cutShort(m_databasePath);
        if (cut && pagesReadWhole(probe)) {
            info(QStringLiteral("The board database is shorter than its header gives while another connection writes "
                                "it; every page reads whole: ") +
                 m_databasePath);
            cut.reset();
        }
        const std::optional<QString> newer = cut ? std::nullopt : newerVersionSign(probe);
        sqlite3_close_v2(probe);
        if (cut) return OpenProblem{Kind::unusable, QStringLiteral("It is damaged."), *cut};
        // Migrating it, or writing rows this build knows only in part, could
        // undo what the later version stored: the board is only read.
        if (newer) {
            return OpenProblem{Kind::readOnly,
                               QStringLiteral("It was made by a newer version of Brevant. Use that version to change "
                                              "the board, or quit Brevant and move the file elsewhere to start afresh."),
                               *newer};
        }
        return std::nullopt;
    }
    const QString detail = sqliteMessage(probe, rc);
    const int primary = rc & 0xff;
    sqlite3_close_v2(probe);
    if (primary == SQLITE_CORRUPT) return OpenProblem{Kind::unusable, QStringLiteral("It is damaged."), detail};
    if (primary == SQLITE_NOTADB)
        return OpenProblem{Kind::unusable, QStringLiteral("It is not a board database, or its beginning is damaged."),
                           detail};
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return OpenProblem{Kind::unusable, QStringLiteral("Another program is using it."), detail};
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) && !folderIsWritable(m_databasePath)) {
        return OpenProblem{Kind::unusable,
                           QStringLiteral("The folder it is in is read-only, and the database needs to keep its "
                                          "journal files there."),
                           detail};
    }
    return OpenProblem{Kind::unusable, QStringLiteral("It could not be opened."), detail};
}

std::optional<PersistenceManager::OpenProblem> PersistenceManager::setupDatabase() {
    using Kind = OpenProblem::Kind;
    // A new connection counts its changes afresh: a read of the old one is
    // not compared with its stamps.
    if (m_positionService) m_positionService->forgetWholeRead();
    const QString folder = QFileInfo(m_databasePath).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (QDir().mkpath(folder))
            info(QStringLiteral("Created directory at: ") + folder);
        else
            error(QStringLiteral("Failed to create directory: could not create ") + folder);
    }
    const QByteArray path = QFile::encodeName(m_databasePath);
    const QFileInfo file(m_databasePath);
    const bool exists = file.exists() || file.isSymLink();
    if (!m_openedOnce) m_existedBeforeOpen = exists;
    m_openedOnce = true;
    // A file that is only read is left as it was found, the files SQLite
    // makes beside it included.
    m_sideFilesMissingAtOpen = missingSideFiles();
    std::optional<OpenProblem> problem = exists ? probeExistingFile() : std::nullopt;
    if (problem && problem->kind == Kind::unusable) {
        // Not opened at all: every statement then fails, and nothing reaches the file.
        removeSideFilesMadeSince(m_sideFilesMissingAtOpen);
        return failedOpening(std::move(*problem));
    }
    // A file or folder that can only be read, and a file a newer version
    // made, keep the board readable and the file untouched.
    std::optional<OpenProblem> readOnly = std::move(problem);
    if (!readOnly && exists && !allowed(path, W_OK))
        readOnly = OpenProblem{Kind::readOnly, QStringLiteral("The file is read-only."), {}};
    else if (!readOnly && exists && !folderIsWritable(m_databasePath))
        readOnly = OpenProblem{Kind::readOnly, QStringLiteral("The folder it is in is read-only."), {}};
    // The connection is used on the executor's thread only, so SQLite need
    // not lock it around every call (a read of many rows makes several calls
    // per row).
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString detail = sqliteMessage(m_db, rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        QString reason = QStringLiteral("It could not be opened.");
        // SQLite tells only that it could not open the file it was to make.
        if (!exists && noRoomIn(folder))
            reason = diskFullReason();
        else if (!QFileInfo(folder).isDir())
            reason = QStringLiteral("The folder it belongs in could not be made.");
        else if (!folderIsWritable(m_databasePath))
            reason = QStringLiteral("The folder it is in is read-only, so it cannot be made.");
        return failedOpening(OpenProblem{Kind::unusable, reason, detail});
    }
    // While opening, another program's lock is waited out however long it lasts.
    sqlite3_busy_handler(m_db, &PersistenceManager::waitWhileOpening, this);
    sortInMemory(m_db);
    if (!readOnly && sqlite3_db_readonly(m_db, "main") == 1)
        readOnly = OpenProblem{Kind::readOnly, QStringLiteral("It can only be read."), {}};
    if (readOnly) {
        warning(QStringLiteral("Database opened read-only at ") + m_databasePath + QStringLiteral(": ") +
                readOnly->reason +
                (readOnly->detail.isEmpty() ? QString() : QStringLiteral(" (") + readOnly->detail + QLatin1Char(')')));
        return readOnly;
    }
    executeSQLWithRowCount(QStringLiteral("PRAGMA journal_mode=WAL"));
    info(QStringLiteral("Database opened at ") + m_databasePath);
    return std::nullopt;
}

bool PersistenceManager::canShareReads() const {
    // Writes of an open transaction are not visible to another connection.
    if (!m_db || sqlite3_get_autocommit(m_db) == 0) return false;
    // Only in WAL mode does a second connection read without blocking this
    // one's writes or waiting for them.
    return pragmaAnswers(m_db, "PRAGMA journal_mode", "wal");
}

sqlite3_stmt* PersistenceManager::prepareOnReader(const QString& sql) {
    if (m_readerState == ReaderState::unopened) {
        const QByteArray path = QFile::encodeName(m_databasePath);
        const int rc = sqlite3_open_v2(path.constData(), &m_readDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(m_readDb, busyTimeoutForNewConnections().load());
            sortInMemory(m_readDb);
            m_readerState = ReaderState::open;
        } else {
            // The executor's connection does every read from now on.
            sqlite3_close_v2(m_readDb);
            m_readDb = nullptr;
            m_readerState = ReaderState::unusable;
        }
    }
    if (m_readerState != ReaderState::open) return nullptr;
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_readDb, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

bool PersistenceManager::beginReaderSnapshot() {
    if (m_readerState != ReaderState::open) return false;
    if (sqlite3_exec(m_readDb, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* first = nullptr;
    bool taken = false;
    if (sqlite3_prepare_v2(m_readDb, "SELECT 1 FROM sqlite_schema LIMIT 1", -1, &first, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(first);
        taken = rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    sqlite3_finalize(first);
    if (!taken) sqlite3_exec(m_readDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return taken;
}

void PersistenceManager::endReaderSnapshot() {
    // A read transaction holds no changes: ending it cannot lose anything, and
    // a failed COMMIT leaves SQLite to roll it back.
    if (sqlite3_exec(m_readDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_readDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- statements

std::optional<int> PersistenceManager::executeSQLWithRowCount(const QString& sql, const QVariantList& parameters) {
    // One connection, one thread: a call from elsewhere runs on the executor.
    if (!isOnDbQueue()) return m_executor->sync([&] { return executeSQLWithRowCount(sql, parameters); });

    if (!m_db) {
        error(QStringLiteral("DB not established"));
        return std::nullopt;
    }
    sqlite3_stmt* statement = acquireStatement(sql);
    if (!statement) {
        error(QStringLiteral("Prepare failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db)) + QStringLiteral("\nSQL: ") +
              sql);
        return std::nullopt;
    }
    const auto changes = runStatement(sql, statement, parameters);
    releaseStatement(sql, statement);
    return changes;
}

std::optional<int> PersistenceManager::runStatement(const QString& sql, sqlite3_stmt* statement,
                                                    const QVariantList& parameters) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (int i = 0; i < parameters.size(); ++i) {
        if (!bind(parameters.at(i), i + 1, statement)) {
            error(QStringLiteral("Bind failed at index %1 value=%2").arg(logging::argText(i),
                                                                         logging::argText(debugValue(parameters.at(i)))));
            return std::nullopt;
        }
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        lockWaitEnded();
        const int changes = sqlite3_changes(m_db);
        sqlite3_reset(statement);
        return changes;
    }
    error(QStringLiteral("Step failed rc=%1: %2").arg(logging::argText(rc), QString::fromUtf8(sqlite3_errmsg(m_db))));
    if ((rc & 0xff) == SQLITE_FULL) m_diskFullMet = true;
    m_lastFailure.store(rc & 0xff);
    lockWaitEnded();
    sqlite3_reset(statement);
    return std::nullopt;
}

PersistenceManager::PreparedStatement::PreparedStatement(PersistenceManager* manager, QString sql)
    : m_manager(manager), m_sql(std::move(sql)) {
    // The statement cache belongs to the executor.
    m_statement = m_manager->onQueue([this] { return m_manager->m_db ? m_manager->acquireStatement(m_sql) : nullptr; });
}

PersistenceManager::PreparedStatement::~PreparedStatement() {
    if (m_statement) m_manager->onQueue([this] { m_manager->releaseStatement(m_sql, m_statement); });
}

std::optional<int> PersistenceManager::PreparedStatement::execute(const QVariantList& parameters) {
    if (!m_manager->isOnDbQueue()) return m_manager->onQueue([&] { return execute(parameters); });
    if (!m_manager->m_db) {
        error(QStringLiteral("DB not established"));
        return std::nullopt;
    }
    if (!m_statement) {
        error(QStringLiteral("Prepare failed: ") + QString::fromUtf8(sqlite3_errmsg(m_manager->m_db)) +
              QStringLiteral("\nSQL: ") + m_sql);
        return std::nullopt;
    }
    return m_manager->runStatement(m_sql, m_statement, parameters);
}

sqlite3_stmt* PersistenceManager::acquireStatement(const QString& sql) {
    if (sqlite3_stmt* cached = m_statementCache.take(sql)) return cached;
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

void PersistenceManager::releaseStatement(const QString& sql, sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    constexpr qsizetype cacheLimit = 64;
    if (!m_db || m_statementCache.contains(sql) || m_statementCache.size() >= cacheLimit) {
        sqlite3_finalize(statement);
        return;
    }
    m_statementCache.insert(sql, statement);
}

void PersistenceManager::finalizeCachedStatements() {
    for (sqlite3_stmt* statement : std::as_const(m_statementCache)) sqlite3_finalize(statement);
    m_statementCache.clear();
}

bool PersistenceManager::executeSQL(const QString& sql, const QVariantList& parameters) {
    return executeSQLWithRowCount(sql, parameters).has_value();
}

bool PersistenceManager::bind(const QVariant& value, int index, sqlite3_stmt* statement) {
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble()) == SQLITE_OK;
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0) == SQLITE_OK;
    case QMetaType::QUuid: {
        const QByteArray utf8 = uuidText(value.toUuid()).toUtf8();
        return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default:
        error(QStringLiteral("Unsupported parameter type: ") + QString::fromLatin1(value.typeName()));
        return false;
    }
}

QString PersistenceManager::debugValue(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QString: return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return value.toString();
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return QLatin1Char('"') + value.toDateTime().toUTC().toString(Qt::ISODate) + QLatin1Char('"');
    case QMetaType::QByteArray: return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    default: break;
    }
    if (!value.isValid()) return QStringLiteral("nil");
    const QString text = value.toString();
    return text.isEmpty() ? QString::fromLatin1(value.typeName()) : text;
}

void PersistenceManager::logQueryFailure(const QString& message) { error(message); }

// Immediate, so the write lock is taken (or waited for) up front: a deferred
// transaction that read first cannot wait for a writer that got in between.
bool PersistenceManager::beginTransaction() { return executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")); }

bool PersistenceManager::commitTransaction() {
    if (executeSQL(QStringLiteral("COMMIT"))) return true;
    // A commit that failed (busy, disk full) leaves the transaction open.
    rollbackTransaction();
    return false;
}

void PersistenceManager::rollbackTransaction() {
    if (!isOnDbQueue()) return m_executor->sync([this] { rollbackTransaction(); });
    if (m_db && !sqlite3_get_autocommit(m_db)) executeSQL(QStringLiteral("ROLLBACK"));
}

std::optional<QString> PersistenceManager::columnText(sqlite3_stmt* statement, int column) {
    // NULL reads as a null pointer; every other value as text, "" included.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return std::nullopt;
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

QByteArrayView PersistenceManager::columnBytes(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return {};
    return QByteArrayView(text, sqlite3_column_bytes(statement, column));
}

bool PersistenceManager::columnIsNull(sqlite3_stmt* statement, int column) {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

qsizetype PersistenceManager::countRows(sqlite3* db, const char* sql, const QStringList& binds) {
    if (!db) return 0;
    sqlite3_stmt* statement = nullptr;
    qsizetype count = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        for (int i = 0; i < binds.size(); ++i) {
            const QByteArray utf8 = binds.at(i).toUtf8();
            sqlite3_bind_text(statement, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(statement) == SQLITE_ROW)
            count = qsizetype(std::max<sqlite3_int64>(0, sqlite3_column_int64(statement, 0)));
    }
    sqlite3_finalize(statement);
    return count;
}

// ---------------------------------------------------------------- services

PositionService& PersistenceManager::positionService() { return *m_positionService; }
TaskService& PersistenceManager::taskService() { return *m_taskService; }
PriorityService& PersistenceManager::priorityService() { return *m_priorityService; }
ConfigService& PersistenceManager::configService() { return *m_configService; }
BlockService& PersistenceManager::blockService() { return *m_blockService; }

// ---------------------------------------------------------------- configuration

void PersistenceManager::saveAppConfiguration(const AppConfiguration& configuration) {
    const QByteArray bytes = configuration.toJsonBytes();
    if (bytes.isEmpty()) {
        error(QStringLiteral("Failed to encode app configuration"));
        return;
    }
    UserDefaults::standard().setData(m_appConfigKey, bytes);
    info(QStringLiteral("Saved app configuration"));
}

AppConfiguration PersistenceManager::loadAppConfiguration() const {
    if (const auto bytes = UserDefaults::standard().dataValue(m_appConfigKey)) {
        if (const auto configuration = AppConfiguration::fromJsonBytes(*bytes)) return *configuration;
    }
    info(QStringLiteral("Created default app configuration"));
    return AppConfiguration::defaultConfiguration();
}

double PersistenceManager::nowRef(const std::optional<QDateTime>& date) {
    return date ? ReferenceDate::secondsSinceReference(*date) : ReferenceDate::now();
}

std::optional<QUuid> PersistenceManager::boardIdInUse() {
    // Read quietly: during the migrations these tables may still be in an
    // older form without a board id.
    return m_executor->sync([this]() -> std::optional<QUuid> {
        if (!m_db) return std::nullopt;
        for (const char* sql : {"SELECT boardId FROM columns ORDER BY updatedAt DESC LIMIT 1",
                                "SELECT boardId FROM swimLanes ORDER BY updatedAt DESC LIMIT 1"}) {
            sqlite3_stmt* statement = nullptr;
            std::optional<QUuid> found;
            if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                if (const auto text = columnText(statement, 0)) found = parseUuidText(*text);
            }
            sqlite3_finalize(statement);
            if (found) return found;
        }
        return std::nullopt;
    });
}

QUuid PersistenceManager::defaultBoardId() {
    {
        QMutexLocker lock(&m_stateMutex);
        if (m_defaultBoardId) return *m_defaultBoardId;
    }
    // Worked out without the lock: the lookup runs on the executor, which may
    // itself be waiting for this lock.
    QUuid id;
    if (const auto last = loadAppConfiguration().lastBoardId) {
        id = *last;
    } else if (const auto inUse = boardIdInUse()) {
        // Configuration lost or never written: keep the board the stored rows belong to.
        id = *inUse;
    } else {
        id = QUuid::createUuid();
    }
    QMutexLocker lock(&m_stateMutex);
    if (!m_defaultBoardId) m_defaultBoardId = id;
    return *m_defaultBoardId;
}

// ---------------------------------------------------------------- cached board configuration

std::optional<QList<Column>> PersistenceManager::cachedBoardConfiguration() const {
    QMutexLocker lock(&m_stateMutex);
    return m_cachedBoardConfiguration;
}

std::optional<QList<SwimLane>> PersistenceManager::cachedSwimLaneConfiguration() const {
    QMutexLocker lock(&m_stateMutex);
    return m_cachedSwimLaneConfiguration;
}

void PersistenceManager::setCachedBoardConfiguration(const std::optional<QList<Column>>& columns) {
    QMutexLocker lock(&m_stateMutex);
    m_cachedBoardConfiguration = columns;
}

void PersistenceManager::setCachedSwimLaneConfiguration(const std::optional<QList<SwimLane>>& lanes) {
    QMutexLocker lock(&m_stateMutex);
    m_cachedSwimLaneConfiguration = lanes;
}

DbResult<std::optional<QList<Column>>> PersistenceManager::loadBoardConfiguration() {
    if (auto cached = cachedBoardConfiguration()) return std::optional<QList<Column>>(std::move(*cached));
    auto loaded = configService().loadColumns();
    if (loaded.ok()) setCachedBoardConfiguration(loaded.value());
    return loaded;
}

DbResult<std::optional<QList<SwimLane>>> PersistenceManager::loadSwimLaneConfiguration() {
    if (auto cached = cachedSwimLaneConfiguration()) return std::optional<QList<SwimLane>>(std::move(*cached));
    auto loaded = configService().loadSwimLanes();
    if (loaded.ok()) setCachedSwimLaneConfiguration(loaded.value());
    return loaded;
}

bool PersistenceManager::saveBoardConfiguration(const QList<Column>& columns, const std::optional<QUuid>& boardId) {
    const bool saved = configService().saveColumns(columns, boardId);
    if (saved && (!boardId || *boardId == defaultBoardId())) setCachedBoardConfiguration(columns);
    return saved;
}

bool PersistenceManager::saveColumns(const QList<Column>& columns) { return saveBoardConfiguration(columns); }

bool PersistenceManager::saveSwimLaneConfiguration(const QList<SwimLane>& swimLanes,
                                                   const std::optional<QUuid>& boardId) {
    const bool saved = configService().saveSwimLanes(swimLanes, boardId);
    // Position saves look up stable lane ids here, so a saved list must be seen at once.
    if (saved && (!boardId || *boardId == defaultBoardId())) setCachedSwimLaneConfiguration(swimLanes);
    return saved;
}

bool PersistenceManager::saveSwimLanes(const QList<SwimLane>& swimLanes) {
    return saveSwimLaneConfiguration(swimLanes);
}

// ---------------------------------------------------------------- folder associations

DbResult<QHash<QString, QUuid>> PersistenceManager::getAllFolderAssociations() {
    return onQueue([this]() -> DbResult<QHash<QString, QUuid>> {
        using Pair = std::pair<QString, QUuid>;
        const auto rows = query<Pair>(QStringLiteral("SELECT folderID, swimlaneId\nFROM folderAssociations\nWHERE "
                                                     "isExplicit = 1;"),
                                      {}, [](sqlite3_stmt* s) -> std::optional<Pair> {
                                          const auto folder = columnText(s, 0);
                                          const auto lane = columnText(s, 1);
                                          if (!folder || !lane) return std::nullopt;
                                          const auto laneId = parseUuidText(*lane);
                                          if (!laneId) return std::nullopt;
                                          return Pair{*folder, *laneId};
                                      });
        if (rows.failed()) return DbResult<QHash<QString, QUuid>>::failure();
        QHash<QString, QUuid> map;
        for (const auto& [folder, lane] : rows.value()) map.insert(folder, lane);
        return map;
    });
}

bool PersistenceManager::saveFolderAssociation(const QString& folderID, const QString& folderName,
                                               const QUuid& swimlaneID) {
    return onQueue([&]() -> bool {
        if (!beginTransaction()) return false;
        // A folder routes to one lane: its associations with other lanes go.
        if (!executeSQL(QStringLiteral("DELETE FROM folderAssociations WHERE folderID = ? AND swimlaneId != ?;"),
                        {folderID, swimlaneID})) {
            rollbackTransaction();
            return false;
        }
        const auto count = executeSQLWithRowCount(
            QStringLiteral("INSERT INTO folderAssociations(id, swimlaneId, folderID, folderName, isExplicit, "
                           "updatedAt)\nVALUES (?, ?, ?, ?, ?, ?)\nON CONFLICT(folderID, swimlaneId) DO UPDATE SET\n"
                           "    folderName = excluded.folderName,\n    isExplicit = excluded.isExplicit,\n"
                           "    updatedAt = excluded.updatedAt;"),
            {QUuid::createUuid(), swimlaneID, folderID, folderName, 1, nowRef()});
        if (!count || *count < 1) {
            rollbackTransaction();
            return false;
        }
        return commitTransaction();
    });
}

bool PersistenceManager::deleteFolderAssociation(const QString& folderID) {
    return onQueue([&] {
        const auto count =
            executeSQLWithRowCount(QStringLiteral("DELETE FROM folderAssociations WHERE folderID = ?;"), {folderID});
        return count && *count >= 1;
    });
}

std::optional<QUuid> PersistenceManager::findSwimlaneForFolder(
    const QString& folderID, const QHash<QString, std::optional<QString>>& folderHierarchy) {
    return findSwimlaneInHierarchy(folderID, folderHierarchy, getAllFolderAssociations().value());
}

std::optional<QUuid> PersistenceManager::findSwimlaneInHierarchy(
    const QString& folderID, const QHash<QString, std::optional<QString>>& folderHierarchy,
    const QHash<QString, QUuid>& associations) {
    if (const auto it = associations.find(folderID); it != associations.end()) {
        debug(QStringLiteral("Direct association: folder ") + folderID + QStringLiteral(" → ") + uuidText(*it));
        return *it;
    }
    QString current = folderID;
    QSet<QString> visited{current};
    while (true) {
        const auto entry = folderHierarchy.find(current);
        if (entry == folderHierarchy.end()) {
            debug(QStringLiteral("Folder ") + current + QStringLiteral(" not found in hierarchy — cannot continue"));
            break;
        }
        if (!entry->has_value()) {
            debug(QStringLiteral("Folder ") + current + QStringLiteral(" is a top-level folder"));
            break;
        }
        current = **entry;
        if (visited.contains(current)) {
            // Parent links that loop back would never reach the top.
            debug(QStringLiteral("Folder hierarchy loops back to ") + current + QStringLiteral(" — cannot continue"));
            break;
        }
        visited.insert(current);
        if (const auto it = associations.find(current); it != associations.end()) {
            debug(QStringLiteral("Ancestor association: ") + current + QStringLiteral(" → ") + uuidText(*it));
            return *it;
        }
    }
    debug(QStringLiteral("No association found for folder ") + folderID + QStringLiteral(" or any ancestors"));
    return std::nullopt;
}

// ---------------------------------------------------------------- positions

DbResult<QList<PersistentTaskPosition>> PersistenceManager::loadAllTaskPositions() {
    return positionService().loadAllPositions();
}

DbResult<QList<PersistentTaskPosition>> PersistenceManager::loadTaskPositions(const QUuid& columnId,
                                                                              const std::optional<QUuid>& swimLaneId) {
    return positionService().loadPositions(columnId, swimLaneId);
}

DbResult<std::optional<PersistentTaskPosition>> PersistenceManager::loadTaskPosition(const QString& taskId) {
    return positionService().loadPosition(taskId);
}

bool PersistenceManager::saveTaskPosition(const QString& taskId, const QUuid& columnId, qint64 position,
                                          const std::optional<QUuid>& swimLaneId) {
    return positionService().saveTaskPosition(taskId, columnId, position, swimLaneId);
}

bool PersistenceManager::deleteTaskPosition(const QString& taskId) { return positionService().deletePosition(taskId); }

bool PersistenceManager::deleteColumnTaskPositions(const QUuid& columnId) {
    return positionService().deleteColumnPositions(columnId);
}

bool PersistenceManager::batchSaveTaskPositions(const QList<PersistentTaskPosition>& positions) {
    return positionService().batchSavePositions(positions);
}

bool PersistenceManager::batchSaveTaskPositions(const QList<TaskPositionUpdate>& updates) {
    return onQueue([&] {
        QList<PersistentTaskPosition> records;
        records.reserve(updates.size());
        for (const TaskPositionUpdate& update : updates) {
            PersistentTaskPosition record;
            record.id = update.taskId;
            record.columnId = update.columnId;
            record.position = update.position;
            record.swimLaneId = update.swimLaneId;
            // A failed read of the configuration must not store empty stable ids over the stored ones.
            const auto stableColumn = positionService().findStableColumnId(update.columnId);
            const auto stableLane = positionService().findStableSwimLaneId(update.swimLaneId);
            if (stableColumn.failed() || stableLane.failed()) {
                error(QStringLiteral("Queued positions not saved: the board configuration could not be read"));
                return false;
            }
            record.stableColumnId = stableColumn.value();
            record.stableSwimLaneId = stableLane.value();
            records.append(record);
        }
        // A move must not clear what the user blocked, so the stored block stays.
        return positionService().batchSavePositions(records, PositionRepository::StoredBlock::keep);
    });
}

// ---------------------------------------------------------------- plain-text tasks

bool PersistenceManager::savePlainTextTask(const PlainTextWorkItem& task) { return taskService().saveTask(task); }

DbResult<QList<std::shared_ptr<PlainTextWorkItem>>> PersistenceManager::loadPlainTextTasks() {
    return taskService().loadAllTasks();
}

bool PersistenceManager::savePlainTextTaskWithPosition(const PlainTextWorkItem& task, const QUuid& columnId,
                                                       qint64 index, const std::optional<QUuid>& swimLaneId) {
    return onQueue([&] {
        const auto stableColumn = positionService().findStableColumnId(columnId);
        const auto stableLane = positionService().findStableSwimLaneId(swimLaneId);
        if (stableColumn.failed() || stableLane.failed()) {
            error(QStringLiteral("Task ") + task.id() + QStringLiteral(" not saved: the board configuration could not be read"));
            return false;
        }
        return taskService().saveTaskWithPosition(task, columnId, index, swimLaneId, stableColumn.value(),
                                                  stableLane.value());
    });
}

bool PersistenceManager::saveTaskWithPosition(const PlainTextWorkItem& task, const QUuid& columnId, qint64 index,
                                              const std::optional<QUuid>& swimLaneId,
                                              const std::optional<QString>& stableColumnId,
                                              const std::optional<QString>& stableSwimLaneId) {
    return taskService().saveTaskWithPosition(task, columnId, index, swimLaneId, stableColumnId, stableSwimLaneId);
}

bool PersistenceManager::deletePlainTextTask(const QString& taskId) { return taskService().deleteTask(taskId); }

bool PersistenceManager::deleteAllPlainTextTasks() {
    return executeSQL(QStringLiteral("DELETE FROM plainTextTasks"));
}

// ---------------------------------------------------------------- blocks and priorities

bool PersistenceManager::saveTaskAsBlocked(const QString& taskId, const std::optional<QString>& reason) {
    return blockService().setTaskBlocked(taskId, true, reason);
}

bool PersistenceManager::removeTaskFromBlocked(const QString& taskId) {
    return blockService().setTaskBlocked(taskId, false, std::nullopt);
}

DbResult<QStringList> PersistenceManager::getBlockedTaskIdsFromSQLite() { return blockService().loadBlockedTaskIds(); }

DbResult<QHash<QString, QString>> PersistenceManager::getBlockReasonsFromSQLite() {
    return blockService().loadBlockReasons();
}

bool PersistenceManager::saveEisenhowerPriority(const QString& taskId, EisenhowerPriority priority) {
    return priorityService().savePriority(taskId, priority);
}

bool PersistenceManager::deleteEisenhowerPriority(const QString& taskId) {
    return priorityService().deletePriority(taskId);
}

DbResult<QHash<QString, EisenhowerPriority>> PersistenceManager::loadEisenhowerPriorities() {
    return priorityService().loadAllPriorities();
}

// ---------------------------------------------------------------- source clean-up

namespace {

}  // namespace

QFuture<void> PersistenceManager::deleteTaskPositionsForSource(const QString& sourcePrefix) {
    info(QStringLiteral("💾 Deleting task positions for source with prefix: ") + sourcePrefix);
    return m_executor->async([this, sourcePrefix] {
        if (!mayChangeStoredPlaces(QStringLiteral("Removing the task positions of source ") + sourcePrefix)) return;
        // A place held from a failed write would bring a card of the source back.
        PersistenceQueue::dropHeldOfSource(*this, [&](const QString& id) { return id.startsWith(sourcePrefix); });
        // An exact, case-sensitive prefix: LIKE would ignore case and read "_" as any character.
        const int found = countRows(m_db, "SELECT COUNT(*) FROM taskPositions WHERE substr(id, 1, length(?)) = ?",
                                    {sourcePrefix, sourcePrefix});
        info(QStringLiteral("Found %1 task positions to delete for source: %2").arg(logging::argText(found),
                                                                                    logging::argText(sourcePrefix)));
        const auto count = executeSQLWithRowCount(
            QStringLiteral("DELETE FROM taskPositions WHERE substr(id, 1, length(?)) = ?"), {sourcePrefix, sourcePrefix});
        if (count && *count >= 1)
            info(QStringLiteral("Successfully deleted %1 task positions for source: %2").arg(logging::argText(found),
                                                                                             logging::argText(sourcePrefix)));
        else if (count)
            info(QStringLiteral("No task positions to delete for source: ") + sourcePrefix);
        else
            error(QStringLiteral("Failed to delete task positions for source: ") + sourcePrefix);
    });
}

QFuture<void> PersistenceManager::deleteTaskPositionsForOmniFocus() {
    info(QStringLiteral("💾 Deleting OmniFocus task positions (by exclusion)"));
    return m_executor->async([this] {
        if (!mayChangeStoredPlaces(QStringLiteral("Removing the OmniFocus task positions"))) return;
        const QStringList prefixes{QString::fromUtf8(DatabaseSchema::remindersPrefix),
                                   QString::fromUtf8(DatabaseSchema::testTaskPrefix),
                                   QString::fromUtf8(DatabaseSchema::plainTextPrefix)};
        // Its held places go with its stored ones.
        PersistenceQueue::dropHeldOfSource(*this, [&](const QString& id) {
            for (const QString& prefix : prefixes)
                if (id.startsWith(prefix)) return false;
            return true;
        });
        const QStringList binds{prefixes[0], prefixes[0], prefixes[1], prefixes[1], prefixes[2], prefixes[2]};
        const char* where =
            " FROM taskPositions WHERE substr(id, 1, length(?)) != ? AND substr(id, 1, length(?)) != ? "
            "AND substr(id, 1, length(?)) != ?";
        const int found = countRows(m_db, (QByteArray("SELECT COUNT(*)") + where).constData(), binds);
        info(QStringLiteral("Found %1 OmniFocus task positions to delete").arg(found));
        QVariantList parameters;
        for (const QString& b : binds) parameters << b;
        const auto count = executeSQLWithRowCount(QStringLiteral("DELETE") + QString::fromUtf8(where), parameters);
        if (count && *count >= 1)
            info(QStringLiteral("Successfully deleted %1 OmniFocus task positions").arg(found));
        else if (count)
            info(QStringLiteral("No OmniFocus task positions to delete"));
        else
            error(QStringLiteral("Failed to delete OmniFocus task positions"));
    });
}

bool PersistenceManager::hasAnyTaskPositions() {
    return onQueue([this] {
        return countRows(m_db, "SELECT EXISTS(SELECT 1 FROM taskPositions LIMIT 1)", {}) == 1;
    });
}

// ---------------------------------------------------------------- closing

void PersistenceManager::cleanup() {
    {
        QMutexLocker lock(&m_stateMutex);
        m_cachedBoardConfiguration.reset();
        m_cachedSwimLaneConfiguration.reset();
    }
    if (m_executor->isShutDown()) return;
    // The reading connection goes first: the last connection to close folds
    // the write-ahead log into the file and removes it, which one that may
    // only read cannot do; left behind, the log is read through at the next
    // start.
    if (!m_reader->isShutDown()) {
        m_reader->sync([this] {
            if (m_readDb) sqlite3_close_v2(m_readDb);
            m_readDb = nullptr;
            m_readerState = ReaderState::closed;
        });
    }
    // Closed on the executor, behind the work already queued there.
    m_executor->sync([this] {
        if (!m_db) return;
        // Every batch asked for before has been written or held by now: what
        // is held is kept beside the database for the next start.
        keepUnwrittenPlaces();
        finalizeCachedStatements();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (const std::optional<OpenProblem> problem = openProblem();
            problem && problem->kind == OpenProblem::Kind::readOnly)
            removeSideFilesMadeSince(m_sideFilesMissingAtOpen);
        info(QStringLiteral("Database closed"));
    });
}

void PersistenceManager::closeAtQuit() {
    stopWaitingForLock();
    // Card places still queued are written before the connection goes.
    PersistenceQueue::waitForAllQueues();
    cleanup();
}

std::atomic<int>& PersistenceManager::busyTimeoutForNewConnections() {
    static std::atomic<int> milliseconds{defaultBusyTimeoutMs};
    return milliseconds;
}

void PersistenceManager::setBusyTimeout(int milliseconds) {
    if (m_executor->isShutDown()) return;
    m_executor->sync([this, milliseconds] { m_busyTimeoutMs.store(milliseconds); });
}

DatabaseStamp PersistenceManager::changeStamp() const {
    DatabaseStamp stamp;
    if (!m_db) return stamp;
    // The file's version moves with every commit, of any connection, once
    // a read has looked at the file (the pragma); the count of rows this
    // connection changed also covers a change not yet committed.
    if (sqlite3_exec(m_db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) return stamp;
    unsigned int version = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return stamp;
    stamp.ownChanges = sqlite3_total_changes64(m_db);
    stamp.fileVersion = version;
    stamp.known = true;
    return stamp;
}

bool PersistenceManager::isOpen() {
    if (m_executor->isShutDown()) return false;
    return m_executor->sync([this] { return m_db != nullptr; });
}

// ---------------------------------------------------------------- stored places held back

void PersistenceManager::holdStoredPlaces(const QString& part) {
    {
        QMutexLocker lock(&m_stateMutex);
        if (!m_unreadableParts.contains(part)) m_unreadableParts.append(part);
    }
    if (!m_storedPlacesHeld.exchange(true))
        error(QStringLiteral("The board's %1 could not be read; stored task positions are left unchanged until the "
                             "next start")
                  .arg(part));
}

bool PersistenceManager::mayChangeStoredPlaces(const QString& what) {
    if (!storedPlacesHeld()) return true;
    warning(QStringLiteral("%1 not done: the board configuration could not be read at start").arg(what));
    return false;
}

QString PersistenceManager::takeStoredPlacesNotice() {
    QStringList parts;
    {
        QMutexLocker lock(&m_stateMutex);
        if (!storedPlacesHeld() || m_storedPlacesNoticeTaken) return {};
        m_storedPlacesNoticeTaken = true;
        parts = m_unreadableParts;
    }
    const QString what = parts.size() < 2 ? parts.value(0)
                                          : parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) +
                                                QStringLiteral(" and ") + parts.last();
    return QStringLiteral("The board's %1 could not be read from %2. Until Brevant is started again with a readable "
                          "database, no card's place is saved or removed, so the stored places stay as they are.")
        .arg(what, QDir::toNativeSeparators(m_databasePath));
}
