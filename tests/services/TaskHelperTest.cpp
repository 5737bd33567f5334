/*
 * Checks TaskHelper's due-soon, overdue and due-text rules and the two age texts against moments
 * pinned in Berlin time. Most date tests build a PinnedHelper, which joins a stopped clock with
 * day and cut-off settings held as constants, so an outcome depends on the values written in the
 * test. Two tests take other paths: one passes no clock and moves the installed shared one, the
 * other lets the settings come from a preference file in a temporary directory. The age texts need
 * neither, being plain functions of a number of seconds.
 */
#include "core/services/Preferences.h"
#include "core/services/TaskHelper.h"
#include "core/services/UserDefaultsDateSettings.h"
#include "support/FakeClock.h"
#include "support/MessageCapture.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Hands days and time on unaltered, so a negative number of days or a malformed time reaches the
// helper as a table row gives it.
struct FixedSettings : DateSettingsProvider {
    FixedSettings(qint64 d, QString t) : days(d), time(std::move(t)) {}
    qint64 dueSoonDays() const override { return days; }
    QString dueSoonTime() const override { return time; }
    qint64 days;
    QString time;
};

// A zone with daylight saving, which the tests of 23-hour and 25-hour days depend on. Without zone
// data on the machine it would be invalid, and so would the moments built from it; the first test
// asserts that it is valid.
const QTimeZone berlin("Europe/Berlin");

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), berlin);
}

// A helper whose "now" stands still at `now`, with calendar days in Berlin.
struct PinnedHelper {
    PinnedHelper(const QDateTime& now, qint64 days, const QString& time)
        : clock(now),
          helper(std::make_shared<FixedSettings>(days, time), QLocale(QLocale::English), &clock, berlin) {}
    // Must stay declared before `helper`: members are built in the order of their declaration and
    // destroyed in reverse, and the helper is given this clock's address.
    FakeClock clock;
    TaskHelper helper;
    const TaskHelper* operator->() const { return &helper; }
};

// The braces build the result directly in the caller's object. A copied PinnedHelper would hold a
// helper still set up with the address of the first object's clock.
PinnedHelper helperAt(const QDateTime& now, qint64 days, const QString& time) { return {now, days, time}; }

// Restores the default locale however a test ends.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved); }
    // Its initialiser runs before the constructor's body, so it holds the default from before the
    // change. Two of these in one scope undo themselves in reverse order, which ends at the first
    // default.
    QLocale saved = QLocale();
};

}  // namespace

