#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

// Opens links in the user's browser (or the application registered for the
// scheme) and shows folders in the file manager. In recording mode (tests)
// nothing is opened: every request is kept in recordedUrls() instead.
class Workspace {
public:
    static Workspace& shared();

    // Answers whether the desktop accepted the request (always true while recording).
    bool openUrl(const QUrl& url);
    // Shows the folder in the file manager; for a file, its containing folder.
    // Answers false when the path does not exist.
    bool revealInFileManager(const QString& path);

    void setRecording(bool recording);
    bool isRecording() const;
    QList<QUrl> recordedUrls() const;
    void clearRecorded();

private:
    Workspace() = default;
    bool open(const QUrl& url);

    mutable QMutex m_mutex;
    bool m_recording = false;
    QList<QUrl> m_recorded;
};
