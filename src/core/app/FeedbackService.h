#pragma once

#include "core/services/Loggable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The "Send Feedback" command: copies the log and a diagnostics text into a
// new time-stamped folder under <cache>/Logs, opens a prepared mail message,
// shows the folder in the file manager and keeps only the five newest
// feedback folders. When the folder cannot be prepared it still opens a
// message, without the folder's location. Main thread; the file work is small.
class FeedbackService : public Loggable<FeedbackService> {
public:
    static constexpr int foldersKept = 5;
    static inline const QString folderPrefix = QStringLiteral("brevant-logs-");
    static inline const QString diagnosticsFileName = QStringLiteral("diagnostic_info.txt");

    // Runs the whole command.
    static void sendFeedbackEmail();
    // Opens the message without a folder location.
    static void sendFeedbackEmailFallback();

    // Writes the diagnostics text to "diagnostic_info.txt" in `folder`
    // (UTF-8, atomically); false with `errorText` set when it cannot.
    static bool collectDiagnosticInfo(const QString& folder, QString* errorText = nullptr);
    // Removes all but the five newest "brevant-logs-" entries of `logsFolder`;
    // failures are only logged.
    static void cleanupOldLogFolders(const QString& logsFolder);

    // The texts and the link, as the command builds them.
    static QString diagnosticInfoText();
    static QString mailSubject();
    static QString mailBody(const QString& folderPath);
    static QString fallbackBody();
    // "mailto:<address>?subject=...&body=...", each value percent-encoded in
    // full so that "&", "=", "+" and "#" in it cannot end or add a field.
    // An invalid URL when it cannot be formed.
    static QUrl mailLink(const QString& subject, const QString& body);
    // "brevant-logs-yyyy-MM-dd-HHmmss" for a local time.
    static QString folderName(const QDateTime& when);
    // <cache>/Logs
    static QString logsFolder();
    // The operating system's name and version.
    static QString osVersionString();

    // Seams for tests: where the log file is (default: the file log's
    // location) and how an entry's creation date is read (default: its birth
    // time, else its last modification).
    using LogFileLocator = std::function<std::optional<QString>()>;
    static void setLogFileLocator(LogFileLocator locator);
    using CreationDateReader = std::function<std::optional<QDateTime>(const QFileInfo&)>;
    static void setCreationDateReader(CreationDateReader reader);
    static void resetSeams();

private:
    // The folder made for this run, or none with `errorText` set.
    static std::optional<QString> prepareFolder(QString* errorText);
};
