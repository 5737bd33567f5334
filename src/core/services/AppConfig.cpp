#include "core/services/AppConfig.h"

AppConfig& AppConfig::shared() {
    static AppConfig instance;
    return instance;
}

QString AppConfig::logSubsystem() {
    // The application identifier, also the name of the installed desktop file.
    static const QString subsystem = QStringLiteral("net.maelbrook.apps.Brevant");
    return subsystem;
}
