#include "core/services/FileLogger.h"

#include "core/services/AppConfig.h"
#include "core/services/Loggable.h"
#include "platform/AppPaths.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString loggerName = QStringLiteral("FileLogger");

void reportInfo(const QString& text) { logging::systemRecord(QtInfoMsg, loggerName, text); }
void reportError(const QString& text) { logging::systemRecord(QtCriticalMsg, loggerName, text); }
void reportGiveUp(std::size_t items) {
    reportError(QStringLiteral("The log file did not take its lines within %1 ms; %2 pending writes given up")
                    .arg(QString::number(FileLogger::shutdownWaitMs), QString::number(items)));
}

// Lines waiting for the worker: the UTF-8 bytes they add to the file, line
// ends included, and where each line ends (the rotation check follows each).
struct LineBatch {
    std::string bytes;
    std::vector<std::size_t> ends;
};

// One worker thread running work items one at a time in submission order.
// At exit it is drained and joined, so lines handed over just before the end
// are still written; work handed over after that (from other objects' exit
// code) is dropped.
//
// Lines to append are not items of their own: each is copied onto the batch
// at the end of the queue (a new batch when other work is last), and the
// worker takes a whole batch in one go and appends it with one opening of the
// file. A burst of lines thus costs the caller one copy each and no memory
// that another thread frees; the worker hands its written batch back for
// reuse.
class SerialQueue {
public:
    using BatchWriter = std::function<void(const LineBatch&, std::atomic<std::uint64_t>& progress)>;

    explicit SerialQueue(BatchWriter writeLines) : m_writeLines(std::move(writeLines)), m_thread([this] { run(); }) {}

    bool async(std::function<void()> work) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return false;
            m_items.push_back({std::move(work), {}});
        }
        // Also ends the worker's wait for more lines.
        m_wake.notify_one();
        return true;
    }

    bool appendLine(std::string_view line) {
        return appendToBatch([&](LineBatch& batch) {
            batch.bytes.append(line);
            batch.bytes += '\n';
            batch.ends.push_back(batch.bytes.size());
        });
    }

    // Lets the worker finish what was handed over (negative `limitMs`: without
    // limit). A worker that has made no progress for `limitMs` is taken as
    // stuck on a file that blocks (a FIFO without reader, a hung network
    // mount): its queued work is dropped and it is left behind, so it cannot
    // hold up the end of the process. A worker that is merely busy is waited
    // for: left running, it would write lines while the process tears down
    // the library state they need. Answers the number of lines and other
    // items given up (the one running counted as one).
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
                std::size_t dropped = 1;
                for (const Item& item : m_items) dropped += item.lines ? item.lines->ends.size() : 1;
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
    struct Item {
        std::function<void()> work;
        std::unique_ptr<LineBatch> lines;
    };

    // A batch kept for reuse after a burst is let go beyond this size.
    static constexpr std::size_t maxSpareBytes = 1 << 20;
    // The worker writes a batch once it holds this much, once no line has
    // come for `lingerTime`, once it has waited `maxLingerTime` in all, or
    // when other work or the end waits behind it: a burst of lines is written
    // in a few large writes, and a steady trickle of lines still reaches the
    // file within a few milliseconds.
    static constexpr std::size_t fullBatchBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds lingerTime{5};
    static constexpr std::chrono::milliseconds maxLingerTime{25};

    // Called with the lock held: a batch first in line that may still grow.
    bool batchMayGrow() const {
        return !m_stopping && m_items.size() == 1 && m_items.front().lines &&
               m_items.front().lines->bytes.size() < fullBatchBytes;
    }

    // Adds lines to the batch at the end of the queue (a new one when other
    // work is last) with `fill`.
    template <typename Fill>
    bool appendToBatch(const Fill& fill) {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return false;
            wake = m_items.empty();
            if (wake || !m_items.back().lines)
                m_items.push_back({{}, takeSpareBatch()});
            LineBatch& batch = *m_items.back().lines;
            const std::size_t before = batch.bytes.size();
            fill(batch);
            wake = wake || (before < fullBatchBytes && batch.bytes.size() >= fullBatchBytes);
        }
        // The worker is woken for the first line and again when a batch is
        // full, not for every line: a wake-up per line of a burst would cost
        // the caller a system call each.
        if (wake) m_wake.notify_one();
        return true;
    }

    // Called with the lock held.
    std::unique_ptr<LineBatch> takeSpareBatch() {
        if (m_spare) return std::move(m_spare);
        return std::make_unique<LineBatch>();
    }

    void run() {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
                // Lines go on coming during a burst: wait for more while they do.
                const auto lingerEnd = std::chrono::steady_clock::now() + maxLingerTime;
                for (std::size_t size = 0; batchMayGrow() && m_items.front().lines->bytes.size() != size;) {
                    const auto now = std::chrono::steady_clock::now();
                    if (now >= lingerEnd) break;
                    size = m_items.front().lines->bytes.size();
                    m_wake.wait_until(lock, std::min(now + lingerTime, lingerEnd), [this, size] {
                        return !batchMayGrow() || m_items.front().lines->bytes.size() != size;
                    });
                }
                if (m_items.empty()) {  // stopping and drained
                    m_finished = true;
                    m_done.notify_all();
                    return;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            if (item.work) {
                item.work();
            } else {
                m_writeLines(*item.lines, m_progress);
                if (item.lines->bytes.capacity() <= maxSpareBytes) {
                    item.lines->bytes.clear();
                    item.lines->ends.clear();
                    std::lock_guard lock(m_mutex);
                    if (!m_spare) m_spare = std::move(item.lines);
                }
            }
            m_progress.fetch_add(1, std::memory_order_relaxed);
        }
    }

    BatchWriter m_writeLines;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Item> m_items;
    std::unique_ptr<LineBatch> m_spare;  // an empty batch with room, for the next lines
    bool m_stopping = false;
    bool m_finished = false;
    std::atomic<std::uint64_t> m_progress{0};  // bytes written and items finished: busy or stuck?
    std::thread m_thread;  // last, so the members above exist when it starts
};

