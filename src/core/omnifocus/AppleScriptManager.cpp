/*
 * Runs scripts against OmniFocus in a child process and turns their replies into the application's
 * task, project, tag and folder types. A public call loads a script, has a worker of `m_pool` feed
 * it to the runner, and answers through a future; replies that carry data are parsed as JSON and
 * mapped. Attempts go from `firstAttempt` through `startAttempt` to `runAttempt`, and a retry
 * returns to `startAttempt` by way of the main thread's scheduler. The shared flag
 * `m_terminating`, once set, ends running children and makes new attempts fail at once.
 */
#include "core/omnifocus/AppleScriptManager.h"

#include "core/omnifocus/OmniFocusConfiguration.h"
#include "core/services/Preferences.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The closing `-` makes the runner read the script from standard input, where `runAttempt` writes
// it. The script's own arguments are appended after it, so these three must stay in front.
const QStringList runnerLeadingArguments{QStringLiteral("-l"), QStringLiteral("JavaScript"), QStringLiteral("-")};

// Bytes that are not valid UTF-8 count as no text at all.
QString strictUtf8(const QByteArray& bytes) {
    // `Stateless` makes a sequence cut off at the end an error too, instead of holding it back for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return {};
    return text;
}

QString secondsText(int ms) { return QString::number(ms / 1000.0, 'f', 1); }

AppleScriptError quittingError() {
    return AppleScriptError::jxaExecutionFailed(QStringLiteral("The script was ended because the application is quitting"));
}

}  // namespace

// The scripts are compiled into the platform library's resources; a static
// library drops them unless something names their initialiser.
static void initScriptResources() { Q_INIT_RESOURCE(resources); }

// One call of executeJXA: the script, its arguments and the promise that
// the last attempt settles.
struct AppleScriptManager::Attempt {
    QString script;
    QStringList arguments;
    int maxRetries = 0;
    int number = 1;
    // Shared by the copies made for retries, so the caller's future stays the same through all
    // attempts. It must be settled exactly once, by the attempt that ends the call.
    std::shared_ptr<QPromise<QString>> promise;
};

// What one run of the child came to. `launchError` is filled only for `launchFailed` and `output`
// only for `succeeded`; `errorText` and `status` belong to a child whose output was collected, and
// `timedOut` adds that it was ended for running too long.
struct AppleScriptManager::Outcome {
    enum class Kind { succeeded, failed, launchFailed, stopped } kind = Kind::failed;
    QString output;
    QString errorText;
    int status = 0;
    bool timedOut = false;
    QString launchError;
};

// Plain AppleScript, which is why `checkOmniFocusPermissions` starts the runner without the
// JavaScript arguments. The returned word is compared there letter for letter, so both places must
// change together.
const QString AppleScriptManager::permissionProbeScript = QStringLiteral(
    "tell application \"OmniFocus\"\n"
    "    -- Actually test document access - this requires permission\n"
    "    set docName to name of default document\n"
    "    return \"PermissionCheckOK\"\n"
    "end tell");

AppleScriptManager::AppleScriptManager() : AppleScriptManager(Settings{}) {}

namespace {
// The shared manager once made, for a caller that must not make it.
std::atomic<AppleScriptManager*> existingManager{nullptr};
}  // namespace

AppleScriptManager::AppleScriptManager(Settings settings) : m_settings(std::move(settings)), m_anchor(new QObject) {
    initScriptResources();
    // Retries are scheduled from the anchor, so it must live where the event loop runs.
    if (auto* app = QCoreApplication::instance()) {
        // The anchor is also the context of the connection below, so the handler runs on the
        // application's thread and goes away when the anchor is deleted.
        m_anchor->moveToThread(app->thread());
        // A hanging script must not hold the application up when it quits.
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_anchor, [this] { terminateRunningScripts(); });
    }
    // Each run holds a worker for the child's lifetime; keep them off the
    // global pool so long scripts never starve other background work.
    m_pool.setMaxThreadCount(16);
    m_pool.setExpiryTimeout(30000);
}

// Order matters: the flag makes running children end, the wait lets the workers finish, and only
// then may the anchor go, since a worker posts its retry to it. The exchange clears the shared
// pointer only if it points to this object, so destroying a separate manager leaves the shared one
// reachable.
AppleScriptManager::~AppleScriptManager() {
    AppleScriptManager* self = this;
    existingManager.compare_exchange_strong(self, nullptr);
    m_terminating.store(true);
    m_pool.waitForDone();
    delete m_anchor;
}

// Blocks until the pool is empty or the wait runs out, and returns whether it emptied. The flag is
// not cleared again, so this manager starts no more scripts; a retry still waiting for its pause
// finds the flag in `startAttempt` and fails there.
bool AppleScriptManager::terminateRunningScripts() {
    const bool running = m_pool.activeThreadCount() > 0;
    m_terminating.store(true);
    if (running) info(QStringLiteral("Ending the running scripts: the application is quitting"));
    // Every run notices at once and ends within the grace period; the margin
    // covers collecting what it wrote.
    const bool ended = m_pool.waitForDone(m_settings.killGraceMs + 2000);
    if (!ended) warning(QStringLiteral("Some scripts did not end in time; quitting without them"));
    return ended;
}

// The local static is built once, on first use, even with several threads calling. The release
// store pairs with the acquire load in `existingShared`, so a thread that sees the pointer also
// sees the finished object.
AppleScriptManager& AppleScriptManager::shared() {
    static AppleScriptManager manager;
    existingManager.store(&manager, std::memory_order_release);
    return manager;
}

