/*
 * Checks how pasted plain text is turned into tasks and then into work items. The tables run
 * one-line texts through parseTaskList and compare the text, the checked state, the hashtags and
 * the written line that come out. The tests after them call parseTaskLine for a single trimmed
 * line, and readTaskList where the counts of task lines, blank lines and dropped lines matter. One
 * test builds a work item from a parsed line under a fixed clock, and the last feeds in huge and
 * malformed text.
 */
#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/PlainTextTaskParser.h"
#include "support/MessageCapture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// One input line and the task expected from it, with all strings in UTF-8. A line with a proper
// box comes back in originalLine as it was, less the outer white space; other lines come back
// rewritten behind an empty box, so "-Task" gives "- [ ] Task".
struct LineRow {
    const char* line;
    const char* text;
    bool completed;
    QStringList hashtags;
    const char* originalLine;
};

// GoogleTest finds this by argument-dependent lookup and names a failing row by its input line;
// without it the struct would be printed as raw bytes.
void PrintTo(const LineRow& row, std::ostream* os) { *os << '"' << row.line << '"'; }

class LineTable : public ::testing::TestWithParam<LineRow> {};

// Each row is a whole pasted text of one line, so the trimming of the list
// reader is part of what is checked.
TEST_P(LineTable, ReadsTheLine) {
    const LineRow& row = GetParam();
    const QList<ParsedPlainTextTask> tasks = PlainTextTaskParser().parseTaskList(QString::fromUtf8(row.line));
    // Has to be an ASSERT, since the checks below index the first task and an empty list would be
    // read out of range.
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].text, QString::fromUtf8(row.text));
    EXPECT_EQ(tasks[0].isCompleted, row.completed);
    EXPECT_EQ(tasks[0].hashtags, row.hashtags);
    EXPECT_EQ(tasks[0].originalLine, QString::fromUtf8(row.originalLine));
}

// The expected hashtags of a line in which no tag is found.
const QStringList none;

// Both x and X check a task, and the spaces around the box are optional. Only the first box is
// read, so a second one stays in the text, as does a bracketed word such as [Work]. Tags keep
// their case and order, and taking one out of the middle leaves a single space: "[Work] #home due"
// becomes "[Work] due".
INSTANTIATE_TEST_SUITE_P(
    Checkboxes, LineTable,
    ::testing::Values(LineRow{"- [ ] Buy milk", "Buy milk", false, none, "- [ ] Buy milk"},
                      LineRow{"- [x] Done", "Done", true, none, "- [x] Done"},
                      LineRow{"- [X] Call dentist #health #Health", "Call dentist", true, {"health", "Health"},
                              "- [X] Call dentist #health #Health"},
                      LineRow{"-[x]Pay rent", "Pay rent", true, none, "-[x]Pay rent"},
                      LineRow{"-    [ ]   Spaced", "Spaced", false, none, "-    [ ]   Spaced"},
                      LineRow{"- [ ]", "", false, none, "- [ ]"},
                      LineRow{"- [x] #only", "", true, {"only"}, "- [x] #only"},
                      LineRow{"- [ ] Call Bob [Work] #home due 1/2/25", "Call Bob [Work] due 1/2/25", false, {"home"},
                              "- [ ] Call Bob [Work] #home due 1/2/25"},
                      LineRow{"- [ ] [x] looks checked", "[x] looks checked", false, none,
                              "- [ ] [x] looks checked"}));

// A box must hold exactly one space, x or X. With anything else the dash counts as a plain bullet
// and the brackets stay in the text, so "- [xx] Task" is an open task named "[xx] Task". Star,
// plus and number markers are not bullets here and stay in the text too. The rewritten line puts a
// valid box in front, which keeps the odd brackets as text when it is read again.
INSTANTIATE_TEST_SUITE_P(
    BulletsAndMalformedBoxes, LineTable,
    ::testing::Values(LineRow{"- Review report #work", "Review report", false, {"work"}, "- [ ] Review report #work"},
                      LineRow{"-Task", "Task", false, none, "- [ ] Task"},
                      LineRow{"- x", "x", false, none, "- [ ] x"},
                      LineRow{"-", "", false, none, "- [ ] "},
                      LineRow{"- [-] Task", "[-] Task", false, none, "- [ ] [-] Task"},
                      LineRow{"- [] Task", "[] Task", false, none, "- [ ] [] Task"},
                      LineRow{"- [xx] Task", "[xx] Task", false, none, "- [ ] [xx] Task"},
                      LineRow{"- [ x] Task", "[ x] Task", false, none, "- [ ] [ x] Task"},
                      LineRow{"- [y] Task", "[y] Task", false, none, "- [ ] [y] Task"},
                      LineRow{"- [x Task", "[x Task", false, none, "- [ ] [x Task"},
                      LineRow{"* Task", "* Task", false, none, "- [ ] * Task"},
                      LineRow{"+ [x] Task", "+ [x] Task", false, none, "- [ ] + [x] Task"},
                      LineRow{"1. Task", "1. Task", false, none, "- [ ] 1. Task"},
                      LineRow{"Task", "Task", false, none, "- [ ] Task"}));

