#pragma once

#include "core/services/Loggable.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LocalListener;

// One running copy per data folder. The first start holds a lock file in the
// folder and listens on a local socket named from it; a later start finds
// the lock held, asks the running copy to come forward and ends. A lock left
// by a copy that crashed is stale (its process is gone) and is taken over, as
// is one that names no owner (empty or unreadable, as a power cut leaves it).
// A lock written on another computer (a shared home folder) is not judged
// here: the caller asks the user, who may start anyway.
class SingleInstanceGuard : public QObject, public Loggable<SingleInstanceGuard> {
    Q_OBJECT
public:
    enum class Outcome {
        // This copy runs: it holds the folder (or the folder cannot be locked at all).
        primary,
        // Another copy runs and has been asked to come forward: end with success.
        handedOver,
        // Another copy holds the folder but did not answer.
        unanswered,
        // Another copy is quitting and still saving the board (its window
        // says what it waits for); it has been asked to come forward.
        finishingSave,
        // The lock was written by a copy on another computer: see lockHolder().
        otherHost,
    };

    // Who the lock file names as its holder.
    struct LockHolder {
        qint64 pid = 0;
        QString hostName;
    };

    explicit SingleInstanceGuard(QString dataFolder, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the folder or hands over to the copy that holds it, trying for up
    // to `waitMs` while that copy is still starting or shutting down.
    Outcome claim(int waitMs = 10000);

    QString lockFilePath() const;
    // The holder named by the lock file when claim() answered otherHost.
    LockHolder lockHolder() const { return m_holder; }
    // Starts anyway over a lock of another computer: removes it and takes the
    // folder. Answers whether this copy now holds it.
    bool takeOver();
    // The local socket's name: a path in the folder when it fits a socket
    // address, else a name derived from the folder's path.
    QString serverName() const;
    // While set, a later start is told that this copy is quitting and
    // finishing its save, rather than that it runs.
    void setFinishingSave(bool finishing) { m_finishingSave = finishing; }

    // The request a later start sends, and the running copy's answer.
    static inline const QByteArray activateRequest = QByteArrayLiteral("activate\n");
    static inline const QByteArray activateAnswer = QByteArrayLiteral("ok\n");
    static inline const QByteArray finishingSaveAnswer = QByteArrayLiteral("saving\n");

signals:
    // A later start asked this copy to bring its window forward.
    void activationRequested();

private:
    enum class LockLook { held, stale, otherHost };
    // What the lock file held by someone else tells about its holder.
    LockLook lookAtLock();
    // Listens for later starts; a copy that cannot still runs, and logs why.
    void listen();
    // The running copy's answer; empty when none came.
    QByteArray handOver(int timeoutMs);
    void answer(const QByteArray& line, const std::function<void(const QByteArray&)>& reply);

    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<LocalListener> m_server;
    LockHolder m_holder;
    bool m_finishingSave = false;
};