AppleScriptManager* AppleScriptManager::existingShared() { return existingManager.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// Runner

QString AppleScriptManager::runnerPath() {
    // Read on each call, so a changed path applies from the next attempt on, even to a retry. A
    // value of blanks only counts as not set.
    const QString configured = Preferences::omniFocusScriptRunnerPath.value().trimmed();
    return configured.isEmpty() ? defaultRunnerPath : configured;
}

bool AppleScriptManager::isRunnerInstalled() {
    const QFileInfo info(runnerPath());
    return info.isFile() && info.isExecutable();
}

// Returns without waiting for the script; a failure, even a missing runner, arrives as an
// exception in the future. `output` is filled before the start because `startAttempt` takes the
// attempt over.
QFuture<QString> AppleScriptManager::executeJXA(const QString& script, const QStringList& arguments,
                                                RetryPolicy policy) {
    QFuture<QString> output;
    std::shared_ptr<Attempt> attempt = firstAttempt(script, arguments, policy, output);
    startAttempt(std::move(attempt));
    return output;
}

// Prepares a call without starting it, so a step can be attached to `output` before a worker can
// settle the promise. Only `readingScript` gets retries; the scripts here that change something
// use `runOnce`.
std::shared_ptr<AppleScriptManager::Attempt> AppleScriptManager::firstAttempt(const QString& script,
                                                                              const QStringList& arguments,
                                                                              RetryPolicy policy,
                                                                              QFuture<QString>& output) {
    debug(QStringLiteral("🏃♂️ Running JXA script with %1 arguments").arg(arguments.size()));
    auto attempt = std::make_shared<Attempt>();
    attempt->script = script;
    attempt->arguments = arguments;
    attempt->maxRetries = policy == RetryPolicy::readingScript ? maxRetries : 0;
    attempt->promise = std::make_shared<QPromise<QString>>();
    attempt->promise->start();
    output = attempt->promise->future();
    return attempt;
}

// Runs one attempt on the pool, then either settles the promise or plans the next attempt. The
// result or exception must be set before `finish`, as nothing can be added afterwards. Capturing
// `this` holds because the destructor waits for the pool.
void AppleScriptManager::startAttempt(std::shared_ptr<Attempt> attempt) {
    if (m_terminating.load()) {
        const AppleScriptError failure = quittingError();
        error(QStringLiteral("⚠️ JXA execution failed after retries: %1").arg(failure.textualForm()));
        attempt->promise->setException(failure);
        attempt->promise->finish();
        return;
    }
    // The answer is taken in the same task on the worker: a step attached to
    // the task's future could run twice if the task ended meanwhile.
    (void)QtConcurrent::run(&m_pool, [this, attempt] {
        const Outcome outcome = runAttempt(*attempt);
        const int total = attempt->maxRetries + 1;
        if (outcome.kind == Outcome::Kind::succeeded) {
            debug(QStringLiteral("✅ JXA execution succeeded"));
            attempt->promise->addResult(outcome.output);
            attempt->promise->finish();
            return;
        }
        // A stopped or unstarted run is final, while a failed one is retried if its error text
        // looks passing, attempts are left and no quit has begun. With `maxRetries` at 2, attempts
        // 1 and 2 may lead to another, but attempt 3 may not, because 3 <= 2 is false.
        AppleScriptError failure;
        if (outcome.kind == Outcome::Kind::stopped) {
            failure = quittingError();
        } else if (outcome.kind == Outcome::Kind::launchFailed) {
            failure = AppleScriptError::jxaExecutionFailed(outcome.launchError);
        } else if (isJXARetryableError(outcome.errorText) && attempt->number <= attempt->maxRetries &&
                   !m_terminating.load()) {
            // The pause grows by half a second each time: 0.5 s after attempt 1, 1.0 s after
            // attempt 2.
            const double pause = attempt->number * 0.5;
            info(QStringLiteral("🔄 Retrying JXA execution in %1 seconds (attempt %2 of %3)")
                     .arg(QString::number(pause, 'f', 1), logging::argText(attempt->number + 1),
                          logging::argText(total)));
            auto next = std::make_shared<Attempt>(*attempt);
            next->number = attempt->number + 1;
            // The pause is timed by the scheduler on the main thread; no
            // thread waits meanwhile.
            QMetaObject::invokeMethod(
                m_anchor,
                [this, next, pauseMs = qint64(pause * 1000)] {
                    Scheduler::shared().schedule(pauseMs, m_anchor, [this, next] { startAttempt(next); });
                },
                Qt::QueuedConnection);
            // Leaves the promise open: the next attempt now owes the answer.
            return;
        } else {
            failure = processJXAError(outcome.errorText, outcome.status);
            // A timeout rewords only the general failure; a recognised cause such as a missing
            // permission keeps its own case. With a limit of 30000 ms and status 15 the text
            // begins "Status 15: Script timed out after 30.0 seconds", followed by what the child
            // wrote to its error output.
            if (outcome.timedOut && failure.kind() == AppleScriptError::Case::jxaExecutionFailed) {
                QString text = QStringLiteral("Status %1: Script timed out after %2 seconds")
                                   .arg(outcome.status)
                                   .arg(secondsText(m_settings.timeoutMs));
                if (!outcome.errorText.isEmpty()) text += QStringLiteral("; ") + outcome.errorText;
                failure = AppleScriptError::jxaExecutionFailed(text);
            }
        }
        error(QStringLiteral("⚠️ JXA execution failed after retries: %1").arg(failure.textualForm()));
        attempt->promise->setException(failure);
        attempt->promise->finish();
    });
}

// Runs the child once, from launch to collected output, and blocks its worker meanwhile. Failures
// come back as an `Outcome`, not as exceptions; whether to try again is left to `startAttempt`.
AppleScriptManager::Outcome AppleScriptManager::runAttempt(const Attempt& attempt) const {
    const int total = attempt.maxRetries + 1;
    debug(QStringLiteral("📝 JXA Attempt %1 of %2").arg(logging::argText(attempt.number), logging::argText(total)));

    Outcome outcome;
    // The attempt may have waited in the pool's queue, so the flag is read again before a process
    // is launched.
    if (m_terminating.load()) {
        outcome.kind = Outcome::Kind::stopped;
        return outcome;
    }
    const QString executable = runnerPath();
    const QFileInfo runnerInfo(executable);
    if (!runnerInfo.isFile() || !runnerInfo.isExecutable()) {
        outcome.kind = Outcome::Kind::launchFailed;
        outcome.launchError = QStringLiteral("No script runner at %1").arg(executable);
        error(QStringLiteral("⚠️ Failed to execute JXA process: %1").arg(outcome.launchError));
        return outcome;
    }

    QProcess process;
    process.setProgram(executable);
    process.setArguments(runnerLeadingArguments + attempt.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(30000)) {
        outcome.kind = Outcome::Kind::launchFailed;
        outcome.launchError = process.errorString();
        error(QStringLiteral("⚠️ Failed to execute JXA process: %1").arg(outcome.launchError));
        process.kill();
        return outcome;
    }
    // Closing the channel marks the end of the script; without it a runner that reads to the end
    // of its input would wait until the timeout. Qt closes it only once the buffered text is
    // written.
    process.write(attempt.script.toUtf8());
    process.closeWriteChannel();

    // QProcess drains both pipes while it waits, so a child writing more
    // than a pipe holds is never stalled.
    if (!waitWhileRunning(process, QDeadlineTimer(m_settings.timeoutMs))) {
        // `waitWhileRunning` gives the same answer for a quit and an expired deadline, so the flag
        // tells them apart; the quit wins if both hold.
        if (m_terminating.load()) {
            warning(QStringLiteral("⏱ Ending the running JXA script: the application is quitting"));
            endChild(process, QStringLiteral("JXA script"));
            outcome.kind = Outcome::Kind::stopped;
            return outcome;
        }
        // No return in this case: what the child wrote before it was ended is still read below and
        // may name the cause.
        outcome.timedOut = true;
        warning(QStringLiteral("⏱ JXA script timed out after %1 seconds").arg(secondsText(m_settings.timeoutMs)));
        endChild(process, QStringLiteral("JXA script"));
    }

    const QString output = strictUtf8(process.readAllStandardOutput());
    const QString errorText = strictUtf8(process.readAllStandardError());
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    int status = process.exitCode();
    // The exit code means little after a crash; -1 keeps a crash from passing as a success when
    // the code is 0.
    if (crashed && status == 0) status = -1;

    // Error output alone does not make a run fail, as the exit status decides; a script may write
    // to its console and still succeed.
    if (!errorText.isEmpty() && status == 0)
        debug(QStringLiteral("📋 JXA console output:\n%1").arg(errorText));
    debug(QStringLiteral("📊 JXA output size: %1 chars, stderr size: %2 chars")
              .arg(logging::argText(characterCount(output)), logging::argText(characterCount(errorText))));

    outcome.errorText = errorText;
    outcome.status = status;
    if (status == 0) {
        outcome.kind = Outcome::Kind::succeeded;
        outcome.output = output.trimmed();
        return outcome;
    }
    error(QStringLiteral("⚠️ JXA execution failed with status %1").arg(status));
    if (!errorText.isEmpty()) error(QStringLiteral("⚠️ JXA error output: %1").arg(errorText));
    outcome.kind = Outcome::Kind::failed;
    return outcome;
}

// True when the child has ended, false when a quit or the deadline cut the wait short; the caller
// must then end the child itself.
bool AppleScriptManager::waitWhileRunning(QProcess& process, const QDeadlineTimer& deadline) const {
    // Short steps, so the start of a quit is noticed at once.
    constexpr qint64 stepMs = 100;
    while (process.state() != QProcess::NotRunning) {
        if (m_terminating.load() || deadline.hasExpired()) return false;
        // The step does not overshoot the deadline: with 40 ms left it waits 40, with 900 left it
        // waits 100. The lower bound covers a deadline that passes just after the check above. An
        // endless deadline reports -1 as its remaining time, which the clamp would turn into steps
        // of 1 ms, so it gets the full step directly.
        const qint64 step = deadline.isForever() ? stepMs : std::clamp<qint64>(deadline.remainingTime(), 1, stepMs);
        if (process.waitForFinished(int(step))) return true;
    }
    return true;
}

// Asks first, so the child can end in its own way, and kills it after the grace period. The last
// wait has no limit, because the child's output may be read only once it is gone.
void AppleScriptManager::endChild(QProcess& process, const QString& what) const {
    process.terminate();
    if (!process.waitForFinished(m_settings.killGraceMs)) {
        warning(QStringLiteral("⏱ %1 ignored the termination request; killing it").arg(what));
        process.kill();
        process.waitForFinished(-1);
    }
}

// Case-sensitive substring tests: "busy" is found, "Busy" is not. Only what the child wrote is
// looked at, so a run ended by our own time limit is not retried for that reason alone.
bool AppleScriptManager::isJXARetryableError(const QString& errorOutput) {
    return errorOutput.contains(QLatin1String("timeout")) || errorOutput.contains(QLatin1String("busy")) ||
           errorOutput.contains(QLatin1String("temporarily"));
}

// The first match wins, so a text with both "not running" and "permission" is reported as
// OmniFocus not running. Text that fits no phrase is kept whole behind its status, as in "Status
// 1: some message".
AppleScriptError AppleScriptManager::processJXAError(const QString& errorOutput, int terminationStatus) {
    if (errorOutput.contains(QLatin1String("not running"))) return AppleScriptError::omniFocusNotRunning();
    if (errorOutput.contains(QLatin1String("Can't get application"))) return AppleScriptError::omniFocusNotRunning();
    if (errorOutput.contains(QLatin1String("not authorized"))) return AppleScriptError::permissionDenied();
    if (errorOutput.contains(QLatin1String("permission"))) return AppleScriptError::permissionDenied();
    if (errorOutput.contains(QLatin1String("Pro feature"))) return AppleScriptError::omniFocusProRequired();
    return AppleScriptError::jxaExecutionFailed(QStringLiteral("Status %1: %2").arg(terminationStatus).arg(errorOutput));
}

// ---------------------------------------------------------------------------
// Scripts and replies

namespace {

// A file in `Scripts/` wins over one of the same name directly under the root; a directory of that
// name is passed over.
std::optional<QString> locate(const QString& root, const QString& fileName) {
    const QDir dir(root);
    for (const QString& candidate : {dir.filePath(QStringLiteral("Scripts/") + fileName), dir.filePath(fileName)}) {
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return std::nullopt;
}

// The file's text, or the reason it could not be read.
std::optional<QString> readUtf8(const QString& path, QString* reason) {
    // An empty file is no failure: it gives an empty string, not an empty optional, and leaves
    // `reason` untouched.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        *reason = QStringLiteral("The file is not valid UTF-8 text.");
        return std::nullopt;
    }
    return text;
}

}  // namespace

// Reads the script from disk on each call and puts `jxaHelpers.js` in front if the text shows a
// need for it. Only a missing or unreadable script gives an empty optional; trouble with the
// helpers is logged and the script is returned as it stands.
std::optional<QString> AppleScriptManager::loadScript(const QString& name, const QString& extension) const {
    const QString fileName = name + QLatin1Char('.') + extension;
    const std::optional<QString> path = locate(m_settings.resourceRoot, fileName);
    if (!path) {
        error(QStringLiteral("❌ Script file not found: %1 (tried with and without Scripts subdirectory)").arg(fileName));
        return std::nullopt;
    }
    QString reason;
    const std::optional<QString> script = readUtf8(*path, &reason);
    if (!script) {
        error(QStringLiteral("❌ Failed to read script file %1: %2").arg(fileName, reason));
        return std::nullopt;
    }
    // Either text is a sign of need: a call to `getTaskData`, or an `eval` that goes through the
    // OmniFocus application object. A script with neither is returned unchanged.
    if (!script->contains(QLatin1String("getTaskData(")) &&
        !script->contains(QLatin1String("eval(Application('OmniFocus')"))) {
        debug(QStringLiteral("📄 Loaded script: %1 (%2 characters)").arg(logging::argText(fileName),
                                                                        logging::argText(characterCount(*script))));
        return script;
    }

    const std::optional<QString> helpersPath = locate(m_settings.resourceRoot, QStringLiteral("jxaHelpers.js"));
    if (!helpersPath) {
        warning(QStringLiteral("⚠️ jxaHelpers.js not found, but script %1 may need it").arg(fileName));
        return script;
    }
    const std::optional<QString> helpers = readUtf8(*helpersPath, &reason);
    if (!helpers) {
        warning(QStringLiteral("⚠️ Failed to load jxaHelpers.js, proceeding without it: %1").arg(reason));
        return script;
    }

    QString body = *script;
    // The script's own include statement goes, since the helpers are now placed in front. Without
    // the marker, or without a `);` after it, the body stays whole.
    const qsizetype marker = body.indexOf(QLatin1String("// Include helper functions"));
    if (marker >= 0) {
        const qsizetype close = body.indexOf(QLatin1String(");"), marker);
        if (close >= 0) {
            // Through the ");" and the one character after it (the line break).
            const qsizetype end = std::min<qsizetype>(close + 3, body.size());
            // With the marker at 10 and `);` at 60, `end` is 63 and 53 characters go. If the text
            // stops right after `);`, at 62, the bound keeps `end` at 62.
            body.remove(marker, end - marker);
        }
    }
    const QString combined = *helpers + QStringLiteral("\n\n") + body;
    debug(QStringLiteral("📄 Loaded script with jxaHelpers: %1 (%2 characters total)")
              .arg(logging::argText(fileName), logging::argText(characterCount(combined))));
    return combined;
}

// Accepts only an object or an array at the top level; anything else, an empty reply included,
// throws `JXADecodingError`. The offset in the message counts bytes of the UTF-8 text, not
// characters.
QJsonValue AppleScriptManager::parseReply(const QString& text) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw JXADecodingError(JXADecodingError::Kind::dataCorrupted, QString(),
                               QStringLiteral("The reply is not valid JSON (%1 at offset %2).")
                                   .arg(parseError.errorString())
                                   .arg(parseError.offset));
    }
    if (document.isArray()) return document.array();
    if (document.isObject()) return document.object();
    throw JXADecodingError(JXADecodingError::Kind::dataCorrupted, QString(),
                           QStringLiteral("The reply is not a JSON object or array."));
}

