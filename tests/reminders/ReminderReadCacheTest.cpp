// The reminders' read cache: a later store over the same files takes each
// unchanged file's reminder from what an earlier one parsed, and anything
// changed, gone, new or doubtful is read from the files.
#include "core/sources/reminders/ReminderReadCache.h"
#include "core/sources/reminders/VdirReminderStore.h"
#include "platform/WorkPool.h"
#include "reminders/ReminderFiles.h"
#include "sources/SourceTestSupport.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ReminderFiles::ics;
using ReminderFiles::readFile;
using ReminderFiles::writeFile;

class ReadCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + QStringLiteral("/Reminders");
        m_cache = m_dir.path() + QStringLiteral("/cache/Brevant/reminders-read.cache");
        m_list = m_root + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(m_list));
        writeFile(m_list + QStringLiteral("/displayname"), "Work");
    }

    // Every reminder a fresh store with the cache reads, by identifier; the
    // store is gone (its cache written) when this returns.
    std::map<QString, Reminder> readAll(bool* everyFileRead = nullptr) {
        VdirReminderStore store(m_root, m_cache);
        std::map<QString, Reminder> byId;
        for (Reminder& reminder : store.allReminders({}, everyFileRead))
            byId[reminder.calendarItemIdentifier] = std::move(reminder);
        return byId;
    }

    QString file(const QString& name) const { return m_list + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
    QString m_root, m_cache, m_list;
};

void expectSameReminder(const Reminder& cached, const Reminder& parsed) {
    SCOPED_TRACE(parsed.calendarItemIdentifier.toStdString());
    EXPECT_EQ(cached.calendarItemIdentifier, parsed.calendarItemIdentifier);
    EXPECT_EQ(cached.title, parsed.title);
    EXPECT_EQ(cached.calendar, parsed.calendar);
    EXPECT_EQ(cached.isCompleted, parsed.isCompleted);
    EXPECT_EQ(cached.isCancelled, parsed.isCancelled);
    EXPECT_EQ(cached.priority, parsed.priority);
    // Moments compare by instant; their kind (local, UTC) is kept too.
    const auto sameMoment = [](const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
        EXPECT_EQ(a, b);
        if (a && b) {
            EXPECT_EQ(a->timeSpec(), b->timeSpec());
            EXPECT_EQ(a->date(), b->date());
            EXPECT_EQ(a->time(), b->time());
        }
    };
    sameMoment(cached.creationDate, parsed.creationDate);
    sameMoment(cached.lastModifiedDate, parsed.lastModifiedDate);
    sameMoment(cached.completionDate, parsed.completionDate);
    EXPECT_EQ(cached.dueDateComponents, parsed.dueDateComponents);
    if (cached.dueDateComponents && parsed.dueDateComponents)
        sameMoment(cached.dueDateComponents->date(), parsed.dueDateComponents->date());
    EXPECT_EQ(cached.notes, parsed.notes);
    EXPECT_EQ(cached.recurrenceRules, parsed.recurrenceRules);
    EXPECT_EQ(cached.storeLocation, parsed.storeLocation);
    ASSERT_TRUE(cached.readState);
    EXPECT_EQ(cached.readState->title, parsed.title);
}

// Sets a file's modification time back to what it was, as an edit that
// keeps the size and is made within one tick of the clock leaves it.
void keepModificationTime(const QString& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct stat statOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info;
}

