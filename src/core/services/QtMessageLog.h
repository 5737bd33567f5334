#pragma once

#include <QtGlobal>

// Sends Qt's own warnings and errors to the file log as well: those of Qt
// itself and of code that logs through a Qt category of its own (the
// preferences, say). The program's own records already reach the file and
// are not written twice. The handler found before stays in place and
// receives every message but the program's own debug and info records,
// which it gets only when the environment sets BREVANT_LOG_STDERR=1.
class QtMessageLog {
public:
    QtMessageLog() = delete;

    // Installs the handler once; later calls do nothing.
    static void install();
    // Puts back the handler found at install() (tests).
    static void uninstall();
};
