#include "support/TestMain.h"

// Tests never need a display.
int main(int argc, char** argv) { return runTestMain(argc, argv, "offscreen"); }
