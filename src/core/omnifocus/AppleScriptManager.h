#pragma once

#include "core/omnifocus/AppleScriptError.h"
#include "core/omnifocus/AppleScriptManagerProtocol.h"
#include "core/omnifocus/FolderInfo.h"
#include "core/omnifocus/JXAModels.h"
#include "core/services/Loggable.h"
#include "core/sources/TaskFutures.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The OmniFocus bridge: runs our JavaScript for Automation scripts through
// the script runner (one child process per run, the script on standard
// input, each argument its own argv item) and decodes their JSON replies.
//
// The runner is `/usr/bin/osascript` unless the preference
// "omniFocusScriptRunnerPath" names another. Without a runner OmniFocus
// counts as not installed and every run fails at once.
//
// Asynchronous operations answer a QFuture that fails with AppleScriptError.
// They are finished on the runner's worker threads: callers continue with
// thenIn or thenAtOnceOrOnPool, never a plain then().
class AppleScriptManager : public AppleScriptManagerProtocol, public Loggable<AppleScriptManager> {
public:
    struct Settings {
        // Where the scripts live: "<root>/Scripts/<name>.js", else "<root>/<name>.js".
        QString resourceRoot = QStringLiteral(":/");
        int timeoutMs = 120000;              // one run
        int killGraceMs = 3000;              // SIGTERM → SIGKILL
        int permissionProbeTimeoutMs = 5000;  // the probe never blocks longer
    };

    // Reading scripts may be repeated after a passing failure; scripts that
    // change or create something run once, so nothing is applied twice.
    enum class RetryPolicy { readingScript, runOnce };

    static inline const QString defaultRunnerPath = QStringLiteral("/usr/bin/osascript");
    static constexpr int maxRetries = 2;

    AppleScriptManager();
    explicit AppleScriptManager(Settings settings);
    ~AppleScriptManager() override;
    AppleScriptManager(const AppleScriptManager&) = delete;
    AppleScriptManager& operator=(const AppleScriptManager&) = delete;

    static AppleScriptManager& shared();
    // The shared manager when something has made it, else null; safe from
    // any thread, and never makes it.
    static AppleScriptManager* existingShared();

    // For quitting: every running script and probe gets the runner's
    // termination (SIGTERM, then SIGKILL after the grace period), runs that
    // have not started yet fail at once, and no new run starts. Returns once
    // the runs have ended, at most a little after the grace period; true when
    // they all did. Called when the application is about to quit.
    bool terminateRunningScripts();

    const Settings& settings() const { return m_settings; }

    // --- The runner ---

    // The configured runner executable, read afresh on every run.
    static QString runnerPath();
    // Whether the runner exists and may be executed; OmniFocus counts as
    // installed only then.
    static bool isRunnerInstalled();
    static bool isOmniFocusInstalled() { return isRunnerInstalled(); }

    // Runs one script text; answers its trimmed standard output.
    QFuture<QString> executeJXA(const QString& script, const QStringList& arguments,
                                RetryPolicy policy = RetryPolicy::readingScript);
    // The same, the output turned into the answer by `shape` on the worker
    // that ran the script.
    template <typename F>
    auto executeJXA(const QString& script, const QStringList& arguments, RetryPolicy policy, F&& shape);
    static bool isJXARetryableError(const QString& errorOutput);
    static AppleScriptError processJXAError(const QString& errorOutput, int terminationStatus);

    // --- Scripts and replies ---

    // The script text ready to run (with jxaHelpers.js spliced in front when
    // it needs it), or nothing when it cannot be found or read.
    std::optional<QString> loadScript(const QString& name, const QString& extension = QStringLiteral("js")) const;

    // Loads, runs (with retries) and decodes one reading script; `shape`
    // turns the decoded reply into the answer on the same worker.
    template <typename T>
    QFuture<T> executeJXAScript(const QString& name, const QStringList& arguments);
    template <typename T, typename F>
    auto executeJXAScript(const QString& name, const QStringList& arguments, F&& shape);

    // Strict decoding of one reply document; throws jsonParsingFailed.
    template <typename T>
    static T decodeJXAResponse(const QString& text);

    // --- Operations ---

    QFuture<void> fetchDueSoonMeans() override;
    // The open tasks for the window in the preference "retrievalDays" (3 days when absent).
    QFuture<OmniFocusTaskList> fetchTasks() override;
    QFuture<OmniFocusTaskList> fetchTasks(double retrievalDays);
    QFuture<OmniFocusTaskList> fetchCompletedTasks(int lookbackDays) override;
    // Sorted by name, case-insensitively; names that compare equal keep their order.
    QFuture<QList<ProjectInfo>> fetchAvailableProjects() override;
    QFuture<QList<TagInfo>> fetchAvailableTags() override;
    // Parents and children in the reply's order. Nothing runs while the
    // OmniFocus source is switched off: the answer is then an empty list.
    QFuture<QList<FolderInfo>> fetchAvailableFolders();

