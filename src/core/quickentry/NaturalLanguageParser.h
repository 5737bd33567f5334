#pragma once

#include "core/quickentry/NaturalLanguageParserProtocol.h"

#include <QCalendar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

// Reads one typed line such as "Call the bank due friday #finance [Household]
// in reminders" into a ParsedTask. Each step removes what it recognised from a
// working copy, so the order of the steps decides what later steps still see:
// source, tags, project, due date, defer date, then the name is what is left.
//
// Keywords and date phrases match whole words only ("Fix homework" keeps its
// name). Dates are "now" plus whole calendar days in the parser's time zone and
// keep the current clock time. The parser keeps no mutable state, never logs
// and cannot fail; parseTask may run on any thread.
class NaturalLanguageParser : public NaturalLanguageParserProtocol {
public:
    using NowProvider = std::function<QDateTime()>;

    // The user's calendar, time zone and locale as they are now, and the
    // app's shared clock.
    NaturalLanguageParser();
    // Tests and callers that need a fixed "now" or another zone.
    NaturalLanguageParser(NowProvider clock, QCalendar calendar, QTimeZone timeZone, QLocale locale);

    ParsedTask parseTask(const QString& text) const override;

    const QCalendar& calendar() const { return m_calendar; }
    const QTimeZone& timeZone() const { return m_timeZone; }
    // Carried with the calendar; matching is deliberately locale-independent
    // (a Turkish "I" must not stop "IN REMINDERS" from being recognised).
    const QLocale& locale() const { return m_locale; }

private:
    QDateTime now() const;
    // now + days, keeping the clock time; none when the date cannot be formed.
    static std::optional<QDateTime> daysFromNow(const QDateTime& now, qint64 days);
    std::optional<QDateTime> dateForNextWeekday(const QString& weekdayName, const QDateTime& now) const;

    std::optional<TaskManagerType> extractTaskManager(QString& text) const;
    QStringList extractTags(QString& text) const;
    std::optional<QString> extractProject(QString& text) const;
    std::optional<QDateTime> extractDueDate(QString& text, const QDateTime& now) const;
    std::optional<QDateTime> extractDeferDate(QString& text, const QDateTime& now) const;
    static QString cleanTaskName(const QString& text);

    NowProvider m_clock;
    QCalendar m_calendar;
    QTimeZone m_timeZone;
    QLocale m_locale;
};
