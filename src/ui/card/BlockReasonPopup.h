#pragma once

#include <QFrame>
#include <QPointer>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class WorkItem;

// The panel in which the user reads why a task is blocked, writes or changes
// the reason, removes it, or lifts the block. Viewing mode shows the reason
// with Edit and Unblock Task; editing mode a text field (Return saves,
// Shift+Return starts a new line, Escape cancels) with Cancel and Save.
// Changes go through the board's blocking service; a change the service
// refuses is told as an error toast, nothing is announced as done and the
// panel stays as it was. Every outcome is announced.
//
// A popup anchored under the card part that opened it, in a focus trap:
// focus moves into it, and its close is told as every dialog's is, then
// "Returned to task card"; keyboard focus goes back to the widget that had
// it (the card's view).
class BlockReasonPopup : public QFrame {
    Q_OBJECT
public:
    // Focus moves after a change of mode wait this long, so the control exists.
    static constexpr qint64 focusDelayMs = 100;

    BlockReasonPopup(std::shared_ptr<WorkItem> task, QWidget* parent = nullptr);
    ~BlockReasonPopup() override;

    // Opens the panel for `task` below `anchor` (global coordinates), giving
    // focus back to `returnFocusTo` when it closes. Closes any open one.
    static BlockReasonPopup* open(std::shared_ptr<WorkItem> task, const QRect& anchor, QWidget* returnFocusTo);
    static BlockReasonPopup* current();

    bool isEditing() const { return m_editing; }
    QString text() const;
    QPlainTextEdit* textField() const { return m_field; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* unblockButton() const { return m_unblock; }
    QToolButton* closeButton() const { return m_close; }

    // The panel's actions, as its controls run them.
    void startEditing();
    // Return in the text field: save, then confirm.
    void submit();
    // The Save button. True when the reason stands stored as shown.
    bool saveReason();
    void cancelEditing(bool moveFocus = true);
    void unblock();
    void closePanel();
    // Escape: cancels an edit, else closes the panel.
    void escape();

    // Texts told when the blocking service refuses.
    static QString saveFailedMessage();
    static QString unblockFailedMessage();

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditing(bool editing);
    void showStoredReason();
    void focusLater(QWidget* target);

    std::shared_ptr<WorkItem> m_task;
    bool m_editing = false;
    QPointer<QWidget> m_returnFocusTo;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QStackedWidget* m_modes = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_unblock = nullptr;
};