// Turns a decoding failure into an AppleScriptError and does not return. Only the description
// travels in the exception; the details and the first 500 UTF-16 units of the reply go to the log,
// so a long reply cannot flood it.
void AppleScriptManager::throwDecodingFailure(const QString& description, const QString& details, const QString& text) {
    error(QStringLiteral("❌ JSON decoding failed: %1").arg(description));
    error(QStringLiteral("   Raw JSON: %1...").arg(text.left(500)));
    error(QStringLiteral("   Decoding error details: %1").arg(details));
    throw AppleScriptError::jsonParsingFailed(description);
}

// ---------------------------------------------------------------------------
// Helpers

QString AppleScriptManager::excludedFolderArgument(const QStringList& folderIDs) {
    // One argument holds the whole list as compact JSON, so the ids need no separator of their
    // own: `a` and `b` become `["a","b"]`.
    if (folderIDs.isEmpty()) return QStringLiteral("[]");
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(folderIDs)).toJson(QJsonDocument::Compact));
}

// The shortest text that reads back as the same number, with a decimal part added where there is
// none: 7 gives "7.0", 0.5 stays "0.5". Text with an exponent, infinity or NaN is left alone,
// since ".0" behind it would not make a number.
QString AppleScriptManager::decimalText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf")) &&
        !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

