#include "ui/card/CardInteraction.h"

#include "core/model/WorkItem.h"
#include "core/services/NotificationNames.h"
#include "platform/ContextContinuation.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "ui/card/BlockReasonPopup.h"
#include "ui/card/CardAccessibility.h"
#include "ui/card/CardEffects.h"
#include "ui/card/CardLayout.h"
#include "ui/card/CardPopover.h"
#include "ui/card/CardStyle.h"
#include "ui/card/TaskCardDelegate.h"
#include "ui/common/EditableTaskName.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

CardInteraction::CardInteraction(QAbstractItemView* view, TaskCardDelegate* delegate, BoardState* board)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_delegate(delegate), m_board(board) {
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    // The editor follows its card when the list scrolls or lays out anew.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &CardInteraction::placeEditor);
    if (delegate)
        connect(delegate, &QAbstractItemDelegate::sizeHintChanged, this, [this] {
            Scheduler::shared().schedule(0, this, [this] { placeEditor(); });
        });
    connect(this, &CardInteraction::blockReasonRequested, this, [this](const QString& taskId, const QRect& anchor) {
        if (!m_opensBlockPanel || !m_view || !m_view->model())
            return;
        QAbstractItemModel* model = m_view->model();
        for (int row = 0; row < model->rowCount(m_view->rootIndex()); ++row) {
            const auto task = TaskCardDelegate::taskAt(model->index(row, 0, m_view->rootIndex()));
            if (task && task->id() == taskId) {
                BlockReasonPopup::open(task, anchor, m_view);
                return;
            }
        }
    });
    // Return on the name (or any other caller) starts the rename of a card
    // this view shows.
    NotificationCenter::defaultCenter().addObserver(
        NotificationNames::startTaskNameEditing, this, [this](const Notification& n) {
            if (!m_view || !m_view->model() || n.object.typeId() != QMetaType::QString)
                return;
            const QString id = n.object.toString();
            QAbstractItemModel* model = m_view->model();
            for (int row = 0; row < model->rowCount(m_view->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, m_view->rootIndex());
                const auto task = TaskCardDelegate::taskAt(index);
                if (task && task->id() == id) {
                    if (!m_editor)
                        startRename(index);
                    return;
                }
            }
        });
}

CardInteraction::~CardInteraction() {
    NotificationCenter::defaultCenter().removeObservers(this);
    if (m_hoverTimer)
        Scheduler::shared().cancel(m_hoverTimer);
    if (m_hoverPopover)
        m_hoverPopover->close();
}

CardInteraction::Hit CardInteraction::hitTest(const QPoint& viewportPos) const {
    Hit hit;
    if (!m_view || !m_delegate)
        return hit;
    hit.index = m_view->indexAt(viewportPos);
    if (!hit.index.isValid())
        return hit;
    const QRect row = m_view->visualRect(hit.index);
    const QRect card = m_delegate->cardRect(row);
    const CardLayout layout = m_delegate->layoutFor(hit.index, row.width());
    // The source dot lies over the card's corner, above whatever is under it.
    if (CardEffects::sourceDotRect(card).adjusted(-2, -2, 2, 2).contains(viewportPos))
        hit.part = CardPart::sourceDot;
    else
        hit.part = layout.partAt(viewportPos - card.topLeft());
    return hit;
}

QRect CardInteraction::partRect(const QModelIndex& index, CardPart part) const {
    if (!m_view || !m_delegate || !index.isValid())
        return {};
    const QRect row = m_view->visualRect(index);
    if (part == CardPart::sourceDot)
        return CardEffects::sourceDotRect(m_delegate->cardRect(row));
    const CardLayout layout = m_delegate->layoutFor(index, row.width());
    if (!layout.has(part))
        return {};
    return layout.rect(part).translated(m_delegate->cardRect(row).topLeft());
}

bool CardInteraction::isClickable(const QModelIndex& index, CardPart part) const {
    const auto task = TaskCardDelegate::taskAt(index);
    if (!task)
        return false;
    switch (part) {
    case CardPart::statusIcon: return task->isBlocked();
    case CardPart::blocked: return true;
    case CardPart::project:
    case CardPart::tag: return CardStyle::chipsAreLinks(*task);
    default: return false;
    }
}

