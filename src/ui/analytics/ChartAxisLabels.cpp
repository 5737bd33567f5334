#include "ui/analytics/ChartAxisLabels.h"

#include <QCategoryAxis>
#include <QFontMetricsF>

#include <algorithm>

namespace ChartAxisLabels {

QString pattern(ThroughputPeriod period, const QList<QDateTime>& dates, const AnalyticsCalendar& calendar,
                const QString& dayPattern) {
    if (period != ThroughputPeriod::hourly) return dayPattern;
    const bool manyDays =
        !dates.isEmpty() && calendar.local(dates.first()).date() != calendar.local(dates.last()).date();
    return manyDays ? dayPattern + QStringLiteral(" HH:mm") : QStringLiteral("HH:mm");
}

QStringList texts(ThroughputPeriod period, const QList<QDateTime>& dates, const AnalyticsCalendar& calendar,
                  const QString& dayPattern) {
    const QString shown = pattern(period, dates, calendar, dayPattern);
    QStringList result;
    result.reserve(dates.size());
    for (const QDateTime& date : dates) result.append(calendar.locale.toString(calendar.local(date), shown));
    return result;
}

int step(qsizetype count, int baseStep, double spacing, double widestLabel) {
    const int base = std::max(1, baseStep);
    if (spacing <= 0) return base;
    // Qt Charts shortens a label to its share of the axis less padding: keep room for both.
    constexpr double gap = 24;
    int result = base;
    while (result < count && result * spacing < widestLabel + gap) result += base;
    return result;
}

void fill(QCategoryAxis* axis, const QStringList& texts, int step, const std::function<double(int)>& valueOf) {
    const double min = axis->min();
    const double max = axis->max();
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    // The first label's range starts at the axis's left end, where its grid
    // line is hidden under the axis line. Only an axis without labels takes
    // a new start: one kept from an earlier range would draw a stray grid
    // line and tick among the points.
    axis->setStartValue(min);
    int k = 0;
    for (qsizetype i = 0; i < texts.size(); i += std::max(1, step), ++k)
        axis->append(texts[i] + QString(k, QChar(0x200B)), valueOf(int(i)));
    axis->setRange(min, max);
}

double edgeRoom(double plotWidth, double span, double halfLabel, double minimum) {
    // The room r in pixels is pad / (span + 2 pad) of the width: solved for pad.
    if (span <= 0 || plotWidth <= 2 * halfLabel + 1) return minimum;
    return std::max(minimum, halfLabel * span / (plotWidth - 2 * halfLabel));
}

double widest(const QCategoryAxis* axis, const QStringList& texts) {
    const QFontMetricsF metrics(axis->labelsFont());
    double result = 0;
    for (const QString& text : texts) result = std::max(result, metrics.horizontalAdvance(text));
    return result;
}

}  // namespace ChartAxisLabels