    QFuture<bool> setTaskName(const QString& taskID, const QString& name) override;
    QFuture<bool> flagTask(const QString& taskID, bool flagged) override;
    QFuture<bool> markTaskComplete(const QString& taskID) override;
    QFuture<bool> markTaskIncomplete(const QString& taskID) override;
    QFuture<QString> createTask(const QString& name, const std::optional<QString>& note,
                                const std::optional<QDateTime>& dueDate, const std::optional<QDateTime>& deferDate,
                                const std::optional<QString>& project, const QStringList& tags) override;

    // Asks OmniFocus for the name of its default document, which needs the
    // user's automation permission. Blocks the caller at most the probe's
    // time-out; call it off the GUI thread.
    bool checkOmniFocusPermissions() const override;
    // The same probe on one of the runner's worker threads.
    QFuture<bool> checkOmniFocusPermissionsAsync() override;
    QString getPermissionsGuidance() const override;

    // --- Mapping replies to task models ---

    // A new task model for one reply task; never fails.
    static OmniFocusTaskPtr mapJXATaskToOmniFocusTask(const JXAOmniFocusTask& task);
    // ISO 8601 internet date-time with a zone, with or without fractional
    // seconds; nothing for no text, and a warning for text that does not parse.
    static std::optional<QDateTime> isoDate(const std::optional<QString>& text);

    struct RepeatInfo {
        std::optional<RepeatFrequency> frequency;
        std::optional<qint64> interval;
        std::optional<QString> pattern;
    };
    // The repeat frequency, interval and text for an interval in days. Below
    // half a day there is no whole day to repeat by: no frequency and no text.
    static RepeatInfo repeatInfoForDays(double days);

    // --- Helpers shared with the fetch operations ---

    // The excluded folder ids as a compact JSON array ("[]" when none).
    static QString excludedFolderArgument(const QStringList& folderIDs);
    // Shortest decimal text that reads back as the same number, with at least
    // one digit after the point (3 → "3.0", 2.5 → "2.5").
    static QString decimalText(double value);
    // The statistics lines of a task fetch.
    static void logFetchStatistics(const JXATimingMetadata& metadata);
    // Number of user-perceived characters.
    static qsizetype characterCount(const QString& text);

    static const QString permissionProbeScript;

private:
    struct Attempt;
    struct Outcome;

    static void logDecodingFailure(const QString& description, const QString& details, const QString& text);
    static QJsonValue parseReply(const QString& text);
    [[noreturn]] static void throwDecodingFailure(const QString& description, const QString& details,
                                                  const QString& text);

    // The first attempt of a run, its promise started; `output` is its future.
    static std::shared_ptr<Attempt> firstAttempt(const QString& script, const QStringList& arguments,
                                                 RetryPolicy policy, QFuture<QString>& output);
    void startAttempt(std::shared_ptr<Attempt> attempt);
    Outcome runAttempt(const Attempt& attempt) const;
    // Waits for the child in short steps; false when the deadline passed or
    // the application began to quit first.
    bool waitWhileRunning(QProcess& process, const QDeadlineTimer& deadline) const;
    // SIGTERM, then SIGKILL when the child is still there after the grace period.
    void endChild(QProcess& process, const QString& what) const;
    QFuture<bool> runChangeScript(const QString& name, const QStringList& arguments, const QString& successLine);

    Settings m_settings;
    std::atomic<bool> m_terminating{false};
    QThreadPool m_pool;
    QObject* m_anchor;  // lives on the creating (main) thread; retries are scheduled from it
};

template <typename T>
T AppleScriptManager::decodeJXAResponse(const QString& text) {
    QJsonValue value;
    try {
        value = parseReply(text);
        T result = JXAReply<T>::fromJson(value);
        debug(QStringLiteral("✅ Successfully decoded JSON to %1").arg(JXAReply<T>::typeName()));
        return result;
    } catch (const JXADecodingError& failure) {
        throwDecodingFailure(failure.description(), failure.details(), text);
    }
}

template <typename F>
auto AppleScriptManager::executeJXA(const QString& script, const QStringList& arguments, RetryPolicy policy,
                                    F&& shape) {
    QFuture<QString> output;
    std::shared_ptr<Attempt> attempt = firstAttempt(script, arguments, policy, output);
    // Attached before the script starts: a step attached while a worker may
    // be finishing the run could be run twice.
    auto shaped = output.then(std::forward<F>(shape));
    startAttempt(std::move(attempt));
    return shaped;
}

template <typename T, typename F>
auto AppleScriptManager::executeJXAScript(const QString& name, const QStringList& arguments, F&& shape) {
    using Answer = std::invoke_result_t<std::decay_t<F>&, T>;
    const std::optional<QString> script = loadScript(name);
    if (!script) return failedFuture<Answer>(AppleScriptError::scriptNotFound(name + QStringLiteral(".js")));
    return executeJXA(*script, arguments, RetryPolicy::readingScript,
                      [shape = std::forward<F>(shape)](const QString& output) mutable {
                          return shape(decodeJXAResponse<T>(output));
                      });
}

template <typename T>
QFuture<T> AppleScriptManager::executeJXAScript(const QString& name, const QStringList& arguments) {
    return executeJXAScript<T>(name, arguments, [](T reply) { return reply; });
}
