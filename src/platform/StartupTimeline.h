#pragma once

#include <QByteArray>

// A record of the moments of a start, for a program that starts Brevant and
// wants to know when its window showed and painted. Off unless the
// environment variable BREVANT_STARTUP_TIMELINE names a file: each moment
// then appends one line "<event> <nanoseconds of the monotonic clock>" to
// it, so the starting program can compare them with its own clock.
namespace StartupTimeline {

// Whether the record is kept in this process.
bool enabled();

// Appends the line for `event` (a word without spaces) now.
void mark(const QByteArray& event);

// As mark(), only the first time for this event.
void markOnce(const char* event);

} // namespace StartupTimeline
