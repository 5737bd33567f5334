/*
 * Defines the rename and unlink calls in front of the C library's, so that those naming one held
 * path fail with EBUSY. The constructor stores that path and the destructor empties it, under the
 * mutex that each lookup also takes. Calls for other paths go on to the real function.
 */
#include "support/UnmovableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Plain data, so that a call made while the process ends finds it still there.
std::mutex unmovableMutex;
char unmovablePath[PATH_MAX] = {};  // absolute; empty while no file is held

// Whether `path`, taken from the folder `dirFd`, names the file held.
bool isUnmovable(int dirFd, const char* path) {
    std::lock_guard lock(unmovableMutex);
    if (unmovablePath[0] == '\0' || !path) return false;
    // A name relative to another open folder is not resolved and counts as not held.
    if (path[0] != '/' && dirFd != AT_FDCWD) return false;
    // With /tmp/t as the current folder, "a" becomes "/tmp/t/a", the absolute form the constructor
    // stores.
    const QString absolute = QFileInfo(QFile::decodeName(path)).absoluteFilePath();
    return QFile::encodeName(absolute) == unmovablePath;
}

template <typename Function>
Function libraryCall(const char* name) {
    // RTLD_NEXT skips the definitions below; calling them by name would recurse.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

UnmovableFile::UnmovableFile(const QString& path) {
    const QByteArray absolute = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    std::lock_guard lock(unmovableMutex);
    // There is one slot: a second object overwrites the first one's path, and the end of either
    // empties it.
    qstrncpy(unmovablePath, absolute.constData(), sizeof unmovablePath);
}

UnmovableFile::~UnmovableFile() {
    std::lock_guard lock(unmovableMutex);
    unmovablePath[0] = '\0';
}

// The C library's calls, in front of its own definitions.
extern "C" {

int rename(const char* from, const char* to) noexcept {
    // Only the source is checked: a rename onto the held path is passed on.
    if (isUnmovable(AT_FDCWD, from)) {
        errno = EBUSY;
        return -1;
    }
    static const auto real = libraryCall<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    if (isUnmovable(fromDir, from)) {
        errno = EBUSY;
        return -1;
    }
    static const auto real = libraryCall<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
    if (isUnmovable(fromDir, from)) {
        errno = EBUSY;
        return -1;
    }
    static const auto real = libraryCall<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) noexcept {
    if (isUnmovable(AT_FDCWD, path)) {
        errno = EBUSY;
        return -1;
    }
    static const auto real = libraryCall<int (*)(const char*)>("unlink");
    return real(path);
}

int unlinkat(int dir, const char* path, int flags) noexcept {
    if (isUnmovable(dir, path)) {
        // Set after the lookup has returned, so the lookup's own calls cannot overwrite it.
        errno = EBUSY;
        return -1;
    }
    static const auto real = libraryCall<int (*)(int, const char*, int)>("unlinkat");
    return real(dir, path, flags);
}

}  // extern "C"
