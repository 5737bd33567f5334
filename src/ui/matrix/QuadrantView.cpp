/*
 * Shows one priority's tasks as a tinted box with a header, a count and either the card list or an
 * empty page. refresh sets what depends on the palette and ends in refreshContent, which sets what
 * depends on the tasks: count, page, spoken texts and actions. A drop runs from takeDrop to
 * applyDrop on a later turn, then through the callback to the owner, and confirm checks the
 * outcome 100 ms afterwards, handing a failure to the priority manager. The same QAction objects
 * serve the context menu and the screen reader.
 */
#include "ui/matrix/QuadrantView.h"

#include "core/board/BoardState.h"
#include "core/board/PriorityManager.h"
#include "core/board/SelectionManager.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "platform/Scheduler.h"
#include "ui/card/CardRoles.h"
#include "ui/card/CardStyle.h"
#include "ui/common/MatrixPriorityStyle.h"
#include "ui/matrix/MatrixCardList.h"
#include "ui/matrix/MatrixTaskModel.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using MatrixPriorityStyle::badgeInk;

// The quadrant as the screen reader meets it: one element around its cards
// whose actions are the quadrant's own, as its context menu lists them.
class QuadrantAccessible : public QAccessibleWidget {
public:
    explicit QuadrantAccessible(QuadrantView* quadrant) : QAccessibleWidget(quadrant, QAccessible::Border) {}
    // Disabled actions are left out, matching what doAction will run. The quadrant's own names
    // come before those of the base class.
    QStringList actionNames() const override {
        QStringList names;
        for (const QAction* action : widget()->actions())
            if (action->isEnabled())
                names << action->text();
        return names + QAccessibleWidget::actionNames();
    }
    // Actions are found by their text, so the texts must differ within a quadrant; the first
    // enabled match wins. Names not found go to the base class.
    void doAction(const QString& name) override {
        for (QAction* action : widget()->actions())
            if (action->isEnabled() && action->text() == name) {
                action->trigger();
                // Leaves at once, since the triggered action can change the tasks and make
                // refreshContent replace the whole set of actions.
                return;
            }
        QAccessibleWidget::doAction(name);
    }
};

// Qt asks the factory about objects of other classes too; null tells it to look further.
QAccessibleInterface* quadrantFactory(const QString&, QObject* object) {
    if (auto* quadrant = qobject_cast<QuadrantView*>(object))
        return new QuadrantAccessible(quadrant);
    return nullptr;
}

}  // namespace

