#pragma once

// Runs the binary's tests in a QApplication on the given platform, with
// temporary data, cache, config and runtime folders. Each test binary's main
// calls it: OffscreenTestMain.cpp for most, XvfbTestMain.cpp for the tests of
// the real window under an X server of their own.
int runTestMain(int argc, char** argv, const char* platform);
