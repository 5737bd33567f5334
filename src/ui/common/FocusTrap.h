#pragma once

#include "core/app/PreviousFocusStorage.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Keeps a small dialog's keyboard handling together: 0.1 s after the dialog is
// shown, focus moves into it; Escape runs the dialog's cancel action; the
// control it was opened from is recorded; and when it goes away the screen
// reader hears "Dialog closing" and then "Returning to previous view" before
// the owner's callback runs. Tab is left alone. The trap belongs to the
// dialog widget and ends with it.
class FocusTrap : public QObject {
    Q_OBJECT
public:
    FocusTrap(QWidget* dialog, FocusTarget restoreFocusTarget, std::function<void()> onFocusRestored = {},
              std::function<void()> cancelAction = {},
              PreviousFocusStorage& storage = PreviousFocusStorage::shared());
    ~FocusTrap() override;

    bool isActive() const { return m_isActive; }
    QString viewID() const { return m_viewID; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appeared();
    void disappeared();
    void setActive(bool active);

    QPointer<QWidget> m_dialog;
    FocusTarget m_restoreFocusTarget;
    std::function<void()> m_onFocusRestored;
    std::function<void()> m_cancelAction;
    PreviousFocusStorage& m_storage;
    QString m_viewID;
    bool m_isActive = false;
};
