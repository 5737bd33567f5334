#pragma once

#include "core/services/DateSettingsProvider.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

// Decides whether a due date counts as due soon under the user's due-soon
// preferences and writes due dates for the cards.
class TaskHelper {
public:
    // Where "now" and calendar days come from: the system clock and time zone
    // unless a test fixes them.
    struct Clock {
        std::function<QDateTime()> now;
        QTimeZone timeZone;
        static Clock system();
    };

    // Every caller passes fresh user-defaults settings and the current locale;
    // those are the defaults.
    explicit TaskHelper(std::shared_ptr<const DateSettingsProvider> settingsProvider = nullptr,
                        const QLocale& locale = QLocale(), Clock clock = Clock::system());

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
    QLocale m_locale;
    Clock m_clock;
};

// A duration in seconds as whole days: "Today", "1 day", "n days" (negative
// counts too, "-3 days").
QString humanReadableAge(double seconds);
// The same count of whole days followed by "d": "0d", "5d", "-1d".
QString compactLeadTime(double seconds);
