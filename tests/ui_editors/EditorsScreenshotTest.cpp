/*
 * Sets up one board with an extra column, an extra lane and one stored folder association, then
 * goes through the editors twice, light and dark, saving pictures on the way. Each view lives in
 * its own block, so it is destroyed before the next one opens on the same board. The folder sheet
 * takes its folders from a lambda supplied here, which is how its loaded, empty, failed and
 * loading states are produced on demand.
 */
#include "EditorsTestSupport.h"
#include "support/ScreenshotFixture.h"

#include "core/board/SwimLaneManager.h"
#include "core/services/AppError.h"
#include "core/sources/TaskFutures.h"
#include "ui/editors/ColumnEditView.h"
#include "ui/editors/ColumnRow.h"
#include "ui/editors/ColumnSettingsPaneView.h"
#include "ui/editors/FolderAssociationsView.h"
#include "ui/settings/SettingsView.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QLineEdit>
#include <QPromise>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidget>

// Pictures of the column editor, the Columns and Swimlanes panes and the
// folder association sheet in each of its states, Fusion style, light and dark. Runs only when
// BREVANT_SCREENSHOT_DIR names a folder to write them to.
class EditorsScreenshots : public ScreenshotFixture<EditorsTest> {
};

TEST_F(EditorsScreenshots, ColumnEditorColumnsAndSwimlanesPanesAndFolderAssociations) {
    // Registered before the board is touched, so the message is already expected if a step below
    // logs it.
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly"));
    Column review = ColumnSettingsPaneView::makeTemplate();
    // The tags in the name let the pictures show whether it is drawn as plain text or read as
    // markup.
    review.name = QStringLiteral("Review <b>now</b>");
    review.type = ColumnType::active;
    review.wipLimit = 3;
    review.colorHex = QStringLiteral("#8E44AD");
    board->addColumn(review);
    SwimLane work = SwimLaneManager::makeDefaultLane();
    // The lane starts from the default lane's values, so its identity is replaced before it joins
    // the board as a separate lane.
    work.id = QUuid::createUuid();
    work.name = QStringLiteral("Work");
    work.icon = QStringLiteral("briefcase");
    work.stableId = QStringLiteral("work");
    work.position = 1;
    board->swimLaneManager().addSwimLane(work);
    // "p" is the id of Projects in the folder list below, so that picture has a stored lane with
    // Clients and Gamma beneath it.
    ASSERT_TRUE(PersistenceManager::shared().saveFolderAssociation("p", "Projects", work.id));

    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        {
            ColumnEditView editor(*board, *column(QStringLiteral("Doing")), false, {});
            editor.show();
            save(&editor, "column-editor", dark);
            auto* wip = qobject_cast<QLineEdit*>(editor.control(ColumnEditView::Field::wipLimit));
            // Selecting the text first makes the typed keys replace the old value; without it the
            // 0 would be added to what is there.
            wip->selectAll();
            QTest::keyClicks(wip, QStringLiteral("0"));
            auto* name = qobject_cast<QLineEdit*>(editor.control(ColumnEditView::Field::name));
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("To Do"));
            save(&editor, "column-editor-invalid", dark);
        }
        {
            SettingsView view(board.get());
            view.resize(760, 520);
            view.setSelectedPane(QStringLiteral("columns"));
            view.show();
            save(&view, "columns-pane", dark);
            // A row with keyboard focus.
            auto* pane = qobject_cast<ColumnSettingsPaneView*>(view.currentPaneWidget());
            ASSERT_TRUE(pane);
            // Keyboard focus needs an active window, and the Tab reason makes the focus arrive as
            // it would from the keyboard.
            view.activateWindow();
            pane->rows().value(1)->setFocus(Qt::TabFocusReason);
            save(&view, "columns-pane-focused-row", dark);
        }
        {
            SettingsView view(board.get());
            view.resize(760, 520);
            view.setSelectedPane(QStringLiteral("swimlanes"));
            view.show();
            save(&view, "swimlanes-pane", dark);
        }
        {
            const QList<FolderInfo> folders{{"p", "Projects", std::nullopt}, {"c", "Clients", QStringLiteral("p")},
                                            {"g", "Gamma", QStringLiteral("c")}, {"o", "Other", std::nullopt},
                                            {"l1", "Loop A", QStringLiteral("l2")}, {"l2", "Loop B", QStringLiteral("l1")}};
            FolderAssociationsView view(*board, [folders] { return readyFuture(folders); });
            view.show();
            pump([&] { return !view.isLoading(); });
            // The tree is filled from the fetched folders, so it can be expanded only after
            // loading has ended.
            view.tree()->expandAll();
            save(&view, "folder-associations", dark);
        }
        {
            FolderAssociationsView view(*board, [] { return readyFuture(QList<FolderInfo>{}); });
            view.show();
            pump([&] { return !view.isLoading(); });
            save(&view, "folder-associations-empty", dark);
        }
        {
            FolderAssociationsView view(
                *board, [] { return failedFuture<QList<FolderInfo>>(AppError("test", 1, "OmniFocus is not running")); });
            view.show();
            pump([&] { return !view.isLoading(); });
            save(&view, "folder-associations-error", dark);
        }
        {
            // A QPromise can be moved but not copied, so a shared pointer lets the lambda and the
            // test hold the same one. Started but unfinished, it keeps the sheet loading for the
            // picture.
            auto promise = std::make_shared<QPromise<QList<FolderInfo>>>();
            promise->start();
            FolderAssociationsView view(*board, [promise] { return promise->future(); });
            view.show();
            save(&view, "folder-associations-loading", dark);
            promise->addResult(QList<FolderInfo>{});
            promise->finish();
        }
    }
}
