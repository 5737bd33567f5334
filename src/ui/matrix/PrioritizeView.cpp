/*
 * Builds the Prioritize screen and keeps its lists in step with the board. The lists pull their
 * tasks through filteredTasks, which takes one group from the priority manager and narrows it by
 * the header's filter and then the board's filters. Changes to the groups or to either filter
 * arrive as signals in syncLists, which updates the models at once or, while the screen is kept
 * hidden, marks them behind until showEvent. Drops and the menu's priority command go through
 * handleTaskDrop to the board, and the lists change only when the board's signals come back.
 */
#include "ui/matrix/PrioritizeView.h"

#include "core/app/TimeManager.h"
#include "core/board/BoardState.h"
#include "core/board/FilterManager.h"
#include "core/board/PriorityManager.h"
#include "core/board/SelectionManager.h"
#include "core/services/NotificationNames.h"
#include "platform/Announcer.h"
#include "platform/NotificationCenter.h"
#include "ui/common/MatrixPriorityStyle.h"
#include "ui/matrix/MatrixCardActions.h"
#include "ui/matrix/MatrixCardDelegate.h"
#include "ui/matrix/MatrixCardList.h"
#include "ui/matrix/MatrixTaskModel.h"
#include "ui/matrix/PrioritizeHeaderView.h"
#include "ui/matrix/QuadrantView.h"
#include "ui/matrix/UnsortedTasksView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The size is scaled from the font the label starts with, so a 10 pt font gives a 13.5 pt title.
// The parent owns the label.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    font.setPointSizeF(font.pointSizeF() * 1.35);
    label->setFont(font);
    label->setAccessibleName(text);
    return label;
}

}  // namespace

