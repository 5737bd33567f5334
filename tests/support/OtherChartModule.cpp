#include "ui/common/ChartModule.h"

// A chart module of another interface, as a module left behind by another
// build would be: the program must not use it.
extern "C" const ChartModule::Factories* brevant_chart_factories() {
    static const ChartModule::Factories factories{ChartModule::interfaceVersion + 1, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr};
    return &factories;
}
