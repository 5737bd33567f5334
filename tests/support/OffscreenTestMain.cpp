#include "support/TestMain.h"

#include <QGuiApplication>

// Tests never need a display. The areas without widgets get no QApplication:
// they do not link QtWidgets at all.
int main(int argc, char** argv) {
    return runTestMain(argc, argv, "offscreen", [](int& count, char** arguments) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QGuiApplication>(count, arguments);
    });
}
