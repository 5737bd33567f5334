#pragma once

#include "core/services/Loggable.h"
#include "core/sources/reminders/ReminderReadCache.h"
#include "core/sources/reminders/ReminderStore.h"

#include <QFuture>
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

struct stat;

// The reminders store as a folder of iCalendar files (the vdir layout): one
// sub-folder per list, its title in a "displayname" file (else the folder's
// name), one ".ics" file per reminder holding one VTODO.
//
// Access follows the folder: no root folder yet → not determined; the access
// request creates it with a list "Reminders" → full access; a root that cannot
// be read → denied. A root this store has used and that is gone is not
// created again: it is a store that failed, and the request fails naming it.
//
// Every sub-folder is a list, whatever its name; only a link leading out of
// the root is refused. Folders the store makes get a name of its own.
//
// Every write goes to a temporary file of a new name, created exclusively
// beside the target, synced and renamed over it, so a reader never sees half
// a file and nothing else in the folder is written through. A reminder file
// that is a symbolic link stays one: the file it leads to is replaced, in
// that file's own folder. Files that cannot be read as one reminder are
// skipped (logged once each) and never rewritten;
// the read then cannot vouch for every reminder, and says so. A list folder
// that is gone or reads empty, and a store that reads empty, vouch for none
// of their reminders (a sync tool replacing a folder, a drive not mounted).
//
// A cancelled reminder (STATUS:CANCELLED) is closed: it is read, so it is
// not taken for gone, but neither fetch delivers it.
//
// With a read cache file, what the reads parsed is kept there (see
// ReminderReadCache) and the first read of a later store over the same files
// takes each unchanged file's reminder from it.
//
// Completing a repeating reminder keeps its series: the occurrence done is
// saved as a completed reminder of its own and the series moves to its next
// occurrence (the saved reminder then holds the series); without a next
// occurrence the series itself is completed.
class VdirReminderStore : public ReminderStore, public Loggable<VdirReminderStore> {
public:
    // With an empty root the store follows the preference "remindersStorePath",
    // else <XDG data>/Brevant/Reminders, read afresh on every use.
    // `readCacheFile`: where what the reads parsed is kept between runs; none
    // when empty.
    explicit VdirReminderStore(QString rootPath = {}, QString readCacheFile = {});
    // Waits for the read cache's last write.
    ~VdirReminderStore() override;

    static QString defaultRootPath();
    // <XDG cache>/Brevant/reminders-read.cache
    static QString defaultReadCacheFile();
    // The read cache is written in the background after a read that parsed a
    // file or found one gone; this waits until the last such write is done.
    void waitForReadCacheWrite() const;
    QString rootPath() const;

    QString location() const override { return rootPath(); }
    int authorizationStatus() const override;
    QFuture<bool> requestFullAccess() override;

    QList<ReminderList> calendars() const override;
    std::optional<ReminderList> defaultCalendarForNewReminders() const override;
    QList<ReminderSource> sources() const override;

    QFuture<std::optional<QList<Reminder>>> fetchIncompleteReminders(const QList<ReminderList>& lists) override;
    QFuture<std::optional<QList<Reminder>>> fetchCompletedReminders(const QDateTime& start, const QDateTime& end,
                                                                   const QList<ReminderList>& lists) override;
    QFuture<std::optional<OpenAndCompleted>> fetchOpenAndCompletedReminders(const QDateTime& start,
                                                                           const QDateTime& end,
                                                                           const QList<ReminderList>& lists) override;
    std::optional<Reminder> reminderWithIdentifier(const QString& identifier) const override;
    // Reads every list afresh; with full access, by lastReadShowsGone.
    bool knowsAbsent(const QString& identifier) const override;
    // Every file of the read could be used and some reminder was among them,
    // and: the list folder the reminder was last read from was read, holds
    // reminders and lacks it; or, for a reminder this store never read, no
    // list folder of the store reads empty or is gone while a reminder last
    // seen in it is not seen now.
    bool lastReadShowsGone(const QString& identifier) const override;

    Reminder newReminder() override;
    ReminderList newCalendar() override;
    void saveReminder(Reminder& reminder, bool commit) override;
    void saveCalendar(ReminderList& list, bool commit) override;
    bool takeIncompleteRead() override;
    // By the list's folder.
    QHash<QString, QString> listsOfLastRead() const override;
    // Each reminder recalled counts as last seen in its folder, unless this
    // store has read it since; the roots of those folders, and the store's
    // root when the board held reminders before any list was recorded, were
    // in use.
    void recallEarlierReads(const QHash<QString, QString>& listOfReminder, bool heldReminders) override;
    QString vanishedLocation() const override;
    QString notAFolderLocation() const override;

