/*
 * Tests the mode's type in turn; character and block devices share an answer, and unmatched types,
 * such as symbolic links, get the last.
 */
#include "platform/FileKind.h"

#include <sys/stat.h>

QString fileKindText(mode_t mode) {
    if (S_ISREG(mode)) return QStringLiteral("a regular file");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}
