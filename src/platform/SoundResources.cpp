/*
 * Finds sound files by name under one folder, the built-in resources unless an override is set. A
 * mutex guards the override, and lookups read it afresh through searchPath().
 */
#include "platform/SoundResources.h"

#include "platform/PlatformResources.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex pathMutex;
QString overriddenPath;
}

void SoundResources::setSearchPath(const QString& folder) {
    QMutexLocker lock(&pathMutex);
    overriddenPath = folder;
}

QString SoundResources::searchPath() {
    PlatformResources::ensureLoaded();
    QMutexLocker lock(&pathMutex);
    return overriddenPath.isEmpty() ? QStringLiteral(":/sounds") : overriddenPath;
}

bool SoundResources::exists(const QString& name) {
    // An empty name would otherwise look for a file called just ".wav".
    return !name.isEmpty() && QFileInfo::exists(searchPath() + '/' + fileName(name));
}

QUrl SoundResources::url(const QString& name) {
    if (!exists(name)) return {};
    const QString path = searchPath() + '/' + fileName(name);
    // A resource path needs the qrc scheme in a URL: ":/sounds/whoosh.wav" becomes
    // "qrc:/sounds/whoosh.wav".
    if (path.startsWith(QStringLiteral(":/"))) return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

QStringList SoundResources::names() {
    QStringList names;
    const QStringList files = QDir(searchPath()).entryList({QStringLiteral("*.") + extension()}, QDir::Files, QDir::Name);
    // The extra 1 is the dot: "whoosh.wav" loses 4 characters and gives "whoosh".
    for (const QString& f : files) names << f.chopped(extension().size() + 1);
    return names;
}
