/*
 * Keeps a QFileSystemWatcher pointed at the root folder and at one path per list. Both of its
 * signals lead to changed(), which renews the set of paths before it passes the news on.
 */
#include "core/sources/reminders/ReminderListsWatcher.h"

#include "core/sources/reminders/VdirReminderStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

ReminderListsWatcher::ReminderListsWatcher(QString rootPath, QObject* parent)
    : QObject(parent), m_root(std::move(rootPath)) {
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ReminderListsWatcher::changed);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ReminderListsWatcher::changed);
    follow();
}

QStringList ReminderListsWatcher::watchedPaths() const { return m_watcher.directories() + m_watcher.files(); }

void ReminderListsWatcher::changed() {
    // Done before the signal goes out, because QFileSystemWatcher stops watching a file that was
    // removed or renamed over; a title just replaced is added again here.
    follow();
    emit listsChanged();
}

void ReminderListsWatcher::follow() {
    // The root for lists coming and going; per list its title file, or the
    // folder while it has none.
    QSet<QString> wanted;
    if (QFileInfo(m_root).isDir()) {
        wanted.insert(m_root);
        const QDir root(m_root);
        for (const QFileInfo& list : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QFileInfo title(list.absoluteFilePath() + QLatin1Char('/') +
                                  QLatin1String(VdirReminderStore::displayNameFileName));
            wanted.insert(title.isFile() ? title.absoluteFilePath() : list.absoluteFilePath());
        }
    }
    // Only the difference is applied: with A and B watched and B and C wanted, A is removed, C is
    // added and B stays untouched.
    QStringList gone;
    for (const QString& path : watchedPaths())
        if (!wanted.remove(path)) gone.append(path);
    if (!gone.isEmpty()) m_watcher.removePaths(gone);
    if (!wanted.isEmpty()) m_watcher.addPaths(QStringList(wanted.cbegin(), wanted.cend()));
}
