/*
 * Converts the three exclusion lists to and from one compact JSON object and keeps the bytes in
 * the preferences. Reading is all or nothing: if any list is unusable, fromJsonBytes gives nothing
 * and load() falls back to the empty configuration, which excludes nothing.
 */
#include "core/omnifocus/OmniFocusConfiguration.h"

#include "core/services/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing key yields an undefined value, which is not an array and so gives nothing. One item
// that is not a string rejects the whole list, while an empty array is a valid empty list.
std::optional<QStringList> stringList(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

}  // namespace

std::optional<OmniFocusConfiguration> OmniFocusConfiguration::fromJsonBytes(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    auto folders = stringList(object, QStringLiteral("excludedFolderIDs"));
    auto projects = stringList(object, QStringLiteral("excludedProjectIDs"));
    auto tags = stringList(object, QStringLiteral("excludedTagIDs"));
    if (!folders || !projects || !tags) return std::nullopt;
    // Filled by position, so this order must follow the order of the fields in the struct.
    return OmniFocusConfiguration{*folders, *projects, *tags};
}

QByteArray OmniFocusConfiguration::toJsonBytes() const {
    // The keys must stay the same as those read in fromJsonBytes, or a saved configuration would
    // load as empty.
    const QJsonObject object{{QStringLiteral("excludedFolderIDs"), QJsonArray::fromStringList(excludedFolderIDs)},
                             {QStringLiteral("excludedProjectIDs"), QJsonArray::fromStringList(excludedProjectIDs)},
                             {QStringLiteral("excludedTagIDs"), QJsonArray::fromStringList(excludedTagIDs)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

OmniFocusConfiguration OmniFocusConfiguration::load() {
    // A value stored as anything but bytes counts as nothing stored.
    const auto bytes = Preferences::omniFocusConfiguration.stored();
    if (!bytes) return {};
    return fromJsonBytes(*bytes).value_or(OmniFocusConfiguration{});
}

void OmniFocusConfiguration::save() const { Preferences::omniFocusConfiguration.set(toJsonBytes()); }