PrioritizeView::PrioritizeView(BoardState& board, QWidget* parent) : QWidget(parent), m_board(board) {
    setObjectName(QStringLiteral("PrioritizeView"));
    setAccessibleName(QStringLiteral("Prioritize"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // Made before the lists because their task callbacks read its filter through applyFilters.
    m_header = new PrioritizeHeaderView(board, this);
    layout->addWidget(m_header);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_unsortedSection = new QWidget(this);
    auto* unsortedColumn = new QVBoxLayout(m_unsortedSection);
    unsortedColumn->setContentsMargins(0, 0, 0, 0);
    unsortedColumn->setSpacing(8);
    unsortedColumn->addWidget(sectionTitle(QStringLiteral("Unsorted"), m_unsortedSection));
    // The unsorted list and the quadrants share this one callback, so a drop on any of them ends
    // in handleTaskDrop. The bool result is dropped here.
    auto drop = [this](const QString& taskId, EisenhowerPriority priority) { handleTaskDrop(taskId, priority); };
    m_unsorted = new UnsortedTasksView(
        board, [this] { return filteredTasks(EisenhowerPriority::unsorted); }, drop, m_unsortedSection);
    unsortedColumn->addWidget(m_unsorted, 1);
    row->addWidget(m_unsortedSection);

    m_matrixSection = new QWidget(this);
    auto* matrixColumn = new QVBoxLayout(m_matrixSection);
    matrixColumn->setContentsMargins(0, 0, 0, 0);
    matrixColumn->setSpacing(8);
    matrixColumn->addWidget(sectionTitle(QStringLiteral("Priority Matrix"), m_matrixSection));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    const QList<EisenhowerPriority> quadrants = MatrixPriorityStyle::quadrants();
    for (int i = 0; i < quadrants.size(); ++i) {
        const EisenhowerPriority priority = quadrants.at(i);
        // The priority is captured by value, so each model keeps asking for its own group after
        // the loop has moved on. The quadrant only gets a reference; the screen owns the model.
        auto* model = new MatrixTaskModel(board, [this, priority] { return filteredTasks(priority); }, this);
        m_models.insert(priority, model);
        auto* quadrant = new QuadrantView(priority, *model, board, drop, m_matrixSection);
        m_quadrants.insert(priority, quadrant);
        // Fills row by row: index 1 lands at row 0, column 1, and index 2 at row 1, column 0.
        grid->addWidget(quadrant, i / 2, i % 2);
    }
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    matrixColumn->addLayout(grid, 1);
    row->addWidget(m_matrixSection);
    // Takes up the width the two sections leave. At 1000 px they use 300 and 600, and margins and
    // spacing 48, so about 52 px remain.
    row->addStretch(1);
    layout->addLayout(row, 1);

    // The lists follow the board's groups and both filters.
    connect(&board.priorityManager(), &PriorityManager::tasksByPriorityChanged, this, &PrioritizeView::syncLists);
    FilterManager& filters = board.filterManager();
    // The pointers can share one loop only because these signals have the same signature; a signal
    // with another parameter type needs its own connect.
    for (auto signal : {&FilterManager::selectedTagIDsChanged, &FilterManager::selectedPrioritiesChanged,
                        &FilterManager::selectedSourceIDsChanged})
        connect(&filters, signal, this, &PrioritizeView::syncLists);
    connect(&filters, &FilterManager::isFlaggedFilterActiveChanged, this, &PrioritizeView::syncLists);
    connect(&filters, &FilterManager::isFilterActiveChanged, this, &PrioritizeView::syncLists);
    connect(m_header, &PrioritizeHeaderView::filterChanged, this, &PrioritizeView::syncLists);

    // "EisenhowerPriorityUpdated": from the Organize menu's priority
    // commands (with a priority) it assigns the selection; from anywhere
    // else it is the refresh.
    NotificationCenter::defaultCenter().addObserver(
        NotificationNames::eisenhowerPriorityUpdated, this, [this](const Notification& notification) {
            // An object that is not a map turns into an empty one here, so such a notification
            // falls through to the refresh.
            const QVariantMap payload = notification.object.toMap();
            if (payload.contains(QStringLiteral("priority"))) {
                // A hidden screen ignores the command, so the shortcut does not reassign a
                // selection the user is working with elsewhere.
                if (!isVisible())
                    return;
                // The presence of the key marks a command, not its value: a key with an invalid
                // value means taking the priority away.
                const QVariant value = payload.value(QStringLiteral("priority"));
                assignSelectedTasksToPriority(value.isValid() ? value.value<EisenhowerPriority>()
                                                              : EisenhowerPriority::unsorted);
                return;
            }
            resetViewState();
        });
    // A drop whose priority did not take: the priority manager has put the
    // card back, and the user is told why it went back.
    NotificationCenter::defaultCenter().addObserver(
        NotificationNames::priorityAssignmentFailed, this, [this](const Notification& notification) {
            const QVariantMap& info = notification.userInfo;
            // The task may have left the board by the time the failure is reported, hence the
            // neutral wording for null.
            const WorkItemPtr task = m_board.task(info.value(QStringLiteral("taskId")).toString());
            const QString what = task ? QStringLiteral("\u201C%1\u201D").arg(task->name()) : QStringLiteral("the task");
            // All three texts go into one arg call, which replaces them in a single pass. Chained
            // calls would treat a "%2" inside a task name as a placeholder.
            MatrixCardActions::reportFailure(QStringLiteral("Could not move %1 to %2: %3")
                                                 .arg(what, info.value(QStringLiteral("toPriority")).toString(),
                                                      info.value(QStringLiteral("error")).toString()));
        });
}

// Names are collected on the calling thread, and only the strings and the font are handed on, so
// the tasks themselves are not read by the worker. No filter applies here: names a filter hides
// now are measured too.
QFuture<void> PrioritizeView::measureNamesAhead(BoardState& board) {
    QStringList names;
    for (const QList<WorkItemPtr>& tasks : board.priorityManager().tasksByPriority())
        for (const WorkItemPtr& task : tasks)
            if (task) names.append(task->name());
    return MatrixCardDelegate::measureNamesAhead(names, MatrixCardList::applicationFont());
}

// The notification handlers capture this, so they must be gone before the screen is.
PrioritizeView::~PrioritizeView() { NotificationCenter::defaultCenter().removeObservers(this); }

void PrioritizeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // From now on syncLists holds back whenever the screen is hidden. The widget already counts as
    // visible during its show event, so the catch-up below passes that check.
    m_wasShown = true;
    if (m_listsBehind) syncLists();
}

void PrioritizeView::showAfresh() {
    // Clearing the filter syncs the lists when it held a priority.
    m_header->setFilter({});
    // Comes after the filter is cleared, so the lists are filled unfiltered. If the screen is
    // still hidden, syncLists only leaves the mark set and showEvent does the work.
    if (m_listsBehind) syncLists();
    resetViewState();
}

void PrioritizeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shares are taken from the full width, margins included, and rounded down: 1001 px gives
    // 300 and 600.
    const int w = event->size().width();
    m_unsortedSection->setFixedWidth(int(w * 0.3));
    m_matrixSection->setFixedWidth(int(w * 0.6));
}

QSet<EisenhowerPriority> PrioritizeView::selectedPriorityFilter() const { return m_header->filter(); }