// Counts what a reader sees as characters, not UTF-16 units: `e` with a combining accent counts as
// 1, though its size is 2. For "ab" the finder stops at 1 and 2, then returns -1, which gives 2.
qsizetype AppleScriptManager::characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

namespace {

// The exact difference of two counts a script reported, whatever their size:
// subtracting them as signed 64-bit numbers could overflow.
QString differenceText(qint64 a, qint64 b) {
    // Unsigned subtraction wraps around and so gives the right distance across zero too: 5 and -3
    // give 8. The larger number must come first, hence the separate sign: 30 and 100 give "-70".
    if (a >= b) return QString::number(quint64(a) - quint64(b));
    return QLatin1Char('-') + QString::number(quint64(b) - quint64(a));
}

}  // namespace

// `earlyFilteredCount` is logged as the number of tasks left after the early filter; the number
// removed by it is `earlySkippedCount`.
void AppleScriptManager::logFetchStatistics(const JXATimingMetadata& m) {
    const auto ms = [](double v) { return QString::number(v, 'f', 1); };
    const JXATimingSteps& s = m.steps;
    debug(QStringLiteral("📊 JXA Timing Breakdown (ms):"));
    debug(QStringLiteral("   • Init: %1").arg(ms(s.init)));
    debug(QStringLiteral("   • Get Document: %1").arg(ms(s.getDocument)));
    debug(QStringLiteral("   • Get Flattened Tasks: %1").arg(ms(s.getFlattenedTasks)));
    debug(QStringLiteral("   • Early Filtering: %1 (reduced from %2 to %3 tasks)")
              .arg(logging::argText(ms(s.earlyFiltering)), logging::argText(m.totalTaskCount),
                   logging::argText(m.earlyFilteredCount)));
    debug(QStringLiteral("   • Bulk Fetch Properties: %1 (only %2 tasks)").arg(logging::argText(ms(s.bulkFetchProperties)),
                                                                               logging::argText(m.earlyFilteredCount)));
    debug(QStringLiteral("   • Filter & Process: %1").arg(ms(s.filterAndProcess)));
    debug(QStringLiteral("   • TOTAL: %1").arg(ms(s.total)));
    info(QStringLiteral("📊 Task Counts:"));
    info(QStringLiteral("   • Total Tasks: %1").arg(m.totalTaskCount));
    info(QStringLiteral("   • Early Filtered Out: %1").arg(m.earlySkippedCount));
    info(QStringLiteral("   • Passed to Full Processing: %1").arg(m.earlyFilteredCount));
    info(QStringLiteral("   • Returned: %1").arg(m.returnedTaskCount));
    info(QStringLiteral("   • Total Skipped: %1").arg(differenceText(m.totalTaskCount, m.returnedTaskCount)));
    debug(QStringLiteral("📊 Skip Breakdown:"));
    const JXASkippedCounts& c = m.skippedCounts;
    const std::pair<const char*, qint64> counters[] = {
        {"Early Filtered", c.earlyFiltered},   {"Inbox", c.inbox},
        {"Old Completed", c.oldCompleted},     {"Deferred", c.deferred},
        {"Dropped", c.dropped},                {"Self-Project", c.selfProject},
        {"Inactive Project", c.inactiveProject}, {"Not Next in Sequential", c.notNextInSequential},
        {"Effectively Deferred", c.effectivelyDeferred}, {"Excluded Folder", c.excludedFolder},
    };
    for (const auto& [label, count] : counters) {
        if (count >= 1) info(QStringLiteral("   • %1: %2").arg(logging::argText(QLatin1String(label)),
                                                               logging::argText(count)));
    }
}

