/*
 * Exercises the export of tasks as checkbox text to the clipboard, for each scope and layout. An
 * export picks the tasks of its scope, writes them flat or under column or lane headers, puts the
 * text on the clipboard, and then announces the count. The fixture's four tasks differ in source,
 * tag, completion and placement, so the scopes select different subsets of them. The tests compare
 * the returned count and success flag, the clipboard text and the announcements together, since a
 * failed or empty export must leave the last two alone.
 */
#include "TaskOperationsTestSupport.h"

#include "core/board/FilterManager.h"
#include "core/board/SelectionManager.h"

#include <QClipboard>
#include <QGuiApplication>

class ClipboardExportTest : public TaskOperationsTest {
protected:
    void SetUp() override {
        // Must run first: it provides the board and the columns used below.
        TaskOperationsTest::SetUp();
        second = addLane(*board, "Second");
        // To Do: buy (default lane), call #work (Second lane); Doing: none;
        // Done: filed [x] (default lane); plus an unplaced reminder.
        buy = place(plainTask("plaintext-1", "buy milk"), todo);
        call = place(omniTask("omni-1", "call Ann"), todo, second);
        tag(call, "tag-work", "work");
        filed = place(plainTask("plaintext-2", "file taxes"), done);
        filed->setIsComplete(true);
        // Inserted without a place, so it belongs to the board but stands in no cell.
        loose = reminderTask("reminder_1", "loose end");
        board->insertTask(loose);
        // A marker: an export that writes nothing must leave this text where it is.
        Pasteboard::shared().setText("before");
    }
    // A clipboard without text reads as an empty string, so the tests can compare without checking
    // for a value.
    static QString clipboard() { return Pasteboard::shared().text().value_or(QString()); }
    QStringList announced() const { return Announcer::shared().recentTexts(); }

    QUuid second;
    WorkItemPtr buy, call, filed, loose;
};

TEST_F(ClipboardExportTest, FlatTextOfEachScope) {
    struct Case {
        const char* name;
        ExportScope scope;
        std::optional<QUuid> column, lane;
        QString text;
    };
    // Selected in the reverse of the order in which they are exported: the text follows the board,
    // with the unplaced reminder last, and not the order of the clicks.
    board->selectionManager().selectTask("reminder_1", true);
    board->selectionManager().selectTask("plaintext-2", true);
    const QList<Case> cases{
        {"plain text", ExportScope::plainTextTasks, {}, {}, "- [ ] buy milk\n- [x] file taxes"},
        {"all", ExportScope::allTasks, {}, {}, "- [ ] buy milk\n- [ ] call Ann #work\n- [x] file taxes\n- [ ] loose end"},
        {"visible", ExportScope::visibleTasks, {}, {}, "- [ ] buy milk\n- [ ] call Ann #work\n- [x] file taxes"},
        {"selected", ExportScope::selectedTasks, {}, {}, "- [x] file taxes\n- [ ] loose end"},
        {"column", ExportScope::selectedColumn, todo, {}, "- [ ] buy milk\n- [ ] call Ann #work"},
        {"lane", ExportScope::selectedSwimLane, {}, second, "- [ ] call Ann #work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves exactly one announcement to expect from each case.
        Announcer::shared().clearRecent();
        const ExportResult result = board->exportTasksToClipboard(c.scope, ExportFormat::plainCheckbox, c.column, c.lane);
        EXPECT_EQ(clipboard(), c.text);
        // One line per task and no newline at the end, so the count is the newlines plus one: the
        // text for all tasks has three newlines and gives 4.
        EXPECT_EQ(result, (ExportResult{int(c.text.count('\n')) + 1, true}));
        EXPECT_EQ(announced(), QStringList{QStringLiteral("Exported %1 tasks to clipboard").arg(result.count)});
    }
}

TEST_F(ClipboardExportTest, GroupedTextsSkipEmptyGroups) {
    // Tasks in the first and third columns only: no header for "Doing".
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::allTasks, ExportFormat::columnOrganized),
              (ExportResult{3, true}));  // the unplaced reminder is in no group and not counted
    EXPECT_EQ(clipboard(), "# To Do\n\n- [ ] buy milk\n- [ ] call Ann #work\n\n# Done\n\n- [x] file taxes");
    EXPECT_EQ(announced(), QStringList{"Exported 3 tasks to clipboard"});

    // The same three tasks by lane. Within a lane they follow the order of the columns, so the
    // open task from To Do comes before the completed one from Done.
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::allTasks, ExportFormat::swimLaneOrganized),
              (ExportResult{3, true}));
    EXPECT_EQ(clipboard(), "# Default\n\n- [ ] buy milk\n- [x] file taxes\n\n# Second\n\n- [ ] call Ann #work");

    // The scope chooses first and the layout groups what is left: with To Do alone, the completed
    // task is missing from the Default group.
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::selectedColumn, ExportFormat::swimLaneOrganized, todo),
              (ExportResult{2, true}));
    EXPECT_EQ(clipboard(), "# Default\n\n- [ ] buy milk\n\n# Second\n\n- [ ] call Ann #work");

    // The tagged task is no plain text task, so it drops out of the To Do group and the count
    // falls to 2.
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::plainTextTasks, ExportFormat::columnOrganized),
              (ExportResult{2, true}));
    EXPECT_EQ(clipboard(), "# To Do\n\n- [ ] buy milk\n\n# Done\n\n- [x] file taxes");
}

