#pragma once

#include <QString>

// While alive, the file at the given path can be neither moved nor removed:
// every rename from it and every unlink of it fails with EBUSY, as for a
// file that a mount holds in place (a single file bound into a container).
// Covers what goes through the C library's calls, Qt's file operations
// included. One at a time.
class UnmovableFile {
public:
    explicit UnmovableFile(const QString& path);
    ~UnmovableFile();
    UnmovableFile(const UnmovableFile&) = delete;
    UnmovableFile& operator=(const UnmovableFile&) = delete;
};
