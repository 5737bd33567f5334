/*
 * Requests to open a link or show a folder are checked first, then meet in open(), which hands the
 * URL to the desktop or, while recording, appends it to a list. One mutex guards both the
 * recording flag and that list.
 */
#include "platform/Workspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWorkspace, "net.maelbrook.apps.Brevant.Workspace")

Workspace& Workspace::shared() {
    static Workspace workspace;
    return workspace;
}

bool Workspace::openUrl(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(lcWorkspace, "Refusing to open an invalid URL: %s", qPrintable(url.toString()));
        return false;
    }
    return open(url);
}

bool Workspace::revealInFileManager(const QString& path) {
    const QFileInfo info(path);
    // Follows symbolic links, so a link whose target is gone is refused too.
    if (!info.exists()) {
        qCWarning(lcWorkspace, "Cannot show %s: it does not exist", qPrintable(path));
        return false;
    }
    // Without a portable "select this file" request, show the folder that holds it.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return open(QUrl::fromLocalFile(folder));
}

bool Workspace::open(const QUrl& url) {
    {
        // Released before the desktop call: QMutex is not recursive, so a URL handler calling back
        // into this class would deadlock.
        QMutexLocker lock(&m_mutex);
        if (m_recording) {
            m_recorded.append(url);
            return true;
        }
    }
    const bool ok = QDesktopServices::openUrl(url);
    if (!ok) qCWarning(lcWorkspace, "The desktop could not open %s", qPrintable(url.toString()));
    return ok;
}

void Workspace::setRecording(bool recording) {
    QMutexLocker lock(&m_mutex);
    // URLs already recorded stay until clearRecorded().
    m_recording = recording;
}

bool Workspace::isRecording() const {
    QMutexLocker lock(&m_mutex);
    return m_recording;
}

QList<QUrl> Workspace::recordedUrls() const {
    QMutexLocker lock(&m_mutex);
    return m_recorded;
}

void Workspace::clearRecorded() {
    QMutexLocker lock(&m_mutex);
    m_recorded.clear();
}
