/*
 * Checks the clipboard round trip for raw text and for tasks written as checkbox lines, against
 * the pasteboard's in-process test store. The fixture resets that store around each test, because
 * the clipboard and pasteboard are shared objects that outlive a single test. Tasks built by a
 * helper go out through export, are read back as raw text, then come in again through import.
 */
#include "core/model/PlainTextWorkItem.h"
#include "core/plaintext/ClipboardManager.h"
#include "platform/Pasteboard.h"

#include <gtest/gtest.h>

namespace {

// The test main keeps the pasteboard on its private store; each test starts empty.
class ClipboardManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test writes unless the
        // test store was already in use.
        ASSERT_TRUE(Pasteboard::shared().isUsingTestStore());
        Pasteboard::shared().useTestStore(true);
    }
    void TearDown() override { Pasteboard::shared().useTestStore(true); }
    ClipboardManager& clipboard = ClipboardManager::shared();
};

WorkItemPtr plainTask(const QString& id, const QString& name, bool complete, const QStringList& hashtags = {}) {
    return std::make_shared<PlainTextWorkItem>(id, name, std::nullopt, std::nullopt, std::nullopt,
                                               QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                               nullptr, nullptr, complete, false, std::nullopt, std::nullopt,
                                               std::nullopt, hashtags, std::nullopt);
}

}  // namespace

TEST_F(ClipboardManagerTest, TextRoundTripsAndAnEmptyClipboardHasNone) {
    EXPECT_FALSE(clipboard.readFromClipboard().has_value());
    EXPECT_FALSE(clipboard.importTasksFromClipboard().has_value());
    // The literal %1 would be altered if the text went through QString::arg. The empty string must
    // read back as a present value, unlike the empty clipboard above.
    for (const QString& text : {QStringLiteral("- [ ] Buy milk #home\n- [x] Ship 50%1 release"), QString()}) {
        EXPECT_TRUE(clipboard.writeToClipboard(text));
        EXPECT_EQ(clipboard.readFromClipboard(), std::optional<QString>(text));
    }
}

TEST_F(ClipboardManagerTest, ARefusedWriteIsAnsweredFalseAndLeavesTheClipboardCleared) {
    // Without this earlier text, the last check could not tell a cleared clipboard from an
    // untouched one.
    ASSERT_TRUE(clipboard.writeToClipboard(QStringLiteral("before")));
    // Nothing in this test lifts the refusal; later tests rely on the fixture's useTestStore(true)
    // for that.
    Pasteboard::shared().setTestStoreRefusesWrites(true);
    EXPECT_FALSE(clipboard.writeToClipboard(QStringLiteral("after")));
    EXPECT_FALSE(clipboard.exportTasksToClipboard({plainTask("plaintext-1", "a", false)}));
    // The write clears first, as a new owner of the clipboard would.
    EXPECT_FALSE(clipboard.readFromClipboard().has_value());
}

TEST_F(ClipboardManagerTest, ExportedTasksImportAsTheSameLines) {
    const QList<WorkItemPtr> tasks{plainTask("plaintext-1", "Buy milk", false, {"home"}),
                                   plainTask("plaintext-2", "Ship release", true)};
    ASSERT_TRUE(clipboard.exportTasksToClipboard(tasks));
    // Hashtags follow the name, and no line end comes after the last task.
    EXPECT_EQ(clipboard.readFromClipboard(), std::optional<QString>("- [ ] Buy milk #home\n- [x] Ship release"));
    const auto imported = clipboard.importTasksFromClipboard();
    ASSERT_TRUE(imported.has_value());
    // Stops here on a wrong count, since at(1) below needs two entries.
    ASSERT_EQ(imported->size(), 2);
    EXPECT_EQ(imported->at(0).text, "Buy milk");
    EXPECT_EQ(imported->at(0).hashtags, QStringList{"home"});
    EXPECT_FALSE(imported->at(0).isCompleted);
    EXPECT_EQ(imported->at(1).text, "Ship release");
    EXPECT_TRUE(imported->at(1).isCompleted);
}
