/*
 * Gives the editor tests a board on top of the settings fixture, with helpers to find columns,
 * reopen the stored data and drive widgets through their accessibility interface. The board is
 * created after the base fixture is ready and destroyed before it is torn down, because it works
 * on the shared store. Work left in the event loop is settled after each of these changes.
 */
#pragma once

#include "ui_settings/SettingsTestSupport.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/services/NotificationNames.h"
#include "ui/editors/EditorAccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <memory>

// A board over a real database in the test's temporary folder, the fake
// clock, and a record of what was spoken and posted.
class EditorsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        board = std::make_unique<BoardState>();
        settle();
    }
    void TearDown() override {
        // Windows are closed and their events handled while the board still exists, since the
        // views hold references to it.
        QApplication::closeAllWindows();
        QCoreApplication::processEvents();
        board.reset();
        settle();
        SettingsTest::TearDown();
    }
    QString dbPath() const { return m_env->dataHome() + QStringLiteral("/Brevant/taskPositions.sqlite"); }
    // Closes the database and the board and opens both again from the same file.
    void restart() {
        // The board goes first and its pending work is settled, so nothing still uses the shared
        // store when it is replaced.
        board.reset();
        settle();
        PersistenceManager::resetShared();
        PersistenceManager::setShared(std::make_unique<PersistenceManager>(dbPath()));
        board = std::make_unique<BoardState>();
        settle();
    }
    QStringList columnNames() const {
        QStringList names;
        for (const Column& c : board->columnManager().columns()) names.append(c.name);
        return names;
    }
    // The result points into the manager's own list and is null for an unknown name; look it up
    // again after changing columns.
    const Column* column(const QString& name) const {
        for (const Column& c : board->columnManager().columns())
            if (c.name == name) return &c;
        return nullptr;
    }
    static void runAction(QWidget* widget, const QString& name) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(iface && iface->actionInterface());
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(name)) << name.toStdString();
        iface->actionInterface()->doAction(name);
    }
    static QStringList actions(QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface && iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
    }

    std::unique_ptr<BoardState> board;
};
