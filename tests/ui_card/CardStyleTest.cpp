// The card's pure rules: frame colours, due state, age, recurring texts,
// status texts and chip links.
#include "CardTestSupport.h"

#include "core/services/TaskHelper.h"
#include "core/services/UserDefaultsDateSettings.h"
#include "support/FakeClock.h"
#include "platform/UserDefaults.h"
#include "ui/card/CardStyle.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <utility>

using namespace cardtest;
using CardStyle::DueState;

namespace {

// Gives each test a fixed clock and a settings store without the keys that steer due and ageing
// rules. The store is shared by the process, so values written by one test would otherwise reach
// the next.
class CardStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock.install();
        // Cleared before the test as well, in case values were left in the store earlier. A test
        // that writes a further key must add it to this list and to the one in TearDown().
        for (const char* key : {"dueSoonDays", "dueSoonTime", "workAgeWarningDays"})
            UserDefaults::standard().removeObject(QString::fromLatin1(key));
    }
    void TearDown() override {
        for (const char* key : {"dueSoonDays", "dueSoonTime", "workAgeWarningDays"})
            UserDefaults::standard().removeObject(QString::fromLatin1(key));
    }
    // Builds a new helper on each call, over the stored settings and the fixture's clock. English
    // and UTC keep texts and day boundaries independent of the machine. The helper holds a pointer
    // to m_clock, so it must not outlive the fixture.
    TaskHelper helper() const {
        return TaskHelper(std::make_shared<UserDefaultsDateSettings>(), QLocale(QLocale::English), &m_clock,
                          QTimeZone::utc());
    }
    // Nine in the morning leaves room on both sides within the day: three hours later is still the
    // same date, and so is a minute earlier.
    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2025-03-12T09:00:00Z"), Qt::ISODate)};
};

}  // namespace