// Outer white space is trimmed before the line is read, so nesting depth leaves no trace in the
// result. Tabs inside a line with a box survive in originalLine but not in the text.
INSTANTIATE_TEST_SUITE_P(
    TabsAndNesting, LineTable,
    ::testing::Values(LineRow{"\t- [x]\tTabbed #t", "Tabbed", true, {"t"}, "- [x]\tTabbed #t"},
                      LineRow{"-\t[ ]\tTab box", "Tab box", false, none, "-\t[ ]\tTab box"},
                      LineRow{"-\tTabbed bullet", "Tabbed bullet", false, none, "- [ ] Tabbed bullet"},
                      LineRow{"   - [ ] Indented", "Indented", false, none, "- [ ] Indented"},
                      LineRow{"    - [x] Grandchild #deep", "Grandchild", true, {"deep"}, "- [x] Grandchild #deep"},
                      LineRow{"\t\t- Nested bullet", "Nested bullet", false, none, "- [ ] Nested bullet"}));

// A space is what trimming takes away: U+180E (a space in old Unicode only)
// stays part of the text however the line is written, so each written line
// reads back as the same task; a no-break space is white space in both.
INSTANTIATE_TEST_SUITE_P(
    SpacesAsTrimmingSeesThem, LineTable,
    ::testing::Values(LineRow{"\xe1\xa0\x8eTask", "\xe1\xa0\x8eTask", false, none, "- [ ] \xe1\xa0\x8eTask"},
                      LineRow{"- [ ] \xe1\xa0\x8eTask", "\xe1\xa0\x8eTask", false, none, "- [ ] \xe1\xa0\x8eTask"},
                      LineRow{"- \xe1\xa0\x8eTask", "\xe1\xa0\x8eTask", false, none, "- [ ] \xe1\xa0\x8eTask"},
                      LineRow{"-\xc2\xa0[x]\xc2\xa0Task", "Task", true, none, "-\xc2\xa0[x]\xc2\xa0Task"},
                      LineRow{"-\xc2\xa0Task", "Task", false, none, "- [ ] Task"}));

// A tag may begin inside a word and ends at the first character that cannot belong to it:
// "#tag-name" gives "tag", and as the space before the hash goes with it, "Plan-name" is left. A
// hash with no tag character after it stays in the text, which is why "##double" leaves one hash
// behind. Letters outside ASCII and underscores belong to tags. The literals are split before
// "ber" because a hex escape takes in every hex digit that follows, and b and e are hex digits.
INSTANTIATE_TEST_SUITE_P(
    Hashtags, LineTable,
    ::testing::Values(
        LineRow{"#urgent", "", false, {"urgent"}, "- [ ] #urgent"},
        LineRow{"Fix issue#42 today", "Fix issue today", false, {"42"}, "- [ ] Fix issue#42 today"},
        LineRow{"Plan #tag-name", "Plan-name", false, {"tag"}, "- [ ] Plan #tag-name"},
        LineRow{"Bring # 2 pencils", "Bring # 2 pencils", false, none, "- [ ] Bring # 2 pencils"},
        LineRow{"- [ ] Kaffee #\xc3\xbc" "ber #\xe6\x97\xa5\xe6\x9c\xac", "Kaffee", false,
                {"\xc3\xbc" "ber", "\xe6\x97\xa5\xe6\x9c\xac"}, "- [ ] Kaffee #\xc3\xbc" "ber #\xe6\x97\xa5\xe6\x9c\xac"},
        LineRow{"- [ ] Read #\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80 news", "Read news",
                false, {"\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80"},
                "- [ ] Read #\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80 news"},
        LineRow{"- [ ] Snake #a_b and ##double", "Snake and #", false, {"a_b", "double"},
                "- [ ] Snake #a_b and ##double"},
        LineRow{"- [ ] Twice #a #a #A", "Twice", false, {"a", "a", "A"}, "- [ ] Twice #a #a #A"},
        LineRow{"- [ ] \xd8\xa7\xd8\xaa\xd8\xb5\xd9\x84 #\xd8\xb9\xd9\x85\xd9\x84", "\xd8\xa7\xd8\xaa\xd8\xb5\xd9\x84",
                false, {"\xd8\xb9\xd9\x85\xd9\x84"}, "- [ ] \xd8\xa7\xd8\xaa\xd8\xb5\xd9\x84 #\xd8\xb9\xd9\x85\xd9\x84"},
        LineRow{"- [ ] Party \xf0\x9f\x8e\x89 #\xf0\x9f\x8e\x89", "Party \xf0\x9f\x8e\x89 #\xf0\x9f\x8e\x89", false, none,
                "- [ ] Party \xf0\x9f\x8e\x89 #\xf0\x9f\x8e\x89"}));

