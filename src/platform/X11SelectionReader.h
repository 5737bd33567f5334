#pragma once

#include "platform/ClipboardRead.h"

#include <QByteArray>

// Reads the text of an X11 selection (CLIPBOARD) over a connection of its
// own, so it can run on a worker thread while the application's connection
// keeps serving the window. It asks the owner for UTF-8 text (falling back to
// Latin-1 STRING), follows incremental (INCR) transfers, gives up when the
// owner stays silent longer than the timeout, and stops reading as soon as
// the text is longer than the limit, dropping what it read. An incremental
// transfer found too long is still taken to its end, its parts deleted
// unread, so an owner that serves one transfer at a time is left free to
// answer the next read.
class X11SelectionReader {
public:
    // displayName as in $DISPLAY; selection as an atom name ("CLIPBOARD").
    static ClipboardRead read(const QByteArray& displayName, const QByteArray& selection, qsizetype maxLength,
                              int timeoutMs);
};
