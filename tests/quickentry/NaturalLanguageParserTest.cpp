/*
 * Feeds short task texts to the parser and checks the name, tags, project, task manager, due date
 * and defer date it takes out of them. Many examples are rows of a table run by one test body at a
 * fixed Wednesday; the other tests vary the clock, time zone, locale, input size or thread. The
 * parser reads its clock through a function, so expected dates are worked out from the same moment
 * and do not depend on the day the tests run.
 */
#include "core/quickentry/NaturalLanguageParser.h"
#include "support/FakeClock.h"

#include <QCalendar>
#include <QLocale>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The zone of parserAt() and of many moments below. Its clocks change twice a year, so a day there
// is not always 24 hours long, which the daylight saving tests rely on.
const QTimeZone kBerlin("Europe/Berlin");

// The clock function holds its own copy of the moment, so the parser sees the same instant however
// often it asks. The zone is passed separately because the parser reads the day in its own zone,
// not in the one the moment was written in.
NaturalLanguageParser parserAt(const QDateTime& now, const QLocale& locale = QLocale(QLocale::English)) {
    return NaturalLanguageParser([now] { return now; }, QCalendar(), kBerlin, locale);
}

// Wednesday 15 January 2025, 10:30:15 in Berlin.
QDateTime wednesdayMorning() { return QDateTime(QDate(2025, 1, 15), QTime(10, 30, 15), kBerlin); }

// One line of input and all that is expected of it. An empty optional means the field must stay
// unset, which is not the same as zero: "Pay rent by today" expects 0 days, a line without a date
// expects nothing.
struct Row {
    // Read as UTF-8. Some rows spell out the bytes and split the literal, as in "\xc3\xbc" "ber",
    // because a hex escape runs on over any hex digits that follow and would swallow the b and the
    // e.
    const char* input;
    // What remains once the recognised phrases are gone, with runs of blanks and line breaks
    // folded into one blank. Punctuation stays: "Order tiles project: Bathroom, soon" leaves
    // "Order tiles , soon". A line used up entirely leaves an empty name.
    const char* name;
    // Compared in order, which is that of the text. A repeated tag counts once, but letter case
    // separates tags: "#Urgent urgent" gives two.
    QStringList tags;
    // Brackets keep their blanks, so "[ Home ]" gives " Home ". After "project:" the name runs to
    // a comma or the end and takes date words with it: "project: Home due friday" sets no due
    // date. "in project Garden due friday" stops before the date.
    std::optional<QString> project;
    // Only one phrase is taken: "Buy milk in reminders to omnifocus" gives omniFocus and leaves
    // "in reminders" in the name.
    std::optional<TaskManagerType> source;
    std::optional<int> dueInDays;
    // Independent of the due date, so one line can set both: "Plan due friday start on monday"
    // expects 2 and 5.
    std::optional<int> deferInDays;
};

// GoogleTest finds this function by its name and argument type. Without it a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) { *os << '"' << row.input << '"'; }

// Holds no state; it only ties the test body to the two sets of rows, Examples and Mended.
class ParserTable : public ::testing::TestWithParam<Row> {};

TEST_P(ParserTable, ReadsTheLine) {
    const Row& row = GetParam();
    // The parser and the expected dates must use this same moment, since the dates are compared
    // down to the millisecond.
    const QDateTime now = wednesdayMorning();
    const ParsedTask parsed = parserAt(now).parseTask(QString::fromUtf8(row.input));

    EXPECT_EQ(parsed.name, QString::fromUtf8(row.name));
    EXPECT_EQ(parsed.tags, row.tags);
    EXPECT_EQ(parsed.project, row.project);
    EXPECT_EQ(parsed.taskManager, row.source);
    EXPECT_FALSE(parsed.note.has_value());

    // A function of its own because ASSERT_TRUE returns from the function it stands in. Here it
    // leaves only the lambda, before the empty optional is read, and the defer date is still
    // checked when the due date is missing.
    auto expectDate = [&](const std::optional<QDateTime>& actual, std::optional<int> days, const char* what) {
        if (!days) {
            EXPECT_FALSE(actual.has_value()) << what << " should be absent";
            return;
        }
        ASSERT_TRUE(actual.has_value()) << what << " missing";
        // Equality of two QDateTime values is that of instants, whatever zone each is written in.
        // The next check therefore converts to Berlin before it looks at the clock time.
        EXPECT_EQ(*actual, now.addDays(*days)) << what;
        EXPECT_EQ(actual->toTimeZone(kBerlin).time(), now.time()) << what << " keeps the clock time";
    };
    expectDate(parsed.dueDate, row.dueInDays, "due date");
    expectDate(parsed.deferDate, row.deferInDays, "defer date");
}