// parseTaskLine neither trims nor accepts a line without a leading dash; it returns no value for
// these. The list reader covers both cases itself: the tables above show it turning the same "*
// Task" into a task.
TEST(PlainTextTaskParser, LineReaderLeavesUntrimmedAndOtherLinesAlone) {
    const PlainTextTaskParser parser;
    EXPECT_FALSE(parser.parseTaskLine(QStringLiteral("  - [ ] Indented")).has_value());
    EXPECT_FALSE(parser.parseTaskLine(QStringLiteral("* Task")).has_value());
    EXPECT_FALSE(parser.parseTaskLine(QString()).has_value());
    EXPECT_EQ(parser.parseTaskLine(QStringLiteral("-Task"))->originalLine, QStringLiteral("- [ ] Task"));
}

// Builds numbered lines starting at 1. The separator goes only between them, so a test that wants
// a trailing break has to add it.
QString lines(int count, const QString& separator, const QString& pattern = QStringLiteral("- [ ] Task %1")) {
    QStringList out;
    for (int i = 1; i <= count; ++i) out << pattern.arg(i);
    return out.join(separator);
}

TEST(PlainTextTaskParser, EmptyAndBlankTextsGiveNoTasks) {
    const PlainTextTaskParser parser;
    EXPECT_TRUE(parser.parseTaskList(QString()).isEmpty());
    // Four breaks (LF, LF, CR LF, LS) cut this into five pieces, each empty or only white space,
    // hence the blank count of five below.
    const ParsedPlainTextTaskList blank = parser.readTaskList(QStringLiteral("\n  \n\t\r\n \u2028"));
    EXPECT_TRUE(blank.tasks.isEmpty());
    EXPECT_EQ(blank.taskLineCount, 0);
    EXPECT_EQ(blank.blankLineCount, 5);
    EXPECT_FALSE(blank.isLimited());
}

TEST(PlainTextTaskParser, EveryLineBreakCountsOnceAndCrLfIsOneBreak) {
    const PlainTextTaskParser parser;
    struct Case {
        QString separator;
        const char* what;
    } cases[] = {{QStringLiteral("\n"), "LF"},           {QStringLiteral("\r\n"), "CR LF"},
                 {QStringLiteral("\r"), "CR"},           {QStringLiteral("\u2028"), "LS"},
                 {QStringLiteral("\u2029"), "PS"},       {QStringLiteral("\u0085"), "NEL"},
                 {QStringLiteral("\x0B"), "VT"},         {QStringLiteral("\x0C"), "FF"}};
    // Each text has 25 breaks and so 26 lines, the last one empty. If CR LF were taken as two
    // breaks, 25 more blank lines would show up in the count. The 25 tasks also sit exactly on the
    // limit, which must not yet count as limited.
    for (const Case& c : cases) {
        const ParsedPlainTextTaskList list = parser.readTaskList(lines(25, c.separator) + c.separator);
        EXPECT_EQ(list.tasks.size(), 25) << c.what;
        EXPECT_EQ(list.blankLineCount, 1) << c.what << ": only the empty line after the last break";
        EXPECT_FALSE(list.isLimited()) << c.what;
        EXPECT_EQ(list.tasks.last().text, QStringLiteral("Task 25")) << c.what;
    }
    // LF followed by CR is two breaks, with an empty line between them.
    const ParsedPlainTextTaskList lfcr = parser.readTaskList(QStringLiteral("- a\n\r- b"));
    // The pieces are "- a", an empty line and "- b".
    EXPECT_EQ(lfcr.tasks.size(), 2);
    EXPECT_EQ(lfcr.blankLineCount, 1);
}