    // Every readable reminder of the given lists (all lists when empty), in
    // list order and file-name order, each identifier once.
    QList<Reminder> allReminders(const QList<ReminderList>& lists = {}) const;
    // The same; `everyFileRead` tells whether every reminder file could be used.
    QList<Reminder> allReminders(const QList<ReminderList>& lists, bool* everyFileRead) const;

    static constexpr const char* localSourceIdentifier = "local";
    // The file of a list folder that holds the list's title.
    static constexpr const char* displayNameFileName = "displayname";
    // A larger reminder file is skipped (and logged) rather than read: one
    // reminder takes a few kilobytes, and a huge file would stall the load.
    static constexpr qint64 maxReminderFileSize = 2 * 1024 * 1024;

private:
    using FileSignature = ReminderReadCache::Signature;
    // What a file was delivered as (its read state); without a reminder: the
    // file cannot be used.
    using CachedFile = ReminderReadCache::Entry;

    // Once per store, ahead of its first read: what earlier runs parsed.
    void takeReadCache() const;
    // After a read of `folders` that listed `paths`: files of those folders
    // that are gone, and files of folders that are gone, leave the cache,
    // and a cache that changed is written.
    void keepReadCache(const QSet<QString>& folders, const QSet<QString>& paths) const;
    // A file at `path` as the folder it was listed in (open) and its name there.
    struct FileInFolder {
        int folder = -1;
        QByteArray name;
    };
    // `listed`: the file's status as a listing just found it, else it is
    // looked up; `at`: where the listing found it, to open it by its name alone.
    std::optional<Reminder> loadFile(const QString& path, const ReminderList& list, const struct stat* listed = nullptr,
                                     const FileInFolder* at = nullptr) const;
    // The same, as the reminder kept for the file (its read state); none when
    // the file cannot be used.
    std::shared_ptr<const Reminder> loadState(const QString& path, const ReminderList& list,
                                              const struct stat* listed = nullptr,
                                              const FileInFolder* at = nullptr) const;
    void reportOnce(const QString& path, const FileSignature& signature, const QString& message) const;
    // Logs (once each) the list folders of the root whose names are not
    // valid UTF-8, which a folder listing leaves out without a word. Answers
    // how many there are.
    int reportUnreadableListFolders(const QString& root) const;
    ReminderList listAt(const QString& folderPath) const;
    QString listFolder(const QString& calendarIdentifier) const;
    static void writeAtomically(const QString& path, const QByteArray& bytes);
    void createReminderFile(Reminder& reminder, const QDateTime& now);

    // New list folders saved without a commit: a new reminder's save commits
    // them; when that save fails they are taken back.
    void commitLists();
    void takeBackUncommittedList(const QString& calendarIdentifier);

    QString m_fixedRoot;
    QSet<QString> m_uncommittedLists;
    mutable QMutex m_mutex;
    mutable ReminderReadCache::Entries m_cache;
    const QString m_readCacheFile;
    mutable bool m_readCacheTaken = false;
    // The cache holds what its file does not: a file parsed, or one gone.
    mutable bool m_readCacheChanged = false;
    struct ReadCacheWrites;
    std::shared_ptr<ReadCacheWrites> m_readCacheWrites;
    mutable quint64 m_readCacheSnapshots = 0;
    mutable QFuture<void> m_readCacheWrite;
    mutable QSet<QString> m_reported;
    // Reads that could not vouch for every reminder: a reminder file that
    // could not be read.
    mutable bool m_incompleteRead = false;
    // Where each reminder was read last while this store lived (or, recalled,
    // in an earlier run), and what the last read could vouch for: a reminder
    // is known gone only from its own list folder, read with reminders in it.
    struct LastSeen {
        QString folder;
        quint64 read = 0;  // the read that saw it there; 0: recalled
    };
    mutable QHash<QString, LastSeen> m_lastSeen;
    mutable quint64 m_reads = 0;
    mutable quint64 m_lastRead = 0;
    mutable QSet<QString> m_unvouchedFolders;
    mutable QSet<QString> m_lastReadFolders;  // the list folders the last read listed
    mutable bool m_lastReadVouches = false;
    // The roots found with full access while this store lived.
    mutable QSet<QString> m_rootsInUse;
};
