#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

// Model objects may be built on a worker thread (the database queue builds
// plain-text tasks) but live with the board on the main thread. A parentless
// object can hand itself over from the thread that made it.
inline void moveToApplicationThread(QObject* object) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && object->thread() != app->thread() && !object->parent()) object->moveToThread(app->thread());
}
