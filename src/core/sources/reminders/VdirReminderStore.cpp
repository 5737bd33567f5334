#include "core/sources/reminders/VdirReminderStore.h"

#include "core/services/Preferences.h"
#include "core/sources/TaskFutures.h"
#include "core/sources/reminders/ReminderStoreError.h"
#include "core/sources/reminders/VtodoFile.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"
#include "platform/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString displayNameFile = QString::fromLatin1(VdirReminderStore::displayNameFileName);
const QString defaultStoreListTitle = QStringLiteral("Reminders");

QString newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

const QString notUtf8Reason = QStringLiteral("its name is not valid UTF-8 (shown here with replacement characters)");

ReminderReadCache::Signature signatureOf(const struct stat& info) {
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, quint64(info.st_ino)};
}

// A file of a list folder as its listing showed it.
struct ListedFile {
    QString name;
    std::optional<struct stat> info;  // followed through a link; none when not looked at or that failed
};

// What one listing of a list folder found.
struct FolderListing {
    // Visible entries named *.ics or *.tmp (in any case) that are not
    // folders (links followed), in name order, each with what the file
    // system said of it as it was listed. An entry the listing shows as a
    // regular file is not looked at here: it is when it is read, on the
    // reading threads, rather than one by one before the reading begins.
    std::vector<ListedFile> files;
    // Reminder files (*.ics) whose names are not valid UTF-8, the name shown
    // with replacement characters: they cannot be opened by that name.
    std::vector<ListedFile> unreadable;
};

FolderListing listReminderFiles(const QString& folder) {
    FolderListing listing;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return listing;
    const int fd = ::dirfd(dir);
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..") continue;
        ListedFile file{strict.decode(name), std::nullopt};
        struct stat info {};
        if (strict.hasError()) {
            strict.resetState();
            if (::fstatat(fd, entry->d_name, &info, 0) == 0 && !S_ISDIR(info.st_mode) && name.endsWith(".ics")) {
                file.info = info;
                listing.unreadable.push_back(std::move(file));
            }
            continue;
        }
        if (name.size() < 5 || name.startsWith('.') || entry->d_type == DT_DIR) continue;
        const char* suffix = entry->d_name + name.size() - 4;
        if (qstrnicmp(suffix, ".ics", 4) != 0 && qstrnicmp(suffix, ".tmp", 4) != 0) continue;
        if (entry->d_type != DT_REG && ::fstatat(fd, entry->d_name, &info, 0) == 0) {
            if (S_ISDIR(info.st_mode)) continue;
            file.info = info;
        }
        listing.files.push_back(std::move(file));
    }
    ::closedir(dir);
    std::sort(listing.files.begin(), listing.files.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    return listing;
}

// A name the store may give a file or folder it makes itself.
bool isSafeName(const QString& name) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9@_][A-Za-z0-9@_.+-]*$"));
    return !name.isEmpty() && name.size() <= 200 && safe.match(name).hasMatch();
}

// Whether an entry of the root stays inside it: a symbolic link may not lead
// out of the root.
bool staysInside(const QFileInfo& entry, const QString& canonicalRoot) {
    if (!entry.isSymLink()) return true;
    const QString target = entry.canonicalFilePath();
    return !canonicalRoot.isEmpty() && !target.isEmpty() && target.startsWith(canonicalRoot + QLatin1Char('/'));
}

