#pragma once

#include "core/services/Loggable.h"
#include "core/sources/reminders/ReminderStore.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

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
// a file and nothing else in the folder is written through. Files that cannot
// be read as one reminder are skipped (logged once each) and never rewritten;
// the read then cannot vouch for every reminder, and says so.
//
// Completing a repeating reminder keeps its series: the occurrence done is
// saved as a completed reminder of its own and the series moves to its next
// occurrence (the saved reminder then holds the series); without a next
// occurrence the series itself is completed.
class VdirReminderStore : public ReminderStore, public Loggable<VdirReminderStore> {
public:
    // With an empty root the store follows the preference "remindersStorePath",
    // else <XDG data>/Brevant/Reminders, read afresh on every use.
    explicit VdirReminderStore(QString rootPath = {});

    static QString defaultRootPath();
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
    // With full access, every reminder file read, the list folders it was
    // read from still folders that can be listed, and none of them has it.
    bool knowsAbsent(const QString& identifier) const override;

    Reminder newReminder() override;
    ReminderList newCalendar() override;
    void saveReminder(Reminder& reminder, bool commit) override;
    void saveCalendar(ReminderList& list, bool commit) override;
    bool takeIncompleteRead() override;
    QString vanishedLocation() const override;

    // Every readable reminder of the given lists (all lists when empty), in
    // list order and file-name order, each identifier once.
    QList<Reminder> allReminders(const QList<ReminderList>& lists = {}) const;
    // The same; `everyFileRead` tells whether every reminder file could be used.
    QList<Reminder> allReminders(const QList<ReminderList>& lists, bool* everyFileRead) const;

    static constexpr const char* localSourceIdentifier = "local";
    // A larger reminder file is skipped (and logged) rather than read: one
    // reminder takes a few kilobytes, and a huge file would stall the load.
    static constexpr qint64 maxReminderFileSize = 2 * 1024 * 1024;

private:
    struct FileSignature {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        quint64 inode = 0;
        bool operator==(const FileSignature&) const = default;
    };
    struct CachedFile {
        FileSignature signature;
        // What the file was delivered as (its read state); none: the file
        // cannot be used.
        std::shared_ptr<const Reminder> reminder;
    };

    std::optional<Reminder> loadFile(const QString& path, const ReminderList& list) const;
    void reportOnce(const QString& path, const FileSignature& signature, const QString& message) const;
    // Logs (once each) the entries of a folder whose names are not valid
    // UTF-8, which a folder listing leaves out without a word: list folders
    // when `folders`, else reminder files. Answers how many there are.
    int reportUnreadableNames(const QString& folder, bool folders) const;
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
    mutable QHash<QString, CachedFile> m_cache;
    mutable QSet<QString> m_reported;
    // Reads that could not vouch for every reminder: a reminder file that
    // could not be read, or a list folder that read empty after it held
    // reminders (a sync tool replacing it); the count each list folder held.
    mutable bool m_incompleteRead = false;
    mutable QHash<QString, qsizetype> m_listCounts;
    // The roots found with full access while this store lived.
    mutable QSet<QString> m_rootsInUse;
};