// ---------------------------------------------------------------------------
// Tasks

QFuture<OmniFocusTaskList> AppleScriptManager::fetchTasks() {
    // A real day count is honoured as it stands.
    return fetchTasks(Preferences::retrievalDays.numberValue());
}

// The arguments are positional, the day count first and the excluded folders second, so their
// order must match what the script reads. The count goes as decimal text: 14 is sent as "14.0",
// and 0.5 keeps its fraction. The tasks keep the order of the reply.
QFuture<OmniFocusTaskList> AppleScriptManager::fetchTasks(double retrievalDays) {
    const QStringList excluded = OmniFocusConfiguration::load().excludedFolderIDs;
    const QStringList arguments{decimalText(retrievalDays), excludedFolderArgument(excluded)};
    return executeJXAScript<JXAFetchTasksResponse>(
        QStringLiteral("fetchTasks"), arguments, [excludedCount = excluded.size()](const JXAFetchTasksResponse& reply) {
            logFetchStatistics(reply.metadata);
            OmniFocusTaskList tasks;
            tasks.reserve(reply.tasks.size());
            for (const JXAOmniFocusTask& task : reply.tasks) tasks.append(mapJXATaskToOmniFocusTask(task));
            info(QStringLiteral("✅ Fetched %1 tasks using JXA (excluded %2 folders)").arg(logging::argText(tasks.size()),
                                                                                          logging::argText(excludedCount)));
            return tasks;
        });
}

// Unlike in `fetchTasks`, the reply is a bare list without timing data, and the day count is sent
// as a whole number.
QFuture<OmniFocusTaskList> AppleScriptManager::fetchCompletedTasks(int lookbackDays) {
    const QStringList excluded = OmniFocusConfiguration::load().excludedFolderIDs;
    const QStringList arguments{QString::number(lookbackDays), excludedFolderArgument(excluded)};
    return executeJXAScript<QList<JXAOmniFocusTask>>(
        QStringLiteral("fetchCompletedTasks"), arguments,
        [excludedCount = excluded.size()](const QList<JXAOmniFocusTask>& reply) {
            OmniFocusTaskList tasks;
            tasks.reserve(reply.size());
            for (const JXAOmniFocusTask& task : reply) tasks.append(mapJXATaskToOmniFocusTask(task));
            info(QStringLiteral("✅ Fetched %1 completed tasks using JXA (excluded %2 folders)")
                     .arg(logging::argText(tasks.size()), logging::argText(excludedCount)));
            return tasks;
        });
}

// Missing or empty text is an ordinary absence and gives no warning. Text in another form is
// logged and then treated as absent, so one bad date does not fail the whole reply.
std::optional<QDateTime> AppleScriptManager::isoDate(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    // The internet date-time form: a zone designator is required.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    // The pattern checks the shape and `isValid` the values: month 13 fits the pattern but gives
    // no valid date. Without the pattern Qt would also accept text that has no zone and read it as
    // local time.
    if (form.match(*text).hasMatch()) {
        const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (date.isValid()) return date;
    }
    warning(QStringLiteral("⚠️ Failed to parse ISO8601 date: %1").arg(*text));
    return std::nullopt;
}

