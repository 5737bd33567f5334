/*
 * Resolves the data, cache and config roots, each replaceable for the whole process. Root lookups
 * go through pick(), which shares one mutex with overrideRoots().
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex overridesMutex;
QString dataOverride;
QString cacheOverride;
QString configOverride;

// The override comes by reference so that it is read only once the lock is held; a copy made for
// the call would be read outside it.
QString pick(const QString& override, QStandardPaths::StandardLocation location) {
    QMutexLocker lock(&overridesMutex);
    // Empty means no override, which is how clearOverrides() brings the standard locations back.
    if (!override.isEmpty()) return override;
    return QStandardPaths::writableLocation(location);
}
}  // namespace

QString AppPaths::dataHome() { return pick(dataOverride, QStandardPaths::GenericDataLocation); }
QString AppPaths::cacheHome() { return pick(cacheOverride, QStandardPaths::GenericCacheLocation); }
QString AppPaths::configHome() { return pick(configOverride, QStandardPaths::GenericConfigLocation); }

QString AppPaths::appDataDir() {
    const QString dir = dataHome() + QStringLiteral("/Brevant");
    ensureDir(dir);
    return dir;
}

// Only builds the path; unlike appDataDir(), it creates no folder.
QString AppPaths::preferencesFile() {
    return configHome() + QStringLiteral("/Brevant/Brevant.json");
}

void AppPaths::overrideRoots(const QString& data, const QString& cache, const QString& config) {
    QMutexLocker lock(&overridesMutex);
    dataOverride = data;
    cacheOverride = cache;
    configOverride = config;
}

void AppPaths::clearOverrides() { overrideRoots({}, {}, {}); }

bool AppPaths::ensureDir(const QString& path) { return QDir().mkpath(path); }
