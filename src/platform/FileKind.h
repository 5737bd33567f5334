#pragma once

#include <QString>

#include <sys/types.h>

// What something at a path is, by its mode, for a message: "a folder", "a
// named pipe", "a device", "a socket", "a regular file", or "a special file".
QString fileKindText(mode_t mode);
