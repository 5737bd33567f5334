#include "platform/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontConfigWarmUp::FontConfigWarmUp() {
    try {
        // The current configuration is set once, atomically: a second reader
        // meanwhile reads its own copy and keeps whichever was set first.
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt reads the configuration when it needs it.
    }
}

void FontConfigWarmUp::finish() {
    if (m_thread.joinable()) m_thread.join();
}
