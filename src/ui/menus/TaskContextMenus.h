#pragma once

#include <QPoint>

#include <memory>

class BoardState;
class QMenu;
class QWidget;
class WorkItem;
using WorkItemPtr = std::shared_ptr<WorkItem>;

// The context menus of the board's cards. Two or more selected tasks give
// the multiple-selection menu, whatever card was clicked; otherwise a
// plain-text task gives its own menu and any other task the single-task
// menu. Menus are built fresh for each opening; every action's objectName
// is its title key, so tests and tools can find it.
namespace TaskContextMenus {

enum class Kind { singleTask, plainText, multiSelection };
Kind choose(const WorkItem& task, int selectedCount);

QMenu* buildSingleTaskMenu(BoardState& board, const WorkItemPtr& task, QWidget* parent);
QMenu* buildPlainTextMenu(BoardState& board, const WorkItemPtr& task, QWidget* parent);
QMenu* buildMultiSelectionMenu(BoardState& board, QWidget* parent);
// The menu the rules choose for the clicked task and the current selection.
QMenu* build(BoardState& board, const WorkItemPtr& task, QWidget* parent);

// Shows the chosen menu at `globalPos`; it deletes itself when closed.
void popup(BoardState& board, const WorkItemPtr& task, const QPoint& globalPos, QWidget* parent);

}  // namespace TaskContextMenus
