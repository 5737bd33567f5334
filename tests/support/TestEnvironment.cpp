#include "support/TestEnvironment.h"

#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QDir>

TestEnvironment::TestEnvironment() : m_dir(std::make_unique<QTemporaryDir>()) {
    QDir().mkpath(dataHome());
    QDir().mkpath(cacheHome());
    QDir().mkpath(configHome());
    AppPaths::overrideRoots(dataHome(), cacheHome(), configHome());
    UserDefaults::resetStandard(AppPaths::preferencesFile());
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::dataHome() const { return m_dir->path() + QStringLiteral("/data"); }
QString TestEnvironment::cacheHome() const { return m_dir->path() + QStringLiteral("/cache"); }
QString TestEnvironment::configHome() const { return m_dir->path() + QStringLiteral("/config"); }

QString fixturePath(const QString& relative) {
    return QStringLiteral(BREVANT_FIXTURES_DIR) + QLatin1Char('/') + relative;
}
