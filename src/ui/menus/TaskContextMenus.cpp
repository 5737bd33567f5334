/*
 * Builds the context menus for board cards: one for a single sourced task, one for a plain text
 * task and one for a selection of two or more. popup() calls build(), which picks a builder from
 * the clicked task and the selection count, and the finished menu deletes itself on closing. Rows,
 * labels and check marks are worked out once, while building, so a menu is built afresh for each
 * opening. The handlers run later: they hold a raw pointer to the board, which has to outlive the
 * menu, and pass the work to TaskContextMenuActions or to the board itself.
 */
#include "ui/menus/TaskContextMenus.h"

#include "core/board/BoardState.h"
#include "core/board/ColumnManager.h"
#include "core/board/SelectionManager.h"
#include "core/board/SwimLaneManager.h"
#include "core/model/BaseWorkItem.h"
#include "core/model/OmniFocusTask.h"
#include "core/model/PlainTextWorkItem.h"
#include "core/model/ReminderWorkItem.h"
#include "core/sources/reminders/RemindersTaskManager.h"
#include "platform/ContextContinuation.h"
#include "platform/IconMap.h"
#include "platform/Pasteboard.h"
#include "platform/StringTables.h"
#include "platform/Workspace.h"
#include "ui/card/BlockReasonPopup.h"
#include "ui/importexport/TaskExportView.h"
#include "ui/menus/TaskContextMenuActions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace TaskContextMenus {

namespace {

using Actions = TaskContextMenuActions;

// kanban() and selection() look a key up in a named string table. plain() names no table and uses
// the English title itself as the key, so rewording such a title also changes the lookup.
QString kanban(const QString& key) { return StringTables::shared().string(key, QStringLiteral("KanbanCard")); }
QString selection(const QString& key) { return StringTables::shared().string(key, QStringLiteral("TaskSelection")); }
QString plain(const QString& title) { return StringTables::shared().string(title); }

QIcon icon(const QString& symbol) { return IconMap::shared().icon(symbol); }

// The key becomes the object name, so a row can be found whatever language its text is in. The
// menu owns the action and is the context of the connection, so the handler and all it captured go
// away with the menu.
template <typename F>
QAction* add(QMenu* menu, const QString& key, const QString& text, F&& action, const QString& symbol = {}) {
    QAction* a = menu->addAction(text);
    a->setObjectName(key);
    if (!symbol.isEmpty()) a->setIcon(icon(symbol));
    QObject::connect(a, &QAction::triggered, menu, std::forward<F>(action));
    return a;
}

// The row seen in the parent menu is the submenu's menuAction(), a separate object, so both get
// the key as their name.
QMenu* submenu(QMenu* menu, const QString& key, const QString& text, const QString& symbol = {}) {
    QMenu* sub = menu->addMenu(text);
    sub->setObjectName(key);
    sub->menuAction()->setObjectName(key);
    if (!symbol.isEmpty()) sub->setIcon(icon(symbol));
    return sub;
}

// Success is silent here; a caller that wants it announced has to write to the pasteboard itself,
// as the text export does.
void copy(const QString& text) {
    if (!Pasteboard::shared().setText(text)) Actions::showErrorToast(QStringLiteral("Could not copy to the clipboard"));
}

// Where a block-reason popup opens: by the menu that asked for it.
QRect anchorOf(QMenu* menu) { return QRect(menu->pos(), QSize(1, 1)); }

// Opens once the menu has closed, so the popup takes the focus.
void openBlockReason(const WorkItemPtr& task, QMenu* menu) {
    // Position and parent are read now because a menu shown by popup() is deleted after closing;
    // the delayed call must not touch it.
    const QRect anchor = anchorOf(menu);
    // The parent widget may be destroyed before the timer fires; the QPointer then hands over null
    // instead of a dangling pointer.
    QPointer<QWidget> owner = menu->parentWidget();
    QTimer::singleShot(0, qApp, [task, anchor, owner] { BlockReasonPopup::open(task, anchor, owner); });
}

// Lane rows: icon, name and, for the single-task menu, a check on the current lane.
void addLaneRows(QMenu* sub, BoardState& board, const std::function<void(const SwimLane&)>& choose,
                 const std::optional<QUuid>& current) {
    // An empty `current` gives plain rows. A `current` that matches no lane gives checkable rows
    // with none checked.
    for (const SwimLane& lane : board.swimLanes()) {
        QAction* row = sub->addAction(lane.name);
        row->setObjectName(QStringLiteral("lane:") + lane.id.toString(QUuid::WithoutBraces));
        if (lane.icon) row->setIcon(icon(*lane.icon));
        if (current) {
            row->setCheckable(true);
            row->setChecked(*current == lane.id);
        }
        // The lane is captured by value: the handler runs long after the loop, when a reference
        // into the board's lanes could be stale.
        QObject::connect(row, &QAction::triggered, sub, [choose, lane] { choose(lane); });
    }
}

// Both callers use this only for a task that is not blocked; a blocked one gets an Unblock row
// instead. The first row blocks without a reason, the next two with a fixed one.
void addBlockSubmenu(QMenu* menu, BoardState& board, const WorkItemPtr& task, bool withCustom) {
    QMenu* sub = submenu(menu, QStringLiteral("Block"), kanban(QStringLiteral("Block")), QStringLiteral("exclamationmark.triangle"));
    BoardState* b = &board;
    add(sub, QStringLiteral("Block"), kanban(QStringLiteral("Block")), [b, task] {
        Actions::info(QStringLiteral("Blocking task directly: ") + task->id());
        Actions::blockTask(task, std::nullopt, *b);
    });
    // The prefixed text, such as "Block: Waiting for response", serves as string key and object
    // name. blockTask() gets the bare English reason, so what it receives does not depend on the
    // language of the menu.
    for (const QString& reason : {QStringLiteral("Waiting for response"), QStringLiteral("Blocked by another task")}) {
        const QString key = QStringLiteral("Block: ") + reason;
        add(sub, key, kanban(key), [b, task, reason] {
            Actions::info(QStringLiteral("Block with predefined reason: ") + reason);
            Actions::blockTask(task, reason, *b);
        });
    }
    if (withCustom) {
        const QString key = QStringLiteral("Block with Custom Reason...");
        // The task is blocked first, without a reason, and the popup then asks for one. When the
        // block is refused, blockTask() has already told the user and no popup opens.
        add(sub, key, kanban(key), [b, task, menu] {
            Actions::info(QStringLiteral("Opening block reason dialog for task: ") + task->id());
            if (Actions::blockTask(task, std::nullopt, *b)) openBlockReason(task, menu);
        });
    }
}

}  // namespace

