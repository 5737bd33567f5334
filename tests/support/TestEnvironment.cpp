#include "support/TestEnvironment.h"

#include "core/services/FileLogger.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QDir>

TestEnvironment::TestEnvironment() : m_dir(std::make_unique<QTemporaryDir>()) {
    // The file log finds its file under the data folder when it writes: lines
    // still on their way from before belong to the folders they were logged in.
    FileLogger::waitUntilIdle();
    QDir().mkpath(dataHome());
    QDir().mkpath(cacheHome());
    QDir().mkpath(configHome());
    AppPaths::overrideRoots(dataHome(), cacheHome(), configHome());
    UserDefaults::resetStandard(AppPaths::preferencesFile());
}

TestEnvironment::~TestEnvironment() {
    // The file log writes from a worker of its own: a line still on its way
    // would land in the folder while it is removed, and make it again.
    FileLogger::waitUntilIdle();
}

QString TestEnvironment::dataHome() const { return m_dir->path() + QStringLiteral("/data"); }
QString TestEnvironment::cacheHome() const { return m_dir->path() + QStringLiteral("/cache"); }
QString TestEnvironment::configHome() const { return m_dir->path() + QStringLiteral("/config"); }

QString fixturePath(const QString& relative) {
    return QStringLiteral(BREVANT_FIXTURES_DIR) + QLatin1Char('/') + relative;
}