QString expandHome(const QString& path) {
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace

// The cache's writes, in the order their snapshots were taken: a write of an
// older snapshot that comes last is skipped. Shared with the writes under way.
struct VdirReminderStore::ReadCacheWrites {
    QMutex mutex;
    quint64 written = 0;
};

VdirReminderStore::VdirReminderStore(QString rootPath, QString readCacheFile)
    : m_fixedRoot(std::move(rootPath)),
      m_readCacheFile(std::move(readCacheFile)),
      m_readCacheWrites(std::make_shared<ReadCacheWrites>()) {
    VtodoFile::configureLibrary();
}

VdirReminderStore::~VdirReminderStore() { waitForReadCacheWrite(); }

QString VdirReminderStore::defaultReadCacheFile() {
    return QDir::cleanPath(AppPaths::cacheHome() + QStringLiteral("/Brevant/reminders-read.cache"));
}

void VdirReminderStore::waitForReadCacheWrite() const {
    QFuture<void> write;
    {
        QMutexLocker lock(&m_mutex);
        write = m_readCacheWrite;
    }
    write.waitForFinished();
}

void VdirReminderStore::takeReadCache() const {
    QMutexLocker lock(&m_mutex);
    if (m_readCacheTaken || m_readCacheFile.isEmpty()) return;
    m_readCacheTaken = true;
    QString problem;
    ReminderReadCache::Entries stored = ReminderReadCache::read(m_readCacheFile, &problem);
    if (!problem.isEmpty())
        info(QStringLiteral("The reminders' read cache %1 is not used, %2; the reminder files are read instead")
                 .arg(m_readCacheFile, problem));
    debug(QStringLiteral("Took %1 reminders from the read cache").arg(stored.size()));
    if (m_cache.isEmpty()) {
        m_cache = std::move(stored);
        return;
    }
    // What this store read itself is newer.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (!m_cache.contains(it.key())) m_cache.insert(it.key(), std::move(it.value()));
}

void VdirReminderStore::keepReadCache(const QSet<QString>& folders, const QSet<QString>& paths) const {
    if (m_readCacheFile.isEmpty()) return;
    const QString inRoot = QDir(rootPath()).absolutePath() + QLatin1Char('/');
    ReminderReadCache::Entries snapshot;
    quint64 taken = 0;
    {
        // A folder this read did not list is looked at once: gone, its files
        // leave the cache too (a list deleted must not stay in it for good).
        QHash<QString, bool> folderThere;
        const auto gone = [&](const QString& folder, const QString& path) {
            if (folders.contains(folder)) return !paths.contains(path);
            auto there = folderThere.constFind(folder);
            if (there == folderThere.cend()) there = folderThere.insert(folder, QFileInfo(folder).isDir());
            return !*there;
        };
        QMutexLocker lock(&m_mutex);
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (gone(it.key().left(it.key().lastIndexOf(QLatin1Char('/'))), it.key())) {
                it = m_cache.erase(it);
                m_readCacheChanged = true;
            } else {
                ++it;
            }
        }
        if (!m_readCacheChanged) return;
        m_readCacheChanged = false;
        // Shared, not copied: the write sorts out what it keeps.
        snapshot = m_cache;
        taken = ++m_readCacheSnapshots;
    }
    const std::shared_ptr<ReadCacheWrites> writes = m_readCacheWrites;
    // Kept for the next start, so written when the processors are free: a
    // start reading the files has its load to finish on them first.
    const QFuture<void> write =
        QtConcurrent::run(backgroundWorkPool(), [writes, taken, file = m_readCacheFile, inRoot, snapshot]() mutable {
            runInBackground();
            QMutexLocker lock(&writes->mutex);
            if (writes->written > taken) return;
            writes->written = taken;
            // Only this store's own files: a root used before is not kept.
            snapshot.removeIf([&inRoot](ReminderReadCache::Entries::iterator entry) {
                return !entry.value().reminder || !entry.key().startsWith(inRoot);
            });
            QString problem;
            if (!ReminderReadCache::write(file, snapshot, &problem))
                warning(QStringLiteral("The reminders' read cache %1 could not be written (%2); the next start "
                                       "reads the reminder files instead")
                            .arg(file, problem));
        });
    QMutexLocker lock(&m_mutex);
    m_readCacheWrite = write;
}

QString VdirReminderStore::defaultRootPath() {
    const std::optional<QString> configured = Preferences::remindersStorePath.stored();
    if (configured && !configured->trimmed().isEmpty()) return QDir::cleanPath(expandHome(configured->trimmed()));
    return QDir::cleanPath(AppPaths::dataHome() + QStringLiteral("/Brevant/Reminders"));
}

QString VdirReminderStore::rootPath() const { return m_fixedRoot.isEmpty() ? defaultRootPath() : m_fixedRoot; }

int VdirReminderStore::authorizationStatus() const {
    const QString path = rootPath();
    const QFileInfo root(path);
    if (!root.exists() && !root.isSymLink()) return notDetermined;
    if (!root.isDir() || !root.isReadable() || !root.isExecutable()) return denied;
    QMutexLocker lock(&m_mutex);
    m_rootsInUse.insert(path);
    return fullAccess;
}

QString VdirReminderStore::vanishedLocation() const {
    const QString path = rootPath();
    {
        QMutexLocker lock(&m_mutex);
        if (!m_rootsInUse.contains(path)) return {};
    }
    return authorizationStatus() == notDetermined ? path : QString();
}

QString VdirReminderStore::notAFolderLocation() const {
    const QString path = rootPath();
    const QFileInfo root(path);
    return (root.exists() || root.isSymLink()) && !root.isDir() ? path : QString();
}

QFuture<bool> VdirReminderStore::requestFullAccess() {
    switch (authorizationStatus()) {
    case fullAccess: return readyFuture(true);
    case notDetermined: break;
    default: return readyFuture(false);
    }
    const QString root = rootPath();
    // An empty folder in its place would take the reminders written from now
    // on and keep the user's folder from being put back.
    if (!vanishedLocation().isEmpty()) {
        warning(QStringLiteral("The reminders folder %1 is missing; it is not created again").arg(root));
        return failedFuture<bool>(ReminderStoreError(ReminderStoreError::notFound,
                                                     QStringLiteral("The reminders folder %1 is missing").arg(root)));
    }
    if (!QDir().mkpath(root)) {
        return failedFuture<bool>(ReminderStoreError(ReminderStoreError::accessFailure,
                                                     QStringLiteral("Could not create the reminders folder %1").arg(root)));
    }
    try {
        ReminderList list = newCalendar();
        list.title = defaultStoreListTitle;
        saveCalendar(list, true);
    } catch (const AppError& error) {
        return failedFuture<bool>(error);
    }
    info(QStringLiteral("Created the reminders store at ") + root);
    return readyFuture(true);
}

