#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// One OmniFocus folder as the bridge lists it; identified by its id.
struct FolderInfo {
    QString id;
    QString name;
    std::optional<QString> parentID;  // none for a top-level folder

    // Keys "id", "name", optional "parentID" (null or absent mean none).
    // Answers nothing when a required key is missing or of the wrong type.
    static std::optional<FolderInfo> fromJson(const QJsonObject& object);
    // "parentID" is left out when there is none.
    QJsonObject toJson() const;

    friend bool operator==(const FolderInfo&, const FolderInfo&) = default;
};
Q_DECLARE_METATYPE(FolderInfo)
