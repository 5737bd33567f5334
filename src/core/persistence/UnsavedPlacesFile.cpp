#include "core/persistence/UnsavedPlacesFile.h"

#include "core/model/UuidText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

constexpr int formatVersion = 1;

std::optional<QUuid> uuidFrom(const QJsonValue& value) {
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull()) return std::nullopt;
    return id;
}

}  // namespace

UnsavedPlacesFile::UnsavedPlacesFile(const QString& databasePath) {
    const QFileInfo database(databasePath);
    m_path = database.absolutePath() + QLatin1Char('/') + database.completeBaseName() +
             QStringLiteral(".unsaved-places.json");
}

bool UnsavedPlacesFile::exists() const { return QFileInfo::exists(m_path); }

bool UnsavedPlacesFile::write(const QList<Kept>& kept, QString* error) const {
    QJsonArray places;
    for (const Kept& k : kept) {
        const TaskPositionUpdate& place = k.place;
        QJsonObject entry{{QStringLiteral("id"), place.taskId},
                          {QStringLiteral("columnId"), uuidText(place.columnId)},
                          {QStringLiteral("position"), double(place.position)},
                          {QStringLiteral("keptAt"), k.keptAt}};
        if (place.swimLaneId) entry.insert(QStringLiteral("swimLaneId"), uuidText(*place.swimLaneId));
        places.append(entry);
    }
    const QJsonObject root{{QStringLiteral("version"), formatVersion}, {QStringLiteral("places"), places}};
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QList<UnsavedPlacesFile::Kept>> UnsavedPlacesFile::read(QString* error) const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
    const QJsonObject root = document.object();
    if (parsed.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QStringLiteral("version")).toInt() != formatVersion) {
        if (error)
            *error = parsed.error != QJsonParseError::NoError ? parsed.errorString()
                                                              : QStringLiteral("not a file of places this version knows");
        return std::nullopt;
    }
    QList<Kept> kept;
    for (const QJsonValue& value : root.value(QStringLiteral("places")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        const std::optional<QUuid> column = uuidFrom(entry.value(QStringLiteral("columnId")));
        // A place that does not read whole is left out, not guessed.
        if (id.isEmpty() || !column || !entry.value(QStringLiteral("position")).isDouble() ||
            !entry.value(QStringLiteral("keptAt")).isDouble())
            continue;
        TaskPositionUpdate place{id, *column, qint64(entry.value(QStringLiteral("position")).toDouble()), std::nullopt};
        if (entry.contains(QStringLiteral("swimLaneId"))) {
            place.swimLaneId = uuidFrom(entry.value(QStringLiteral("swimLaneId")));
            if (!place.swimLaneId) continue;
        }
        kept.append({place, entry.value(QStringLiteral("keptAt")).toDouble()});
    }
    return kept;
}

bool UnsavedPlacesFile::remove() const { return QFile::remove(m_path); }
