/*
 * Builds the panel for a task's block reason and runs its edits. Two stacked pages, viewing and
 * editing, share one row of buttons, and setEditing switches page and buttons together. Text
 * travels from the task into the label and the field through showStoredReason, and back through
 * saveReason, which asks TaskBlockingManager and stays in editing mode when refused. The closing
 * actions speak first and then call close(); the hide that follows returns focus and emits closed.
 * The panel opened last is tracked in a guarded pointer, so open can replace it.
 */
#include "ui/card/BlockReasonPopup.h"

#include "core/board/TaskBlockingManager.h"
#include "core/model/WorkItem.h"
#include "core/services/ToastManager.h"
#include "platform/Announcer.h"
#include "platform/IconMap.h"
#include "platform/Scheduler.h"
#include "platform/StringTables.h"
#include "ui/card/CardStyle.h"
#include "ui/common/AccessiblePopups.h"
#include "ui/common/FocusTrap.h"
#include "ui/common/SunkenDivider.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString popupTable = QStringLiteral("KanbanCard");
// Nobody resets this: the guarded pointer turns null when the panel is deleted. Deletion is
// deferred after close(), so until then it can still point at a closing panel.
QPointer<BlockReasonPopup> s_current;

// Takes a key of the KanbanCard table, whereas localized below uses the English text itself as the
// key and names no table.
QString popupText(const char* key) { return StringTables::shared().string(QString::fromLatin1(key), popupTable); }
QString localized(const char* text) { return StringTables::shared().string(QString::fromUtf8(text)); }

void say(const QString& text) { Announcer::shared().announce(text, Announcer::Priority::High); }

}  // namespace

