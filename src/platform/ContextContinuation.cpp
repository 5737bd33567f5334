#include "ContextContinuation.h"

#include <QCoreApplication>

namespace context_continuation {

QObject* relay() {
    // Never deleted: a continuation may end during the application's shutdown.
    static QObject* const object = [] {
        auto* made = new QObject;
        if (const QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
        return made;
    }();
    return object;
}

}  // namespace context_continuation