// Model and board are kept as references and not owned, so both must outlive the quadrant. The
// callback is the only way the quadrant asks for a priority to change.
QuadrantView::QuadrantView(EisenhowerPriority priority, MatrixTaskModel& model, BoardState& board,
                           DropCallback onTaskDropped, QWidget* parent)
    : MatrixDropTarget(parent), m_priority(priority), m_model(model), m_board(board),
      m_onTaskDropped(std::move(onTaskDropped)) {
    // A static initializer runs once per process, so the first quadrant installs the factory and
    // later ones do not add it again. The comma expression only supplies a value to initialize
    // with.
    static const bool installed = (QAccessible::installFactory(quadrantFactory), true);
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("quadrant-") + caseName(priority));
    // The keyboard belongs to the card list inside, not to the box around it.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the thin border that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    // The style sheet set in refresh selects this name, so the fill and the rounded corners apply
    // to the header and not to the labels in it. Renaming it here alone would lose both.
    m_header->setObjectName(QStringLiteral("quadrantHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(6);
    m_symbol = new QLabel(m_header);
    m_symbol->setAccessibleName(MatrixPriorityStyle::title(priority));
    header->addWidget(m_symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(MatrixPriorityStyle::title(priority), m_header);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    m_title->setFont(titleFont);
    m_description = new QLabel(MatrixPriorityStyle::description(priority), m_header);
    // Reused for the badge and the guidance text below, so a change of the factor alters all
    // three: 10 pt becomes 8.5 pt.
    QFont small = m_description->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_description->setFont(small);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    header->addLayout(texts);
    header->addStretch(1);
    m_badge = new QLabel(m_header);
    m_badge->setAlignment(Qt::AlignCenter);
    // With the 11 px corner radius from refresh, the 22 px minimum makes a circle; a longer number
    // widens it into a pill.
    m_badge->setMinimumSize(22, 22);
    QFont badgeFont = small;
    badgeFont.setWeight(QFont::Medium);
    m_badge->setFont(badgeFont);
    header->addWidget(m_badge);
    layout->addWidget(m_header);

    // Holds two pages, the card list and the empty page; refreshContent picks one by the row
    // count.
    m_stack = new QStackedWidget(this);
    m_list = new MatrixCardList(board, model, m_stack);
    m_list->setAccessibleName(MatrixPriorityStyle::title(priority) + QStringLiteral(" tasks"));
    m_stack->addWidget(m_list);
    m_empty = new QWidget(m_stack);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(8, 20, 8, 20);
    empty->setSpacing(8);
    empty->addStretch(1);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptySymbol);
    auto* noTasks = new QLabel(QStringLiteral("No tasks"), m_empty);
    noTasks->setAlignment(Qt::AlignCenter);
    // The name is matched by the style sheet that refresh sets on the empty page, as is
    // "tertiaryText" below.
    noTasks->setObjectName(QStringLiteral("secondaryText"));
    empty->addWidget(noTasks);
    // Being unsorted is the lack of a priority, so there is none to offer by dragging.
    if (priority != EisenhowerPriority::unsorted) {
        auto* guidance = new QLabel(
            QStringLiteral("Drag tasks here to assign %1 priority").arg(MatrixPriorityStyle::title(priority).toLower()),
            m_empty);
        guidance->setAlignment(Qt::AlignCenter);
        guidance->setWordWrap(true);
        guidance->setFont(small);
        guidance->setObjectName(QStringLiteral("tertiaryText"));
        empty->addWidget(guidance);
    }
    empty->addStretch(1);
    // Keeps an empty quadrant tall enough to be a usable drop target.
    m_empty->setMinimumHeight(120);
    m_stack->addWidget(m_empty);
    layout->addWidget(m_stack, 1);

    // While a drag hovers: the priority's tint and symbol, "Drop to assign <title>".
    setDropOverlay(MatrixPriorityStyle::symbol(priority),
                   QStringLiteral("Drop to assign %1").arg(MatrixPriorityStyle::title(priority)),
                   [priority](const QPalette& palette) { return MatrixPriorityStyle::color(priority, palette); }, 1.1);

    // The quadrant's accessibility actions, also on its context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // Follows the model and not the board, so the count and the texts match the filtered cards on
    // show.
    connect(&model, &MatrixTaskModel::tasksChanged, this, &QuadrantView::refreshContent);
    // A renamed or flagged card changes the spoken texts.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex&, const QModelIndex&,
                                                                   const QList<int>& roles) {
        // Selecting a card alters nothing the quadrant says or counts, so the actions are not
        // rebuilt for it. An empty role list, which in Qt means anything may have changed, does
        // refresh.
        if (!roles.contains(CardRoles::selected))
            refreshContent();
    });
    // The labels have no colours, symbols or count until this first call, so it must come after
    // all of them are made.
    refresh();
}

