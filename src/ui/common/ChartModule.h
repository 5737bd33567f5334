#pragma once

#include "core/analytics/AgeHistogramDataPoint.h"
#include "core/analytics/AnalyticsCalendar.h"
#include "core/analytics/StackedThroughputDataPoint.h"
#include "core/analytics/ThroughputDataPoint.h"
#include "core/analytics/ThroughputPeriod.h"

#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// The Analyze and Optimize charts live in a module of their own, loaded at
// the first chart: Qt Charts and the OpenGL libraries it brings cost every
// start time before its window shows, and no start shows a chart. The
// screens make and feed their charts through the functions below, which the
// module hands over from one function with C linkage (named below), and
// hold them as plain widgets: they need none of the module's symbols, not
// even a chart class's type information. The module uses the
// program's own copy of everything else (the program exports just what the
// module needs), so nothing exists twice. A program and its module come
// from the same build, and a module of another interface is not used.
namespace ChartModule {

inline constexpr char fileName[] = "brevant-charts.so";
inline constexpr char factoriesSymbol[] = "brevant_chart_factories";
inline constexpr int interfaceVersion = 1;

struct Factories {
    // Stays the first member whatever else changes, so any module's can be read.
    int interfaceVersion;
    // A ThroughputChart, a StackedThroughputChart and an AgeHistogram.
    QWidget* (*throughput)(const QList<ThroughputDataPoint>& points, ThroughputPeriod period,
                           const AnalyticsCalendar& calendar, QWidget* parent);
    QWidget* (*stackedThroughput)(const QList<StackedThroughputDataPoint>& points, ThroughputPeriod period,
                                  const AnalyticsCalendar& calendar, QWidget* parent);
    QWidget* (*ageHistogram)(const QList<AgeHistogramDataPoint>& points, QWidget* parent);
    // New data for a chart made by the first two.
    void (*setThroughputData)(QWidget* chart, const QList<ThroughputDataPoint>& points, ThroughputPeriod period);
    void (*setStackedThroughputData)(QWidget* chart, const QList<StackedThroughputDataPoint>& points,
                                     ThroughputPeriod period);
    // The plot of a chart made above, which takes the keyboard; null without one.
    QWidget* (*plotOf)(QWidget* chart);
};
using Entry = const Factories* (*)();

// Where the module is looked for, in order: beside the program (a build
// tree), then in lib/brevant beside the program's bin folder (installed).
QStringList searchPaths();

// The factories of the module in the first of `paths` that holds a usable
// one, which stays loaded; null when none does, and `problem` says why.
const Factories* load(const QStringList& paths, QString* problem);

// The factories the screens use: those given to use(), else the module's,
// loaded at the first call from searchPaths() (or the paths given to
// lookIn()). Without a usable module it logs why, once, and answers null:
// the chart areas say the charts are unavailable, nothing else changes.
const Factories* factories();

// Makes `factories` the ones in use, for a program that holds the chart
// code itself (the tests).
void use(const Factories* factories);
// Forgets the factories in use: the next call of factories() loads the
// module from `paths`.
void lookIn(const QStringList& paths);

// What a chart area shows in place of its chart without the module.
QLabel* unavailableNotice(QWidget* parent);

}  // namespace ChartModule
