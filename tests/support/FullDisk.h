#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A tiny tmpfs mounted on a folder and filled, to its last byte or its last
// file entry: a write there fails with ENOSPC, as on a full disk. Mounting
// needs CAP_SYS_ADMIN. Filled at once, or later (fill()) for a disk that
// runs full while the board is open.
class FullDisk {
public:
    enum class Out { ofSpace, ofFileEntries };
    enum class When { now, later };
    FullDisk(const QString& folder, Out out, When when = When::now) : m_folder(QFile::encodeName(folder)), m_out(out) {
        QDir().mkpath(folder);
        const char* options = out == Out::ofSpace ? "size=2m,mode=0700" : "size=2m,nr_inodes=16,mode=0700";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
        if (m_mounted && when == When::now) fill();
    }
    void fill() {
        const QByteArray block(4096, 'x');
        for (int i = m_fillers;; ++i) {
            const int fd = ::open(filler(i).constData(), O_WRONLY | O_CREAT, 0600);
            if (fd < 0) break;
            m_fillers = i + 1;
            if (m_out == Out::ofSpace) {
                while (::write(fd, block.constData(), size_t(block.size())) > 0) {
                }
            }
            ::close(fd);
            if (m_out == Out::ofSpace) break;
        }
    }
    ~FullDisk() {
        if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    void makeRoom() {
        for (int i = 0; i < m_fillers; ++i) ::unlink(filler(i).constData());
    }

private:
    QByteArray filler(int i) const { return m_folder + "/filler-" + QByteArray::number(i); }

    QByteArray m_folder;
    Out m_out;
    bool m_mounted = false;
    int m_fillers = 0;
};