TEST_F(ReadCacheTest, ALaterStoreTakesUnchangedRemindersFromTheCacheAsTheyWereParsed) {
    MessageCapture::expectInTest(QStringLiteral("Skipping reminder file"));
    writeFile(file(QStringLiteral("one.ics")),
              ics("UID:uid-1\r\nSUMMARY:A rather long title folded over more than \r\n one line\r\n"
                  "DESCRIPTION:Line one\\nLine two\r\nPRIORITY:5\r\nCREATED:20240102T030405Z\r\n"
                  "LAST-MODIFIED:20240203T040506Z\r\nDUE;TZID=Europe/Berlin:20250102T093000\r\n"
                  "RRULE:FREQ=WEEKLY;INTERVAL=2\r\nRRULE:FREQ=DAILY\r\n"));
    writeFile(file(QStringLiteral("two.ics")),
              ics("UID:uid-2\r\nSTATUS:COMPLETED\r\nCOMPLETED:20250301T120000Z\r\nDUE;VALUE=DATE:20250305\r\n"));
    writeFile(file(QStringLiteral("three.ics")), ics("UID:uid-3\r\nDUE:20250306T101500Z\r\nRRULE:FREQ=HOURLY\r\n"));
    writeFile(file(QStringLiteral("four.ics")), ics("UID:uid-4\r\nSUMMARY:Floating\r\nDUE:20250307T080000\r\n"));
    writeFile(file(QStringLiteral("five.ics")), ics("UID:uid-5\r\nSUMMARY:Called off\r\nSTATUS:CANCELLED\r\n"));
    // Not parseable: not kept, so it is looked at (and told of) again.
    writeFile(file(QStringLiteral("bad.ics")), "not a calendar");

    bool everyFileRead = true;
    const std::map<QString, Reminder> parsed = readAll(&everyFileRead);
    ASSERT_EQ(parsed.size(), 5u);
    EXPECT_FALSE(everyFileRead);
    ASSERT_TRUE(QFileInfo::exists(m_cache));
    EXPECT_EQ(QFileInfo(m_cache).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                  QFile::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(ReminderReadCache::read(m_cache).size(), 5);

    // What the later store delivers for an unchanged file is the cache's: a
    // reminder kept there with other notes comes back with them.
    const QString one = file(QStringLiteral("one.ics"));
    ReminderReadCache::Entries kept = ReminderReadCache::read(m_cache);
    ASSERT_TRUE(kept.contains(one));
    Reminder marked = *kept[one].reminder;
    marked.notes = QStringLiteral("Only in the cache");
    kept[one].reminder = std::make_shared<const Reminder>(std::move(marked));
    ASSERT_TRUE(ReminderReadCache::write(m_cache, kept));

    LogCapture log;
    const std::map<QString, Reminder> cached = readAll(&everyFileRead);
    ASSERT_EQ(cached.size(), parsed.size());
    for (const auto& [id, reminder] : parsed)
        if (id != QStringLiteral("uid-1")) expectSameReminder(cached.at(id), reminder);
    EXPECT_EQ(cached.at(QStringLiteral("uid-1")).notes, QStringLiteral("Only in the cache"));
    EXPECT_FALSE(everyFileRead);
    EXPECT_EQ(log.count(QStringLiteral("bad.ics")), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
}

// Another program rewrites a reminder file in place, keeping its size, and
// sets its modification time back: its change time still moved, so this
// start and the next read what the file says now, and the cache keeps that.
TEST_F(ReadCacheTest, AFileRewrittenInPlaceWithItsSizeAndModificationTimeKeptIsReadAfresh) {
    const QString ferns = file(QStringLiteral("ferns.ics"));
    const QByteArray before = ics("UID:ferns\r\nSUMMARY:Water the ferns\r\nSTATUS:NEEDS-ACTION\r\nX-PAD:x\r\n");
    const QByteArray after = ics("UID:ferns\r\nSUMMARY:Water the palms\r\nSTATUS:COMPLETED\r\nX-PAD:xxxx\r\n");
    ASSERT_EQ(before.size(), after.size());
    writeFile(ferns, before);
    const std::map<QString, Reminder> first = readAll();
    ASSERT_EQ(first.at(QStringLiteral("ferns")).title, QStringLiteral("Water the ferns"));
    ASSERT_FALSE(first.at(QStringLiteral("ferns")).isCompleted);

    const struct stat was = statOf(ferns);
    // A change within the clock's tick of the first write would keep the change time too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(ferns, after);
    keepModificationTime(ferns, was);
    const struct stat now = statOf(ferns);
    ASSERT_EQ(now.st_ino, was.st_ino);
    ASSERT_EQ(now.st_size, was.st_size);
    ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);

    for (const char* start : {"the start after the change", "the start after that"}) {
        SCOPED_TRACE(start);
        const std::map<QString, Reminder> read = readAll();
        ASSERT_EQ(read.count(QStringLiteral("ferns")), 1u);
        EXPECT_EQ(read.at(QStringLiteral("ferns")).title, QStringLiteral("Water the palms"));
        EXPECT_TRUE(read.at(QStringLiteral("ferns")).isCompleted);
        const ReminderReadCache::Entries kept = ReminderReadCache::read(m_cache);
        ASSERT_TRUE(kept.value(ferns).reminder);
        EXPECT_EQ(kept.value(ferns).reminder->title, QStringLiteral("Water the palms"));
    }
}

TEST_F(ReadCacheTest, WhatChangedWentOrCameSinceTheEarlierStoreIsReadFromTheFiles) {
    const auto reminderNamed = [](const char* uid, const char* title) {
        return ics(QByteArray("UID:") + uid + "\r\nSUMMARY:" + title + "\r\n");
    };
    writeFile(file(QStringLiteral("edited.ics")), reminderNamed("edited", "Before"));
    writeFile(file(QStringLiteral("replaced.ics")), reminderNamed("replaced", "Before"));
    writeFile(file(QStringLiteral("gone.ics")), reminderNamed("gone", "Here"));
    writeFile(file(QStringLiteral("kept.ics")), reminderNamed("kept", "Kept"));
    const QString deletedList = m_root + QStringLiteral("/deleted");
    ASSERT_TRUE(QDir().mkpath(deletedList));
    writeFile(deletedList + QStringLiteral("/old.ics"), reminderNamed("old", "Old"));
    ASSERT_EQ(readAll().size(), 5u);
    ASSERT_EQ(ReminderReadCache::read(m_cache).size(), 5);

    // Edited in place (a new size), replaced through a rename with the same
    // size and time (a new inode), one removed, one new and a whole list deleted.
    writeFile(file(QStringLiteral("edited.ics")), reminderNamed("edited", "After an edit"));
    const struct stat before = statOf(file(QStringLiteral("replaced.ics")));
    writeFile(file(QStringLiteral("replacement.tmp-new")), reminderNamed("replaced", "Later!"));
    ASSERT_EQ(::rename(QFile::encodeName(file(QStringLiteral("replacement.tmp-new"))).constData(),
                       QFile::encodeName(file(QStringLiteral("replaced.ics"))).constData()),
              0);
    keepModificationTime(file(QStringLiteral("replaced.ics")), before);
    ASSERT_EQ(statOf(file(QStringLiteral("replaced.ics"))).st_size, before.st_size);
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("gone.ics"))));
    writeFile(file(QStringLiteral("new.ics")), reminderNamed("new", "New"));
    ASSERT_TRUE(QDir(deletedList).removeRecursively());

    std::map<QString, Reminder> read = readAll();
    QStringList ids;
    for (const auto& [id, reminder] : read) ids.append(id + QLatin1Char('=') + reminder.title.value_or(QString()));
    EXPECT_EQ(ids, (QStringList{"edited=After an edit", "kept=Kept", "new=New", "replaced=Later!"}));
    // The cache no longer holds the files that went, nor those of the list.
    QStringList kept;
    for (const QString& path : ReminderReadCache::read(m_cache).keys()) kept.append(QFileInfo(path).fileName());
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"edited.ics", "kept.ics", "new.ics", "replaced.ics"}));
}