// Picks the largest unit that divides the whole day count exactly: 730 gives yearly 2, 60 monthly
// 2, 14 weekly 2 and 45 daily 45. The order of the tests decides where several fit: 210 is 30
// weeks as well as 7 times 30 days, and becomes monthly 7.
AppleScriptManager::RepeatInfo AppleScriptManager::repeatInfoForDays(double days) {
    // Nothing OmniFocus sends comes near the limit of a 64-bit day count.
    if (!(days > 0) || days >= 9.0e18) return {};
    // The limit above lies below 2^63, about 9.22e18, so `llround` can hold the result, and
    // `!(days > 0)` has already turned away NaN. Here 0.4 becomes 0 and 0.5 becomes 1.
    const qint64 d = std::llround(days);  // halves away from zero
    if (d == 0) return {};  // "every 0 days" would be no repetition at all
    RepeatFrequency frequency = RepeatFrequency::daily;
    qint64 interval = d;
    if (d >= 365 && d % 365 == 0) {
        frequency = RepeatFrequency::yearly;
        interval = d / 365;
    } else if (d >= 30 && d % 30 == 0) {
        frequency = RepeatFrequency::monthly;
        interval = d / 30;
    } else if (d >= 7 && d % 7 == 0) {
        frequency = RepeatFrequency::weekly;
        interval = d / 7;
    }
    return {frequency, interval, detailedDescription(frequency, interval)};
}

OmniFocusTaskPtr AppleScriptManager::mapJXATaskToOmniFocusTask(const JXAOmniFocusTask& reply) {
    // Read once, so a task lacking both its creation and modification dates gets the same moment
    // for both. The due, completion and defer dates have no such fallback and stay empty.
    const QDateTime now = Clock::shared().now();
    ProjectPtr project;
    // An entry with an empty id counts as no project at all; the same holds for the tag below.
    if (reply.project && !reply.project->id.isEmpty())
        project = std::make_shared<Project>(reply.project->id, reply.project->name, reply.project->folderID);
    TagPtr tag;
    if (reply.tag && !reply.tag->id.isEmpty()) tag = std::make_shared<Tag>(reply.tag->id, reply.tag->name);

    auto task = std::make_shared<OmniFocusTask>(
        reply.id, reply.name, reply.note, isoDate(reply.dueDate), isoDate(reply.completionDate),
        isoDate(reply.creationDate).value_or(now), isoDate(reply.modificationDate).value_or(now), reply.isFlagged,
        project, tag, reply.isComplete, false, std::nullopt, isoDate(reply.deferDate), std::nullopt);

    // Recurrence is set even if the day count was not usable; the pattern is then empty and the
    // log shows "Unknown".
    if (reply.isRepeating) {
        const RepeatInfo repeat = repeatInfoForDays(reply.repeatIntervalDays);
        task->setRecurrenceInfo(repeat.frequency, repeat.interval, repeat.pattern);
        debug(QStringLiteral("📅 Mapped recurring task '%1' with pattern: %2")
                  .arg(reply.name, repeat.pattern.value_or(QStringLiteral("Unknown"))));
    }
    return task;
}

// ---------------------------------------------------------------------------
// Projects, tags, folders and due-soon settings

namespace {

// Stable, so names that compare equal keep the reply's order.
template <typename Info>
void sortByName(QList<Info>& list) {
    // Compares by the locale's rules and without case; by plain code units "Zoo" would come before
    // "apple".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(),
                     [&](const Info& a, const Info& b) { return collator.compare(a.name, b.name) < 0; });
}

}  // namespace

// Only id and name come from the reply; the third field is set to `true` for each entry, as it is
// for tags.
QFuture<QList<ProjectInfo>> AppleScriptManager::fetchAvailableProjects() {
    return executeJXAScript<QList<JXAProjectInfo>>(
        QStringLiteral("fetchProjects"), {}, [](const QList<JXAProjectInfo>& reply) {
            QList<ProjectInfo> projects;
            projects.reserve(reply.size());
            for (const JXAProjectInfo& p : reply) projects.append(ProjectInfo{p.id, p.name, true});
            sortByName(projects);
            info(QStringLiteral("✅ Fetched %1 projects using JXA").arg(projects.size()));
            return projects;
        });
}

QFuture<QList<TagInfo>> AppleScriptManager::fetchAvailableTags() {
    return executeJXAScript<QList<JXATagInfo>>(QStringLiteral("fetchTags"), {}, [](const QList<JXATagInfo>& reply) {
        QList<TagInfo> tags;
        tags.reserve(reply.size());
        for (const JXATagInfo& t : reply) tags.append(TagInfo{t.id, t.name, true});
        sortByName(tags);
        info(QStringLiteral("✅ Fetched %1 tags using JXA").arg(tags.size()));
        return tags;
    });
}

QFuture<QList<FolderInfo>> AppleScriptManager::fetchAvailableFolders() {
    // Board loading asks for folders on every load; with the source off no
    // script may run.
    if (!Preferences::isOmniFocusEnabled.value()) {
        debug(QStringLiteral("OmniFocus is switched off: no folders fetched"));
        // An empty list is a success, so a caller needs no special case for the source being off.
        return readyFuture(QList<FolderInfo>{});
    }
    // Folders keep the order of the reply; projects and tags are sorted by name instead.
    return executeJXAScript<QList<JXAFolderInfo>>(
        QStringLiteral("fetchFolders"), {}, [](const QList<JXAFolderInfo>& reply) {
            QList<FolderInfo> folders;
            folders.reserve(reply.size());
            for (const JXAFolderInfo& f : reply) folders.append(FolderInfo{f.id, f.name, f.parentID});
            info(QStringLiteral("✅ Fetched %1 folders using JXA").arg(folders.size()));
            return folders;
        });
}

