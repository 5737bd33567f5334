/*
 * Tests how folders are given swimlanes, from the pure tree builder up to the sheet, the stored
 * rows and the placement of tasks. The sheet tests write a reply into a temporary folder, open a
 * view that fetches it through a script runner, choose lanes in the pickers, and compare the tree
 * on screen with the rows in the store. Replies must be written before a view is opened, because
 * the fetch starts with the view. Trees are compared as short strings, which keeps nesting, order
 * and inheritance in one value.
 */
#include "EditorsTestSupport.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/Project.h"
#include "core/model/UuidText.h"
#include "core/omnifocus/AppleScriptManager.h"
#include "core/services/Preferences.h"
#include "ui/editors/FolderAssociationTree.h"
#include "ui/editors/FolderAssociationsView.h"
#include "support/MessageCapture.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPromise>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {
// Without a parent the folder is a top-level one; the name is derived from the id, so tests need
// to give just the id.
FolderInfo folder(const QString& id, std::optional<QString> parent = std::nullopt) {
    return FolderInfo{id, QStringLiteral("Folder ") + id, std::move(parent)};
}

// "id(child ...)" with "*" after an inherited folder, so a whole tree compares in one line.
QString shape(const QList<FolderAssociationItem>& items) {
    QStringList parts;
    for (const FolderAssociationItem& item : items) {
        // With p owning a lane, c below it and g below c, this yields "p(c*(g*))": the star marks
        // a lane taken from above, so p has none.
        QString part = item.id + (item.isInherited ? QStringLiteral("*") : QString());
        if (item.children) {
            EXPECT_FALSE(item.children->isEmpty()) << "children are absent, never empty";
            part += QLatin1Char('(') + shape(*item.children) + QLatin1Char(')');
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// The folder is set on the project, not on the task, so placement has to go from task to project
// to folder to find a lane.
WorkItemPtr taskIn(const QString& id, const QString& folderId) {
    auto project = std::make_shared<Project>(QStringLiteral("p-") + id, QStringLiteral("Project ") + id, folderId);
    return std::make_shared<BaseWorkItem>(id, QStringLiteral("Task ") + id, std::nullopt, std::nullopt, std::nullopt,
                                          QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC), std::nullopt, false,
                                          project, TagPtr(), false, false, std::nullopt, std::nullopt, std::nullopt,
                                          QStringList(), std::nullopt);
}
}  // namespace

TEST(FolderAssociationTreeTest, BuildsTheTreeAndStopsOnCycles) {
    const QUuid lane = QUuid::createUuid();
    struct Case {
        const char* name;
        QList<FolderInfo> folders;
        FolderAssociationTree::Associations associations;
        QString expected;
    };
    // In the cycle case c1 and c2 name each other, so neither has a real top. The expected string
    // puts c1 there, as it comes first in the reply, with c2 and then d below. In the last cycle
    // case c2 has the lane, so c1 is starred as inheriting from its parent c2 although it is drawn
    // above it.
    const QList<Case> cases{
        {"reply order kept at every level; an unknown parent makes a top-level folder",
         {folder("w"), folder("z", "w"), folder("a", "w"), folder("o", "missing")}, {}, "w(z a) o"},
        {"an ancestor's lane is inherited down the subtree",
         {folder("t"), folder("m", "t"), folder("l", "m"), folder("x")}, {{"t", lane}}, "t(m*(l*)) x"},
        {"a folder on a parent cycle is shown at the top with the rest of the cycle below",
         {folder("r"), folder("c1", "c2"), folder("c2", "c1"), folder("d", "c2")}, {}, "r c1(c2(d))"},
        {"a folder that is its own parent", {folder("s", "s"), folder("k", "s")}, {}, "s(k)"},
        {"the walk up a cycle ends", {folder("c1", "c2"), folder("c2", "c1")}, {{"c2", lane}}, "c1*(c2)"},
        {"no folders", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(FolderAssociationTree::build(c.folders, c.associations)), c.expected);
    }
}

// The folders come through the real script bridge from the fake runner.
class FolderAssociationsTest : public EditorsTest {
protected:
    void SetUp() override {
        EditorsTest::SetUp();
        ASSERT_TRUE(m_runnerDir.isValid());
        // The environment is how the runner process learns which folder belongs to this test. It
        // is process-wide, so TearDown removes it again.
        qputenv("FAKE_RUNNER_DIR", m_runnerDir.path().toUtf8());
        UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(),
                                           fixturePath(QStringLiteral("omnifocus/fake-runner.sh")));
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);
        // The fetcher is static and would outlast a single test; an empty one clears it so that
        // the board uses the script bridge.
        BoardState::setFolderFetcher({});
        work = addLane(QStringLiteral("Work"), 1);
        home = addLane(QStringLiteral("Home"), 2);
    }
    void TearDown() override {
        qunsetenv("FAKE_RUNNER_DIR");
        EditorsTest::TearDown();
    }
    QUuid addLane(const QString& name, qint64 position) {
        SwimLane lane = SwimLaneManager::makeDefaultLane();
        // A new id keeps the added lanes apart, and the position decides their order in the
        // pickers: Work at 1 comes before Home at 2.
        lane.id = QUuid::createUuid();
        lane.name = name;
        lane.stableId = name.toLower();
        lane.position = position;
        board->swimLaneManager().addSwimLane(lane);
        return lane.id;
    }
    void answer(const QList<FolderInfo>& folders) {
        QJsonArray reply;
        for (const FolderInfo& f : folders) reply.append(f.toJson());
        write(QStringLiteral("stdout"), QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
    void write(const QString& name, const QByteArray& bytes) {
        // Truncating matters because a test writes the same file several times; a shorter reply
        // would otherwise keep the tail of the longer one.
        QFile file(m_runnerDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    std::unique_ptr<FolderAssociationsView> openView() {
        auto view = std::make_unique<FolderAssociationsView>(*board);
        view->show();
        // Returning after loading has ended means callers can read the state, the tree and the
        // pickers at once.
        pump([&] { return !view->isLoading(); }, 30000);
        return view;
    }
    static void choose(FolderAssociationsView& view, const QString& folderId, const QString& option) {
        QComboBox* picker = view.pickerFor(folderId);
        ASSERT_TRUE(picker) << folderId.toStdString();
        const int index = picker->findText(option);
        ASSERT_GE(index, 0) << option.toStdString();
        picker->setCurrentIndex(index);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
        // is sent by hand. A successful choice can rebuild the tree, so fetch pickers again
        // afterwards instead of keeping the pointer.
        emit picker->activated(index);
    }
    static FolderAssociationTree::Associations stored() {
        return PersistenceManager::shared().getAllFolderAssociations().value();
    }
    // Places the tasks as a load would and answers each task's lane.
    QHash<QString, QUuid> place(const QList<WorkItemPtr>& tasks) {
        board->updateTasks(tasks);
        // Placement runs asynchronously; positions are read once organizing has ended and the
        // remaining events are settled.
        pump([&] { return !board->isOrganizing(); }, 30000);
        settle();
        QHash<QString, QUuid> lanes;
        for (const WorkItemPtr& task : tasks)
            if (const auto place = board->taskPosition(task->id())) lanes.insert(task->id(), place->swimLaneId);
        return lanes;
    }

    QTemporaryDir m_runnerDir;
    QUuid work;
    QUuid home;
    // Projects, Clients under it, Gamma under Clients; Other; and a loop of
    // two folders naming each other.
    const QList<FolderInfo> folders{folder("p"), folder("c", "p"), folder("g", "c"), folder("o"),
                                    folder("l1", "l2"), folder("l2", "l1")};
};

TEST_F(FolderAssociationsTest, ALaneGivenToAFolderCarriesItsSubtreeAndPlacementFollows) {
    answer(folders);
    // Gamma gets its own row before the view opens, so the later choice on Projects has a
    // descendant's row to delete.
    ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation("g", "Folder g", home));
    auto view = openView();
    ASSERT_EQ(view->currentState(), QStringLiteral("folders"));
    EXPECT_EQ(view->size(), QSize(700, 500));
    EXPECT_EQ(shape(view->folderItems()), QStringLiteral("p(c(g)) o l1(l2)"));
    EXPECT_FALSE(view->treeItemFor("p")->isExpanded());
    // The board's lanes, in position order, after "(None)"; a lane added in this run is there.
    QComboBox* menu = view->pickerFor("o");
    QStringList options;
    for (int i = 0; i < menu->count(); ++i) options.append(menu->itemText(i));
    EXPECT_EQ(options, (QStringList{"(None)", "Default", "Work", "Home"}));
    EXPECT_EQ(view->pickerFor("g")->currentText(), QStringLiteral("Home"));

    // Work on Projects: its own row is stored, Gamma's is deleted, the subtree inherits.
    const QUuid refresh = view->refreshID();
    choose(*view, "p", QStringLiteral("Work"));
    EXPECT_EQ(stored(), (FolderAssociationTree::Associations{{"p", work}}));
    EXPECT_NE(view->refreshID(), refresh);
    EXPECT_EQ(shape(view->folderItems()), QStringLiteral("p(c*(g*)) o l1(l2)"));
    // An inherited lane is shown but cannot be changed here: the picker is disabled, in italics,
    // and has a down arrow after the lane's name.
    QComboBox* gamma = view->pickerFor("g");
    EXPECT_FALSE(gamma->isEnabled());
    EXPECT_TRUE(gamma->font().italic());
    EXPECT_EQ(gamma->currentText(), QStringLiteral("Work (\u2193)"));
    EXPECT_FALSE(view->treeItemFor("p")->isExpanded()) << "the rebuilt list starts collapsed";

    // Another lane for the same folder leaves one row; the loop gets a lane too.
    choose(*view, "p", QStringLiteral("Home"));
    choose(*view, "p", QStringLiteral("Work"));
    choose(*view, "l1", QStringLiteral("Home"));
    EXPECT_EQ(stored(), (FolderAssociationTree::Associations{{"p", work}, {"l1", home}}));

    // Placement reads the stored associations through the same folder tree.
    const QHash<QString, QUuid> lanes =
        place({taskIn("tp", "p"), taskIn("tg", "g"), taskIn("to", "o"), taskIn("tl", "l2")});
    EXPECT_EQ(lanes.value("tp"), work);
    EXPECT_EQ(lanes.value("tg"), work);
    EXPECT_EQ(lanes.value("tl"), home);
    EXPECT_EQ(lanes.value("to"), board->swimLaneManager().defaultLane()->id);

    // "(None)" on Clients with nothing stored changes nothing; on Projects it
    // removes only Projects' row, and a subfolder's own lane stays.
    view.reset();
    // This row is saved straight to the store, past the sheet, so a new view is opened to load it.
    ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation("g", "Folder g", home));
    view = openView();
    choose(*view, "o", QStringLiteral("(None)"));  // no row of its own: nothing changes
    choose(*view, "p", QStringLiteral("(None)"));
    // Gamma keeps Home as its own lane and so has no star, while l2 inherits Home from l1. Only
    // the row of Projects is gone.
    EXPECT_EQ(stored(), (FolderAssociationTree::Associations{{"g", home}, {"l1", home}}));
    EXPECT_EQ(shape(view->folderItems()), QStringLiteral("p(c(g)) o l1(l2*)"));
}

TEST_F(FolderAssociationsTest, FailedAndEmptyFetchesShowTheirStates) {
    // The first three messages belong to the runner that exits with an error, the last two to the
    // missing runner. They are registered up front, before the first fetch can log them.
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed with status"));
    MessageCapture::expectInTest(QStringLiteral("JXA error output: execution error: Error: OmniFocus is not running"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: omniFocusNotRunning"));
    MessageCapture::expectInTest(QStringLiteral("Failed to execute JXA process: No script runner at"));
    MessageCapture::expectInTest(QStringLiteral("JXA execution failed after retries: jxaExecutionFailed(\"No script"));
    // The fake runner is made to fail as a script would: error text on stderr and a non-zero exit
    // status.
    write(QStringLiteral("stderr"), "execution error: Error: OmniFocus is not running (-600)\n");
    write(QStringLiteral("exit"), "1");
    auto failed = openView();
    EXPECT_EQ(failed->currentState(), QStringLiteral("error"));
    ASSERT_TRUE(failed->errorMessage());
    EXPECT_TRUE(failed->errorMessage()->startsWith(QStringLiteral("Failed to load data: ")));
    QLabel* message = failed->findChild<QLabel*>(QStringLiteral("errorText"));
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Failed to load data: ")));
    // The whole message shows, wrapped over the sheet's width: no line is cut.
    QCoreApplication::processEvents();
    EXPECT_TRUE(message->isVisible());
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));

    // A fetch that ends without an answer (the runner stopped at quit) fails
    // too, rather than reading a folder list that is not there.
    auto cancelled = std::make_unique<FolderAssociationsView>(*board, [] {
        // The future is finished yet holds no result, unlike one that holds an empty list. The
        // first must end in the error state, the second in the empty state.
        QPromise<QList<FolderInfo>> promise;
        promise.start();
        promise.finish();
        return promise.future();
    });
    cancelled->show();
    pump([&] { return !cancelled->isLoading(); }, 30000);
    EXPECT_EQ(cancelled->currentState(), QStringLiteral("error"));
    ASSERT_TRUE(cancelled->errorMessage());
    EXPECT_EQ(*cancelled->errorMessage(), QStringLiteral("Failed to load data: The folder list did not arrive."));

    // No runner at all.
    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(), m_runnerDir.filePath("none"));
    auto missing = openView();
    EXPECT_EQ(missing->currentState(), QStringLiteral("error"));

    UserDefaults::standard().setString(Preferences::omniFocusScriptRunnerPath.name(),
                                       fixturePath(QStringLiteral("omnifocus/fake-runner.sh")));
    // The files keep their content between fetches, so the failure set up earlier has to be undone
    // before testing successful replies.
    write(QStringLiteral("exit"), "0");
    write(QStringLiteral("stderr"), "");
    // An empty reply, and OmniFocus switched off: the sheet says which, and
    // asks the runner nothing while the source is off.
    answer({});
    const struct {
        const char* name;
        bool enabled;
        const char* title;
        const char* text;
        int calls;
    } empties[] = {
        {"no folders", true, "No folders found", "Your OmniFocus database doesn't contain any folders.", 1},
        {"switched off", false, "OmniFocus is switched off",
         "Brevant reads no folders while OmniFocus is switched off. Switch it on in Settings \u2192 Task Managers to "
         "see its folders here.",
         0},
    };
    const auto calls = [&] {
        // A missing count file reads as 0 calls. The text is trimmed because a trailing line break
        // would be in the way of the number.
        QFile count(m_runnerDir.filePath(QStringLiteral("count")));
        return count.open(QIODevice::ReadOnly) ? count.readAll().trimmed().toInt() : 0;
    };
    for (const auto& c : empties) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), c.enabled);
        // Earlier fetches have already raised the count, so each case compares the difference: 1
        // call with the source on, 0 with it off.
        const int before = calls();
        auto empty = openView();
        EXPECT_EQ(empty->currentState(), QStringLiteral("empty"));
        EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), QString::fromUtf8(c.title));
        QLabel* text = empty->findChild<QLabel*>(QStringLiteral("emptyText"));
        EXPECT_EQ(text->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(calls() - before, c.calls);
    }
    UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), true);

    // A stored lane that the board no longer has: no option shows as chosen,
    // and choosing a lane replaces the row.
    answer({folder("x")});
    // A freshly made id matches no lane on the board, which stands for a lane deleted after the
    // row was stored.
    ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation("x", "Folder x", QUuid::createUuid()));
    auto stray = openView();
    // An index of -1 means nothing is selected, which differs from "(None)": the row still exists,
    // but its lane cannot be named.
    EXPECT_EQ(stray->pickerFor("x")->currentIndex(), -1);
    choose(*stray, "x", QStringLiteral("Work"));
    EXPECT_EQ(stored(), (FolderAssociationTree::Associations{{"x", work}}));
}

