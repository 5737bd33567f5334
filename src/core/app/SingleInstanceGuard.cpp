#include "core/app/SingleInstanceGuard.h"

#include "platform/LocalSocket.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <algorithm>

namespace {

QString canonicalFolder(const QString& folder) {
    QDir().mkpath(folder);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// sockaddr_un holds 108 bytes with the terminating zero.
constexpr qsizetype maxSocketPath = 100;

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString dataFolder, QObject* parent)
    : QObject(parent),
      m_folder(canonicalFolder(dataFolder)),
      m_lock(m_folder + QStringLiteral("/brevant.lock")) {
    // The lock lasts as long as the copy runs: only a lock whose process is
    // gone is stale, never one that is merely old.
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::lockFilePath() const { return m_folder + QStringLiteral("/brevant.lock"); }

QString SingleInstanceGuard::serverName() const {
    const QString inFolder = m_folder + QStringLiteral("/brevant.socket");
    if (QFile::encodeName(inFolder).size() <= maxSocketPath) return inFolder;
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(m_folder), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("brevant-") + QString::fromLatin1(hash.left(32));
}

SingleInstanceGuard::Outcome SingleInstanceGuard::claim(int waitMs) {
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (m_lock.tryLock(0)) {
            listen();
            return Outcome::primary;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            // The folder cannot hold a lock file (read-only, full): run rather than refuse.
            warning(QStringLiteral("Could not create the lock file %1; starting without it").arg(lockFilePath()));
            return Outcome::primary;
        }
        const QByteArray answer = handOver(int(std::clamp<qint64>(deadline.remainingTime(), 200, 2000)));
        if (answer == activateAnswer) {
            info(QStringLiteral("Brevant is already running with %1; handed over to it").arg(m_folder));
            return Outcome::handedOver;
        }
        if (answer == finishingSaveAnswer) {
            info(QStringLiteral("Brevant is quitting with %1 and still saving the board").arg(m_folder));
            return Outcome::finishingSave;
        }
        switch (lookAtLock()) {
        case LockLook::stale:
            if (m_lock.removeStaleLockFile()) continue;
            break;
        case LockLook::otherHost:
            warning(QStringLiteral("The lock file %1 was written by Brevant on the computer %2 (process %3)")
                        .arg(lockFilePath(), m_holder.hostName)
                        .arg(m_holder.pid));
            return Outcome::otherHost;
        case LockLook::held: break;
        }
        if (deadline.hasExpired()) break;
        // The running copy may still be starting, or be ending and about to free the lock.
        QThread::msleep(100);
    }
    error(QStringLiteral("Brevant is already running with %1 but did not answer").arg(m_folder));
    return Outcome::unanswered;
}

SingleInstanceGuard::LockLook SingleInstanceGuard::lookAtLock() {
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application)) {
        m_holder = LockHolder{pid, host};
        // On this computer QLockFile itself takes over a lock whose process is gone.
        if (!host.isEmpty() && host != QSysInfo::machineHostName()) return LockLook::otherHost;
        return LockLook::held;
    }
    // No owner can be read: a lock cut short (a power cut leaves it empty) or
    // damaged. A copy that is starting writes its owner at once, so only a
    // lock that has stayed so for a moment is stale; removing it still fails
    // while a live copy holds it.
    const QFileInfo lock(lockFilePath());
    if (!lock.exists()) return LockLook::held;  // gone meanwhile: try again
    const qint64 age = qAbs(lock.lastModified().msecsTo(QDateTime::currentDateTime()));
    if (age < 1000) return LockLook::held;
    warning(QStringLiteral("The lock file %1 names no running copy; taking it over").arg(lockFilePath()));
    return LockLook::stale;
}

bool SingleInstanceGuard::takeOver() {
    warning(QStringLiteral("Starting anyway: removing the lock file %1 written on %2")
                .arg(lockFilePath(), m_holder.hostName));
    m_lock.removeStaleLockFile();
    if (!m_lock.tryLock(0)) return false;
    listen();
    return true;
}

void SingleInstanceGuard::listen() {
    m_server = std::make_unique<LocalListener>(
        [this](const QByteArray& line, const LocalListener::Answer& reply) { answer(line, reply); });
    // A socket left by a copy that crashed: this copy holds the lock now.
    LocalSocket::removeStale(serverName());
    if (!m_server->listen(serverName())) {
        warning(QStringLiteral("Could not listen for later starts on %1: %2")
                    .arg(LocalSocket::pathFor(serverName()), m_server->errorString()));
        m_server.reset();
    }
}

void SingleInstanceGuard::answer(const QByteArray& line, const std::function<void(const QByteArray&)>& reply) {
    if (line != activateRequest) return;
    info(m_finishingSave
             ? QStringLiteral("A later start came while this copy finishes its save; bringing its window forward")
             : QStringLiteral("A later start handed over to this copy; bringing the main window forward"));
    reply(m_finishingSave ? finishingSaveAnswer : activateAnswer);
    emit activationRequested();
}

QByteArray SingleInstanceGuard::handOver(int timeoutMs) {
    return LocalSocket::ask(serverName(), activateRequest, timeoutMs);
}
