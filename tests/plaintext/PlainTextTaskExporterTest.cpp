/*
 * Pins the exact text that tasks are exported to, and checks that this text reads back as the same
 * tasks. Tasks come either from the parser, which lets them keep the line they were pasted from,
 * or from small builder functions, whose tasks have no such line unless a test passes one. Single
 * tasks go through formatTask and lists through exportTasks, either flat or grouped under headings
 * by task id. The last test closes the circle: random tasks are exported, parsed, compared and
 * exported again. One shared exporter with a fixed locale and time zone keeps the expected dates
 * the same on every machine.
 */
#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/ExportScope.h"
#include "core/plaintext/PlainTextTaskExporter.h"
#include "core/plaintext/PlainTextTaskParser.h"

#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A fixed instant that only fills constructor arguments; no expected text contains it.
const QDateTime kCreated(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);

// Without originalText there is no kept line, so the exporter has to build one from name, state
// and hashtags. The default id is shared by all tasks that don't pass their own, which is fine
// until tasks are grouped: groups find tasks by id, so the fixture passes distinct ones.
std::shared_ptr<PlainTextWorkItem> plainTask(const QString& name, bool complete, const QStringList& hashtags = {},
                                             const OptionalText& originalText = std::nullopt,
                                             const QString& id = QStringLiteral("plaintext-1")) {
    return std::make_shared<PlainTextWorkItem>(id, name, std::nullopt, std::nullopt, std::nullopt, kCreated,
                                               std::nullopt, false, nullptr, nullptr, complete, false, std::nullopt,
                                               std::nullopt, std::nullopt, hashtags, originalText);
}

std::shared_ptr<BaseWorkItem> baseTask(const QString& id, const QString& name, bool complete,
                                       const ProjectPtr& project = nullptr, const TagPtr& tag = nullptr,
                                       const OptionalDate& due = std::nullopt) {
    // Each of these tasks carries the hashtag "never", which no expected text contains. If the
    // exporter began to write hashtags for this type, the comparisons would fail.
    return std::make_shared<BaseWorkItem>(id, name, std::nullopt, due, std::nullopt, kCreated, std::nullopt, false,
                                          project, tag, complete, false, std::nullopt, std::nullopt, std::nullopt,
                                          QStringList{QStringLiteral("never")}, std::nullopt);
}

// An imported task, as the import sheet makes it from one pasted line.
std::shared_ptr<PlainTextWorkItem> imported(const QString& line) {
    const PlainTextTaskParser parser;
    // The line must yield at least one task, because first() on an empty list is undefined.
    // Further tasks would be ignored.
    return parser.createWorkItem(parser.parseTaskList(line).first());
}

// The locale decides how a due date is written, the time zone on which day it falls.
const PlainTextTaskExporter usEnglish(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("Europe/Berlin"));

TEST(PlainTextTaskExporter, KeptLineOnlyRewritesItsBox) {
    // Only the mark inside the box may change: "-[X]Pay rent" reopened becomes "-[ ]Pay rent",
    // still without blanks around the box. "* Task" has no box, so one is put before the whole
    // text, bullet included. The leading tab goes, but inner double blanks stay. The last literal
    // is split because a hex escape takes in all hex digits that follow, and would swallow the
    // "be" of "ber".
    struct Case {
        const char* pasted;
        bool completeAfter;
        const char* expected;
    } cases[] = {
        {"- [ ] Buy milk #errand", true, "- [x] Buy milk #errand"},
        {"-[X]Pay rent", false, "-[ ]Pay rent"},
        {"* Task", true, "- [x] * Task"},
        {"- [x] Done already", true, "- [x] Done already"},
        {"\t-  [ ]  Spaced  #a #b", true, "-  [x]  Spaced  #a #b"},
        {"- [ ] Call Bob [Work] #home due 1/2/25", false, "- [ ] Call Bob [Work] #home due 1/2/25"},
        {"- [ ] Kaffee #\xc3\xbc" "ber", true, "- [x] Kaffee #\xc3\xbc" "ber"},
    };
    for (const Case& c : cases) {
        const auto task = imported(QString::fromUtf8(c.pasted));
        task->setIsComplete(c.completeAfter);
        // A failed row doesn't stop the loop, so the pasted line is added to the message to tell
        // the rows apart.
        EXPECT_EQ(usEnglish.formatTask(*task), QString::fromUtf8(c.expected)) << c.pasted;
    }
}

