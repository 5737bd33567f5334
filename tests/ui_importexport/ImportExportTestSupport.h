/*
 * Gives the import and export tests their common ground: an empty test clipboard, the plain-text
 * source on and the other two off, and helpers that work the sheets as a user would. SetUp()
 * builds no board; a test or derived fixture calls makeBoard() first, because the helpers that
 * read the board dereference it unchecked.
 */
#pragma once

#include "app/ShellTestSupport.h"

#include "core/board/BoardState.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/persistence/TaskService.h"
#include "platform/Pasteboard.h"
#include "ui/importexport/TaskImportView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>

#include <memory>

// A real board over a database in the test's temporary folder; the clipboard
// is the test store (the test main switches it on), never the user's.
class ImportExportTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Pasteboard::shared().useTestStore(true);
        Pasteboard::shared().clear();
        UserDefaults::standard().setBool(QStringLiteral("isOmniFocusEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isRemindersEnabled"), false);
        UserDefaults::standard().setBool(QStringLiteral("isPlainTextEnabled"), true);
    }
    void TearDown() override {
        // Windows close while the board they refer to still exists; work under way then settles
        // before the board is destroyed.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        settle();
        board.reset();
        settle();
        // Covers a test that switched to a real clipboard and did not switch back.
        Pasteboard::shared().useTestStore(true);
        ShellTest::TearDown();
    }
    void makeBoard() {
        board = std::make_unique<BoardState>();
        settle();
    }
    QUuid columnId(const QString& name) const {
        // The first match wins, and an unknown name gives a null id, not a failure.
        for (const Column& c : board->columns())
            if (c.name == name) return c.id;
        return {};
    }
    QUuid laneId(const QString& name) const {
        for (const SwimLane& l : board->swimLanes())
            if (l.name == name) return l.id;
        return {};
    }
    static SwimLane lane(const QString& name) {
        SwimLane l;
        l.id = QUuid::createUuid();
        l.name = name;
        // "Errands" gives "lane-errands", so names differing only in case share a stableId
        // although their ids differ.
        l.stableId = QStringLiteral("lane-") + name.toLower();
        l.height = 300;
        return l;
    }
    // Chooses the picker's entry of that text as a user would, with the keyboard.
    static bool choose(QComboBox* picker, const QString& text) {
        const int index = picker->findText(text);
        if (index < 0) return false;
        picker->setFocus();
        // Home gives a known start, so index 2 takes two Down presses; the final text check
        // catches keys that did not arrive.
        QTest::keyClick(picker, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(picker, Qt::Key_Down);
        return picker->currentText() == text;
    }
    static void pressOk(QMessageBox* box) {
        // A null box ends only this helper; the calling test carries on.
        ASSERT_TRUE(box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The import sheet over the board, shown and active as the menu opens it.
    std::unique_ptr<TaskImportView> openImportSheet() {
        auto sheet = std::make_unique<TaskImportView>(*board);
        sheet->show();
        sheet->activateWindow();
        QApplication::setActiveWindow(sheet.get());
        // ASSERT_TRUE cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }
    QList<WorkItemPtr> plainTextTasks() const {
        QList<WorkItemPtr> list;
        for (const auto& task : board->getAllPlainTextTasks()) list.append(task);
        return list;
    }

    std::unique_ptr<BoardState> board;
};
