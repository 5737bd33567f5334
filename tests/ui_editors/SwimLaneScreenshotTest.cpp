/*
 * Fills a board with three lanes and four tasks, then photographs the lane views against it, once
 * in the style's standard palette and once in the dark one. Each view lives on the stack in its
 * own block, so it is gone before the next is built. Both passes share the board, so a change made
 * for one picture has to be undone before the next.
 */
#include "EditorsTestSupport.h"
#include "support/ScreenshotFixture.h"

#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "ui/editors/IconPickerView.h"
#include "ui/editors/SwimLaneEditView.h"
#include "ui/editors/SwimLaneHeaderView.h"
#include "ui/editors/SwimLaneManagementView.h"
#include "ui/editors/SwimlanesSettingsPaneView.h"
#include "ui/settings/SettingsView.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// Pictures of the lane editor, the icon picker, the Manage Swimlanes sheet,
// the Swimlanes pane and lane headers, Fusion style, light and dark. Runs
// only when BREVANT_SCREENSHOT_DIR names a folder to write them to.
class SwimLaneScreenshots : public ScreenshotFixture<EditorsTest> {
protected:
    // Overrides four fields of the settings pane's template and opens a task map under the
    // template's id. Tasks are later filed under that same id, so callers keep the returned lane
    // instead of building another.
    SwimLane addLane(const QString& name, const QString& icon, std::optional<QString> colour, double height) {
        SwimLane l = SwimlanesSettingsPaneView::makeTemplate();
        l.name = name;
        l.icon = icon;
        l.colorHex = colour;
        l.height = height;
        board->swimLaneManager().addSwimLane(l);
        board->initializeSwimLaneTaskMap(l.id);
        return l;
    }
};

TEST_F(SwimLaneScreenshots, LaneEditorPickerSheetPaneAndHeaders) {
    MessageCapture::expectInTest(QStringLiteral("Legacy code attempting to set tasksBySwimLane directly"));
    // The markup in the name lets the pictures show whether a view prints it literally or renders
    // it as rich text.
    const SwimLane work = addLane(QStringLiteral("Work <b>bold?</b>"), QStringLiteral("briefcase"), QStringLiteral("#2E86DE"), 400);
    const SwimLane home = addLane(QStringLiteral("Home"), QStringLiteral("heart"), QStringLiteral("#E67E22"), 312.5);
    addLane(QStringLiteral("Someday"), QStringLiteral("tray"), std::nullopt, 300);
    const QUuid todo = board->columns().at(0).id;
    int n = 0;
    // One running id, t0 to t3, serves as the first two arguments, and the fixed UTC time keeps
    // the dates equal between runs. The calls below put three tasks in Work and one in Home;
    // Someday stays empty.
    auto task = [&](const QUuid& lane) {
        const QString id = QStringLiteral("t%1").arg(n++);
        board->addTaskToColumn(std::make_shared<PlainTextWorkItem>(id, id, std::nullopt, std::nullopt, std::nullopt,
                                                                   QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC),
                                                                   std::nullopt, false, nullptr, nullptr, false, false,
                                                                   std::nullopt, std::nullopt, std::nullopt,
                                                                   QStringList{}, std::nullopt),
                               todo, lane);
    };
    for (int i = 0; i < 3; ++i) task(work.id);
    task(home.id);
    settle();

    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkScreenshotPalette() : QApplication::style()->standardPalette());
        {
            SwimLaneEditView editor(*board, work, false, {});
            editor.show();
            save(&editor, "swimlane-editor", dark);
            // Selecting everything makes the typed text replace the old name. The result, Home, is
            // already the second lane's name, which gives the invalid state to photograph.
            editor.nameField()->selectAll();
            QTest::keyClicks(editor.nameField(), QStringLiteral("Home"));
            save(&editor, "swimlane-editor-invalid", dark);
            editor.changeIconButton()->click();
            ASSERT_TRUE(editor.iconPickerPopup());
            save(editor.iconPickerPopup(), "icon-picker", dark);
        }
        {
            SwimLaneManagementView sheet(*board);
            sheet.resize(520, 420);
            sheet.show();
            save(&sheet, "manage-swimlanes-sheet", dark);
        }
        {
            SettingsView view(board.get());
            view.resize(760, 520);
            view.setSelectedPane(QStringLiteral("swimlanes"));
            view.show();
            save(&view, "swimlanes-pane", dark);
        }
        {
            QWidget holder;
            auto* box = new QVBoxLayout(&holder);
            box->setContentsMargins(8, 8, 8, 8);
            auto* a = new SwimLaneHeaderView(work, 1.0, *board, &holder);
            SwimLane collapsed = home;
            collapsed.isExpanded = false;
            auto* b = new SwimLaneHeaderView(collapsed, 1.0, *board, &holder);
            auto* c = new SwimLaneHeaderView(board->swimLaneManager().swimLanes().at(0), 1.0, *board, &holder);
            auto* d = new SwimLaneHeaderView(work, 2.0, *board, &holder);
            for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(c), static_cast<QWidget*>(d)})
                box->addWidget(w);
            holder.resize(520, holder.sizeHint().height());
            holder.show();
            // The collapsed one with the keyboard on it, in its ring.
            b->setFocusPolicy(Qt::TabFocus);
            // Keyboard focus takes effect only in an active window, so the holder is activated
            // first and pending events run before the picture.
            holder.activateWindow();
            b->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            // Isolation goes by id, so it reaches the collapsed copy as well. The same call after
            // the picture lifts it again, ready for the dark pass.
            board->isolateSwimLane(home.id);
            save(&holder, "swimlane-headers", dark);
            board->isolateSwimLane(home.id);
        }
    }
}
