#include "core/services/FileLogger.h"

#include "core/services/AppConfig.h"
#include "core/services/Loggable.h"
#include "platform/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

namespace {

const QString loggerName = QStringLiteral("FileLogger");

void reportInfo(const QString& text) { logging::systemRecord(QtInfoMsg, loggerName, text); }
void reportError(const QString& text) { logging::systemRecord(QtCriticalMsg, loggerName, text); }
void reportGiveUp(std::size_t items) {
    reportError(QStringLiteral("The log file did not take its lines within %1 ms; %2 pending writes given up")
                    .arg(QString::number(FileLogger::shutdownWaitMs), QString::number(items)));
}

// One worker thread running work items one at a time in submission order.
// At exit it is drained and joined, so lines handed over just before the end
// are still written; work handed over after that (from other objects' exit
// code) is dropped.
//
// Lines to append are items of their own: the worker takes a run of them in
// one go and appends them with one opening of the file.
class SerialQueue {
public:
    using LineMaker = std::function<QString()>;
    using LineWriter = std::function<void(const QStringList&)>;

    explicit SerialQueue(LineWriter writeLines) : m_writeLines(std::move(writeLines)), m_thread([this] { run(); }) {}

    bool async(std::function<void()> work) { return push({std::move(work), {}}); }
    bool asyncLine(LineMaker line) { return push({{}, std::move(line)}); }

private:
    struct Item {
        std::function<void()> work;
        LineMaker line;
    };

public:
    bool push(Item item) {
        bool wasEmpty = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return false;
            wasEmpty = m_items.empty();
            m_items.push_back(std::move(item));
        }
        // The worker sleeps only on an empty queue: waking it for every line
        // of a burst would cost a context switch per line.
        if (wasEmpty) m_wake.notify_one();
        return true;
    }

    // Lets the worker finish what was handed over (negative `limitMs`: without
    // limit). A worker that has made no progress for `limitMs` is taken as
    // stuck on a file that blocks (a FIFO without reader, a hung network
    // mount): its queued work is dropped and it is left behind, so it cannot
    // hold up the end of the process. A worker that is merely busy is waited
    // for: left running, it would format lines while the process tears down
    // the library state they need. Answers the number of items given up (the
    // one running included).
    std::size_t stop(qint64 limitMs) {
        std::unique_lock lock(m_mutex);
        if (m_stopping) return 0;
        m_stopping = true;
        m_wake.notify_one();
        if (isCurrentThread()) return 0;
        const auto drained = [this] { return m_finished; };
        if (limitMs < 0) {
            m_done.wait(lock, drained);
        } else {
            for (;;) {
                const std::uint64_t progressBefore = m_progress.load(std::memory_order_relaxed);
                if (m_done.wait_for(lock, std::chrono::milliseconds(limitMs), drained)) break;
                if (m_progress.load(std::memory_order_relaxed) != progressBefore) continue;
                const std::size_t dropped = m_items.size() + 1;
                m_items.clear();
                lock.unlock();
                m_thread.detach();
                return dropped;
            }
        }
        lock.unlock();
        m_thread.join();
        return 0;
    }

    bool isCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run() {
        constexpr qsizetype maxLinesAtOnce = 512;
        for (;;) {
            std::function<void()> work;
            std::vector<LineMaker> lines;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
                if (m_items.empty()) {  // stopping and drained
                    m_finished = true;
                    m_done.notify_all();
                    return;
                }
                if (m_items.front().work) {
                    work = std::move(m_items.front().work);
                    m_items.pop_front();
                } else {
                    while (!m_items.empty() && !m_items.front().work && qsizetype(lines.size()) < maxLinesAtOnce) {
                        lines.push_back(std::move(m_items.front().line));
                        m_items.pop_front();
                    }
                }
            }
            if (work) {
                work();
            } else {
                QStringList text;
                text.reserve(qsizetype(lines.size()));
                for (const LineMaker& line : lines) {
                    text.append(line());
                    m_progress.fetch_add(1, std::memory_order_relaxed);
                }
                m_writeLines(text);
            }
            m_progress.fetch_add(1, std::memory_order_relaxed);
        }
    }

    LineWriter m_writeLines;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Item> m_items;
    bool m_stopping = false;
    bool m_finished = false;
    std::atomic<std::uint64_t> m_progress{0};  // lines formatted and items finished: busy or stuck?
    std::thread m_thread;  // last, so the members above exist when it starts
};

void appendLines(const QStringList& lines);

SerialQueue& queue() {
    // The queue itself is never freed: a late log call finds it stopped, not gone.
    static SerialQueue* const instance = [] {
        // Statics the work items use are made first, so they outlive the
        // drain at exit: static objects go in the reverse order of their
        // making, and the library's date and locale data are made on their
        // first use. Done once: a line costs only its hand-over.
        (void)AppConfig::logSubsystem();
        (void)logging::formatFileLine(QDateTime::currentDateTime(), LogOperation::info, LogCategory::general,
                                      QString(), QString(), 0, QString());
        (void)logging::formatFileLine(QDateTime::currentMSecsSinceEpoch(), LogOperation::info, LogCategory::general,
                                      QString(), QString(), 0, QString());
        return new SerialQueue(appendLines);
    }();
    struct StopAtExit {
        ~StopAtExit() {
            if (const std::size_t dropped = instance->stop(FileLogger::shutdownWaitMs))
                reportGiveUp(dropped);
        }
    };
    static StopAtExit stopAtExit;
    return *instance;
}

QString folderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

