/*
 * Gathers the log and a diagnostic report in a time-stamped folder and opens a pre-filled mail to
 * which the user attaches them. sendFeedbackEmail() drives the work: prepareFolder() makes the
 * folder, waits for the file log, copies it and has the report written; then the mail opens, the
 * copy is shown in the file manager and old folders are trimmed. If a preparation step fails, a
 * toast gives the reason and a plainer mail is tried instead. All steps run on the calling thread,
 * one after another. Two process-wide hooks can replace the log location and the entry dates.
 */
#include "core/app/FeedbackService.h"

#include "core/app/AppLinks.h"
#include "core/services/FileLogger.h"
#include "core/services/LogManager.h"
#include "core/services/Preferences.h"
#include "core/services/ToastManager.h"
#include "core/sources/TaskManagerFactory.h"
#include "core/updates/Bundle.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WholeFileWriter.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>

namespace {
// Empty until a locator is set, and empty means that the file log is asked for its own path. As a
// function-local static it exists from the first call on, whatever the order of start-up.
FeedbackService::LogFileLocator& locator() {
    static FeedbackService::LogFileLocator l;
    return l;
}
FeedbackService::CreationDateReader& dateReader() {
    static FeedbackService::CreationDateReader r;
    return r;
}


// "- key: " and the stored Boolean; absent (or stored as another type) reads
// false here, whatever default the rest of the application gives the key.
QString storedBoolLine(const Preference<bool>& preference) {
    return QStringLiteral("- ") + preference.name() + QStringLiteral(": ") +
           logging::boolText(preference.stored().value_or(false));
}

QString retrievalDaysText() {
    const double days = Preferences::retrievalDays.numberValue();
    QString text = QString::number(days, 'g', 15);
    // Whole numbers get a decimal part, so 7 reads "7.0", while 0.5 stays as it is. A text with an
    // exponent, such as "1e+20", is left alone, since ".0" after it would spoil the number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

QString versionText() {
    return Bundle::main().releaseVersionNumber() + QLatin1Char('.') + Bundle::main().buildVersionNumber();
}

std::optional<QString> logFileLocation() {
    // An installed locator has the last word: if it answers nothing, the file log's own path is
    // not tried, and prepareFolder() reports that there is no log file.
    if (locator()) return locator()();
    return FileLogger::fileURL();
}

// Copies the file whole or not at all; answers why not, empty when copied.
QString copyWhole(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return source.errorString();
    WholeFileWriter copy(to);
    if (!copy.open()) return copy.errorString();
    QByteArray chunk;
    // Reading in pieces of 64 KiB keeps the memory use small however long the log has grown.
    while (!(chunk = source.read(64 * 1024)).isEmpty())
        if (!copy.write(chunk)) return copy.errorString();
    // An empty read means the end of the file or a failed read. Without this check before the
    // commit, a log cut short by a read error would pass as a whole copy.
    if (source.error() != QFileDevice::NoError) return source.errorString();
    if (!copy.commit()) return copy.errorString();
    return {};
}
}  // namespace

void FeedbackService::setLogFileLocator(LogFileLocator l) { locator() = std::move(l); }
void FeedbackService::setCreationDateReader(CreationDateReader r) { dateReader() = std::move(r); }
void FeedbackService::resetSeams() {
    // Assigning empty hooks brings back the built-in behaviour, because both are tested for
    // emptiness before use.
    locator() = {};
    dateReader() = {};
}

QString FeedbackService::osVersionString() { return QSysInfo::prettyProductName(); }

QString FeedbackService::logsFolder() { return AppPaths::cacheHome() + QStringLiteral("/Logs"); }

QString FeedbackService::folderName(const QDateTime& when) {
    // The name is in local time and exact to the second: 14:07:09 ends it in "140709". Two calls
    // within one second give the same name, and prepareFolder() then replaces the earlier folder.
    return folderPrefix + when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

QString FeedbackService::diagnosticInfoText() {
    // The time is taken once, so the date and the time in the report cannot fall on different
    // sides of midnight.
    const QDateTime now = Clock::shared().now().toLocalTime();
    const QLocale locale;
    const TaskSourceConfiguration sources = TaskManagerFactory::getTaskSourceConfiguration();
    const LogManager& logs = LogManager::shared();
    QStringList lines;
    lines << QStringLiteral("Brevant Diagnostic Information") << QString(30, QLatin1Char('=')) << QString()
          << QStringLiteral("App Version: ") + versionText()
          << QStringLiteral("OS Version: ") + osVersionString()
          << QStringLiteral("Date and Time: ") + locale.toString(now.date(), QLocale::LongFormat) + QLatin1Char(' ') +
                 locale.toString(now.time(), QLocale::LongFormat)
          << QString() << QStringLiteral("Task Sources Configuration:")
          << QStringLiteral("- OmniFocus Enabled: ") + logging::boolText(sources.isOmniFocusEnabled)
          << QStringLiteral("- Reminders Enabled: ") + logging::boolText(sources.isRemindersEnabled)
          << QStringLiteral("- Plain Text Enabled: ") + logging::boolText(sources.isPlainTextEnabled) << QString()
          << QStringLiteral("User Preferences:")
          << storedBoolLine(Preferences::excludeDoneTasksFromFilter)
          << storedBoolLine(Preferences::enableSpaceToMoveNext)
          << storedBoolLine(Preferences::enableCmdShiftEnterToComplete)
          << QStringLiteral("- ") + Preferences::retrievalDays.name() + QStringLiteral(": ") + retrievalDaysText()
          << storedBoolLine(Preferences::showProjectInfo) << QString()
          << QStringLiteral("Logging Configuration:")
          << QStringLiteral("- Minimum Log Level: ") + logLevelDisplayName(logs.minimumLogLevel())
          << QStringLiteral("- File Logging Enabled: ") + logging::boolText(logs.isFileLoggingEnabled())
          << QStringLiteral("- File Log Level: ") + logLevelDisplayName(logs.fileLogLevel()) << QString();
    // Every line ends with a line break, the last empty one included.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString FeedbackService::mailSubject() { return QStringLiteral("Brevant ") + versionText() + QStringLiteral(" Feedback"); }

QString FeedbackService::mailBody(const QString& folderPath) {
    return QStringLiteral("Please describe your feedback, issue, or suggestion here.\n\n"
                          "IMPORTANT: Please attach the Brevant log files from the file manager window (if you can't "
                          "see it, open the folder shown below in 'Log files created at:' - thanks.\n\n"
                          "--------------------\nSystem Information:\nBrevant: ") +
           versionText() + QStringLiteral("\nOS: ") + osVersionString() + QStringLiteral("\nLog files created at: ") +
           folderPath + QStringLiteral("\n--------------------");
}

QString FeedbackService::fallbackBody() {
    // The leading blank lines leave room for the user's text. No folder is named here, since this
    // body is used when preparing one has failed.
    return QStringLiteral("\n\n\n--------------------\nSystem Information:\nBrevant: ") + versionText() +
           QStringLiteral("\nOS: ") + osVersionString() +
           QStringLiteral("\nNote: Log collection failed. Please describe any errors you're experiencing.\n"
                          "--------------------");
}

QUrl FeedbackService::mailLink(const QString& subject, const QString& body) {
    // Subject and body are encoded before they are joined, so an "&" in them becomes "%26" and
    // cannot start a new mail field, and a line break becomes "%0A". The "@" of the address is
    // exempt and stays readable.
    const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(AppLinks::feedbackAddress(), "@") +
                               QByteArrayLiteral("?subject=") + QUrl::toPercentEncoding(subject) +
                               QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// Returns false when the report cannot be written. The reason goes to `errorText`, which may be
// null here, unlike in prepareFolder().
bool FeedbackService::collectDiagnosticInfo(const QString& folder, QString* errorText) {
    QString why;
    if (WholeFileWriter::writeFile(QDir(folder).filePath(diagnosticsFileName), diagnosticInfoText().toUtf8(), &why))
        return true;
    if (errorText) *errorText = QStringLiteral("Could not write %1: %2").arg(diagnosticsFileName, why);
    return false;
}

// Answers the finished folder, or nothing with the reason in `errorText`, which must not be null.
// The steps stop at the first failure, so a folder that is returned holds both the log copy and
// the report.
std::optional<QString> FeedbackService::prepareFolder(QString* errorText) {
    const std::optional<QString> logFile = logFileLocation();
    if (!logFile) {
        *errorText = QStringLiteral("Log file URL not available");
        return std::nullopt;
    }
    const QString logs = logsFolder();
    const QString folder = QDir(logs).filePath(folderName(Clock::shared().now()));
    if (!QFileInfo::exists(logs) && !QDir().mkpath(logs)) {
        *errorText = QStringLiteral("Could not create the folder ") + logs;
        return std::nullopt;
    }
    const QFileInfo existing(folder);
    // exists() follows links and is false for one whose target is gone, so links are tested for
    // separately; a leftover link would otherwise go unnoticed and block the new folder.
    if (existing.exists() || existing.isSymLink()) {
        // A link to a folder also counts as a folder, so it is singled out and only the link is
        // removed, not the contents of the folder it points to.
        const bool removed = existing.isDir() && !existing.isSymLink() ? QDir(folder).removeRecursively()
                                                                       : QFile::remove(folder);
        if (!removed) {
            *errorText = QStringLiteral("Could not replace the folder ") + folder;
            return std::nullopt;
        }
    }
    if (!QDir().mkpath(folder)) {
        *errorText = QStringLiteral("Could not create the folder ") + folder;
        return std::nullopt;
    }
    // Lines handed to the file log a moment ago belong in the copy, unless
    // the file stalls.
    FileLogger::waitUntilIdle(FileLogger::shutdownWaitMs);
    // Reading a FIFO or a device would block; only a plain file is copied.
    const QFileInfo logInfo(*logFile);
    // A log file that does not exist passes this test and fails in copyWhole(), whose message then
    // gives the reason.
    if (logInfo.exists() && !logInfo.isFile()) {
        *errorText = QStringLiteral("Could not copy the log file: it is not a regular file");
        return std::nullopt;
    }
    // The copy gets this fixed name whatever the log file is called; sendFeedbackEmail() shows the
    // file under the same name.
    if (const QString why = copyWhole(*logFile, QDir(folder).filePath(QStringLiteral("brevant.log"))); !why.isEmpty()) {
        *errorText = QStringLiteral("Could not copy the log file: ") + why;
        return std::nullopt;
    }
    if (!collectDiagnosticInfo(folder, errorText)) return std::nullopt;
    return folder;
}

void FeedbackService::sendFeedbackEmail() {
    ToastManager& toasts = ToastManager::shared();
    toasts.show(QStringLiteral("Preparing logs..."), ToastManager::ToastStyle::info);

    QString failure;
    const std::optional<QString> folder = prepareFolder(&failure);
    if (!folder) {
        toasts.show(QStringLiteral("Could not prepare logs: ") + failure, ToastManager::ToastStyle::warning);
        // The fallback opens only a mail. There is no finished folder to show, and the old folders
        // are left as they are.
        sendFeedbackEmailFallback();
        return;
    }
    const QUrl link = mailLink(mailSubject(), mailBody(*folder));
    if (!link.isValid()) return;
    Workspace::shared().openUrl(link);
    Workspace::shared().revealInFileManager(QDir(*folder).filePath(QStringLiteral("brevant.log")));
    toasts.show(QStringLiteral("Email created. Please attach log files from the file manager window."),
                ToastManager::ToastStyle::info);
    // Trimming comes last, when this run's folder already exists and is counted among those to
    // keep.
    cleanupOldLogFolders(logsFolder());
}

void FeedbackService::sendFeedbackEmailFallback() {
    const QUrl link = mailLink(mailSubject(), fallbackBody());
    if (link.isValid()) Workspace::shared().openUrl(link);
}

void FeedbackService::cleanupOldLogFolders(const QString& logsFolderPath) {
    QDir dir(logsFolderPath);
    if (!dir.exists()) {
        error(QStringLiteral("Error cleaning up old log folders: the folder %1 does not exist").arg(logsFolderPath));
        return;
    }
    struct Entry {
        QFileInfo info;
        std::optional<QDateTime> created;
    };
    QList<Entry> entries;
    // Entries of every kind are listed, so a file or link with the folder prefix counts towards
    // the limit as a folder does. Sorting by name gives entries with equal dates a fixed order
    // later on.
    const QFileInfoList listing =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : listing) {
        // Anything without the prefix is neither counted nor removed.
        if (!info.fileName().startsWith(folderPrefix)) continue;
        std::optional<QDateTime> created;
        if (dateReader()) {
            // An installed reader replaces both file-system dates, and its answer is taken without
            // the validity check below.
            created = dateReader()(info);
        } else {
            const QDateTime birth = info.birthTime();
            // Not every file system records a creation time; the time of the last change stands in
            // for it.
            created = birth.isValid() ? birth : info.lastModified();
            // An invalid date becomes no date at all, so that the sort below needs to handle only
            // one kind of missing date.
            if (created && !created->isValid()) created.reset();
        }
        entries.append(Entry{info, created});
    }
    // Newest first; an entry without a date counts as the most distant past.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Two undated entries compare as equal, because this test answers false in both
        // directions; the sort needs that consistency, and being stable it leaves them in name
        // order.
        if (!a.created) return false;
        if (!b.created) return true;
        return *a.created > *b.created;
    });
    // The list is newest first, so everything from index foldersKept on is surplus. If the limit
    // were 3, five entries would lose those at indexes 3 and 4; with no more entries than the
    // limit the loop does not run.
    for (qsizetype i = foldersKept; i < entries.size(); ++i) {
        const QFileInfo& info = entries[i].info;
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(info.filePath()).removeRecursively()
                                                               : QFile::remove(info.filePath());
        if (!removed) {
            error(QStringLiteral("Error cleaning up old log folders: could not remove ") + info.filePath());
            // The first failure ends the trimming. The remaining surplus entries stay until a
            // later call, which lists and sorts everything again.
            return;
        }
    }
}
