#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reminder files as another program writes them, read and written whole.
namespace ReminderFiles {

// A calendar holding one VTODO made of the given lines.
inline QByteArray ics(const QByteArray& todoLines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\nBEGIN:VTODO\r\n" + todoLines +
           "END:VTODO\r\nEND:VCALENDAR\r\n";
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A named pipe that no program writes to, made at `path`.
inline void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Whether `work`, run on a thread of its own, ends within `bound`. When it
// does not (a read waits on one of the named pipes `fifos`), each pipe is
// given a writer that leaves at once, again and again until the work ends,
// so that nothing is left waiting when the test goes on.
inline bool endsWithin(std::chrono::milliseconds bound, const std::function<void()>& work, const QStringList& fifos) {
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(bound) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        for (const QString& fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    return false;
}

}  // namespace ReminderFiles