void CardInteraction::repaintRow(const QModelIndex& index) {
    if (m_view && index.isValid())
        m_view->viewport()->update(m_view->visualRect(index));
}

void CardInteraction::setHover(const QModelIndex& index, std::optional<CardPart> part) {
    const bool same = m_hoverPart == part && QModelIndex(m_hoverIndex) == index;
    if (same)
        return;
    // Leaving a part stops its delay and closes what hovering opened.
    cancelHover();
    const QModelIndex previous = m_hoverIndex;
    m_hoverIndex = part ? QPersistentModelIndex(index) : QPersistentModelIndex();
    m_hoverPart = part;
    if (m_delegate)
        m_delegate->setHoveredPart(index, part);
    repaintRow(previous);
    repaintRow(index);
    if (m_view) {
        if (part && isClickable(index, *part))
            m_view->viewport()->setCursor(Qt::PointingHandCursor);
        else
            m_view->viewport()->unsetCursor();
    }
    if (part && (*part == CardPart::noteIcon || *part == CardPart::statusIcon || *part == CardPart::sourceDot)) {
        const QPersistentModelIndex target(index);
        const CardPart which = *part;
        const qint64 delay = which == CardPart::sourceDot ? sourceHoverDelayMs : hoverDelayMs;
        m_hoverTimer = Scheduler::shared().schedule(delay, this, [this, target, which] {
            m_hoverTimer = 0;
            // Never over a popover or menu the user opened: it would hide it.
            if (QApplication::activePopupWidget())
                return;
            if (target.isValid() && m_hoverIndex == target && m_hoverPart == which)
                m_hoverPopover = openPopover(target, which, true);
        });
    }
}

void CardInteraction::updateHover(const QPoint& viewportPos, bool inside) {
    if (!inside) {
        setHover({}, std::nullopt);
        return;
    }
    const Hit hit = hitTest(viewportPos);
    std::optional<CardPart> part = hit.part;
    if (part == CardPart::frame || part == CardPart::content)
        part = std::nullopt;
    setHover(hit.index, part);
}

CardPopover* CardInteraction::openPopover(const QModelIndex& index, CardPart part, bool byHover) {
    const auto task = TaskCardDelegate::taskAt(index);
    if (!task || !m_view)
        return nullptr;
    if (part == CardPart::noteIcon && !task->note())
        return nullptr;
    if (part != CardPart::noteIcon && part != CardPart::statusIcon && part != CardPart::sourceDot)
        return nullptr;
    const QRect local = partRect(index, part);
    if (local.isEmpty())
        return nullptr;
    const CardPopover::Kind kind = part == CardPart::noteIcon   ? CardPopover::Kind::note
                                   : part == CardPart::sourceDot ? CardPopover::Kind::source
                                                                 : CardPopover::Kind::info;
    auto* popover = new CardPopover(kind, *task, byHover, m_view->window());
    if (byHover && m_delegate) {
        const QRect card = m_delegate->cardRect(m_view->visualRect(index)) & m_view->viewport()->rect();
        popover->setHoverArea(QRect(m_view->viewport()->mapToGlobal(card.topLeft()), card.size()));
    }
    popover->showAt(QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size()));
    return popover;
}

bool CardInteraction::opensOnClick(const WorkItem& task, CardPart part) {
    switch (part) {
    case CardPart::sourceDot: return true;
    case CardPart::noteIcon: return task.note().has_value();
    case CardPart::statusIcon:
    case CardPart::blocked: return task.isBlocked();
    case CardPart::project:
    case CardPart::tag:
        return CardStyle::chipsAreLinks(task) && (part == CardPart::project ? task.projectID() : task.tagID());
    default: return false;
    }
}

void CardInteraction::handlePress(const QPoint& viewportPos) {
    const Hit hit = hitTest(viewportPos);
    const auto task = hit.part ? TaskCardDelegate::taskAt(hit.index) : nullptr;
    if (!task || !opensOnClick(*task, *hit.part))
        return;
    // The part opens on the release, so a press here can still start a drag
    // of the card; the view takes the press as on any other part. No hover
    // popover opens while the button is down.
    if (m_hoverTimer) {
        Scheduler::shared().cancel(m_hoverTimer);
        m_hoverTimer = 0;
    }
    m_pressIndex = hit.index;
    m_pressPart = hit.part;
    m_pressPos = viewportPos;
}