ReminderList VdirReminderStore::listAt(const QString& folderPath) const {
    const QFileInfo folder(folderPath);
    ReminderList list;
    list.calendarIdentifier = folder.fileName();
    list.title = list.calendarIdentifier;
    list.allowsContentModifications = folder.isWritable();
    list.sourceIdentifier = QString::fromLatin1(localSourceIdentifier);
    // Only its first line counts; a named pipe in its place is not waited for.
    const RegularFile::Read name = RegularFile::read(folderPath + QLatin1Char('/') + displayNameFile, 1024 * 1024);
    if (name.ok()) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(name.bytes.left(4096));
        const QString title = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!decoder.hasError() && !title.isEmpty()) list.title = title;
    }
    return list;
}

QList<ReminderList> VdirReminderStore::calendars() const {
    // Every sub-folder is a list, whatever its name and whoever made it.
    QList<ReminderList> lists;
    const QDir root(rootPath());
    const QString canonicalRoot = root.canonicalPath();
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (staysInside(entry, canonicalRoot)) lists.append(listAt(entry.absoluteFilePath()));
    }
    return lists;
}

std::optional<ReminderList> VdirReminderStore::defaultCalendarForNewReminders() const {
    for (const ReminderList& list : calendars()) {
        if (list.title == defaultStoreListTitle) return list;
    }
    return std::nullopt;
}

QList<ReminderSource> VdirReminderStore::sources() const {
    return {ReminderSource{QString::fromLatin1(localSourceIdentifier), QStringLiteral("Local"),
                           ReminderSource::localSourceType}};
}

QString VdirReminderStore::listFolder(const QString& calendarIdentifier) const {
    // The identifier is a folder name of the root; it may not lead elsewhere.
    if (calendarIdentifier.isEmpty() || calendarIdentifier == QLatin1String(".") ||
        calendarIdentifier == QLatin1String("..") || calendarIdentifier.contains(QLatin1Char('/')) ||
        calendarIdentifier.contains(QChar(0)))
        return {};
    const QString root = rootPath();
    const QString path = root + QLatin1Char('/') + calendarIdentifier;
    const QFileInfo folder(path);
    if (!folder.isDir() || !staysInside(folder, QDir(root).canonicalPath())) return {};
    return path;
}

void VdirReminderStore::reportOnce(const QString& path, const FileSignature& signature, const QString& message) const {
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(path, QString::number(signature.size), QString::number(signature.modifiedNs),
                                 QString::number(signature.changedNs), QString::number(signature.inode));
    {
        QMutexLocker lock(&m_mutex);
        if (m_reported.contains(key)) return;
        m_reported.insert(key);
    }
    warning(QStringLiteral("Skipping reminder file ") + path + QStringLiteral(": ") + message);
}

int VdirReminderStore::reportUnreadableListFolders(const QString& root) const {
    DIR* dir = ::opendir(QFile::encodeName(root).constData());
    if (!dir) return 0;
    int count = 0;
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..") continue;
        const QString decoded = strict.decode(name);
        if (!strict.hasError()) continue;
        strict.resetState();
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISDIR(info.st_mode)) continue;
        ++count;
        const QString path = root + QLatin1Char('/') + decoded;
        {
            const QString key = QStringLiteral("list|") + path;
            QMutexLocker lock(&m_mutex);
            if (m_reported.contains(key)) continue;
            m_reported.insert(key);
        }
        warning(QStringLiteral("Skipping reminder list folder ") + path + QStringLiteral(": ") + notUtf8Reason);
    }
    ::closedir(dir);
    return count;
}

std::optional<Reminder> VdirReminderStore::loadFile(const QString& path, const ReminderList& list,
                                                   const struct stat* listed, const FileInFolder* at) const {
    std::shared_ptr<const Reminder> state = loadState(path, list, listed, at);
    if (!state) return std::nullopt;
    Reminder delivered = *state;
    delivered.readState = std::move(state);
    return delivered;
}

