#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Writes a file whole or not at all. The bytes go to a new file beside the
// target; every write, the sync of the data to the disk and the close are
// checked, and only then is the new file renamed over the target. Whatever
// fails (a full disk, a size limit, a folder that cannot be written, a
// signal) leaves the target as it was and says why: the old file, or none,
// never an empty or a short one. A target that is a symbolic link has its
// link's file replaced; something at the path that is not a regular file (a
// folder, a named pipe, a device) is never written over.
//
// Not thread-safe on its own object; any number may write different files
// at once.
class WholeFileWriter {
public:
    // Who may read the new file: the target's own permissions when it exists
    // (else the usual ones under the umask), or the owner only, always.
    enum class Access { keepOrDefault, ownerOnly };

    explicit WholeFileWriter(QString path, Access access = Access::keepOrDefault);
    // Removes the new file unless it was committed.
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Makes the new file beside the target. Each step answers whether it
    // went through; after a failure every later step fails with the same
    // reason and the new file is gone.
    bool open();
    bool write(QByteArrayView bytes);
    // Syncs the new file and puts it in the target's place.
    bool commit();
    // Drops the new file; the target stays as it was.
    void cancel();

    // Why the last step failed, in the system's words ("No space left on
    // device"); empty while nothing failed.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // Opens, writes and commits in one go; `error` says why not.
    static bool writeFile(const QString& path, QByteArrayView bytes, QString* error = nullptr,
                          Access access = Access::keepOrDefault);

private:
    bool fail(const QString& why);
    bool failWithErrno(int code);

    QString m_path;
    Access m_access;
    // The file the new one replaces (the link's file for a symbolic link).
    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
    QString m_error;
};
