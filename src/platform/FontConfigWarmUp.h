#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the
// start does other work. The first widget otherwise reads it on the main
// thread (fifty-odd configuration files and the font caches) before the
// window can show. Qt's font database later finds it read; should it ask
// first, it reads the configuration itself, as without this.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp() { finish(); }

    // Waits for the thread, once. Called before the application object ends:
    // Qt's font database releases the configuration as it ends.
    void finish();

    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

private:
    std::thread m_thread;
};
