/*
 * An event filter on one dialog drives everything here. Show stores the return target under this
 * trap's own ID and, 100 ms later, moves focus inside; Hide marks the trap inactive and, 100 ms
 * later, removes that record and calls the owner back. Escape is handled in the same filter.
 */
#include "ui/common/FocusTrap.h"

#include "core/app/Announce.h"
#include "platform/Scheduler.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QUuid>

FocusTrap::FocusTrap(QWidget* dialog, FocusTarget restoreFocusTarget, std::function<void()> onFocusRestored,
                     std::function<void()> cancelAction, PreviousFocusStorage& storage)
    : QObject(dialog), m_dialog(dialog), m_restoreFocusTarget(std::move(restoreFocusTarget)),
      m_onFocusRestored(std::move(onFocusRestored)), m_cancelAction(std::move(cancelAction)), m_storage(storage),
      m_viewID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {
    dialog->installEventFilter(this);
    // A dialog already on screen sends no Show event for this filter to catch.
    if (dialog->isVisible()) appeared();
}

FocusTrap::~FocusTrap() = default;

bool FocusTrap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog) {
        switch (event->type()) {
        case QEvent::Show: appeared(); break;
        case QEvent::Hide: disappeared(); break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                // Accepting the override makes Qt send Escape on as a plain key press instead of
                // matching it to a shortcut; the cancel action runs on that KeyPress.
                if (event->type() == QEvent::ShortcutOverride) {
                    event->accept();
                    return true;
                }
                if (m_cancelAction) m_cancelAction();
                else if (auto* d = qobject_cast<QDialog*>(m_dialog.data())) d->reject();
                else m_dialog->hide();
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusTrap::appeared() {
    m_storage.saveFocus(m_viewID, m_restoreFocusTarget);
    QPointer<FocusTrap> self(this);
    Scheduler::shared().schedule(100, this, [self] {
        if (!self || !self->m_dialog || !self->m_dialog->isVisible()) return;
        self->setActive(true);
        QWidget* dialog = self->m_dialog;
        // The dialog's own focus proxy or first focusable control takes focus.
        QWidget* target = dialog->focusWidget();
        // The focus chain is circular, so the walk ends when it comes back to the dialog. If
        // nothing in it qualifies, the dialog itself takes focus.
        if (!target || !dialog->isAncestorOf(target)) {
            target = nullptr;
            for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
                if (dialog->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                    target = w;
                    break;
                }
            }
        }
        if (target) target->setFocus(Qt::OtherFocusReason);
        else dialog->setFocus(Qt::OtherFocusReason);
        dialog->activateWindow();
    });
}

void FocusTrap::disappeared() {
    setActive(false);
    QPointer<FocusTrap> self(this);
    const QString viewID = m_viewID;
    PreviousFocusStorage* storage = &m_storage;
    std::function<void()> restored = m_onFocusRestored;
    // The trap may be deleted with its dialog before the 100 ms are over, so the step holds copies
    // and not this. The storage is held by pointer and must outlive the step.
    Scheduler::shared().schedule(100, [storage, viewID, restored] {
        if (!storage->focusStack().isEmpty()) announce(QStringLiteral("Returning to previous view"));
        // This trap's record goes once the close has been told.
        storage->removeFocus(viewID);
        if (restored) restored();
    });
}

void FocusTrap::setActive(bool active) {
    const bool wasActive = m_isActive;
    m_isActive = active;
    // Only the change from active to inactive is spoken: a dialog hidden before its 100 ms step
    // made it active goes without this message.
    if (wasActive && !active) announce(QStringLiteral("Dialog closing"));
}