TEST(PlainTextTaskExporter, RenamedOrRetaggedTaskWritesWhatItIsNow) {
    const auto renamed = imported(QStringLiteral("- [ ] Buy milk #errand"));
    renamed->setName(QStringLiteral("Buy oat milk"));
    EXPECT_EQ(usEnglish.formatTask(*renamed), QStringLiteral("- [ ] Buy oat milk #errand"));
    // Changing the state after a rename must not bring back the old line with "Buy milk".
    renamed->setIsComplete(true);
    EXPECT_EQ(usEnglish.formatTask(*renamed), QStringLiteral("- [x] Buy oat milk #errand"));

    // Pasted without blanks around the box on purpose: the expected "- [x] Pay rent" has them,
    // which shows that the line was built anew and not patched.
    const auto retagged = imported(QStringLiteral("-[x]Pay rent #home"));
    retagged->setHashtags({QStringLiteral("money")});
    EXPECT_EQ(usEnglish.formatTask(*retagged), QStringLiteral("- [x] Pay rent #money"));

    // An empty kept line, or one without a box, stands for nothing: built line.
    EXPECT_EQ(usEnglish.formatTask(*plainTask(QStringLiteral("Named"), false, {}, QString())),
              QStringLiteral("- [ ] Named"));
    EXPECT_EQ(usEnglish.formatTask(*plainTask(QStringLiteral("Task"), true, {}, QStringLiteral("Task"))),
              QStringLiteral("- [x] Task"));
    // A dash alone is not a box. Were the kept text used, its dash would show up in the result.
    EXPECT_EQ(usEnglish.formatTask(*plainTask(QStringLiteral("Task"), true, {}, QStringLiteral("-Task"))),
              QStringLiteral("- [x] Task"));
}

