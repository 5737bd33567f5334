#pragma once

#include "ui/common/ChartModule.h"

// The chart module's one entry (see ui/common/ChartModule.h): the factories
// of its charts. A program that links the chart code itself hands them to
// ChartModule::use().
extern "C" const ChartModule::Factories* brevant_chart_factories();