void appendLines(const LineBatch& batch, std::atomic<std::uint64_t>& progress);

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

// What this process knows of the lines of earlier runs, for the log file
// at `url`; only the worker reads and changes it. A start that writes more
// than the limit would otherwise rotate twice and move its own lines over
// the previous run's.
struct EarlierRuns {
    QString url;
    bool inFile = false;      // the file holds lines written before this run
    bool inPrevious = false;  // so does the previous file
    // The file may end inside a line (a run cut off while writing, or a
    // write cut short that could not be taken back): the next line then
    // starts with a line end of its own.
    bool mayEndMidLine = true;
};

EarlierRuns& earlierRunsOf(const QString& url) {
    // Never freed, as the queue: first made on the worker, after the queue's
    // stop at exit was set up, it would go before that stop, while the worker
    // may still write the last lines with it.
    static EarlierRuns& runs = *new EarlierRuns;
    if (runs.url != url) {
        // Taken before this process first writes to the file.
        const QString previous = *FileLogger::previousFileURL();
        runs = {url, QFileInfo(url).size() > 0, QFileInfo::exists(previous), true};
    }
    return runs;
}

// Lines a write cut short did not get into the file, whole, from the one it
// cut: written ahead of the next lines for the same file, so the line being
// written when the disk filled is not lost once there is room again. Only
// the worker reads and changes it; never freed, as the queue.
struct CutLines {
    QString url;
    LineBatch lines;
};

CutLines& cutLines() {
    static CutLines& cut = *new CutLines;
    return cut;
}

// What is kept of lines a write cut short; beyond it the later lines go.
constexpr std::size_t maxCutBytes = 256 * 1024;