// The count is tested before the type, so a plain text task clicked while three cards are selected
// gets the selection menu. With a count of 0 or 1 the task's class decides.
Kind choose(const WorkItem& task, int selectedCount) {
    if (selectedCount >= 2) return Kind::multiSelection;
    if (dynamic_cast<const PlainTextWorkItem*>(&task)) return Kind::plainText;
    return Kind::singleTask;
}

// The task must not be null. The source section depends on its class: OmniFocus tasks, reminders
// and everything else each get their own rows, followed by the common ones.
QMenu* buildSingleTaskMenu(BoardState& board, const WorkItemPtr& task, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("SingleTaskContextMenu"));
    menu->setAccessibleName(QStringLiteral("Task actions"));
    BoardState* b = &board;
    // Handlers that need only the card capture this id. The others capture the shared pointer,
    // which keeps the task alive as long as the menu.
    const QString id = task->id();

    // Source section.
    if (auto of = std::dynamic_pointer_cast<OmniFocusTask>(task)) {
        const QString link = of->omniFocusLink();
        add(menu, QStringLiteral("showInOmniFocus"), kanban(QStringLiteral("showInOmniFocus")), [link] {
            // An empty or malformed link makes an invalid QUrl, and the click then does nothing.
            const QUrl url(link);
            if (url.isValid()) Workspace::shared().openUrl(url);
        });
        add(menu, QStringLiteral("copyAsLink"), kanban(QStringLiteral("copyAsLink")), [link] { copy(link); });
    } else if (auto reminder = std::dynamic_pointer_cast<ReminderWorkItem>(task)) {
        // Reminders live as files here: the item shows the folder that holds them.
        add(menu, QStringLiteral("openInReminders"), kanban(QStringLiteral("openInReminders")), [task] {
            // taskManager() may return null, and dynamic_cast passes null through, so this one
            // test covers both a missing source and one of another class.
            if (auto* manager = dynamic_cast<RemindersTaskManager*>(Actions::taskManager(*task)))
                Workspace::shared().revealInFileManager(manager->eventStore().location());
        });
        QMenu* priority = submenu(menu, QStringLiteral("changePriority"), kanban(QStringLiteral("changePriority")));
        const qint64 current = reminder->reminderPriority();
        struct Row {
            const char* title;
            int value;
            bool marked;
        };
        // A row stands for a range but writes a single value. A reminder at 3 is marked High, and
        // choosing High sets 2; one at 6 is marked Medium, one at 9 Low. The ranges do not
        // overlap, so at most one row is marked, and each written value falls in its own row's
        // range.
        const Row rows[] = {{"None", Actions::priorityNone, current == 0},
                            {"Low", Actions::priorityLow, current >= 7},
                            {"Medium", Actions::priorityMedium, current == 5 || current == 6},
                            {"High", Actions::priorityHigh, current >= 1 && current <= 4}};
        for (const Row& row : rows) {
            // Copied because `rows` is a local array that is gone by the time the handler runs.
            const int value = row.value;
            QAction* a = add(priority, QString::fromLatin1(row.title), plain(QString::fromLatin1(row.title)),
                             [b, reminder, value] { Actions::setReminderPriority(value, reminder, *b); });
            a->setCheckable(true);
            a->setChecked(row.marked);
        }
        add(menu, QStringLiteral("copyTaskID"), kanban(QStringLiteral("copyTaskID")), [id] { copy(id); });
    } else {
        if (const std::optional<QUrl> link = task->appSpecificLink())
            add(menu, QStringLiteral("openInSourceApp"), kanban(QStringLiteral("openInSourceApp")),
                [url = *link] { Workspace::shared().openUrl(url); });
        add(menu, QStringLiteral("copyTaskID"), kanban(QStringLiteral("copyTaskID")), [id] { copy(id); });
    }
    menu->addSeparator();

    // Common items.
    const bool flaggable = std::dynamic_pointer_cast<OmniFocusTask>(task) || std::dynamic_pointer_cast<BaseWorkItem>(task);
    if (flaggable) {
        // The row offers the opposite of the present state: a flagged task shows "unflag".
        const QString key = task->isFlagged() ? QStringLiteral("unflag") : QStringLiteral("flag");
        add(menu, key, kanban(key), [b, task] { Actions::toggleTaskFlag(task, *b); });
    }
    const QString focusKey = board.isTaskFocused(id) ? QStringLiteral("Exit Focus Mode") : QStringLiteral("Focus on Task");
    // The label was chosen while building, but the handler asks the board again, so it leaves or
    // enters focus according to the state at the click.
    QAction* focus = add(menu, focusKey, kanban(focusKey), [b, id] {
        if (b->isTaskFocused(id)) {
            b->clearTaskFocus();
            Actions::announce(QStringLiteral("Task focus mode exited"));
        } else {
            b->focusTask(id);
            Actions::announce(QStringLiteral("Task focus mode activated"));
        }
    });
    focus->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    // Some platforms hide shortcuts in context menus unless an action asks for them to be shown.
    focus->setShortcutVisibleInContextMenu(true);

    // Lanes.
    if (board.swimLanes().size() >= 2) {
        QMenu* lanes = submenu(menu, QStringLiteral("sendToSwimlane"), kanban(QStringLiteral("sendToSwimlane")));
        // A task in no lane passes a null id rather than no value, so the rows stay checkable and
        // none is checked.
        addLaneRows(
            lanes, board,
            [b, id](const SwimLane& lane) {
                // The lane is compared before and after the move: choosing the lane the card is
                // already in gives the same id twice, and nothing is said.
                const std::optional<QUuid> before = b->findSwimLaneForTask(id);
                b->moveTaskToSwimLane(id, lane.id);
                // Spoken only when the card moved.
                if (before != b->findSwimLaneForTask(id))
                    Actions::announce(StringTables::shared().format(QStringLiteral("task.moved.swimlane"),
                                                                    QStringLiteral("KanbanCard"), {lane.name}));
            },
            board.findSwimLaneForTask(id).value_or(QUuid()));
    }

    // Blocking, for open tasks only.
    if (!task->isComplete()) {
        // Either Unblock or the Block submenu is present, never both. The submenu comes without
        // the custom reason row here.
        if (task->isBlocked())
            add(menu, QStringLiteral("Unblock"), kanban(QStringLiteral("Unblock")),
                [b, task] { Actions::unblockTask(task, *b); });
        else
            addBlockSubmenu(menu, board, task, false);
    }
    return menu;
}