std::shared_ptr<const Reminder> VdirReminderStore::loadState(const QString& path, const ReminderList& list,
                                                             const struct stat* listed, const FileInFolder* at) const {
    const auto readFile = [&] {
        return at ? RegularFile::readAt(at->folder, at->name, maxReminderFileSize)
                  : RegularFile::read(path, maxReminderFileSize);
    };
    // A file not delivered before (all of them on a start without the read
    // cache) is read at once, its status taken as it is opened rather than
    // looked up first; one that cannot be read goes the long way below,
    // which says why.
    std::optional<RegularFile::Read> readAtOnce;
    if (!listed) {
        bool known = false;
        {
            QMutexLocker lock(&m_mutex);
            known = m_cache.contains(path);
        }
        if (!known) {
            RegularFile::Read file = readFile();
            if (file.ok()) readAtOnce = std::move(file);
        }
    }
    struct stat info {};
    FileSignature signature;
    if (readAtOnce) {
        info = readAtOnce->info;
    } else if (listed) {
        info = *listed;
    } else if ((at ? ::fstatat(at->folder, at->name.constData(), &info, 0)
                   : ::stat(QFile::encodeName(path).constData(), &info)) != 0) {
        // Gone since its folder was listed, or never there to be read.
        reportOnce(path, signature,
                   errno == ENOENT ? QStringLiteral("it is no longer there") : QStringLiteral("it cannot be read"));
        return nullptr;
    }
    signature = signatureOf(info);
    if (!S_ISREG(info.st_mode)) {
        reportOnce(path, signature, RegularFile::notRegularProblem(info.st_mode));
        return nullptr;
    }
    if (info.st_size > maxReminderFileSize) {
        reportOnce(path, signature, QStringLiteral("it is %1 bytes, more than the %2 MB a reminder file may have")
                                        .arg(qint64(info.st_size))
                                        .arg(maxReminderFileSize / (1024 * 1024)));
        return nullptr;
    }

    // What was delivered for the file last time, as its read state, while the
    // file and its list are as they were then.
    std::shared_ptr<const Reminder> state;
    bool cached = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_cache.constFind(path);
        if (it != m_cache.constEnd() && it->signature == signature) {
            state = it->reminder;
            cached = true;
        }
    }
    if (cached && !state) return nullptr;
    if (!cached) {
        // Read no further than the cap, should the file grow meanwhile; what
        // is kept of it is said of the file as it was opened, so a file
        // replaced since it was listed is never taken for the one listed.
        const RegularFile::Read file = readAtOnce ? std::move(*readAtOnce) : readFile();
        if (file.outcome != RegularFile::Read::Outcome::absent && file.outcome != RegularFile::Read::Outcome::failed)
            signature = signatureOf(file.info);
        if (!file.ok()) {
            reportOnce(path, signature,
                       file.outcome == RegularFile::Read::Outcome::tooLarge
                           ? QStringLiteral("it is more than the %1 MB a reminder file may have")
                                 .arg(maxReminderFileSize / (1024 * 1024))
                       : file.outcome == RegularFile::Read::Outcome::absent ? QStringLiteral("it is no longer there")
                                                                            : file.problem());
            return nullptr;
        }
        VtodoFile::ReadResult result = VtodoFile::read(file.bytes);
        if (result.reminder) {
            result.reminder->calendar = list;
            result.reminder->storeLocation = path;
            state = std::make_shared<const Reminder>(std::move(*result.reminder));
        } else {
            reportOnce(path, signature, result.problem);
        }
        QMutexLocker lock(&m_mutex);
        m_cache.insert(path, CachedFile{signature, state});
        m_readCacheChanged = true;
        if (!state) return nullptr;
    } else if (state->calendar != list) {
        // The list's title changed since: the reminder is delivered in it as it is now.
        Reminder renamed = *state;
        renamed.calendar = list;
        state = std::make_shared<const Reminder>(std::move(renamed));
        QMutexLocker lock(&m_mutex);
        m_cache.insert(path, CachedFile{signature, state});
        m_readCacheChanged = true;
    }
    return state;
}

QList<Reminder> VdirReminderStore::allReminders(const QList<ReminderList>& requested) const {
    return allReminders(requested, nullptr);
}

