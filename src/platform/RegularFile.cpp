/*
 * Reads a whole file into memory under a size cap and reports what went wrong as an outcome. A
 * path is resolved against the working directory and handed to the folder-based read, which opens
 * first and then judges the open descriptor, so the checks and the bytes concern the same file.
 * The wording for people is composed afterwards from the stored mode, limit and error.
 */
#include "platform/RegularFile.h"

#include "platform/FileKind.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace RegularFile {

QString notRegularProblem(mode_t mode) {
    return QStringLiteral("it is %1, not a regular file").arg(fileKindText(mode));
}

QString Read::problem() const {
    switch (outcome) {
    case Outcome::read:
    case Outcome::absent: return {};
    case Outcome::notRegular: return notRegularProblem(info.st_mode);
    case Outcome::tooLarge:
        return limit >= 1024 * 1024 ? QStringLiteral("it is more than the %1 MB it may have").arg(limit / (1024 * 1024))
                                    : QStringLiteral("it is more than the %1 bytes it may have").arg(limit);
    case Outcome::failed: return QStringLiteral("it cannot be read (%1)").arg(error);
    }
    return {};
}

Read read(const QString& path, qint64 limit) {
    return readAt(AT_FDCWD, QFile::encodeName(path), limit);
}

Read readAt(int folder, const QByteArray& name, qint64 limit) {
    Read result;
    // A negative limit becomes 0, which admits only an empty file; the upper bound keeps limit + 1
    // below from overflowing.
    result.limit = limit = std::clamp<qint64>(limit, 0, maxLimit);
    // Without waiting: a named pipe opens at once (and reads as empty) and a
    // terminal does not become the program's own.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int failure = errno;
        if (failure == ENOENT || failure == ENOTDIR) {
            result.outcome = Read::Outcome::absent;
        } else if (failure == ENXIO) {
            // A socket, or a device that is not there.
            result.outcome = Read::Outcome::notRegular;
            if (::fstatat(folder, name.constData(), &result.info, 0) != 0) result.info.st_mode = S_IFSOCK;
        } else {
            result.error = QString::fromLocal8Bit(std::strerror(failure));
        }
        return result;
    }
    // Each exit after a successful open goes through here, so the descriptor is closed once. The
    // error number comes in as an argument because close() may change errno.
    const auto done = [&](Read::Outcome outcome, int failure = 0) {
        ::close(fd);
        result.outcome = outcome;
        if (failure != 0) result.error = QString::fromLocal8Bit(std::strerror(failure));
        if (outcome != Read::Outcome::read) result.bytes.clear();
        return result;
    };
    if (::fstat(fd, &result.info) != 0) return done(Read::Outcome::failed, errno);
    if (!S_ISREG(result.info.st_mode)) return done(Read::Outcome::notRegular);
    if (result.info.st_size > limit) return done(Read::Outcome::tooLarge);
    QByteArray& bytes = result.bytes;
    // One byte more than the stated size leaves room to notice growth: a file of 10 bytes gets a
    // buffer of 11, and a read of 10 ends the loop. A stated size of 0 starts with 1 byte and
    // doubles.
    bytes.resize(qsizetype(std::clamp<qint64>(result.info.st_size, 0, limit)) + 1);
    qsizetype have = 0;
    for (;;) {
        if (have > limit) return done(Read::Outcome::tooLarge);
        // Here have is at most limit, so the buffer does grow and read() is not asked for 0 bytes,
        // whose answer would pass for the end of the file.
        if (have == bytes.size()) bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, limit + 1)));
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n > 0) {
            have += n;
            // A read that stops short at the very size the file was opened
            // with has met its end: asking again would only hear so.
            if (have < bytes.size() && have == result.info.st_size) break;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return done(Read::Outcome::failed, errno);
        }
    }
    bytes.resize(have);
    return done(Read::Outcome::read);
}

}  // namespace RegularFile