// The task must not be null, as it is dereferenced at once. The stored text and the mode are set
// at the end, because both touch widgets created on the way.
BlockReasonPopup::BlockReasonPopup(std::shared_ptr<WorkItem> task, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_task(std::move(task)) {
    // The panel deletes itself after closing, so a caller that keeps the pointer from open needs a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(350, 220);
    setAccessibleName(localized("Block reason popup"));
    AccessiblePopups::include(this);
    setAccessibleDescription(m_task->blockReason() && !m_task->blockReason()->isEmpty()
                                 ? localized("Edit or view the reason why this task is blocked")
                                 : localized("This task is blocked but no reason is provided"));

    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(12);
    stack->setContentsMargins(12, 12, 12, 12);

    auto* header = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(IconMap::shared().pixmap(QStringLiteral("xmark.circle"), QSize(16, 16), CardStyle::red(),
                                               devicePixelRatioF()));
    m_title = new QLabel(popupText("Edit Block Reason"), this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    QPalette red = m_title->palette();
    red.setColor(QPalette::WindowText, CardStyle::red());
    m_title->setPalette(red);
    m_title->setAccessibleName(m_title->text());
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(IconMap::shared().icon(QStringLiteral("xmark.circle.fill"), CardStyle::secondary(palette())));
    m_close->setAccessibleName(localized("Close"));
    m_close->setAccessibleDescription(localized("Close the block reason popover without saving changes"));
    connect(m_close, &QToolButton::clicked, this, &BlockReasonPopup::closePanel);
    header->addWidget(symbol);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_close);
    stack->addLayout(header);
    stack->addWidget(sunkenDivider(this));

    m_modes = new QStackedWidget(this);
    // Viewing mode: the reason (or that there is none) and Edit.
    auto* viewing = new QWidget(m_modes);
    auto* viewingRows = new QVBoxLayout(viewing);
    viewingRows->setContentsMargins(0, 0, 0, 0);
    m_reason = new QLabel(viewing);
    m_reason->setWordWrap(true);
    m_reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_reason->setMinimumHeight(40);
    m_edit = new QPushButton(localized("Edit"), viewing);
    m_edit->setAccessibleName(localized("Edit block reason"));
    m_edit->setAccessibleDescription(localized("Tap to edit the block reason text"));
    connect(m_edit, &QPushButton::clicked, this, &BlockReasonPopup::startEditing);
    viewingRows->addWidget(m_reason, 1);
    viewingRows->addWidget(m_edit, 0, Qt::AlignLeft);
    // Editing mode: the text field and how to leave it.
    auto* editing = new QWidget(m_modes);
    auto* editingRows = new QVBoxLayout(editing);
    editingRows->setContentsMargins(0, 0, 0, 0);
    m_field = new QPlainTextEdit(editing);
    m_field->setPlaceholderText(localized("Enter reason for blocking this task"));
    // Without this the field would take Tab as text, and the keyboard could not follow the tab
    // order set below.
    m_field->setTabChangesFocus(true);
    m_field->setAccessibleName(popupText("accessibility.block.reason"));
    m_field->setAccessibleDescription(
        localized("Enter the reason this task is blocked. Press Enter to save or Escape to cancel."));
    // The filter sees key presses before the field does, which lets Return save instead of adding
    // a line.
    m_field->installEventFilter(this);
    auto* instructions = new QLabel(localized("Press Enter to save, Esc to cancel"), editing);
    QFont caption = instructions->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    instructions->setFont(caption);
    QPalette secondary = instructions->palette();
    secondary.setColor(QPalette::WindowText, CardStyle::secondary(palette()));
    instructions->setPalette(secondary);
    instructions->setAccessibleName(localized("Editing instructions"));
    instructions->setAccessibleDescription(localized("Press Enter to save your changes or Escape to cancel"));
    editingRows->addWidget(m_field, 1);
    editingRows->addWidget(instructions);
    // The order of insertion gives the page numbers setEditing relies on: viewing is 0, editing is
    // 1.
    m_modes->addWidget(viewing);
    m_modes->addWidget(editing);
    stack->addWidget(m_modes, 1);
    stack->addWidget(sunkenDivider(this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(localized("Cancel"), this);
    m_cancel->setAccessibleName(localized("Cancel editing"));
    m_cancel->setAccessibleDescription(localized("Cancel changes and return to viewing mode"));
    // The lambda matters: connected directly, clicked(bool) would pass its checked state, false,
    // as moveFocus, and focus would not go to Edit.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        cancelEditing(true);
    });
    m_save = new QPushButton(localized("Save"), this);
    m_save->setAccessibleName(localized("Save block reason"));
    m_save->setAccessibleDescription(localized("Save the entered block reason"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { saveReason(); });
    m_unblock = new QPushButton(localized("Unblock Task"), this);
    m_unblock->setAccessibleName(localized("Unblock task"));
    m_unblock->setAccessibleDescription(localized("Remove blocked status from this task"));
    QPalette tinted = m_unblock->palette();
    tinted.setColor(QPalette::ButtonText, CardStyle::red());
    m_unblock->setPalette(tinted);
    connect(m_unblock, &QPushButton::clicked, this, &BlockReasonPopup::unblock);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    buttons->addWidget(m_unblock);
    stack->addLayout(buttons);

    // Keyboard order inside the panel: field, close, edit, cancel, save, unblock.
    setTabOrder(m_field, m_close);
    setTabOrder(m_close, m_edit);
    setTabOrder(m_edit, m_cancel);
    setTabOrder(m_cancel, m_save);
    setTabOrder(m_save, m_unblock);

    // Focus goes into the panel 0.1 s after it shows; Escape cancels an edit,
    // else closes it; its close is told as every dialog's, then as the card's.
    new FocusTrap(this, FocusTarget::button(QStringLiteral("BlockedIndicator")),
                  [] { say(QStringLiteral("Returned to task card")); }, [this] { escape(); });

    showStoredReason();
    // A blocked task without a reason opens ready for one.
    const bool noReason = !m_task->blockReason() || m_task->blockReason()->isEmpty();
    // An empty stored string counts as no reason, as it does in showStoredReason. A task that is
    // not blocked opens in viewing mode even without one.
    setEditing(m_task->isBlocked() && noReason);
    if (m_editing)
        focusLater(m_field);
}

BlockReasonPopup::~BlockReasonPopup() = default;

BlockReasonPopup* BlockReasonPopup::open(std::shared_ptr<WorkItem> task, const QRect& anchor, QWidget* returnFocusTo) {
    // Closing hides the older panel right away, so its focus return and closed signal come before
    // the new panel exists.
    if (s_current)
        s_current->close();
    auto* popup = new BlockReasonPopup(std::move(task));
    popup->m_returnFocusTo = returnFocusTo;
    // The panel holds the keyboard as a popup does; quitting still works from it.
    if (returnFocusTo)
        for (QAction* action : returnFocusTo->window()->findChildren<QAction*>())
            if (action->menuRole() == QAction::QuitRole)
                popup->addAction(action);
    s_current = popup;
    // With an anchor whose top is 600 and height 20, bottom() is 619 and the panel starts at 623.
    QPoint pos(anchor.left(), anchor.bottom() + 4);
    // The fixed height of 220 is known before showing. If 623 + 220 = 843 passes the available
    // bottom of, say, 799, the panel goes above the anchor at 600 - 220 - 4 = 376. An anchor
    // centred on no screen is left unadjusted.
    if (QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect avail = screen->availableGeometry();
        if (pos.y() + popup->height() > avail.bottom())
            pos.setY(anchor.top() - popup->height() - 4);
        // The inner qMax keeps the upper bound from dropping below the lower one on a screen
        // narrower than the panel; the panel then starts at the left edge.
        pos.setX(qBound(avail.left(), pos.x(), qMax(avail.left(), avail.right() - popup->width())));
    }
    popup->move(pos);
    popup->show();
    return popup;
}

BlockReasonPopup* BlockReasonPopup::current() { return s_current; }

QString BlockReasonPopup::text() const { return m_field->toPlainText(); }

QString BlockReasonPopup::saveFailedMessage() { return localized("Unable to save block reason"); }
QString BlockReasonPopup::unblockFailedMessage() { return localized("Unable to change blocked status on task"); }

// Overwrites whatever was typed in the field, which is how cancelling discards an edit.
void BlockReasonPopup::showStoredReason() {
    const QString stored = m_task->blockReason().value_or(QString());
    m_field->setPlainText(stored);
    if (stored.isEmpty()) {
        m_reason->setText(popupText("accessibility.block.no.reason"));
        QFont italic = font();
        italic.setItalic(true);
        m_reason->setFont(italic);
        QPalette secondary = palette();
        secondary.setColor(QPalette::WindowText, CardStyle::secondary(palette()));
        m_reason->setPalette(secondary);
        m_reason->setAccessibleName(localized("No block reason provided"));
        m_reason->setAccessibleDescription(localized("The task is blocked but no reason has been specified"));
    } else {
        m_reason->setText(stored);
        // Undoes the italic font and grey palette that an earlier pass without a reason may have
        // left on the label.
        m_reason->setFont(font());
        m_reason->setPalette(palette());
        m_reason->setAccessibleName(StringTables::shared().format(QStringLiteral("Block reason: %@"), {}, {stored}));
        m_reason->setAccessibleDescription({});
    }
}

// Changes only what is visible; callers move the focus and load the text. Hidden buttons drop out
// of the Tab order, so the single chain set in the constructor serves both modes.
void BlockReasonPopup::setEditing(bool editing) {
    m_editing = editing;
    m_modes->setCurrentIndex(editing ? 1 : 0);
    m_cancel->setVisible(editing);
    m_save->setVisible(editing);
    m_unblock->setVisible(!editing);
}

// The target is checked when the delay ends, not now. If the mode has changed back meanwhile, the
// control sits on the hidden page and the request is dropped.
void BlockReasonPopup::focusLater(QWidget* target) {
    QPointer<QWidget> guard(target);
    Scheduler::shared().schedule(focusDelayMs, this, [guard] {
        if (guard && guard->isVisible())
            guard->setFocus(Qt::OtherFocusReason);
    });
}

// The field needs no loading here, since showStoredReason filled it when the panel was built or
// last left editing.
void BlockReasonPopup::startEditing() {
    setEditing(true);
    focusLater(m_field);
}

// When the text is unchanged saveReason says nothing itself, so this confirmation is what the user
// hears.
void BlockReasonPopup::submit() {
    if (saveReason())
        say(popupText("accessibility.block.saved"));
}

// Text equal to the stored reason skips the service and still returns true, leaving editing mode
// as a real save does.
bool BlockReasonPopup::saveReason() {
    const QString text = m_field->toPlainText();
    const std::optional<QString> stored = m_task->blockReason();
    if (!stored || *stored != text) {
        // Clearing the field removes the reason instead of storing an empty string. Text is not
        // trimmed, so spaces alone count as a reason.
        const std::optional<QString> reason = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        if (!TaskBlockingManager::shared().setBlockReason(*m_task, reason)) {
            // The service kept the old reason: say so, and leave the text to fix or cancel.
            ToastManager::shared().show(saveFailedMessage(), ToastManager::ToastStyle::error);
            return false;
        }
        say(text.isEmpty() ? QStringLiteral("Block reason removed") : QStringLiteral("Block reason saved"));
    }
    // Reads the reason back from the task, so the viewing page shows what the task holds rather
    // than what was typed.
    showStoredReason();
    setEditing(false);
    focusLater(m_edit);
    return true;
}

// The announcement is made in both cases; moveFocus decides only whether focus is sent to Edit.
// The field's own Escape passes false.
void BlockReasonPopup::cancelEditing(bool moveFocus) {
    showStoredReason();
    setEditing(false);
    say(popupText("accessibility.editing.canceled"));
    if (moveFocus)
        focusLater(m_edit);
}

// The button is hidden while editing, so a click on it never meets a half-typed reason. A refusal
// leaves the panel open.
void BlockReasonPopup::unblock() {
    if (!TaskBlockingManager::shared().setBlockedStatus(*m_task, false)) {
        ToastManager::shared().show(unblockFailedMessage(), ToastManager::ToastStyle::error);
        return;
    }
    // The outcome is told before the panel's close.
    say(popupText("accessibility.task.unblocked"));
    close();
}

// Only this path speaks the closing text: unblock, and open when it replaces a panel, call close()
// directly.
void BlockReasonPopup::closePanel() {
    say(popupText("accessibility.block.popup.closed"));
    close();
}

void BlockReasonPopup::escape() {
    if (m_editing)
        cancelEditing(true);
    else
        closePanel();
}

// Returning true consumes the key. Shift+Return is passed on, and the field adds its line break.
bool BlockReasonPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return is consumed even when the save is refused, so the text left for correction gains
        // no stray line.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancelEditing(false);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Placed here rather than in closePanel so that focus returns however the panel goes away.
void BlockReasonPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    QPointer<QWidget> back = m_returnFocusTo;
    // The window is activated first, because focus set in an inactive window takes effect only
    // once that window is active.
    if (back)
        back->activateWindow(), back->setFocus(Qt::PopupFocusReason);
    emit closed();
}
