#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Reading a file of Brevant's own (a cache, a file kept for the next start)
// or one another program keeps, when something else may stand at its path:
// the path is opened without waiting, so a named pipe or a device there
// cannot hold the caller up, and anything but a regular file is passed over.
namespace RegularFile {

struct Read {
    enum class Outcome { read, absent, notRegular, tooLarge, failed };
    Outcome outcome = Outcome::failed;
    // The whole file, when read.
    QByteArray bytes;
    // What the file system said of the file as it was opened (links
    // followed); zeroed when it could not be opened.
    struct stat info {};
    // The system's words for a failure to open or read it.
    QString error;
    qint64 limit = 0;

    bool ok() const { return outcome == Outcome::read; }
    // Why the file was not read, as a clause ("it is a named pipe, not a
    // regular file"); empty when it was read or is absent.
    QString problem() const;
};

// The file at `path`, at most `limit` bytes of it (no more than maxLimit):
// a longer one (also one that grows past the limit while it is read) is
// tooLarge.
inline constexpr qint64 maxLimit = qint64(1) << 40;
Read read(const QString& path, qint64 limit);
// The same for the file `name` (the system's bytes) in the folder open as
// `folder`: a read of many files of one folder looks up only their names.
Read readAt(int folder, const QByteArray& name, qint64 limit);

// Why a file of this mode is not read, as a clause: "it is a named pipe, not
// a regular file" (a folder, a device, a socket), else "it is not a regular file".
QString notRegularProblem(mode_t mode);

}  // namespace RegularFile