TEST(PlainTextTaskParser, LimitCountsTaskLinesNotBlankOnes) {
    // The thirty-task texts further down go over the limit and log this warning.
    MessageCapture::expectInTest(QStringLiteral("Task import limited: Processing"));
    const PlainTextTaskParser parser;

    // Twenty tasks, each followed by a blank line: all twenty are read.
    const ParsedPlainTextTaskList spaced = parser.readTaskList(lines(20, QStringLiteral("\n\n")));
    // The text has 39 lines, well over 25, so a limit that counted blank lines would lose tasks
    // here.
    EXPECT_EQ(spaced.tasks.size(), 20);
    EXPECT_FALSE(spaced.isLimited());
    EXPECT_EQ(spaced.blankLineCount, 19);

    // 25 tasks and a trailing blank line: nothing left out.
    const ParsedPlainTextTaskList exact = parser.readTaskList(lines(25, QStringLiteral("\n")) + QStringLiteral("\n"));
    EXPECT_EQ(exact.tasks.size(), 25);
    EXPECT_FALSE(exact.isLimited());

    // Thirty tasks: the first 25 are read and the caller learns of the other five.
    const ParsedPlainTextTaskList over = parser.readTaskList(lines(30, QStringLiteral("\r\n")));
    EXPECT_EQ(over.tasks.size(), 25);
    // Counting goes on after the limit is reached: the total covers all task lines, read or not,
    // and 30 less the 25 read gives the five dropped.
    EXPECT_EQ(over.taskLineCount, 30);
    EXPECT_EQ(over.droppedTaskLineCount, 5);
    EXPECT_TRUE(over.isLimited());
    EXPECT_EQ(over.tasks.first().text, QStringLiteral("Task 1"));
    EXPECT_EQ(over.tasks.last().text, QStringLiteral("Task 25"));
    // parseTaskList stops at the same limit. The break style differs between the two texts on
    // purpose, as it must leave no mark on the tasks.
    EXPECT_EQ(parser.parseTaskList(lines(30, QStringLiteral("\n"))), over.tasks);
}

// The pattern ends in a break of its own, so the first text holds 30 tasks and 30 blank lines; the
// message must say 30, not 60. The second text is exactly at the limit and must log nothing, which
// leaves one warning in all.
TEST(PlainTextTaskParser, WarnsWhenTasksAreLeftOut) {
    MessageCapture::expectInTest(QStringLiteral("Task import limited: Processing"));
    MessageCapture log;
    PlainTextTaskParser().readTaskList(lines(30, QStringLiteral("\n"), QStringLiteral("Task %1\n")));
    PlainTextTaskParser().readTaskList(lines(25, QStringLiteral("\n")));
    const QStringList warnings = log.lines().filter(QStringLiteral("Task import limited"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("Task import limited: Processing 25 out of 30 lines")));
}