// The future carries no value: the outcome is what gets written to the preferences, and they stay
// as they were if the script fails.
QFuture<void> AppleScriptManager::fetchDueSoonMeans() {
    return executeJXAScript<JXADueSoonSettings>(
        QStringLiteral("fetchDueSoonSettings"), {}, [](const JXADueSoonSettings& reply) {
            const QString pattern = QStringLiteral("HH:mm:ss");
            // A time that does not parse is replaced by the preference's default, while the day
            // count is stored as it came: "17:30:00" is kept, "5 pm" falls back.
            QTime time = QTime::fromString(reply.dueSoonTime, pattern);
            if (!time.isValid()) time = QTime::fromString(Preferences::dueSoonTime.defaultValue(), pattern);
            Preferences::dueSoonDays.set(reply.dueSoonDays);
            Preferences::dueSoonTime.set(time.toString(pattern));
            info(QStringLiteral("✅ Updated due soon settings: %1 days, %2")
                     .arg(decimalText(reply.dueSoonDays), reply.dueSoonTime));
        });
}

// ---------------------------------------------------------------------------
// Changes and creation

QFuture<bool> AppleScriptManager::runChangeScript(const QString& name, const QStringList& arguments,
                                                  const QString& successLine) {
    // Shared path of the methods that change an existing task. The future yields `true` or fails
    // with an exception; a missing script is reported through it too. With `runOnce` even an error
    // that says "busy" ends the call.
    const std::optional<QString> script = loadScript(name);
    if (!script) return failedFuture<bool>(AppleScriptError::scriptNotFound(name + QStringLiteral(".js")));
    // Our change scripts exit non-zero when the change did not apply, so a
    // clean run means it did; the output is not read.
    return executeJXA(*script, arguments, RetryPolicy::runOnce, [successLine](const QString&) {
        info(successLine);
        return true;
    });
}

// The blank test uses a trimmed copy, but the name is sent as given, outer spaces included.
// `false` means that nothing was attempted, while a failed rename arrives as an exception.
QFuture<bool> AppleScriptManager::setTaskName(const QString& taskID, const QString& name) {
    if (name.trimmed().isEmpty()) {
        // A blank name is a cancel, never a rename.
        info(QStringLiteral("Ignored a blank name for task %1: nothing renamed").arg(taskID));
        return readyFuture(false);
    }
    // Both values go into one `arg` call, so a `%1` typed in a task name is not taken for a
    // placeholder.
    return runChangeScript(QStringLiteral("setTaskName"), {taskID, name},
                           QStringLiteral("✅ Updated task %1 name to %2 using JXA").arg(taskID, name));
}

QFuture<bool> AppleScriptManager::flagTask(const QString& taskID, bool flagged) {
    const QString flag = flagged ? QStringLiteral("true") : QStringLiteral("false");
    return runChangeScript(QStringLiteral("flagTask"), {taskID, flag},
                           QStringLiteral("✅ Updated task %1 flag to %2 using JXA").arg(taskID, flag));
}

QFuture<bool> AppleScriptManager::markTaskComplete(const QString& taskID) {
    return runChangeScript(QStringLiteral("markTaskComplete"), {taskID},
                           QStringLiteral("✅ Marked task %1 as completed using JXA").arg(taskID));
}

QFuture<bool> AppleScriptManager::markTaskIncomplete(const QString& taskID) {
    return runChangeScript(QStringLiteral("markTaskIncomplete"), {taskID},
                           QStringLiteral("✅ Marked task %1 as incomplete using JXA").arg(taskID));
}

QFuture<QString> AppleScriptManager::createTask(const QString& name, const std::optional<QString>& note,
                                                const std::optional<QDateTime>& dueDate,
                                                const std::optional<QDateTime>& deferDate,
                                                const std::optional<QString>& project, const QStringList& tags) {
    const std::optional<QString> script = loadScript(QStringLiteral("createTask"));
    if (!script) return failedFuture<QString>(AppleScriptError::scriptNotFound(QStringLiteral("createTask.js")));

    // Gives UTC text ending in `Z`, so the script need not know the local zone: 10:00 at +02:00
    // becomes 08:00:00.000Z. An invalid date counts as no date.
    const auto iso = [](const std::optional<QDateTime>& date) {
        return date && date->isValid() ? date->toUTC().toString(Qt::ISODateWithMs) : QString();
    };
    const QString dueText = iso(dueDate);
    const QString deferText = iso(deferDate);

    // All values travel as one JSON argument, so quotes and line breaks in them need no escaping
    // by hand. Name, project and tags are always present, an absent project as an empty string;
    // note and dates are left out when empty.
    QJsonObject request;
    request.insert(QStringLiteral("name"), name);
    request.insert(QStringLiteral("project"), project.value_or(QString()));
    request.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    if (note && !note->isEmpty()) request.insert(QStringLiteral("note"), *note);
    if (!dueText.isEmpty()) request.insert(QStringLiteral("dueDate"), dueText);
    if (!deferText.isEmpty()) request.insert(QStringLiteral("deferDate"), deferText);
    const QString json = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));

    QStringList quotedTags;
    for (const QString& tag : tags) quotedTags.append(QLatin1Char('"') + tag + QLatin1Char('"'));
    debug(QStringLiteral("📤 Creating task with JSON params: %1").arg(json));
    debug(QStringLiteral("   Name: %1").arg(name));
    debug(QStringLiteral("   Project: %1").arg(project.value_or(QStringLiteral("nil"))));
    debug(QStringLiteral("   Tags: [%1]").arg(quotedTags.join(QStringLiteral(", "))));
    debug(QStringLiteral("   Note: %1").arg(note.value_or(QStringLiteral("nil"))));
    debug(QStringLiteral("   Due: %1").arg(dueText.isEmpty() ? QStringLiteral("nil") : dueText));
    debug(QStringLiteral("   Defer: %1").arg(deferText.isEmpty() ? QStringLiteral("nil") : deferText));

    // Creation runs once: a repeat after a passing failure could make the task twice.
    return executeJXA(*script, {json}, RetryPolicy::runOnce, [name](const QString& output) {
        // A run that ends with status 0 can still report a failure in its reply, so `success` is
        // checked here, unlike in `runChangeScript`.
        const JXACreateTaskResponse reply = decodeJXAResponse<JXACreateTaskResponse>(output);
        if (!reply.success)
            throw AppleScriptError::executionFailed(QStringLiteral("Failed to create task: ") + reply.message);
        info(QStringLiteral("✅ Created new task '%1' with ID: %2 using JXA").arg(name, reply.taskID));
        return reply.taskID;
    });
}

