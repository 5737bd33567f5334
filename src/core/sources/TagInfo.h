#pragma once

#include <QHashFunctions>
#include <QString>

// A tag that a source offers for a new task. Its identity on screen is its id;
// equality compares every field.
struct TagInfo {
    QString id;
    QString name;
    bool isActive = true;

    const QString& identity() const { return id; }
    friend bool operator==(const TagInfo&, const TagInfo&) = default;
};

inline size_t qHash(const TagInfo& info, size_t seed = 0) {
    return qHashMulti(seed, info.id, info.name, info.isActive);
}