// Keeps the order of the tasks given and drops null entries, so callers can use the result without
// checking.
QList<WorkItemPtr> PrioritizeView::applyFilters(const QList<WorkItemPtr>& tasks) const {
    const QSet<EisenhowerPriority> own = m_header ? m_header->filter() : QSet<EisenhowerPriority>{};
    const FilterManager& filters = m_board.filterManager();
    QList<WorkItemPtr> kept;
    for (const WorkItemPtr& task : tasks) {
        if (!task)
            continue;
        // An empty own filter lets everything through. A task without a priority counts as
        // unsorted, so a filter of just unsorted keeps it.
        if (!own.isEmpty() && !own.contains(task->eisenhowerPriority().value_or(EisenhowerPriority::unsorted)))
            continue;
        if (!filters.isTaskVisibleWithFilters(*task))
            continue;
        kept.append(task);
    }
    return kept;
}

QList<WorkItemPtr> PrioritizeView::filteredTasks(EisenhowerPriority priority) const {
    return applyFilters(m_board.priorityManager().tasksByPriority().value(priority));
}

// Safe to call at any time for any change; a screen that was neither shown before nor told to hold
// its lists syncs even while hidden.
void PrioritizeView::syncLists() {
    // Kept hidden between switches, the screen does not follow every change
    // of the board while the board is worked on; it catches up when shown.
    if ((m_wasShown || m_holdLists) && !isVisible()) {
        m_listsBehind = true;
        return;
    }
    m_listsBehind = false;
    for (MatrixTaskModel* model : std::as_const(m_models))
        model->sync();
    if (m_unsorted)
        m_unsorted->sync();
}

// True means only that the board knew the task. Whether the assignment held is reported later
// through priorityAssignmentFailed.
bool PrioritizeView::handleTaskDrop(const QString& taskId, EisenhowerPriority priority) {
    if (!m_board.task(taskId))
        return false;
    if (priority == EisenhowerPriority::unsorted)
        m_board.removeEisenhowerPriority(taskId);
    else
        m_board.assignEisenhowerPriority(taskId, priority);
    resetViewState();
    return true;
}

void PrioritizeView::assignSelectedTasksToPriority(EisenhowerPriority priority) {
    // A copy, because the selection is cleared further down while the ids are still needed.
    const QSet<QString> selected = m_board.selectionManager().selectedTaskIds();
    if (selected.isEmpty()) {
        Announcer::shared().announce(
            QStringLiteral("Keyboard shortcut %1 pressed. No tasks selected. Select tasks first, then use shortcut to "
                           "assign priority.")
                .arg(MatrixPriorityStyle::keyText(priority)));
        return;
    }
    // The keyboard on a card of a list goes on to the next card that stays
    // there, not to the list as a whole, once the assigned cards have left.
    auto* list = qobject_cast<MatrixCardList*>(QApplication::focusWidget());
    // A card list outside this screen may have the focus; its keyboard position is left alone.
    if (list && !isAncestorOf(list))
        list = nullptr;
    // Must be asked before the loop below, while the assigned cards are still in the list and the
    // one after them can be found.
    const QString next = list ? list->cardAfter(selected) : QString();
    // Only the tasks still on the board are counted.
    int count = 0;
    for (const QString& id : selected)
        count += handleTaskDrop(id, priority) ? 1 : 0;
    // Cleared before the version is raised, so whoever reacts to the new version finds the
    // selection already empty.
    m_board.selectionManager().deselectAllTasks();
    m_board.setSelectionVersion(m_board.selectionVersion() + 1);
    Announcer::shared().announce(QStringLiteral("Assigned %1 to %2").arg(MatrixPriorityStyle::countedTasks(count),
                                                                         MatrixPriorityStyle::title(priority)));
    // Each successful drop has reset the view already; this covers the case where no selected task
    // was on the board.
    resetViewState();
    if (list) {
        // The rows must be final before the keyboard is placed on the next card.
        syncLists();
        list->keepKeyboardOn(next);
    }
}

// Touches the view only, not which tasks are listed. It uses the header and the unsorted view
// unchecked, so it must not run before the constructor has made both.
void PrioritizeView::resetViewState() {
    m_header->setPopoverShown(false);
    m_unsorted->resetViewState();
    for (QuadrantView* quadrant : std::as_const(m_quadrants))
        quadrant->resetViewState();
}

void PrioritizeView::setTimeManager(TimeManager* timeManager) {
    if (!timeManager)
        return;
    connect(timeManager, &TimeManager::currentTimeChanged, this, [this] {
        // The models do not change when time passes, so no data signal would repaint the cards.
        // Item views paint on their viewport, so that is what gets updated, and the search reaches
        // lists nested in the sections.
        for (QAbstractItemView* list : findChildren<QAbstractItemView*>())
            list->viewport()->update();
    });
}