TEST_F(ReadCacheTest, ACacheThatCannotBeUsedIsPassedOverAndWrittenAgain) {
    writeFile(file(QStringLiteral("a.ics")), ics("UID:a\r\nSUMMARY:First\r\n"));
    writeFile(file(QStringLiteral("b.ics")), ics("UID:b\r\nSUMMARY:Second\r\nDUE;VALUE=DATE:20250305\r\n"));
    ASSERT_EQ(readAll().size(), 2u);
    const QByteArray good = readFile(m_cache);
    ASSERT_FALSE(good.isEmpty());

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray otherVersion = good;
    otherVersion[4] = char(otherVersion[4] + 1);
    QByteArray versionBefore = good;
    versionBefore[4] = char(versionBefore[4] - 1);
    QByteArray hugeCount = good;
    std::memset(hugeCount.data() + 8, 0x7f, 4);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"cut short", good.left(good.size() / 2)},
        {"one byte short", good.chopped(1)},
        {"with bytes after its end", good + "x"},
        {"of another version", otherVersion},
        {"of the version before", versionBefore},
        {"counting more entries than it holds", hugeCount},
        {"not a cache", QByteArray(200, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_cache);
        writeFile(m_cache, c.bytes);
        QString problem;
        EXPECT_TRUE(ReminderReadCache::read(m_cache, &problem).isEmpty());
        EXPECT_FALSE(problem.isEmpty());

        LogCapture log;
        const std::map<QString, Reminder> read = readAll();
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read.at(QStringLiteral("a")).title, QStringLiteral("First"));
        EXPECT_EQ(read.at(QStringLiteral("b")).dueDateComponents->day, 5);
        EXPECT_EQ(log.count(QStringLiteral("is not used, it")), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        // Written whole again by that read.
        EXPECT_EQ(ReminderReadCache::read(m_cache).size(), 2);
    }
}

// Something other than a regular file at the cache's path is passed over at
// once: a named pipe no program writes to would otherwise hold the start.
TEST_F(ReadCacheTest, ACacheThatIsNotARegularFileIsPassedOverWithoutWaiting) {
    MessageCapture::expectInTest(QStringLiteral("The reminders' read cache"));
    writeFile(file(QStringLiteral("a.ics")), ics("UID:a\r\nSUMMARY:First\r\n"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_cache).absolutePath()));
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a named pipe", [&] { ReminderFiles::makeFifo(m_cache); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(m_cache)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_cache);
        QDir(m_cache).removeRecursively();
        c.make();
        LogCapture log;
        std::map<QString, Reminder> read;
        EXPECT_TRUE(ReminderFiles::endsWithin(std::chrono::seconds(10), [&] { read = readAll(); }, {m_cache}))
            << "the read waited on the cache";
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read.at(QStringLiteral("a")).title, QStringLiteral("First"));
        EXPECT_EQ(log.count(QStringLiteral("is not used, it is %1, not a regular file").arg(QLatin1String(c.name))), 1)
            << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ReadCacheTest, ACacheThatCannotBeWrittenIsToldAndTheRemindersAreReadAllTheSame) {
    MessageCapture::expectInTest(QStringLiteral("The reminders' read cache"));
    writeFile(file(QStringLiteral("a.ics")), ics("UID:a\r\nSUMMARY:First\r\n"));
    // A file where the cache's folder would be.
    writeFile(m_dir.path() + QStringLiteral("/blocked"), "a file");
    m_cache = m_dir.path() + QStringLiteral("/blocked/reminders-read.cache");
    LogCapture log;
    EXPECT_EQ(readAll().size(), 1u);
    EXPECT_EQ(log.count(QStringLiteral("could not be written")), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readAll().size(), 1u);
}