using TMT = TaskManagerType;
const QStringList none;

// "Now" is a Wednesday: friday is 2 days ahead, monday 5, sunday 4, tuesday 6.
INSTANTIATE_TEST_SUITE_P(
    Examples, ParserTable,
    ::testing::Values(
        // Dates.
        Row{"Call Bob tomorrow #work", "Call Bob", {"work"}, {}, {}, 1, {}},
        Row{"Review plan due friday", "Review plan", none, {}, {}, 2, {}},
        Row{"Pay rent by tomorrow", "Pay rent", none, {}, {}, 1, {}},
        Row{"Pay rent by today", "Pay rent", none, {}, {}, 0, {}},
        Row{"Pay rent due today", "Pay rent", none, {}, {}, 0, {}},
        Row{"Send invoice today", "Send invoice", none, {}, {}, 0, {}},
        Row{"TOMORROW call Ann", "call Ann", none, {}, {}, 1, {}},
        Row{"tomorrow and again tomorrow", "and again", none, {}, {}, 1, {}},
        Row{"Water plants by sunday", "Water plants", none, {}, {}, 4, {}},
        Row{"Renew passport in 3 days", "Renew passport", none, {}, {}, 3, {}},
        Row{"Renew passport in 1 day", "Renew passport", none, {}, {}, 1, {}},
        Row{"Stretch in 0 days", "Stretch", none, {}, {}, 0, {}},
        Row{"Stretch in 12345678901234567890 days", "Stretch in 12345678901234567890 days", none, {}, {}, {}, {}},
        // Beyond year 9999 the calendar forms no date: no date is set, and the
        // words stay in the name rather than vanish.
        Row{"Stretch in 200000000000 days", "Stretch in 200000000000 days", none, {}, {}, {}, {}},
        Row{"Far away in 3000000 days", "Far away in 3000000 days", none, {}, {}, {}, {}},
        Row{"Stretch in \xd9\xa3 days", "Stretch in \xd9\xa3 days", none, {}, {}, {}, {}},  // Arabic-Indic three
        Row{"Plan start on monday", "Plan", none, {}, {}, {}, 5},
        Row{"Plan due friday start on monday", "Plan", none, {}, {}, 2, 5},
        Row{"Draft begin friday", "Draft", none, {}, {}, {}, 2},
        Row{"Draft defer until sunday", "Draft", none, {}, {}, {}, 4},
        Row{"Draft not before tuesday", "Draft", none, {}, {}, {}, 6},
        Row{"Draft start on Friday due Monday", "Draft", none, {}, {}, 5, 2},
        // Sources.
        Row{"Buy milk in reminders to omnifocus", "Buy milk in reminders", none, {}, TMT::omniFocus, {}, {}},
        Row{"Buy milk using reminders", "Buy milk", none, {}, TMT::reminders, {}, {}},
        Row{"Buy milk IN OMNIFOCUS", "Buy milk", none, {}, TMT::omniFocus, {}, {}},
        Row{"Call the bank due friday #finance [Household] in reminders", "Call the bank", {"finance"}, "Household",
            TMT::reminders, 2, {}},
        // Tags.
        Row{"#a #b #a", "", {"a", "b"}, {}, {}, {}, {}},
        Row{"#Urgent urgent", "", {"Urgent", "urgent"}, {}, {}, {}, {}},
        Row{"Paint tags: red, blue ,green", "Paint ,green", {"red", "blue"}, {}, {}, {}, {}},
        Row{"Paint tag:red", "Paint", {"red"}, {}, {}, {}, {}},
        Row{"personal errand #later tags: a, b then work", "errand then", {"personal", "later", "a", "b", "work"}, {},
            {}, {}, {}},
        Row{"#work", "", {"work"}, {}, {}, {}, {}},
        Row{"#work work", "", {"work"}, {}, {}, {}, {}},
        Row{"Kaffee #\xc3\xbc" "ber #\xe6\x97\xa5\xe6\x9c\xac", "Kaffee", {"\xc3\xbc" "ber", "\xe6\x97\xa5\xe6\x9c\xac"},
            {}, {}, {}, {}},
        Row{"Read #\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80 news", "Read news",
            {"\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80"}, {}, {}, {}, {}},
        Row{"Write report #q3_review, then rest", "Write report , then rest", {"q3_review"}, {}, {}, {}, {}},
        // Projects.
        Row{"[ Home ]", "", none, " Home ", {}, {}, {}},
        Row{"Paint [Home] and [Garage]", "Paint and [Garage]", none, "Home", {}, {}, {}},
        Row{"project: Home due friday", "", none, "Home due friday", {}, {}, {}},
        Row{"Order tiles project: Bathroom, soon", "Order tiles , soon", none, "Bathroom", {}, {}, {}},
        Row{"Email Sam for project Launch to omnifocus", "Email Sam", none, "Launch", TMT::omniFocus, {}, {}},
        Row{"Email Sam for project Big Launch #ops", "Email Sam", {"ops"}, "Big Launch", {}, {}, {}},
        Row{"in project Garden begin monday", "", none, "Garden", {}, {}, 5},
        // Line breaks and blanks.
        Row{"  Line one\nline two\t\tand   three  ", "Line one line two and three", none, {}, {}, {}, {}},
        Row{"", "", none, {}, {}, {}, {}},
        Row{" \t\n ", "", none, {}, {}, {}, {}}));