QList<Reminder> VdirReminderStore::allReminders(const QList<ReminderList>& requested, bool* everyFileRead) const {
    if (everyFileRead) *everyFileRead = true;
    const QList<ReminderList> lists = requested.isEmpty() ? calendars() : requested;
    // A file of a list, and the reminder kept for it once it is read.
    struct ListFile {
        QString path;
        FileInFolder at;
        const struct stat* info = nullptr;  // what the listing found, if anything
        std::shared_ptr<const Reminder> state;
    };
    // One list folder: what its listing found and its files, which are read
    // while the next folder is listed.
    struct ListRead {
        QString folder;
        FolderListing listing;
        std::vector<ListFile> files;
        QFuture<void> reading;
    };
    // Each list folder stays open while its files are read, which opens
    // them by their names in it rather than by their whole paths.
    struct OpenFolders {
        std::vector<int> fds;
        ~OpenFolders() {
            for (const int fd : fds) ::close(fd);
        }
    } openFolders;
    // Left by an exception, the reads under way still use what is here.
    struct ListReads : std::deque<ListRead> {
        ~ListReads() {
            for (ListRead& read : *this) {
                try {
                    read.reading.waitForFinished();
                } catch (...) {
                }
            }
        }
    } reads;
    QStringList folders;
    QSet<QString> listedFolders;  // as the files' paths begin
    // Reminders in a list or a file that cannot be listed are not known to be gone.
    bool incomplete = reportUnreadableListFolders(rootPath()) > 0;
    // Before the first file is read: what earlier runs parsed.
    takeReadCache();
    for (const ReminderList& list : lists) {
        const QString folder = listFolder(list.calendarIdentifier);
        if (folder.isEmpty()) continue;
        folders.append(folder);
        const int folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) openFolders.fds.push_back(folderFd);
        ListRead& read = reads.emplace_back();
        read.folder = folder;
        read.listing = listReminderFiles(folder);
        for (const ListedFile& entry : read.listing.unreadable) {
            incomplete = true;
            reportOnce(folder + QLatin1Char('/') + entry.name, signatureOf(*entry.info), notUtf8Reason);
        }
        const QString absoluteFolder = QDir(folder).absolutePath();
        listedFolders.insert(absoluteFolder);
        const QString inFolder = absoluteFolder + QLatin1Char('/');
        read.files.reserve(read.listing.files.size());
        for (const ListedFile& entry : read.listing.files) {
            QString path = inFolder + entry.name;
            if (path.endsWith(QLatin1String(".tmp"))) {
                reportOnce(path, {}, QStringLiteral("it is a leftover temporary file"));
                continue;
            }
            read.files.push_back({std::move(path), FileInFolder{folderFd, QFile::encodeName(entry.name)},
                                  entry.info ? &*entry.info : nullptr, nullptr});
        }
        // Parsing is most of a load's time, and each file stands alone: the
        // files are read on every core, each into its own slot, so their
        // reminders stay in the lists' order whichever read ends first.
        if (!read.files.empty())
            read.reading = QtConcurrent::map(longWorkPool(), read.files, [this, list = &list](ListFile& file) {
                file.state = loadState(file.path, *list, file.info, file.at.folder >= 0 ? &file.at : nullptr);
            });
    }
    // A read runs on a thread of the global pool itself (a fetch): it lends
    // its place in that pool while it waits for the files' reads, so the
    // pool's other work (the window's drawing among it) is not held up by it.
    {
        struct LentPlace {
            QThreadPool* pool = QThreadPool::globalInstance();
            const bool lent = pool->contains(QThread::currentThread());
            LentPlace() {
                if (lent) pool->releaseThread();
            }
            ~LentPlace() {
                if (lent) pool->reserveThread();
            }
        } place;
        for (ListRead& read : reads) read.reading.waitForFinished();
    }
    qsizetype listed = 0;
    for (const ListRead& read : reads) listed += qsizetype(read.files.size());
    QList<Reminder> reminders;
    reminders.reserve(listed);
    // The file each reminder was taken from, and its list folder.
    QHash<QString, std::pair<const QString*, const QString*>> fileOfIdentifier;
    fileOfIdentifier.reserve(listed);
    QHash<QString, qsizetype> readInFolder;
    for (const ListRead& read : reads) {
        for (const ListFile& file : read.files) {
            if (!file.state) {
                incomplete = true;  // a reminder's file there that cannot be read
                continue;
            }
            const QString& identifier = file.state->calendarItemIdentifier;
            auto seen = fileOfIdentifier.constFind(identifier);
            if (seen != fileOfIdentifier.constEnd()) {
                reportOnce(file.path, {},
                           QStringLiteral("its UID ") + identifier + QStringLiteral(" is already used by ") +
                               *seen->first);
                continue;
            }
            fileOfIdentifier.insert(identifier, {&file.path, &read.folder});
            ++readInFolder[read.folder];
            Reminder& delivered = reminders.emplace_back(*file.state);
            delivered.readState = file.state;
        }
    }
    // A list folder that reads empty is more likely being replaced (a sync
    // tool at work) than emptied: it vouches for none of its reminders.
    QSet<QString> unvouched;
    for (const QString& folder : std::as_const(folders))
        if (readInFolder.value(folder) == 0) unvouched.insert(folder);
    const QSet<QString> readFolders(folders.cbegin(), folders.cend());
    const QString inRoot = rootPath() + QLatin1Char('/');
    if (!m_readCacheFile.isEmpty()) {
        QSet<QString> paths;
        paths.reserve(listed);
        for (const ListRead& read : reads)
            for (const ListFile& file : read.files) paths.insert(file.path);
        keepReadCache(listedFolders, paths);
    }

    QMutexLocker lock(&m_mutex);
    const quint64 read = ++m_reads;
    for (auto it = fileOfIdentifier.cbegin(); it != fileOfIdentifier.cend(); ++it)
        m_lastSeen.insert(it.key(), LastSeen{*it.value().second, read});
    // Nor does a list folder of this store that is gone or was not read,
    // while a reminder last seen there is not seen now.
    for (const LastSeen& seen : std::as_const(m_lastSeen))
        if (seen.read != read && !readFolders.contains(seen.folder) && seen.folder.startsWith(inRoot))
            unvouched.insert(seen.folder);
    m_lastRead = read;
    m_lastReadFolders = readFolders;
    m_unvouchedFolders = std::move(unvouched);
    // A store that reads empty vouches for nothing (an empty mount point
    // where a drive is not mounted).
    m_lastReadVouches = !incomplete && !reminders.isEmpty();
    if (incomplete) m_incompleteRead = true;
    if (everyFileRead) *everyFileRead = !incomplete;
    return reminders;
}