// Whether the regular file at `path` is not empty and its last byte is not a line end.
bool endsInsideALine(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        ::pread(fd, &last, 1, info.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last != '\n';
}

// The rotation of a file past the limit. The previous file is replaced only
// by a file that holds lines of an earlier run too; while it holds the last
// lines of an earlier run and this run fills the file again, the file starts
// afresh instead, so the previous run's log survives a start.
void rotatePastTheLimit(const QString& url) {
    EarlierRuns& runs = earlierRunsOf(url);
    if (runs.inFile || !runs.inPrevious) {
        const bool earlierLines = runs.inFile;
        FileLogger::rotateLogFileIfNeeded(FileLogger::rotationLimit);
        if (QFileInfo(url).size() == 0) {
            runs.inPrevious = runs.inPrevious || earlierLines;
            runs.inFile = false;
        }
        return;
    }
    QString problem;
    if (!writeEmptyFile(url, &problem)) {
        reportError(QStringLiteral("Error rotating log file: %1").arg(problem));
        return;
    }
    reportInfo(QStringLiteral("Log file started afresh; the previous run's log stays in %1")
                   .arg(*FileLogger::previousFileURL()));
}

// Appends the lines in order, each followed by the rotation check: the lines
// up to the one that takes the file past the limit go in one write, then the
// file is rotated and the rest go to the new file.
void appendLines(const LineBatch& given, std::atomic<std::uint64_t>& progress) {
    if (given.ends.empty()) return;
    const auto url = FileLogger::fileURL();
    if (!url) {
        reportError(QStringLiteral("No valid log file URL available"));
        return;
    }
    // Lines an earlier write cut short go first, to the file they were meant for.
    CutLines& cut = cutLines();
    LineBatch joined;
    if (!cut.lines.ends.empty() && cut.url != *url) cut.lines = {};
    if (!cut.lines.ends.empty()) {
        joined = std::move(cut.lines);
        cut.lines = {};
        const std::size_t offset = joined.bytes.size();
        joined.bytes += given.bytes;
        for (const std::size_t end : given.ends) joined.ends.push_back(offset + end);
    }
    const LineBatch& batch = joined.ends.empty() ? given : joined;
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
        // Unbuffered: the batch is one buffer already, and a full disk shows
        // at the write itself. A pipe or device has no end to append at (Qt
        // would try to seek to it and warn): it is written as it is.
        const QIODevice::OpenMode append = QFileInfo(*url).isFile() ? QIODevice::Append : QIODevice::NotOpen;
        if (!file.open(QIODevice::WriteOnly | append | QIODevice::Unbuffered)) {
            reportError(QStringLiteral("Error writing to log file: %1").arg(file.errorString()));
            return false;
        }
        return true;
    };
    EarlierRuns& runs = earlierRunsOf(*url);
    if (!open()) return;
    // A pipe or device has no size to rotate on.
    const bool rotates = !file.isSequential();
    quint64 size = rotates ? quint64(file.size()) : 0;
    // Keeps the lines from the one a write cut short for the next write, and
    // takes the cut line's part back out of the file, so the next line
    // starts a line of its own; `written`: how much of the batch the file
    // took, `from`: where in the batch the file's `size` was reached.
    const auto cutShort = [&](std::size_t written, std::size_t from, quint64 sizeAtFrom) {
        const auto whole = std::upper_bound(batch.ends.begin(), batch.ends.end(), written);
        const std::size_t keptFrom = whole == batch.ends.begin() ? 0 : *(whole - 1);
        if (rotates && keptFrom >= from && written > keptFrom) {
            file.flush();
            if (::ftruncate(file.handle(), off_t(sizeAtFrom + (keptFrom - from))) != 0) runs.mayEndMidLine = true;
        } else if (written > keptFrom) {
            runs.mayEndMidLine = true;
        }
        cut.url = *url;
        std::size_t lines = 0;
        for (auto end = whole; end != batch.ends.end() && *end - keptFrom <= maxCutBytes; ++end) {
            cut.lines.ends.push_back(*end - keptFrom);
            ++lines;
        }
        cut.lines.bytes.assign(batch.bytes, keptFrom, cut.lines.ends.empty() ? 0 : cut.lines.ends.back());
        if (const std::size_t dropped = std::size_t(batch.ends.end() - whole) - lines)
            reportError(QStringLiteral("%1 lines given up for the log file").arg(dropped));
    };
    if (rotates && runs.mayEndMidLine) {
        if (endsInsideALine(*url)) {
            if (file.write("\n", 1) != 1) {
                reportError(QStringLiteral("Error writing to log file: %1").arg(file.errorString()));
                cutShort(0, 0, size);
                return;
            }
            ++size;
        }
        runs.mayEndMidLine = false;
    }
    constexpr std::size_t chunk = 64 * 1024;
    std::size_t from = 0;
    std::size_t next = 0;  // the first line not yet written
    while (next < batch.ends.size()) {
        std::size_t last = batch.ends.size() - 1;
        if (rotates) {
            // The first line whose end takes the file past the limit.
            const quint64 room = size >= FileLogger::rotationLimit ? 0 : FileLogger::rotationLimit - size;
            const auto crossing = std::upper_bound(batch.ends.begin() + qsizetype(next), batch.ends.end(),
                                                   from + std::size_t(room));
            if (crossing != batch.ends.end()) last = std::size_t(crossing - batch.ends.begin());
        }
        const std::size_t to = batch.ends[last];
        for (std::size_t at = from; at < to;) {
            const std::size_t length = std::min(chunk, to - at);
            const qint64 written = file.write(batch.bytes.data() + at, qint64(length));
            if (written != qint64(length)) {
                reportError(QStringLiteral("Error writing to log file: %1").arg(file.errorString()));
                cutShort(at + std::size_t(std::max<qint64>(written, 0)), from, size);
                return;
            }
            at += length;
            progress.fetch_add(1, std::memory_order_relaxed);
        }
        size += to - from;
        from = to;
        next = last + 1;
        if (rotates && size > FileLogger::rotationLimit) {
            file.close();
            rotatePastTheLimit(*url);
            if (next < batch.ends.size() && !open()) return;
            size = quint64(file.size());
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
    const QByteArray bytes = line.toUtf8();
    queue().appendLine(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void FileLogger::writeUtf8Line(std::string_view line) { queue().appendLine(line); }

void FileLogger::rotateLogFileIfNeeded(quint64 maxSizeInBytes) {
    const auto url = fileURL();
    if (!url) return;
    QFileInfo info(*url);
    if (!info.exists()) return;
    if (quint64(info.size()) <= maxSizeInBytes) return;

    // One rename replaces the previous file: a move that fails leaves both
    // files as they were, rather than the previous one removed and the
    // current one still in place.
    const QString previous = *previousFileURL();
    if (::rename(QFile::encodeName(*url).constData(), QFile::encodeName(previous).constData()) != 0) {
        reportError(QStringLiteral("Error rotating log file: could not move it to \"%1\": %2")
                        .arg(previous, qt_error_string(errno)));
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
    // Opened without waiting: a named pipe at the log's path would otherwise
    // hold the reading thread, and the quit that waits for it, for good.
    const RegularFile::Read file = RegularFile::read(*url, RegularFile::maxLimit);
    if (file.outcome == RegularFile::Read::Outcome::absent) return QStringLiteral("Log file does not exist yet.");
    if (!file.ok()) {
        reportError(QStringLiteral("Error reading log file: %1").arg(file.problem()));
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.bytes);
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
        EarlierRuns& runs = earlierRunsOf(*url);
        QString problem;
        if (writeEmptyFile(*url, &problem)) {
            runs.inFile = false;
            runs.mayEndMidLine = false;
            cutLines().lines = {};
            reportInfo(QStringLiteral("Log file cleared"));
        } else {
            reportError(QStringLiteral("Error clearing log file: %1").arg(problem));
        }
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
