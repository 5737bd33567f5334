#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// What the user chose not to import from OmniFocus. Stored as JSON bytes
// under the preference "omniFocusConfiguration"; only the folder list reaches
// the fetch scripts, the project and tag lists are carried along.
struct OmniFocusConfiguration {
    QStringList excludedFolderIDs;
    QStringList excludedProjectIDs;
    QStringList excludedTagIDs;

    // The stored configuration, or the empty one when nothing usable is stored.
    static OmniFocusConfiguration load();
    // Replaces what is stored.
    void save() const;

    // All three keys are required; other keys are ignored.
    static std::optional<OmniFocusConfiguration> fromJsonBytes(const QByteArray& bytes);
    QByteArray toJsonBytes() const;

    friend bool operator==(const OmniFocusConfiguration&, const OmniFocusConfiguration&) = default;
};