bool VdirReminderStore::lastReadShowsGone(const QString& identifier) const {
    const QString inRoot = rootPath() + QLatin1Char('/');
    QMutexLocker lock(&m_mutex);
    if (!m_lastReadVouches) return false;
    const auto seen = m_lastSeen.constFind(identifier);
    // Not seen in this store: no list of it may have been missed.
    if (seen == m_lastSeen.cend() || !seen->folder.startsWith(inRoot)) return m_unvouchedFolders.isEmpty();
    return seen->read != m_lastRead && !m_unvouchedFolders.contains(seen->folder);
}

QHash<QString, QString> VdirReminderStore::listsOfLastRead() const {
    QHash<QString, QString> lists;
    QMutexLocker lock(&m_mutex);
    if (m_lastRead == 0) return lists;
    for (auto it = m_lastSeen.cbegin(); it != m_lastSeen.cend(); ++it)
        if (it->read == m_lastRead) lists.insert(it.key(), it->folder);
    return lists;
}

void VdirReminderStore::recallEarlierReads(const QHash<QString, QString>& listOfReminder, bool heldReminders) {
    const QString root = rootPath();
    const QString inRoot = root + QLatin1Char('/');
    QSet<QString> folders;
    QMutexLocker lock(&m_mutex);
    for (auto it = listOfReminder.cbegin(); it != listOfReminder.cend(); ++it) {
        const QString& folder = it.value();
        // Thousands of reminders lie in a handful of folders.
        if (!folders.contains(folder)) {
            folders.insert(folder);
            m_rootsInUse.insert(QFileInfo(folder).path());
        }
        // Read in this run already: that read knows better.
        if (m_lastSeen.contains(it.key())) continue;
        m_lastSeen.insert(it.key(), LastSeen{folder, 0});
        // A read of this run that did not list the folder vouched for none of its reminders.
        if (m_lastRead > 0 && folder.startsWith(inRoot) && !m_lastReadFolders.contains(folder))
            m_unvouchedFolders.insert(folder);
    }
    if (listOfReminder.isEmpty() && heldReminders) m_rootsInUse.insert(root);
}

bool VdirReminderStore::takeIncompleteRead() {
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_incompleteRead, false);
}

QFuture<std::optional<QList<Reminder>>> VdirReminderStore::fetchIncompleteReminders(const QList<ReminderList>& lists) {
    return QtConcurrent::run([this, lists]() -> std::optional<QList<Reminder>> {
        if (authorizationStatus() != fullAccess) return std::nullopt;
        QList<Reminder> open;
        for (Reminder& reminder : allReminders(lists)) {
            if (!reminder.isCompleted && !reminder.isCancelled) open.append(std::move(reminder));
        }
        return open;
    });
}

namespace {

// Whether a completed reminder was completed between start and end. A
// completion dated ahead (another device's clock) happened by `now`: it
// counts as done now, not as a reminder that is nowhere until then.
bool completedWithin(const Reminder& reminder, const QDateTime& start, const QDateTime& end, const QDateTime& now) {
    if (!reminder.isCompleted || !reminder.completionDate) return false;
    const QDateTime done = *reminder.completionDate > now ? std::min(now, end) : *reminder.completionDate;
    return done >= start && done <= end;
}

}  // namespace

QFuture<std::optional<QList<Reminder>>> VdirReminderStore::fetchCompletedReminders(const QDateTime& start,
                                                                                   const QDateTime& end,
                                                                                   const QList<ReminderList>& lists) {
    const QDateTime now = Clock::shared().now();
    return QtConcurrent::run([this, start, end, lists, now]() -> std::optional<QList<Reminder>> {
        if (authorizationStatus() != fullAccess) return std::nullopt;
        QList<Reminder> completed;
        for (Reminder& reminder : allReminders(lists)) {
            if (completedWithin(reminder, start, end, now)) completed.append(std::move(reminder));
        }
        return completed;
    });
}

QFuture<std::optional<ReminderStore::OpenAndCompleted>> VdirReminderStore::fetchOpenAndCompletedReminders(
    const QDateTime& start, const QDateTime& end, const QList<ReminderList>& lists) {
    // One read of every file serves both: the folders are listed and the
    // files looked at once, and the two parts are of the same moment.
    const QDateTime now = Clock::shared().now();
    return QtConcurrent::run([this, start, end, lists, now]() -> std::optional<OpenAndCompleted> {
        if (authorizationStatus() != fullAccess) return std::nullopt;
        OpenAndCompleted read;
        // The open ones stay where the read put them: a load holds thousands.
        read.open = allReminders(lists);
        for (Reminder& reminder : read.open) {
            if (!reminder.isCancelled && reminder.isCompleted && completedWithin(reminder, start, end, now))
                read.completed.append(std::move(reminder));
        }
        read.open.removeIf([](const Reminder& reminder) { return reminder.isCancelled || reminder.isCompleted; });
        return read;
    });
}

std::optional<Reminder> VdirReminderStore::reminderWithIdentifier(const QString& identifier) const {
    if (identifier.isEmpty() || authorizationStatus() != fullAccess) return std::nullopt;
    for (Reminder& reminder : allReminders()) {
        if (reminder.calendarItemIdentifier == identifier) return std::move(reminder);
    }
    return std::nullopt;
}