// The grouped layouts of the scopes not shown above; a task that stands in
// no group (the unplaced reminder) is neither written nor counted.
TEST_F(ClipboardExportTest, GroupedTextOfEveryOtherScope) {
    struct Case {
        const char* name;
        ExportScope scope;
        ExportFormat format;
        std::optional<QUuid> column, lane;
        ExportResult result;
        QString text;
    };
    // Both are selected, but the reminder has no column or lane, so the grouped exports of the
    // selection report 1 and not 2.
    board->selectionManager().selectTask("reminder_1", true);
    board->selectionManager().selectTask("plaintext-2", true);
    const auto byColumn = ExportFormat::columnOrganized;
    const auto byLane = ExportFormat::swimLaneOrganized;
    const QList<Case> cases{
        {"plain text by lane", ExportScope::plainTextTasks, byLane, {}, {}, {2, true},
         "# Default\n\n- [ ] buy milk\n- [x] file taxes"},
        {"visible by column", ExportScope::visibleTasks, byColumn, {}, {}, {3, true},
         "# To Do\n\n- [ ] buy milk\n- [ ] call Ann #work\n\n# Done\n\n- [x] file taxes"},
        {"visible by lane", ExportScope::visibleTasks, byLane, {}, {}, {3, true},
         "# Default\n\n- [ ] buy milk\n- [x] file taxes\n\n# Second\n\n- [ ] call Ann #work"},
        {"selected by column", ExportScope::selectedTasks, byColumn, {}, {}, {1, true}, "# Done\n\n- [x] file taxes"},
        {"selected by lane", ExportScope::selectedTasks, byLane, {}, {}, {1, true}, "# Default\n\n- [x] file taxes"},
        {"column by column", ExportScope::selectedColumn, byColumn, todo, {}, {2, true},
         "# To Do\n\n- [ ] buy milk\n- [ ] call Ann #work"},
        {"lane by column", ExportScope::selectedSwimLane, byColumn, {}, second, {1, true},
         "# To Do\n\n- [ ] call Ann #work"},
        {"lane by lane", ExportScope::selectedSwimLane, byLane, {}, second, {1, true}, "# Second\n\n- [ ] call Ann #work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Announcer::shared().clearRecent();
        EXPECT_EQ(board->exportTasksToClipboard(c.scope, c.format, c.column, c.lane), c.result);
        EXPECT_EQ(clipboard(), c.text);
        // The number spoken is the one returned, so tasks left out of the groups are not announced
        // either.
        EXPECT_EQ(announced(), QStringList{QStringLiteral("Exported %1 tasks to clipboard").arg(c.result.count)});
    }
}

TEST_F(ClipboardExportTest, NothingToWriteLeavesTheClipboardAndSaysSo) {
    struct Case {
        const char* name;
        ExportScope scope;
        ExportFormat format;
        std::optional<QUuid> column, lane;
    };
    // The order matters: the first case needs an empty selection, and the last one selects the
    // reminder. A case that relies on nothing being selected has to stay ahead of it.
    const QList<Case> cases{
        {"empty selection", ExportScope::selectedTasks, ExportFormat::plainCheckbox, {}, {}},
        {"column scope without a column", ExportScope::selectedColumn, ExportFormat::plainCheckbox, {}, {}},
        {"lane scope without a lane", ExportScope::selectedSwimLane, ExportFormat::plainCheckbox, {}, {}},
        {"empty column", ExportScope::selectedColumn, ExportFormat::plainCheckbox, doing, {}},
        {"grouped export of tasks in no group", ExportScope::selectedTasks, ExportFormat::columnOrganized, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.format == ExportFormat::columnOrganized) board->selectionManager().selectTask("reminder_1", false);
        // No tasks gives a count of 0 and no success, also for a scope whose column or lane was
        // not passed.
        EXPECT_EQ(board->exportTasksToClipboard(c.scope, c.format, c.column, c.lane), (ExportResult{0, false}));
        EXPECT_EQ(clipboard(), "before");
        EXPECT_TRUE(announced().isEmpty());
    }
}

TEST_F(ClipboardExportTest, VisibleTasksAreWhatTheBoardShows) {
    // Untagged, open and in Doing: it tells the untagged entry, the source filter and the flagged
    // filter apart.
    auto flaggedUntagged = place(plainTask("plaintext-3", "flagged one"), doing);
    flaggedUntagged->setIsFlagged(true);

    // A tag filter: only tasks with a selected tag; untagged ones only
    // while the "Untagged" entry is selected too.
    board->filterManager().toggleTagFilter("tag-work");
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::visibleTasks, ExportFormat::plainCheckbox),
              (ExportResult{1, true}));
    EXPECT_EQ(clipboard(), "- [ ] call Ann #work");
    // Adds to the tag already chosen: the one tagged task plus the three untagged ones on the
    // board make 4.
    board->filterManager().toggleTagFilter(FilterManager::untaggedTagID());
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::visibleTasks, ExportFormat::plainCheckbox),
              (ExportResult{4, true}));
    EXPECT_EQ(clipboard(), "- [ ] buy milk\n- [ ] call Ann #work\n- [ ] flagged one\n- [x] file taxes");
    // Filters work together, so each is cleared before the next one is tried.
    board->filterManager().clearTagFilters();

    // A source filter alone: what passes it, tagged or not; untagged tasks of
    // other sources stay out.
    board->filterManager().toggleSourceFilter("omnifocus");
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::visibleTasks, ExportFormat::plainCheckbox),
              (ExportResult{1, true}));
    EXPECT_EQ(clipboard(), "- [ ] call Ann #work");
    board->filterManager().clearSourceFilters();

    // The flagged filter with the done preference: the hidden completed task stays out.
    UserDefaults::standard().setBool("excludeDoneTasksFromFilter", true);
    // Only one task is flagged, so the others, open or completed, drop out.
    board->filterManager().toggleFlaggedFilter();
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::visibleTasks, ExportFormat::plainCheckbox),
              (ExportResult{1, true}));
    EXPECT_EQ(clipboard(), "- [ ] flagged one");
    board->filterManager().clearFlaggedFilter();

    // The board search narrows it too.
    board->setSearchQuery("milk");
    // A query takes effect after a pause in typing. Without advancing the clock by that delay the
    // export would still see the unfiltered board.
    m_clock->advance(BoardState::searchDebounceMs);
    m_clock->runAll();
    EXPECT_EQ(board->exportTasksToClipboard(ExportScope::visibleTasks, ExportFormat::plainCheckbox),
              (ExportResult{1, true}));
    EXPECT_EQ(clipboard(), "- [ ] buy milk");
}

