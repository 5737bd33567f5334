/*
 * Converts a folder to and from JSON, refusing a malformed object as a whole.
 */
#include "core/omnifocus/FolderInfo.h"

std::optional<FolderInfo> FolderInfo::fromJson(const QJsonObject& object) {
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue parent = object.value(QStringLiteral("parentID"));
    if (!id.isString() || !name.isString()) return std::nullopt;
    FolderInfo info{id.toString(), name.toString(), std::nullopt};
    // A parent that is neither text nor null, such as the number 5, rejects the folder instead of
    // turning it into a top-level one.
    if (parent.isString()) info.parentID = parent.toString();
    else if (!parent.isNull() && !parent.isUndefined()) return std::nullopt;
    return info;
}

QJsonObject FolderInfo::toJson() const {
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (parentID) o.insert(QStringLiteral("parentID"), *parentID);
    return o;
}