bool VdirReminderStore::knowsAbsent(const QString& identifier) const {
    if (identifier.isEmpty() || authorizationStatus() != fullAccess) return false;
    for (const Reminder& reminder : allReminders()) {
        if (reminder.calendarItemIdentifier == identifier) return false;
    }
    return lastReadShowsGone(identifier);
}

Reminder VdirReminderStore::newReminder() {
    Reminder reminder;
    reminder.calendarItemIdentifier = newIdentifier();
    return reminder;
}

ReminderList VdirReminderStore::newCalendar() {
    ReminderList list;
    list.calendarIdentifier = newIdentifier();
    list.sourceIdentifier = QString::fromLatin1(localSourceIdentifier);
    return list;
}

void VdirReminderStore::writeAtomically(const QString& path, const QByteArray& bytes) {
    // A file kept elsewhere behind a symbolic link keeps its link: the file
    // the link leads to is replaced, in its own folder. A link that leads
    // nowhere is replaced itself.
    QString file = path;
    if (const QFileInfo link(path); link.isSymLink()) {
        const QString linked = link.canonicalFilePath();
        if (!linked.isEmpty()) file = linked;
    }
    const QByteArray target = QFile::encodeName(file);
    struct stat existing {};
    const bool keepMode = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    // A temporary file of a name no one else uses, created exclusively and
    // never through a link, so whatever lies beside the file stays untouched.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        throw ReminderStoreError(ReminderStoreError::ioFailure,
                                 QStringLiteral("Could not write %1: %2").arg(path, qt_error_string(errno)));
    }
    bool written = true;
    int failure = 0;
    // The file's permissions before its first byte: a reminder kept private
    // is never readable by others while written, nor if the write ends there.
    if (keepMode && ::fchmod(fd, existing.st_mode & 0777) != 0) {
        written = false;
        failure = errno;
    }
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            written = false;
            failure = n < 0 ? errno : ENOSPC;  // nothing written and no error: a full disk
        }
    }
    const auto step = [&](auto operation) {
        if (written && !operation()) {
            written = false;
            failure = errno;
        }
    };
    step([&] { return ::fsync(fd) == 0; });
    if (::close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    step([&] { return ::rename(temporary.constData(), target.constData()) == 0; });
    if (!written) {
        ::unlink(temporary.constData());
        throw ReminderStoreError(ReminderStoreError::ioFailure,
                                 QStringLiteral("Could not write %1: %2").arg(path, qt_error_string(failure)));
    }
    // The rename reaches the disk with its folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void VdirReminderStore::commitLists() {
    QMutexLocker lock(&m_mutex);
    m_uncommittedLists.clear();
}

void VdirReminderStore::takeBackUncommittedList(const QString& calendarIdentifier) {
    {
        QMutexLocker lock(&m_mutex);
        if (!m_uncommittedLists.remove(calendarIdentifier)) return;
    }
    // Only a folder that still holds nothing but its title goes.
    const QString folder = listFolder(calendarIdentifier);
    if (folder.isEmpty()) return;
    QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries != QStringList{displayNameFile}) return;
    if (dir.remove(displayNameFile) && QDir(rootPath()).rmdir(calendarIdentifier))
        info(QStringLiteral("Took back the new list folder ") + folder);
}

void VdirReminderStore::saveCalendar(ReminderList& list, bool commit) {
    // Files are written at once. A new list saved without a commit stays
    // until the commit of a new reminder's save, or goes when that save fails.
    QString folder = listFolder(list.calendarIdentifier);
    const bool created = folder.isEmpty();
    if (created) {
        // A new list: its folder gets a name the store made; the title goes
        // into "displayname".
        const QString path = rootPath() + QLatin1Char('/') + list.calendarIdentifier;
        const QFileInfo existing(path);
        if (!isSafeName(list.calendarIdentifier) || existing.exists() || existing.isSymLink()) {
            throw ReminderStoreError(ReminderStoreError::ioFailure,
                                     QStringLiteral("The list identifier is not a usable folder name"));
        }
        if (!QDir().mkpath(path)) {
            throw ReminderStoreError(ReminderStoreError::ioFailure,
                                     QStringLiteral("Could not create the list folder %1").arg(path));
        }
        folder = path;
    }
    writeAtomically(folder + QLatin1Char('/') + displayNameFile, list.title.toUtf8() + '\n');
    list = listAt(folder);
    if (commit) {
        commitLists();
    } else if (created) {
        QMutexLocker lock(&m_mutex);
        m_uncommittedLists.insert(list.calendarIdentifier);
    }
}

