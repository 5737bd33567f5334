#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUuid>

#include <optional>

// The application's own configuration, kept as JSON in the preferences.
struct AppConfiguration {
    std::optional<QUuid> lastBoardId;
    bool autoSyncEnabled = true;
    double zoomLevel = 1.0;

    // No board id, synchronisation on, zoom 1.0.
    static AppConfiguration defaultConfiguration() { return {}; }

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static std::optional<AppConfiguration> fromJson(const QJsonObject& object);
    static std::optional<AppConfiguration> fromJsonBytes(const QByteArray& bytes);
};
