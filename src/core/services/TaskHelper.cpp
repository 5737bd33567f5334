/*
 * Decides whether a due date is soon or overdue, and turns due dates and durations into short
 * texts. The due-soon check and the due text move both the date and the current time into one time
 * zone before comparing calendar days, whereas the overdue check compares instants against a
 * reference the caller passes. The due-soon window and its cut-off time are read from the settings
 * provider on each call that needs them.
 */
#include "core/services/TaskHelper.h"

#include "core/services/UserDefaultsDateSettings.h"
#include "platform/Clock.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// Whole days of a duration, truncated toward zero. Durations that are not a
// number count as 0 days and endless ones as the largest count.
qint64 wholeDays(double seconds) {
    const double days = std::trunc(seconds / 86400.0);
    // NaN would fail both range checks below and reach the cast, which is undefined for it.
    if (std::isnan(days)) return 0;
    // The largest qint64 rounds up to 2^63 as a double, so >= also stops that first value that no
    // longer fits.
    if (days >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    if (days <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
    return qint64(days);
}

// The pieces of "HH:mm:ss" between colons that read as decimal whole numbers.
QList<qint64> timeNumbers(const QString& text) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint64> numbers;
    for (const QString& piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!wholeNumber.match(piece).hasMatch()) continue;
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok, 10);
        if (ok) numbers.append(value);
    }
    return numbers;
}

}  // namespace

// The clock is kept as a plain pointer, so it must outlive this helper; null means the shared
// clock.
TaskHelper::TaskHelper(std::shared_ptr<const DateSettingsProvider> settingsProvider, const QLocale& locale,
                       const Clock* clock, const QTimeZone& timeZone)
    : m_settingsProvider(settingsProvider ? std::move(settingsProvider)
                                          : std::make_shared<UserDefaultsDateSettings>()),
      m_locale(locale),
      m_clock(clock),
      m_timeZone(timeZone.isValid() ? timeZone : QTimeZone::systemTimeZone()) {}

QDateTime TaskHelper::now() const { return (m_clock ? *m_clock : Clock::shared()).now(); }

bool TaskHelper::isDueSoon(const std::optional<QDateTime>& date) const {
    if (!date || !date->isValid()) return false;
    const QDateTime current = now();
    if (!current.isValid()) return false;
    const QDateTime due = date->toTimeZone(m_timeZone);
    const QDate today = current.toTimeZone(m_timeZone).date();
    const QDate dueDay = due.date();
    if (!today.isValid() || !dueDay.isValid()) return false;

    const qint64 days = today.daysTo(dueDay);
    // Due today counts whatever the hour, even with a window of 0 days.
    if (days == 0) return true;
    if (days < 0) return false;

    const qint64 dueSoonDays = m_settingsProvider->dueSoonDays();
    if (days > dueSoonDays) return false;

    const QList<qint64> cutOff = timeNumbers(m_settingsProvider->dueSoonTime());
    if (cutOff.size() < 2) return true;
    if (days != dueSoonDays) return true;

    // Only the window's last day gets here. With 3 days and "17:00:00", a task due in 3 days at
    // 17:00 is soon and one at 17:01 is not; seconds are ignored.
    const qint64 hour = due.time().hour();
    const qint64 minute = due.time().minute();
    return hour < cutOff[0] || (hour == cutOff[0] && minute <= cutOff[1]);
}

QString TaskHelper::formattedDueString(const QDateTime& date) const {
    // Both texts use the current locale, not the one given at creation.
    const QLocale current;
    const QDateTime local = date.toTimeZone(m_timeZone);
    const QDate today = now().toTimeZone(m_timeZone).date();
    if (local.date() == today) return current.toString(local.time(), QStringLiteral("HH:mm"));
    return current.toString(local.date(), QLocale::ShortFormat);
}

bool TaskHelper::isOverdue(const std::optional<QDateTime>& date, const QDateTime& reference) const {
    if (!date || !date->isValid()) return false;
    // A date equal to the reference is not yet overdue.
    return *date < reference;
}

QString humanReadableAge(double seconds) {
    // 86399 seconds gives "Today" and 172800 gives "2 days".
    const qint64 days = wholeDays(seconds);
    if (days == 0) return QStringLiteral("Today");
    if (days == 1) return QStringLiteral("1 day");
    return QString::number(days) + QStringLiteral(" days");
}

QString compactLeadTime(double seconds) { return QString::number(wholeDays(seconds)) + QLatin1Char('d'); }
