#pragma once

#include <QString>

#include <atomic>
#include <thread>

// Makes the file log's path a FIFO nobody reads and hands the log one line,
// so its worker hangs opening the file. On destruction a reader drains the
// FIFO until the worker has caught up, and the FIFO is removed, so later
// tests of the same binary find a working log.
class StalledLogFile {
public:
    explicit StalledLogFile(const QString& path);
    ~StalledLogFile();

    bool isReady() const { return m_ready; }

private:
    QString m_path;
    bool m_ready = false;
};