void CardInteraction::handleRelease(const QPoint& viewportPos) {
    const QModelIndex pressed = m_pressIndex;
    const std::optional<CardPart> part = m_pressPart;
    m_pressIndex = QPersistentModelIndex();
    m_pressPart.reset();
    if (!pressed.isValid() || !part || (viewportPos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        return;
    const Hit hit = hitTest(viewportPos);
    const auto task = TaskCardDelegate::taskAt(pressed);
    if (hit.index != pressed || hit.part != part || !task || !opensOnClick(*task, *part))
        return;
    switch (*part) {
    case CardPart::sourceDot: {
        // A click toggles the source popover.
        CardPopover* open = CardPopover::current();
        m_hoverPopover = nullptr;
        if (open && open->kind() == CardPopover::Kind::source && open->taskId() == task->id())
            open->close();
        else
            openPopover(pressed, CardPart::sourceDot, false);
        return;
    }
    case CardPart::noteIcon:
        m_hoverPopover = nullptr;  // a click's popover stays when the pointer leaves
        openPopover(pressed, CardPart::noteIcon, false);
        return;
    case CardPart::statusIcon:
    case CardPart::blocked: {
        cancelHover();
        const QRect local = partRect(pressed, *part);
        emit blockReasonRequested(task->id(), QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size()));
        return;
    }
    case CardPart::project:
    case CardPart::tag: {
        const auto id = *part == CardPart::project ? task->projectID() : task->tagID();
        const QUrl url = *part == CardPart::project ? CardStyle::projectLink(*id) : CardStyle::tagLink(*id);
        if (url.isValid()) {
            Workspace::shared().openUrl(url);
            emit linkOpened(url);
        }
        return;
    }
    default: return;
    }
}

void CardInteraction::cancelHover() {
    if (m_hoverTimer) {
        Scheduler::shared().cancel(m_hoverTimer);
        m_hoverTimer = 0;
    }
    if (m_hoverPopover)
        m_hoverPopover->close();
    m_hoverPopover = nullptr;
}

bool CardInteraction::activatePart(const QModelIndex& index, CardPart part) {
    const auto task = TaskCardDelegate::taskAt(index);
    if (!task || !m_view)
        return false;
    switch (part) {
    case CardPart::name:
        // Every card view of the task hears it; the one showing it opens its editor.
        NotificationCenter::defaultCenter().post(NotificationNames::startTaskNameEditing, task->id());
        return true;
    case CardPart::blocked: {
        const QRect local = partRect(index, CardPart::blocked);
        if (local.isEmpty())
            return false;
        emit blockReasonRequested(task->id(), QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size()));
        return true;
    }
    default: return false;
    }
}

// Out of line: the conversion from the guarded pointer needs the editor's
// whole type, which the header only declares.
EditableTaskName* CardInteraction::renameEditor() const { return m_editor; }

EditableTaskName* CardInteraction::startRename(const QModelIndex& index) {
    const auto task = TaskCardDelegate::taskAt(index);
    if (!task || !m_view || !m_delegate)
        return nullptr;
    if (m_editor)
        m_editor->cancelEdit();
    endRename();
    CardPopover::closeCurrent();
    const QRect name = partRect(index, CardPart::name);
    if (name.isEmpty())
        return nullptr;
    const QString taskId = task->id();
    QPointer<CardInteraction> self(this);
    auto* editor = new EditableTaskName(task, m_delegate->zoomLevel(), [self, taskId](const QString& newName) {
        if (!self)
            return;
        if (!self->m_board) {
            emit self->renameRequested(taskId, newName);
            return;
        }
        thenIn(CardRename::rename(*self->m_board, taskId, newName, self), self,
               [self, taskId](SourceWrite::Outcome outcome) {
                   if (self)
                       emit self->renameFinished(taskId, outcome);
               });
    }, m_view->viewport());
    editor->setAutoFillBackground(true);
    editor->setBackgroundRole(QPalette::Base);
    editor->setKeyboardAfterEditing([self] {
        if (self)
            self->returnKeyboardToCard();
    });
    // The typed name looks like the painted one it replaces.
    editor->textField()->setFont(m_delegate->layoutFor(index, m_view->visualRect(index).width()).nameFont());
    m_editor = editor;
    m_editorWidget = editor;
    m_editorField = editor->textField();
    m_editorIndex = index;
    placeEditor();
    editor->textField()->installEventFilter(this);
    editor->show();
    editor->startEditing();
    editor->textField()->setFocus(Qt::OtherFocusReason);
    return editor;
}

