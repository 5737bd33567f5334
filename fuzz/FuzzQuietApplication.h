#pragma once

// The Qt application of a fuzz process: its preferences, caches and logs live
// in the run folder, and log records go nowhere (they are not what is checked).

#include "core/services/LogManager.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>

namespace fuzzsupport {

// Answers the run folder as text. With rootsInSubfolders the data, cache and
// configuration roots are its folders "data", "cache" and "config".
inline QString startQuietApplication(int* argc, char*** argv, const std::string& folder,
                                     bool rootsInSubfolders = false) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) setenv(name, folder.c_str(), 1);
    const QString root = QString::fromStdString(folder);
    if (rootsInSubfolders)
        AppPaths::overrideRoots(root + QStringLiteral("/data"), root + QStringLiteral("/cache"),
                                root + QStringLiteral("/config"));
    else
        AppPaths::overrideRoots(root, root, root);
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    LogManager::shared().setFileLoggingEnabled(false);
    return root;
}

}  // namespace fuzzsupport
