#include "platform/WholeFileWriter.h"

#include "platform/FileKind.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

}  // namespace

WholeFileWriter::WholeFileWriter(QString path, Access access) : m_path(std::move(path)), m_access(access) {}

WholeFileWriter::~WholeFileWriter() {
    if (!m_committed) cancel();
}

bool WholeFileWriter::writeFile(const QString& path, QByteArrayView bytes, QString* error, Access access) {
    WholeFileWriter file(path, access);
    if (file.open() && file.write(bytes) && file.commit()) return true;
    if (error) *error = file.errorString();
    return false;
}

bool WholeFileWriter::fail(const QString& why) {
    if (!m_failed) m_error = why;
    m_failed = true;
    cancel();
    return false;
}

bool WholeFileWriter::failWithErrno(int code) { return fail(qt_error_string(code)); }

void WholeFileWriter::cancel() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
    m_temporary.clear();
}

bool WholeFileWriter::open() {
    if (m_failed) return false;
    if (m_fd >= 0 || m_committed) return fail(QStringLiteral("the file is already open"));
    if (m_path.isEmpty()) return fail(QStringLiteral("no file name"));
    // A link's file is replaced, so the link (into a folder of dotfiles, say) stays.
    const QFileInfo info(m_path);
    m_target = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    struct stat existing{};
    mode_t mode = 0666;
    bool keepMode = false;
    if (::stat(m_target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return fail(QStringLiteral("it is %1, not a regular file").arg(fileKindText(existing.st_mode)));
        mode = existing.st_mode & 07777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return failWithErrno(errno);
    }
    if (m_access == Access::ownerOnly) {
        mode = 0600;
        keepMode = false;
    }
    // Made for the owner alone while it is written; a new file takes the
    // usual permissions under the umask, a replaced one those it had.
    for (int attempt = 0; attempt < 16; ++attempt) {
        QByteArray name = m_target + ".new-" +
                          QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepMode ? 0600 : mode);
        if (m_fd >= 0) {
            m_temporary = std::move(name);
            break;
        }
        if (errno != EEXIST) return failWithErrno(errno);
    }
    if (m_fd < 0) return fail(QStringLiteral("no name for a new file is free beside it"));
    // Permissions that cannot be given leave the owner's own, the safer side.
    if (keepMode) [[maybe_unused]] const int ignored = ::fchmod(m_fd, mode);
    return true;
}

bool WholeFileWriter::write(QByteArrayView bytes) {
    if (m_failed) return false;
    if (m_fd < 0) return fail(QStringLiteral("the file is not open"));
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(errno);
        }
        // A write that takes nothing would loop for ever.
        if (written == 0) return failWithErrno(ENOSPC);
        data += written;
        left -= written;
    }
    return true;
}

bool WholeFileWriter::commit() {
    if (m_failed) return false;
    if (m_fd < 0) return fail(QStringLiteral("the file is not open"));
    // The data is on the disk before the name points at it: a crash or a
    // power cut after the rename finds the new file whole.
    int rc = 0;
    do rc = ::fsync(m_fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return failWithErrno(errno);
    const int fd = std::exchange(m_fd, -1);
    // A file system that writes late (over a network) may tell its error only now.
    if (::close(fd) != 0 && errno != EINTR) return failWithErrno(errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) return failWithErrno(errno);
    m_temporary.clear();
    m_committed = true;
    // The rename itself reaches the disk with its folder; a folder that
    // cannot be synced (some file systems refuse) leaves it to the system.
    const int folder = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        [[maybe_unused]] const int ignored = ::fsync(folder);
        ::close(folder);
    }
    return true;
}