void CardInteraction::placeEditor() {
    if (!m_editor)
        return;
    const QRect name = partRect(m_editorIndex, CardPart::name);
    if (name.isEmpty()) {
        // The card left the view (filtered, moved away): nothing to edit.
        if (m_editor->isEditing())
            m_editor->cancelEdit();
        else
            endRename();
        return;
    }
    // The editor's own margins sit around the text field; the field covers
    // the name and may take a little more height for its frame.
    const int fieldHeight = m_editor->textField()->sizeHint().height();
    QRect area = name.adjusted(-4, -4, 4, 4);
    if (area.height() < fieldHeight + 8)
        area.setHeight(fieldHeight + 8);
    m_editor->setGeometry(area);
}

void CardInteraction::returnKeyboardToCard() {
    if (!m_view)
        return;
    m_view->setFocus(Qt::OtherFocusReason);
    // The view's own focus change names the list; the screen reader hears
    // the card the keyboard is on as well, as when it walks to a card.
    const QModelIndex current = m_view->currentIndex();
    if (QAccessible::isActive() && m_view->hasFocus() && current.isValid()) {
        CardAccessibility::tellNameIfChanged(m_view, current.row());
        QAccessibleEvent event(m_view.data(), QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void CardInteraction::endRename() {
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
    }
    m_editor = nullptr;
    const QModelIndex index = m_editorIndex;
    m_editorIndex = QPersistentModelIndex();
    repaintRow(index);
    if (m_view && index.isValid())
        m_view->setFocus(Qt::OtherFocusReason);
}

bool CardInteraction::eventFilter(QObject* watched, QEvent* event) {
    if (m_editorField && watched == m_editorField) {
        // While the editor is being destroyed its field still sends events;
        // the editor is no longer one then, and is left alone.
        auto* editor = qobject_cast<EditableTaskName*>(m_editorWidget.data());
        if (!editor)
            return false;
        // The editor leaves editing by hiding its field: the card paints the
        // name again (the task's, so a refused rename shows the old one).
        if (event->type() == QEvent::Hide && !editor->isEditing()) {
            QPointer<CardInteraction> self(this);
            Scheduler::shared().schedule(0, this, [self] {
                if (self && self->m_editor && !self->m_editor->isEditing())
                    self->endRename();
            });
        } else if (event->type() == QEvent::FocusOut && editor->isEditing()) {
            // Clicking elsewhere takes the typed name, as leaving the name does.
            auto* focus = static_cast<QFocusEvent*>(event);
            if (focus->reason() == Qt::MouseFocusReason || focus->reason() == Qt::TabFocusReason ||
                focus->reason() == Qt::BacktabFocusReason)
                editor->commitEdit();
        }
        return false;
    }
    // Compared with the viewport kept at the start: while the view is being
    // destroyed its viewport still gets events, and the view must not be used.
    if (!m_viewport || watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() == Qt::NoButton)
            updateHover(mouse->position().toPoint(), true);
        else if (m_pressPart && (mouse->position().toPoint() - m_pressPos).manhattanLength() >=
                                    QApplication::startDragDistance())
            m_pressPart.reset();  // a drag, not a click
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            handleRelease(mouse->position().toPoint());
        return false;
    }
    case QEvent::Leave:
        updateHover({}, false);
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressPart.reset();
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier)
            handlePress(mouse->position().toPoint());
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        // Anywhere on a card renames it; a card whose name its list cuts off
        // (a card cut by the top of its cell) is scrolled into view first.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Hit hit = hitTest(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && hit.part) {
            if (!m_viewport->rect().contains(partRect(hit.index, CardPart::name)))
                m_view->scrollTo(hit.index);
            startRename(hit.index);
            return true;
        }
        return false;
    }
    default: return false;
    }
}