QMenu* buildPlainTextMenu(BoardState& board, const WorkItemPtr& task, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("PlainTextContextMenu"));
    menu->setAccessibleName(QStringLiteral("Plain text task actions"));
    BoardState* b = &board;
    const QString id = task->id();

    // Only label and icon are fixed here. Both handlers read isComplete() again at the click and
    // ask for the opposite of what they find.
    if (task->isComplete())
        add(menu, QStringLiteral("Mark Incomplete"), plain(QStringLiteral("Mark Incomplete")),
            [b, task] { Actions::changeCompletionFromMenu(task, *b, !task->isComplete()); }, QStringLiteral("square"));
    else
        add(menu, QStringLiteral("Mark Complete"), plain(QStringLiteral("Mark Complete")),
            [b, task] { Actions::changeCompletionFromMenu(task, *b, !task->isComplete()); },
            QStringLiteral("checkmark.square"));

    QMenu* columns = submenu(menu, QStringLiteral("Move to Column"), plain(QStringLiteral("Move to Column")));
    // Completed columns get no row of their own. Only the existence of one matters further down:
    // with To Do, Doing and two completed columns, an open task sees To Do, Doing and a single
    // Done row, while a completed task sees just the first two.
    std::optional<Column> done;
    for (const Column& column : board.columnManager().columns()) {
        if (column.type == ColumnType::completed) {
            if (!done) done = column;
            continue;
        }
        // At the click the handler prefers the object the board holds for this id at that moment;
        // the captured one is used only when the board has none.
        const QUuid columnId = column.id;
        add(columns, QStringLiteral("column:") + columnId.toString(QUuid::WithoutBraces), column.name,
            [b, task, columnId] { b->moveTask(b->task(task->id()) ? b->task(task->id()) : task, columnId); },
            QStringLiteral("arrow.right"));
    }
    if (!task->isComplete() && done)
        // One write: the move into the completed column is the completion.
        add(columns, QStringLiteral("Done"), plain(QStringLiteral("Done")),
            [b, task] { Actions::changeCompletionFromMenu(task, *b, true); }, QStringLiteral("checkmark.circle"));

    if (board.swimLanes().size() >= 2) {
        QMenu* lanes = submenu(menu, QStringLiteral("Move to Swimlane"), plain(QStringLiteral("Move to Swimlane")));
        addLaneRows(lanes, board, [b, id](const SwimLane& lane) { b->moveTaskToSwimLane(id, lane.id); }, std::nullopt);
    }
    add(menu, QStringLiteral("Copy Task Name"), plain(QStringLiteral("Copy Task Name")), [task] { copy(task->name()); },
        QStringLiteral("doc.on.doc"));
    add(menu, QStringLiteral("Export as Text"), plain(QStringLiteral("Export as Text")),
        [task] {
            // build() brings only plain text tasks here, but the parameter is the general type and
            // formattedText() needs the concrete one. For any other class the click does nothing.
            auto item = std::dynamic_pointer_cast<PlainTextWorkItem>(task);
            if (!item) return;
            if (Pasteboard::shared().setText(item->formattedText()))
                Actions::announce(QStringLiteral("Task exported to clipboard"));
            else
                Actions::showErrorToast(QStringLiteral("Could not copy to the clipboard"));
        },
        QStringLiteral("arrow.up.doc"));
    menu->addSeparator();

    // Completion is not considered here, so a completed plain text task can still be blocked or
    // unblocked, unlike in the single-task menu.
    if (task->isBlocked()) {
        add(menu, QStringLiteral("Unblock"), plain(QStringLiteral("Unblock")),
            [b, task] {
                Actions::info(QStringLiteral("Unblocking task: ") + task->id());
                Actions::unblockTask(task, *b);
            },
            QStringLiteral("exclamationmark.triangle.slash"));
        add(menu, QStringLiteral("Edit Block Reason"), plain(QStringLiteral("Edit Block Reason")),
            [task, menu] {
                // The task was already blocked when this row was added, so the popup opens without
                // a blockTask() call first.
                Actions::info(QStringLiteral("Editing block reason for task: ") + task->id());
                openBlockReason(task, menu);
            },
            QStringLiteral("pencil"));
    } else {
        addBlockSubmenu(menu, board, task, true);
    }
    menu->addSeparator();
    // Uses the same call as the selection menu, with a list of one. The returned count is not
    // needed, since that call reports a refusal itself.
    add(menu, QStringLiteral("Delete Task"), plain(QStringLiteral("Delete Task")),
        [b, id] { Actions::deletePlainTextTasks({id}, *b); }, QStringLiteral("trash"));
    return menu;
}

