/*
 * Puts a FIFO in the log's place to block its worker, then frees the worker through a temporary
 * reader thread.
 */
#include "support/StalledLogFile.h"

#include "core/services/FileLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

StalledLogFile::StalledLogFile(const QString& path) : m_path(path) {
    // Lines already queued must reach the real file before it is removed.
    FileLogger::waitUntilIdle();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    m_ready = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (m_ready) FileLogger::writeToFile(QStringLiteral("a line the FIFO never takes"));
}

StalledLogFile::~StalledLogFile() {
    if (!m_ready) return;
    // Opening for reading lets the worker's open for writing go through.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            // Without a writer, read can return 0 at once; the pause keeps the loop from spinning.
            if (::poll(&p, 1, 50) > 0 && ::read(fd, buffer, sizeof buffer) <= 0) ::usleep(10000);
        }
    });
    FileLogger::waitUntilIdle();
    ::unlink(QFile::encodeName(m_path).constData());
    stop = true;
    // Joined before the close, since the thread still polls fd, for up to 50 ms per wait.
    drain.join();
    if (fd >= 0) ::close(fd);
}