// Colours are written into style sheets and pixmaps as fixed values, so they do not follow a
// palette change by themselves; this has to run again after one.
void QuadrantView::refresh() {
    const QPalette& pal = palette();
    const QColor ink = MatrixPriorityStyle::color(m_priority, pal);
    // Placeholder %1 is the background and %2 the text, although %2 comes first in the string. The
    // text colour is derived from the fill.
    m_badge->setStyleSheet(
        QStringLiteral("QLabel { color: %2; background: %1; border-radius: 11px; padding: 0 5px; }").arg(MatrixPriorityStyle::cssColor(ink), badgeInk(ink)));
    // Unsorted takes the secondary text colour for its header; the others use their own priority
    // colour, both at a tenth of full strength.
    const QColor headerFill = m_priority == EisenhowerPriority::unsorted
                                  ? CardStyle::withAlpha(CardStyle::secondary(pal), 0.1)
                                  : CardStyle::withAlpha(ink, 0.1);
    m_header->setStyleSheet(QStringLiteral("#quadrantHeader { background: %1; border-top-left-radius: 11px; "
                                           "border-top-right-radius: 11px; }")
                                .arg(MatrixPriorityStyle::cssColor(headerFill)));
    // Drawn for the current device pixel ratio, so the symbol stays sharp on a scaled display.
    m_symbol->setPixmap(
        IconMap::shared().pixmap(MatrixPriorityStyle::symbol(m_priority), QSize(22, 22), ink, devicePixelRatioF()));
    m_description->setStyleSheet(QStringLiteral("color: %1;").arg(MatrixPriorityStyle::cssColor(CardStyle::secondary(pal))));
    m_emptySymbol->setPixmap(IconMap::shared().pixmap(MatrixPriorityStyle::symbol(m_priority), QSize(34, 34),
                                                      CardStyle::withAlpha(ink, 0.3), devicePixelRatioF()));
    m_empty->setStyleSheet(QStringLiteral("#secondaryText { color: %1; } #tertiaryText { color: %2; }")
                               .arg(MatrixPriorityStyle::cssColor(CardStyle::secondary(pal)), MatrixPriorityStyle::cssColor(CardStyle::withAlpha(pal.color(QPalette::Text), 0.45))));
    refreshContent();
}

// Runs on each change of the tasks, and also while one of the quadrant's own actions is being
// carried out, so it must not destroy anything that may still be in use.
void QuadrantView::refreshContent() {
    const qsizetype n = m_model.rowCount();
    m_badge->setText(QString::number(n));
    m_stack->setCurrentWidget(n == 0 ? m_empty : static_cast<QWidget*>(m_list));

    setAccessibleName(accessibilityLabel());
    // The description carries the changing part, the count and first names, followed by the hint;
    // the label above stays the same for a given priority.
    setAccessibleDescription(accessibilityValue() + QStringLiteral(". ") + accessibilityHint());

    // Accessibility actions, in their order; two only while there are tasks.
    for (QAction* action : actions()) {
        removeAction(action);
        // Deferred, because "Clear All Tasks" can lead back here through the model while its
        // triggered signal is still being sent; a direct delete would destroy the sender in the
        // middle of it.
        action->deleteLater();
    }
    const QString title = MatrixPriorityStyle::title(m_priority);
    auto add = [this](const QString& text, void (QuadrantView::*slot)()) {
        auto* action = new QAction(text, this);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    add(QStringLiteral("Assign Selected Tasks to %1").arg(title), &QuadrantView::assignSelectedTasksToPriority);
    // Both actions speak about existing tasks and would have nothing to say in an empty quadrant.
    if (n > 0) {
        add(QStringLiteral("Navigate to First Task"), &QuadrantView::focusFirstTask);
        add(QStringLiteral("Show Task Count Details"), &QuadrantView::announceTaskDetails);
    }
    // Clearing means moving tasks to unsorted, so unsorted itself has nothing to clear.
    if (m_priority != EisenhowerPriority::unsorted)
        add(QStringLiteral("Clear All Tasks from %1").arg(title), &QuadrantView::clearAllTasksFromQuadrant);
    update();
}

void QuadrantView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = MatrixPriorityStyle::color(m_priority, palette());
    const QPainterPath path = outline();
    // The opaque base goes first, so the faint tint on top mixes with it and not with whatever
    // lies behind the quadrant.
    p.fillPath(path, palette().color(QPalette::Base));
    p.fillPath(path, CardStyle::withAlpha(ink, 0.05));
    // While a drag hovers, the border turns from 1 px at 30 percent strength to 3 px in the full
    // colour.
    p.setPen(QPen(isTargeted() ? ink : CardStyle::withAlpha(ink, 0.3), isTargeted() ? 3 : 1));
    p.drawPath(path);
}

// Drops the hover highlight as well, so it cannot stay behind after a drop.
void QuadrantView::resetViewState() {
    setTargeted(false);
    m_list->verticalScrollBar()->setValue(0);
}

