#pragma once

#include <QString>

#include <chrono>
#include <functional>

// Qt's display plugins end the process from inside their event handling
// when the display goes away (the X server dies, an ssh -X drops, the
// Wayland compositor quits), saying so first in a warning: the program's
// quit never runs, and the exit that follows runs static destructors while
// the program's threads still work. This watches Qt's messages for that
// warning and, on the first one, runs the program's own ending (keep what
// is not written yet, close the log) on a thread of its own, waits for it
// for a bounded time, and ends the process itself with status 1. The
// thread that saw the warning waits here, and one that sees it again waits
// until the process ends: neither goes back into code that needs the display.
class DisplayLoss {
public:
    DisplayLoss() = delete;

    using Ending = std::function<void()>;
    static constexpr std::chrono::milliseconds defaultBound{10000};

    // Puts the watch in front of the message handler in place now, which
    // still gets every message first. Once per process: later calls do
    // nothing.
    static void install(Ending ending, std::chrono::milliseconds bound = defaultBound);

    // Whether a message is one of those Qt gives as the display goes.
    static bool saysDisplayIsGone(const QString& message);
};