TEST_F(ClipboardExportTest, QuickExportOfPlainTextTasks) {
    EXPECT_EQ(board->getAllPlainTextTasks().size(), 2);
    // Needs no scope or layout: it gives the same text as the flat plain text scope, but its
    // announcement says "plain text tasks".
    EXPECT_EQ(board->quickExportPlainTextTasks(), (ExportResult{2, true}));
    EXPECT_EQ(clipboard(), "- [ ] buy milk\n- [x] file taxes");
    EXPECT_EQ(announced(), QStringList{"Exported 2 plain text tasks to clipboard"});

    // The OmniFocus task and the reminder stay, so the board is not empty: there is just nothing
    // of the plain text kind left to export.
    board->removeTask("plaintext-1");
    board->removeTask("plaintext-2");
    Announcer::shared().clearRecent();
    // The first export replaced the marker, so it has to be set again for the check below.
    Pasteboard::shared().setText("before");
    EXPECT_EQ(board->quickExportPlainTextTasks(), (ExportResult{0, false}));
    EXPECT_EQ(clipboard(), "before");
    EXPECT_TRUE(announced().isEmpty());
}

// The exports write through the clipboard service: a clipboard that refuses
// the text is reported as a failure and announced as nothing.
TEST_F(ClipboardExportTest, ARefusedWriteIsReportedAndNotAnnounced) {
    Announcer::shared().clearRecent();
    // The results are kept in variables and compared once the store accepts writes again, so the
    // refusal covers no more than these two calls.
    Pasteboard::shared().setTestStoreRefusesWrites(true);
    const ExportResult column = board->exportTasksToClipboard(ExportScope::selectedColumn, ExportFormat::plainCheckbox, todo);
    const ExportResult quick = board->quickExportPlainTextTasks();
    Pasteboard::shared().setTestStoreRefusesWrites(false);
    // The count still says how many tasks were to be written. That sets a refused write, {2,
    // false}, apart from an export with nothing to write, {0, false}.
    EXPECT_EQ(column, (ExportResult{2, false}));
    EXPECT_EQ(quick, (ExportResult{2, false}));
    EXPECT_TRUE(announced().isEmpty());
}

// The real clipboard of the offscreen platform takes the text (no test store).
TEST_F(ClipboardExportTest, WritesTheSystemClipboard) {
    // The test store is switched back on right after the export, before the checks, so that later
    // tests do not touch the platform's clipboard.
    Pasteboard::shared().useTestStore(false);
    const ExportResult result = board->exportTasksToClipboard(ExportScope::selectedColumn, ExportFormat::plainCheckbox, done);
    Pasteboard::shared().useTestStore(true);
    EXPECT_EQ(result, (ExportResult{1, true}));
    // Read through Qt directly, because asking Pasteboard would now give the test store's text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "- [x] file taxes");
}
