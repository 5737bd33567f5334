#pragma once

#include "core/app/UpdateDialogPresenter.h"
#include "core/services/Loggable.h"
#include "ui/updates/UpdateDialogState.h"
#include "ui/updates/UpdateDialogWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>

// Shows a manual update check: the progress window while the manifest is
// fetched, then the up-to-date or update-available window, or the warning
// toast when the check failed. One dialog window is tracked at a time; each
// step closes it before opening the next. Every button acts on its own
// window, and Cancel stops the check it stands for, so its result never
// shows. May be called from any thread; window work runs on the main thread
// in call order.
class UpdateDialogs : public QObject, public UpdateDialogPresenter, public Loggable<UpdateDialogs> {
    Q_OBJECT
public:
    explicit UpdateDialogs(QObject* parent = nullptr);
    ~UpdateDialogs() override;

    UpdateDialogState state() const { return m_state; }
    // The dialog window the next step closes; null once closed.
    UpdateDialogWindow* currentWindow() const { return m_currentWindow; }

    void showCheckingProgress() override;
    void trackCheck(const UpdateCheck& check) override;
    void showUpToDateAlert() override;
    void showUpdateAvailableAlert(const SemVerVersion& current, const SemVerVersion& latest,
                                  const std::optional<QUrl>& notesUrl) override;
    void showErrorToast(const UpdateError& error) override;

    static inline const QString errorToastMessage =
        QStringLiteral("Sorry, couldn't check for updates - please try later");

signals:
    void stateChanged(const UpdateDialogState& state);

private:
    // Runs `step` now on the main thread, or queues it there in call order.
    bool deferToMainThread(std::function<void()> step);
    void setState(const UpdateDialogState& state);
    void cancelUpdateCheck(UpdateDialogWindow* window);
    void present(UpdateDialogWindow* window);
    // Closes the tracked window; `checking` becomes `idle`.
    void dismissCurrentSheet();
    // A button's dismissal: closes the button's own window. Only when that is
    // the tracked window does it clear the field and the `checking` state.
    void dismiss(UpdateDialogWindow* window);

    UpdateDialogState m_state;
    QPointer<UpdateDialogWindow> m_currentWindow;
};