TEST(PlainTextTaskExporter, BuiltLines) {
    const auto work = std::make_shared<Project>(QStringLiteral("p1"), QStringLiteral("Work"), std::nullopt);
    // A project with an empty name must leave no "[]" behind.
    const auto emptyProject = std::make_shared<Project>(QStringLiteral("p2"), QString(), std::nullopt);
    const auto home = std::make_shared<Tag>(QStringLiteral("t1"), QStringLiteral("home"));
    // Noon in Berlin is 11:00 UTC, the same day in both zones, so this date tests only the format.
    // The zone is tested by the task due at 23:30 UTC, which is 00:30 on January 16 in Berlin.
    const QDateTime due(QDate(2025, 1, 15), QTime(12, 0), QTimeZone("Europe/Berlin"));

    EXPECT_EQ(usEnglish.formatTask(*baseTask(QStringLiteral("task-1"), QStringLiteral("Call Bob"), false, work, home, due)),
              QStringLiteral("- [ ] Call Bob [Work] #home due 1/15/25"));
    EXPECT_EQ(usEnglish.formatTask(*baseTask(QStringLiteral("task-2"), QStringLiteral("Call Bob"), true, emptyProject)),
              QStringLiteral("- [x] Call Bob"));
    // Late evening UTC is already the next day in Berlin.
    EXPECT_EQ(usEnglish.formatTask(*baseTask(QStringLiteral("task-3"), QStringLiteral("Late"), false, nullptr, nullptr,
                                             QDateTime(QDate(2025, 1, 15), QTime(23, 30), Qt::UTC))),
              QStringLiteral("- [ ] Late due 1/16/25"));
    // The date follows the locale, but the word "due" is not translated.
    const PlainTextTaskExporter german(QLocale(QLocale::German, QLocale::Germany), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(german.formatTask(*baseTask(QStringLiteral("task-4"), QStringLiteral("Frist"), false, nullptr, nullptr, due)),
              QStringLiteral("- [ ] Frist due 15.01.25"));

    // The name already contains "#travel", so only "#summer" is appended.
    EXPECT_EQ(usEnglish.formatTask(*plainTask(QStringLiteral("Plan trip #travel"), false,
                                              {QStringLiteral("travel"), QStringLiteral("summer")})),
              QStringLiteral("- [ ] Plan trip #travel #summer"));
    // The trailing blank of the name must not add to the separator and give two blanks before
    // "#x".
    EXPECT_EQ(usEnglish.formatTask(*plainTask(QStringLiteral("Trip "), true, {QStringLiteral("x")})),
              QStringLiteral("- [x] Trip #x"));
    // Hashtags are checked against the name and the tag, not against each other, so a repeated one
    // is written twice. The round trip below relies on this, as it draws tags with repetition.
    EXPECT_EQ(usEnglish.formatTask(*plainTask(QStringLiteral("Twice"), false, {QStringLiteral("a"), QStringLiteral("a")})),
              QStringLiteral("- [ ] Twice #a #a"));

    // The tag segment already carries the word; the hashtag is not repeated.
    const auto tagged = plainTask(QStringLiteral("Clean"), false, {QStringLiteral("home"), QStringLiteral("chores")});
    tagged->setTag(home);
    EXPECT_EQ(usEnglish.formatTask(*tagged), QStringLiteral("- [ ] Clean #home #chores"));

    // Other sources' hashtags are never written.
    const auto omni = std::make_shared<OmniFocusTask>(QStringLiteral("abc"), QStringLiteral("Omni"), std::nullopt,
                                                      std::nullopt, std::nullopt, kCreated, kCreated, false, work,
                                                      nullptr, false, false, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(usEnglish.formatTask(*omni), QStringLiteral("- [ ] Omni [Work]"));
    EXPECT_EQ(usEnglish.formatTask(*baseTask(QStringLiteral("task-5"), QStringLiteral("Base"), false)),
              QStringLiteral("- [ ] Base"));
}

TEST(PlainTextTaskExporter, ListsJoinWithOneLineFeed) {
    // QString compares null and empty strings as equal, so this accepts either.
    EXPECT_EQ(usEnglish.exportTasks(QList<WorkItemPtr>{}), QString());
    // The null entry is skipped and leaves no blank line between its neighbours.
    const QList<WorkItemPtr> two = {plainTask(QStringLiteral("One"), false), nullptr,
                                    plainTask(QStringLiteral("Two"), true)};
    EXPECT_EQ(usEnglish.exportTasks(two), QStringLiteral("- [ ] One\n- [x] Two"));
}

// Four tasks: open and completed, with and without tags; D stands in no column.
class ExportLayouts : public ::testing::Test {
protected:
    // Runs before each test of the fixture on a new object, so no test sees changes made by
    // another.
    void SetUp() override {
        const auto home = std::make_shared<Tag>(QStringLiteral("t1"), QStringLiteral("home"));
        a = plainTask(QStringLiteral("Water plants"), false, {QStringLiteral("garden")}, std::nullopt,
                      QStringLiteral("plaintext-A"));
        b = baseTask(QStringLiteral("task-B"), QStringLiteral("File taxes"), true);
        c = plainTask(QStringLiteral("Fix sink"), true, {}, std::nullopt, QStringLiteral("plaintext-C"));
        c->setTag(home);
        d = baseTask(QStringLiteral("task-D"), QStringLiteral("Call mum"), false);
        // This order, not that of the ids in the groups, decides the order of the exported lines.
        tasks = {a, b, c, d};
        // Each group is a title with task ids. "task-X" matches no task, so "Doing" must get no
        // heading.
        columns = {{QStringLiteral("To Do"), {QStringLiteral("plaintext-A"), QStringLiteral("plaintext-C")}},
                   {QStringLiteral("Doing"), {QStringLiteral("task-X")}},
                   {QStringLiteral("Done"), {QStringLiteral("task-B")}}};
        // The ids stand in reverse of the task list: D before B, C before A. The export must still
        // write B before D and A before C. "Empty" has no ids and must get no heading.
        lanes = {{QStringLiteral("Work"), {QStringLiteral("task-D"), QStringLiteral("task-B")}},
                 {QStringLiteral("Empty"), {}},
                 {QStringLiteral("Home"), {QStringLiteral("plaintext-C"), QStringLiteral("plaintext-A")}}};
    }

    std::shared_ptr<PlainTextWorkItem> a, c;
    std::shared_ptr<BaseWorkItem> b, d;
    QList<WorkItemPtr> tasks;
    QList<TaskExportGroup> columns, lanes;
};

TEST_F(ExportLayouts, MarkdownCheckboxes) {
    // The columns are passed but must have no effect here: D is written although no column holds
    // it, and no headings appear.
    EXPECT_EQ(usEnglish.exportTasks(tasks, ExportFormat::plainCheckbox, columns),
              QStringLiteral("- [ ] Water plants #garden\n"
                             "- [x] File taxes\n"
                             "- [x] Fix sink #home\n"
                             "- [ ] Call mum"));
}

TEST_F(ExportLayouts, GroupedByColumn) {
    // D is left out because no column names it. Groups are separated by one blank line, and the
    // text ends without a line feed.
    EXPECT_EQ(usEnglish.exportTasks(tasks, ExportFormat::columnOrganized, columns),
              QStringLiteral("# To Do\n"
                             "\n"
                             "- [ ] Water plants #garden\n"
                             "- [x] Fix sink #home\n"
                             "\n"
                             "# Done\n"
                             "\n"
                             "- [x] File taxes"));
}

TEST_F(ExportLayouts, GroupedBySwimLane) {
    // Within a group the tasks keep the order of the export list.
    EXPECT_EQ(usEnglish.exportTasks(tasks, ExportFormat::swimLaneOrganized, lanes),
              QStringLiteral("# Work\n"
                             "\n"
                             "- [x] File taxes\n"
                             "- [ ] Call mum\n"
                             "\n"
                             "# Home\n"
                             "\n"
                             "- [ ] Water plants #garden\n"
                             "- [x] Fix sink #home"));
}

TEST_F(ExportLayouts, GroupedWithNothingInAnyGroupIsEmpty) {
    EXPECT_EQ(usEnglish.exportTasks({d}, ExportFormat::columnOrganized, columns), QString());
    // With no groups at all the result is empty; it does not fall back to the flat list.
    EXPECT_EQ(usEnglish.exportTasks(tasks, ExportFormat::swimLaneOrganized, {}), QString());
}

TEST_F(ExportLayouts, FormatAndScopeTexts) {
    EXPECT_EQ(rawValue(ExportFormat::plainCheckbox), QStringLiteral("Markdown Checkboxes"));
    EXPECT_EQ(rawValue(ExportFormat::columnOrganized), QStringLiteral("Grouped by Column"));
    EXPECT_EQ(rawValue(ExportFormat::swimLaneOrganized), QStringLiteral("Grouped by Swimlane"));
    // The lookup is case-sensitive and gives no value for unknown text, here and for "All tasks"
    // below.
    EXPECT_FALSE(fromRawValue<ExportFormat>(QStringLiteral("grouped by column")).has_value());
    // The order of the cases is checked too. The outer parentheses are needed because the macro
    // would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(allCases<ExportScope>(),
              (QList<ExportScope>{ExportScope::plainTextTasks, ExportScope::allTasks, ExportScope::visibleTasks,
                                  ExportScope::selectedTasks, ExportScope::selectedColumn,
                                  ExportScope::selectedSwimLane}));
    EXPECT_EQ(rawValue(ExportScope::selectedSwimLane), QStringLiteral("Selected Swimlane"));
    EXPECT_EQ(fromRawValue<ExportScope>(QStringLiteral("Plain Text Tasks Only")), ExportScope::plainTextTasks);
    EXPECT_FALSE(fromRawValue<ExportScope>(QStringLiteral("All tasks")).has_value());
}

// Names without hashtags or outer blanks, in several scripts; tags of word characters.
QString randomName(QRandomGenerator& random) {
    // Many words look like syntax: a project, a due date, a box, a bullet. They must survive as
    // part of the name. "C#" and "# 2" contain the sign but no word character directly after it,
    // so they don't count as hashtags.
    static const QStringList words = {
        QStringLiteral("Buy"),  QStringLiteral("milk"),   QStringLiteral("[Work]"), QStringLiteral("C#"),
        QStringLiteral("due"),  QStringLiteral("1/2/25"), QStringLiteral("Ümlaut"), QStringLiteral("日本語"),
        QStringLiteral("عمل"), QStringLiteral("🎉"),     QStringLiteral("-"),      QStringLiteral("[x]"),
        QStringLiteral("a_b"),  QStringLiteral("*"),      QStringLiteral("# 2"),    QStringLiteral("x")};
    QStringList picked;
    // bounded(6) gives 0 to 5, so a name has one to six words and is never empty.
    const int count = 1 + random.bounded(6);
    for (int i = 0; i < count; ++i) picked << words[random.bounded(int(words.size()))];
    // About one name in four uses double blanks, to show that inner spacing is not collapsed.
    return picked.join(random.bounded(4) == 0 ? QStringLiteral("  ") : QStringLiteral(" "));
}

TEST(PlainTextTaskExporter, RoundTripKeepsNamesStatesAndTags) {
    // The fixed seed repeats the same data on each run, so a failure can be reproduced.
    QRandomGenerator random(20250115);
    // Covers letters outside ASCII, an underscore and digits alone. "home" and "Home" differ only
    // in case, and must come back unchanged.
    static const QStringList tagWords = {QStringLiteral("home"), QStringLiteral("über"), QStringLiteral("日本"),
                                         QStringLiteral("a_1"),  QStringLiteral("42"),   QStringLiteral("Home")};
    const PlainTextTaskParser parser;
    for (int round = 0; round < 40; ++round) {
        QList<WorkItemPtr> originals;
        // Fills the list exactly to the parser's limit, which must not yet count as limited.
        for (int i = 0; i < PlainTextTaskParser::taskLineLimit; ++i) {
            QStringList tags;
            // Zero to three tags, and the same one may be drawn more than once.
            const int tagCount = random.bounded(4);
            for (int t = 0; t < tagCount; ++t) tags << tagWords[random.bounded(int(tagWords.size()))];
            originals << plainTask(randomName(random), random.bounded(2) == 1, tags);
        }
        const QString text = usEnglish.exportTasks(originals);

        const ParsedPlainTextTaskList read = parser.readTaskList(text);
        // Must be ASSERT: the loop below indexes read.tasks by the size of originals and would run
        // past the end of a shorter list.
        ASSERT_EQ(read.tasks.size(), originals.size()) << qPrintable(text);
        EXPECT_FALSE(read.isLimited());
        QList<WorkItemPtr> back;
        for (qsizetype i = 0; i < originals.size(); ++i) {
            // The cast is valid because originals holds nothing but results of plainTask.
            const auto& original = static_cast<const PlainTextWorkItem&>(*originals[i]);
            const auto item = parser.createWorkItem(read.tasks[i]);
            // Each task writes one line, so section i of the text is the line this task came from.
            EXPECT_EQ(item->name(), original.name()) << qPrintable(text.section(QLatin1Char('\n'), int(i), int(i)));
            EXPECT_EQ(item->isComplete(), original.isComplete());
            EXPECT_EQ(item->hashtags(), original.hashtags());
            // These tasks keep their parsed lines, while the originals had none. The second export
            // therefore takes the kept-line path and must give the same text as the built one.
            back << item;
        }
        // Imported again, unchanged: the text comes back line for line.
        EXPECT_EQ(usEnglish.exportTasks(back), text);
    }
}

}  // namespace
