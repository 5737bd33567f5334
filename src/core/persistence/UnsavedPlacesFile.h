#pragma once

#include "core/persistence/PersistenceOperation.h"

#include <QList>
#include <QString>

#include <optional>

// Card places a quit could not write to the board database (another program
// held it), kept in a small file beside it until the next start writes them.
// The file is always written whole: a crash or a full disk while writing
// leaves the previous file, or none, never half of one.
class UnsavedPlacesFile {
public:
    explicit UnsavedPlacesFile(const QString& databasePath);

    QString path() const { return m_path; }
    bool exists() const;

    struct Kept {
        TaskPositionUpdate place;
        // When it was kept, in seconds since the reference date: a stored
        // place written after it is newer.
        double keptAt = 0;
    };
    // Answers whether the whole file was written; `error` says why not.
    bool write(const QList<Kept>& places, QString* error = nullptr) const;
    // The places, or none when the file is missing or cannot be read as
    // ours (`error` then says why). A place that does not read whole is left out.
    std::optional<QList<Kept>> read(QString* error = nullptr) const;
    bool remove() const;

private:
    QString m_path;
};