// Keywords and date phrases count only as whole words, and the words that end
// a project name stay for the date step.
INSTANTIATE_TEST_SUITE_P(
    Mended, ParserTable,
    ::testing::Values(
        Row{"Fix homework", "Fix homework", none, {}, {}, {}, {}},
        Row{"Plan sprint [Work]", "Plan sprint []", {"work"}, {}, {}, {}, {}},
        Row{"Weed in project Garden due friday", "Weed", none, "Garden", {}, 2, {}},
        Row{"Weed in project Garden tomorrow", "Weed", none, "Garden", {}, 1, {}},
        Row{"Read tomorrowland notes", "Read tomorrowland notes", none, {}, {}, {}, {}},
        Row{"Visit Todayville", "Visit Todayville", none, {}, {}, {}, {}},
        Row{"Plugin omnifocus sync", "Plugin omnifocus sync", none, {}, {}, {}, {}},
        Row{"Healthy lunch for urgently sick", "Healthy lunch for urgently sick", none, {}, {}, {}, {}},
        Row{"Baby monday checkup", "Baby monday checkup", none, {}, {}, {}, {}},
        Row{"Begin 3 days of rest", "Begin 3 days of rest", none, {}, {}, {}, {}},
        Row{"Hashtags: later", "Hashtags: later", none, {}, {}, {}, {}},
        Row{"Plugin project Foo", "Plugin project Foo", none, {}, {}, {}, {}},
        Row{"work-life balance", "-life balance", {"work"}, {}, {}, {}, {}}));

