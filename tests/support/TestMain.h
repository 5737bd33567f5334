#pragma once

#include <QCoreApplication>

#include <memory>

// Makes the application object the tests run in: a QGuiApplication for the
// areas without widgets, a QApplication for the widget areas.
using TestApplicationFactory = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);

// Runs the binary's tests in the application that makeApplication builds, on
// the given platform, with temporary data, cache, config and runtime folders.
// Each test binary's main calls it: OffscreenTestMain.cpp for the areas
// without widgets, OffscreenWidgetsTestMain.cpp for the widget areas,
// XvfbTestMain.cpp for the tests of the real window under an X server of
// their own. A run in which no test ran fails: a binary that tests nothing
// must not pass.
int runTestMain(int argc, char** argv, const char* platform, TestApplicationFactory makeApplication);
