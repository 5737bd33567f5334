#include "SettingsTestSupport.h"

#include "core/omnifocus/FolderTree.h"
#include "core/services/AppError.h"
#include "core/services/Preferences.h"
#include "core/sources/TaskFutures.h"
#include "support/AccessibleActions.h"
#include "ui/settings/OmniFocusConfigurationView.h"
#include "ui/settings/ToggleSwitch.h"
#include "support/MessageCapture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

FolderInfo folder(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt) {
    return FolderInfo{id, name, std::move(parent)};
}

// "id(child child ...)" for a tree, so a whole shape compares in one line.
QString shape(const QList<FolderNode>& nodes) {
    QStringList parts;
    for (const FolderNode& node : nodes) {
        QString part = node.id;
        if (node.children) {
            EXPECT_FALSE(node.children->isEmpty()) << "a node's children are absent, never an empty list";
            part += QLatin1Char('(') + shape(*node.children) + QLatin1Char(')');
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

TEST(FolderTreeTest, BuildsRootsChildrenAndSkipsCycles) {
    MessageCapture::expectInTest(QStringLiteral("Folder X appears inside its own subtree; skipping it"));
    struct Case {
        const char* name;
        QList<FolderInfo> folders;
        QString expected;
    };
    const QList<Case> cases{
        {"children keep the delivered order, also when unsorted",
         {folder("w", "Work"), folder("z", "Zeta", "w"), folder("a", "Alpha", "w"), folder("h", "Home")},
         "w(z a) h"},
        {"a parent that was not delivered makes a root",
         {folder("c", "Child", "missing"), folder("r", "Root")}, "c r"},
        {"deep nesting", {folder("a", "A"), folder("b", "B", "a"), folder("c", "C", "b")}, "a(b(c))"},
        {"two folders naming each other are not shown, nor their descendants",
         {folder("x", "X", "y"), folder("y", "Y", "x"), folder("d", "D", "x"), folder("r", "Root")}, "r"},
        {"a folder that is its own parent is not shown",
         {folder("s", "Self", "s"), folder("k", "Kid", "s"), folder("r", "Root")}, "r"},
        {"an id repeating an ancestor's ends the walk",
         {folder("X", "A"), folder("Y", "B", "X"), folder("X", "C", "Y")}, "X(Y)"},
        {"a repeated id takes the first folder of that id",
         {folder("p", "Parent"), folder("p", "Again"), folder("q", "Kid", "p")}, "p(q) p(q)"},
        {"no folders", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<FolderNode> roots = FolderTree::build(c.folders);
        EXPECT_EQ(shape(roots), c.expected);
    }
    const QList<FolderNode> roots = FolderTree::build({folder("p", "Parent"), folder("p", "Again")});
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[1].name, QStringLiteral("Parent"));
}

TEST(FolderTreeTest, SwitchingActsOnTheSubtreeAndNeverOnAncestors) {
    const QList<FolderNode> roots = FolderTree::build(
        {folder("p", "P"), folder("c1", "C1", "p"), folder("g", "G", "c1"), folder("c2", "C2", "p"), folder("o", "Other")});
    QSet<QString> excluded;
    FolderTree::setSubtreeExcluded(*FolderTree::find(roots, "p"), true, excluded);
    EXPECT_EQ(excluded, (QSet<QString>{"p", "c1", "g", "c2"}));
    FolderTree::setSubtreeExcluded(*FolderTree::find(roots, "c1"), false, excluded);
    EXPECT_EQ(excluded, (QSet<QString>{"p", "c2"}));
    // Excluded one by one, then the parent switched on: all clear.
    FolderTree::setSubtreeExcluded(*FolderTree::find(roots, "g"), true, excluded);
    FolderTree::setSubtreeExcluded(*FolderTree::find(roots, "p"), false, excluded);
    EXPECT_TRUE(excluded.isEmpty());
}

class ImportFilterSheetTest : public SettingsTest {
protected:
    std::unique_ptr<OmniFocusConfigurationView> open(const QList<FolderInfo>& folders) {
        return open([folders] { return readyFuture(folders); });
    }
    std::unique_ptr<OmniFocusConfigurationView> open(OmniFocusConfigurationView::FolderLoader loader) {
        auto sheet = std::make_unique<OmniFocusConfigurationView>(std::move(loader));
        sheet->show();
        pump([&] { return !sheet->isLoading(); });
        return sheet;
    }
    static OmniFocusConfiguration stored() { return OmniFocusConfiguration::load(); }
    static QSet<QString> storedExclusions() {
        const QStringList ids = stored().excludedFolderIDs;
        return QSet<QString>(ids.cbegin(), ids.cend());
    }
    static void click(ToggleSwitch* toggle) {
        ASSERT_TRUE(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
    }
    const QList<FolderInfo> folders{folder("p", "Projects"), folder("c1", "Clients", "p"), folder("g", "Gamma", "c1"),
                                    folder("c2", "Chores", "p"), folder("o", "Other")};
};

TEST_F(ImportFilterSheetTest, EachSwitchSavesTheSubtreeAtOnceAndKeepsTheOtherLists) {
    OmniFocusConfiguration before{{"gone"}, {"proj1"}, {"tag1", "tag2"}};
    before.save();
    auto sheet = open(folders);
    ASSERT_EQ(sheet->currentState(), QStringLiteral("tree"));
    EXPECT_EQ(sheet->size(), QSize(500, 400));
    EXPECT_EQ(sheet->tree()->topLevelItemCount(), 2);
    EXPECT_FALSE(sheet->itemFor("p")->isExpanded());  // collapsed at first
    EXPECT_EQ(sheet->itemFor("o")->childCount(), 0);
    for (const char* id : {"p", "c1", "g", "c2", "o"}) EXPECT_TRUE(sheet->switchFor(id)->isChecked()) << id;

    click(sheet->switchFor("p"));
    EXPECT_EQ(storedExclusions(),
              (QSet<QString>{"gone", "p", "c1", "g", "c2"}));
    EXPECT_FALSE(sheet->switchFor("g")->isChecked());

    click(sheet->switchFor("c1"));  // a child back on inside an excluded parent
    EXPECT_TRUE(sheet->switchFor("c1")->isChecked());
    EXPECT_TRUE(sheet->switchFor("g")->isChecked());
    EXPECT_FALSE(sheet->switchFor("p")->isChecked());
    EXPECT_EQ(storedExclusions(),
              (QSet<QString>{"gone", "p", "c2"}));
    EXPECT_EQ(stored().excludedProjectIDs, QStringList{"proj1"});
    EXPECT_EQ(stored().excludedTagIDs, (QStringList{"tag1", "tag2"}));

    // "Done" closes and writes nothing more.
    const QByteArray record = *UserDefaults::standard().dataValue(Preferences::omniFocusConfiguration.name());
    sheet->findChild<QPushButton*>("done")->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(*UserDefaults::standard().dataValue(Preferences::omniFocusConfiguration.name()), record);
}

// A folder's switch toggled through its accessibility action saves as a click does.
TEST_F(ImportFilterSheetTest, TheScreenReadersToggleSavesTheSwitch) {
    auto sheet = open(folders);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(runOfferedAction(sheet->switchFor("o"), QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(sheet->switchFor("o")->isChecked(), on);
        EXPECT_EQ(storedExclusions().contains("o"), !on);
    }
}

TEST_F(ImportFilterSheetTest, StoredExclusionsShowOffAndTheParentSwitchClearsThemAll) {
    OmniFocusConfiguration{{"c1", "g"}, {}, {}}.save();
    auto sheet = open(folders);
    EXPECT_FALSE(sheet->switchFor("c1")->isChecked());
    EXPECT_FALSE(sheet->switchFor("g")->isChecked());
    EXPECT_TRUE(sheet->switchFor("p")->isChecked());
    click(sheet->switchFor("p"));  // off: everything below
    click(sheet->switchFor("p"));  // on: everything below, also the ones excluded one by one
    EXPECT_TRUE(stored().excludedFolderIDs.isEmpty());
    EXPECT_TRUE(sheet->switchFor("g")->isChecked());
}

TEST_F(ImportFilterSheetTest, FailureEmptyListAndMarkupInNames) {
    {
        auto sheet = open([] { return failedFuture<QList<FolderInfo>>(AppError("test", 7, "OmniFocus is not running")); });
        EXPECT_EQ(sheet->currentState(), QStringLiteral("error"));
        EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("Failed to load folders: OmniFocus is not running"));
        EXPECT_EQ(sheet->tree()->topLevelItemCount(), 0);
        EXPECT_FALSE(UserDefaults::standard().contains(Preferences::omniFocusConfiguration.name()));
    }
    {
        // A cancelled fetch (the runner stopped at quit) fails too, rather than looking like no folders.
        auto sheet = open([] {
            QPromise<QList<FolderInfo>> promise;
            promise.start();
            promise.finish();
            return promise.future();
        });
        EXPECT_EQ(sheet->currentState(), QStringLiteral("error"));
    }
    {
        auto sheet = open(QList<FolderInfo>{});
        EXPECT_EQ(sheet->currentState(), QStringLiteral("empty"));
        bool found = false;
        for (QLabel* label : sheet->findChildren<QLabel*>())
            found = found || (label->text() == QStringLiteral("No folders found") && label->isVisible());
        EXPECT_TRUE(found);
    }
    {
        // Only cycles: nothing to show.
        auto sheet = open({folder("a", "A", "b"), folder("b", "B", "a")});
        EXPECT_EQ(sheet->currentState(), QStringLiteral("empty"));
    }
    {
        auto sheet = open({folder("h", "<b>Bold</b> & <i>co</i>")});
        EXPECT_EQ(sheet->itemFor("h")->text(0), QStringLiteral("<b>Bold</b> & <i>co</i>"));
        EXPECT_EQ(sheet->switchFor("h")->accessibleName(), QStringLiteral("<b>Bold</b> & <i>co</i>"));
    }
}

}  // namespace
