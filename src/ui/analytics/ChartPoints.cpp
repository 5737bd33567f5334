/*
 * Maps between moments and positions in a chart's list of dates.
 */
#include "ui/analytics/ChartPoints.h"

#include <cmath>

namespace ChartPoints {

int nearestIndex(const QList<QDateTime>& dates, const QDateTime& target) {
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < dates.size(); ++i) {
        const qint64 distance = std::llabs(dates[i].msecsTo(target));
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Expects ascending dates: with days 1, 5 and 9, day 6 gives index 1.
int holdingIndex(const QList<QDateTime>& dates, const QDateTime& at) {
    int holding = dates.isEmpty() ? -1 : 0;
    for (int i = 0; i < dates.size(); ++i)
        if (dates[i] <= at) holding = i;
    return holding;
}

QDateTime dateAtIndex(const QList<QDateTime>& dates, double index) {
    if (dates.isEmpty()) return {};
    // Written as a negation so that NaN also ends here.
    if (!(index > 0)) return dates.first();
    if (index >= double(dates.size() - 1)) return dates.last();
    const int lower = int(std::floor(index));
    const double fraction = index - lower;
    const qint64 span = dates[lower].msecsTo(dates[lower + 1]);
    // For daily dates, index 2.25 gives the third date plus 6 hours; the check above keeps lower +
    // 1 inside the list.
    return dates[lower].addMSecs(qint64(std::llround(double(span) * fraction)));
}

}  // namespace ChartPoints