// ---------------------------------------------------------------------------
// Permission

QFuture<bool> AppleScriptManager::checkOmniFocusPermissionsAsync() {
    // Uses `m_pool`, so `terminateRunningScripts` and the destructor wait for the probe as for a
    // script.
    return QtConcurrent::run(&m_pool, [this] { return checkOmniFocusPermissions(); });
}

// Blocks the calling thread, which may wait for the start, for the run and for the child's end in
// turn. `false` covers each kind of failure; only the log tells them apart.
bool AppleScriptManager::checkOmniFocusPermissions() const {
    if (!isRunnerInstalled()) {
        warning(QStringLiteral("Failed to create AppleScript for permission check"));
        return false;
    }
    if (m_terminating.load()) {
        warning(QStringLiteral("Permission check skipped: the application is quitting"));
        return false;
    }
    QProcess process;
    process.setProgram(runnerPath());
    process.setArguments({QStringLiteral("-")});
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(m_settings.permissionProbeTimeoutMs)) {
        warning(QStringLiteral("Failed to create AppleScript for permission check"));
        process.kill();
        return false;
    }
    process.write(permissionProbeScript.toUtf8());
    process.closeWriteChannel();
    if (!waitWhileRunning(process, QDeadlineTimer(m_settings.permissionProbeTimeoutMs))) {
        if (m_terminating.load()) {
            warning(QStringLiteral("Permission check ended: the application is quitting"));
            endChild(process, QStringLiteral("Permission check"));
            return false;
        }
        // The probe only reads a name, so it is killed without being asked first, and no output is
        // read after a timeout.
        process.kill();
        process.waitForFinished(m_settings.killGraceMs);
        warning(QStringLiteral("Permission check timed out after %1 seconds")
                    .arg(secondsText(m_settings.permissionProbeTimeoutMs)));
        return false;
    }
    const QString output = strictUtf8(process.readAllStandardOutput()).trimmed();
    const QString errorText = strictUtf8(process.readAllStandardError()).trimmed();
    const bool failed = process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0;
    if (failed) {
        // The runner reports "execution error: <message> (<number>)".
        static const QRegularExpression pattern(QStringLiteral("execution error: (.*) \\((-?\\d+)\\)\\s*$"),
                                                QRegularExpression::DotMatchesEverythingOption);
        // Stays empty if the text lacks the expected form; the whole error text then serves as the
        // message. "execution error: No document (-50)" gives the message "No document" and the
        // number -50. The greedy group runs up to the final bracketed number, so brackets inside
        // the message stay in it.
        std::optional<int> number;
        QString message = errorText.isEmpty() ? QStringLiteral("Unknown error") : errorText;
        const QRegularExpressionMatch match = pattern.match(errorText);
        if (match.hasMatch()) {
            message = match.captured(1);
            number = match.captured(2).toInt();
        }
        debug(QStringLiteral("Permission check error: code=%1, message=%2")
                  .arg(number ? QStringLiteral("Optional(%1)").arg(*number) : QStringLiteral("nil"), message));
        if (message.contains(QLatin1String("not authorized")) || message.contains(QLatin1String("permission"))) {
            warning(QStringLiteral("Permission denied: %1").arg(message));
            return false;
        }
        // An empty optional equals no number, so this needs no separate test, and `*number` is
        // read only when there is one.
        if (number == -600 || number == -1743) {
            warning(QStringLiteral("Permission error code: %1").arg(*number));
            return false;
        }
        warning(QStringLiteral("Permission check failed - unexpected result: nil"));
        return false;
    }
    // A clean exit is not enough: the exact word from `permissionProbeScript` must come back.
    if (output == QLatin1String("PermissionCheckOK")) return true;
    warning(QStringLiteral("Permission check failed - unexpected result: %1").arg(output));
    return false;
}

QString AppleScriptManager::getPermissionsGuidance() const {
    // Where the desktop would name its automation settings, name the place
    // that governs the same thing here: the configured script runner.
    const QString runner = runnerPath();
    // Names the folder of an installed runner, so `/opt/tools/runner` gives `/opt/tools`;
    // otherwise the full path shows where one is expected.
    const QString runnerLine = isRunnerInstalled()
                                   ? QStringLiteral("1. Open the script runner folder: %1").arg(QFileInfo(runner).absolutePath())
                                   : QStringLiteral("1. Install the script runner: none is installed at %1").arg(runner);
    // Each empty string becomes a blank line when joined. `runnerLine` brings its own "1." and so
    // must stay the first step of the second list.
    return QStringList{
        QStringLiteral("We need a quick favour 👋"),
        QString(),
        QStringLiteral("Brevant can’t talk to OmniFocus yet — and without that, it can’t update your tasks."),
        QString(),
        QStringLiteral("Here’s what to do:"),
        QStringLiteral("1. Open OmniFocus (it needs to be running)."),
        QStringLiteral("2. In Brevant → Settings → Task Managers, switch OmniFocus on."),
        QStringLiteral("3. When your system asks for permission, click Allow to give Brevant access."),
        QString(),
        QStringLiteral("Didn’t get a prompt? No problem:"),
        runnerLine,
        QStringLiteral("2. Find Brevant in the list and enable the toggle for OmniFocus."),
        QStringLiteral("3. Head back to Brevant and hit Retry."),
        QString(),
        QStringLiteral("Once permission is sorted, you'll see CONNECTED next to OmniFocus in Settings → Task Managers — and you're good to go ✅"),
    }.join(QLatin1Char('\n'));
}
