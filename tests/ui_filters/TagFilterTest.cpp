/*
 * Drives the tag section of the filter sidebar on the board that the base fixture fills: its
 * search, the texts it speaks, its counts and its empty state. A test opens the sidebar first,
 * then rowNames() and type() reach the section through the view. What is spoken collects in one
 * shared Announcer, so a test that compares the whole list clears it after the opening has spoken.
 */
#include "FilterTestSupport.h"
#include "core/services/Preferences.h"

class TagFilterTest : public FilterSideBarTest {
protected:
    QStringList rowNames() {
        QStringList names;
        for (FilterToggleRow* row : sidebar().tagSection()->rows()) names.append(row->title());
        return names;
    }
    // Sends one key per character, so "wo" is two edits of the search. The text joins what the
    // field already holds; clear the field first for a fresh search.
    void type(const QString& text) {
        QLineEdit* field = sidebar().tagSection()->searchField();
        field->setFocus();
        QTest::keyClicks(field, text);
    }
};

TEST_F(TagFilterTest, SearchFindsTagsAndUntaggedByNameWithoutRegardToCase) {
    FilterSideBar& bar = openSidebar();
    EXPECT_EQ(rowNames(), (QStringList{"Untagged", "Home", "Work"}));
    struct Case {
        const char* typed;
        QStringList found;
    };
    // "ORK" matches inside "Work", so a name need not start with the typed text, and "o" leaves
    // Untagged out because that name has no o. "zz" has to stay last: the checks after the loop
    // read the empty state it leaves.
    for (const Case& c : {Case{"unt", {"Untagged"}}, Case{"ORK", {"Work"}}, Case{"o", {"Home", "Work"}},
                          Case{"zz", {}}}) {
        SCOPED_TRACE(c.typed);
        bar.tagSection()->searchField()->clear();
        type(c.typed);
        EXPECT_EQ(rowNames(), c.found);
        EXPECT_EQ(bar.tagSection()->emptyState()->isVisibleTo(&bar), c.found.isEmpty());
    }
    EXPECT_EQ(bar.tagSection()->emptyText()->text(), "No matching tags");
    EXPECT_EQ(bar.tagSection()->emptyState()->accessibleName(), "No tags match 'zz'");
}

TEST_F(TagFilterTest, SearchEditsAndItsClearButtonSpeak) {
    FilterSideBar& bar = openSidebar();
    Announcer::shared().clearRecent();
    type("wo");
    QTest::keyClick(bar.tagSection()->searchField(), Qt::Key_Backspace);
    QTest::keyClick(bar.tagSection()->searchField(), Qt::Key_Backspace);
    // Each key speaks the text as it then stands: w, wo, back to w. The second Backspace empties
    // the field and speaks the clearing instead of a filter text.
    EXPECT_EQ(spoken(), (QStringList{"Filtering tags for w", "Filtering tags for wo", "Filtering tags for w",
                                     "Tag search cleared"}));
    EXPECT_FALSE(bar.tagSection()->searchClearButton()->isVisibleTo(&bar));
    type("h");
    ASSERT_TRUE(bar.tagSection()->searchClearButton()->isVisibleTo(&bar));
    Announcer::shared().clearRecent();
    bar.tagSection()->searchClearButton()->click();
    EXPECT_EQ(spoken(), QStringList{"Tag search cleared"}) << "the clearing is spoken once";
    EXPECT_EQ(rowNames(), (QStringList{"Untagged", "Home", "Work"}));
}

// With "excludeDoneTasksFromFilter" on, every tag is recounted over open tasks:
// Work goes from 3 to 2, a tag on completed tasks only stays with 0, and
// Untagged counts the open tasks without a tag.
TEST_F(TagFilterTest, CountsFollowTheExcludeDonePreference) {
    auto archived = plainTask("plaintext-a1", "Archived");
    archived->setTag(std::make_shared<Tag>("tag-archive", "Archive"));
    archived->setIsComplete(true);
    auto doneUntagged = plainTask("plaintext-a2", "Done, no tag");
    doneUntagged->setIsComplete(true);
    QList<WorkItemPtr> tasks = board->tasks().values();
    tasks += {archived, doneUntagged};
    place(tasks);
    FilterSideBar& bar = openSidebar();
    auto counts = [&] {
        QStringList result;
        for (FilterToggleRow* row : bar.tagSection()->rows()) result.append(row->title() + "=" + QString::number(row->count()));
        return result;
    };
    // Untagged=3 is "Read book", "Renew passport" and the finished task added above; leaving out
    // finished tasks takes it to 2.
    EXPECT_EQ(counts(), (QStringList{"Untagged=3", "Archive=1", "Home=1", "Work=3"}));
    UserDefaults::standard().setBool(Preferences::excludeDoneTasksFromFilter.name(), true);
    bar.tagSection()->refresh();
    EXPECT_EQ(counts(), (QStringList{"Untagged=2", "Archive=0", "Home=1", "Work=2"}));
    EXPECT_EQ(accessible(bar.tagSection()->row("tag-archive"))->text(QAccessible::Value), "0 tasks");
}

TEST_F(TagFilterTest, ABoardWithoutTasksSaysNoTagsAvailable) {
    place({});
    board->updateTasks({});
    settle(*board);
    FilterSideBar& bar = openSidebar();
    // Without tasks even the Untagged row is missing, and the text differs from the one for a
    // search that finds nothing.
    EXPECT_TRUE(bar.tagSection()->rows().isEmpty());
    EXPECT_TRUE(bar.tagSection()->emptyState()->isVisibleTo(&bar));
    EXPECT_EQ(bar.tagSection()->emptyText()->text(), "No tags available");
    EXPECT_EQ(bar.tagSection()->emptyState()->accessibleName(), "No tags available");
}
