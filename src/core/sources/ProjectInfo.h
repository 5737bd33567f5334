#pragma once

#include <QHashFunctions>
#include <QString>

// A project (for the Reminders source: a list) that a source offers for filing
// a new task. Its identity on screen is its id; equality compares every field.
struct ProjectInfo {
    QString id;
    QString name;
    bool isActive = true;

    const QString& identity() const { return id; }
    friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
};

inline size_t qHash(const ProjectInfo& info, size_t seed = 0) {
    return qHashMulti(seed, info.id, info.name, info.isActive);
}
