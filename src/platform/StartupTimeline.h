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

// As markOnce(), once the display server holds what was drawn: after the
// event loop's current turn (which sends the painted frame to the server),
// and on X after a round trip, which the server answers only when it has
// carried out every request sent before it. Offscreen, after the turn.
void markOnceDisplayed(const char* event);

} // namespace StartupTimeline
