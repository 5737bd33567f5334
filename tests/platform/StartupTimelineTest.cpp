// The start's timeline file, as a program that starts Brevant reads it.
#include "platform/StartupTimeline.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Folds seconds and nanoseconds into one number: 2 s and 5 ns give 2000000005.
qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST(StartupTimelineTest, EachMomentIsALineOfItsEventAndTheMonotonicClockAndOnceMeansOnce) {
    // The file is named before the first moment, as the starting program
    // names it in the environment.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("timeline.txt"));
    qputenv("BREVANT_STARTUP_TIMELINE", QFile::encodeName(path));
    // This reading and the one after the marks bracket them, so each logged time can be checked
    // against both ends.
    const qint64 before = monotonicNs();
    ASSERT_TRUE(StartupTimeline::enabled());
    StartupTimeline::markOnce("window-shown");
    StartupTimeline::mark("loading-painted:0");
    // A repeated name adds no line through markOnce, while the repeated mark below adds a second
    // one: four calls, three lines.
    StartupTimeline::markOnce("window-shown");
    StartupTimeline::mark("loading-painted:0");
    const qint64 after = monotonicNs();
    qunsetenv("BREVANT_STARTUP_TIMELINE");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Each line ends in a newline, so splitting yields an empty fourth element; a missing final
    // newline would give three.
    ASSERT_EQ(lines.size(), 4) << "three lines and the end";
    EXPECT_TRUE(lines.last().isEmpty());
    const QList<QByteArray> events{"window-shown", "loading-painted:0", "loading-painted:0"};
    qint64 previous = before;
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        ASSERT_EQ(parts.size(), 2) << lines[i].constData();
        EXPECT_EQ(parts[0], events[i]);
        bool number = false;
        const qint64 at = parts[1].toLongLong(&number);
        ASSERT_TRUE(number);
        // Equal times are accepted, as two marks may read the same clock value.
        EXPECT_GE(at, previous);
        EXPECT_LE(at, after);
        previous = at;
    }
}

} // namespace