QMenu* buildMultiSelectionMenu(BoardState& board, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("MultiSelectionContextMenu"));
    menu->setAccessibleName(QStringLiteral("Selected tasks actions"));
    BoardState* b = &board;
    // Serves only for building; handlers must not capture this reference and go through `selected`
    // instead.
    const QSet<QString>& ids = board.selectionManager().selectedTaskIds();
    // Reads the selection at the click. The return type deduced from `auto` is a value, so the
    // action works on a copy that later changes to the selection do not affect.
    auto selected = [b] { return b->selectionManager().selectedTaskIds(); };

    // Ids the board no longer knows are skipped. The type tests below see only the tasks found,
    // while the header counts the ids.
    QList<WorkItemPtr> tasks;
    for (const QString& id : ids)
        if (WorkItemPtr t = board.task(id)) tasks.append(t);
    // std::all_of is true for an empty list, so a test that needs at least one task has to check
    // for that separately, as sameType does.
    auto all = [&](auto is) { return std::all_of(tasks.begin(), tasks.end(), is); };
    auto any = [&](auto is) { return std::any_of(tasks.begin(), tasks.end(), is); };
    auto isOmniFocus = [](const WorkItemPtr& t) { return dynamic_cast<OmniFocusTask*>(t.get()) != nullptr; };
    auto isReminder = [](const WorkItemPtr& t) { return dynamic_cast<ReminderWorkItem*>(t.get()) != nullptr; };
    auto isPlain = [](const WorkItemPtr& t) { return dynamic_cast<PlainTextWorkItem*>(t.get()) != nullptr; };
    auto isBase = [](const WorkItemPtr& t) { return dynamic_cast<BaseWorkItem*>(t.get()) != nullptr; };
    const bool flaggable = all([&](const WorkItemPtr& t) { return isOmniFocus(t) || isBase(t); });
    // Compares the exact class, so a subclass and its base count as different. The emptiness check
    // must come first because tasks.first() needs an element. QByteArray compares the characters
    // of the names; comparing the raw pointers would compare addresses.
    const bool sameType = !tasks.isEmpty() && all([&](const WorkItemPtr& t) {
        return QByteArray(t->metaObject()->className()) == QByteArray(tasks.first()->metaObject()->className());
    });

    const QString headerKey = QStringLiteral("contextMenu.multipleSelection.tasksSelected");
    // The translated text carries the %d itself, so each language can place the number where it
    // belongs. The row is disabled because it is a title, not an action.
    QAction* header = menu->addAction(selection(headerKey).replace(QStringLiteral("%d"), QString::number(ids.size())));
    header->setObjectName(headerKey);
    header->setEnabled(false);
    menu->addSeparator();

    // Turns a fixed action into a click handler. The action is chosen now, the tasks it applies to
    // only at the click.
    auto batch = [b, selected](BatchAction action) { return [b, selected, action] { Actions::performBatchAction(action, selected(), *b); }; };
    using K = BatchAction::Kind;
    add(menu, QStringLiteral("multipleSelection.moveToDone"), selection(QStringLiteral("multipleSelection.moveToDone")),
        batch(BatchAction::of(K::markDone)));
    // Both rows appear whenever every task found is of a class that can be flagged. The present
    // flags are not looked at, since a selection may mix flagged and unflagged tasks.
    if (flaggable) {
        add(menu, QStringLiteral("multipleSelection.flag"), selection(QStringLiteral("multipleSelection.flag")),
            batch(BatchAction::of(K::flag)));
        add(menu, QStringLiteral("multipleSelection.unflag"), selection(QStringLiteral("multipleSelection.unflag")),
            batch(BatchAction::of(K::unflag)));
    }

    // Adds the delete row. clearAll states what happens to the selection afterwards: true empties
    // it, false takes out only the plain text ids. With three plain text tasks and two reminders
    // selected, false leaves the two reminders selected.
    auto deletion = [&](const QString& title, bool clearAll) {
        menu->addSeparator();
        QAction* a = add(menu, title, plain(title), [b, clearAll] {
            // The selection is filtered by class again at the click, so only plain text tasks
            // reach the delete call, whatever else is selected.
            QStringList plainIds;
            for (const QString& id : b->selectionManager().selectedTaskIds())
                if (std::dynamic_pointer_cast<PlainTextWorkItem>(b->task(id))) plainIds.append(id);
            // The delete finishes later, when the board may be gone; the guard is tested before
            // the selection is touched. If nothing was deleted, the selection stays as it was.
            QPointer<BoardState> guard(b);
            thenIn(Actions::deletePlainTextTasks(plainIds, *b), b, [guard, plainIds, clearAll](int deleted) {
                if (!guard || deleted == 0) return;
                if (clearAll)
                    guard->clearSelection();
                else
                    guard->removeFromSelection(plainIds);
            });
        }, QStringLiteral("trash"));
        a->setStatusTip(plain(QStringLiteral("Delete selected plain text tasks permanently")));
    };
    // At most one of these sections is added. Three plain text tasks get "Delete Selected Tasks";
    // two of them plus a reminder are not of one class and get "Delete Plain Text Tasks".
    if (sameType && all(isOmniFocus)) {
        menu->addSeparator();
        add(menu, QStringLiteral("multipleSelection.openInOmniFocus"),
            selection(QStringLiteral("multipleSelection.openInOmniFocus")),
            [b, selected] { Actions::openMultipleInOmniFocus(selected(), *b); });
        add(menu, QStringLiteral("multipleSelection.copyLinks"), selection(QStringLiteral("multipleSelection.copyLinks")),
            [b, selected] { Actions::copyMultipleOmniFocusLinks(selected(), *b); });
    } else if (sameType && all(isReminder)) {
        menu->addSeparator();
        QMenu* priority = submenu(menu, QStringLiteral("multipleSelection.changePriority"),
                                  selection(QStringLiteral("multipleSelection.changePriority")));
        // These rows carry no check marks, as the selected reminders may have different
        // priorities.
        const std::pair<const char*, int> rows[] = {{"None", Actions::priorityNone},
                                                    {"Low", Actions::priorityLow},
                                                    {"Medium", Actions::priorityMedium},
                                                    {"High", Actions::priorityHigh}};
        for (const auto& [title, value] : rows) {
            // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
            const int v = value;
            add(priority, QString::fromLatin1(title), plain(QString::fromLatin1(title)),
                [b, selected, v] { Actions::setBatchReminderPriority(v, selected(), *b); });
        }
    } else if (sameType && all(isPlain)) {
        deletion(QStringLiteral("Delete Selected Tasks"), true);
    } else if (!sameType && any(isPlain)) {
        deletion(QStringLiteral("Delete Plain Text Tasks"), false);
    }

    if (board.swimLanes().size() >= 2) {
        QMenu* lanes = submenu(menu, QStringLiteral("multipleSelection.moveToSwimLane"),
                               selection(QStringLiteral("multipleSelection.moveToSwimLane")));
        addLaneRows(lanes, board,
                    [b, selected](const SwimLane& lane) {
                        Actions::performBatchAction(BatchAction::moveToSwimLane(lane.id), selected(), *b);
                    },
                    std::nullopt);
    }

    if (!tasks.isEmpty()) {
        const bool anyBlocked = any([](const WorkItemPtr& t) { return t->isBlocked(); });
        // Open means not blocked here and says nothing about completion. A selection with one
        // blocked and one unblocked task gets both rows.
        const bool anyOpen = any([](const WorkItemPtr& t) { return !t->isBlocked(); });
        menu->addSeparator();
        if (anyOpen)
            add(menu, QStringLiteral("multipleSelection.blockAll"), selection(QStringLiteral("multipleSelection.blockAll")),
                batch(BatchAction::of(K::blockAll)));
        if (anyBlocked)
            add(menu, QStringLiteral("multipleSelection.unblockAll"),
                selection(QStringLiteral("multipleSelection.unblockAll")), batch(BatchAction::of(K::unblockAll)));
    }

    menu->addSeparator();
    QAction* exportText = add(menu, QStringLiteral("Export Selected as Text"), plain(QStringLiteral("Export Selected as Text")),
        [b] {
            // The board announces a written export itself.
            const ExportResult result =
                b->exportTasksToClipboard(ExportScope::selectedTasks, ExportFormat::plainCheckbox);
            // A failure with a count of 0 means there was nothing to export; with any other count
            // the tasks were there but the clipboard write failed.
            if (!result.success)
                Actions::announce(result.count == 0 ? QStringLiteral("No tasks to export")
                                                    : QStringLiteral("Could not copy the tasks to the clipboard"));
        },
        QStringLiteral("doc.on.clipboard"));
    exportText->setStatusTip(plain(QStringLiteral("Export selected tasks as markdown text")));
    // The sheet belongs to the window, not to the menu, which is gone once it closes.
    QPointer<QWidget> owner = parent ? parent->window() : nullptr;
    QAction* advanced = add(menu, QStringLiteral("Advanced Export..."), plain(QStringLiteral("Advanced Export...")),
        [b, owner] {
            // Nothing keeps a pointer to the sheet, so it has to delete itself on closing. show()
            // returns at once, and window modality blocks only the owning window meanwhile.
            auto* sheet = new TaskExportView(*b, owner);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->show();
        },
        QStringLiteral("text.badge.checkmark"));
    advanced->setStatusTip(plain(QStringLiteral("Show advanced export options")));
    return menu;
}

// Without a task, only a selection of at least two yields a menu; otherwise the answer is null and
// the caller has to check for it.
QMenu* build(BoardState& board, const WorkItemPtr& task, QWidget* parent) {
    const int count = board.selectionManager().selectedTaskCount();
    if (!task && count < 2) return nullptr;
    // A null task is never dereferenced: getting this far without one means at least two are
    // selected, so the selection menu is chosen directly.
    switch (task ? choose(*task, count) : Kind::multiSelection) {
    case Kind::multiSelection:
        return buildMultiSelectionMenu(board, parent);
    case Kind::plainText:
        return buildPlainTextMenu(board, task, parent);
    case Kind::singleTask:
        break;
    }
    return buildSingleTaskMenu(board, task, parent);
}

void popup(BoardState& board, const WorkItemPtr& task, const QPoint& globalPos, QWidget* parent) {
    QMenu* menu = build(board, task, parent);
    if (!menu) return;
    // QMenu::popup() returns while the menu is still open, so the menu cannot be deleted here.
    // Without this attribute every opening would leave another menu behind until the parent is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

}  // namespace TaskContextMenus
