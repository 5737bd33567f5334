#include "ui/board/BoardCardInput.h"

#include "core/board/BoardState.h"
#include "core/board/SelectionManager.h"
#include "core/model/WorkItem.h"
#include "core/services/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "ui/board/BoardCellModel.h"
#include "ui/board/BoardCellView.h"
#include "ui/board/BoardColumnCell.h"
#include "ui/board/KanbanBoard.h"
#include "ui/card/CardAccessibility.h"
#include "ui/card/CardFocus.h"
#include "ui/card/CardInteraction.h"
#include "ui/common/EditableTaskName.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

BoardCardInput::BoardCardInput(KanbanBoard& board)
    : QObject(&board), m_board(board), m_focus(new CardPartFocusController(this)) {
    board.installEventFilter(this);
    connect(m_focus, &CardPartFocusController::partFocusChanged, this,
            [this](const QString& taskId, std::optional<CardPart> part) {
                m_board.showPartFocus(part ? std::optional(std::make_pair(taskId, *part)) : std::nullopt);
            });
    // A part that the task no longer shows hands focus on to the next one.
    connect(&board.board(), &BoardState::taskUpdated, this, [this](const QString& taskId) {
        if (taskId == m_focus->taskId())
            m_focus->taskChanged(m_board.board().task(taskId));
    });
}

BoardCardInput::~BoardCardInput() = default;

void BoardCardInput::attach(BoardCellView* view) {
    if (interactionOf(view))
        return;
    auto* interaction = new CardInteraction(view, m_board.cardDelegate(), &m_board.board());
    interaction->setObjectName(QStringLiteral("boardCardInteraction"));
    interaction->setOpensBlockReasonPanel(true);
    view->installEventFilter(this);
    CardAccessibility::setMenuOpener(view, [this](const WorkItem& task) { m_board.openCardMenu(task.id()); });
}

CardInteraction* BoardCardInput::interactionOf(const BoardCellView* view) {
    return view ? view->findChild<CardInteraction*>(QStringLiteral("boardCardInteraction"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

std::shared_ptr<WorkItem> BoardCardInput::focusCard(bool* selected) const {
    const std::optional<QString> id = m_board.focusedTaskId();
    const WorkItemPtr task = id ? m_board.board().task(*id) : nullptr;
    *selected = task && m_board.board().selectionManager().isTaskSelected(task->id());
    return task;
}

BoardCellView* BoardCardInput::listShowing(const QString& taskId, int* row) const {
    const auto place = m_board.board().findTaskLocation(taskId);
    BoardColumnCell* cell = place ? m_board.cell(place->first, place->second) : nullptr;
    *row = cell ? cell->cellModel()->rowOf(taskId) : -1;
    return *row >= 0 ? cell->cellView() : nullptr;
}

bool BoardCardInput::handleKey(QKeyEvent* key, bool dryRun) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    bool selected = false;
    const WorkItemPtr task = focusCard(&selected);
    // The Menu key and Shift+F10 open the menu of the card the keyboard is
    // on, selected or not.
    const bool menuKey = key->key() == Qt::Key_Menu ||
                         (key->key() == Qt::Key_F10 && (key->modifiers() & Qt::ShiftModifier));
    if (menuKey && task && modifiers == Qt::NoModifier) {
        if (!dryRun)
            m_board.openCardMenu(task->id());
        return true;
    }
    // Every card key acts on the selected card that holds the board focus;
    // without one, Tab moves along the window as usual.
    if (!task || !selected || modifiers != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return dryRun || m_focus->handleKey(key, task.get(), selected);
    case Qt::Key_F2:
        if (key->modifiers() & Qt::ShiftModifier)
            return false;
        if (!dryRun)
            NotificationCenter::defaultCenter().post(NotificationNames::startTaskNameEditing, task->id());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const std::optional<CardPart> part = m_focus->part();
        if ((key->modifiers() & Qt::ShiftModifier) || !part || m_focus->taskId() != task->id() ||
            (*part != CardPart::name && *part != CardPart::blocked))
            return false;
        if (dryRun)
            return true;
        int row = -1;
        BoardCellView* list = listShowing(task->id(), &row);
        CardInteraction* interaction = interactionOf(list);
        return interaction && interaction->activatePart(list->model()->index(row, 0), *part);
    }
    default: return false;
    }
}

bool BoardCardInput::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Accepting the override makes the card's keys win over a window
        // shortcut bound to the same key; the key press then acts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleKey(key, event->type() == QEvent::ShortcutOverride)) {
            key->accept();
            return true;
        }
        return false;
    }
    case QEvent::FocusOut: {
        // The keyboard left the cards: part focus goes and Tab goes on from
        // its backup when the keyboard comes back. The rename editor over a
        // card and the block-reason panel keep it.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        QWidget* now = QApplication::focusWidget();
        if (now && now->window() != m_board.window())
            return false;
        // Within the board only the board itself, a card list and the
        // editor over a card keep it; its search field or sidebar do not.
        bool keeps = false;
        for (QWidget* w = now; w; w = w->parentWidget()) {
            if (qobject_cast<BoardCellView*>(w)) {
                keeps = true;
                break;
            }
            if (w == &m_board) {
                keeps = now == &m_board;
                break;
            }
        }
        if (!keeps)
            m_focus->suspend();
        return false;
    }
    default: return false;
    }
}
