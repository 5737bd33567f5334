#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Tells when the lists of a reminders folder (VdirReminderStore's layout)
// may have changed: a list folder made, removed or renamed, or a list's
// title file written. A sync tool makes a list's folder first and writes its
// title just after, so a folder without a title is watched until the title
// comes, and a title file is watched from then on (also when it is replaced
// by a rename). Reminder files are not watched. Main thread.
class ReminderListsWatcher : public QObject {
    Q_OBJECT
public:
    explicit ReminderListsWatcher(QString rootPath, QObject* parent = nullptr);

    // What is watched now, for tests.
    QStringList watchedPaths() const;

signals:
    void listsChanged();

private:
    void follow();
    void changed();

    QString m_root;
    QFileSystemWatcher m_watcher;
};