// Completion removes the outline that a flag or due date would give, but not the one for a blocked
// task. Width and colour are separate rules: orange needs a task that is flagged and open, while
// blocked, due soon and overdue tasks get the width of 2 in the palette's base colour.
TEST_F(CardStyleTest, FrameOutlineAndFillFollowTheTasksState) {
    const QPalette palette;
    const QColor baseColor = palette.color(QPalette::Base);
    struct Case {
        const char* what;
        bool complete, flagged, blocked;
        // Left empty, no due date is set at all, which differs from 0, a task due right now.
        std::optional<qint64> dueInSeconds;
        double width;
        bool orange;
    };
    const Case cases[] = {
        {"plain", false, false, false, std::nullopt, 0, false},
        {"blocked and complete", true, false, true, std::nullopt, 2, false},
        {"flagged and complete", true, true, false, std::nullopt, 0, false},
        {"flagged and open", false, true, false, std::nullopt, 2, true},
        {"due later today", false, false, false, 3 * 3600, 2, false},
        {"due yesterday", false, false, false, -86400, 2, false},
        {"overdue and complete", true, false, false, -86400, 0, false},
        {"due in a month", false, false, false, 30 * 86400, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto task = base(QStringLiteral("t"), QStringLiteral("t"));
        task->setIsComplete(c.complete);
        task->setIsFlagged(c.flagged);
        task->setIsBlocked(c.blocked);
        if (c.dueInSeconds) task->setDueDate(now().addSecs(*c.dueInSeconds));
        EXPECT_EQ(CardStyle::borderWidth(*task, now(), helper()), c.width);
        EXPECT_EQ(CardStyle::borderColor(*task, palette), c.orange ? CardStyle::withAlpha(CardStyle::orange(), 0.8) : baseColor);
        // Completed cards have a half transparent fill. The tolerance is there because QColor
        // stores alpha as an integer, so 0.5 does not come back exactly.
        EXPECT_NEAR(CardStyle::backgroundColor(*task, palette).alphaF(), c.complete ? 0.5 : 1.0, 0.01);
    }
}

// Due soon is counted in calendar days. At 23:59 on the 12th the due date on the 14th is two dates
// away, outside the one day stored; a minute later it is the 13th and the same task is due
// tomorrow. Only a minute has passed, from 33 hours and 1 minute to 33 hours, so a rule based on
// elapsed hours would not show this jump.
TEST_F(CardStyleTest, AMinuteTickAtMidnightBringsTheDayAfterTomorrowIntoDueSoon) {
    UserDefaults::standard().setInteger(QStringLiteral("dueSoonDays"), 1);
    m_clock.setNow(QDateTime::fromString(QStringLiteral("2025-03-12T23:59:00Z"), Qt::ISODate));
    auto task = base(QStringLiteral("t"), QStringLiteral("t"));
    task->setDueDate(QDateTime::fromString(QStringLiteral("2025-03-14T09:00:00Z"), Qt::ISODate));
    EXPECT_EQ(CardStyle::borderWidth(*task, m_clock.now(), helper()), 0.0);
    // The step has to reach midnight exactly from 23:59, so the start time above and this amount
    // belong together.
    m_clock.advance(60 * 1000);
    EXPECT_EQ(CardStyle::borderWidth(*task, m_clock.now(), helper()), 2.0);
    EXPECT_EQ(CardStyle::borderColor(*task, QPalette()), QPalette().color(QPalette::Base));
}

// The clock passed to dueState() decides when a task becomes overdue, not the helper's own clock,
// which stays at 09:00. A task due at 08:59:30 is still due soon while the passed clock says
// 08:59:20, and overdue once it says 09:00:20. A due time equal to the clock is not yet overdue,
// and completion wins over a passed date.
TEST_F(CardStyleTest, DueStatesFollowTheMinuteClockAndTheDueSoonRule) {
    const QDateTime clock = now();
    struct Case {
        const char* what;
        QDateTime due;
        bool completed;
        QDateTime minuteClock;
        DueState state;
        const char* hint;
    };
    const Case cases[] = {
        {"equal to the clock", clock, false, clock, DueState::dueSoon, "Task is due soon"},
        {"passed, before the next tick", clock.addSecs(-30), false, clock.addSecs(-40), DueState::dueSoon,
         "Task is due soon"},
        {"passed, after the tick", clock.addSecs(-30), false, clock.addSecs(20), DueState::overdue, "Task is overdue"},
        {"tomorrow without dueSoonDays", clock.addDays(1), false, clock, DueState::future, "Task has future due date"},
        {"completed and overdue", clock.addDays(-1), true, clock, DueState::completed, "Task is completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DueState state = CardStyle::dueState(c.due, c.completed, c.minuteClock, helper());
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(CardStyle::dueHint(state), QString::fromLatin1(c.hint));
        // Only overdue and due soon have a symbol; the future and completed states must return an
        // empty one.
        const bool marked = state == DueState::overdue || state == DueState::dueSoon;
        EXPECT_EQ(CardStyle::dueSymbol(state).isEmpty(), !marked);
    }
    // A due time on the current day is shown as the time alone, up to the last minute of that day.
    EXPECT_EQ(helper().formattedDueString(QDateTime::fromString(QStringLiteral("2025-03-12T23:59:00Z"), Qt::ISODate)),
              QStringLiteral("23:59"));
    EXPECT_EQ(CardStyle::dueLabel(QStringLiteral("17:00")), QStringLiteral("Due 17:00"));
}

// Ages are in seconds and cut to whole days before they are compared, and the count must exceed
// the threshold. With a threshold of 7, an age of 7 days and 23 hours still counts as 7 and is not
// ageing, while 8 days is. With 0, one full day is enough and one second less is not.
TEST_F(CardStyleTest, AgeingUsesTheStoredThresholdAboveZeroAndTextsCountWholeDays) {
    const double day = 86400;
    EXPECT_FALSE(CardStyle::isAgeing(7 * day + 23 * 3600, 7));
    EXPECT_TRUE(CardStyle::isAgeing(8 * day, 7));
    EXPECT_TRUE(CardStyle::isAgeing(day, 0));
    EXPECT_FALSE(CardStyle::isAgeing(day - 1, 0));
    // A negative age, from a creation date in the future, never counts as ageing here.
    EXPECT_FALSE(CardStyle::isAgeing(-1.5 * day, 7));
    // The badge's threshold means what the task's own ageing flag means: a
    // stored count above 0, else 7.
    EXPECT_EQ(CardStyle::workAgeWarningDays(), 7);
    // The setting is read anew on each call, so every stored value takes effect at once. Zero and
    // negative values fall back to 7 instead of marking every card.
    for (const auto& [stored, threshold] : {std::pair{0, 7}, {-2, 7}, {3, 3}}) {
        UserDefaults::standard().setInteger(QStringLiteral("workAgeWarningDays"), stored);
        EXPECT_EQ(CardStyle::workAgeWarningDays(), threshold) << stored;
    }

    // Days are cut towards zero, so minus one and a half days reads -1d, not -2d.
    EXPECT_EQ(compactLeadTime(-1.5 * day), QStringLiteral("-1d"));
    EXPECT_EQ(CardStyle::ageLabel(2 * 3600), QStringLiteral("Task age: Today"));
    // Compared only up to the opening bracket, which leaves the date format after it open. Any age
    // below one day reads "Today".
    EXPECT_TRUE(CardStyle::ageTooltip(2 * 3600, now()).startsWith(QStringLiteral("Task is Today old (created on ")));
    EXPECT_EQ(CardStyle::ageHint(2 * day), QStringLiteral("Task was created 2 days ago"));
    EXPECT_EQ(compactLeadTime(36 * 3600), QStringLiteral("1d"));
    // 36 hours is one and a half days, cut to 1, and the text takes the singular; the two days
    // above take the plural.
    EXPECT_EQ(CardStyle::leadTimeHint(36 * 3600), QStringLiteral("Task took 1 day to complete"));
    EXPECT_EQ(CardStyle::leadTimeLabel(36 * 3600), QStringLiteral("Lead time: 1 day"));
}

TEST_F(CardStyleTest, RecurringSymbolTooltipLabelAndHint) {
    struct Case {
        std::optional<RepeatFrequency> frequency;
        std::optional<qint64> interval;
        // When set, the pattern replaces the tooltip and extends the label, but the hint is still
        // built from frequency and interval, as the last case shows.
        OptionalText pattern;
        const char* symbol;
        const char* tooltip;
        const char* label;
        const char* hint;
    };
    // An interval of 1 drops the number and gives "every day" in the tooltip but "daily" in the
    // hint. Intervals of 0 and -3 are printed as stored, not corrected. A custom frequency never
    // shows its number; without an interval it falls back to the general texts that a task without
    // any frequency gets.
    const Case cases[] = {
        {RepeatFrequency::weekly, 2, std::nullopt, "calendar.badge.clock", "Repeats every 2 weeks", "Recurring task",
         "Shows that this task repeats every 2 weeks"},
        {RepeatFrequency::daily, 1, std::nullopt, "clock.arrow.2.circlepath", "Repeats every day", "Recurring task",
         "Shows that this task repeats daily"},
        {RepeatFrequency::monthly, 0, std::nullopt, "calendar.circle", "Repeats every 0 months", "Recurring task",
         "Shows that this task repeats every 0 months"},
        {RepeatFrequency::yearly, -3, std::nullopt, "calendar.badge.clock", "Repeats every -3 years", "Recurring task",
         "Shows that this task repeats every -3 years"},
        {RepeatFrequency::custom, 4, std::nullopt, "arrow.triangle.2.circlepath", "Repeats with custom pattern",
         "Recurring task", "Shows that this task repeats with custom pattern"},
        {RepeatFrequency::custom, std::nullopt, std::nullopt, "arrow.triangle.2.circlepath", "Recurring task",
         "Recurring task", "Shows that this task repeats regularly"},
        {std::nullopt, std::nullopt, std::nullopt, "arrow.clockwise", "Recurring task", "Recurring task",
         "Shows that this task repeats regularly"},
        {RepeatFrequency::weekly, 2, QStringLiteral("Every other Monday"), "calendar.badge.clock", "Every other Monday",
         "Recurring: Every other Monday", "Shows that this task repeats every 2 weeks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        auto task = omni(QStringLiteral("r"), QStringLiteral("r"));
        task->setRecurrenceInfo(c.frequency, c.interval, c.pattern);
        EXPECT_EQ(CardStyle::recurringSymbol(*task), QString::fromLatin1(c.symbol));
        EXPECT_EQ(CardStyle::recurringTooltip(*task), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(CardStyle::recurringLabel(*task), QString::fromLatin1(c.label));
        EXPECT_EQ(CardStyle::recurringHint(*task), QString::fromLatin1(c.hint));
    }
    auto weekly = omni(QStringLiteral("w"), QStringLiteral("w"));
    weekly->setRecurrenceInfo(RepeatFrequency::weekly, 2, std::nullopt);
    // The number appears at zoom 1.0 and is left out at 0.8, unless the last argument is true,
    // which brings it back at the small zoom.
    EXPECT_EQ(CardStyle::recurringNumber(*weekly, 1.0, false), 2);
    EXPECT_EQ(CardStyle::recurringNumber(*weekly, 0.8, false), std::nullopt);
    EXPECT_EQ(CardStyle::recurringNumber(*weekly, 0.8, true), 2);
}

// One task collects states step by step, and nothing is cleared in between. The label therefore
// shows the order of precedence: blocked over overdue, overdue over flagged, flagged over plain
// info.
TEST_F(CardStyleTest, StatusIconTooltipAndLabel) {
    auto task = base(QStringLiteral("s"), QStringLiteral("s"));
    EXPECT_EQ(CardStyle::statusAccessibilityLabel(*task, now()), QStringLiteral("Info"));
    EXPECT_TRUE(CardStyle::statusTooltip(*task).isEmpty());
    task->setIsFlagged(true);
    EXPECT_EQ(CardStyle::statusAccessibilityLabel(*task, now()), QStringLiteral("Flagged"));
    task->setDueDate(now().addSecs(-60));
    EXPECT_EQ(CardStyle::statusAccessibilityLabel(*task, now()), QStringLiteral("Overdue"));
    task->setIsBlocked(true);
    // An empty reason counts as none: no dot, the plain label, and a tooltip that invites the user
    // to add one. Any other text, such as "parts", appears in both tooltip and label.
    task->setBlockReason(QString());
    EXPECT_FALSE(CardStyle::hasReasonDot(*task));
    EXPECT_EQ(CardStyle::statusTooltip(*task), QStringLiteral("Blocked task. Click to see or add reason."));
    EXPECT_EQ(CardStyle::statusAccessibilityLabel(*task, now()), QStringLiteral("Blocked task"));
    task->setBlockReason(QStringLiteral("parts"));
    EXPECT_TRUE(CardStyle::hasReasonDot(*task));
    EXPECT_EQ(CardStyle::statusTooltip(*task), QStringLiteral("Blocked: parts"));
    EXPECT_EQ(CardStyle::statusAccessibilityLabel(*task, now()), QStringLiteral("Blocked: parts"));

    auto reminderTask = reminder(QStringLiteral("reminder_1"), QStringLiteral("r"));
    // The flag is set on purpose: with priority 0 the label is still "Info", so for this reminder
    // the priority decides and the flag does not show.
    reminderTask->setIsFlagged(true);
    // The values sit at the edges: 3 is still high, 6 is still medium and 7 is the first low one.
    for (auto [priority, label] : {std::pair{0, "Info"}, {3, "High Priority"}, {6, "Medium Priority"}, {7, "Low Priority"}}) {
        reminderTask->setReminderPriority(priority);
        EXPECT_EQ(CardStyle::statusAccessibilityLabel(*reminderTask, now()), QString::fromLatin1(label)) << priority;
    }
}

TEST_F(CardStyleTest, ChipLinksArePercentEncodedAndOnlyForOmniFocusTasks) {
    EXPECT_EQ(CardStyle::projectLink(QStringLiteral("abc")).toString(), QStringLiteral("omnifocus:///task/abc"));
    EXPECT_EQ(CardStyle::tagLink(QStringLiteral("abc")).toString(), QStringLiteral("omnifocus:///tag/abc"));
    // Checked in encoded form, because toString() may turn escapes back into characters. Left
    // bare, the # in an id would start a fragment and cut the id short.
    EXPECT_EQ(CardStyle::projectLink(QStringLiteral("a b#c")).toEncoded(), QByteArray("omnifocus:///task/a%20b%23c"));
    // Slashes and the question mark must be escaped too. Otherwise "../" could climb out of the
    // tag path and "?" would begin a query, so the link would no longer carry the whole id.
    EXPECT_EQ(CardStyle::tagLink(QStringLiteral("x/../y?z")).toEncoded(), QByteArray("omnifocus:///tag/x%2F..%2Fy%3Fz"));
    // An empty id is not refused; the link simply ends after the slash.
    EXPECT_EQ(CardStyle::projectLink(QString()).toString(), QStringLiteral("omnifocus:///task/"));
    // Links depend on the kind of task: the OmniFocus task has them, while the reminder and the
    // plain text task must not.
    EXPECT_TRUE(CardStyle::chipsAreLinks(*omni(QStringLiteral("o"), QStringLiteral("o"))));
    EXPECT_FALSE(CardStyle::chipsAreLinks(*reminder(QStringLiteral("reminder_r"), QStringLiteral("r"))));
    EXPECT_FALSE(CardStyle::chipsAreLinks(*plain(QStringLiteral("plaintext-p"), QStringLiteral("p"))));
    EXPECT_EQ(CardStyle::projectTooltip(QStringLiteral("Home")), QStringLiteral("Open project 'Home' in OmniFocus"));
    EXPECT_EQ(CardStyle::tagLabel(QStringLiteral("Work")), QStringLiteral("Tag: Work"));
}
