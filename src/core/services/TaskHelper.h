#pragma once

#include "core/services/DateSettingsProvider.h"

class Clock;

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

// Decides whether a due date counts as due soon under the user's due-soon
// preferences and writes due dates for the cards.
class TaskHelper {
public:
    // Every caller passes fresh user-defaults settings and the current locale;
    // those are the defaults. "Now" comes from `clock` (the shared clock at the
    // time of each call when none is given), calendar days from `timeZone`
    // (the system's when invalid); tests fix both.
    explicit TaskHelper(std::shared_ptr<const DateSettingsProvider> settingsProvider = nullptr,
                        const QLocale& locale = QLocale(), const Clock* clock = nullptr,
                        const QTimeZone& timeZone = QTimeZone());

    const DateSettingsProvider& settingsProvider() const { return *m_settingsProvider; }
    QLocale locale() const { return m_locale; }

    // Due today (at any time, even past), or within `dueSoonDays` days, where
    // on the last of those days only up to the `dueSoonTime` cut-off.
    bool isDueSoon(const std::optional<QDateTime>& date) const;
    // "HH:mm" for a moment today, else the short date alone.
    QString formattedDueString(const QDateTime& date) const;
    // Strictly before the reference; false without a date.
    bool isOverdue(const std::optional<QDateTime>& date, const QDateTime& reference) const;

private:
    std::shared_ptr<const DateSettingsProvider> m_settingsProvider;
    QDateTime now() const;

    QLocale m_locale;
    const Clock* m_clock;
    QTimeZone m_timeZone;
};

// A duration in seconds as whole days: "Today", "1 day", "n days" (negative
// counts too, "-3 days").
QString humanReadableAge(double seconds);
// The same count of whole days followed by "d": "0d", "5d", "-1d".
QString compactLeadTime(double seconds);