// Each weekday name from each weekday: always 1 to 7 days ahead, and the day
// itself means a week later.
TEST(NaturalLanguageParser, WeekdayTableFromEveryDay) {
    // Monday comes first, as in Qt, where dayOfWeek() runs from 1 for Monday to 7 for Sunday. The
    // index plus one is thus the day number checked below.
    const char* names[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    for (int start = 0; start < 7; ++start) {
        // 13 January 2025 is a Monday.
        const QDateTime now(QDate(2025, 1, 13).addDays(start), QTime(8, 0), kBerlin);
        const NaturalLanguageParser parser = parserAt(now);
        for (int target = 0; target < 7; ++target) {
            const ParsedTask parsed = parser.parseTask(QStringLiteral("Task due %1").arg(QLatin1String(names[target])));
            ASSERT_TRUE(parsed.dueDate.has_value());
            // Zero or less means the day is today or already past this week, so a week is added.
            // From Wednesday (2), monday is 0 - 2 = -2 and becomes 5, wednesday is 0 and becomes
            // 7, and sunday is 6 - 2 = 4 and stays.
            int expected = target - start;
            if (expected <= 0) expected += 7;
            EXPECT_EQ(*parsed.dueDate, now.addDays(expected)) << names[target] << " from day " << start;
            EXPECT_EQ(parsed.dueDate->date().dayOfWeek(), target + 1);
            EXPECT_EQ(parsed.name, QStringLiteral("Task"));
        }
    }
}

TEST(NaturalLanguageParser, SameWeekdayMeansNextWeek) {
    const QDateTime now = wednesdayMorning();
    const ParsedTask parsed = parserAt(now).parseTask(QStringLiteral("Standup notes by wednesday"));
    ASSERT_TRUE(parsed.dueDate.has_value());
    EXPECT_EQ(parsed.dueDate->date(), QDate(2025, 1, 22));
}

TEST(NaturalLanguageParser, MidnightBelongsToTheNewDay) {
    // The two moments are a millisecond apart but on different days. "tomorrow" from the first and
    // "today" from the second both mean 15 January, each with its own clock time.
    const QDateTime lastMoment(QDate(2025, 1, 14), QTime(23, 59, 59, 999), kBerlin);  // Tuesday
    const QDateTime midnight(QDate(2025, 1, 15), QTime(0, 0), kBerlin);               // Wednesday

    const ParsedTask beforeTomorrow = parserAt(lastMoment).parseTask(QStringLiteral("x tomorrow"));
    EXPECT_EQ(beforeTomorrow.dueDate, QDateTime(QDate(2025, 1, 15), QTime(23, 59, 59, 999), kBerlin));
    const ParsedTask beforeWednesday = parserAt(lastMoment).parseTask(QStringLiteral("x due wednesday"));
    EXPECT_EQ(beforeWednesday.dueDate->date(), QDate(2025, 1, 15));

    const ParsedTask atToday = parserAt(midnight).parseTask(QStringLiteral("x today"));
    EXPECT_EQ(atToday.dueDate, midnight);
    // A millisecond earlier the same words meant the next day, the 15th. Now it is Wednesday
    // itself, so they mean the 22nd.
    const ParsedTask atWednesday = parserAt(midnight).parseTask(QStringLiteral("x due wednesday"));
    EXPECT_EQ(atWednesday.dueDate, QDateTime(QDate(2025, 1, 22), QTime(0, 0), kBerlin));
}

TEST(NaturalLanguageParser, CrossesMonthAndYearEnds) {
    // 2024 is a leap year, so 28 February is followed by the 29th; 2025 is not. 31 December 2025
    // is a Wednesday, which puts thursday one day ahead and monday five, both in the new year.
    struct Case {
        QDate today;
        const char* text;
        QDate expected;
    } cases[] = {
        {QDate(2025, 1, 31), "x tomorrow", QDate(2025, 2, 1)},
        {QDate(2025, 2, 28), "x tomorrow", QDate(2025, 3, 1)},
        {QDate(2024, 2, 28), "x tomorrow", QDate(2024, 2, 29)},
        {QDate(2025, 4, 30), "x in 1 day", QDate(2025, 5, 1)},
        {QDate(2025, 12, 31), "x tomorrow", QDate(2026, 1, 1)},
        {QDate(2025, 12, 31), "x due thursday", QDate(2026, 1, 1)},
        {QDate(2025, 12, 31), "x start on monday", QDate(2026, 1, 5)},
        {QDate(2025, 12, 31), "x in 365 days", QDate(2026, 12, 31)},
    };
    for (const Case& c : cases) {
        const QDateTime now(c.today, QTime(18, 45), kBerlin);
        const ParsedTask parsed = parserAt(now).parseTask(QString::fromLatin1(c.text));
        // Each text sets one of the two dates: "start on monday" fills the defer date, the others
        // the due date.
        const std::optional<QDateTime> date = parsed.dueDate ? parsed.dueDate : parsed.deferDate;
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(date->toTimeZone(kBerlin).date(), c.expected) << c.text << " from " << qPrintable(c.today.toString());
        EXPECT_EQ(date->toTimeZone(kBerlin).time(), QTime(18, 45)) << c.text;
    }
}

TEST(NaturalLanguageParser, KeepsTheClockTimeAcrossDaylightSavingChanges) {
    // Berlin springs forward on 30 March 2025 and falls back on 26 October 2025.
    const QDateTime beforeSpring(QDate(2025, 3, 29), QTime(10, 0), kBerlin);
    const ParsedTask spring = parserAt(beforeSpring).parseTask(QStringLiteral("x tomorrow"));
    ASSERT_TRUE(spring.dueDate.has_value());
    EXPECT_EQ(spring.dueDate->toTimeZone(kBerlin).time(), QTime(10, 0));
    // From ten to ten is 23 hours here, as the night loses one. Adding 24 hours instead of a
    // calendar day would give 11:00.
    EXPECT_EQ(beforeSpring.secsTo(*spring.dueDate), 23 * 3600);

    const QDateTime beforeAutumn(QDate(2025, 10, 25), QTime(10, 0), kBerlin);
    const ParsedTask autumn = parserAt(beforeAutumn).parseTask(QStringLiteral("x due sunday"));
    ASSERT_TRUE(autumn.dueDate.has_value());
    EXPECT_EQ(autumn.dueDate->toTimeZone(kBerlin).time(), QTime(10, 0));
    // The 25th is a Saturday, so sunday is the next day, and the night gains an hour. Adding 24
    // hours would give 09:00.
    EXPECT_EQ(beforeAutumn.secsTo(*autumn.dueDate), 25 * 3600);
}

// A clock time the change skips on the day reached (02:30 where clocks jump
// from 02:00 to 03:00) lands as far past the change as it was into the gap,
// by every phrase that counts days, in zones whose changes are an hour, half
// an hour or a whole day, east and west of Greenwich. Compared as instants:
// a date in the zone it was made in shows its own clock time, however wrong.
TEST(NaturalLanguageParser, AClockTimeTheChangeSkipsLandsJustPastIt) {
    struct Case {
        const char* zone;
        QDate today;
        QTime time;
        const char* text;
        QDate day;
        QTime expected;
        // The offset from UTC in force at the expected time. The two parts are added, so west of
        // Greenwich both carry the minus sign. The 01:59 row still lies before the change and has
        // -3, -30.
        int offsetHours, offsetMinutes;  // after the change
    };
    // The time moves on by the size of the gap. An hour turns 02:30 into 03:30, Lord Howe's half
    // hour turns 02:15 into 02:45, and Apia's missing day turns 10:00 on the 30th into 10:00 on
    // the 31st.
    const Case cases[] = {
        {"America/St_Johns", QDate(2026, 3, 7), QTime(2, 30), "x tomorrow", QDate(2026, 3, 8), QTime(3, 30), -2, -30},
        {"America/St_Johns", QDate(2026, 3, 5), QTime(2, 30), "x in 3 days", QDate(2026, 3, 8), QTime(3, 30), -2, -30},
        {"America/St_Johns", QDate(2026, 3, 7), QTime(2, 30), "x due sunday", QDate(2026, 3, 8), QTime(3, 30), -2, -30},
        {"America/St_Johns", QDate(2026, 3, 7), QTime(2, 30), "x start on sunday", QDate(2026, 3, 8), QTime(3, 30),
         -2, -30},
        {"Pacific/Chatham", QDate(2026, 9, 26), QTime(3, 0), "x tomorrow", QDate(2026, 9, 27), QTime(4, 0), 13, 45},
        {"Pacific/Chatham", QDate(2026, 9, 24), QTime(3, 0), "x in 3 days", QDate(2026, 9, 27), QTime(4, 0), 13, 45},
        {"Europe/Berlin", QDate(2025, 3, 29), QTime(2, 30), "x tomorrow", QDate(2025, 3, 30), QTime(3, 30), 2, 0},
        {"Australia/Lord_Howe", QDate(2025, 10, 4), QTime(2, 15), "x due tomorrow", QDate(2025, 10, 5), QTime(2, 45),
         11, 0},
        // Samoa skipped 30 December 2011 whole.
        {"Pacific/Apia", QDate(2011, 12, 29), QTime(10, 0), "x tomorrow", QDate(2011, 12, 31), QTime(10, 0), 14, 0},
        // Times the change does not touch keep their clock time.
        {"America/St_Johns", QDate(2026, 3, 7), QTime(1, 59), "x tomorrow", QDate(2026, 3, 8), QTime(1, 59), -3, -30},
        {"America/St_Johns", QDate(2026, 3, 7), QTime(3, 0), "x tomorrow", QDate(2026, 3, 8), QTime(3, 0), -2, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text + " from " + qPrintable(c.time.toString()));
        const QTimeZone zone(c.zone);
        // A system without data for the zone gives an invalid QTimeZone. The test ends there and
        // does not go on to compare meaningless dates.
        ASSERT_TRUE(zone.isValid());
        // Handed over in UTC, so the parser has to convert to its zone before it counts days:
        // 02:30 on 7 March in St John's arrives as 06:00 UTC.
        const QDateTime now = QDateTime(c.today, c.time, zone).toUTC();
        const ParsedTask parsed =
            NaturalLanguageParser([now] { return now; }, QCalendar(), zone, QLocale(QLocale::English))
                .parseTask(QString::fromLatin1(c.text));
        const std::optional<QDateTime> date = parsed.dueDate ? parsed.dueDate : parsed.deferDate;
        ASSERT_TRUE(date.has_value());
        // An optional can hold a QDateTime that is itself invalid, so having a value is not
        // enough.
        ASSERT_TRUE(date->isValid());
        // In seconds, as QDateTime wants it: 13 h 45 min gives 825 * 60 = 49500, and -2 h -30 min
        // gives -150 * 60 = -9000.
        const int offset = (c.offsetHours * 60 + c.offsetMinutes) * 60;
        // As ISO texts, so a failure reads as dates.
        EXPECT_EQ(date->toUTC().toString(Qt::ISODate),
                  QDateTime(c.day, c.expected, Qt::OffsetFromUTC, offset).toUTC().toString(Qt::ISODate));
        // The way through UTC makes Qt work out the clock time afresh from the instant. The ISO
        // text ends in the offset, so that is compared as well.
        EXPECT_EQ(date->toUTC().toTimeZone(zone).toString(Qt::ISODate),
                  QDateTime(c.day, c.expected, Qt::OffsetFromUTC, offset).toString(Qt::ISODate));
    }
}

TEST(NaturalLanguageParser, UsesItsOwnTimeZoneForTheDay) {
    // 01:00 on Thursday in Berlin is still Wednesday evening in New York.
    const QDateTime instant(QDate(2025, 1, 16), QTime(1, 0), kBerlin);
    const QTimeZone newYork("America/New_York");
    const NaturalLanguageParser parser([instant] { return instant; }, QCalendar(), newYork, QLocale(QLocale::English));
    // The instant is 00:00 UTC, which in New York is 19:00 on Wednesday the 15th. Thursday is then
    // one day ahead, the 16th. Reckoned in Berlin, today would already be Thursday and the answer
    // the 23rd.
    const ParsedTask parsed = parser.parseTask(QStringLiteral("x due thursday"));
    ASSERT_TRUE(parsed.dueDate.has_value());
    EXPECT_EQ(parsed.dueDate->toTimeZone(newYork).date(), QDate(2025, 1, 16));
    EXPECT_EQ(parsed.dueDate->toTimeZone(newYork).time(), QTime(19, 0));
}

TEST(NaturalLanguageParser, MatchingDoesNotDependOnTheLocale) {
    // Turkish rules lower-case "I" to a dotless "ı". Matching by this locale would miss FRIDAY,
    // IN, REMINDERS and IMPORTANT, all of which hold that letter.
    const NaturalLanguageParser turkish = parserAt(wednesdayMorning(), QLocale(QLocale::Turkish, QLocale::Turkey));
    const ParsedTask parsed = turkish.parseTask(QStringLiteral("PAY BILL DUE FRIDAY IN REMINDERS #Ödeme IMPORTANT"));
    EXPECT_EQ(parsed.name, QStringLiteral("PAY BILL"));
    EXPECT_EQ(parsed.taskManager, TaskManagerType::reminders);
    // A tag after "#" keeps its own spelling, while a bare keyword gives the tag in lower case,
    // however it was typed.
    EXPECT_EQ(parsed.tags, (QStringList{QStringLiteral("Ödeme"), QStringLiteral("important")}));
    ASSERT_TRUE(parsed.dueDate.has_value());
    EXPECT_EQ(parsed.dueDate->date(), QDate(2025, 1, 17));
}

TEST(NaturalLanguageParser, CanonicallyEqualTagsCountOnce) {
    // The same "é", once as a single character and once as an "e" with a combining accent. The
    // strings differ unit by unit but are equal once normalised, and the spelling that came first
    // is kept.
    const QString composed = QStringLiteral("#caf\u00e9");
    const QString decomposed = QStringLiteral("#cafe\u0301");
    const ParsedTask parsed = parserAt(wednesdayMorning()).parseTask(composed + QLatin1Char(' ') + decomposed);
    EXPECT_EQ(parsed.tags, QStringList{composed.mid(1)});
}

TEST(NaturalLanguageParser, SurvivesHostileInput) {
    const NaturalLanguageParser parser = parserAt(wednesdayMorning());

    // Bytes that are not UTF-8, as they come off a clipboard.
    const QString fromBadBytes = QString::fromUtf8("Fix \xff\xfe\xc3 pump tomorrow");
    const ParsedTask bad = parser.parseTask(fromBadBytes);
    // Only the two ends are compared. QString::fromUtf8 puts replacement characters in place of
    // the bad bytes, and the test does not depend on how many.
    EXPECT_TRUE(bad.name.startsWith(QStringLiteral("Fix ")));
    EXPECT_TRUE(bad.name.endsWith(QStringLiteral(" pump")));
    EXPECT_TRUE(bad.dueDate.has_value());

    // Unpaired surrogates do not stop the phrases from being found.
    QString lone = QStringLiteral("Fix ");
    lone.append(QChar(0xD800));
    lone.append(QStringLiteral(" pump tomorrow #work"));
    const ParsedTask surrogate = parser.parseTask(lone);
    // The lone half of a pair comes back as the replacement character, so the name is not
    // identical to the input even where no phrase was removed.
    EXPECT_EQ(surrogate.name, QStringLiteral("Fix \uFFFD pump"));
    EXPECT_EQ(surrogate.tags, QStringList{QStringLiteral("work")});
    EXPECT_TRUE(surrogate.dueDate.has_value());

    // Emoji are not word characters; right-to-left words are.
    const ParsedTask emoji = parser.parseTask(QStringLiteral("🎉 Party tomorrow #🎉 #fun"));
    // A "#" needs a word character after it to start a tag, so "#🎉" stays in the name as ordinary
    // text.
    EXPECT_EQ(emoji.name, QStringLiteral("🎉 Party #🎉"));
    EXPECT_EQ(emoji.tags, QStringList{QStringLiteral("fun")});
    const ParsedTask rtl = parser.parseTask(QStringLiteral("اتصل بأحمد tomorrow #عمل [مشروع]"));
    EXPECT_EQ(rtl.name, QStringLiteral("اتصل بأحمد"));
    EXPECT_EQ(rtl.tags, QStringList{QStringLiteral("عمل")});
    EXPECT_EQ(rtl.project, QStringLiteral("مشروع"));
    EXPECT_TRUE(rtl.dueDate.has_value());
}

TEST(NaturalLanguageParser, HandlesAHundredKilobytes) {
    const NaturalLanguageParser parser = parserAt(wednesdayMorning());
    QString big;
    while (big.size() < 100 * 1024) big += QStringLiteral("Write chapter #draft for project Book work in 2 days ");
    const ParsedTask parsed = parser.parseTask(big);
    // The line is repeated about 1,900 times, yet each tag is listed once and the first project is
    // the one kept. Its name ends before "work", which is a tag keyword of its own.
    EXPECT_EQ(parsed.tags, (QStringList{QStringLiteral("draft"), QStringLiteral("work")}));
    EXPECT_EQ(parsed.project, QStringLiteral("Book"));
    EXPECT_TRUE(parsed.dueDate.has_value());
    EXPECT_FALSE(parsed.name.isEmpty());

    QString tags;
    while (tags.size() < 100 * 1024) tags += QStringLiteral("#t ");
    // More than 34,000 copies of one tag fold into a single entry, and nothing is left for the
    // name.
    const ParsedTask manyTags = parser.parseTask(tags);
    EXPECT_EQ(manyTags.tags, QStringList{QStringLiteral("t")});
    EXPECT_EQ(manyTags.name, QString());

    // One unbroken word with no phrase in it must come back at full length. No time is measured
    // here; the test asks only that the parser finishes with the right result.
    const ParsedTask oneWord = parser.parseTask(QString(100 * 1024, QLatin1Char('a')));
    EXPECT_EQ(oneWord.name.size(), 100 * 1024);
}

TEST(NaturalLanguageParser, IsPureAndSafeAcrossThreads) {
    const NaturalLanguageParser parser = parserAt(wednesdayMorning());
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        // The number goes into the name, tag and project of each line, so a result mixed up
        // between threads would differ from the serial one.
        lines << QStringLiteral("Task %1 due friday #t%1 [P%1] in reminders start on monday").arg(i);
    }
    const QList<ParsedTask> serial = [&] {
        QList<ParsedTask> out;
        for (const QString& line : lines) out << parser.parseTask(line);
        return out;
    }();
    // The lambda may refer to the local parser because blockingMapped returns only when all lines
    // are done. It also keeps the results in the order of the input, so the two lists can be
    // compared entry by entry.
    const QList<ParsedTask> parallel =
        QtConcurrent::blockingMapped(lines, [&parser](const QString& line) { return parser.parseTask(line); });
    EXPECT_EQ(serial, parallel);
    // Parsing the first line again after all the others shows that no call leaves anything behind
    // for the next.
    EXPECT_EQ(parser.parseTask(lines.first()), serial.first());
    EXPECT_EQ(serial[7].name, QStringLiteral("Task 7"));
    EXPECT_EQ(serial[7].project, QStringLiteral("P7"));
}

TEST(NaturalLanguageParser, DefaultParserReadsTheSharedClock) {
    FakeClock clock(QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC));
    clock.install();
    // Made without arguments, so it takes the installed clock and the zone of the machine. The
    // expected dates below are worked out in that zone too, whichever it is.
    const NaturalLanguageParser parser;
    EXPECT_EQ(parser.timeZone(), QTimeZone::systemTimeZone());
    EXPECT_EQ(parser.parseTask(QStringLiteral("Ping today")).dueDate, clock.now());
    // One hour, in milliseconds. The parser was made before this step, so the next check passes
    // only if it asks the clock at each parse and does not keep the time of its construction.
    clock.advance(3600 * 1000);
    EXPECT_EQ(parser.parseTask(QStringLiteral("Ping tomorrow")).dueDate,
              clock.now().toTimeZone(QTimeZone::systemTimeZone()).addDays(1));
}

}  // namespace