bool QuadrantView::takeDrop(const QMimeData& mime) {
    if (!offersTask(mime))
        return false;
    // The drop is taken whenever the data carries a task form; whether it
    // changes anything is decided on the next turn, as a late data load would.
    if (const std::optional<QString> id = droppedTaskId(mime))
        Scheduler::shared().schedule(0, this, [this, taskId = *id] { applyDrop(taskId); });
    // Also reached when no task id could be read from the data: true says the kind of data was
    // accepted, not that a priority will change.
    return true;
}

namespace {
// Searches the priority manager's groups and not the board's full set of tasks, so a task in none
// of the groups gives null. It walks the groups one by one, which suits a single drop but not a
// loop over many ids.
WorkItemPtr findInPriorities(BoardState& board, const QString& taskId) {
    const PriorityManager::Groups& groups = board.priorityManager().tasksByPriority();
    for (EisenhowerPriority priority : MatrixPriorityStyle::allPriorities())
        for (const WorkItemPtr& task : groups.value(priority))
            if (task && task->id() == taskId)
                return task;
    return nullptr;
}
}  // namespace

// Completed tasks are refused everywhere. The unsorted case takes only a task that has a real
// priority to lose: one with no value and one explicitly unsorted are both turned away.
bool QuadrantView::isValidDrop(const WorkItem& task) const {
    if (task.isComplete())
        return false;
    if (m_priority != EisenhowerPriority::unsorted)
        return true;
    return task.eisenhowerPriority() && *task.eisenhowerPriority() != EisenhowerPriority::unsorted;
}

void QuadrantView::applyDrop(const QString& taskId) {
    // Looked up by id now, since the task may have left the groups between the drop and this turn.
    const WorkItemPtr task = findInPriorities(m_board, taskId);
    if (!task || !isValidDrop(*task))
        return;
    // Dropping a card back on its own quadrant changes nothing, so the owner is not called. A task
    // without a priority never equals one here and goes on.
    if (task->eisenhowerPriority() == m_priority)
        return;
    // Must be read before the callback, which changes the task; confirm needs the old value to
    // report a failure.
    const std::optional<EisenhowerPriority> previous = task->eisenhowerPriority();
    m_onTaskDropped(taskId, m_priority);
    // The check waits 100 ms so that the assignment can settle. The id and the old priority are
    // copied into the callback, as the locals are gone by then.
    Scheduler::shared().schedule(100, this, [this, taskId, previous] { confirm(taskId, previous); });
}

void QuadrantView::confirm(const QString& taskId, std::optional<EisenhowerPriority> previous) {
    // Looked up afresh, because by now the task may be gone or replaced in the groups.
    const WorkItemPtr task = findInPriorities(m_board, taskId);
    if (task && task->eisenhowerPriority() == m_priority) {
        performHaptic();
        return;
    }
    // Tells two failures apart: the task is still there with another priority, or it can no longer
    // be found.
    const QString description = task ? QStringLiteral("Failed to assign priority to task")
                                     : QStringLiteral("Task not found after priority assignment");
    // Both the old and the wanted priority are passed, so the manager knows where the card came
    // from and where it should have gone.
    m_board.priorityManager().handleDragDropFailure(taskId, previous, m_priority, description);
}

QString QuadrantView::accessibilityLabel() const {
    return MatrixPriorityStyle::title(m_priority) + QStringLiteral(" quadrant. ") +
           MatrixPriorityStyle::spokenPhrase(m_priority);
}

// Names at most the first three tasks, to keep the spoken text short however full the quadrant is.
QString QuadrantView::accessibilityValue() const {
    const QList<WorkItemPtr>& tasks = m_model.tasks();
    const qsizetype n = tasks.size();
    QString value = QStringLiteral("Contains ") + MatrixPriorityStyle::countedTasks(n);
    if (n == 0)
        return value + QStringLiteral(". Drop tasks here to assign %1 priority")
                           .arg(MatrixPriorityStyle::title(m_priority).toLower());
    QStringList names;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, n); ++i)
        names.append(tasks.at(i)->name());
    value += QStringLiteral(": ") + names.join(QStringLiteral(", "));
    // With 5 tasks the text names three and ends in "and 2 more"; with exactly 3 there is no such
    // ending.
    if (n >= 4)
        value += QStringLiteral(", and %1 more").arg(QString::number(n - 3));
    return value;
}