// The files a list's folder lists, as it lists them: any case of the
// extension, no hidden files, no folders, in name order.
TEST_F(ReadCacheTest, AListReadsItsVisibleReminderFilesInNameOrder) {
    writeFile(file(QStringLiteral("b.ics")), ics("UID:b\r\n"));
    writeFile(file(QStringLiteral("a.ics")), ics("UID:a\r\n"));
    writeFile(file(QStringLiteral("UPPER.ICS")), ics("UID:upper\r\n"));
    writeFile(file(QStringLiteral(".hidden.ics")), ics("UID:hidden\r\n"));
    writeFile(file(QStringLiteral("notes.txt")), ics("UID:text\r\n"));
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("folder.ics"))));
    ASSERT_EQ(::symlink("a.ics", QFile::encodeName(file(QStringLiteral("link-to-a.ics"))).constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(file(QStringLiteral("link-to-folder.ics"))).constData()), 0);

    VdirReminderStore store(m_root, m_cache);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "parsed" : "from the cache");
        LogCapture log;
        bool everyFileRead = false;
        QStringList order;
        for (const Reminder& reminder : store.allReminders({}, &everyFileRead))
            order.append(QFileInfo(reminder.storeLocation).fileName());
        // The link repeats a's identifier: told once, and a's file is read.
        EXPECT_EQ(order, (QStringList{"UPPER.ICS", "a.ics", "b.ics"}));
        EXPECT_TRUE(everyFileRead);
        EXPECT_EQ(log.count(QStringLiteral("link-to-a.ics")), pass == 0 ? 1 : 0);
    }
}

// The cache serves the next start only: it is written by the background
// pool's thread at the lowest processor priority, behind the background
// work queued before it. A store that goes while its write still waits
// takes the write over, at its own thread's priority.
TEST_F(ReadCacheTest, TheCacheIsWrittenInTheBackgroundAtTheLowestPriority) {
    const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    const int ownNice = niceOfThisThread();
    const auto holdBackgroundThread = [](std::promise<void>& release) {
        backgroundWorkPool()->start([held = release.get_future().share()] { held.wait(); });
    };
    writeFile(file(QStringLiteral("a.ics")), ics("UID:uid-a\r\nSUMMARY:Alpha\r\n"));
    {
        std::promise<void> release;
        holdBackgroundThread(release);
        VdirReminderStore store(m_root, m_cache);
        EXPECT_EQ(store.allReminders({}).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(m_cache)) << "the cache was written ahead of the background work";
        // Runs on the same thread once the write is done.
        std::atomic<int> writerNice{-100};
        backgroundWorkPool()->start([&] { writerNice = niceOfThisThread(); });
        release.set_value();
        ASSERT_TRUE(backgroundWorkPool()->waitForDone(10000));
        EXPECT_TRUE(QFileInfo::exists(m_cache));
        EXPECT_EQ(writerNice.load(), 19);
    }
    writeFile(file(QStringLiteral("b.ics")), ics("UID:uid-b\r\nSUMMARY:Beta\r\n"));
    {
        std::promise<void> release;
        holdBackgroundThread(release);
        {
            VdirReminderStore store(m_root, m_cache);
            EXPECT_EQ(store.allReminders({}).size(), 2);
        }
        release.set_value();
        ASSERT_TRUE(backgroundWorkPool()->waitForDone(10000));
    }
    EXPECT_EQ(niceOfThisThread(), ownNice);
    QString problem;
    EXPECT_EQ(ReminderReadCache::read(m_cache, &problem).size(), 2) << problem.toStdString();
    // The long work pool's threads keep their priority.
    std::atomic<int> longNice{-100};
    longWorkPool()->start([&] { longNice = niceOfThisThread(); });
    ASSERT_TRUE(longWorkPool()->waitForDone(10000));
    EXPECT_EQ(longNice.load(), ownNice);
}

}  // namespace