// Replaces (or creates) the file with an empty one, atomically.
bool writeEmptyFile(const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool makeFolder(const QString& folder, QString* error) {
    if (QDir().mkpath(folder)) return true;
    *error = QStringLiteral("Could not create the folder \"%1\"").arg(folder);
    return false;
}

// Appends the lines in order, each followed by the rotation check.
void appendLines(const QStringList& lines) {
    const auto url = FileLogger::fileURL();
    if (!url) {
        reportError(QStringLiteral("No valid log file URL available"));
        return;
    }
    QString problem;
    const QString folder = folderOf(*url);
    QFile file(*url);
    const auto open = [&] {
        if (!QFileInfo::exists(folder) && !makeFolder(folder, &problem)) {
            reportError(QStringLiteral("Error writing to log file: %1").arg(problem));
            return false;
        }
        if (!QFileInfo::exists(*url) && !writeEmptyFile(*url, &problem)) {
            reportError(QStringLiteral("Error writing to log file: %1").arg(problem));
            return false;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            reportError(QStringLiteral("Error writing to log file: %1").arg(file.errorString()));
            return false;
        }
        return true;
    };
    if (!open()) return;
    for (const QString& line : lines) {
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        // A full disk shows only when the buffer is flushed.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            reportError(QStringLiteral("Error writing to log file: %1").arg(file.errorString()));
            return;
        }
        if (quint64(file.size()) > FileLogger::rotationLimit) {
            file.close();
            FileLogger::rotateLogFileIfNeeded(FileLogger::rotationLimit);
            if (&line != &lines.last() && !open()) return;
        }
    }
}

}  // namespace

std::optional<QString> FileLogger::fileURL() {
    const QString data = AppPaths::dataHome();
    if (data.isEmpty()) return std::nullopt;
    return data + QLatin1Char('/') + AppConfig::logSubsystem() + QStringLiteral("/logs/brevant.log");
}

std::optional<QString> FileLogger::previousFileURL() {
    auto url = fileURL();
    if (!url) return std::nullopt;
    url->chop(int(qstrlen("log")));
    return *url + QStringLiteral("previous.log");
}

void FileLogger::initialize() {
    queue().async([] {
        const auto url = fileURL();
        if (!url) {
            reportError(QStringLiteral("Failed to create log file URL"));
            return;
        }
        const QString folder = folderOf(*url);
        if (QFileInfo::exists(folder)) return;
        QString problem;
        if (makeFolder(folder, &problem))
            reportInfo(QStringLiteral("Created log directory at %1").arg(folder));
        else
            reportError(QStringLiteral("Error creating log directory: %1").arg(problem));
    });
}

void FileLogger::writeToFile(const QString& line) {
    queue().asyncLine([line] { return line; });
}

void FileLogger::writeLine(std::function<QString()> makeLine) { queue().asyncLine(std::move(makeLine)); }

void FileLogger::rotateLogFileIfNeeded(quint64 maxSizeInBytes) {
    const auto url = fileURL();
    if (!url) return;
    QFileInfo info(*url);
    if (!info.exists()) return;
    if (quint64(info.size()) <= maxSizeInBytes) return;

    const QString previous = *previousFileURL();
    if (QFileInfo::exists(previous) && !QFile::remove(previous)) {
        reportError(QStringLiteral("Error rotating log file: could not remove \"%1\"").arg(previous));
        return;
    }
    QFile current(*url);
    if (!current.rename(previous)) {
        reportError(QStringLiteral("Error rotating log file: %1").arg(current.errorString()));
        return;
    }
    QString problem;
    if (!writeEmptyFile(*url, &problem)) {
        reportError(QStringLiteral("Error rotating log file: %1").arg(problem));
        return;
    }
    reportInfo(QStringLiteral("Log file rotated. Previous log saved to %1").arg(previous));
}

std::optional<QString> FileLogger::getLogFileContents() {
    const auto url = fileURL();
    if (!url) return std::nullopt;
    if (!QFileInfo::exists(*url)) return QStringLiteral("Log file does not exist yet.");
    QFile file(*url);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError(QStringLiteral("Error reading log file: %1").arg(file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        reportError(QStringLiteral("Error reading log file: %1").arg(QStringLiteral("the file is not valid UTF-8")));
        return std::nullopt;
    }
    return text;
}

void FileLogger::clearLogFile() {
    queue().async([] {
        const auto url = fileURL();
        if (!url) return;
        QString problem;
        if (writeEmptyFile(*url, &problem))
            reportInfo(QStringLiteral("Log file cleared"));
        else
            reportError(QStringLiteral("Error clearing log file: %1").arg(problem));
    });
}

bool FileLogger::waitUntilIdle(qint64 limitMs) {
    SerialQueue& q = queue();
    if (q.isCurrentThread()) return true;
    // Shared with the work item, which may run after a bounded wait has ended.
    struct Signal {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    };
    const auto signal = std::make_shared<Signal>();
    if (!q.async([signal] {
            std::lock_guard lock(signal->mutex);
            signal->done = true;
            signal->wake.notify_one();
        }))
        return true;
    std::unique_lock lock(signal->mutex);
    const auto done = [&] { return signal->done; };
    if (limitMs < 0) {
        signal->wake.wait(lock, done);
        return true;
    }
    if (signal->wake.wait_for(lock, std::chrono::milliseconds(limitMs), done)) return true;
    reportError(QStringLiteral("The log file did not take its lines within %1 ms; going on without them")
                    .arg(limitMs));
    return false;
}

bool FileLogger::finishForQuit() {
    if (!waitUntilIdle(shutdownWaitMs)) {
        if (const std::size_t dropped = queue().stop(0)) reportGiveUp(dropped);
        return false;
    }
    return true;
}