QString QuadrantView::accessibilityHint() const {
    // The end of the hint depends on the rows: moving between cards is explained only when there
    // are some, otherwise how to fill the quadrant.
    return QStringLiteral("Double tap to focus. ") + MatrixPriorityStyle::shortcutHint(m_priority) +
           (m_model.rowCount() > 0
                ? QStringLiteral(". Use up and down arrow keys to navigate between tasks, space or enter to select.")
                : QStringLiteral(". Drag tasks here or use accessibility actions to assign priority."));
}

// Goes straight to the callback, without the validity check and the later confirmation that a
// dragged card gets.
void QuadrantView::assignSelectedTasksToPriority() {
    // A copy, so the loop is not disturbed if handling a task alters the selection.
    const QSet<QString> selected = m_board.selectionManager().selectedTaskIds();
    if (selected.isEmpty()) {
        Announcer::shared().announce(QStringLiteral("No tasks selected. Select tasks first, then ") +
              MatrixPriorityStyle::shortcutHint(m_priority).toLower());
        return;
    }
    // The callback returns nothing, so this counts the ids handed over.
    int count = 0;
    for (const QString& id : selected) {
        m_onTaskDropped(id, m_priority);
        ++count;
    }
    m_board.selectionManager().deselectAllTasks();
    m_board.setSelectionVersion(m_board.selectionVersion() + 1);
    Announcer::shared().announce(QStringLiteral("Assigned %1 to %2").arg(MatrixPriorityStyle::countedTasks(count),
                                                  MatrixPriorityStyle::title(m_priority)));
}

void QuadrantView::focusFirstTask() {
    // Row 0 is read below, so an empty model has to leave here first.
    if (m_model.rowCount() == 0)
        return;
    // Speaks the first task's name and the quadrant's title; the focus and the selection stay
    // where they are.
    Announcer::shared().announce(QStringLiteral("Focused on %1 in %2 quadrant")
              .arg(m_model.taskAt(0)->name(), MatrixPriorityStyle::title(m_priority)));
}

void QuadrantView::announceTaskDetails() {
    const QString title = MatrixPriorityStyle::title(m_priority);
    const QList<WorkItemPtr>& tasks = m_model.tasks();
    if (tasks.isEmpty()) {
        Announcer::shared().announce(QStringLiteral("%1 quadrant is empty. Drop tasks here to assign %2 priority.").arg(title, title.toLower()));
        return;
    }
    // Each flag adds 0 or 1, and one task can count in several: a flagged task that is also
    // overdue raises both.
    int flagged = 0, overdue = 0, blocked = 0;
    for (const WorkItemPtr& task : tasks) {
        flagged += task->isFlagged();
        overdue += task->isOverdue();
        blocked += task->isBlocked();
    }
    // The total always comes first, and a count of zero is left out. One flagged, two overdue and
    // none blocked adds "1 flagged, 2 overdue".
    QStringList parts{QStringLiteral("%1 in %2 quadrant").arg(MatrixPriorityStyle::countedTasks(tasks.size()), title)};
    if (flagged)
        parts << QStringLiteral("%1 flagged").arg(flagged);
    if (overdue)
        parts << QStringLiteral("%1 overdue").arg(overdue);
    if (blocked)
        parts << QStringLiteral("%1 blocked").arg(blocked);
    Announcer::shared().announce(parts.join(QStringLiteral(", ")));
}

void QuadrantView::clearAllTasksFromQuadrant() {
    // A copy is needed: each call below can make the model sync and drop the task from its own
    // list, which would upset a loop over that list. Only tasks the model holds are moved, so one
    // hidden by a filter keeps its priority.
    const QList<WorkItemPtr> tasks = m_model.tasks();
    if (tasks.isEmpty())
        return;
    for (const WorkItemPtr& task : tasks)
        m_onTaskDropped(task->id(), EisenhowerPriority::unsorted);
    // Spoken once after the loop, not per task.
    Announcer::shared().announce(QStringLiteral("Moved all tasks from %1 to unsorted").arg(MatrixPriorityStyle::title(m_priority)));
}
