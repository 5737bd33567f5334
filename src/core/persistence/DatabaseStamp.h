#pragma once

#include <QtGlobal>

// Where the board database stands (PersistenceManager::changeStamp()): two
// stamps are alike only when nothing changed the file between them, through
// the executor's connection or another. A read taken ahead of its use is
// still current when the stamp taken with it is alike one taken at the use.
struct DatabaseStamp {
    qint64 ownChanges = -1;
    unsigned int fileVersion = 0;
    // Without a connection, or when the file could not be asked, a stamp is
    // alike no other.
    bool known = false;

    bool sameAs(const DatabaseStamp& other) const {
        return known && other.known && ownChanges == other.ownChanges && fileVersion == other.fileVersion;
    }
};
