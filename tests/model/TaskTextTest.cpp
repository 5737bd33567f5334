/*
 * Checks the text and due-date answers of the task types: debug descriptions, the checkbox line of
 * a plain-text task, hashtag extraction, the due-soon decision and the short due-date text. Most
 * tests build a task from a TaskSpec through a make helper and compare one result with a literal.
 * The date tests also depend on state outside the task: the current time of the fixture, two keys
 * in the shared UserDefaults and the default QLocale. Expected UTC texts need a local zone one
 * hour ahead of UTC in winter.
 */
#include "ModelTestSupport.h"

#include "platform/UserDefaults.h"
#include "support/MessageCapture.h"

#include <QLocale>

using TaskTexts = ModelTest;

TEST_F(TaskTexts, DebugTextsOfBareTasks) {
    const TaskSpec spec{.id = QStringLiteral("t-1"), .name = QStringLiteral("Buy milk"),
                        .creationDate = local(2024, 3, 13, 10, 0)};
    const QString tail = QStringLiteral(
        "creationDate: 2024-03-13 09:00:00 +0000, dueDate: \"nil\", deferDate: \"nil\", project: ??, "
        "isBlocked: false, blockReason: nil");
    EXPECT_EQ(makeBase(spec)->debugDescription(), "BaseWorkItem(id: t-1, name: \"Buy milk\", " + tail + ")");
    EXPECT_EQ(makeOmniFocus(spec)->debugDescription(), "OmniFocusTask(id: t-1, name: \"Buy milk\", " + tail + ")");
    EXPECT_EQ(makePlainText(spec)->debugDescription(),
              "PlainTextWorkItem(id: t-1, name: \"Buy milk\", " + tail + ", isComplete: false, hashtags: [])");
    // The reminder puts its own fields before the shared tail, while the plain-text task adds its
    // fields after it.
    EXPECT_EQ(makeReminder(spec, 5, QStringLiteral("Inbox"))->debugDescription(),
              "ReminderWorkItem(id: t-1, name: \"Buy milk\", listName: \"Inbox\", priority: 5, " + tail + ")");
}

TEST_F(TaskTexts, DebugTextsWithEveryPiece) {
    const TaskSpec spec{.id = QStringLiteral("t-2"),
                        .name = QStringLiteral("Call"),
                        .creationDate = local(2024, 1, 2, 0, 30),  // the day before in UTC
                        .dueDate = local(2024, 3, 14, 18, 30),
                        .deferDate = local(2024, 3, 12, 8, 0, 5),
                        .isComplete = true,
                        .isBlocked = true,
                        .blockReason = QStringLiteral("waiting"),
                        .project = std::make_shared<Project>("p", "Home", std::nullopt),
                        .hashtags = {QStringLiteral("a"), QStringLiteral("b")}};
    // Only the creation date is converted to UTC. Due and defer dates keep local wall time without
    // an offset, so 18:30 stays 18:30:00, and the 5 seconds of the defer date are kept.
    const QString middle = QStringLiteral(
        "creationDate: 2024-01-01 23:30:00 +0000, dueDate: \"2024-03-14 18:30:00\", "
        "deferDate: \"2024-03-12 08:00:05\", project: \"Home\", isBlocked: true, blockReason: \"waiting\"");
    // The spec also sets isComplete and hashtags, but only the plain-text description prints them.
    EXPECT_EQ(makeBase(spec)->debugDescription(), "BaseWorkItem(id: t-2, name: \"Call\", " + middle + ")");
    EXPECT_EQ(makePlainText(spec)->debugDescription(),
              "PlainTextWorkItem(id: t-2, name: \"Call\", " + middle + ", isComplete: true, hashtags: [\"a\", \"b\"])");
    EXPECT_EQ(makeReminder(spec, -1, QStringLiteral("Errands"))->debugDescription(),
              "ReminderWorkItem(id: t-2, name: \"Call\", listName: \"Errands\", priority: -1, " + middle + ")");
}

// A hashtag is appended only if the name does not already hold it. The match is case-sensitive, so
// "#Home" does not stand in for "home". It is made against the name and not the growing text, so
// {"a", "a"} appends #a twice. A trailing space in the name is not doubled, yet an empty name
// leaves two spaces after the box.
TEST_F(TaskTexts, FormattedTextTable) {
    struct Case {
        const char* name;
        bool complete;
        QStringList hashtags;
        const char* text;
    };
    const Case cases[] = {
        {"Buy milk", false, {}, "- [ ] Buy milk"},
        {"Buy milk", true, {"home"}, "- [x] Buy milk #home"},
        {"Buy milk #home", false, {"home", "shop"}, "- [ ] Buy milk #home #shop"},
        {"Buy milk ", false, {"home"}, "- [ ] Buy milk #home"},
        {"#Home", false, {"home"}, "- [ ] #Home #home"},
        {"", false, {"a"}, "- [ ]  #a"},
        {"Task", false, {"a", "a"}, "- [ ] Task #a #a"},
        {"Café #café", false, {"café", "日本"}, "- [ ] Café #café #日本"},
    };
    for (const Case& c : cases) {
        const auto task = makePlainText(
            {.name = QString::fromUtf8(c.name), .isComplete = c.complete, .hashtags = c.hashtags});
        EXPECT_EQ(task->formattedText(), QString::fromUtf8(c.text)) << c.text;
    }
}

