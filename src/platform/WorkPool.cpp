#include "platform/WorkPool.h"

#include <QGlobalStatic>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct LongWorkPool : QThreadPool {
    LongWorkPool() {
        setObjectName(QStringLiteral("LongWorkPool"));
        setMaxThreadCount(QThread::idealThreadCount());
    }
};

struct BackgroundWorkPool : QThreadPool {
    BackgroundWorkPool() {
        setObjectName(QStringLiteral("BackgroundWorkPool"));
        setMaxThreadCount(1);
    }
};

Q_GLOBAL_STATIC(LongWorkPool, pool)
Q_GLOBAL_STATIC(BackgroundWorkPool, background)

// The weakest share short of SCHED_IDLE, which a busy computer may starve
// for good; at this one the work still goes on slowly.
constexpr int backgroundNice = 19;

} // namespace

QThreadPool* longWorkPool() { return pool(); }

QThreadPool* backgroundWorkPool() { return background(); }

void runInBackground() {
    // A thread that waits for background work not begun yet runs it itself
    // (QFuture::waitForFinished): that thread keeps its own priority.
    if (!background()->contains(QThread::currentThread())) return;
    // On Linux the nice value is the calling thread's own.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNice);
}
