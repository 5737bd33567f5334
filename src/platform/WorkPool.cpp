#include "platform/WorkPool.h"

#include <QGlobalStatic>
#include <QThread>
#include <QThreadPool>

namespace {

struct LongWorkPool : QThreadPool {
    LongWorkPool() {
        setObjectName(QStringLiteral("LongWorkPool"));
        setMaxThreadCount(QThread::idealThreadCount());
    }
};

Q_GLOBAL_STATIC(LongWorkPool, pool)

} // namespace

QThreadPool* longWorkPool() { return pool(); }