TEST(PlainTextTaskParser, CreatesAPlainTextTaskModel) {
    const QDateTime fixed(QDate(2025, 1, 15), QTime(9, 0), Qt::UTC);
    // The creation date is taken from this clock, so it can be compared exactly below.
    WorkItem::setClockForTesting([fixed] { return fixed; });
    const PlainTextTaskParser parser;
    const ParsedPlainTextTask parsed = *parser.parseTaskLine(QStringLiteral("- [X] Call dentist #health"));
    const std::shared_ptr<PlainTextWorkItem> item = parser.createWorkItem(parsed);
    // The clock is set through a static call and would outlast this test, so the override is
    // dropped before the first check that could fail.
    WorkItem::setClockForTesting({});

    // The prefix is followed by uppercase hex digits in groups of 8, 4, 4, 4 and 12, without
    // braces. The anchors rule out anything around them.
    static const QRegularExpression idPattern(
        QStringLiteral("^plaintext-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(idPattern.match(item->id()).hasMatch()) << qPrintable(item->id());
    EXPECT_EQ(item->name(), QStringLiteral("Call dentist"));
    EXPECT_TRUE(item->isComplete());
    // A checked box says that the task is done but not when, so no date is made up.
    EXPECT_FALSE(item->completionDate().has_value());
    EXPECT_EQ(item->creationDate(), fixed);
    EXPECT_EQ(item->hashtags(), QStringList{QStringLiteral("health")});
    EXPECT_EQ(item->originalText(), QStringLiteral("- [X] Call dentist #health"));
    EXPECT_FALSE(item->isFlagged());
    EXPECT_FALSE(item->isBlocked());
    EXPECT_FALSE(item->dueDate().has_value());
    EXPECT_EQ(item->project(), nullptr);
    EXPECT_EQ(item->tag(), nullptr);
    // The id is new for each call and not derived from the text: the same parsed line gives two
    // different items.
    EXPECT_NE(parser.createWorkItem(parsed)->id(), item->id());
}

TEST(PlainTextTaskParser, SurvivesHostileInput) {
    MessageCapture::expectInTest(QStringLiteral("Task import limited: Processing"));
    const PlainTextTaskParser parser;

    // Ten megabytes of task lines: 25 read, the rest counted.
    QString big;
    // The loop adds 19 characters at a time and so overshoots by 18 at most; the spare 64 keep the
    // string from being reallocated.
    big.reserve(10 * 1024 * 1024 + 64);
    while (big.size() < 10 * 1024 * 1024) big += QStringLiteral("- [x] Task #tag\r\n\r\n");
    const ParsedPlainTextTaskList many = parser.readTaskList(big);
    EXPECT_EQ(many.tasks.size(), 25);
    EXPECT_EQ(many.blankLineCount, many.taskLineCount + 1);  // one after each task, one at the end
    EXPECT_EQ(many.droppedTaskLineCount, many.taskLineCount - 25);
    EXPECT_TRUE(many.tasks.last().isCompleted);

    // One ten-megabyte line with a box.
    QString longLine = QStringLiteral("- [x] ") + QString(10 * 1024 * 1024, QLatin1Char('a')) + QStringLiteral(" #end");
    const ParsedPlainTextTaskList one = parser.readTaskList(longLine);
    ASSERT_EQ(one.tasks.size(), 1);
    EXPECT_TRUE(one.tasks[0].isCompleted);
    // The tag and the space before it are gone, which leaves just the run of letters.
    EXPECT_EQ(one.tasks[0].text.size(), 10 * 1024 * 1024);
    EXPECT_EQ(one.tasks[0].hashtags, QStringList{QStringLiteral("end")});

    // A megabyte of hashtags on one line.
    QString tags = QStringLiteral("- [ ] ");
    while (tags.size() < 1024 * 1024) tags += QStringLiteral("#a ");
    const ParsedPlainTextTaskList tagged = parser.readTaskList(tags);
    ASSERT_EQ(tagged.tasks.size(), 1);
    EXPECT_EQ(tagged.tasks[0].text, QString());
    // The loop adds about 349,500 tags of three characters each, repeats included, so the bound
    // leaves some room.
    EXPECT_GT(tagged.tasks[0].hashtags.size(), 300000);

    // Bytes that are not UTF-8, as a clipboard may hand them over.
    const QString badBytes = QString::fromUtf8("- [x] caf\xff\xfe #t\xc3\n\xc0\xaf\n- [ ] fine");
    const ParsedPlainTextTaskList bad = parser.readTaskList(badBytes);
    // The stray bytes on the second line do not make it blank, and the cut-off sequence before the
    // first line break does not swallow that break.
    ASSERT_EQ(bad.tasks.size(), 3);
    EXPECT_TRUE(bad.tasks[0].isCompleted);
    EXPECT_EQ(bad.tasks[2].text, QStringLiteral("fine"));

    // NUL characters are kept as text; they break nothing and count as a task.
    const QString withNul = QStringLiteral("- [ ] a") + QChar(0) + QStringLiteral("b #x") + QChar(0) +
                            QStringLiteral("y\n") + QString(3, QChar(0));
    const ParsedPlainTextTaskList nul = parser.readTaskList(withNul);
    ASSERT_EQ(nul.tasks.size(), 2);
    // The NUL ends the tag, so the "y" after it is not part of it.
    EXPECT_EQ(nul.tasks[0].hashtags, QStringList{QStringLiteral("x")});
    // Trimming does not take NUL for white space, so this line is not blank.
    EXPECT_EQ(nul.tasks[1].text, QString(3, QChar(0)));

    // Unpaired surrogates become U+FFFD, so the box and hashtags are still read.
    QString lone = QStringLiteral("- [x] broken ");
    // This is a low surrogate with no high one before it.
    lone.append(QChar(0xDC00));
    lone.append(QStringLiteral(" #tag"));
    const ParsedPlainTextTaskList repaired = parser.readTaskList(lone);
    ASSERT_EQ(repaired.tasks.size(), 1);
    EXPECT_TRUE(repaired.tasks[0].isCompleted);
    EXPECT_EQ(repaired.tasks[0].text, QStringLiteral("broken \uFFFD"));
    EXPECT_EQ(repaired.tasks[0].hashtags, QStringList{QStringLiteral("tag")});
}

}  // namespace