void VdirReminderStore::createReminderFile(Reminder& reminder, const QDateTime& now) {
    if (!reminder.calendar) {
        throw ReminderStoreError(ReminderStoreError::notFound, QStringLiteral("The reminder has no list"));
    }
    const QString folder = listFolder(reminder.calendar->calendarIdentifier);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        throw ReminderStoreError(ReminderStoreError::notFound,
                                 QStringLiteral("The list \"%1\" does not exist").arg(reminder.calendar->title));
    }
    if (!QFileInfo(folder).isWritable()) {
        throw ReminderStoreError(ReminderStoreError::readOnly,
                                 QStringLiteral("The list \"%1\" is read-only").arg(reminder.calendar->title));
    }
    // The file name is always one the store made, never taken from outside.
    const QString baseName = isSafeName(reminder.calendarItemIdentifier) ? reminder.calendarItemIdentifier
                                                                          : newIdentifier();
    const QString path = folder + QLatin1Char('/') + baseName + QStringLiteral(".ics");
    if (QFileInfo::exists(path)) {
        throw ReminderStoreError(ReminderStoreError::conflict, QStringLiteral("A reminder file %1 already exists").arg(path));
    }
    writeAtomically(path, VtodoFile::create(reminder, now));
    std::optional<Reminder> stored = loadFile(path, listAt(folder));
    if (!stored) {
        QFile::remove(path);
        throw ReminderStoreError(ReminderStoreError::ioFailure, QStringLiteral("The new reminder could not be read back"));
    }
    reminder = std::move(*stored);
}

void VdirReminderStore::saveReminder(Reminder& reminder, bool commit) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (reminder.isNew()) {
        // A create that fails leaves nothing behind: no file, and no list
        // folder made for it without a commit.
        try {
            createReminderFile(reminder, now);
        } catch (...) {
            if (reminder.calendar) takeBackUncommittedList(reminder.calendar->calendarIdentifier);
            throw;
        }
        if (commit) commitLists();
        return;
    }

    QString path = reminder.storeLocation;
    const QString root = QDir(rootPath()).canonicalPath();
    const QFileInfo location(path);
    if (path.isEmpty() || QFileInfo(location.absolutePath()).dir().canonicalPath() != root) {
        std::optional<Reminder> found = reminderWithIdentifier(reminder.calendarItemIdentifier);
        path = found ? found->storeLocation : QString();
    }
    const RegularFile::Read file = path.isEmpty() ? RegularFile::Read() : RegularFile::read(path, maxReminderFileSize);
    if (path.isEmpty() || file.outcome == RegularFile::Read::Outcome::absent) {
        throw ReminderStoreError(ReminderStoreError::notFound, QStringLiteral("The reminder no longer exists in the store"));
    }
    // Something else in the file's place (a named pipe, say) is neither
    // waited for nor written over.
    if (!file.ok()) {
        throw ReminderStoreError(ReminderStoreError::ioFailure,
                                 QStringLiteral("The reminder file %1 cannot be updated: %2").arg(path, file.problem()));
    }
    const QByteArray& current = file.bytes;
    if (!VtodoFile::hasChanges(*reminder.readState, reminder)) return;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isWritable()) {
        throw ReminderStoreError(ReminderStoreError::readOnly, QStringLiteral("The reminder's list is read-only"));
    }
    QString problem;
    const QByteArray changed = VtodoFile::applyChanges(current, *reminder.readState, reminder, now, &problem);
    if (changed.isEmpty()) {
        throw ReminderStoreError(ReminderStoreError::conflict,
                                 QStringLiteral("The reminder file changed and cannot be updated: ") + problem);
    }
    if (reminder.isCompleted && !reminder.readState->isCompleted) {
        // A repeating reminder keeps its series: the occurrence done becomes
        // a completed reminder of its own, written first so that a failure
        // to move the series on loses nothing.
        const QString copyIdentifier = newIdentifier();
        const std::optional<VtodoFile::Occurrences> next =
            VtodoFile::completeOccurrence(changed, copyIdentifier, now, &problem);
        if (next && next->series.isEmpty()) {
            throw ReminderStoreError(ReminderStoreError::conflict,
                                     QStringLiteral("The repeating reminder cannot be completed: ") + problem);
        }
        if (next) {
            const QString copyPath = folder + QLatin1Char('/') + copyIdentifier + QStringLiteral(".ics");
            if (QFileInfo::exists(copyPath) || QFileInfo(copyPath).isSymLink()) {
                throw ReminderStoreError(ReminderStoreError::conflict,
                                         QStringLiteral("A reminder file %1 already exists").arg(copyPath));
            }
            writeAtomically(copyPath, next->completedCopy);
            try {
                writeAtomically(path, next->series);
            } catch (...) {
                QFile::remove(copyPath);
                throw;
            }
            info(QStringLiteral("Completed one occurrence of a repeating reminder as ") + copyPath);
            if (commit) commitLists();
            const ReminderList list = listAt(folder);
            std::optional<Reminder> occurrence = loadFile(copyPath, list);
            if (std::optional<Reminder> stored = loadFile(path, list)) reminder = std::move(*stored);
            if (occurrence) reminder.completedOccurrence = std::make_shared<const Reminder>(std::move(*occurrence));
            return;
        }
    }
    writeAtomically(path, changed);
    if (commit) commitLists();
    std::optional<Reminder> stored = loadFile(path, listAt(folder));
    if (stored) reminder = std::move(*stored);
}
