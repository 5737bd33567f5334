#pragma once

#include "core/analytics/AnalyticsCalendar.h"
#include "core/analytics/ThroughputPeriod.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCategoryAxis;

// The x-axis labels of the throughput charts: each label names its own
// point's period and stands at that point; labels that would overlap are
// thinned out to every few points.
namespace ChartAxisLabels {

// The pattern of a label: `dayPattern` for days and weeks; "HH:mm" for
// hours, with `dayPattern` in front when the hours run over more than one
// day (otherwise the same hour on two days would read alike).
QString pattern(ThroughputPeriod period, const QList<QDateTime>& dates, const AnalyticsCalendar& calendar,
                const QString& dayPattern);

// The label of each date, in the pattern above.
QStringList texts(ThroughputPeriod period, const QList<QDateTime>& dates, const AnalyticsCalendar& calendar,
                  const QString& dayPattern);

// Every step-th point gets a label: the smallest multiple of `baseStep` that
// keeps labels `spacing` pixels apart from overlapping (with a gap between
// them). Without a known spacing, `baseStep`.
int step(qsizetype count, int baseStep, double spacing, double widestLabel);

// Fills the axis with labels for the points at 0, step, 2 x step...; the
// label of point i stands at `valueOf(i)`. The axis keys its labels by text,
// so repeated texts get invisible zero-width spaces to keep them apart.
void fill(QCategoryAxis* axis, const QStringList& texts, int step, const std::function<double(int)>& valueOf);

// How far beyond its first and last points (`span` apart, in axis units)
// the axis must reach for a label `halfLabel` pixels either side of its
// point to stay inside a plot `plotWidth` pixels wide: the axis drops a label
// that sticks out. At least `minimum`.
double edgeRoom(double plotWidth, double span, double halfLabel, double minimum);

// The widest of the texts in the axis's label font.
double widest(const QCategoryAxis* axis, const QStringList& texts);

}  // namespace ChartAxisLabels
