#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>
#include <vector>

// The application's own log file: UTF-8, one line per accepted log call,
// appended at the end, moved aside to "brevant.previous.log" once it grows
// past 5,242,880 bytes, so at most the current file and one previous file
// exist. Each line stands on a line of its own: a line a full disk cuts
// short is taken back out of the file and written, with those after it, once
// there is room again; a file that ends inside a line (a run cut off) gets
// a line end before the next line.
//
// Every change to the file runs on one serial worker thread, in the order the
// work was handed over; callers never wait for it. Its own problems go to the
// system log only (category "FileLogger"), never into the file it keeps.
class FileLogger {
public:
    FileLogger() = delete;

    static constexpr quint64 rotationLimit = 5 * 1024 * 1024;

    // <XDG data>/net.maelbrook.apps.Brevant/logs/brevant.log, worked out
    // afresh on every access; none when there is no data folder.
    static std::optional<QString> fileURL();
    // The same folder, "brevant.previous.log".
    static std::optional<QString> previousFileURL();

    // Queues the creation of the log folder.
    static void initialize();
    // Queues the append of one line (the line end is added) and the rotation check.
    static void writeToFile(const QString& line);
    // The same for a line given as UTF-8. The bytes are copied at once into
    // the batch of lines waiting for the worker, which takes the whole batch
    // in one go and writes it with one flush.
    static void writeUtf8Line(std::string_view line);
    // Moves the file aside when it is larger than the limit; runs on the caller's thread.
    static void rotateLogFileIfNeeded(quint64 maxSizeInBytes);
    // The whole file, read on the caller's thread; "Log file does not exist
    // yet." when it is missing; none when it cannot be read as UTF-8.
    static std::optional<QString> getLogFileContents();
    // Queues the emptying of the file; the previous file is left alone.
    static void clearLogFile();

    // How long quitting and feedback wait for the file to take its lines.
    static constexpr qint64 shutdownWaitMs = 1500;

    // Blocks until the work queued so far has run, for at most `limitMs`
    // (negative: without limit); answers whether it did, and tells the system
    // log when it gave up. Does nothing when called from the worker itself.
    static bool waitUntilIdle(qint64 limitMs = -1);
    // At quit: waits a bounded time for the lines handed over so far; what
    // the file has not taken by then is given up (a line in the system log
    // says so) and the worker is left behind. Answers whether all was written.
    static bool finishForQuit();
};
