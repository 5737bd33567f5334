#include "ui_importexport/ImportExportTestSupport.h"

#include "app/EndToEndSupport.h"
#include "core/services/NotificationNames.h"
#include "ui/app/ContentView.h"
#include "ui/importexport/TaskExportView.h"
#include "ui/importexport/TaskImportView.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

// Import and export as a new user meets them: the real main window over the
// real board and plain-text source, the board database in a temporary
// folder, a list copied to the (test) clipboard; the menu commands open the
// sheets.
namespace {

const QString copiedList = QStringLiteral(
    "- [ ] Buy milk #home\n"
    "- [ ] Plan the trip #travel #fun\n"
    "- [ ] Renew passport");

class ImportExportEndToEnd : public EndToEndTest<ImportExportTest> {
protected:
    template <typename Sheet>
    Sheet* openSheet(const QString& notification, ContentView::Sheet which) {
        NotificationCenter::defaultCenter().post(notification);
        runAll();
        auto* sheet = qobject_cast<Sheet*>(window->contentView()->sheet(which));
        if (!sheet || !sheet->isVisible()) return nullptr;
        QApplication::setActiveWindow(sheet);
        return sheet;
    }
    QStringList namesIn(const QString& column, const QString& lane) const {
        QStringList names;
        BoardState& board = liveBoard();
        QUuid c, l;
        for (const Column& x : board.columns())
            if (x.name == column) c = x.id;
        for (const SwimLane& x : board.swimLanes())
            if (x.name == lane) l = x.id;
        for (const WorkItemPtr& task : board.tasksForColumnAndSwimLane(c, l)) names.append(task->name());
        names.sort();
        return names;
    }
};

TEST_F(ImportExportEndToEnd, AListImportedIntoDoingAndALaneSurvivesARestartAndExportsAsItCame) {
    start();
    liveBoard().swimLaneManager().addSwimLane(lane(QStringLiteral("Errands")));
    runAll();

    // The list was copied from a text editor; the import sheet takes it at once.
    Pasteboard::shared().setText(copiedList);
    auto* import = openSheet<TaskImportView>(NotificationNames::showTaskImportView, ContentView::Sheet::taskImport);
    ASSERT_TRUE(import);
    ASSERT_TRUE(import->isPreviewMode());
    EXPECT_EQ(import->taskList()->count(), 3);
    ASSERT_TRUE(choose(import->columnPicker(), QStringLiteral("Doing")));
    ASSERT_TRUE(choose(import->swimLanePicker(), QStringLiteral("Errands")));
    QTest::mouseClick(import->importButton(), Qt::LeftButton);
    runAll();
    ASSERT_TRUE(import->confirmation());
    EXPECT_EQ(import->confirmation()->text(), "3 tasks have been imported successfully.");
    pressOk(import->confirmation());
    runAll();
    EXPECT_FALSE(window->contentView()->isSheetShowing(ContentView::Sheet::taskImport));
    const QStringList expected{"Buy milk", "Plan the trip", "Renew passport"};
    EXPECT_EQ(namesIn(QStringLiteral("Doing"), QStringLiteral("Errands")), expected);

    // Quit and start again over the same folders: still there, in the same place.
    stop();
    start();
    EXPECT_EQ(namesIn(QStringLiteral("Doing"), QStringLiteral("Errands")), expected);

    // Export the plain-text tasks and read the clipboard back.
    Pasteboard::shared().clear();
    auto* exportSheet = openSheet<TaskExportView>(NotificationNames::showTaskExportView, ContentView::Sheet::taskExport);
    ASSERT_TRUE(exportSheet);
    EXPECT_EQ(exportSheet->exportScope(), ExportScope::plainTextTasks);
    QTest::mouseClick(exportSheet->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(exportSheet->confirmation());
    pressOk(exportSheet->confirmation());
    runAll();
    EXPECT_FALSE(window->contentView()->isSheetShowing(ContentView::Sheet::taskExport));
    const std::optional<QString> pasted = Pasteboard::shared().text();
    ASSERT_TRUE(pasted);
    QStringList pastedLines = pasted->split(QLatin1Char('\n'));
    QStringList copiedLines = copiedList.split(QLatin1Char('\n'));
    pastedLines.sort();
    copiedLines.sort();
    EXPECT_EQ(pastedLines, copiedLines);

    // Grouped by column, the three sit under their one header.
    exportSheet = openSheet<TaskExportView>(NotificationNames::showTaskExportView, ContentView::Sheet::taskExport);
    ASSERT_TRUE(exportSheet);
    QTest::mouseClick(exportSheet->formatButton(ExportFormat::columnOrganized), Qt::LeftButton);
    EXPECT_TRUE(exportSheet->exportText().startsWith(QStringLiteral("# Doing\n\n- [ ] ")));
    EXPECT_EQ(exportSheet->exportText().count(QLatin1Char('#')), 1 + 3);  // the header and the three hashtags
}

}  // namespace
