#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAbstractItemView;
class SelectionManager;
class TaskHelper;
class WorkItem;

// What the screen reader hears of a card: one element per card with a
// composed label, a hint, its selected state, a default action that opens
// the task in its source and, where its view has one, the action that opens
// its context menu; and the announcements of selection changes.
namespace CardAccessibility {

// The card's spoken label: name, completed, blocked (with its reason),
// flagged, overdue / due soon / due on, project (when "showProjectInfo"),
// tag, completed in or age, and the column with its type, joined by ", ".
// Overdue is tested against `now` (the minute clock).
QString label(const WorkItem& task, const QString& columnName, const QString& columnType, const QDateTime& now,
              const TaskHelper& helper, bool showProjectInfo);
// "kanbanCard-<id>": the card's identifier for tools that find it (Qt 6.8
// and later hand it to the screen reader).
QString identifier(const WorkItem& task);
// The card's second action: speaks which source the task comes from, as
// the source dot's popover shows it.
QString sourceActionName();
// The card's hint: how to move between cards and through a card's parts.
QString hint();
// The column type's spoken name ("Queue", "Active", "Completed" raw values).
QString columnTypeName(const QString& columnType);
// Duration text of the spoken label: "1 day and 2 hours", "3 minutes".
QString formatTimeInterval(double seconds);

// Opens the task in its source: an OmniFocus task's link, else the task's own
// link, announcing it; nothing for a task without one. True when opened.
bool performDefaultAction(const WorkItem& task);

// The selection announcement of a card that is now `selected` (or not) with
// `selectedCount` tasks selected on the board.
QString selectionAnnouncement(bool selected, int selectedCount);
// Speaks it at once, with high priority.
void announceSelectionChange(bool selected, int selectedCount);
// The same for `taskId`'s card after the board's selection changed.
void announceSelectionChange(const SelectionManager& selection, const QString& taskId);
// Speaks `text` with high priority after `delaySeconds` on the shared
// scheduler; at once for no delay (zero, negative or not a number).
void announce(const QString& text, double delaySeconds = 0.0);

// How the cards of `view` open their context menu. With one set, each card
// offers the show-menu action to assistive technology. Main thread.
using MenuOpener = std::function<void(const WorkItem& task)>;
void setMenuOpener(QAbstractItemView* view, MenuOpener open);

// Before the keyboard lands on the card of `row` in `view`: when the
// screen reader read the card's name before and it has changed since (the
// card's age grows), the screen reader is told, so it speaks the new one.
void tellNameIfChanged(QAbstractItemView* view, int row);

// Gives the cards of `view` (rows of a card model painted by TaskCardDelegate)
// to the screen reader: the view becomes a list whose children are its cards.
// Call before the view is first shown or queried.
void enable(QAbstractItemView* view);

// One action a card offers: its name and what it does.
struct CardAction {
    QString name;
    std::function<void()> run;
};
// The actions of a task's card, asked anew whenever they are listed or run.
using ActionSource = std::function<QList<CardAction>(const std::shared_ptr<WorkItem>& task)>;
// As `enable`, for cards that say and do their own: each card is named and
// described by the model's accessible text and description roles, and
// offers the actions `actions` gives in place of the board card's.
void enable(QAbstractItemView* view, ActionSource actions);

}  // namespace CardAccessibility