// Today counts whole, whatever the cut-off: with 0 days and 17:00, 23:59 today is still due soon.
// From tomorrow on the cut-off applies on the last day alone. With 2 days from 10 June, 11 June
// 23:00 passes, 12 June passes up to 17:00, and 17:01 fails.
TEST(TaskHelper, DueSoonFollowsDaysAndTheCutOffOnTheLastDay) {
    ASSERT_TRUE(berlin.isValid());
    const QDateTime now = at(2024, 6, 10, 10, 0);
    const struct {
        const char* what;
        qint64 days;
        // Split at colons, with empty and non-numeric pieces dropped; the first two numbers left
        // are hour and minute. "x:8:15" gives 8:15 and "::9::30" gives 9:30, while "17" leaves one
        // number, too few for a cut-off, so the whole last day counts.
        const char* time;
        // Judged by its day in Berlin, whatever zone it is given in: 22:30 UTC on 10 June is 00:30
        // on 11 June there, so 0 days do not reach it.
        QDateTime due;
        bool expected;
    } cases[] = {
        {"earlier today, already past", 0, "17:00:00", at(2024, 6, 10, 8, 0), true},
        {"late today", 0, "17:00:00", at(2024, 6, 10, 23, 59), true},
        {"yesterday", 0, "17:00:00", at(2024, 6, 9, 23, 59), false},
        {"tomorrow with 0 days", 0, "17:00:00", at(2024, 6, 11, 0, 0), false},
        {"tomorrow, any time", 2, "17:00:00", at(2024, 6, 11, 23, 0), true},
        {"last day at the cut-off", 2, "17:00:00", at(2024, 6, 12, 17, 0), true},
        {"last day a minute late", 2, "17:00:00", at(2024, 6, 12, 17, 1), false},
        {"past the last day", 2, "17:00:00", at(2024, 6, 13, 8, 0), false},
        {"hours and minutes only", 2, "17:30", at(2024, 6, 12, 17, 30), true},
        {"hours and minutes only, late", 2, "17:30", at(2024, 6, 12, 17, 31), false},
        {"seconds are ignored", 2, "17:00:59", at(2024, 6, 12, 17, 0, 30), true},
        {"a single number counts the whole day", 2, "17", at(2024, 6, 12, 23, 59), true},
        {"no number counts the whole day", 2, "late", at(2024, 6, 12, 23, 59), true},
        {"empty text counts the whole day", 2, "", at(2024, 6, 12, 23, 59), true},
        {"first piece not a number", 2, "x:8:15", at(2024, 6, 12, 8, 15), true},
        {"first piece not a number, late", 2, "x:8:15", at(2024, 6, 12, 8, 16), false},
        {"empty pieces dropped", 2, "::9::30", at(2024, 6, 12, 9, 30), true},
        {"one day, cut-off on tomorrow", 1, "17:00:00", at(2024, 6, 11, 17, 0), true},
        {"due moment given in UTC lands tomorrow in Berlin", 0, "17:00:00",
         QDateTime(QDate(2024, 6, 10), QTime(22, 30), Qt::UTC), false},
        {"negative days: only today", -1, "17:00:00", at(2024, 6, 11, 1, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helperAt(now, c.days, c.time)->isDueSoon(c.due), c.expected) << c.what;
    }
    // No due date and an invalid one are both never due soon, even with a window of 5 days.
    EXPECT_FALSE(helperAt(now, 5, "17:00:00")->isDueSoon(std::nullopt));
    EXPECT_FALSE(helperAt(now, 5, "17:00:00")->isDueSoon(QDateTime()));
}

TEST(TaskHelper, DaysAreCalendarDaysAcrossMidnightAndDaylightSaving) {
    // Midnight: one millisecond before, tomorrow's first minute is not today.
    const QDateTime midnight = at(2024, 6, 11, 0, 0);
    EXPECT_FALSE(helperAt(at(2024, 6, 10, 23, 59, 59, 999), 0, "17:00:00")->isDueSoon(midnight));
    EXPECT_TRUE(helperAt(at(2024, 6, 11, 0, 0), 0, "17:00:00")->isDueSoon(midnight));

    // Spring forward (31 March 2024 has 23 hours): 23:30 to 23:30 next day is one day.
    const QDateTime spring = at(2024, 3, 30, 23, 30);
    EXPECT_TRUE(helperAt(spring, 1, "23:30")->isDueSoon(at(2024, 3, 31, 23, 30)));
    // This refusal shows that the moment counts as one day ahead. Measured in periods of 24 hours,
    // the 23 hours that pass would make 0 days, hence today, where the cut-off is not applied.
    EXPECT_FALSE(helperAt(spring, 1, "23:29")->isDueSoon(at(2024, 3, 31, 23, 30)));

    // Fall back (27 October 2024 has 25 hours): 48 h 55 min are still two days.
    const QDateTime autumn = at(2024, 10, 26, 0, 10);
    // On the wall clock 00:10 to 00:05 is five minutes short of two days, yet the date moves from
    // the 26th to the 28th, so a window of one day must not reach it.
    EXPECT_FALSE(helperAt(autumn, 1, "23:59")->isDueSoon(at(2024, 10, 28, 0, 5)));
    EXPECT_TRUE(helperAt(autumn, 2, "00:05")->isDueSoon(at(2024, 10, 28, 0, 5)));
    EXPECT_FALSE(helperAt(autumn, 2, "00:04")->isDueSoon(at(2024, 10, 28, 0, 5)));
}

TEST(TaskHelper, WithoutAClockNowIsTheSharedClocksNow) {
    FakeClock shared(at(2030, 1, 15, 12, 0));
    shared.install();
    const TaskHelper helper(std::make_shared<FixedSettings>(0, "17:00:00"), QLocale(), nullptr, berlin);
    EXPECT_TRUE(helper.isDueSoon(at(2030, 1, 15, 18, 0)));
    // A day later the same helper sees 16 January, and the due moment has become yesterday. The
    // helper therefore has to ask the shared clock at the call, not keep the time of its
    // construction.
    shared.advance(24 * 3600 * 1000);
    EXPECT_FALSE(helper.isDueSoon(at(2030, 1, 15, 18, 0)));
}

TEST(TaskHelper, UserDefaultsSettingsReadTheStoredValuesWithTheirTypes) {
    // The text and the date stored further down have the wrong type for their keys, and reading
    // them logs these warnings, so they are named as expected beforehand.
    MessageCapture::expectInTest(QStringLiteral("Preference \"dueSoonDays\" holds"));
    MessageCapture::expectInTest(QStringLiteral("Preference \"dueSoonTime\" holds"));
    QTemporaryDir dir;
    UserDefaults store(dir.path() + "/prefs.json");
    UserDefaultsDateSettings settings(store);
    // Nothing is stored yet, so these are the fallbacks: 0 days and 17:00:00.
    EXPECT_EQ(settings.dueSoonDays(), 0);
    EXPECT_EQ(settings.dueSoonTime(), QStringLiteral("17:00:00"));

    // A real number loses its fraction, 2.9 giving 2. A text is not converted even if it spells a
    // number, so "3" falls back to 0, as does NaN.
    const struct {
        QVariant stored;
        qint64 days;
    } dayCases[] = {
        {QVariant::fromValue(qint64(3)), 3},
        {QVariant(2.9), 2},
        {QVariant(QStringLiteral("3")), 0},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
    };
    // One settings object serves the whole loop, so it has to read the store anew at each call; a
    // value kept from the first row would fail the second.
    for (const auto& c : dayCases) {
        store.setValue(Preferences::dueSoonDays.name(), c.stored);
        EXPECT_EQ(settings.dueSoonDays(), c.days) << c.stored.toString().toStdString();
    }
    // The log says what the setting is read as: a number, its whole part counting.
    {
        MessageCapture log;
        store.setString(Preferences::dueSoonDays.name(), QStringLiteral("three"));
        EXPECT_EQ(settings.dueSoonDays(), 0);
        EXPECT_EQ(log.count(QStringLiteral("Preference \"dueSoonDays\" holds \"three\" (a text) where a number is "
                                           "expected; it is ignored")),
                  1)
            << log.lines().join(u'\n').toStdString();
    }

    // The text comes back as stored, without seconds added; splitting it into hour and minute is
    // left to TaskHelper.
    store.setString(Preferences::dueSoonTime.name(), QStringLiteral("17:30"));
    EXPECT_EQ(settings.dueSoonTime(), QStringLiteral("17:30"));
    // A date under the time key counts as no text: the cut-off is 17:00.
    store.setDate(Preferences::dueSoonTime.name(), QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
    EXPECT_EQ(settings.dueSoonTime(), QStringLiteral("17:00:00"));
    store.setInteger(Preferences::dueSoonDays.name(), 2);
    FakeClock clock(at(2024, 6, 10, 10, 0));
    // The time key still holds the date here, so the helper works with the stored 2 days and the
    // fallback of 17:00, which puts the limit at 12 June 17:00.
    const TaskHelper helper(std::make_shared<UserDefaultsDateSettings>(store), QLocale(), &clock, berlin);
    EXPECT_TRUE(helper.isDueSoon(at(2024, 6, 12, 17, 0)));
    EXPECT_FALSE(helper.isDueSoon(at(2024, 6, 12, 17, 1)));
}

TEST(TaskHelper, FormattedDueStringShowsTimeTodayAndShortDateOtherwise) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto helper = helperAt(at(2024, 6, 10, 10, 0), 0, "17:00:00");
    // 24-hour clock whatever the locale's own clock style.
    EXPECT_EQ(helper->formattedDueString(at(2024, 6, 10, 9, 5)), QStringLiteral("09:05"));
    EXPECT_EQ(helper->formattedDueString(at(2024, 6, 10, 21, 5)), QStringLiteral("21:05"));
    EXPECT_EQ(helper->formattedDueString(at(2024, 6, 11, 9, 5)), QStringLiteral("6/11/24"));
    EXPECT_EQ(helper->formattedDueString(at(2024, 6, 9, 23, 59)), QStringLiteral("6/9/24"));

    // The helper was built with an English locale and is not rebuilt, yet its date turns German:
    // the short date follows the default locale at the time of the call.
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(helper->formattedDueString(at(2024, 6, 11, 9, 5)), QStringLiteral("11.06.24"));
}

// The reference alone decides, not the helper's clock: that stands at 10:00, yet a task due a
// millisecond before 12:00 is overdue. A task due exactly at the reference is not, nor is one
// without a due date.
TEST(TaskHelper, OverdueIsStrictlyBeforeTheReference) {
    const auto helper = helperAt(at(2024, 6, 10, 10, 0), 0, "17:00:00");
    const QDateTime reference = at(2024, 6, 10, 12, 0);
    EXPECT_FALSE(helper->isOverdue(std::nullopt, reference));
    EXPECT_FALSE(helper->isOverdue(reference, reference));
    EXPECT_TRUE(helper->isOverdue(reference.addMSecs(-1), reference));
    EXPECT_FALSE(helper->isOverdue(reference.addMSecs(1), reference));
}

// Seconds are divided by 86,400 and cut towards zero: 129,600 is 1.5 days and gives 1, while
// -3,600 gives 0 and so "Today". The singular is kept for exactly 1, hence "-1 days". NaN counts
// as 0.
TEST(TaskHelper, AgeAndLeadTimeTexts) {
    const struct {
        double seconds;
        const char* age;
        const char* lead;
    } cases[] = {
        {0, "Today", "0d"},
        {86'399, "Today", "0d"},
        {86'400, "1 day", "1d"},
        {129'600, "1 day", "1d"},
        {172'800, "2 days", "2d"},
        {5 * 86'400.0, "5 days", "5d"},
        {-3'600, "Today", "0d"},
        {-86'400, "-1 days", "-1d"},
        {-3 * 86'400.0, "-3 days", "-3d"},
        {std::numeric_limits<double>::quiet_NaN(), "Today", "0d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(humanReadableAge(c.seconds), QString::fromUtf8(c.age)) << c.seconds;
        EXPECT_EQ(compactLeadTime(c.seconds), QString::fromUtf8(c.lead)) << c.seconds;
    }
    // Infinity has no whole number of days, so the result stops at the largest 64-bit integer
    // instead of overflowing.
    EXPECT_EQ(compactLeadTime(std::numeric_limits<double>::infinity()), QStringLiteral("9223372036854775807d"));
}