TEST_F(FolderAssociationsTest, AStoreThatRefusesTheWriteChangesNothingOnScreen) {
    // 19 is SQLite's constraint error, the code a trigger's RAISE(ABORT) produces; "refused" is
    // the text given in the trigger below.
    MessageCapture::expectInTest(QStringLiteral("Step failed rc=19: refused"));
    answer(folders);
    auto view = openView();
    // A second connection makes the database refuse new associations.
    sqlite3* db = nullptr;
    // A trigger is part of the database file, so it stays in force for the application's own
    // connection after this one is closed. It is created after the view has loaded, so that the
    // choice is the first write to meet it.
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON folderAssociations "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QUuid refresh = view->refreshID();
    choose(*view, "p", QStringLiteral("Work"));
    EXPECT_TRUE(stored().isEmpty());
    // The same id shows that no refresh took place, so the tree and the associations checked next
    // are those from before the choice.
    EXPECT_EQ(view->refreshID(), refresh);
    EXPECT_EQ(shape(view->folderItems()), QStringLiteral("p(c(g)) o l1(l2)"));
    EXPECT_TRUE(view->associations().isEmpty());
    // The helper had already moved the picker to "Work", so this checks that the refused choice
    // was put back on screen and not just left out of the store.
    EXPECT_EQ(view->pickerFor("p")->currentText(), QStringLiteral("(None)"));
}
