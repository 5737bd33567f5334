/*
 * Takes over the paste key of a plain text editor so that pasted text stays within a length limit.
 * The filter catches the key, paste() works out the room left and asks for the clipboard with that
 * bound, and the callback inserts the text or reports a refusal.
 */
#include "ui/common/BoundedPaste.h"

#include "core/plaintext/ClipboardManager.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

BoundedPaste::BoundedPaste(QPlainTextEdit* editor, qsizetype maxLength, std::function<QString()> tooLongReason,
                           Refused refused)
    : QObject(editor), m_editor(editor), m_maxLength(maxLength), m_tooLongReason(std::move(tooLongReason)),
      m_refused(std::move(refused)) {
    // The editor is also the parent, so this filter is destroyed with it.
    editor->installEventFilter(this);
}

bool BoundedPaste::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // A read-only editor pastes nothing, yet the key is still consumed.
        if (!m_editor->isReadOnly()) paste();
        return true;
    }
    // Accepted ahead of the shortcut machinery, so no window shortcut takes the keys.
    if (watched == m_editor && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void BoundedPaste::paste() {
    // One read at a time: further paste keys are dropped until the callback clears the flag.
    if (m_reading) return;
    // What the editor holds already counts toward its limit.
    const qsizetype room = m_maxLength - m_editor->document()->characterCount() + 1 +
                           (m_editor->textCursor().selectionEnd() - m_editor->textCursor().selectionStart());
    // characterCount() includes the final paragraph separator, hence the + 1, and selected text
    // counts as room because the insertion replaces it. With a limit of 100, 90 characters held
    // and 5 selected: 100 - 91 + 1 + 5 = 15.
    if (room <= 0) {
        m_refused(m_tooLongReason());
        return;
    }
    m_reading = true;
    ClipboardManager::shared().readFromClipboard(room, this, [this](const ClipboardRead& read) {
        m_reading = false;
        switch (read.status) {
        case ClipboardRead::Status::text: m_editor->insertPlainText(read.text); break;
        case ClipboardRead::Status::tooLong: m_refused(m_tooLongReason()); break;
        case ClipboardRead::Status::noText: break;
        case ClipboardRead::Status::failed:
            m_refused(QStringLiteral("The clipboard could not be read: %1.").arg(read.problem));
            break;
        }
    });
}
