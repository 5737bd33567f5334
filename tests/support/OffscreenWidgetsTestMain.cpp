/*
 * Hands the linked-in chart factories to ChartModule before the shared test runner starts with a
 * QApplication on the offscreen platform.
 */
#include "support/TestMain.h"
#include "ui/app/ChartModuleEntry.h"

#include <QApplication>

// The widget areas: real widgets, no display.
int main(int argc, char** argv) {
    ChartModule::use(brevant_chart_factories());
    return runTestMain(argc, argv, "offscreen", [](int& count, char** arguments) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QApplication>(count, arguments);
    });
}
