#pragma once

#include <QDateTime>
#include <QList>

// Selection helpers shared by the throughput charts.
namespace ChartPoints {

// Index of the date nearest to `target` (smallest absolute difference);
// among equally near dates the first wins; -1 for no dates.
int nearestIndex(const QList<QDateTime>& dates, const QDateTime& target);
// The index of the period that holds `at`: the last one starting at or before
// it, else the first; -1 when there are none.
int holdingIndex(const QList<QDateTime>& dates, const QDateTime& at);

// The moment at a fractional index between the dates: 2.5 lies halfway
// between the third and the fourth date. Clamped to the first and last date.
QDateTime dateAtIndex(const QList<QDateTime>& dates, double index);

}  // namespace ChartPoints