// A word runs over letters, digits, underscores and combining marks and stops at the first other
// character, so "#tag-with-dash" gives "tag". The # may follow any character, and one with no word
// after it gives nothing. Words come back without Unicode normalization.
TEST(Hashtags, ExtractionKeepsOrderRepeatsAndUnicodeWords) {
    struct Case {
        const char* text;
        QStringList words;
    };
    const Case cases[] = {
        {"Buy #milk and #eggs #milk", {"milk", "eggs", "milk"}},
        {"#café #日本語 #snake_case #x1", {"café", "日本語", "snake_case", "x1"}},
        // Combining marks belong to the word: Devanagari vowel signs, a decomposed é.
        {"#हिन्दी #e\xCC\x81t\xC3\xA9", {"हिन्दी", "e\xCC\x81t\xC3\xA9"}},
        {"##double", {"double"}},
        {"#tag-with-dash", {"tag"}},
        {"mail#inside", {"inside"}},
        {"no tags # here", {}},
        {"#😀 #", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& w : c.words) expected.append(QString::fromUtf8(w.toUtf8()));
        EXPECT_EQ(PlainTextWorkItem::extractHashtags(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

// With 2 days stored and 13 March as today, the window closes on 15 March at the stored time, that
// minute included. Earlier days are out, but an hour already past today still counts.
TEST_F(TaskTexts, DueSoonTable) {
    MessageCapture::expectInTest(QStringLiteral("Preference \"dueSoonTime\" holds"));
    struct Case {
        QVariant days;  // invalid: nothing stored
        QVariant time;
        QDateTime due;
        bool dueSoon;
    };
    // A stored date is not read as a time of day: its rows close at 17:00, not at 09:00, which is
    // 08:00 UTC in local time. The 2.9 rows show that days are cut to 2, since rounding to 3 would
    // let 16 March 08:00 in.
    const QDateTime dateValue = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    const Case cases[] = {
        {{}, {}, local(2024, 3, 13, 9, 0), true},  // earlier today, already past
        {{}, {}, local(2024, 3, 13, 23, 59), true},
        {{}, {}, local(2024, 3, 12, 23, 59), false},
        {{}, {}, local(2024, 3, 14, 0, 0), false},
        {2, "17:00:00", local(2024, 3, 14, 23, 0), true},
        {2, "17:00:00", local(2024, 3, 15, 17, 0), true},
        {2, "17:00:00", local(2024, 3, 15, 17, 1), false},
        {2, "17:00:00", local(2024, 3, 16, 9, 0), false},
        {2, "17:00:00", local(2024, 3, 10, 9, 0), false},
        {2, "17:30", local(2024, 3, 15, 17, 30), true},
        {2, "17:30", local(2024, 3, 15, 17, 31), false},
        {2, "17", local(2024, 3, 15, 23, 59), true},
        {2, "x:8:15", local(2024, 3, 15, 8, 15), true},
        {2, "x:8:15", local(2024, 3, 15, 8, 16), false},
        {2, dateValue, local(2024, 3, 15, 17, 0), true},
        {2, dateValue, local(2024, 3, 15, 17, 1), false},
        {2.9, {}, local(2024, 3, 15, 17, 0), true},
        {2.9, {}, local(2024, 3, 16, 8, 0), false},
    };
    UserDefaults& defaults = UserDefaults::standard();
    for (const Case& c : cases) {
        // The defaults are shared by all rows, so both keys are written on each pass; otherwise a
        // row would see the values of the one before.
        defaults.setValue(QStringLiteral("dueSoonDays"), c.days);
        defaults.setValue(QStringLiteral("dueSoonTime"), c.time);
        EXPECT_EQ(makeBase({.dueDate = c.due})->isDueSoon(), c.dueSoon)
            << c.days.toString().toStdString() << " " << c.time.toString().toStdString() << " "
            << c.due.toString(Qt::ISODate).toStdString();
    }
    EXPECT_FALSE(makeBase({})->isDueSoon());

    // Calendar days, not 24-hour spans, across the change to summer time.
    setNow(local(2024, 3, 30, 10, 0));
    defaults.setInteger(QStringLiteral("dueSoonDays"), 1);
    defaults.setString(QStringLiteral("dueSoonTime"), QStringLiteral("17:00:00"));
    EXPECT_TRUE(makeBase({.dueDate = local(2024, 3, 31, 17, 0)})->isDueSoon());
    // Adding 24 hours to 17:00 on 30 March would land on 18:00 here, because the clocks skip an
    // hour that night, and 17:01 would wrongly count.
    EXPECT_FALSE(makeBase({.dueDate = local(2024, 3, 31, 17, 1)})->isDueSoon());
}

TEST_F(TaskTexts, FormattedDueDate) {
    // A default-constructed QLocale copies the current default, which is process-wide and has to
    // be put back at the end for later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(makeBase({})->formattedDueDate(), std::nullopt);
    // A due date today gives a 24-hour time even under the US locale, which would write 9:05 PM.
    EXPECT_EQ(makeBase({.dueDate = local(2024, 3, 13, 21, 5)})->formattedDueDate(), QStringLiteral("21:05"));
    const QDateTime tomorrow = local(2024, 3, 14, 9, 5);
    // The expected date is made by the same locale, so the test does not depend on how Qt spells
    // the short format.
    EXPECT_EQ(makeBase({.dueDate = tomorrow})->formattedDueDate(),
              QLocale().toString(tomorrow.toLocalTime().date(), QLocale::ShortFormat));
    QLocale::setDefault(previous);
}
