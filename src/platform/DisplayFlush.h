#pragma once

// Hands the requests the window system connection holds to the display
// server now, rather than when the event loop next waits: a frame just
// painted reaches the screen before long work that follows it on the same
// turn. Does nothing on platforms without such a connection (offscreen).
namespace DisplayFlush {

void sendPending();

} // namespace DisplayFlush
