#include "core/sources/reminders/ReminderListsWatcher.h"
#include "reminders/ReminderFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

// A sync tool makes a list's folder, then writes its title just after; the
// title is later replaced by a rename and rewritten in place. Each step is
// told, and the title file is followed once it is there.
TEST(ReminderListsWatcherTest, FollowsANewListAndItsTitleAsTheyArrive) {
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Reminders");
    ASSERT_TRUE(QDir().mkpath(root));
    ReminderListsWatcher watcher(root);
    int told = 0;
    QObject::connect(&watcher, &ReminderListsWatcher::listsChanged, [&told] { ++told; });
    // Turns the event loop until the watcher tells of a change.
    const auto toldOfChange = [&told](const std::function<void()>& change) {
        const int before = told;
        change();
        QDeadlineTimer deadline(5000);
        while (told == before && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return told > before;
    };
    const QString list = root + QStringLiteral("/000-new");
    const QString title = list + QStringLiteral("/displayname");

    EXPECT_TRUE(toldOfChange([&] { ASSERT_TRUE(QDir().mkpath(list)); })) << "a new list folder";
    EXPECT_TRUE(toldOfChange([&] { ReminderFiles::writeFile(title, "Groceries\n"); })) << "its title written";
    EXPECT_TRUE(watcher.watchedPaths().contains(title));
    EXPECT_FALSE(watcher.watchedPaths().contains(list)) << "reminder files are not followed";
    EXPECT_TRUE(toldOfChange([&] {
        ReminderFiles::writeFile(title + QStringLiteral(".tmp"), "Shopping\n");
        ASSERT_EQ(::rename(QFile::encodeName(title + QStringLiteral(".tmp")).constData(),
                           QFile::encodeName(title).constData()),
                  0);
    })) << "its title replaced by a rename";
    EXPECT_TRUE(watcher.watchedPaths().contains(title));
    EXPECT_TRUE(toldOfChange([&] { ReminderFiles::writeFile(title, "Market\n"); })) << "its title rewritten in place";
    EXPECT_TRUE(toldOfChange([&] { ASSERT_TRUE(QDir(list).removeRecursively()); })) << "the list removed";
}
