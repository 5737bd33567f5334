/*
 * Covers lookup of interface texts by key and table, and the filling of their placeholders.
 * Lookups go through one shared StringTables object, whose search path the last test points at a
 * temporary folder and then resets, so that later lookups find the bundled texts again.
 * Substitution is static and is tested on its own with a table of patterns.
 */
#include "support/TestEnvironment.h"
#include "platform/StringTables.h"
#include "support/MessageCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(StringTables, LooksUpKeysInTheDefaultAndNamedTables) {
    StringTables& t = StringTables::shared();
    EXPECT_EQ(t.string(QStringLiteral("Saving...")), QStringLiteral("Saving..."));
    EXPECT_TRUE(t.contains(QStringLiteral("textField.placeholder")));
    EXPECT_TRUE(t.contains(QStringLiteral("accessibilityAnnouncement.editCancelled"), QStringLiteral("EditableTaskName")));
    // A key of one table is not found in another.
    EXPECT_FALSE(t.contains(QStringLiteral("task.tooltip")));
    // Two steps in one call: the pattern is looked up in the named table, then the listed values
    // are put into it.
    EXPECT_EQ(t.format(QStringLiteral("accessibilityLabel.blockedTaskWithReason"), QStringLiteral("EditableTaskName"),
                       {QStringLiteral("waiting for review")}),
              QStringLiteral("blocked: waiting for review"));
}

TEST(StringTables, EveryKeyTheInlineEditorUsesIsPresent) {
    const char* defaults[] = {"textField.placeholder", "accessibilityLabel.editTaskName",
                              "accessibilityAction.edit.save", "accessibilityAction.edit.cancel", "Saving..."};
    const char* editor[] = {"task.tooltip",
                            "accessibilityAction.doubleClick.edit",
                            "accessibilityAction.enter.edit",
                            "accessibilityLabel.task",
                            "accessibilityLabel.completedTask",
                            "accessibilityLabel.flaggedTask",
                            "accessibilityLabel.blockedTask",
                            "accessibilityLabel.blockedTaskWithReason",
                            "accessibilityAnnouncement.editingTask",
                            "accessibilityAnnouncement.editingFinished",
                            "accessibilityAnnouncement.nameUpdated",
                            "accessibilityAnnouncement.editCancelled"};
    // A lookup of an absent key answers the key itself, so comparing texts would not reveal a gap;
    // contains() does.
    for (const char* key : defaults) EXPECT_TRUE(StringTables::shared().contains(QString::fromLatin1(key))) << key;
    for (const char* key : editor)
        EXPECT_TRUE(StringTables::shared().contains(QString::fromLatin1(key), QStringLiteral("EditableTaskName"))) << key;
    // Texts that carry a value hold a placeholder for it.
    for (const char* key : {"task.tooltip", "accessibilityLabel.task", "accessibilityLabel.completedTask",
                            "accessibilityLabel.blockedTaskWithReason"}) {
        // Without the placeholder, format() would have nowhere to put the task's name or the
        // reason, and the value would be lost unnoticed.
        EXPECT_TRUE(StringTables::shared().string(QString::fromLatin1(key), QStringLiteral("EditableTaskName")).contains("%@"))
            << key;
    }
}

TEST(StringTables, SubstitutesPlaceholders) {
    struct Case {
        const char* pattern;
        QVariantList values;
        const char* expected;
    };
    // Values are taken in order unless the pattern numbers them, as %2$@ does. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so a detour through floating point would show as
    // ...992. In "50% off" the "% o" could pass for a printf conversion and must stay as text. A
    // placeholder without a value becomes empty, which leaves both spaces around it.
    const Case cases[] = {
        {"Task: %@", {QStringLiteral("Write report")}, "Task: Write report"},
        {"%@ and %@", {QStringLiteral("a"), QStringLiteral("b")}, "a and b"},
        {"%2$@ before %1$@", {QStringLiteral("one"), QStringLiteral("two")}, "two before one"},
        {"%d tasks, %ld days, %lld ms", {3, 12, qint64(9007199254740993LL)}, "3 tasks, 12 days, 9007199254740993 ms"},
        {"%.1f%% done", {42.26}, "42.3% done"},
        {"100%", {}, "100%"},
        {"50% off", {}, "50% off"},
        {"missing %@ value", {}, "missing  value"},
        {"%@", {QString()}, ""},
        {"%@ %@", {QStringLiteral("%@"), QStringLiteral("x")}, "%@ x"},  // values are not re-read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringTables::substitute(QString::fromUtf8(c.pattern), c.values), QString::fromUtf8(c.expected))
            << c.pattern;
    }
}

TEST(StringTables, MissingKeyAnswersTheKeyAndMissingTableIsEmpty) {
    // These are the log lines the lookups below cause. The broken table and the absent table bring
    // two each: one for the table, one for the key that is then not found in it.
    MessageCapture::expectInTest(QStringLiteral("String table Localizable has no key \"count"));
    MessageCapture::expectInTest(QStringLiteral("String table Localizable has no key \"nope"));
    MessageCapture::expectInTest(QStringLiteral("is not a JSON object: unterminated object"));
    MessageCapture::expectInTest(QStringLiteral("String table Broken has no key \"x"));
    MessageCapture::expectInTest(QStringLiteral("No string table named NoSuchTable"));
    MessageCapture::expectInTest(QStringLiteral("String table NoSuchTable has no key \"x"));
    QTemporaryDir dir;
    {
        // The inner scope closes both files, which flushes them, before the table object reads the
        // folder.
        QFile f(dir.path() + "/Localizable.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"hello": "Hello, %@!", "count": 3})");
        QFile bad(dir.path() + "/Broken.json");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("{ not json");
    }
    StringTables& t = StringTables::shared();
    // From here on the temporary folder is searched in place of the bundled tables, for everyone
    // who uses the shared object.
    t.setSearchPath(dir.path());
    EXPECT_EQ(t.format(QStringLiteral("hello"), {}, {QStringLiteral("Ada")}), QStringLiteral("Hello, Ada!"));
    EXPECT_EQ(t.string(QStringLiteral("count")), QStringLiteral("count"));  // not a text: absent
    EXPECT_EQ(t.string(QStringLiteral("nope")), QStringLiteral("nope"));
    // A table that does not parse behaves like an empty one, so its lookup falls back to the key
    // too.
    EXPECT_EQ(t.string(QStringLiteral("x"), QStringLiteral("Broken")), QStringLiteral("x"));
    EXPECT_EQ(t.string(QStringLiteral("x"), QStringLiteral("NoSuchTable")), QStringLiteral("x"));
    t.setSearchPath(QString());
    // The tables loaded from the temporary folder must not linger after the reset. Since an absent
    // key would answer the same text, this line also relies on no unexpected log message.
    EXPECT_EQ(t.string(QStringLiteral("Saving...")), QStringLiteral("Saving..."));
}
