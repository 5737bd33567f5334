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
    // Answers whether the whole file was written; `error` says why not. A
    // file that fails leaves the one before it, or none, as it was.
    bool write(const QList<Kept>& places, QString* error = nullptr) const;

    // What a read found.
    struct Contents {
        // The places that read whole.
        QList<Kept> places;
        // How many places the file names that did not read whole.
        int leftOut = 0;
    };
    struct Unreadable {
        // What is wrong with it, in words ("is a named pipe, not a regular file").
        QString problem;
        // How many places the file seems to name; 0 when that cannot be told.
        int named = 0;
    };
    // The file's places, or why it cannot be read as ours. Missing: no
    // places and no problem. Something at the path that is not a regular
    // file is not opened, so a named pipe cannot hold up the start.
    std::optional<Contents> read(Unreadable* problem = nullptr) const;
    // Moves the file aside for a person to look at, under a name no earlier
    // one has; answers that name, or none when it could not be moved.
    std::optional<QString> setAside() const;
    bool remove() const;

private:
    QString m_path;
};
